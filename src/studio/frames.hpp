#pragma once
// The engine channel's frames: a u32 little-endian length (1 to 1 MiB), then one JSON value.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"
#include "studio/platform.hpp"

namespace quillora::studio {

inline constexpr size_t kMaxFrame = 1024 * 1024;

// Compact JSON, object members in byte-wise order of their keys.
std::string serialise_compact(const nlohmann::json& value);

Result<void> studio_write_all(ChannelStream& pipe, const char* data, size_t n, Deadline deadline);
Result<std::string> studio_read_exact(ChannelStream& pipe, size_t n, Deadline deadline);
Result<void> write_studio_frame(ChannelStream& pipe, const nlohmann::json& value, Deadline deadline);
Result<nlohmann::json> read_studio_frame(ChannelStream& pipe, Deadline deadline);

// {"ok": true} accepts; a text "error" refuses with that text; anything else is refused.
Result<void> check_studio_reply(const nlohmann::json& reply);

// Writes the request, reads one reply and checks it.
Result<void> studio_exchange(ChannelStream& pipe, const nlohmann::json& request, Deadline deadline);

// The ordinary request {payload, protocolVersion 1, type}.
nlohmann::json ordinary_request(const std::string& type, nlohmann::json payload);

}  // namespace quillora::studio
