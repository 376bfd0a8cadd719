#pragma once
// The page's embedded files as the local scheme serves them.
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>

#include "config/embedded.hpp"

namespace quillora::shell {

// An embedded file's bytes, decompressed; nullopt when the compressed data is corrupt.
std::optional<QByteArray> decompress(const embedded::File& file);

// The embedded files, each decompressed once (on first use or by the warm-up) and then shared.
// Callable from any thread.
class EmbeddedFiles {
 public:
  explicit EmbeddedFiles(std::span<const embedded::File> files = embedded::files());
  // The file's bytes; nullopt when they cannot be decompressed (nothing is kept then). A file that is not
  // one of the table's is decompressed each time.
  std::optional<QByteArray> body(const embedded::File& file);
  // Decompresses index.html, every file it names by its root path, and the files its scripts name under
  // "assets/" (what they load with the app module).
  void warm_up();
  // Whether the file's bytes are decompressed and kept.
  bool kept(const embedded::File& file);

 private:
  // Decompresses the table's files named in `text` by quoted paths beginning with `start`; answers them.
  std::vector<const embedded::File*> warm_named(const QByteArray& text, const char* start);
  std::span<const embedded::File> files_;
  std::mutex mutex_;
  std::vector<std::optional<QByteArray>> bodies_;
};

// Runs the warm-up on a thread of its own.
void start_warm_up(std::shared_ptr<EmbeddedFiles> files);

}  // namespace quillora::shell
