// The JSON forms of the Steam records, keys in their specified order.
#include "steam/api.hpp"

namespace quillora::steam {

// ordered_json writes keys in the order they are first assigned, so moving one of these lines
// changes the JSON text.
nlohmann::ordered_json to_json(const SteamLaunchResult& r) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["appId"] = r.app_id;
  out["strategy"] = r.strategy;
  out["handoffRequested"] = r.handoff_requested;
  return out;
}

nlohmann::ordered_json to_json(const std::optional<SteamRunningGame>& g) {
  // With no game the whole value is JSON null, not an object with empty fields.
  if (!g) return nullptr;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["appId"] = g->app_id;
  out["name"] = g->name;
  return out;
}

nlohmann::ordered_json to_json(const SteamLocalInventory& inv) {
  // Made as an array from the start, so an inventory without games gives [] and not null.
  nlohmann::ordered_json games = nlohmann::ordered_json::array();
  for (const auto& g : inv.games) {
    nlohmann::ordered_json game = nlohmann::ordered_json::object();
    game["appId"] = g.app_id;
    game["name"] = g.name;
    game["sizeOnDiskBytes"] = g.size_on_disk_bytes;
    // The key is written in both cases: a stored 0 comes out as 0, and null stands for an empty
    // optional.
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
