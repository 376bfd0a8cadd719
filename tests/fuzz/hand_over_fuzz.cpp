// Decodes the input as a hand-over message; a decoded one must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/single_instance.hpp"

using namespace quillora::lib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::string cwd;
  if (!decode_hand_over(message, args, cwd)) return 0;
  if (args.size() > kMaxHandOverArgs || encode_hand_over(args, cwd) != message) std::abort();
  return 0;
}
