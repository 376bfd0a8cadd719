#pragma once
// One window with its web view, channel and bridge, and the page's navigation and permission rules.
#include <functional>
#include <string>

#include "config/app_config.hpp"
#include "platform/host.hpp"
#include "shell/shell.hpp"

// After our headers: Qt defines `emit` as a macro.
#include <QIcon>
#include <QWebEnginePage>
#include <QWidget>

class QWebChannel;
class QWebEngineView;

namespace quillora::shell {

class Bridge;
class ShellWindow;

// The program's icon, drawn (no image file to ship).
QIcon default_icon();

// Only the program's own pages load in the top frame; new windows are refused.
class Page final : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// What a window is given by the shell.
struct WindowWiring {
  std::string isolated_script;  // the bridge, in the isolated world
  std::string page_script;      // the page-world shim holding the invoke key
  // Answers true to keep the window open on a close request.
  std::function<bool(const std::string& label, WindowEvent event)> on_event;
  // A call from the page, as the bridge received it.
  std::function<void(ShellWindow& window, const QString& key, const QString& id, const QString& name,
                     const QString& args)>
      on_invoke;
};

class ShellWindow final : public QWidget {
 public:
  ShellWindow(const config::WindowSettings& s, QWebEngineProfile* profile, const WindowWiring& wiring);
  ~ShellWindow() override;
  std::string label;
  QWebEngineView* view = nullptr;
  Page* page = nullptr;
  QWebChannel* channel = nullptr;
  Bridge* bridge = nullptr;
  bool low_memory_target = false;
  bool closing_for_real = false;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  std::function<bool(const std::string&, WindowEvent)> on_event_;
};

// The resource policy's hold on a window's web view.
class ViewControl final : public platform::WebViewControl {
 public:
  explicit ViewControl(ShellWindow& w) : w_(w) {}
  // The engine has no memory-usage target: the request is recorded only.
  void set_memory_target(bool low) override { w_.low_memory_target = low; }
  void try_suspend() override;
  void resume() override;

 private:
  ShellWindow& w_;
};

}  // namespace quillora::shell
