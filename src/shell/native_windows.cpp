/*
 * Creates and tracks two kinds of native window: bare child surfaces that something other than Qt
 * draws into, and off-screen web windows for remote pages. Surfaces are found by native handle and
 * web windows by label, through maps of QPointer that turn null when Qt deletes the widget first.
 * Those two maps have no lock and belong to the UI thread; only the label-to-handle map is guarded
 * by a mutex, for lookups from other threads. A web window is removed in two steps: its entries go
 * at once, the widget later from the event loop.
 */
#include "shell/native_windows.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QThread>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#if QT_VERSION >= QT_VERSION_CHECK(6, 4, 0)
#include <QWebEngineFileSystemAccessRequest>
#endif
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace quillora::shell {

namespace {

// The engine draws into this window: Qt never paints or erases it.
class PreviewSurface final : public QWidget {
 public:
  // The surface gets a native window of its own without forcing its ancestors to become native
  // too. It lets mouse input through to what lies below, and stays hidden at 1 by 1 pixel until
  // show_surface gives it a place.
  explicit PreviewSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(QStringLiteral("Quillora Studio"));
    setGeometry(0, 0, 1, 1);
    hide();
  }
  // Goes with WA_PaintOnScreen: a null engine tells Qt that the widget is drawn by native means.
  QPaintEngine* paintEngine() const override { return nullptr; }
};

// Navigation of every frame only where the source allows it; no new windows.
class IsolatedPage final : public QWebEnginePage {
 public:
  // The page has no parent, so whoever creates it must delete it; IsolatedWebWindow does so in its
  // destructor.
  IsolatedPage(QWebEngineProfile* profile, std::function<bool(const std::string&)> allow)
      : QWebEnginePage(profile, nullptr), allow_(std::move(allow)) {}

 protected:
  // An unset allow_ refuses every navigation. The frame flag is ignored, so subframes are held to
  // the same rule as the main frame.
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return allow_ && allow_(url.toString(QUrl::FullyEncoded).toStdString());
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  std::function<bool(const std::string&)> allow_;
};

void harden(QWebEngineSettings* s) {
  using A = QWebEngineSettings::WebAttribute;
  for (A a : {A::JavascriptCanOpenWindows, A::JavascriptCanAccessClipboard, A::JavascriptCanPaste,
              A::LocalContentCanAccessRemoteUrls, A::LocalContentCanAccessFileUrls, A::PluginsEnabled,
              A::FullScreenSupportEnabled, A::ScreenCaptureEnabled, A::PdfViewerEnabled,
              A::AllowWindowActivationFromJavaScript})
    s->setAttribute(a, false);
  // Keeps WebRTC from revealing the addresses of local network interfaces to the page.
  s->setAttribute(A::WebRTCPublicInterfacesOnly, true);
}

}  // namespace

// A remote page off screen, under a profile of its own that keeps nothing on disk.
class IsolatedWebWindow final : public QWidget {
 public:
  // The window takes no focus, no input and no activation when shown. Profile, page, refusals and
  // start script are set up in that order, since each needs the one before it or must be in place
  // before the page runs.
  explicit IsolatedWebWindow(const platform::IsolatedWebWindowSpec& spec)
      : QWidget(nullptr,
                Qt::Tool | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QString::fromStdString(spec.title));
    profile_ = new QWebEngineProfile();  // no storage name: off the record
    profile_->setDownloadPath(QString::fromStdString(spec.data_folder));
    QObject::connect(profile_, &QWebEngineProfile::downloadRequested,
                     [](QWebEngineDownloadRequest* d) { d->cancel(); });
    page_ = new IsolatedPage(profile_, spec.allow_navigation);
    harden(page_->settings());
    // Each permission request is answered with a denial at once, so the page is not left waiting
    // for a prompt that nobody would see.
    QObject::connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
                     [page = page_](const QUrl& origin, QWebEnginePage::Feature feature) {
                       page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page_, &QWebEnginePage::fullScreenRequested, [](QWebEngineFullScreenRequest r) { r.reject(); });
    QObject::connect(page_, &QWebEnginePage::registerProtocolHandlerRequested,
                     [](QWebEngineRegisterProtocolHandlerRequest r) { r.reject(); });
    QObject::connect(page_, &QWebEnginePage::fileSystemAccessRequested,
                     [](QWebEngineFileSystemAccessRequest r) { r.reject(); });
    QWebEngineScript script;
    script.setName(QStringLiteral("quillora-isolation"));
    // In the main world the script shares its globals with the page's own scripts, and at document
    // creation it runs before them, in subframes as well.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString::fromStdString(spec.document_start_script));
    page_->scripts().insert(script);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setPage(page_);
    layout->addWidget(view_);
    setFixedSize(spec.width, spec.height);
    move(spec.x, spec.y);
    // Loading comes last, so that the settings, handlers and script above already apply to the
    // first document.
    page_->load(QUrl(QString::fromStdString(spec.url)));
  }
  // The view is a child widget, and left to QWidget it would be deleted only after this body, when
  // the page it shows was already gone. Hence the explicit delete, first of the three.
  ~IsolatedWebWindow() override {
    // The page goes before its profile.
    delete view_;
    delete page_;
    delete profile_;
  }

 private:
  QWebEngineProfile* profile_ = nullptr;
  IsolatedPage* page_ = nullptr;
  QWebEngineView* view_ = nullptr;
};

QtNativeWindows::~QtNativeWindows() { close_all(); }

void QtNativeWindows::close_all() {
  // A window that is already gone reads as null here, and deleting null does nothing.
  for (auto& [label, w] : isolated_) delete w.data();
  isolated_.clear();
}

void QtNativeWindows::remember(const std::string& label, QWidget* window) {
  std::lock_guard lock(handles_mutex_);
  // winId() creates the native window if there is none yet. A label used again replaces the
  // earlier handle.
  handles_[label] = static_cast<int64_t>(window->winId());
}

bool QtNativeWindows::on_ui_thread() const { return QThread::currentThread() == ui_thread_; }

// The task is queued even when the caller is on the UI thread, so it never runs inside this call.
// True means that it was queued, not that it has run.
bool QtNativeWindows::post(std::function<void()> task) {
  if (loop_ended_ || !qApp) return false;
  return QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

Result<int64_t> QtNativeWindows::native_handle(const std::string& label) {
  std::lock_guard lock(handles_mutex_);
  auto it = handles_.find(label);
  if (it == handles_.end() || it->second == 0) return fail("no native window");
  return it->second;
}

// The parent window owns the surface and deletes it with itself; the entry in surfaces_ then holds
// null, which the methods below check for.
Result<int64_t> QtNativeWindows::create_child_surface(int64_t parent) {
  QWidget* window = find_window_(parent);
  if (!window) return fail("Quillora could not create its Studio preview surface.");
  auto* surface = new PreviewSurface(window);
  const auto handle = static_cast<int64_t>(surface->winId());
  if (handle == 0) {
    delete surface;
    return fail("Quillora could not create its Studio preview surface.");
  }
  surfaces_[handle] = surface;
  return handle;
}

Result<void> QtNativeWindows::show_surface(int64_t surface, int left, int top, int width, int height) {
  auto it = surfaces_.find(surface);
  if (it == surfaces_.end() || !it->second) return fail("Quillora could not position its Studio preview surface.");
  QWidget* w = it->second;
  // Size and place are set before showing, so the surface does not flash up at its first 1 by 1
  // size. Raising it puts it above its sibling widgets.
  w->setGeometry(left, top, width, height);
  w->raise();
  w->show();
  return {};
}

void QtNativeWindows::hide_surface(int64_t surface) {
  auto it = surfaces_.find(surface);
  if (it != surfaces_.end() && it->second) it->second->hide();
}

// A label stays taken until destroy_window_later or close_all removes its entry.
Result<void> QtNativeWindows::open_isolated_web_window(const platform::IsolatedWebWindowSpec& spec) {
  if (isolated_.count(spec.label)) return fail("a window with that label exists");
  auto* window = new IsolatedWebWindow(spec);
  window->show();
  isolated_[spec.label] = window;
  remember(spec.label, window);
  return {};
}

bool QtNativeWindows::ignore_cursor_events(const std::string& label) {
  auto it = isolated_.find(label);
  // windowHandle() is null until the widget has a native window, and the flag can only be set on
  // that.
  if (it == isolated_.end() || !it->second || !it->second->windowHandle()) return false;
  it->second->windowHandle()->setFlag(Qt::WindowTransparentForInput, true);
  return true;
}

// The handle is forgotten first, so native_handle() stops giving it out before the window is
// destroyed, and the label is free again at once. The queued task holds a QPointer, so a window
// deleted in the meantime is not deleted twice.
bool QtNativeWindows::destroy_window_later(const std::string& label) {
  {
    std::lock_guard lock(handles_mutex_);
    handles_.erase(label);
  }
  auto it = isolated_.find(label);
  if (it == isolated_.end()) return false;
  QPointer<IsolatedWebWindow> window = it->second;
  isolated_.erase(it);
  // A destroy, not a close: it happens from the event loop, after the running command.
  return post([window] { delete window.data(); });
}

}  // namespace quillora::shell
