/*
 * Declares one function per Studio command, each taking the shared Studio by reference and
 * returning its CommandReply by value. The start and preview commands receive raw JSON that is
 * checked further down, while the others take plain typed arguments.
 */
#pragma once
// The Studio commands as the dispatcher calls them, with their arguments already read. Each answers
// exactly one reply; none lets an exception escape.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ipc.hpp"
#include "studio/state.hpp"

namespace quillora::studio {

// Succeeds even when the engine cannot be asked; read available and error in the reply to learn
// the outcome.
CommandReply engine_probe_command(Studio& studio);
CommandReply engine_start_command(Studio& studio, const nlohmann::json& payload, const std::string& window);
// The window name is passed on, but the stop does not depend on it.
CommandReply engine_stop_command(Studio& studio, const std::string& window);
CommandReply preview_rect_command(Studio& studio, const nlohmann::json& payload, const std::string& window);
CommandReply video_devices_command(Studio& studio);
CommandReply capture_targets_command(Studio& studio);
// The first call for a user may write to the device store, and a locked keyring makes it fail.
CommandReply device_binding_command(Studio& studio);
CommandReply recording_start_command(Studio& studio, bool remux_mp4);
CommandReply recording_stop_command(Studio& studio);
CommandReply replay_save_command(Studio& studio, uint32_t seconds);
CommandReply recoverable_recordings_command(Studio& studio);
CommandReply recover_recording_command(Studio& studio, const std::string& id, bool finish_as_mp4);
CommandReply rtmp_save_command(Studio& studio, const std::string& server_url, const std::string& stream_key);
CommandReply rtmp_clear_command(Studio& studio);
CommandReply rtmp_configured_command(Studio& studio);
CommandReply external_output_start_command(Studio& studio);
CommandReply external_output_stop_command(Studio& studio);
CommandReply browser_source_add_command(Studio& studio, const std::string& url);
CommandReply browser_source_remove_command(Studio& studio, const std::string& id);

}  // namespace quillora::studio
