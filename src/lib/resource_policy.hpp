#pragma once
// The host's resource policy: web-view memory target and suspension, hide to tray, working-set trim
// of the process tree and streaming priority.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "platform/host.hpp"
#include "platform/process_api.hpp"
#include "platform/result.hpp"

namespace quillora::lib {

// Starts a detached thread; false when the system refuses.
using ThreadStarter = std::function<bool(std::function<void()>)>;
using Sleeper = std::function<void(int milliseconds)>;

std::set<uint32_t> collect_process_tree(platform::ProcessApi& api);

// Takes the window off the screen: hidden while a tray icon can bring it back, minimised while no
// tray host exists (a hidden window could then be reached only by starting the program again).
Result<void> put_window_away(platform::WindowHost& host, const std::string& window);

class ResourcePolicy {
 public:
  ResourcePolicy(platform::WindowHost& host, platform::ProcessApi& processes, ThreadStarter start_thread,
                 Sleeper sleep);

  Result<void> hide_to_tray(const std::string& window, bool suspend);
  // Whether a tray icon can bring a hidden window back now (else closing minimises).
  bool tray_available() { return host_.tray_available(); }
  Result<void> set_memory_usage_mode(const std::string& window, bool low);
  Result<void> apply_webview_suspension(const std::string& window, bool suspend);
  void set_streaming_runtime(bool active);

  void trim_process_tree_working_sets();
  // Body of the trim thread: wait 2 s, trim once; the next request may then start another.
  void delayed_working_set_trim();
  // Starts the trim thread unless one is still pending.
  void start_delayed_trim();
  void apply_streaming_priority();

  bool normal_memory_mode() const { return normal_memory_mode_.load(std::memory_order_relaxed); }
  bool streaming_mode() const { return streaming_mode_.load(std::memory_order_relaxed); }
  bool watchdog_started() const { return watchdog_started_.load(); }

 private:
  void streaming_priority_watchdog();

  platform::WindowHost& host_;
  platform::ProcessApi& processes_;
  ThreadStarter start_thread_;
  Sleeper sleep_;
  std::atomic<bool> normal_memory_mode_{false};
  std::atomic<bool> streaming_mode_{false};
  std::atomic<bool> trim_pending_{false};
  std::mutex priority_lock_;
  std::once_flag watchdog_once_;
  std::atomic<bool> watchdog_started_{false};
};

// Starts a detached thread; a failure the body throws ends with it.
bool start_detached_thread(std::function<void()> body);

}  // namespace quillora::lib
