#include "lib/window_behaviour.hpp"

#include <charconv>
#include <filesystem>
#include <string_view>

#include "lib/env_rule.hpp"

namespace quillora::lib {

void WindowBehaviour::show_main_window(bool restore) {
  if (!host_.has_window("main")) return;
  (void)policy_.apply_webview_suspension("main", false);
  (void)host_.show("main");
  if (restore) (void)host_.unminimize("main");
  (void)host_.set_focus("main");
  (void)host_.emit_all("runtime-shown", nullptr);
}

void WindowBehaviour::on_tray_menu_event(const std::string& id) {
  if (id == "quit") return host_.request_exit(0);
  show_main_window();
  (void)host_.emit_all("tray-action", id);
}

void WindowBehaviour::on_tray_icon_event(TrayIconEvent event) {
  if (event == TrayIconEvent::LeftUp) show_main_window();
}

bool WindowBehaviour::on_close_requested(const std::string& label) {
  if (label.starts_with("studio-browser-")) return false;
  (void)put_window_away(host_, label);
  policy_.start_delayed_trim();
  return true;
}

void WindowBehaviour::on_focused(const std::string& label) { (void)policy_.apply_webview_suspension(label, false); }

void WindowBehaviour::on_second_instance(const std::vector<std::string>& args, const std::vector<std::string>& schemes,
                                         CurrentLinks& links) {
  if (auto url = deep_link_from_args(args, schemes)) {
    links.replace(*url);
    (void)host_.emit_all("deep-link://new-url", nlohmann::ordered_json::array({*url}));
  }
  show_main_window(true);
}

void purge_browser_sources(const std::string& folder, int64_t newest_swept_id) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only names that are valid text; anything else was not made by a browser source.
    if (!name.starts_with("source-") || !is_valid_utf8(name)) continue;
    // A source of this run (its id is newer than the sweep) keeps its folder; a name past the id
    // range is none.
    const std::string_view id = std::string_view(name).substr(7);
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (!id.empty() && error == std::errc() && stop == id.data() + id.size() && id[0] != '-' && value > newest_swept_id)
      continue;
    std::error_code kind_ec;
    // symlink_status: a link is never followed, so its target survives.
    if (!fs::is_directory(it->symlink_status(kind_ec))) continue;
    std::error_code rm_ec;
    fs::remove_all(it->path(), rm_ec);
  }
}

}  // namespace quillora::lib
