#pragma once
// The files chosen through a window's file dialog for its current document, and events for one
// document, as the program's own code asks for them (see platform/chosen_files.hpp).
#include <atomic>
#include <functional>
#include <string>

#include "platform/chosen_files.hpp"

class QThread;

namespace quillora::shell {

class ShellWindow;

class QtPageFiles final : public platform::PageFiles {
 public:
  // `find_window` gives a window by its label (UI thread); `loop_ended` tells when nothing can be queued.
  QtPageFiles(QThread* ui_thread, const std::atomic<bool>& loop_ended,
              std::function<ShellWindow*(const std::string&)> find_window)
      : ui_thread_(ui_thread), loop_ended_(loop_ended), find_window_(std::move(find_window)) {}

  platform::ChosenFiles chosen(const std::string& window) override;
  void send_to_document(const std::string& window, const std::string& document, const std::string& event,
                        const nlohmann::ordered_json& payload) override;

 private:
  QThread* ui_thread_;
  const std::atomic<bool>& loop_ended_;
  std::function<ShellWindow*(const std::string&)> find_window_;
};

}  // namespace quillora::shell
