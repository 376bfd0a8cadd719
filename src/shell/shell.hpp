#pragma once
// The desktop web-view shell: the application, window `main`, host events and the tray. Its parts:
// local_scheme, profile, window, ipc_router, plugins/. Toolkit types stay behind this header.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "platform/chosen_files.hpp"
#include "platform/host.hpp"
#include "platform/ipc.hpp"
#include "platform/native_windows.hpp"
#include "platform/result.hpp"

namespace quillora::shell {

enum class WindowEvent { CloseRequested, Focused };

struct Hooks {
  // The program's own commands; false when the name is unknown.
  std::function<bool(IpcCall)> invoke;
  std::function<bool(const std::string& name)> is_own_command;
  // Answers true to keep the window open on a close request.
  std::function<bool(const std::string& label, WindowEvent event)> window_event;
  // Called once after the window `main` exists.
  std::function<Result<void>()> setup;
};

struct TrayItem {
  std::string id;
  std::string label;
};

class Shell : public platform::WindowHost {
 public:
  // Sets every environment variable the shell and its engine need. Call it before the program starts
  // any thread: the C library's environment may not change while another thread reads it.
  static void prepare_environment();

  // Creates the application object; fails without a usable display. Prepares the environment first if
  // that was not done.
  static Result<std::unique_ptr<Shell>> build(int& argc, char** argv, config::AppContext context,
                                              std::vector<std::unique_ptr<Plugin>> plugins, Hooks hooks);
  ~Shell() override;

  // Creates the windows, calls the setup hook and runs the event loop; returns the exit code.
  int run();

  // Tray icon with a menu; works when no tray host exists (the icon is then simply not shown). The icon is
  // made when `tray_available` is first asked, or shortly after the first page has loaded.
  void create_tray(const std::vector<TrayItem>& items, std::function<void(const std::string& id)> on_item,
                   std::function<void()> on_left_click);

  // Runs `task` on the UI thread (queued).
  void post(std::function<void()> task);

  // Child surfaces and isolated web windows (the Studio host's).
  platform::NativeWindows& native_windows();
  // The files chosen through each window's file dialog, and events for one document.
  platform::PageFiles& page_files();

  // WindowHost
  bool has_window(const std::string& label) override;
  Result<void> hide(const std::string& label) override;
  Result<void> minimize(const std::string& label) override;
  Result<void> show(const std::string& label) override;
  Result<void> unminimize(const std::string& label) override;
  Result<void> set_focus(const std::string& label) override;
  Result<void> with_webview(const std::string& label, std::function<void(platform::WebViewControl&)> task) override;
  Result<void> emit_all(const std::string& event, const nlohmann::ordered_json& payload) override;
  void request_exit(int code) override;
  // Asks the system each time: a tray host may appear (or go away) while the program runs.
  bool tray_available() override;

  struct Impl;

 private:
  explicit Shell(std::unique_ptr<Impl> impl);
  void make_tray(const std::vector<TrayItem>& items, const std::function<void(const std::string& id)>& on_item,
                 const std::function<void()>& on_left_click);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillora::shell
