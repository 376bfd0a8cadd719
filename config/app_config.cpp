/*
 * Turns the build's constants into the settings the program runs with, and decides which commands
 * and links are allowed. The context is built from the origins, which feed both the
 * content-security policy and the update address, and from the version text, which is split into
 * its numbers. The permission check reads a table that is filled on first use and never changed
 * afterwards, while the link check works on the text alone. Neither check needs the context to
 * have been built.
 */
#include "app_config.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_set>

#include "config/build_settings.hpp"

namespace quillora::config {

// The values are matched to the fields of Origins by position. All four are texts, so a changed
// order would still compile and put the wrong host into the policy.
Origins build_origins() {
  return {build::kCommunityOrigin, build::kVoiceOrigin, build::kChallengeOrigin, build::kSteamAvatarOrigin};
}

// Keeps the security of the origin: https becomes wss and http becomes ws. A text with any other
// start comes back unchanged.
std::string websocket_twin(std::string_view origin) {
  if (origin.starts_with("https://")) return "wss://" + std::string(origin.substr(8));
  if (origin.starts_with("http://")) return "ws://" + std::string(origin.substr(7));
  return std::string(origin);
}

// The names in double braces stay in the text as they are; nothing here fills them in. The origin
// must not end in a slash, or the path would begin with two.
std::string update_endpoint(const Origins& origins) {
  return origins.community + "/api/v1/community/client-updates/{{target}}/{{arch}}/{{current_version}}";
}

// Origins and hashes are joined in without escaping, so each must be a single source with no space
// or semicolon, which would end the source or the directive.
std::string build_csp(const Origins& o, const std::vector<std::string>& script_hashes) {
  // 'wasm-unsafe-eval' admits compiling WebAssembly (the upload hasher's); eval of script text stays refused.
  std::string script_src = "'self' 'wasm-unsafe-eval' " + o.challenge;
  // The script sources have no 'unsafe-inline', so an inline script runs only if its hash is
  // listed here. A changed script needs a new hash.
  for (const auto& h : script_hashes) script_src += " " + h;
  // A named directive replaces default-src for its kind of content instead of adding to it, which
  // is why 'self' is repeated where it is wanted; frame-src leaves it out. The avatar path ends in
  // a slash because a policy then matches everything beneath it, and without the slash only that
  // exact path.
  const std::vector<std::pair<std::string, std::string>> directives = {
      {"default-src", "'self' customprotocol: asset:"},
      {"connect-src", "'self' http://localhost:8000 ws://localhost:8000 " + o.community + " " +
                          websocket_twin(o.community) + " " + o.voice + " " + websocket_twin(o.voice) + " " +
                          o.challenge},
      {"script-src", script_src},
      {"frame-src", o.challenge},
      {"worker-src", "'self' blob:"},
      {"media-src", "'self' blob:"},
      {"img-src", "'self' asset: data: blob: " + o.community + "/api/v1/community/profile-avatars/ " + o.steam_avatar +
                      " " + o.challenge},
      {"style-src", "'self' 'unsafe-inline'"},
      {"font-src", "'self' data:"},
  };
  std::string csp;
  for (const auto& [name, sources] : directives) {
    if (!csp.empty()) csp += "; ";
    csp += name + " " + sources;
  }
  return csp;
}

namespace {

// Reads the digits at the front and moves the caller's view past them: "0.8.2" gives 0 and leaves
// ".8.2". At least one digit is required, so an empty part throws. The number must fit an int.
int parse_component(std::string_view& text) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
    throw std::invalid_argument("invalid version");
  int v = 0;
  while (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
    v = v * 10 + (text.front() - '0');
    text.remove_prefix(1);
  }
  return v;
}

// Filled once, on the first call, and kept until the program ends, so the returned reference stays
// valid. A command left out of this list is refused by is_granted.
const std::unordered_set<std::string>& granted_commands() {
  static const std::unordered_set<std::string> table = [] {
    const std::vector<std::pair<std::string, std::vector<std::string>>> modules = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
          "version", "shell_version"}},
        {"autostart", {"disable", "enable", "is_enabled"}},
        {"deep-link", {"get_current"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"notification",
         {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
          "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
          "register_listener", "remove_active", "request_permission", "show"}},
        {"opener", {"open_url", "reveal_item_in_dir"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"process", {"restart"}},
        {"resources", {"close"}},
        {"store",
         {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
          "set", "values"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"updater", {"check", "download", "download_and_install", "install"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"activity_name",
          "available_monitors",
          "close",
          "current_monitor",
          "cursor_position",
          "get_all_windows",
          "hide",
          "inner_position",
          "inner_size",
          "internal_toggle_maximize",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "minimize",
          "monitor_from_point",
          "outer_position",
          "outer_size",
          "primary_monitor",
          "scale_factor",
          "scene_identifier",
          "start_dragging",
          "theme",
          "title",
          "toggle_maximize"}},
    };
    std::unordered_set<std::string> set;
    // Module and command are joined into one key, such as "plugin:menu|is_enabled". The same
    // command name in autostart, menu and window therefore makes three separate grants.
    for (const auto& [module, commands] : modules)
      for (const auto& c : commands) set.insert("plugin:" + module + "|" + c);
    return set;
  }();
  return table;
}

}  // namespace

AppContext build_app_context(const std::vector<std::string>& script_hashes) {
  AppContext ctx;
  ctx.package.version = build::kVersion;
  // This view looks into the context's own version text, which must not change while the parts are
  // read. Only the view is shortened; the stored text stays whole.
  std::string_view v = ctx.package.version;
  ctx.package.major = parse_component(v);
  if (!v.starts_with('.')) throw std::invalid_argument("invalid version");
  v.remove_prefix(1);
  ctx.package.minor = parse_component(v);
  if (!v.starts_with('.')) throw std::invalid_argument("invalid version");
  v.remove_prefix(1);
  // For "0.8.2" the parts are 0, 8 and 2. Text after the third number is not examined, so a suffix
  // would remain only in the version text.
  ctx.package.patch = parse_component(v);
  const Origins origins = build_origins();
  ctx.csp = build_csp(origins, script_hashes);
  ctx.updater.endpoint = update_endpoint(origins);
  ctx.updater.pubkey = build::kUpdaterPubkey;
  ctx.script_hashes = script_hashes;
  return ctx;
}

// The window and the page are checked before the table, so a listed command is still refused
// elsewhere. Names are compared exactly, including case.
bool is_granted(std::string_view window_label, bool local_page, std::string_view command) {
  if (window_label != "main" || !local_page) return false;
  return granted_commands().contains(std::string(command));
}

std::size_t granted_command_count() { return granted_commands().size(); }

bool opener_scope_allows(std::string_view url) {
  // A space, control character or delete anywhere refuses the whole link. The cast matters where
  // char is signed: bytes of non-English letters would otherwise be negative and be refused too.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The rest keeps its colon, so "http:x" fails for want of "://", while "tel:123" needs no
  // slashes.
  const std::string_view rest = url.substr(colon);
  if (scheme == "mailto" || scheme == "tel") return true;
  if (scheme == "http" || scheme == "https") return rest.starts_with("://");
  return false;
}

}  // namespace quillora::config
