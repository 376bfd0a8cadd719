#pragma once
// The shell's small plug-ins, one file each (store and window have their own headers).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipc.hpp"
#include "platform/result.hpp"
#include "platform/spawn.hpp"
#include "platform/url_opener.hpp"

namespace quillora::shell {

// "deep-link": get_current.
std::unique_ptr<Plugin> make_deep_link_plugin(std::function<std::optional<std::vector<std::string>>()> current);
// "opener": open_url within the opener scope (a mail link only with recipients, subject and text),
// through the desktop's URL opener.
std::unique_ptr<Plugin> make_opener_plugin(platform::UrlOpener& opener);
// The sentence refusing `url`, or none when the opener may open it.
std::optional<std::string> opener_refusal(const std::string& url);
inline constexpr std::string_view kLinkNotOpened =
    "Quillora opens only web, email and phone links, so it did not open this one";
inline constexpr std::string_view kMailLinkNotOpened =
    "This email link asks for more than an address, subject and text, so Quillora did not open it";
inline constexpr std::string_view kLinkFailed = "The link could not be opened: no program on this computer took it";
// "notification": freedesktop notifications over D-Bus, with the icon file `icon`.
std::unique_ptr<Plugin> make_notification_plugin(std::string app_name, std::string icon);
// "autostart": an XDG autostart entry in `autostart_dir` starting `executable`.
std::unique_ptr<Plugin> make_autostart_plugin(std::filesystem::path autostart_dir, std::string product_name,
                                              std::string executable);
// "process": restart (the single-instance lock is released first by `before_restart`).
std::unique_ptr<Plugin> make_process_plugin(platform::DetachedSpawner& spawner, std::string executable,
                                            std::function<void()> before_restart);

// The Exec value of a desktop entry for `path`: quoted (with the entry's escapes) only when it holds a
// character the entry format reserves; a percent sign doubled.
std::string desktop_exec_quote(const std::string& path);
struct Notification {
  std::string app_name;
  std::string icon;  // a file; empty: none
  std::string title;
  std::string body;  // plain text
};
// Shows a freedesktop notification; the body is escaped for a server that renders markup in it.
Result<void> show_desktop_notification(const Notification& notification);
// Text for a notification body: markup characters escaped.
std::string escape_markup(const std::string& text);

}  // namespace quillora::shell
