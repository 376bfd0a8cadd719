#pragma once
// Handing a URL to the handler the desktop has registered for its scheme.
#include <string>

namespace quillora::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Answers as the Windows shell's open verb does: above 32 when the URL went to its handler, 32 or
  // less (the reason's code) when it did not. Blocks until the handler has taken the URL.
  virtual int open(const std::string& url) = 0;
};

inline constexpr int kUrlOpened = 42;
inline constexpr int kUrlNoAssociation = 31;  // no handler, or the handler refused the URL
inline bool url_opened(int code) { return code > 32; }

// xdg-open, or `gio open` where xdg-open is missing, started by argv. An opener that is still running
// after 10 s has taken the URL.
UrlOpener& linux_url_opener();

}  // namespace quillora::platform
