/*
 * Opens the crypto library on the first call of crypto_library() and keeps that one result, a
 * failure included, for every later call.
 */
#include "platform/crypto_library.hpp"

namespace quillora::platform {

Result<CryptoLibrary> open_crypto_library(const char* soname) {
  return open_library<CryptoLibrary>(
      soname, [](CryptoLibrary& table, auto find) { QUILLORA_CRYPTO_FUNCTIONS(QUILLORA_LIBRARY_FIND) });
}

const Result<CryptoLibrary>& crypto_library() {
  static const Result<CryptoLibrary> loaded = open_crypto_library(kCryptoLibrary);
  return loaded;
}

}  // namespace quillora::platform
