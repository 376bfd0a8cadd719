#pragma once
// The files the user chose through a page's file dialog, as the shell remembers them for the page's
// current document, and events for one document only. No toolkit types.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillora::platform {

// A file's last change as the page sees it (`lastModified`): whole milliseconds since the epoch.
inline std::int64_t modified_ms(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// One chosen file: where it is, and its size and last change when it was chosen.
struct ChosenFile {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;
};

// The files chosen for a window's current document.
struct ChosenFiles {
  std::vector<ChosenFile> files;
  // False once that document has gone (a navigation, a reload, an ended renderer); callable from any thread.
  std::function<bool()> still_current;
};

class PageFiles {
 public:
  virtual ~PageFiles() = default;
  // On the UI thread.
  virtual ChosenFiles chosen(const std::string& window) = 0;
  // An event for one document of a window (`document` as its calls name it); callable from any thread.
  virtual void send_to_document(const std::string& window, const std::string& document, const std::string& event,
                                const nlohmann::ordered_json& payload) = 0;
};

}  // namespace quillora::platform
