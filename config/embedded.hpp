#pragma once
// The page's files, brotli-compressed into the executable by the build.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::embedded {

struct File {
  std::string_view path;      // "/index.html"
  std::string_view mime;      // exact MIME type
  const unsigned char* data;  // brotli-compressed bytes
  std::size_t size;
};

// Sorted by path.
std::span<const File> files();
// The generated "'sha256-...'" sources of the page's inline scripts.
std::vector<std::string> script_hashes();
const File* find(std::string_view path);
// The number of files, as generated.
extern const std::size_t kFileCount;

}  // namespace quillora::embedded
