#pragma once
// Tray and window behaviour: re-showing the main window, close-to-tray, the tray handlers.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/deep_link.hpp"
#include "lib/resource_policy.hpp"
#include "platform/host.hpp"

namespace quillora::lib {

struct TrayMenuItem {
  const char* id;
  const char* label;
};
inline constexpr TrayMenuItem kTrayItems[] = {{"open-tonight", "Open Tonight"},
                                              {"open-voice", "Voice Rooms"},
                                              {"leave-voice", "Leave Voice"},
                                              {"quit", "Quit Quillora"}};

enum class TrayIconEvent { LeftUp, LeftDown, DoubleClick, OtherButton, Enter, Move, Leave };

class WindowBehaviour {
 public:
  WindowBehaviour(platform::WindowHost& host, ResourcePolicy& policy) : host_(host), policy_(policy) {}
  // Resumes, shows and focuses the main window; a minimised one stays minimised unless `restore`.
  void show_main_window(bool restore = false);
  void on_tray_menu_event(const std::string& id);
  void on_tray_icon_event(TrayIconEvent event);
  // Answers true when the close is prevented (the window is hidden instead, or minimised while no
  // tray host exists).
  bool on_close_requested(const std::string& label);
  void on_focused(const std::string& label);
  // A second start's arguments: a link the rule takes replaces the current links and is announced
  // ("deep-link://new-url"); then the main window is shown, un-minimised and raised, in every case
  // (without a tray host a closed window is minimised, and this is the way back).
  void on_second_instance(const std::vector<std::string>& args, const std::vector<std::string>& schemes,
                          CurrentLinks& links);

 private:
  platform::WindowHost& host_;
  ResourcePolicy& policy_;
};

// Removes the `source-*` folders left in `folder` by earlier runs; files and links stay, and so do the
// folders of sources whose id is above `newest_swept_id` (made by this run while the sweep runs).
void purge_browser_sources(const std::string& folder, int64_t newest_swept_id);

}  // namespace quillora::lib
