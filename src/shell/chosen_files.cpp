#include "shell/chosen_files.hpp"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "platform/json_text.hpp"
#include "shell/ipc_router.hpp"
#include "shell/window.hpp"

namespace quillora::shell {

QStringList Page::chooseFiles(FileSelectionMode mode, const QStringList& old_files, const QStringList& accepted_types) {
  QStringList chosen;
#ifdef QUILLORA_TEST_HOOKS
  // End-to-end checks answer the dialog beforehand: the paths, one a line.
  if (qEnvironmentVariableIsSet("QUILLORA_TEST_CHOOSE_FILES")) {
    chosen = qEnvironmentVariable("QUILLORA_TEST_CHOOSE_FILES").split('\n', Qt::SkipEmptyParts);
    if (mode != FileSelectOpenMultiple && chosen.size() > 1) chosen = chosen.mid(0, 1);
  } else
#endif
    chosen = QWebEnginePage::chooseFiles(mode, old_files, accepted_types);
  // A folder's files and a file to save are not remembered: their digests are the page's to compute.
  if (mode != FileSelectOpen && mode != FileSelectOpenMultiple) return chosen;
  for (const QString& path : chosen) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::erase_if(chosen_, [&](const platform::ChosenFile& f) { return f.path == native.toStdString(); });
    chosen_.push_back(
        {native.toStdString(), static_cast<std::uint64_t>(st.st_size), platform::modified_ms(st.st_mtim)});
  }
  return chosen;
}

platform::ChosenFiles Page::chosen_files() const {
  return {chosen_, [document = document_, now = document_->load()] { return document->load() == now; }};
}

// A new document starts with a navigation, or with a reload after its renderer ended: the files chosen
// for the old one are forgotten, and work for them stops.
void Page::forget_files_with_document() {
  const auto forget = [this] {
    chosen_.clear();
    document_->fetch_add(1);
  };
  QObject::connect(this, &QWebEnginePage::loadStarted, this, forget);
  QObject::connect(this, &QWebEnginePage::renderProcessTerminated, this, forget);
}

platform::ChosenFiles QtPageFiles::chosen(const std::string& window) {
  ShellWindow* w = QThread::currentThread() == ui_thread_ ? find_window_(window) : nullptr;
  if (!w || !w->page) return {{}, [] { return false; }};
  return w->page->chosen_files();
}

void QtPageFiles::send_to_document(const std::string& window, const std::string& document, const std::string& event,
                                   const nlohmann::ordered_json& payload) {
  if (loop_ended_ || document.empty()) return;
  auto json = platform::json_text(payload);
  if (!json) return;
  auto send = [this, window, document = QString::fromStdString(document),
               text = QString::fromStdString(page_event_text(event, *json))] {
    ShellWindow* w = find_window_(window);
    if (w && w->bridge) emit w->bridge->post(document, text);
  };
  if (QThread::currentThread() == ui_thread_)
    send();
  else
    QMetaObject::invokeMethod(qApp, std::move(send), Qt::QueuedConnection);
}

}  // namespace quillora::shell
