/*
 * Answers the web engine's requests for the program's own pages from a table of Brotli-compressed
 * files. A request enters SchemeHandler::requestStarted, has its path reduced by
 * normalize_request_path, and gets its bytes from EmbeddedFiles, which decompresses a file on
 * first use and keeps the result. Creating the handler also starts a background warm-up on the
 * same EmbeddedFiles object, so the kept bodies are shared between threads and guarded by a mutex.
 * The recovery page is built into the code and does not depend on the table.
 */
#include "shell/local_scheme.hpp"

#include "platform/detached_thread.hpp"
#include "platform/start_trace.hpp"
#include "shell/embedded_files.hpp"

#include <brotli/decode.h>

#include <functional>
#include <thread>

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace quillora::shell {

// The whole input is handed over at once, and the loop goes on only while the decoder needs more
// room: 150000 bytes come out in blocks of 65536, 65536 and 18928. Any final result but success,
// such as a wish for more input after a cut-off file, gives nullopt, so a caller never gets a
// partial body.
std::optional<QByteArray> decompress(const embedded::File& file) {
  QByteArray out;
  BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!s) return std::nullopt;
  size_t avail_in = file.size;
  const uint8_t* next_in = file.data;
  BrotliDecoderResult r;
  do {
    uint8_t buf[65536];
    size_t avail_out = sizeof(buf);
    uint8_t* next_out = buf;
    r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buf), static_cast<qsizetype>(sizeof(buf) - avail_out));
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(s);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

EmbeddedFiles::EmbeddedFiles(std::span<const embedded::File> files) : files_(files), bodies_(files.size()) {}

// The slot in bodies_ is the file's position in files_, so `file` must be the table's own entry. A
// copy of an entry counts as a file from outside: it is decompressed on each call and not kept.
std::optional<QByteArray> EmbeddedFiles::body(const embedded::File& file) {
  const embedded::File* first = files_.data();
  // std::less gives a total order even for pointers into different arrays, which the plain <
  // operator does not promise.
  if (std::less<>{}(&file, first) || !std::less<>{}(&file, first + files_.size())) return decompress(file);
  const auto index = static_cast<size_t>(&file - first);
  {
    std::lock_guard lock(mutex_);
    if (bodies_[index]) return bodies_[index];
  }
  // Decompression runs without the lock, so one large file does not hold up requests for others.
  // Two threads may therefore work on the same file; the second check keeps the result stored
  // first and drops the other.
  auto bytes = decompress(file);
  if (!bytes) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!bodies_[index]) bodies_[index] = std::move(bytes);
  return bodies_[index];
}

// Goes two steps deep: scripts named by index.html are searched in turn, but the files those
// scripts name are only decompressed. Without a readable index.html it stops early and sets no end
// mark.
void EmbeddedFiles::warm_up() {
  platform::start_mark("warm-up-begin");
  const embedded::File* index = nullptr;
  for (const auto& f : files_)
    if (f.path == "/index.html") index = &f;
  if (!index) return;
  const auto html = body(*index);
  if (!html) return;
  // Every file index.html names by its root path ("/assets/…"), and the files its scripts name to load
  // with the app module ("assets/…").
  for (const embedded::File* named : warm_named(*html, "\"/")) {
    if (named == index || !named->path.ends_with(".js")) continue;
    if (const auto script = body(*named)) warm_named(*script, "\"assets/");
  }
  platform::start_mark("warm-up-end");
}

// A plain text search, not a parse. `start` must begin with the quote, because the name runs from
// one past the match to the next quote: "assets/a.js" in a script becomes /assets/a.js, the form
// of the table's paths. Names that match no file or fail to decompress are left out, and a name
// found twice is returned twice.
std::vector<const embedded::File*> EmbeddedFiles::warm_named(const QByteArray& text, const char* start) {
  std::vector<const embedded::File*> warmed;
  qsizetype at = 0;
  while ((at = text.indexOf(start, at)) >= 0) {
    const qsizetype end = text.indexOf('"', at + 1);
    if (end < 0) break;
    const QByteArray name = text.mid(at + 1, end - at - 1);
    const std::string path = name.startsWith('/') ? name.toStdString() : "/" + name.toStdString();
    for (const auto& f : files_)
      if (f.path == path && body(f)) warmed.push_back(&f);
    at = end + 1;
  }
  return warmed;
}

// Only looks at what is already stored and decompresses nothing.
bool EmbeddedFiles::kept(const embedded::File& file) {
  const embedded::File* first = files_.data();
  if (std::less<>{}(&file, first) || !std::less<>{}(&file, first + files_.size())) return false;
  std::lock_guard lock(mutex_);
  return bodies_[static_cast<size_t>(&file - first)].has_value();
}

// The thread holds its own share of the files, so they stay alive if the handler is destroyed
// while the warm-up still runs.
void start_warm_up(std::shared_ptr<EmbeddedFiles> files) {
  // Without a thread (or when it fails) the files are decompressed on first use.
  (void)platform::start_detached([files = std::move(files)] { files->warm_up(); });
}

namespace {

class SchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  SchemeHandler(std::string csp, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), csp_(std::move(csp)), files_(std::make_shared<EmbeddedFiles>()) {
    // The files of the first paint are ready before the engine asks for them.
    start_warm_up(files_);
  }
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    platform::start_mark("request", url.path().toUtf8().constData());
    if (job->requestMethod() != "GET" || url.host() != kHost) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    // The path goes in still encoded, because normalize_request_path does the one decoding.
    auto path = normalize_request_path(url.path(QUrl::FullyEncoded).toStdString());
    const bool recovery = path == kRecoveryPath;
    const embedded::File* file = path && !recovery ? embedded::find(*path) : nullptr;
    if (!file && !recovery) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    QByteArray body;
    if (recovery) {
      body = QByteArray::fromStdString(recovery_page_html());
    } else {
      auto cached = files_->body(*file);
      if (!cached) return job->fail(QWebEngineUrlRequestJob::RequestFailed);
      body = *cached;
    }
    // The job is the buffer's parent, so the data lasts as long as the job that reads it.
    auto* buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // From 6.6 the policy also travels as a header (before, only the build's meta tag carries it).
    QMultiMap<QByteArray, QByteArray> headers;
    headers.insert("Content-Security-Policy", QByteArray::fromStdString(csp_));
    job->setAdditionalResponseHeaders(headers);
#endif
    platform::start_mark("reply", url.path().toUtf8().constData());
    job->reply(
        recovery ? QByteArray("text/html") : QByteArray(file->mime.data(), static_cast<qsizetype>(file->mime.size())),
        buffer);
  }

 private:
  std::string csp_;
  std::shared_ptr<EmbeddedFiles> files_;
};

}  // namespace

// The page's policy lets it load nothing and use only inline style, so it needs no other file to
// appear. From Qt 6.6 the handler's policy header is sent with it too, and the style has to pass
// both.
std::string recovery_page_html() {
  return R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>Quillora</title>
<style>
  html, body { height: 100%; margin: 0; background: #070b0f; color: #e6f4f0; font: 16px/1.5 sans-serif; }
  main { max-width: 34rem; margin: 0 auto; padding: 18vh 2rem 0; }
  h1 { font-size: 1.5rem; margin: 0 0 1rem; }
  p { color: #b7c7cf; margin: 0 0 1.5rem; }
  a { display: inline-block; padding: .6rem 1.2rem; border-radius: .6rem; background: #40c4c8; color: #070b0f;
      font-weight: 600; text-decoration: none; }
</style></head>
<body><main>
  <h1>Quillora's window stopped working</h1>
  <p>The part of Quillora that draws this window ended unexpectedly several times in a short time, so it was not
  started again. Nothing you saved is lost. Try again; if this keeps happening, quit Quillora and start it later.</p>
  <a href="/index.html">Try again</a>
</main></body></html>
)HTML";
}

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
  // A port of -1 means none was written, so host app with port 80 is refused, as is any user name
  // before the host.
  return u.scheme() == kScheme && u.host() == kHost && u.userInfo().isEmpty() && u.port() == -1;
}

std::optional<std::string> normalize_request_path(const std::string& raw) {
  if (raw.empty() || raw.front() != '/') return std::nullopt;
  // Decode once; encoded separators or dots never reach a file name.
  const std::string path = QUrl::fromPercentEncoding(QByteArray::fromStdString(raw)).toStdString();
  // These checks and the segment checks below see decoded text, so "/%2e%2e/x" is refused like
  // "/../x".
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return std::nullopt;
  std::string out;
  size_t i = 1;
  // "/a/b/" yields a, b and an empty last segment, which is dropped to give "/a/b"; "/a//b" has
  // its empty segment in the middle and is refused.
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

QWebEngineUrlSchemeHandler* make_scheme_handler(std::string csp, QObject* parent) {
  return new SchemeHandler(std::move(csp), parent);
}

}  // namespace quillora::shell
