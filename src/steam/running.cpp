/*
 * Finds a running game by going through the local inventory and reading each fully installed
 * game's "Running" value from the current user's registry. The first nonzero value in inventory
 * order ends the search.
 */
#include "steam/inventory.hpp"

namespace quillora::steam {

namespace {

// A REG_DWORD (little-endian) or REG_DWORD_BIG_ENDIAN of exactly four bytes; anything else is no number.
std::optional<uint32_t> read_dword(const RegistryKey& key, std::string_view name) {
  auto value = key.query(name);
  if (!value || value->data.size() != 4) return std::nullopt;
  // The step through unsigned char prevents sign extension: byte 0x80 must become 128, not
  // 0xFFFFFF80, or the OR would spoil the higher bytes.
  const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(value->data[i])); };
  if (value->type == RegistryType::Dword) return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
  if (value->type == RegistryType::DwordBigEndian) return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  return std::nullopt;
}

}  // namespace

std::optional<SteamRunningGame> find_running_steam_game(const SteamPlatform& platform, SteamInventoryCache& cache) {
  // Passing false requests no refresh, so a cached inventory may serve here, unlike for a launch.
  const SteamLocalInventory inventory = scan_steam_inventory(platform, cache, false);
  for (const auto& game : inventory.games) {
    if (!game.fully_installed) continue;
    auto key = platform.registry.open(RegistryRoot::CurrentUser,
                                      "Software\\Valve\\Steam\\Apps\\" + std::to_string(game.app_id));
    if (!key) continue;
    auto running = read_dword(*key, "Running");
    // The number is already decoded, so the key can be released before the result is built.
    key.reset();
    // A missing or malformed value counts as not running, just like zero.
    if (running && *running != 0) return SteamRunningGame{game.app_id, game.name};
  }
  return std::nullopt;
}

}  // namespace quillora::steam
