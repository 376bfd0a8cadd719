#include "shell/shell.hpp"

#include <brotli/decode.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNotification>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWindow>
#include <atomic>
#include <map>

#include "config/embedded.hpp"
#include "shell/bridge.hpp"
#include "shell/bridge_scripts.hpp"
#include "shell/plugins/plugins.hpp"

namespace quillora::shell {

namespace {

constexpr const char* kScheme = "quillora";
constexpr const char* kHost = "app";

std::string decompress(const embedded::File& file) {
  std::string out;
  BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  size_t avail_in = file.size;
  const uint8_t* next_in = file.data;
  BrotliDecoderResult r;
  do {
    uint8_t buf[65536];
    size_t avail_out = sizeof(buf);
    uint8_t* next_out = buf;
    r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof(buf) - avail_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(s);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) throw std::runtime_error("corrupt embedded file");
  return out;
}

class SchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  SchemeHandler(std::string csp, QObject* parent) : QWebEngineUrlSchemeHandler(parent), csp_(std::move(csp)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET" || url.host() != kHost) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    auto path = normalize_request_path(url.path(QUrl::FullyEncoded).toStdString());
    const embedded::File* file = path ? embedded::find(*path) : nullptr;
    if (!file) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    std::string body;
    try {
      body = decompress(*file);
    } catch (...) {
      return job->fail(QWebEngineUrlRequestJob::RequestFailed);
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
    buffer->open(QIODevice::ReadOnly);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // From 6.6 the policy also travels as a header (before, only the build's meta tag carries it).
    QMultiMap<QByteArray, QByteArray> headers;
    headers.insert("Content-Security-Policy", QByteArray::fromStdString(csp_));
    job->setAdditionalResponseHeaders(headers);
#endif
    job->reply(QByteArray(file->mime.data(), static_cast<qsizetype>(file->mime.size())), buffer);
  }

 private:
  std::string csp_;
};

QIcon default_icon() {
  QImage img(32, 32, QImage::Format_RGBA8888);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(7, 11, 15));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 7, 7);
  QLinearGradient g(0, 8, 0, 28);
  g.setColorAt(0, QColor(64, 196, 200));
  g.setColorAt(1, QColor(96, 214, 132));
  p.setBrush(g);
  QPainterPath skyline;
  skyline.moveTo(5, 26);
  const int heights[] = {16, 12, 18, 10, 14, 20};
  int x = 5;
  for (int h : heights) {
    skyline.lineTo(x, h);
    skyline.lineTo(x + 3.6, h);
    x += 4;
    skyline.lineTo(x, h);
  }
  skyline.lineTo(27, 26);
  skyline.closeSubpath();
  p.drawPath(skyline);
  p.setPen(QColor(230, 244, 240));
  QFont f;
  f.setPixelSize(9);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(0, 1, 32, 10), Qt::AlignCenter, "Q");
  return QIcon(QPixmap::fromImage(img));
}

// A fatal toolkit error (for example an unusable display) ends start-up with exit code 101.
void message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "error while running Quillora: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    _exit(101);
  }
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

class Page final : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return true;  // frames are confined by the content-security policy
    if (url.scheme() == kScheme && url.host() == kHost) return true;
#ifdef QUILLORA_TEST_HOOKS
    if (qEnvironmentVariableIsSet("QUILLORA_TEST_ALLOW_NAVIGATION")) return true;
#endif
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

}  // namespace

void register_scheme() {
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  QWebEngineUrlScheme::Flags flags = QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  flags |= QWebEngineUrlScheme::FetchApiAllowed;  // before 6.6 the page reaches its files with XHR only
#endif
  scheme.setFlags(flags);
  QWebEngineUrlScheme::registerScheme(scheme);
}

bool is_local_page(const std::string& url) {
  const QUrl u(QString::fromStdString(url));
  return u.scheme() == kScheme && u.host() == kHost && u.userInfo().isEmpty() && u.port() == -1;
}

std::optional<std::string> normalize_request_path(const std::string& raw) {
  if (raw.empty() || raw.front() != '/') return std::nullopt;
  // Decode once; encoded separators or dots never reach a file name.
  const std::string path = QUrl::fromPercentEncoding(QByteArray::fromStdString(raw)).toStdString();
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return std::nullopt;
  std::string out;
  size_t i = 1;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string seg = path.substr(i, j - i);
    if (seg == "." || seg == "..") return std::nullopt;
    if (!seg.empty() || j == path.size()) {
      if (!seg.empty()) out += "/" + seg;
    } else {
      return std::nullopt;  // empty segment ("//")
    }
    i = j + 1;
  }
  if (out.empty()) return "/index.html";
  return out;
}

// SIGTERM, SIGINT and SIGHUP end the event loop normally, so the web profile is shut down and its
// storage written (a log-out or `kill` must not lose the page's local storage).
static int termination_pipe[2] = {-1, -1};

static void install_termination_handler() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, termination_pipe) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = [](int) {
    const char c = 1;
    (void)!::write(termination_pipe[0], &c, 1);
  };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  auto* notifier = new QSocketNotifier(termination_pipe[1], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char c;
    (void)!::read(termination_pipe[1], &c, 1);
    QCoreApplication::exit(0);
  });
}

// One window with its web view, channel and bridge.
class ShellWindow final : public QWidget {
 public:
  ShellWindow(Shell::Impl& impl, const config::WindowSettings& s, QWebEngineProfile* profile);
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
  Shell::Impl& impl_;
};

struct Shell::Impl {
  config::AppContext context;
  Hooks hooks;
  std::map<std::string, std::unique_ptr<Plugin>> plugins;
  std::unique_ptr<QApplication> app;
  QWebEngineProfile* profile = nullptr;
  SchemeHandler* scheme_handler = nullptr;
  std::map<std::string, QPointer<ShellWindow>> windows;
  QSystemTrayIcon* tray = nullptr;
  QMenu* tray_menu = nullptr;
  std::string invoke_key;
  std::string isolated_script;
  std::string page_script;
  std::atomic<bool> loop_ended{false};
  std::atomic<bool> loop_started{false};
  QThread* ui_thread = nullptr;
  Shell* owner = nullptr;

  bool on_ui_thread() const { return QThread::currentThread() == ui_thread; }

  void handle_invoke(ShellWindow* w, const QString& key, const QString& id, const QString& name, const QString& args);
  void handle_window_plugin(ShellWindow* w, const std::string& command, const Responder& reply);
};

ShellWindow::ShellWindow(Shell::Impl& impl, const config::WindowSettings& s, QWebEngineProfile* profile)
    : QWidget(nullptr, s.decorations ? Qt::Window : Qt::Window | Qt::FramelessWindowHint), label(s.label), impl_(impl) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromStdString(s.title));
  setWindowIcon(default_icon());
  resize(s.width, s.height);
  setMinimumSize(s.min_width, s.min_height);
  const QColor bg(s.background[0], s.background[1], s.background[2], s.background[3]);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, bg);
  setPalette(pal);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view = new QWebEngineView(this);
  page = new Page(profile, view);
  page->setBackgroundColor(bg);
  view->setPage(page);
  view->setPalette(pal);
  layout->addWidget(view);
  channel = new QWebChannel(page);
  bridge = new Bridge(channel);
  channel->registerObject("quillora", bridge);
  page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
  QObject::connect(bridge, &Bridge::invoked, this,
                   [this](const QString& key, const QString& id, const QString& name, const QString& args) {
                     impl_.handle_invoke(this, key, id, name, args);
                   });

  // Both scripts run at document creation in the top frame only.
  const auto insert_script = [scripts = &page->scripts()](const char* name, quint32 world, const std::string& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setWorldId(world);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromStdString(source));
    scripts->insert(script);
  };
  insert_script("quillora-bridge", QWebEngineScript::ApplicationWorld, impl.isolated_script);
  insert_script("quillora-shim", QWebEngineScript::MainWorld, impl.page_script);
}

ShellWindow::~ShellWindow() = default;

void ShellWindow::closeEvent(QCloseEvent* e) {
  if (!closing_for_real && impl_.hooks.window_event && impl_.hooks.window_event(label, WindowEvent::CloseRequested)) {
    e->ignore();
    return;
  }
  e->accept();
}

void ShellWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && impl_.hooks.window_event)
    impl_.hooks.window_event(label, WindowEvent::Focused);
  QWidget::changeEvent(e);
}

namespace {

// Answers exactly once, on the UI thread, whatever thread the answer comes from.
Responder make_responder(QPointer<Bridge> bridge, QString id) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [bridge, id, answered](CommandReply r) {
    if (answered->exchange(true) || !qApp) return;
    const bool ok = r.ok;
    const QString json =
        QString::fromStdString(ok ? r.value.dump() : nlohmann::json(r.error).dump());
    QMetaObject::invokeMethod(
        qApp,
        [bridge, id, ok, json] {
          if (bridge) emit bridge->reply(id, ok, json);
        },
        Qt::QueuedConnection);
  };
}

class ViewControl final : public platform::WebViewControl {
 public:
  explicit ViewControl(ShellWindow& w) : w_(w) {}
  // The engine has no memory-usage target: the request is recorded only.
  void set_memory_target(bool low) override { w_.low_memory_target = low; }
  void try_suspend() override {
    // Freezing is only possible while the page is not visible.
    if (!w_.isVisible() || w_.isMinimized()) w_.page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
  }
  void resume() override { w_.page->setLifecycleState(QWebEnginePage::LifecycleState::Active); }

 private:
  ShellWindow& w_;
};

}  // namespace

void Shell::Impl::handle_invoke(ShellWindow* w, const QString& key, const QString& id, const QString& qname,
                                const QString& args_text) {
  // Calls without this run's key are dropped unanswered.
  if (key.toStdString() != invoke_key) return;
  Responder reply = make_responder(QPointer<Bridge>(w->bridge), id);
  const std::string name = qname.toStdString();
  nlohmann::json args = nlohmann::json::parse(args_text.toStdString(), nullptr, false);
  if (args.is_discarded() || args.is_null()) args = nlohmann::json::object();
  const bool local = is_local_page(w->page->url().toString(QUrl::FullyEncoded).toStdString());

  if (name.starts_with("plugin:")) {
    if (!config::is_granted(w->label, local, name)) return reply(CommandReply::failure("Command " + name + " not allowed by ACL"));
    const auto bar = name.find('|');
    const std::string module = name.substr(7, bar == std::string::npos ? 0 : bar - 7);
    const std::string command = bar == std::string::npos ? "" : name.substr(bar + 1);
    if (module == "window") return handle_window_plugin(w, command, reply);
    if (module == "app" && command == "version") return reply(CommandReply::success(context.package.version));
    auto it = plugins.find(module);
    if (it == plugins.end()) return reply(CommandReply::failure("Command " + name + " not found"));
    Shell* shell = owner;
    EventEmitter emitter = [shell](const std::string& event, nlohmann::ordered_json payload) {
      (void)shell->emit_all(event, payload);
    };
    try {
      it->second->handle(PluginCall{command, std::move(args), reply, emitter});
    } catch (const std::exception& e) {
      reply(CommandReply::failure(e.what()));
    }
    return;
  }
  if (!local) {
    // The program's own commands exist only for its own pages.
    const bool own = hooks.is_own_command && hooks.is_own_command(name);
    reply(CommandReply::failure("Command " + name + (own ? " not allowed by ACL" : " not found")));
    return;
  }
  if (!hooks.invoke || !hooks.invoke(ShellCall{name, std::move(args), w->label, reply}))
    reply(CommandReply::failure("Command " + name + " not found"));
}

void Shell::Impl::handle_window_plugin(ShellWindow* w, const std::string& command, const Responder& reply) {
  if (command == "minimize") {
    w->showMinimized();
  } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    w->isMaximized() ? w->showNormal() : w->showMaximized();
  } else if (command == "start_dragging") {
    if (!w->windowHandle() || !w->windowHandle()->startSystemMove())
      return reply(CommandReply::failure("The window could not be dragged"));
  } else if (command == "hide") {
    w->hide();
  } else if (command == "close") {
    w->close();
  } else if (command == "is_maximized") {
    return reply(CommandReply::success(w->isMaximized()));
  } else if (command == "is_minimized") {
    return reply(CommandReply::success(w->isMinimized()));
  } else if (command == "is_visible") {
    return reply(CommandReply::success(w->isVisible()));
  } else if (command == "is_focused") {
    return reply(CommandReply::success(w->isActiveWindow()));
  } else {
    return reply(CommandReply::failure("Command plugin:window|" + command + " not found"));
  }
  reply(CommandReply::success());
}

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

Shell::~Shell() {
  if (!impl_) return;
  delete impl_->tray;
  delete impl_->tray_menu;
  for (auto& [label, w] : impl_->windows) delete w.data();
  impl_->windows.clear();
  delete impl_->profile;
  impl_->app.reset();
}

Result<std::unique_ptr<Shell>> Shell::build(int& argc, char** argv, config::AppContext context,
                                            std::vector<std::unique_ptr<Plugin>> plugins, Hooks hooks) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      (platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland")))
    return fail("no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  register_scheme();
  auto impl = std::make_unique<Impl>();
  impl->context = std::move(context);
  impl->hooks = std::move(hooks);
  for (auto& p : plugins) {
    const std::string m = p->module();
    impl->plugins[m] = std::move(p);
  }
  qInstallMessageHandler(message_handler);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  impl->app = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(impl->context.package.product_name));
  QApplication::setApplicationVersion(QString::fromStdString(impl->context.package.version));
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(default_icon());
  impl->ui_thread = QThread::currentThread();
  install_termination_handler();

  quint32 words[8];
  QRandomGenerator::system()->fillRange(words);
  impl->invoke_key = QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex().toStdString();
  QFile channel_js(":/qtwebchannel/qwebchannel.js");
  if (!channel_js.open(QIODevice::ReadOnly)) return fail("the web channel script is missing");
  impl->isolated_script = isolated_world_script(channel_js.readAll().toStdString());
  impl->page_script = page_world_script(impl->invoke_key);

  // A named, persistent profile in the app data folder (0700): the session lives there.
  const QString data_dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" +
                           QString::fromStdString(impl->context.package.identifier);
  const QString storage = data_dir + "/webview";
  QDir().mkpath(storage);
  ::chmod(QFile::encodeName(data_dir).constData(), 0700);
  ::chmod(QFile::encodeName(storage).constData(), 0700);
  impl->profile = new QWebEngineProfile(QStringLiteral("quillora"));
  impl->profile->setPersistentStoragePath(storage);
  impl->profile->setCachePath(storage + "/cache");
  impl->profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  impl->scheme_handler = new SchemeHandler(impl->context.csp, impl->profile);
  impl->profile->installUrlSchemeHandler(kScheme, impl->scheme_handler);
  // The page's web notifications go to the desktop's notification service.
  impl->profile->setNotificationPresenter(
      [app = impl->context.package.product_name](std::unique_ptr<QWebEngineNotification> n) {
        (void)show_desktop_notification(app, n->title().toStdString(), n->message().toStdString());
      });
  QObject::connect(impl->profile, &QWebEngineProfile::downloadRequested, [](QWebEngineDownloadRequest* d) {
    // Saved in Downloads under a unique name.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(dir);
    QString name = d->downloadFileName().isEmpty() ? QStringLiteral("download") : d->downloadFileName();
    name.replace('/', '_');
    QFileInfo fi(dir + "/" + name);
    QString candidate = fi.filePath();
    for (int n = 1; QFile::exists(candidate); ++n)
      candidate = dir + "/" + fi.completeBaseName() + " (" + QString::number(n) + ")" +
                  (fi.suffix().isEmpty() ? "" : "." + fi.suffix());
    d->setDownloadDirectory(dir);
    d->setDownloadFileName(QFileInfo(candidate).fileName());
    d->accept();
  });
  return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

int Shell::run() {
  Impl& impl = *impl_;
  auto* w = new ShellWindow(impl, impl.context.window, impl.profile);
  impl.windows[w->label] = w;
  QObject::connect(w->page, &QWebEnginePage::featurePermissionRequested, w,
                   [w](const QUrl& origin, QWebEnginePage::Feature feature) {
                     using F = QWebEnginePage::Feature;
                     const bool own = is_local_page(origin.toString().toStdString() + "/");
                     const bool media = feature == F::MediaAudioCapture || feature == F::MediaVideoCapture ||
                                        feature == F::MediaAudioVideoCapture || feature == F::DesktopVideoCapture ||
                                        feature == F::DesktopAudioVideoCapture || feature == F::Notifications;
                     w->page->setFeaturePermission(origin, feature,
                                                   own && media ? QWebEnginePage::PermissionGrantedByUser
                                                                : QWebEnginePage::PermissionDeniedByUser);
                   });
  w->page->load(QUrl(QString("%1://%2/%3").arg(kScheme, kHost, QString::fromStdString(impl.context.window.url))));
  w->show();
  if (impl.hooks.setup) {
    auto r = impl.hooks.setup();
    if (!r) {
      std::fprintf(stderr, "Failed to setup app: %s\n", r.error().c_str());
      return 101;
    }
  }
  impl.loop_started = true;
  const int code = impl.app->exec();
  impl.loop_ended = true;
  // Pages go before their profile, and the profile before the application: that order lets the
  // engine write the profile's storage to disk.
  for (auto& [label, window] : impl.windows) delete window.data();
  impl.windows.clear();
  delete impl.profile;
  impl.profile = nullptr;
  return code;
}

void Shell::create_tray(const std::vector<TrayItem>& items, std::function<void(const std::string&)> on_item,
                        std::function<void()> on_left_click) {
  impl_->tray_menu = new QMenu();
  for (const auto& item : items) {
    QAction* a = impl_->tray_menu->addAction(QString::fromStdString(item.label));
    a->setObjectName(QString::fromStdString(item.id));
    QObject::connect(a, &QAction::triggered, [on_item, id = item.id] { on_item(id); });
  }
  impl_->tray = new QSystemTrayIcon(QApplication::windowIcon());
  impl_->tray->setContextMenu(impl_->tray_menu);
  QObject::connect(impl_->tray, &QSystemTrayIcon::activated, [on_left_click](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger) on_left_click();
  });
  impl_->tray->show();  // without a tray host nothing is shown, and nothing fails
}

void Shell::post(std::function<void()> task) {
  QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

bool Shell::has_window(const std::string& label) {
  auto it = impl_->windows.find(label);
  return it != impl_->windows.end() && it->second;
}

namespace {
const char* kLoopEnded = "the event loop is no longer running";
}

#define QUILLORA_WINDOW_REQUEST(body)                                                   \
  if (impl_->loop_ended) return fail(kLoopEnded);                                      \
  auto run_it = [=, this] {                                                         \
    auto it = impl_->windows.find(label);                                               \
    if (it == impl_->windows.end() || !it->second) return;                              \
    ShellWindow* w = it->second;                                                        \
    body;                                                                               \
  };                                                                                    \
  if (impl_->on_ui_thread()) run_it(); else post(run_it);                               \
  return {};

Result<void> Shell::hide(const std::string& label) { QUILLORA_WINDOW_REQUEST(w->hide()) }
Result<void> Shell::show(const std::string& label) {
  // Shows without restoring a minimised window.
  QUILLORA_WINDOW_REQUEST(w->setVisible(true))
}
Result<void> Shell::set_focus(const std::string& label) {
  QUILLORA_WINDOW_REQUEST(if (!w->isMinimized()) { w->raise(); w->activateWindow(); })
}

Result<void> Shell::with_webview(const std::string& label, std::function<void(platform::WebViewControl&)> task) {
  QUILLORA_WINDOW_REQUEST({
    ViewControl control(*w);
    task(control);
  })
}

Result<void> Shell::emit_all(const std::string& event, const nlohmann::ordered_json& payload) {
  if (impl_->loop_ended) return fail(kLoopEnded);
  const QString name = QString::fromStdString(event);
  const QString json = QString::fromStdString(payload.dump());
  post([this, name, json] {
    for (auto& [label, w] : impl_->windows)
      if (w) emit w->bridge->event(name, json);
  });
  return {};
}

void Shell::request_exit(int code) {
  post([code] { QCoreApplication::exit(code); });
}

}  // namespace quillora::shell
