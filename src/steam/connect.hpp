#pragma once
// Connect requests: reading, validation and the canonical server address.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "steam/api.hpp"

namespace quillora::steam {

enum class SteamLaunchStrategy { Launch, SteamConnect, Source, SevenDaysInvite };

const char* strategy_name(SteamLaunchStrategy strategy);

struct SteamLaunchPlan {
  SteamLaunchStrategy strategy = SteamLaunchStrategy::Launch;
  uint32_t app_id = 0;
  std::string address;  // canonical; empty for Launch
};

inline constexpr uint32_t kSevenDaysToDieAppId = 251570;

Result<SteamLaunchPlan> validate_connect_request(const SteamConnectRequest& request);

// Strict dotted-quad IPv4 (four parts of 1-3 digits, 0-255, no leading zero).
std::optional<std::array<uint8_t, 4>> parse_ipv4(std::string_view text);
// RFC 4291 text forms, no brackets or zone.
std::optional<std::array<uint8_t, 16>> parse_ipv6(std::string_view text);
// RFC 5952 text: lower-case, the first longest run of 2+ zero groups as "::", "::ffff:" + dotted quad.
std::string format_ipv6(const std::array<uint8_t, 16>& address);

}  // namespace quillora::steam
