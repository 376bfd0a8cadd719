#pragma once
// The built-in application configuration: package information, the window `main`, the
// content-security policy, plug-in settings and the permission tables.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::config {

struct Origins {
  std::string community;
  std::string voice;
  std::string challenge;
  std::string steam_avatar;
};

// The origins this build was configured with.
Origins build_origins();

// The policy text: nine directives in their fixed order. `script_hashes` are the generated
// "'sha256-...'" sources of the page's inline scripts.
std::string build_csp(const Origins& origins, const std::vector<std::string>& script_hashes);

// "https://x" -> "wss://x", "http://x" -> "ws://x".
std::string websocket_twin(std::string_view origin);

std::string update_endpoint(const Origins& origins);

struct WindowSettings {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Quillora";
  int width = 1440, height = 900;
  int min_width = 1080, min_height = 700;
  bool decorations = false;
  std::array<uint8_t, 4> background{7, 11, 15, 255};
};

struct PackageInfo {
  std::string product_name = "Quillora";
  std::string version;  // the build's version, "0.8.2"
  int major = 0, minor = 0, patch = 0;
  std::string identifier = "com.quillora.portal";
  std::string description = "Quillora game server desktop portal";
  std::string authors = "Quillora";
  std::string package_name = "quillora";
};

struct UpdaterSettings {
  std::string endpoint;
  std::string pubkey;
  std::string install_mode = "passive";
};

// The folder of the browser sources' profiles inside the program's data folder (which also holds
// the key-value store files).
inline constexpr const char* kBrowserSourcesFolder = "browser-sources";

struct AppContext {
  PackageInfo package;
  WindowSettings window;
  std::string csp;
  std::vector<std::string> deep_link_schemes{"quillora"};
  UpdaterSettings updater;
  std::vector<std::string> script_hashes;
};

// Builds the context from the build settings and the generated hashes. Throws on an invalid
// version text (cannot happen with the build's constants).
AppContext build_app_context(const std::vector<std::string>& script_hashes);

// Permission tables: whether a shell or plug-in command ("plugin:<module>|<command>") is granted to
// the window `label` showing a page that is (or is not) one of the program's own local pages.
bool is_granted(std::string_view window_label, bool local_page, std::string_view command);
// The number of granted commands.
std::size_t granted_command_count();

// The opener's scope: mailto:*, tel:*, http://*, https://*.
bool opener_scope_allows(std::string_view url);

}  // namespace quillora::config
