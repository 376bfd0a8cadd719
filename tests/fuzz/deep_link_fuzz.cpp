// Offers the input as the second argument of a start; an accepted link must keep its scheme.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/deep_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args{"/usr/bin/quillora", std::string(reinterpret_cast<const char*>(data), size)};
  const auto url = quillora::lib::deep_link_from_args(args, {"quillora"});
  if (url && url->rfind("quillora:", 0) != 0) std::abort();
  return 0;
}
