#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>

#include "platform/linux/spawn_linux.hpp"
#include "platform/url_opener.hpp"

namespace quillora::platform {

namespace {

constexpr std::chrono::seconds kOpenerWait{10};

class XdgUrlOpener final : public UrlOpener {
 public:
  int open(const std::string& url) override {
    for (const auto& argv : {std::vector<std::string>{"xdg-open", url}, std::vector<std::string>{"gio", "open", url}}) {
      pid_t pid = 0;
      const int rc = linux_backend::start_process(argv, nullptr, true, pid);
      if (rc == ENOENT) continue;  // try the next opener
      if (rc != 0) return kUrlNoAssociation;
      // The opener normally ends at once; one that keeps running has taken the URL.
      auto status = std::make_shared<std::promise<int>>();
      auto ended = status->get_future();
      // Unwatched, or still running after the wait: the opener has taken the URL.
      if (!linux_backend::reap_in_background(pid, [status](int s) { status->set_value(s); })) return kUrlOpened;
      if (ended.wait_for(kOpenerWait) != std::future_status::ready) return kUrlOpened;
      const int s = ended.get();
      return s >= 0 && WIFEXITED(s) && WEXITSTATUS(s) == 0 ? kUrlOpened : kUrlNoAssociation;
    }
    return kUrlNoAssociation;
  }
};

}  // namespace

UrlOpener& linux_url_opener() {
  static XdgUrlOpener opener;
  return opener;
}

}  // namespace quillora::platform
