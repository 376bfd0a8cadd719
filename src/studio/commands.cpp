/*
 * Turns the outcome of the Studio functions into replies for the page. Every command runs its work
 * inside guarded, so a returned error keeps its own sentence while an exception becomes one fixed
 * sentence. Results without a value go through answer, lists through answer_list, and single
 * values are unwrapped in the command itself. No lock is taken here; the functions called do their
 * own locking.
 */
#include "studio/commands.hpp"

#include "studio/browser_sources.hpp"
#include "studio/device_binding.hpp"
#include "studio/engine.hpp"
#include "studio/outputs.hpp"
#include "studio/preview.hpp"
#include "studio/utilities.hpp"

namespace quillora::studio {

namespace {

using nlohmann::json;

// A fault inside a command (a lock it held is now unusable) still answers once.
template <typename F>
CommandReply guarded(F&& work) {
  try {
    // The reply is built inside the try as well, so an exception while turning a result into JSON
    // is also caught.
    return work();
  } catch (...) {
    // The exception's own text is dropped. Unwinding has already destroyed the locals of work, so
    // guards held there are released before this reply is made.
    return CommandReply::failure("Quillora Studio could not complete that request.");
  }
}

// A Result<void> has nothing to send back, so success carries no value; error() is read only on
// the failed branch.
CommandReply answer(const Result<void>& r) { return r ? CommandReply::success() : CommandReply::failure(r.error()); }

// Works for a T that has a to_json overload visible to the call; a list type without one fails to
// compile.
template <typename T>
CommandReply answer_list(const Result<T>& r) {
  return r ? CommandReply::success(to_json(*r)) : CommandReply::failure(r.error());
}

}  // namespace

CommandReply engine_probe_command(Studio& studio) {
  return guarded([&] {
    auto info = studio_engine_probe(studio.services);
    // A failed probe is still a successful reply: the page receives an info with available false
    // and the reason in its error member. Only an exception makes this command fail.
    return CommandReply::success(to_json(info ? *info : unavailable_engine_info(info.error())));
  });
}

CommandReply engine_start_command(Studio& studio, const json& payload, const std::string& window) {
  return guarded([&] { return answer(studio_engine_start(studio, payload, window)); });
}

CommandReply engine_stop_command(Studio& studio, const std::string& window) {
  return guarded([&] { return answer(studio_engine_stop(studio, window)); });
}

CommandReply preview_rect_command(Studio& studio, const json& payload, const std::string& window) {
  // The payload is read inside the guarded work, so an exception from a malformed rectangle is
  // answered too.
  return guarded([&] { return answer(studio_preview_rect(studio, window, preview_rect_from_json(payload))); });
}

CommandReply video_devices_command(Studio& studio) {
  return guarded([&] { return answer_list(studio_video_devices(studio.services)); });
}

CommandReply capture_targets_command(Studio& studio) {
  return guarded([&] { return answer_list(studio_capture_targets(studio.services)); });
}

CommandReply device_binding_command(Studio& studio) {
  return guarded([&] {
    // Not a pure read: when no protected secret is stored yet, this call creates and saves one.
    auto binding = load_device_binding(studio.services);
    return binding ? CommandReply::success(*binding) : CommandReply::failure(binding.error());
  });
}

CommandReply recording_start_command(Studio& studio, bool remux_mp4) {
  return guarded([&] { return answer(studio_recording_start(studio, remux_mp4)); });
}

CommandReply recording_stop_command(Studio& studio) {
  return guarded([&] { return answer(studio_recording_stop(studio)); });
}

CommandReply replay_save_command(Studio& studio, uint32_t seconds) {
  return guarded([&] { return answer(studio_replay_save(studio, seconds)); });
}

CommandReply recoverable_recordings_command(Studio& studio) {
  return guarded([&] { return answer_list(studio_recoverable_recordings(studio.services)); });
}

CommandReply recover_recording_command(Studio& studio, const std::string& id, bool finish_as_mp4) {
  return guarded([&] { return answer(studio_recover_recording(studio.services, id, finish_as_mp4)); });
}

CommandReply rtmp_save_command(Studio& studio, const std::string& server_url, const std::string& stream_key) {
  return guarded([&] { return answer(studio_rtmp_save(studio.services, server_url, stream_key)); });
}

CommandReply rtmp_clear_command(Studio& studio) {
  return guarded([&] { return answer(studio_rtmp_clear(studio.services)); });
}

CommandReply rtmp_configured_command(Studio& studio) {
  return guarded([&] {
    auto configured = studio_rtmp_configured(studio.services);
    // Two different tests: configured tells whether the lookup worked, *configured is the answer
    // it found.
    return configured ? CommandReply::success(*configured) : CommandReply::failure(configured.error());
  });
}

CommandReply external_output_start_command(Studio& studio) {
  return guarded([&] { return answer(studio_external_output_start(studio)); });
}

CommandReply external_output_stop_command(Studio& studio) {
  return guarded([&] { return answer(studio_external_output_stop(studio)); });
}

CommandReply browser_source_add_command(Studio& studio, const std::string& url) {
  return guarded([&] {
    auto id = studio_browser_source_add(studio, url);
    return id ? CommandReply::success(*id) : CommandReply::failure(id.error());
  });
}

CommandReply browser_source_remove_command(Studio& studio, const std::string& id) {
  return guarded([&] { return answer(studio_browser_source_remove(studio, id)); });
}

}  // namespace quillora::studio
