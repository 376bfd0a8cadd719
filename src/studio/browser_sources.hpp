#pragma once
// Browser sources: remote pages rendered off screen in isolated windows for the engine to compose.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.hpp"
#include "studio/state.hpp"

namespace quillora::studio {

inline constexpr size_t kMaxBrowserSources = 32;
inline constexpr const char* kSourceWindowPrefix = "studio-browser-";
inline constexpr const char* kSourceScript =
    "try{Object.defineProperty(navigator,'clipboard',{value:undefined});window.open=()=>null}catch{}";

struct SourceOrigin {
  std::string scheme;
  std::string host;
  std::optional<uint16_t> port;  // explicit, else the scheme's default
};

// The next id: the clock in nanoseconds, or one above the last id when the clock has not moved on.
std::string next_browser_source_id(StudioProcessState& state, int64_t unix_ns);

bool browser_source_navigation_guard(const SourceOrigin& origin, const std::string& url);
bool valid_browser_source_id(const std::string& id);

Result<std::string> studio_browser_source_add(Studio& studio, const std::string& url);
Result<void> studio_browser_source_remove(Studio& studio, const std::string& id);

// Destroys the window (queued) and removes its profile folder on a detached thread.
void close_browser_source(Studio& studio, const StudioBrowserSource& source);
// Up to three attempts, after 0.25, 1.25 and 3.25 s (`scale` 1000 ms; tests shorten it).
void remove_browser_source_dir(const std::filesystem::path& folder, std::chrono::milliseconds scale);

}  // namespace quillora::studio
