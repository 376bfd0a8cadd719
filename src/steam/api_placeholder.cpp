// Placeholder until the Steam integration lands: every body answers that it is not built.
#include "steam/api.hpp"

namespace quillora::steam {

namespace {
constexpr const char* kNotBuilt = "Steam integration is not available in this build yet";
}

// No input succeeds here: a value that is not an object gets the type error, and an object gets
// the not-built error without its fields being looked at.
Result<SteamConnectRequest> read_connect_request(const nlohmann::json& value) {
  if (!value.is_object()) return fail("invalid type: expected struct SteamConnectRequest");
  return fail(kNotBuilt);
}
Result<SteamLaunchResult> launch_steam_app_blocking(uint32_t) { return fail(kNotBuilt); }
Result<SteamLaunchResult> connect_steam_game_blocking(SteamConnectRequest) { return fail(kNotBuilt); }
std::optional<SteamRunningGame> find_running_steam_game() { return std::nullopt; }
// The flag is ignored. The result keeps the record's defaults, so supported is true,
// installation_detected false and games empty; the warning alone tells that nothing was scanned.
SteamLocalInventory scan_steam_inventory(bool) {
  SteamLocalInventory inventory;
  inventory.warnings.push_back("steam_integration_not_built");
  return inventory;
}

nlohmann::ordered_json to_json(const SteamLaunchResult& r) {
  // A braced list whose elements are all pairs starting with a string becomes an object, with its
  // keys in the order written.
  return {{"appId", r.app_id}, {"strategy", r.strategy}, {"handoffRequested", r.handoff_requested}};
}
nlohmann::ordered_json to_json(const std::optional<SteamRunningGame>& g) {
  if (!g) return nullptr;
  return {{"appId", g->app_id}, {"name", g->name}};
}
nlohmann::ordered_json to_json(const SteamLocalInventory& inv) {
  nlohmann::ordered_json games = nlohmann::ordered_json::array();
  for (const auto& g : inv.games)
    games.push_back({{"appId", g.app_id},
                     {"name", g.name},
                     {"sizeOnDiskBytes", g.size_on_disk_bytes},
                     {"lastUpdatedEpochSeconds", g.last_updated_epoch_seconds},
                     {"fullyInstalled", g.fully_installed}});
  return {{"supported", inv.supported},
          {"installationDetected", inv.installation_detected},
          {"games", games},
          {"warnings", inv.warnings}};
}

}  // namespace quillora::steam
