/*
 * Sets up the browser profile: private storage folders, lasting cookies, the program's own URL
 * scheme, desktop notifications and downloads. The folders are made and restricted before the
 * profile is pointed at them. Downloads are accepted without asking, under a name not yet taken.
 */
#include "shell/profile.hpp"

#include <sys/stat.h>

#include "config/build_settings.hpp"
#include "shell/local_scheme.hpp"
#include "shell/plugins/plugins.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNotification>
#include <QWebEngineProfile>

namespace quillora::shell {

namespace {

// Saved in Downloads under a unique name.
void save_download(QWebEngineDownloadRequest* d) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  QDir().mkpath(dir);
  QString name = d->downloadFileName().isEmpty() ? QStringLiteral("download") : d->downloadFileName();
  // A slash would make the name a path, so "a/b.txt" becomes "a_b.txt" and stays directly in the
  // folder.
  name.replace('/', '_');
  QFileInfo fi(dir + "/" + name);
  QString candidate = fi.filePath();
  // If report.pdf exists, "report (1).pdf" is tried, then (2). Only the last suffix moves:
  // archive.tar.gz gives "archive.tar (1).gz".
  for (int n = 1; QFile::exists(candidate); ++n)
    candidate = dir + "/" + fi.completeBaseName() + " (" + QString::number(n) + ")" +
                (fi.suffix().isEmpty() ? "" : "." + fi.suffix());
  d->setDownloadDirectory(dir);
  d->setDownloadFileName(QFileInfo(candidate).fileName());
  // Folder and name must be set before this.
  d->accept();
}

}  // namespace

QWebEngineProfile* make_profile(const config::AppContext& context) {
  const QString data_dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" +
                           QString::fromStdString(context.package.identifier);
  const QString storage = data_dir + "/webview";
  QDir().mkpath(storage);
  ::chmod(QFile::encodeName(data_dir).constData(), 0700);
  ::chmod(QFile::encodeName(storage).constData(), 0700);
  // A profile with a name can keep data on disk; one without a name is off the record.
  auto* profile = new QWebEngineProfile(QStringLiteral("quillora"));
  profile->setPersistentStoragePath(storage);
  profile->setCachePath(storage + "/cache");
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  profile->installUrlSchemeHandler(kScheme, make_scheme_handler(context.csp, profile));
  // The page's web notifications go to the desktop's notification service.
  profile->setNotificationPresenter([app = context.package.product_name](std::unique_ptr<QWebEngineNotification> n) {
    (void)show_desktop_notification({app, build::kDesktopIcon, n->title().toStdString(), n->message().toStdString()});
  });
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, save_download);
  return profile;
}

}  // namespace quillora::shell
