// Feeds the input to the frame reader through a channel that hands it out in short, uneven reads,
// and reads frames until the channel fails.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "studio/frames.hpp"

using namespace quillora::studio;

namespace {

class BytesChannel : public ChannelStream {
 public:
  BytesChannel(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::variant<size_t, int> read_some(char* buffer, size_t n, Deadline) override {
    const size_t step = 1 + (reads_++ * 7) % 13;
    const size_t got = std::min({n, size_ - pos_, step});
    if (got > 0) std::memcpy(buffer, data_ + pos_, got);
    pos_ += got;
    return got;
  }
  std::variant<size_t, int> write_some(const char*, size_t n, Deadline) override { return n; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t reads_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BytesChannel channel(data, size);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (auto frame = read_studio_frame(channel, deadline)) {
    check_studio_reply(*frame);
    serialise_compact(*frame);
  }
  return 0;
}
