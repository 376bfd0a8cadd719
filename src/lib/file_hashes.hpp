#pragma once
// SHA-256 of uploads the user chose through the page's file dialog, computed off the UI thread. The page
// names a file as it sees it (name, size, last change); only a file chosen for the asking document, and
// unchanged since, is read. Progress after each 4 MiB slice and the outcome go to that document alone as
// the event kFileHashEvent: {job, fraction}, then {job, digest} or {job, error}. No path ever leaves here.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/chosen_files.hpp"
#include "platform/result.hpp"

namespace quillora::lib {

inline constexpr std::size_t kHashSliceBytes = 4 * 1024 * 1024;
inline constexpr const char* kFileHashEvent = "file-hash";

inline constexpr const char* kHashRefused = "Quillora can check here only a file chosen through this page's dialog.";
inline constexpr const char* kHashChanged =
    "This file changed while Quillora was checking it. Choose it again to upload it.";
inline constexpr const char* kHashUnreadable = "Quillora could not read this file";

// The file as the page names it, and who asks.
struct HashRequest {
  std::string window;
  std::string document;
  std::string job;  // the page's own name for this hashing, unique in its document
  std::string name;
  std::uint64_t size = 0;
  std::int64_t last_modified = 0;
};

// The whole file's digest as 64 lower-case hexadecimal digits, read from `fd` in slices of `slice_bytes`.
// The file must stay `size` bytes long with the last change `modified_ms` (checked after every slice);
// `after_slice` gets the fraction done and answers false to stop (the result is then an empty text).
Result<std::string> hash_open_file(int fd, std::uint64_t size, std::int64_t modified_ms, std::size_t slice_bytes,
                                   const std::function<bool(double fraction)>& after_slice);

class FileHashes {
 public:
  // `run` starts work off the UI thread; false when it cannot.
  FileHashes(platform::PageFiles& pages, std::function<bool(std::function<void()>)> run,
             std::size_t slice_bytes = kHashSliceBytes);

  // On the UI thread: starts the hashing, or answers the refusal sentence (nothing was read).
  Result<void> start(const HashRequest& request);
  // Stops a job of that document; no event of it follows.
  void cancel(const std::string& window, const std::string& document, const std::string& job);

 private:
  void run_job(const HashRequest& request, const platform::ChosenFile& file, std::function<bool()> still_current,
               std::shared_ptr<std::atomic<bool>> stopped);
  static std::string key(const std::string& window, const std::string& document, const std::string& job);

  platform::PageFiles& pages_;
  std::function<bool(std::function<void()>)> run_;
  std::size_t slice_bytes_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_;
};

}  // namespace quillora::lib
