#pragma once
// One window with its web view, channel and bridge, and the page's navigation and permission rules.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "platform/chosen_files.hpp"
#include "platform/host.hpp"
#include "shell/shell.hpp"

// After our headers: Qt defines `emit` as a macro.
#include <QIcon>
#include <QRect>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include "shell/bridge.hpp"

class QWebChannel;

namespace quillora::shell {

class ShellWindow;

// The program's icon: the brand symbol's icon files of config/icons, built into the program.
QIcon default_icon();

// Only the program's own pages load in the top frame; new windows are refused. The files the user
// chooses through the page's file dialog are remembered for the document that asked, until it goes.
class Page final : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) { forget_files_with_document(); }

  // The files chosen for the current document (see chosen_files.cpp).
  platform::ChosenFiles chosen_files() const;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                          const QStringList& accepted_types) override;

 private:
  void forget_files_with_document();
  std::vector<platform::ChosenFile> chosen_;
  // Counts the documents: a job that holds an older count knows its document has gone.
  std::shared_ptr<std::atomic<std::uint64_t>> document_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// The web view without the engine's own context menu (Back, Reload, View source, Inspect, ...): a
// text field gets a small menu of its editing commands, everything else none. A page that handles
// the contextmenu event itself is left to do so.
class View final : public QWebEngineView {
 public:
  using QWebEngineView::QWebEngineView;

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
};

// The editing commands offered on a right click in a text field, in menu order.
inline constexpr QWebEnginePage::WebAction kTextFieldMenu[] = {QWebEnginePage::Cut, QWebEnginePage::Copy,
                                                               QWebEnginePage::Paste, QWebEnginePage::SelectAll};
// Those offered on a right click on selected text elsewhere in the page.
inline constexpr QWebEnginePage::WebAction kSelectedTextMenu[] = {QWebEnginePage::Copy, QWebEnginePage::SelectAll};

// The right-click menu's look: the app's dark surfaces, its text and accent colours.
inline constexpr const char* kContextMenuStyle =
    "QMenu { background: #202832; color: #edece8; border: 1px solid #35404c; border-radius: 5px; padding: 4px; }"
    "QMenu::item { padding: 6px 28px 6px 12px; border-radius: 3px; }"
    "QMenu::item:selected { background: #35404c; color: #ffffff; }"
    "QMenu::item:disabled { color: #7d8794; }"
    "QMenu::separator { height: 1px; background: #35404c; margin: 4px 6px; }";

// What a window is given by the shell.
struct WindowWiring {
  std::string isolated_script;  // the bridge, in the isolated world, holding the invoke key
  std::string page_script;      // the page-world shim defining window.__QUILLORA__
  // Answers true to keep the window open on a close request.
  std::function<bool(const std::string& label, WindowEvent event)> on_event;
  // A message of calls from the page, as the bridge received it; gives the text of the answers given at once.
  std::function<QString(ShellWindow& window, const QString& key, const QString& document, const QString& calls)>
      on_message;
};

// Abnormal renderer ends within this window of time before the recovery page replaces reloading.
inline constexpr int kCrashesBeforeRecovery = 3;
inline constexpr std::chrono::seconds kCrashWindow{60};

// Without window decorations the window resizes from a thin border along its edges (and wider
// corners): through the window manager's resize request, or by hand where no window manager serves it.
inline constexpr int kResizeBorder = 6;
inline constexpr int kResizeCorner = 16;

class ShellWindow final : public QWidget {
 public:
  ShellWindow(const config::WindowSettings& s, QWebEngineProfile* profile, const WindowWiring& wiring);
  ~ShellWindow() override;
  std::string label;
  View* view = nullptr;
  Page* page = nullptr;
  QWebChannel* channel = nullptr;
  Bridge* bridge = nullptr;
  bool low_memory_target = false;
  bool closing_for_real = false;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Qt::Edges edges_at(QPoint local) const;
  void set_border_cursor(Qt::Edges edges);
  void renderer_ended(QWebEnginePage::RenderProcessTerminationStatus status);

  std::function<bool(const std::string&, WindowEvent)> on_event_;
  bool frameless_ = false;
  Qt::Edges cursor_edges_;
  // A resize done by hand: the edges held, where the press was and the geometry then.
  Qt::Edges manual_edges_;
  QPoint press_global_;
  QRect press_geometry_;
  std::deque<std::chrono::steady_clock::time_point> renderer_crashes_;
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
