/*
 * Builds the window around the web page, and keeps it on the program's own pages, alive and
 * resizable. The constructor joins view, page, channel and bridge, and inserts the two scripts
 * through which page messages reach wiring.on_message. A renderer that ends abnormally is
 * reloaded, or sent to a recovery page when it keeps ending. In a frameless window an
 * application-wide event filter turns the rim into resize handles. Close requests and activation
 * go to the window event hook, which can keep the window open.
 */
#include "shell/window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWindow>

#include "shell/bridge.hpp"
#include "shell/local_scheme.hpp"

namespace quillora::shell {

QIcon default_icon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/32x32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/128x128.png"), QSize(128, 128));
  icon.addFile(QStringLiteral(":/icons/256x256.png"), QSize(256, 256));
  return icon;
}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  if (!isMainFrame) return true;  // frames are confined by the content-security policy
  if (url.scheme() == kScheme && url.host() == kHost) return true;
#ifdef QUILLORA_TEST_HOOKS
  if (qEnvironmentVariableIsSet("QUILLORA_TEST_ALLOW_NAVIGATION")) return true;
#endif
  // Refusing cancels the navigation, and the page already shown stays.
  return false;
}

void View::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
  if (!request) return;
  // A text field gets its editing commands, selected text elsewhere its copy; nothing else has a menu.
  const bool field = request->isContentEditable();
  if (!field && request->selectedText().isEmpty()) return;
  auto* menu = new QMenu(this);
  // popup returns at once, so the menu has to delete itself when it closes. Its actions belong to
  // the page and survive it.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(QString::fromLatin1(kContextMenuStyle));
  if (field)
    for (const QWebEnginePage::WebAction action : kTextFieldMenu) menu->addAction(page()->action(action));
  else
    for (const QWebEnginePage::WebAction action : kSelectedTextMenu) menu->addAction(page()->action(action));
  menu->popup(e->globalPos());
}

ShellWindow::ShellWindow(const config::WindowSettings& s, QWebEngineProfile* profile, const WindowWiring& wiring)
    : QWidget(nullptr, s.decorations ? Qt::Window : Qt::Window | Qt::FramelessWindowHint),
      label(s.label),
      on_event_(wiring.on_event),
      frameless_(!s.decorations) {
  // Closing only hides the window; the Shell deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromStdString(s.title));
  setWindowIcon(default_icon());
  resize(s.width, s.height);
  setMinimumSize(s.min_width, s.min_height);
  // The window, view and page share this colour, so no other one shows through before the page has
  // drawn.
  const QColor bg(s.background[0], s.background[1], s.background[2], s.background[3]);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, bg);
  setPalette(pal);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view = new View(this);
  // Ownership runs from window to view to page to channel to bridge, so deleting the window
  // removes them all. The profile is not part of this chain and must outlive the page.
  page = new Page(profile, view);
  page->setBackgroundColor(bg);
  // Scripts may write to the clipboard (the page's copy buttons) while the window shows one of the
  // program's own pages, and never read it; any other page gets no clipboard access.
  const auto allow_clipboard = [settings = page->settings()](const QUrl& url) {
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard,
                           is_local_page(url.toString(QUrl::FullyEncoded).toStdString()));
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  };
  // Applied once now, so the engine's defaults do not hold until the first urlChanged.
  allow_clipboard(QUrl());
  // The window shows the program's own icon: the page's icons are not fetched (the engine decodes them on
  // the page's thread while it starts).
  page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  QObject::connect(page, &QWebEnginePage::urlChanged, this, allow_clipboard);
  view->setPage(page);
  view->setPalette(pal);
  layout->addWidget(view);
  channel = new QWebChannel(page);
  bridge = new Bridge(
      [this, on_message = wiring.on_message](const QString& key, const QString& document, const QString& calls) {
        return on_message ? on_message(*this, key, document, calls) : QString();
      },
      channel);
  channel->registerObject("quillora", bridge);
  // The channel is offered in the isolated world only; the page's own scripts run in the main
  // world and do not see it.
  page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);

  // Both scripts run at document creation in the top frame only, in the order inserted.
  const auto insert_script = [scripts = &page->scripts()](const char* name, quint32 world, const std::string& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setWorldId(world);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromStdString(source));
    scripts->insert(script);
  };
  // The shim first: it listens for the port that the bridge offers when it runs right after.
  insert_script("quillora-shim", QWebEngineScript::MainWorld, wiring.page_script);
  insert_script("quillora-bridge", QWebEngineScript::ApplicationWorld, wiring.isolated_script);

  // Capture devices, screens and notifications for the program's own pages only.
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, this,
                   [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                     using F = QWebEnginePage::Feature;
                     const bool own = is_local_page(origin.toString().toStdString() + "/");
                     // Both conditions must hold. One of the program's own pages asking for, say,
                     // geolocation is still denied, and so is another origin asking for the
                     // microphone.
                     const bool media = feature == F::MediaAudioCapture || feature == F::MediaVideoCapture ||
                                        feature == F::MediaAudioVideoCapture || feature == F::DesktopVideoCapture ||
                                        feature == F::DesktopAudioVideoCapture || feature == F::Notifications;
                     page->setFeaturePermission(origin, feature,
                                                own && media ? QWebEnginePage::PermissionGrantedByUser
                                                             : QWebEnginePage::PermissionDeniedByUser);
                   });
  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, this,
                   [this](QWebEnginePage::RenderProcessTerminationStatus status, int) { renderer_ended(status); });
  // The web view's own widgets get the mouse: the resize border watches their events.
  if (frameless_) qApp->installEventFilter(this);
}

ShellWindow::~ShellWindow() {
  if (frameless_ && qApp) qApp->removeEventFilter(this);
  // The override cursor belongs to the whole application, so a resize cursor left behind would
  // stay on the other windows.
  if (cursor_edges_) QGuiApplication::restoreOverrideCursor();
}

// A renderer that ended abnormally leaves a blank window: reload, unless it keeps ending, then say so.
void ShellWindow::renderer_ended(QWebEnginePage::RenderProcessTerminationStatus status) {
  if (status == QWebEnginePage::NormalTerminationStatus) return;
  const auto now = std::chrono::steady_clock::now();
  // The list holds only the ends within the last kCrashWindow, oldest first. Occasional crashes
  // spread further apart than that always lead to a plain reload.
  renderer_crashes_.push_back(now);
  while (!renderer_crashes_.empty() && now - renderer_crashes_.front() > kCrashWindow) renderer_crashes_.pop_front();
  const bool give_up = renderer_crashes_.size() >= static_cast<size_t>(kCrashesBeforeRecovery);
  // Starts the count afresh, so a single crash of the recovery page reloads it rather than giving
  // up again.
  if (give_up) renderer_crashes_.clear();
  // Left to the next turn of the event loop, because this runs inside a signal of the page itself.
  // With the page as context, the timer does nothing if the page is deleted first.
  QTimer::singleShot(0, page, [page = page, give_up] {
    if (give_up)
      page->load(QUrl(QString("%1://%2%3").arg(kScheme, kHost, kRecoveryPath)));
    else
      page->triggerAction(QWebEnginePage::Reload);
  });
}

// Takes a point in window coordinates and gives no edges for a maximised, full-screen or decorated
// window. If the border were 5 and the corner 12, point (2, 8) would be on the left edge by the
// border and on the top edge by the corner, so it resizes both.
Qt::Edges ShellWindow::edges_at(QPoint p) const {
  if (!frameless_ || isMaximized() || isFullScreen()) return {};
  const int w = width(), h = height();
  if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h) return {};
  const bool left = p.x() < kResizeBorder, right = p.x() >= w - kResizeBorder;
  const bool top = p.y() < kResizeBorder, bottom = p.y() >= h - kResizeBorder;
  Qt::Edges edges;
  if (left) edges |= Qt::LeftEdge;
  if (right) edges |= Qt::RightEdge;
  if (top) edges |= Qt::TopEdge;
  if (bottom) edges |= Qt::BottomEdge;
  // Corners reach further along each edge.
  if (left || right) {
    if (p.y() < kResizeCorner) edges |= Qt::TopEdge;
    if (p.y() >= h - kResizeCorner) edges |= Qt::BottomEdge;
  }
  if (top || bottom) {
    if (p.x() < kResizeCorner) edges |= Qt::LeftEdge;
    if (p.x() >= w - kResizeCorner) edges |= Qt::RightEdge;
  }
  return edges;
}

void ShellWindow::set_border_cursor(Qt::Edges edges) {
  if (edges == cursor_edges_) return;
  const auto shape = [](Qt::Edges e) {
    const bool h = e & (Qt::LeftEdge | Qt::RightEdge), v = e & (Qt::TopEdge | Qt::BottomEdge);
    // Left with top and right with bottom lie on one diagonal, the remaining two corners on the
    // other. Top right has left false and top true; they differ, so it gets the SizeBDiag shape.
    if (h && v)
      return ((e & Qt::LeftEdge) != 0) == ((e & Qt::TopEdge) != 0) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    return h ? Qt::SizeHorCursor : Qt::SizeVerCursor;
  };
  // Override cursors form a stack. This window keeps at most one entry on it: the first edge
  // pushes, a different edge replaces, and leaving the edges pops. A second push would leave a
  // cursor behind.
  if (cursor_edges_ && edges)
    QGuiApplication::changeOverrideCursor(shape(edges));
  else if (edges)
    QGuiApplication::setOverrideCursor(shape(edges));
  else
    QGuiApplication::restoreOverrideCursor();
  cursor_edges_ = edges;
}

bool ShellWindow::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::Leave)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees the events of the whole application, so those for other windows and for
  // objects that are not widgets pass through untouched.
  if (!widget || widget->window() != this) return false;
  if (type == QEvent::Leave) {
    // Leaving a child widget may only mean moving elsewhere in the window; leaving the window
    // itself clears the cursor. During a manual resize the cursor stays.
    if (!manual_edges_ && widget == this) set_border_cursor({});
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(e);
  const QPoint global = mouse->globalPosition().toPoint();
  if (manual_edges_) {
    // Resizing by hand: the geometry follows the pointer, never below the minimum size.
    if (type == QEvent::MouseButtonRelease) {
      manual_edges_ = {};
      set_border_cursor({});
      return true;
    }
    // Measured from the press, not from the previous move, so clamping and rounding do not add up
    // during the drag.
    const QPoint d = global - press_global_;
    QRect g = press_geometry_;
    // QRect's right is left + width - 1, hence the ones. With left 100, right 899 and a minimum
    // width of 600, a drag 300 to the right asks for left 400, but the limit is 899 + 1 - 600 =
    // 300, which leaves a width of exactly 600.
    if (manual_edges_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - minimumWidth()));
    if (manual_edges_ & Qt::RightEdge) g.setRight(std::max(g.right() + d.x(), g.left() - 1 + minimumWidth()));
    if (manual_edges_ & Qt::TopEdge) g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - minimumHeight()));
    if (manual_edges_ & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + d.y(), g.top() - 1 + minimumHeight()));
    if (g != geometry()) setGeometry(g);
    return true;
  }
  // A move with a button held is a drag that began in the page, so it shows no resize cursor. A
  // press is let in separately because its own button already counts as held.
  const Qt::Edges edges = mouse->buttons() == Qt::NoButton || type == QEvent::MouseButtonPress
                              ? edges_at(mapFromGlobal(global))
                              : Qt::Edges();
  if (type == QEvent::MouseMove) {
    set_border_cursor(edges);
    return false;
  }
  if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || !edges) return false;
  // The window manager's resize request; where none serves it, the resize is done here.
  if (!windowHandle() || !windowHandle()->startSystemResize(edges)) {
    // From here the moves are taken by the branch above and do not reach the page, until a button
    // is released.
    manual_edges_ = edges;
    press_global_ = global;
    press_geometry_ = geometry();
    set_border_cursor(edges);
  }
  // The press is consumed, so the page does not also receive a click at its rim.
  return true;
}

void ShellWindow::closeEvent(QCloseEvent* e) {
  // With closing_for_real set, the hook is not asked and the window closes; it also closes when
  // there is no hook.
  if (!closing_for_real && on_event_ && on_event_(label, WindowEvent::CloseRequested)) {
    e->ignore();
    return;
  }
  e->accept();
}

void ShellWindow::changeEvent(QEvent* e) {
  // ActivationChange arrives on losing activation too, so only the gain is reported as Focused.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && on_event_) on_event_(label, WindowEvent::Focused);
  QWidget::changeEvent(e);
}

void ViewControl::try_suspend() {
  // Freezing is only possible while the page is not visible.
  if (!w_.isVisible() || w_.isMinimized()) w_.page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
}

// Lets a frozen page run its scripts and timers again.
void ViewControl::resume() { w_.page->setLifecycleState(QWebEnginePage::LifecycleState::Active); }

}  // namespace quillora::shell
