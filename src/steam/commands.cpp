/*
 * Runs the blocking Steam bodies on the platform and cache of the Steam passed in, and wraps what
 * they give as JSON success replies or, for launch and connect, failure replies with the error
 * text.
 */
#include "steam/commands.hpp"

#include "steam/inventory.hpp"
#include "steam/platform_linux.hpp"

namespace quillora::steam {

namespace {

CommandReply answer(const Result<SteamLaunchResult>& r) {
  return r ? CommandReply::success(to_json(*r)) : CommandReply::failure(r.error());
}

}  // namespace

Steam& linux_steam() {
  // Built once, on the first call; it holds references, so all callers share one platform and one
  // cache.
  static Steam steam{linux_steam_platform(), process_inventory_cache()};
  return steam;
}

CommandReply launch_command(Steam& steam, uint32_t app_id) {
  return answer(launch_steam_app_blocking(steam.platform, steam.cache, app_id));
}

CommandReply connect_command(Steam& steam, const SteamConnectRequest& request) {
  return answer(connect_steam_game_blocking(steam.platform, steam.cache, request));
}

CommandReply running_game_command(Steam& steam) {
  // Finding no running game is a success whose value is null.
  return CommandReply::success(to_json(find_running_steam_game(steam.platform, steam.cache)));
}

CommandReply inventory_command(Steam& steam, bool refresh) {
  return CommandReply::success(to_json(scan_steam_inventory(steam.platform, steam.cache, refresh)));
}

}  // namespace quillora::steam
