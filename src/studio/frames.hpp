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

// {"ok": true} accepts; a text "error" that reads as a sentence refuses with that text; anything else
// is refused with the generic sentence (the engine's text goes to the log).
Result<void> check_studio_reply(const nlohmann::json& reply);
bool reads_as_sentence(const std::string& text);

// Whether a failed exchange may have left the channel out of step, so that a later read could return
// another request's reply: Late when the deadline cut the request or its reply short, Malformed when the
// reply's frame could not be read, Unrequested when bytes were waiting before the request was written,
// Ended when the engine's end of the channel is gone. Such a channel can no longer be used.
enum class OutOfStep { No, Late, Malformed, Unrequested, Ended };

// Reads whatever waits on the channel without waiting: No when nothing does.
OutOfStep unrequested_bytes(ChannelStream& pipe);

// One request and its reply.
struct StudioExchange {
  Result<void> answer;
  OutOfStep out_of_step = OutOfStep::No;
};

// Makes sure nothing waits on the channel, writes the request, reads one reply and checks it.
StudioExchange exchange_with_engine(ChannelStream& pipe, const nlohmann::json& request, Deadline deadline);
Result<void> studio_exchange(ChannelStream& pipe, const nlohmann::json& request, Deadline deadline);

// The ordinary request {payload, protocolVersion 1, type}.
nlohmann::json ordinary_request(const std::string& type, nlohmann::json payload);

}  // namespace quillora::studio
