#include "steam/launch.hpp"

#include "steam/discovery.hpp"

namespace quillora::steam {

namespace {

constexpr const char* kNotInstalled = "Steam is not installed in a known Windows location";
constexpr const char* kFlatpakApp = "com.valvesoftware.Steam";

// The first `name` in a folder of PATH (absolute folders only).
std::optional<std::string> find_on_path(const SteamPlatform& platform, const std::string& name) {
  const auto path = platform.env.get("PATH");
  if (!path) return std::nullopt;
  size_t start = 0;
  // Using <= lets an empty last segment be visited once before the loop ends. For "/usr/bin::/bin"
  // the segments are "/usr/bin", "" and "/bin"; the empty one is not absolute and is skipped, so
  // the current folder is not searched.
  while (start <= path->size()) {
    size_t end = path->find(':', start);
    if (end == std::string::npos) end = path->size();
    const std::string folder = path->substr(start, end - start);
    if (platform.paths.is_absolute(folder)) {
      const std::string candidate = platform.paths.join(folder, name);
      if (platform.fs.is_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The direct start: the Steam folder's launcher, or, for Steam installed as a Flatpak, `flatpak run`
// with the same arguments, so Steam starts inside its sandbox. Without `flatpak` on the PATH there is
// no direct start (the URL route follows).
Result<void> start_directly(SteamPlatform& platform, const std::string& root, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (!is_flatpak_steam_root(root)) {
    argv.push_back(platform.paths.join(root, platform.paths.launcher_name()));
  } else {
    const auto flatpak = find_on_path(platform, "flatpak");
    if (!flatpak) return fail("entity not found");
    argv = {*flatpak, "run", kFlatpakApp};
  }
  // The plan's arguments follow either head, giving for example "flatpak run
  // com.valvesoftware.Steam -applaunch 440".
  argv.insert(argv.end(), args.begin(), args.end());
  return platform.spawner.spawn_detached(argv, root);
}

}  // namespace

bool is_flatpak_steam_root(std::string_view root) {
  // The slash on each side makes the app name match as a whole folder name, so
  // "/.var/app/com.valvesoftware.SteamX/" does not count. The Flatpak candidate from the POSIX
  // path rules does match.
  return root.find("/.var/app/" + std::string(kFlatpakApp) + "/") != std::string_view::npos;
}

std::vector<std::string> launch_arguments(const SteamLaunchPlan& plan) {
  const std::string id = std::to_string(plan.app_id);
  switch (plan.strategy) {
    case SteamLaunchStrategy::Launch:
      return {"-applaunch", id};
    case SteamLaunchStrategy::SteamConnect:
      // The URL is the sole argument here, and the AppID plays no part in it.
      return {"steam://connect/" + plan.address};
    case SteamLaunchStrategy::Source:
      return {"-applaunch", id, "+connect", plan.address};
    case SteamLaunchStrategy::SevenDaysInvite:
      return {"-applaunch", id, "-SessionInvite=STM" + plan.address};
  }
  // Reached only by a strategy value that has no case above; the launcher would then get no
  // arguments.
  return {};
}

std::string fallback_url(const SteamLaunchPlan& plan) {
  const std::string id = std::to_string(plan.app_id);
  switch (plan.strategy) {
    case SteamLaunchStrategy::Launch:
      return "steam://run/" + id;
    case SteamLaunchStrategy::SteamConnect:
      return "steam://connect/" + plan.address;
    case SteamLaunchStrategy::Source:
      return "steam://run/" + id + "//+connect%20" + plan.address + "/";
    case SteamLaunchStrategy::SevenDaysInvite:
      // %3D is the "=" of the matching launch argument.
      return "steam://run/" + id + "//-SessionInvite%3DSTM" + plan.address + "/";
  }
  return {};
}

Result<void> check_launch_ready(const SteamLocalInventory& inventory, uint32_t app_id) {
  if (!inventory.supported) return fail("Local Steam launch is not supported on this platform");
  if (!inventory.installation_detected) return fail(kNotInstalled);
  for (const auto& game : inventory.games) {
    // The first entry with this AppID decides, so a later duplicate is not consulted. A game that
    // is present but incomplete gets its own message, distinct from the one for an absent game.
    if (game.app_id != app_id) continue;
    if (!game.fully_installed) return fail("That Steam game is not ready; finish its install or update first");
    return {};
  }
  return fail("That Steam AppID is not installed on this PC");
}

Result<SteamLaunchResult> start_steam(SteamPlatform& platform, const SteamLaunchPlan& plan) {
  const std::string url = fallback_url(plan);
  const std::vector<std::string> args = launch_arguments(plan);
  auto root = find_steam_root(platform);
  // Without a Steam folder the URL route is not tried either.
  if (!root) return fail(kNotInstalled);
  const SteamLaunchResult result{plan.app_id, strategy_name(plan.strategy), true};
  auto started = start_directly(platform, *root, args);
  if (started) return result;
  // Any direct failure leads here, including a Flatpak install without `flatpak` on the PATH. Both
  // routes return the same result, so the caller cannot tell which one was used.
  const int code = platform.opener.open(url);
  if (quillora::platform::url_opened(code)) return result;
  return fail("Steam could not be started directly (" + started.error() +
              ") or through its registered protocol (Steam protocol activation failed (" + std::to_string(code) + "))");
}

Result<SteamLaunchResult> launch_steam_app_blocking(SteamPlatform& platform, SteamInventoryCache& cache,
                                                    uint32_t app_id) {
  if (app_id == 0) return fail("Steam AppID must be a positive 32-bit number");
  // Passing true asks for a refresh, so readiness is not judged by an earlier answer.
  const SteamLocalInventory inventory = scan_steam_inventory(platform, cache, true);
  if (auto ready = check_launch_ready(inventory, app_id); !ready) return fail(ready.error());
  return start_steam(platform, SteamLaunchPlan{SteamLaunchStrategy::Launch, app_id, {}});
}

Result<SteamLaunchResult> connect_steam_game_blocking(SteamPlatform& platform, SteamInventoryCache& cache,
                                                      SteamConnectRequest request) {
  // Validation precedes the scan, so a bad request costs no disk work. From here on the plan's
  // AppID is used, not the request's.
  auto plan = validate_connect_request(request);
  if (!plan) return fail(plan.error());
  const SteamLocalInventory inventory = scan_steam_inventory(platform, cache, true);
  if (auto ready = check_launch_ready(inventory, plan->app_id); !ready) return fail(ready.error());
  return start_steam(platform, *plan);
}

}  // namespace quillora::steam
