#pragma once
// Finding the Steam directory.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "steam/platform.hpp"

namespace quillora::steam {

// A string value (REG_SZ, REG_EXPAND_SZ unexpanded, REG_MULTI_SZ with inner NULs as line feeds).
std::optional<std::string> read_registry_string(const RegistryKey& key, std::string_view name);

// Registry candidates, then the platform's fall-back folders, in order.
std::vector<std::string> steam_root_candidates(const SteamPlatform& platform);
std::optional<std::string> pick_steam_root(const SteamPlatform& platform, const std::vector<std::string>& candidates);
std::optional<std::string> find_steam_root(const SteamPlatform& platform);

// Absolute and not a share or device path (steps shared with the library index).
bool is_acceptable_root_text(const PathRules& paths, std::string_view path);

}  // namespace quillora::steam
