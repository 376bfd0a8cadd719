#pragma once
// Text holding a secret, overwritten with zeros before its memory is released.
#include <string>

#include <openssl/crypto.h>

namespace quillora::studio {

struct Wiped {
  std::string text;
  ~Wiped() {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  }
};

}  // namespace quillora::studio
