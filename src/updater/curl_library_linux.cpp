/*
 * Fills a table of libcurl functions from a shared library and keeps the first result, success or
 * failure, for the whole process.
 */
#include "updater/curl_library.hpp"

namespace quillora::updater {

Result<CurlLibrary> open_curl_library(const char* soname) {
  return platform::open_library<CurlLibrary>(
      soname, [](CurlLibrary& table, auto find) { QUILLORA_CURL_FUNCTIONS(QUILLORA_LIBRARY_FIND) });
}

const Result<CurlLibrary>& curl_library() {
  static const Result<CurlLibrary> loaded = open_curl_library(kCurlLibrary);
  return loaded;
}

}  // namespace quillora::updater
