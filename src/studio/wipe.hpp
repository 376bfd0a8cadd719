#pragma once
// Text holding a secret, overwritten with zeros before its memory is released.
#include <string.h>

#include <string>

namespace quillora::studio {

struct Wiped {
  std::string text;
  ~Wiped() {
    if (!text.empty()) ::explicit_bzero(text.data(), text.size());
  }
};

}  // namespace quillora::studio
