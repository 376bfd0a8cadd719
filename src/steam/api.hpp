#pragma once
// The Steam integration's records, its blocking bodies over a platform and an inventory cache, and
// their JSON forms. The commands (steam/commands.hpp) run them on the dispatcher's blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace quillora::steam {

struct SteamConnectRequest {
  uint32_t app_id = 0;
  std::string host;
  uint16_t port = 0;
  std::string strategy;  // "steam_connect", "source" or "seven_days_invite"
};

struct SteamLaunchResult {
  uint32_t app_id = 0;
  std::string strategy;
  bool handoff_requested = true;
};

struct SteamRunningGame {
  uint32_t app_id = 0;
  std::string name;
};

struct SteamLocalGame {
  uint32_t app_id = 0;
  std::string name;
  uint64_t size_on_disk_bytes = 0;
  std::optional<uint64_t> last_updated_epoch_seconds;  // JSON null when absent
  bool fully_installed = false;
};

struct SteamLocalInventory {
  bool supported = true;
  bool installation_detected = false;
  std::vector<SteamLocalGame> games;
  std::vector<std::string> warnings;
};

// Reads the `request` argument by the connect request's reading rules. On failure the error is the
// JSON reader's description (the dispatcher puts the shell's "invalid args ..." prefix before it).
Result<SteamConnectRequest> read_connect_request(const nlohmann::json& value);

struct SteamPlatform;
class SteamInventoryCache;
Result<SteamLaunchResult> launch_steam_app_blocking(SteamPlatform& platform, SteamInventoryCache& cache,
                                                    uint32_t app_id);
Result<SteamLaunchResult> connect_steam_game_blocking(SteamPlatform& platform, SteamInventoryCache& cache,
                                                      SteamConnectRequest request);
std::optional<SteamRunningGame> find_running_steam_game(const SteamPlatform& platform, SteamInventoryCache& cache);

// JSON forms with the keys in their specified order.
nlohmann::ordered_json to_json(const SteamLaunchResult& result);
nlohmann::ordered_json to_json(const std::optional<SteamRunningGame>& game);
nlohmann::ordered_json to_json(const SteamLocalInventory& inventory);

}  // namespace quillora::steam
