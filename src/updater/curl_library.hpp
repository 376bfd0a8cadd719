#pragma once
// libcurl, opened the first time an update is checked for or downloaded.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/shared_library.hpp"

#define QUILLORA_CURL_FUNCTIONS(X) \
  X(curl_easy_cleanup)             \
  X(curl_easy_getinfo)             \
  X(curl_easy_init)                \
  X(curl_easy_perform)             \
  X(curl_easy_setopt)              \
  X(curl_easy_strerror)            \
  X(curl_global_init)

namespace quillora::updater {

struct CurlLibrary {
  static constexpr const char* kSoname = "libcurl.so.4";
  QUILLORA_LIBRARY_TABLE(QUILLORA_CURL_FUNCTIONS)
};

// Opened by the first call; every later call has the same answer.
inline const Result<CurlLibrary>& curl_library() { return platform::library<CurlLibrary>(); }

}  // namespace quillora::updater
