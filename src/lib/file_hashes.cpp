/*
 * Computes the SHA-256 of a file the user chose and reports progress and outcome to the asking
 * document. `start` matches the page's description against the chosen files, registers a stop flag
 * in `running_` and hands `run_job` to `run_`. That job opens the file, lets `hash_open_file` read
 * it slice by slice, and turns each slice into an event through the callback. `running_`, guarded
 * by `mutex_`, is shared by `start`, `cancel` and the job; the flag itself is atomic, so the job
 * polls it without the lock.
 */
#include "lib/file_hashes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/crypto_library.hpp"

namespace quillora::lib {

namespace {

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string unreadable(int error) { return std::string(kHashUnreadable) + ": " + std::strerror(error); }

// On false, `error` tells the two causes apart: an errno when fstat failed, 0 when the file is no
// longer regular or has another size or change time.
bool unchanged(int fd, std::uint64_t size, std::int64_t modified_ms, int& error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = errno;
    return false;
  }
  error = 0;
  return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == size &&
         platform::modified_ms(st.st_mtim) == modified_ms;
}

// Fills `buffer` with up to `want` bytes from the file's current position; answers how many, or -1.
ssize_t read_fully(int fd, unsigned char* buffer, std::size_t want) {
  // A single read may return fewer bytes than asked, so it repeats until `want` is reached; a
  // result below `want` therefore means the end of the file.
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::read(fd, buffer + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Frees the context on every return path. `crypto` must stay declared before `ctx`, whose
// initialiser uses it.
struct DigestContext {
  const platform::CryptoLibrary& crypto;
  EVP_MD_CTX* ctx = crypto.EVP_MD_CTX_new();
  ~DigestContext() { crypto.EVP_MD_CTX_free(ctx); }
};

}  // namespace

// Reads from the descriptor's current position, so `fd` must stand at the start, and `slice_bytes`
// must be above zero for the loop to advance. An empty file skips the loop: `after_slice` is not
// called and the digest of no bytes is returned.
Result<std::string> hash_open_file(int fd, std::uint64_t size, std::int64_t modified_ms, std::size_t slice_bytes,
                                   const std::function<bool(double fraction)>& after_slice) {
  int error = 0;
  if (!unchanged(fd, size, modified_ms, error)) return fail(error ? unreadable(error) : kHashChanged);
  const auto& crypto = platform::crypto_library();
  if (!crypto) return fail(std::string(kHashUnreadable) + ": " + crypto.error());
  DigestContext digest{*crypto};
  if (!digest.ctx || crypto->EVP_DigestInit_ex(digest.ctx, crypto->EVP_sha256(), nullptr) != 1)
    return fail(kHashUnreadable);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // One buffer for every slice: fresh memory is touched once, not per slice.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(slice_bytes, size)));
  std::uint64_t done = 0;
  while (done < size) {
    // The last slice is cut to what remains: 10 MiB in 4 MiB slices gives 4, 4 and 2, with
    // fractions 0.4, 0.8 and 1.0.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(slice_bytes, size - done));
    const ssize_t got = read_fully(fd, buffer.data(), want);
    if (got < 0) return fail(unreadable(errno));
    // A shorter file, or one changed under the read, is not the file the page named.
    if (static_cast<std::size_t>(got) != want || !unchanged(fd, size, modified_ms, error))
      return fail(error ? unreadable(error) : kHashChanged);
    if (crypto->EVP_DigestUpdate(digest.ctx, buffer.data(), want) != 1) return fail(kHashUnreadable);
    done += want;
    if (!after_slice(std::min(1.0, static_cast<double>(done) / static_cast<double>(std::max<std::uint64_t>(1, size)))))
      return std::string();
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (crypto->EVP_DigestFinal_ex(digest.ctx, out, &length) != 1) return fail(kHashUnreadable);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  // High half of the byte first: 0xAF becomes "af".
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[out[i] >> 4];
    hex += kHex[out[i] & 0xf];
  }
  return hex;
}

FileHashes::FileHashes(platform::PageFiles& pages, std::function<bool(std::function<void()>)> run,
                       std::size_t slice_bytes)
    : pages_(pages), run_(std::move(run)), slice_bytes_(slice_bytes) {}

std::string FileHashes::key(const std::string& window, const std::string& document, const std::string& job) {
  return window + '\n' + document + '\n' + job;
}

// The entry is made before the work is handed over, because the job removes it when it ends; added
// later, it could outlive a quick job.
Result<void> FileHashes::start(const HashRequest& request) {
  platform::ChosenFiles chosen = pages_.chosen(request.window);
  if (!chosen.still_current || !chosen.still_current()) return fail(kHashRefused);
  // Exactly one chosen file answers to the page's name for it: two different files alike are not told apart.
  const platform::ChosenFile* match = nullptr;
  for (const auto& file : chosen.files) {
    if (base_name(file.path) != request.name || file.size != request.size || file.modified_ms != request.last_modified)
      continue;
    // The same path listed twice is no conflict; only a second path with equal name, size and time
    // is refused.
    if (match && match->path != file.path) return fail(kHashRefused);
    match = &file;
  }
  if (!match) return fail(kHashRefused);
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(mutex_);
    // `emplace` leaves an existing entry alone, so a job name still in use is refused and the
    // first job goes on.
    if (!running_.emplace(key(request.window, request.document, request.job), stopped).second)
      return fail(kHashRefused);
  }
  // The request and the file are captured by copy, since `match` points into the local `chosen`.
  // `this` is captured bare, so the object must outlive its jobs.
  const bool started = run_([this, request, file = *match, still_current = std::move(chosen.still_current), stopped] {
    run_job(request, file, still_current, stopped);
  });
  if (started) return {};
  std::lock_guard lock(mutex_);
  running_.erase(key(request.window, request.document, request.job));
  return fail(kHashRefused);
}

void FileHashes::cancel(const std::string& window, const std::string& document, const std::string& job) {
  std::lock_guard lock(mutex_);
  auto it = running_.find(key(window, document, job));
  if (it == running_.end()) return;
  // The job holds the same flag and sees it at its next slice or send. Erasing the entry here
  // frees the name for a new job at once; an unknown job is ignored.
  it->second->store(true);
  running_.erase(it);
}

void FileHashes::run_job(const HashRequest& request, const platform::ChosenFile& file,
                         std::function<bool()> still_current, std::shared_ptr<std::atomic<bool>> stopped) {
  // Nothing more is said once the job was cancelled or its document has gone.
  const auto go_on = [&] { return !stopped->load() && still_current(); };
  const auto send = [&](nlohmann::ordered_json payload) {
    if (go_on()) pages_.send_to_document(request.window, request.document, kFileHashEvent, payload);
  };
  Result<std::string> digest = fail(kHashUnreadable);
  const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    digest = fail(unreadable(errno));
  } else {
    // Returning false ends the hashing at this slice with an empty text, which below leads to
    // neither a digest nor an error event.
    digest = hash_open_file(fd, file.size, file.modified_ms, slice_bytes_, [&](double fraction) {
      if (!go_on()) return false;
      send({{"job", request.job}, {"fraction", fraction}});
      return true;
    });
    ::close(fd);
  }
  if (!digest)
    send({{"job", request.job}, {"error", digest.error()}});
  else if (!digest->empty())
    send({{"job", request.job}, {"digest", *digest}});
  std::lock_guard lock(mutex_);
  auto it = running_.find(key(request.window, request.document, request.job));
  // After a cancel the same key may already belong to a newer job; comparing the flag pointers
  // keeps this one from removing that entry.
  if (it != running_.end() && it->second == stopped) running_.erase(it);
}

}  // namespace quillora::lib
