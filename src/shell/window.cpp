#include "shell/window.hpp"

#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "shell/bridge.hpp"
#include "shell/local_scheme.hpp"

namespace quillora::shell {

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

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  if (!isMainFrame) return true;  // frames are confined by the content-security policy
  if (url.scheme() == kScheme && url.host() == kHost) return true;
#ifdef QUILLORA_TEST_HOOKS
  if (qEnvironmentVariableIsSet("QUILLORA_TEST_ALLOW_NAVIGATION")) return true;
#endif
  return false;
}

ShellWindow::ShellWindow(const config::WindowSettings& s, QWebEngineProfile* profile, const WindowWiring& wiring)
    : QWidget(nullptr, s.decorations ? Qt::Window : Qt::Window | Qt::FramelessWindowHint),
      label(s.label),
      on_event_(wiring.on_event) {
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
                   [this, on_invoke = wiring.on_invoke](const QString& key, const QString& id, const QString& name,
                                                        const QString& args) { on_invoke(*this, key, id, name, args); });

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
  insert_script("quillora-bridge", QWebEngineScript::ApplicationWorld, wiring.isolated_script);
  insert_script("quillora-shim", QWebEngineScript::MainWorld, wiring.page_script);

  // Capture devices, screens and notifications for the program's own pages only.
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, this,
                   [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                     using F = QWebEnginePage::Feature;
                     const bool own = is_local_page(origin.toString().toStdString() + "/");
                     const bool media = feature == F::MediaAudioCapture || feature == F::MediaVideoCapture ||
                                        feature == F::MediaAudioVideoCapture || feature == F::DesktopVideoCapture ||
                                        feature == F::DesktopAudioVideoCapture || feature == F::Notifications;
                     page->setFeaturePermission(origin, feature,
                                                own && media ? QWebEnginePage::PermissionGrantedByUser
                                                             : QWebEnginePage::PermissionDeniedByUser);
                   });
}

ShellWindow::~ShellWindow() = default;

void ShellWindow::closeEvent(QCloseEvent* e) {
  if (!closing_for_real && on_event_ && on_event_(label, WindowEvent::CloseRequested)) {
    e->ignore();
    return;
  }
  e->accept();
}

void ShellWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && on_event_) on_event_(label, WindowEvent::Focused);
  QWidget::changeEvent(e);
}

void ViewControl::try_suspend() {
  // Freezing is only possible while the page is not visible.
  if (!w_.isVisible() || w_.isMinimized()) w_.page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
}

void ViewControl::resume() { w_.page->setLifecycleState(QWebEnginePage::LifecycleState::Active); }

}  // namespace quillora::shell
