#pragma once
// The deep-link rule for an argument list, and the current links.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillora::lib {

// The accepted URL (its scheme in lower case) when `args` holds exactly two entries and the second
// is an absolute URL of one of `schemes`. Text that is not UTF-8 is no URL.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

class CurrentLinks {
 public:
  void replace(std::string url) {
    std::lock_guard lock(mutex_);
    links_ = std::vector<std::string>{std::move(url)};
  }
  std::optional<std::vector<std::string>> get() const {
    std::lock_guard lock(mutex_);
    return links_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> links_;
};

}  // namespace quillora::lib
