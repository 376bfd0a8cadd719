#pragma once
// The shell's native windows for the Studio host: child surfaces over a window (X11 child windows)
// and isolated web windows for remote pages (their own throw-away profile, no bridge).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/native_windows.hpp"

#include <QPointer>
#include <QWidget>

class QThread;

namespace quillora::shell {

class IsolatedWebWindow;

class QtNativeWindows final : public platform::NativeWindows {
 public:
  // `find_window` gives the top-level window of a native handle (UI thread); `loop_ended` tells
  // when nothing can be queued any more.
  QtNativeWindows(QThread* ui_thread, const std::atomic<bool>& loop_ended, std::function<QWidget*(int64_t)> find_window)
      : ui_thread_(ui_thread), loop_ended_(loop_ended), find_window_(std::move(find_window)) {}
  ~QtNativeWindows() override;

  // Records a window's native handle (UI thread), so native_handle() answers from any thread.
  void remember(const std::string& label, QWidget* window);
  // Destroys every isolated window (before the application object goes).
  void close_all();

  bool on_ui_thread() const override;
  bool post(std::function<void()> task) override;
  Result<int64_t> native_handle(const std::string& label) override;
  Result<int64_t> create_child_surface(int64_t parent) override;
  Result<void> show_surface(int64_t surface, int left, int top, int width, int height) override;
  void hide_surface(int64_t surface) override;
  Result<void> open_isolated_web_window(const platform::IsolatedWebWindowSpec& spec) override;
  bool ignore_cursor_events(const std::string& label) override;
  bool destroy_window_later(const std::string& label) override;

 private:
  QThread* ui_thread_;
  const std::atomic<bool>& loop_ended_;
  std::function<QWidget*(int64_t)> find_window_;
  std::mutex handles_mutex_;
  std::map<std::string, int64_t> handles_;
  std::map<int64_t, QPointer<QWidget>> surfaces_;
  std::map<std::string, QPointer<IsolatedWebWindow>> isolated_;
};

}  // namespace quillora::shell
