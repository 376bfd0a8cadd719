/*
 * Opens libsodium on the first call of sodium_library(); the function-local static makes
 * concurrent first callers wait, and a failed load is not retried.
 */
#include "platform/sodium_library.hpp"

namespace quillora::platform {

Result<SodiumLibrary> open_sodium_library(const char* soname) {
  return open_library<SodiumLibrary>(
      soname, [](SodiumLibrary& table, auto find) { QUILLORA_SODIUM_FUNCTIONS(QUILLORA_LIBRARY_FIND) });
}

const Result<SodiumLibrary>& sodium_library() {
  static const Result<SodiumLibrary> loaded = open_sodium_library(kSodiumLibrary);
  return loaded;
}

}  // namespace quillora::platform
