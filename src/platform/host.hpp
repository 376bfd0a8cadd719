#pragma once
// The shell's window and web-view services as the program's own code sees them (no toolkit types).
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace quillora::platform {

// A window's web view, driven by the resource policy on the UI thread. Every request is best effort.
class WebViewControl {
 public:
  virtual ~WebViewControl() = default;
  virtual void set_memory_target(bool low) = 0;
  virtual void try_suspend() = 0;
  virtual void resume() = 0;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual bool has_window(const std::string& label) = 0;
  // The shell's requests; each fails only when it cannot be delivered (the event loop has ended).
  virtual Result<void> hide(const std::string& label) = 0;
  virtual Result<void> minimize(const std::string& label) = 0;
  virtual Result<void> show(const std::string& label) = 0;
  // Brings a minimised window back to its earlier state (normal or maximised); no change otherwise.
  virtual Result<void> unminimize(const std::string& label) = 0;
  virtual Result<void> set_focus(const std::string& label) = 0;
  // Runs the task with the window's web view: at once on the UI thread, queued from other threads.
  // A window that is gone when the task would run drops it silently.
  virtual Result<void> with_webview(const std::string& label, std::function<void(WebViewControl&)> task) = 0;
  // Raises a host event to every page; callable from any thread.
  virtual Result<void> emit_all(const std::string& event, const nlohmann::ordered_json& payload) = 0;
  virtual void request_exit(int code) = 0;
  // Whether a tray icon is shown now (a tray host exists), so a hidden window can be brought back.
  virtual bool tray_available() = 0;
};

}  // namespace quillora::platform
