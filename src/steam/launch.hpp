#pragma once
// Launch readiness and the ways Steam is asked to start a game.
#include <string>
#include <string_view>
#include <vector>

#include "steam/connect.hpp"
#include "steam/inventory.hpp"

namespace quillora::steam {

// The launcher's arguments and the fall-back steam:// URL of a validated plan.
std::vector<std::string> launch_arguments(const SteamLaunchPlan& plan);
std::string fallback_url(const SteamLaunchPlan& plan);

// A Steam folder inside the Flatpak's data (~/.var/app/com.valvesoftware.Steam/...).
bool is_flatpak_steam_root(std::string_view root);

Result<void> check_launch_ready(const SteamLocalInventory& inventory, uint32_t app_id);
Result<SteamLaunchResult> start_steam(SteamPlatform& platform, const SteamLaunchPlan& plan);

}  // namespace quillora::steam
