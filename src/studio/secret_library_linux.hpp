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

struct SecretLibrary {
  static constexpr const char* kSoname = "libsecret-1.so.0";
  QUILLORA_LIBRARY_TABLE(QUILLORA_SECRET_FUNCTIONS)
};

// Opened by the first call; every later call has the same answer.
inline const Result<SecretLibrary>& secret_library() { return platform::library<SecretLibrary>(); }

// The table, once secret_library() has answered with one.
inline const SecretLibrary& secret() { return *secret_library(); }

}  // namespace quillora::studio
