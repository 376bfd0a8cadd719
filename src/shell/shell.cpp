/*
 * Starts the application, joins the page to the command router, and runs and takes down the event
 * loop. Shell::build prepares the environment, then creates the application object, router,
 * profile and helpers; run makes the window, calls the setup hook and blocks in the loop. Page
 * messages enter through wiring.on_message, go through the router, and are answered as the
 * message's own result or by the bridge's post signal. Window requests from other threads are
 * queued to the UI thread, and are refused once loop_ended is set.
 */
#include "shell/shell.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>

#include <QApplication>
#include <QDBusConnection>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>

#include "platform/detached_thread.hpp"
#include "platform/json_text.hpp"
#include "platform/start_trace.hpp"
#include "shell/bridge.hpp"
#include "shell/bridge_scripts.hpp"
#include "shell/chosen_files.hpp"
#include "shell/engine_processes.hpp"
#include "shell/ipc_router.hpp"
#include "shell/local_scheme.hpp"
#include "shell/native_windows.hpp"
#include "shell/plugins/window.hpp"
#include "shell/profile.hpp"
#include "shell/rendering.hpp"
#include "shell/window.hpp"

namespace quillora::shell {

namespace {

constexpr const char* kLoopEnded = "the event loop is no longer running";
constexpr std::chrono::milliseconds kTrayLatest{1500};

// A fatal toolkit error (for example an unusable display) ends start-up with exit code 101.
void message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "error while running Quillora: %s\n", message.toLocal8Bit().constData());
    // _exit runs no destructors and flushes no stdio buffers, so the message is flushed by hand
    // first.
    std::fflush(stderr);
    _exit(101);
  }
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// SIGTERM, SIGINT and SIGHUP end the event loop normally, so the web profile is shut down and its
// storage written (a log-out or `kill` must not lose the page's local storage).
int termination_pipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions, so it just writes one byte to a
// socket pair; the notifier at the other end then asks for the exit from inside the event loop.
// qApp must exist, as it owns the notifier. If the pair cannot be made, the signals keep their
// present action.
void install_termination_handler() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, termination_pipe) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = [](int) {
    const char c = 1;
    (void)!::write(termination_pipe[0], &c, 1);
  };
  sigemptyset(&sa.sa_mask);
  // System calls that a signal interrupts are resumed where possible instead of failing with
  // EINTR.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  auto* notifier = new QSocketNotifier(termination_pipe[1], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    // Takes the byte out, or the notifier would fire again for the same signal.
    char c;
    (void)!::read(termination_pipe[1], &c, 1);
    QCoreApplication::exit(0);
  });
}

// The accessibility bridge connects to the session bus on the UI thread while the first page loads (the
// tray and notifications use the bus too). Where no bus runs, connecting first starts one, for a third of a
// second or more: here it happens on a thread of its own while the web engine starts.
bool environment_prepared = false;
bool environment_uses_opengl = false;

// sessionBus() hands out one shared connection, so later users find the one opened here. The
// answer itself is not needed.
void connect_session_bus_early() {
  (void)platform::start_detached([] { (void)QDBusConnection::sessionBus().isConnected(); });
}

// Queued even when called on the UI thread: the task never runs inside its caller, and it needs a
// running event loop.
void post_to_ui(std::function<void()> task) { QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection); }

}  // namespace

struct Shell::Impl {
  config::AppContext context;
  Hooks hooks;
  std::unique_ptr<IpcRouter> router;
  WindowWiring wiring;
  std::unique_ptr<QApplication> app;
  QWebEngineProfile* profile = nullptr;
  // A QPointer turns null when its window is deleted, so a label can be present with no window
  // behind it; lookups test both.
  std::map<std::string, QPointer<ShellWindow>> windows;
  QSystemTrayIcon* tray = nullptr;
  QMenu* tray_menu = nullptr;
  // The tray waits until the page asks whether it is available (as its title bar appears), at the latest
  // kTrayLatest after the first load: made earlier, its work on the UI thread holds up the first paint.
  std::function<void()> pending_tray;
  bool tray_due = false;
  // Atomic because other threads read it. It is set once exec has returned, when a queued request
  // would find no loop to run it.
  std::atomic<bool> loop_ended{false};
  QThread* ui_thread = nullptr;
  Shell* owner = nullptr;
  std::unique_ptr<QtNativeWindows> native;
  std::unique_ptr<QtPageFiles> page_files;

  // Runs `request` with the window on the UI thread: at once there, queued from other threads. A
  // window that is gone by then drops it.
  Result<void> on_window(const std::string& label, std::function<void(ShellWindow&)> request) {
    if (loop_ended) return fail(kLoopEnded);
    // The label is looked up when the request runs, not now. Success therefore means only that the
    // request was accepted: an unknown label also answers success.
    auto run = [this, label, request = std::move(request)] {
      auto it = windows.find(label);
      if (it == windows.end() || !it->second) return;
      request(*it->second);
    };
    if (QThread::currentThread() == ui_thread)
      run();
    else
      post_to_ui(std::move(run));
    return {};
  }
};

namespace {

void make_pending_tray(Shell::Impl& impl) {
  if (!impl.pending_tray) return;
  auto make = std::move(impl.pending_tray);
  // A moved-from std::function has no specified content, so it is emptied by hand. Doing so before
  // the call means that a nested or later request finds nothing to make, and one create_tray gives
  // one icon.
  impl.pending_tray = nullptr;
  make();
}

}  // namespace

void Shell::prepare_environment() {
  // build calls this as well; a repeated call must leave the environment alone, since threads may
  // be running by then.
  if (environment_prepared) return;
  environment_prepared = true;
  environment_uses_opengl = choose_rendering();
  choose_engine_processes();
}

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

// This is the whole teardown for a shell that never ran or whose setup failed. After a full run
// the window map is already empty and the profile null, so those steps do nothing. The order
// matters: windows with their pages, then the profile, then the application.
Shell::~Shell() {
  if (!impl_) return;
  if (impl_->native) impl_->native->close_all();
  delete impl_->tray;
  delete impl_->tray_menu;
  for (auto& [label, w] : impl_->windows) delete w.data();
  impl_->windows.clear();
  delete impl_->profile;
  impl_->app.reset();
}

Result<std::unique_ptr<Shell>> Shell::build(int& argc, char** argv, config::AppContext context,
                                            std::vector<std::unique_ptr<Plugin>> plugins, Hooks hooks) {
  // Without a display the toolkit would end the process with a fatal error; this check returns an
  // ordinary failure instead. A platform such as "offscreen" needs no display and passes.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      (platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland")))
    return fail("no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  // The scheme and the environment both have to be settled before the application object exists,
  // because the engine and Qt take them up as they start.
  register_scheme();
  prepare_environment();
  auto impl = std::make_unique<Impl>();
  impl->context = std::move(context);
  impl->hooks = std::move(hooks);
  qInstallMessageHandler(message_handler);
  // Qt honours this attribute only when it is set before the application object is made. In
  // software drawing it is left off, so no shared context is requested.
  if (environment_uses_opengl) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  platform::start_mark("qapplication-begin");
  impl->app = std::make_unique<QApplication>(argc, argv);
  platform::start_mark("qapplication-made");
  QApplication::setApplicationName(QString::fromStdString(impl->context.package.product_name));
  QApplication::setApplicationVersion(QString::fromStdString(impl->context.package.version));
  // Closing or hiding the last window must not end the program. The loop ends through
  // QCoreApplication::exit, as in request_exit and the termination notifier.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(default_icon());
  impl->ui_thread = QThread::currentThread();
  install_termination_handler();
  connect_session_bus_early();

  quint32 words[8];
  // Eight 32-bit words from the system generator are 32 bytes, written as 64 hex digits and new at
  // each start. The router and the isolated-world script receive this key; the page-world script
  // is built without it.
  QRandomGenerator::system()->fillRange(words);
  std::string invoke_key = QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex().toStdString();
#ifdef QUILLORA_TEST_HOOKS
  // End-to-end checks look for a known key in everything a page script can observe.
  if (const QByteArray key = qgetenv("QUILLORA_TEST_INVOKE_KEY");
      !key.isEmpty() && QByteArray::fromHex(key).toHex() == key.toLower())
    invoke_key = key.toLower().toStdString();
#endif
  // The callbacks below keep this raw pointer. It stays valid because only the unique_ptr is moved
  // into the Shell, never the Impl itself. The owner field is set by the Shell constructor, so no
  // event may be emitted before build reaches its end.
  Impl* self = impl.get();
  impl->router = std::make_unique<IpcRouter>(invoke_key, impl->context.package.version, std::move(plugins),
                                             IpcRouter::OwnCommands{impl->hooks.invoke, impl->hooks.is_own_command},
                                             [self](const std::string& event, nlohmann::ordered_json payload) {
                                               (void)self->owner->emit_all(event, payload);
                                             });
  // The script addresses the bridge's members by meta-object index. The signature strings must
  // match the declarations in Bridge exactly, as a lookup that finds nothing gives -1.
  impl->wiring.isolated_script =
      isolated_world_script(invoke_key, Bridge::staticMetaObject.indexOfMethod("send(QString,QString,QString)"),
                            Bridge::staticMetaObject.indexOfSignal("post(QString,QString)"));
  impl->wiring.page_script = page_world_script();
  impl->wiring.on_event = impl->hooks.window_event;
  impl->wiring.on_message = [self](ShellWindow& w, const QString& key, const QString& document,
                                   const QString& text) -> QString {
    // Text that cannot be read, or that holds no calls, gets an empty result and reaches no
    // command.
    const auto carried = read_carried_text(text.toStdString());
    if (!carried) return {};
    auto calls = read_page_calls(*carried);
    if (!calls || calls->empty()) return {};
    platform::start_mark("ipc", calls->front().name.c_str());
    // Answers given on the UI thread while the message is still being handled go back together as its
    // own result; a later one goes out alone with the post signal, from the UI thread.
    struct Message {
      bool handling = true;
      std::vector<PageAnswer> at_once;
    };
    // Shared with the responders, because a command may answer long after this handler has
    // returned.
    auto message = std::make_shared<Message>();
    const std::string key_text = key.toStdString();
    const CallSource source{w.label, is_local_page(w.page->url().toString(QUrl::FullyEncoded).toStdString()),
                            document.toStdString()};
    // A command may still hold this after the window is deleted; the QPointer then makes it do
    // nothing.
    const WindowCommands window_commands = [window = QPointer<ShellWindow>(&w)](const std::string& command,
                                                                                const Responder& r) {
      if (window) handle_window_plugin(*window, command, r);
    };
    for (auto& call : *calls) {
      // For example, of three calls in one message, two are answered inside route and the third
      // later by a worker. The first two return together as the message's result, and the third is
      // queued to the UI thread and posted alone, matched by its id.
      Responder reply = answer_once([bridge = QPointer<Bridge>(w.bridge), document, id = std::move(call.id), message,
                                     ui = self->ui_thread](bool ok, std::string json) {
        // With the application object gone there is no UI thread to post to, so the answer is
        // dropped.
        if (!qApp) return;
        // The thread is tested first, so handling and at_once are touched only on the UI thread
        // and need no lock.
        if (QThread::currentThread() == ui && message->handling) {
          message->at_once.push_back({id, ok, std::move(json)});
          return;
        }
        QString text = QString::fromStdString(page_answers_text({{id, ok, std::move(json)}}));
        if (QThread::currentThread() != ui) {
          post_to_ui([bridge, document, text = std::move(text)] {
            if (bridge) emit bridge->post(document, text);
          });
        } else if (bridge) {
          emit bridge->post(document, text);
        }
      });
      self->router->route(source, key_text, call, reply, window_commands);
    }
    // From here on, an answer is posted, since this message's result is about to be returned.
    message->handling = false;
    if (message->at_once.empty()) return {};
    return QString::fromStdString(page_answers_text(message->at_once));
  };
  platform::start_mark("router-made");
  impl->profile = make_profile(impl->context);
  platform::start_mark("profile-made");
  impl->native =
      std::make_unique<QtNativeWindows>(impl->ui_thread, impl->loop_ended, [self](int64_t handle) -> QWidget* {
        for (auto& [label, w] : self->windows)
          if (w && static_cast<int64_t>(w->winId()) == handle) return w.data();
        return nullptr;
      });
  impl->page_files = std::make_unique<QtPageFiles>(impl->ui_thread, impl->loop_ended,
                                                   [self](const std::string& label) -> ShellWindow* {
                                                     auto it = self->windows.find(label);
                                                     return it == self->windows.end() ? nullptr : it->second.data();
                                                   });
  return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

// Returns the event loop's exit code, or 101 when the setup hook fails. In that case the loop
// never starts, and the window and profile are left for the destructor.
int Shell::run() {
  Impl& impl = *impl_;
  auto* w = new ShellWindow(impl.context.window, impl.profile, impl.wiring);
  // Registered before the setup hook runs, so the hook can already reach the window by its label.
  impl.windows[w->label] = w;
  platform::start_mark("window-made");
  QObject::connect(w->page, &QWebEnginePage::loadStarted, [] { platform::start_mark("load-started"); });
  QObject::connect(w->page, &QWebEnginePage::loadFinished, [] { platform::start_mark("load-finished"); });
  QTimer::singleShot(0, [] { platform::start_mark("event-loop-first-turn"); });
  QObject::connect(
      w->page, &QWebEnginePage::loadFinished, w,
      [self = &impl] {
        // Armed by the first finished load only, whether or not that load succeeded. Once tray_due
        // is set, a later create_tray makes its icon at once.
        QTimer::singleShot(kTrayLatest, qApp, [self] {
          self->tray_due = true;
          make_pending_tray(*self);
        });
      },
      Qt::SingleShotConnection);
  w->page->load(QUrl(QString("%1://%2/%3").arg(kScheme, kHost, QString::fromStdString(impl.context.window.url))));
  platform::start_mark("load-called");
  w->show();
  platform::start_mark("window-shown");
  impl.native->remember(w->label, w);
  if (impl.hooks.setup) {
    auto r = impl.hooks.setup();
    if (!r) {
      std::fprintf(stderr, "Failed to setup app: %s\n", r.error().c_str());
      return 101;
    }
  }
  platform::start_mark("setup-done");
  const int code = impl.app->exec();
  // Set before the windows go, so that other threads are refused from now on instead of queueing
  // work that would not run.
  impl.loop_ended = true;
  // Pages go before their profile, and the profile before the application: that order lets the
  // engine write the profile's storage to disk.
  impl.native->close_all();
  for (auto& [label, window] : impl.windows) delete window.data();
  impl.windows.clear();
  delete impl.profile;
  // Keeps the destructor from deleting the profile a second time.
  impl.profile = nullptr;
  return code;
}

void Shell::create_tray(const std::vector<TrayItem>& items, std::function<void(const std::string&)> on_item,
                        std::function<void()> on_left_click) {
  // Keeps copies of the items and callbacks, as the caller's may be gone when the tray is made. A
  // second call before then replaces the waiting tray.
  impl_->pending_tray = [this, items, on_item = std::move(on_item), on_left_click = std::move(on_left_click)] {
    make_tray(items, on_item, on_left_click);
  };
  if (impl_->tray_due) make_pending_tray(*impl_);
}

void Shell::make_tray(const std::vector<TrayItem>& items, const std::function<void(const std::string&)>& on_item,
                      const std::function<void()>& on_left_click) {
  platform::start_mark("tray-begin");
  // The menu has no parent and setContextMenu does not take ownership, so the Shell destructor
  // deletes both the icon and the menu.
  impl_->tray_menu = new QMenu();
  for (const auto& item : items) {
    QAction* a = impl_->tray_menu->addAction(QString::fromStdString(item.label));
    a->setObjectName(QString::fromStdString(item.id));
    QObject::connect(a, &QAction::triggered, [on_item, id = item.id] { on_item(id); });
  }
  impl_->tray = new QSystemTrayIcon(QApplication::windowIcon());
  impl_->tray->setContextMenu(impl_->tray_menu);
  QObject::connect(impl_->tray, &QSystemTrayIcon::activated, [on_left_click](QSystemTrayIcon::ActivationReason r) {
    // Trigger is the plain click; the context menu is opened by the toolkit and needs no handling
    // here.
    if (r == QSystemTrayIcon::Trigger) on_left_click();
  });
  impl_->tray->show();  // without a tray host nothing is shown, and nothing fails
  platform::start_mark("tray-made");
}

void Shell::post(std::function<void()> task) { post_to_ui(std::move(task)); }

platform::NativeWindows& Shell::native_windows() { return *impl_->native; }

platform::PageFiles& Shell::page_files() { return *impl_->page_files; }

// A hidden or minimised window counts as present.
bool Shell::has_window(const std::string& label) {
  auto it = impl_->windows.find(label);
  return it != impl_->windows.end() && it->second;
}

Result<void> Shell::hide(const std::string& label) {
  return impl_->on_window(label, [](ShellWindow& w) { w.hide(); });
}

Result<void> Shell::minimize(const std::string& label) {
  return impl_->on_window(label, [](ShellWindow& w) { w.showMinimized(); });
}

Result<void> Shell::show(const std::string& label) {
  // Shows without restoring a minimised window.
  return impl_->on_window(label, [](ShellWindow& w) { w.setVisible(true); });
}

Result<void> Shell::unminimize(const std::string& label) {
  return impl_->on_window(label, [](ShellWindow& w) {
    // Only the minimised bit is cleared, so a window that was maximised before comes back
    // maximised.
    if (w.isMinimized()) w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
  });
}

Result<void> Shell::set_focus(const std::string& label) {
  return impl_->on_window(label, [](ShellWindow& w) {
    // Focusing does not restore a minimised window; call unminimize first.
    if (w.isMinimized()) return;
    w.raise();
    w.activateWindow();
  });
}

Result<void> Shell::with_webview(const std::string& label, std::function<void(platform::WebViewControl&)> task) {
  return impl_->on_window(label, [task = std::move(task)](ShellWindow& w) {
    // The control lives only for this call, so the task must not keep a reference to it.
    ViewControl control(w);
    task(control);
  });
}

Result<void> Shell::emit_all(const std::string& event, const nlohmann::ordered_json& payload) {
  if (impl_->loop_ended) return fail(kLoopEnded);
  // The payload becomes text on the calling thread, so it need not outlive this call even when
  // sending is queued. The windows are looked up only when the text is sent.
  auto json = platform::json_text(payload);
  if (!json) return fail("The event " + event + " could not be written as JSON");
  const QString text = QString::fromStdString(page_event_text(event, *json));
  auto send = [this, text] {
    for (auto& [label, w] : impl_->windows)
      if (w) emit w->bridge->post(QString(), text);
  };
  // On the UI thread at once, so an event sent while a call is handled reaches the page before its answer.
  if (QThread::currentThread() == impl_->ui_thread)
    send();
  else
    post(std::move(send));
  return {};
}

// Asking on the UI thread makes a waiting tray first. Without an earlier create_tray the answer is
// false, even where the system has a tray.
bool Shell::tray_available() {
  if (QThread::currentThread() == impl_->ui_thread) make_pending_tray(*impl_);
  return (impl_->tray || impl_->pending_tray) && QSystemTrayIcon::isSystemTrayAvailable();
}

void Shell::request_exit(int code) {
  // exit has no effect before the loop runs. Queueing it lets a request made during setup take
  // effect once the loop starts, after tasks queued earlier.
  post([code] { QCoreApplication::exit(code); });
}

}  // namespace quillora::shell
