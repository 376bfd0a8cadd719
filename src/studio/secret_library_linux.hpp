#pragma once
// libsecret, opened the first time the Secret Service key store is used.
#include <libsecret/secret.h>

#include "platform/shared_library.hpp"

#define QUILLORA_SECRET_FUNCTIONS(X)  \
  X(secret_collection_for_alias_sync) \
  X(secret_item_create_sync)          \
  X(secret_item_delete_sync)          \
  X(secret_item_get_secret)           \
  X(secret_service_get_sync)          \
  X(secret_service_search_sync)       \
  X(secret_value_get)                 \
  X(secret_value_new)                 \
  X(secret_value_unref)

namespace quillora::studio {

inline constexpr const char* kSecretLibrary = "libsecret-1.so.0";

struct SecretLibrary {
  QUILLORA_SECRET_FUNCTIONS(QUILLORA_LIBRARY_FUNCTION)
};

Result<SecretLibrary> open_secret_library(const char* soname);

// Opened by the first call; every later call has the same answer.
const Result<SecretLibrary>& secret_library();

// The table, once secret_library() has answered with one.
inline const SecretLibrary& secret() { return *secret_library(); }

}  // namespace quillora::studio
