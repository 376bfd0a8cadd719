#pragma once
// libsodium, opened the first time a signature, a seal or its base64 is needed.
#include <sodium.h>

#include "platform/shared_library.hpp"

#define QUILLORA_SODIUM_FUNCTIONS(X)            \
  X(crypto_aead_xchacha20poly1305_ietf_decrypt) \
  X(crypto_aead_xchacha20poly1305_ietf_encrypt) \
  X(crypto_generichash)                         \
  X(crypto_sign_verify_detached)                \
  X(randombytes_buf)                            \
  X(sodium_base642bin)                          \
  X(sodium_base64_encoded_len)                  \
  X(sodium_bin2base64)                          \
  X(sodium_init)                                \
  X(sodium_memzero)

namespace quillora::platform {

struct SodiumLibrary {
  static constexpr const char* kSoname = "libsodium.so.23";
  QUILLORA_LIBRARY_TABLE(QUILLORA_SODIUM_FUNCTIONS)
};

// Opened by the first call (callers still run its sodium_init); every later call has the same answer.
inline const Result<SodiumLibrary>& sodium_library() { return library<SodiumLibrary>(); }

}  // namespace quillora::platform
