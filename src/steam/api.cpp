// The bodies the command dispatcher calls, over the Linux platform and the process-wide cache.
#include "steam/api.hpp"

#include "steam/inventory.hpp"
#include "steam/launch.hpp"
#include "steam/platform_linux.hpp"

namespace quillora::steam {

Result<SteamLaunchResult> launch_steam_app_blocking(uint32_t app_id) {
  return launch_steam_app_blocking(linux_steam_platform(), process_inventory_cache(), app_id);
}

Result<SteamLaunchResult> connect_steam_game_blocking(SteamConnectRequest request) {
  return connect_steam_game_blocking(linux_steam_platform(), process_inventory_cache(), std::move(request));
}

std::optional<SteamRunningGame> find_running_steam_game() {
  return find_running_steam_game(linux_steam_platform(), process_inventory_cache());
}

SteamLocalInventory scan_steam_inventory(bool refresh) {
  return scan_steam_inventory(linux_steam_platform(), process_inventory_cache(), refresh);
}

nlohmann::ordered_json to_json(const SteamLaunchResult& r) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["appId"] = r.app_id;
  out["strategy"] = r.strategy;
  out["handoffRequested"] = r.handoff_requested;
  return out;
}

nlohmann::ordered_json to_json(const std::optional<SteamRunningGame>& g) {
  if (!g) return nullptr;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["appId"] = g->app_id;
  out["name"] = g->name;
  return out;
}

nlohmann::ordered_json to_json(const SteamLocalInventory& inv) {
  nlohmann::ordered_json games = nlohmann::ordered_json::array();
  for (const auto& g : inv.games) {
    nlohmann::ordered_json game = nlohmann::ordered_json::object();
    game["appId"] = g.app_id;
    game["name"] = g.name;
    game["sizeOnDiskBytes"] = g.size_on_disk_bytes;
    if (g.last_updated_epoch_seconds)
      game["lastUpdatedEpochSeconds"] = *g.last_updated_epoch_seconds;
    else
      game["lastUpdatedEpochSeconds"] = nullptr;
    game["fullyInstalled"] = g.fully_installed;
    games.push_back(std::move(game));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["supported"] = inv.supported;
  out["installationDetected"] = inv.installation_detected;
  out["games"] = std::move(games);
  out["warnings"] = inv.warnings;
  return out;
}

}  // namespace quillora::steam
