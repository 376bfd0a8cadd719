#pragma once
// One-shot engine runs for the page: recovery of unfinished recordings, cameras and capture sources.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"
#include "studio/state.hpp"

namespace quillora::studio {

struct StudioRecoverableRecording {
  std::string id;
  uint64_t size_bytes = 0;
  int64_t modified_unix_seconds = 0;
};

struct StudioVideoDevice {
  std::string id, label;
};

struct StudioCaptureTarget {
  std::string id, label, kind;
};

// The engine's standard output for `mode`, with `request` (compact JSON) on its standard input.
Result<std::string> run_studio_utility(StudioServices& services, const std::string& mode,
                                       const std::optional<nlohmann::json>& request);

bool valid_recording_id(const std::string& id);

Result<std::vector<StudioRecoverableRecording>> studio_recoverable_recordings(StudioServices& services);
Result<void> studio_recover_recording(StudioServices& services, const std::string& id, bool finish_as_mp4);

Result<std::vector<StudioVideoDevice>> studio_video_devices(StudioServices& services);
Result<std::vector<StudioCaptureTarget>> studio_capture_targets(StudioServices& services);

nlohmann::ordered_json to_json(const std::vector<StudioRecoverableRecording>& list);
nlohmann::ordered_json to_json(const std::vector<StudioVideoDevice>& list);
nlohmann::ordered_json to_json(const std::vector<StudioCaptureTarget>& list);

}  // namespace quillora::studio
