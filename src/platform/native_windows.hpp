#pragma once
// Native windows the shell makes on request: child surfaces over a window, and isolated web windows
// for remote pages. Every method but post() and on_ui_thread() runs on the UI thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/result.hpp"

namespace quillora::platform {

// A remote page in a window of its own: its own throw-away profile, no bridge to the host, no
// pop-ups, downloads, permissions, clipboard, context menu or developer tools.
struct IsolatedWebWindowSpec {
  std::string label;
  std::string title;
  std::string url;
  std::string data_folder;
  int width = 0, height = 0;  // inner size, logical units
  int x = 0, y = 0;           // position, logical units
  // Runs in every frame before the page's own scripts.
  std::string document_start_script;
  // Whether a navigation of the page or of one of its frames (redirects included) may go to this URL.
  std::function<bool(const std::string& url)> allow_navigation;
};

class NativeWindows {
 public:
  virtual ~NativeWindows() = default;
  virtual bool on_ui_thread() const = 0;
  // Queues the task to the event loop; false when it cannot be queued.
  virtual bool post(std::function<void()> task) = 0;

  // The native handle (an X11 window id) of the window `label`.
  virtual Result<int64_t> native_handle(const std::string& label) = 0;

  // A hidden borderless child surface of 1 x 1 at (0, 0) under the native window `parent`.
  virtual Result<int64_t> create_child_surface(int64_t parent) = 0;
  // Shows the surface at the place given in the parent's pixels, above its siblings, without activating it.
  virtual Result<void> show_surface(int64_t surface, int left, int top, int width, int height) = 0;
  virtual void hide_surface(int64_t surface) = 0;

  virtual Result<void> open_isolated_web_window(const IsolatedWebWindowSpec& spec) = 0;
  // Lets clicks pass through the window; false when the request cannot be made.
  virtual bool ignore_cursor_events(const std::string& label) = 0;
  // Destroys the window from the event loop (no close handler runs); false when it cannot be queued.
  virtual bool destroy_window_later(const std::string& label) = 0;
};

}  // namespace quillora::platform
