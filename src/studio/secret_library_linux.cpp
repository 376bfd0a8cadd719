/*
 * Loads libsecret's functions into a table; open_secret_library tries the given soname, and
 * secret_library keeps its first answer, success or failure, for the process.
 */
#include "studio/secret_library_linux.hpp"

namespace quillora::studio {

Result<SecretLibrary> open_secret_library(const char* soname) {
  return platform::open_library<SecretLibrary>(
      soname, [](SecretLibrary& table, auto find) { QUILLORA_SECRET_FUNCTIONS(QUILLORA_LIBRARY_FIND) });
}

const Result<SecretLibrary>& secret_library() {
  static const Result<SecretLibrary> loaded = open_secret_library(kSecretLibrary);
  return loaded;
}

}  // namespace quillora::studio
