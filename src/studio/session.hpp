#pragma once
// The engine session: starting the engine on its private channel, forwarding requests, ending it.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"
#include "studio/state.hpp"

namespace quillora::studio {

inline constexpr const char* kStoppedBeforeStart = "The broadcast was stopped before it started.";
inline constexpr const char* kStoppedBeforeRequest = "The broadcast was stopped before Studio finished this request.";

// "<host pid>-<nanoseconds since 1970>", "-0" before 1970.
std::string make_request_id(int host_pid, int64_t unix_ns);

// The host's environment for the engine: QUILLORA_STUDIO_PIPE set, the token and key variables removed.
std::vector<std::string> engine_environment(const std::string& pipe_name);

// Starts the engine and completes the start exchange; nothing is left behind on failure.
Result<StudioEngineProcess> start_studio_session(Studio& studio, const nlohmann::json& payload);

// Sends `request` to the running engine (its lock held by the caller) and checks the reply. A failure
// that leaves the channel out of step, an engine that has ended, or a stop that cut the request short
// ends the broadcast as a stop does, and the answer says so.
Result<void> request_engine(Studio& studio, std::optional<StudioEngineProcess>& engine, const nlohmann::json& request,
                            Deadline deadline);

// After the session has ended: closes every browser source and hides the preview surface.
Result<void> release_broadcast(Studio& studio);

// Forwards the ordinary request {payload, protocolVersion 1, type} to the running engine.
Result<void> send_studio_command(Studio& studio, const std::string& type, const nlohmann::json& payload);

}  // namespace quillora::studio
