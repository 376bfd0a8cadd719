#pragma once
// Recording, replay clips and the RTMPS output of a running broadcast, and the one stored RTMPS
// destination (kept in the credential store, validated on every read, never handed back).
#include <optional>
#include <string>

#include "platform/result.hpp"
#include "studio/state.hpp"

namespace quillora::studio {

inline constexpr const char* kRtmpCredentialTarget = "Quillora/Studio/RTMPS";
inline constexpr const char* kRtmpCredentialUser = "Quillora Studio";

struct StudioRtmpCredential {
  std::string server_url;
  std::string stream_key;
};

Result<StudioRtmpCredential> validate_rtmp_destination(const std::string& server_url, const std::string& stream_key);
// None when no destination is stored.
Result<std::optional<StudioRtmpCredential>> read_rtmp_credential(StudioServices& services);

Result<void> studio_rtmp_save(StudioServices& services, const std::string& server_url, const std::string& stream_key);
Result<void> studio_rtmp_clear(StudioServices& services);
Result<bool> studio_rtmp_configured(StudioServices& services);

Result<void> studio_recording_start(Studio& studio, bool remux_mp4);
Result<void> studio_recording_stop(Studio& studio);
Result<void> studio_replay_save(Studio& studio, uint32_t seconds);
Result<void> studio_external_output_start(Studio& studio);
Result<void> studio_external_output_stop(Studio& studio);

}  // namespace quillora::studio
