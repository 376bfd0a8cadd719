#pragma once
// The life of a broadcast: probing the engine, starting it with a verified capability grant, stopping it.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"
#include "studio/state.hpp"

namespace quillora::studio {

struct StudioEngineInfo {
  bool available = false;
  std::string version;
  uint32_t protocol_version = 1;
  std::string backend;
  std::vector<std::string> capabilities;
  std::optional<std::string> error;
};

inline constexpr const char* kE2eePublisher = "livekit-e2ee-publish";

// The probe's info, or why the engine could not be asked.
Result<StudioEngineInfo> studio_engine_probe(StudioServices& services);
// Strict reading of the engine's answer; none when it is not an info.
std::optional<StudioEngineInfo> parse_engine_info(const std::string& text);
bool has_e2ee_publisher(const StudioEngineInfo& info);
// The members in order, without `error` when there is none.
nlohmann::ordered_json to_json(const StudioEngineInfo& info);
// What the command answers when the probe failed.
StudioEngineInfo unavailable_engine_info(const std::string& error);

// Checks the page's payload and its grant; answers the payload the engine receives.
Result<nlohmann::json> validate_studio_start_request(StudioServices& services, nlohmann::json payload);

Result<void> studio_engine_start(Studio& studio, const nlohmann::json& payload, const std::string& window);
Result<void> studio_engine_stop(Studio& studio, const std::string& window);

// Made when a stop arrives, before it waits its turn: work on the engine in progress is cut at once and
// work queued before the stop is refused, until the stop has run (the record's end).
class StopRequest {
 public:
  explicit StopRequest(Studio& studio);
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

 private:
  Studio& studio_;
};

}  // namespace quillora::studio
