/*
 * Builds the list of locally installed Steam games and keeps it in a cache. A scan finds the Steam
 * root, reads the library index for further library folders, and reads the app manifests in each
 * library's steamapps folder. Damaged files do not stop it: they are skipped and reported as
 * warnings. The games are then made unique by AppID and sorted by name. The cache's mutex guards
 * the stored inventory and is held for the whole scan.
 */
#include "steam/inventory.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "steam/discovery.hpp"
#include "steam/text.hpp"
#include "steam/vdf.hpp"

namespace quillora::steam {

SteamInventoryCache& process_inventory_cache() {
  static SteamInventoryCache cache;
  return cache;
}

namespace {

bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

}  // namespace

LibraryFolders collect_library_folders(const SteamPlatform& platform, const std::string& steam_root) {
  LibraryFolders result;
  // The root goes in first and stays first, so it is kept even when the index is absent or
  // malformed.
  result.paths.push_back(steam_root);
  const auto& paths = platform.paths;
  const std::string index = paths.join(paths.join(steam_root, "steamapps"), "libraryfolders.vdf");
  // An index whose metadata cannot be read is treated as absent: the root alone is returned,
  // without the malformed mark.
  if (!platform.fs.metadata_readable(index)) return result;
  auto text = read_vdf_file(platform.fs, index, kLibraryIndexCap);
  if (!text) {
    result.index_malformed = true;
    return result;
  }
  auto doc = tokenize_vdf(std::move(*text));
  if (!doc) {
    result.index_malformed = true;
    return result;
  }
  // Without a "libraryfolders" key the document's top-level pairs are taken as the entries. If the
  // key is there but holds text, there are no entries.
  const VdfObject* entries = &doc->pairs();
  static const VdfObject kNone;
  if (const VdfValue* folders = vdf_get_ignore_case(*doc, "libraryfolders"))
    entries = folders->is_object() ? &folders->object() : &kNone;
  std::vector<std::string> accepted;
  for (const auto& entry : *entries) {
    if (accepted.size() >= kLibraryLimit) break;
    // Library entries have numeric keys; pairs with other keys are passed over.
    if (!parse_strict_u32(entry.key)) continue;
    std::optional<std::string_view> path;
    // Two forms are read: "1" "/games", with the path as the value itself, and "1" { "path"
    // "/games" }.
    if (entry.value.is_text()) {
      path = entry.value.text();
    } else if (const VdfValue* p = vdf_get_ignore_case(entry.value, "path"); p && p->is_text()) {
      path = p->text();
    }
    if (!path || is_blank(*path)) continue;
    if (!is_acceptable_root_text(paths, *path)) continue;
    accepted.emplace_back(*path);
  }
  result.paths.insert(result.paths.end(), accepted.begin(), accepted.end());
  // The index may list the root again, and duplicates are dropped here. The root and kLibraryLimit
  // accepted paths can make one too many, hence the cut below.
  dedupe_paths_case_insensitive(result.paths);
  if (result.paths.size() > kLibraryLimit) result.paths.resize(kLibraryLimit);
  return result;
}

std::optional<uint32_t> manifest_app_id(std::string_view file_name) {
  const std::string name = ascii_lower(file_name);
  constexpr std::string_view prefix = "appmanifest_";
  constexpr std::string_view suffix = ".acf";
  // Equal length is refused too, because it would leave no room for a digit. "appmanifest_440.acf"
  // leaves "440".
  if (name.size() <= prefix.size() + suffix.size()) return std::nullopt;
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return std::nullopt;
  const std::string_view digits =
      std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  auto id = parse_strict_u32(digits);
  // Zero is refused, so an AppID from a file name is always positive.
  if (!id || *id == 0) return std::nullopt;
  return id;
}

std::optional<std::string> clean_manifest_name(std::string_view text) {
  // The check for an empty name comes after cleaning, so a name of nothing but white space is
  // refused.
  std::string name = strip_control_chars(trim_unicode_white_space(text), kNameChars);
  if (name.empty()) return std::nullopt;
  return name;
}

Result<SteamLocalGame> read_app_manifest(const FileSystem& fs, const std::string& path, uint32_t app_id) {
  auto text = read_vdf_file(fs, path, kManifestCap);
  if (!text) return fail(text.error());
  auto doc = tokenize_vdf(std::move(*text));
  if (!doc) return fail(doc.error());
  const VdfValue* state = vdf_get_ignore_case(*doc, "AppState");
  if (!state) return fail("manifest has no AppState object");
  // An empty AppState gets the same error as one without an appid.
  if (!state->is_object() || state->object().empty()) return fail("manifest has no AppID");
  const VdfValue* id = vdf_get_ignore_case(*state, "appid");
  if (!id || !id->is_text()) return fail("manifest has no AppID");
  auto parsed = parse_strict_u32(id->text());
  if (!parsed) return fail("manifest AppID is invalid");
  // The file name and the content must agree; a manifest copied under another number is refused.
  if (*parsed != app_id) return fail("manifest AppID does not match its filename");
  const VdfValue* raw_name = vdf_get_ignore_case(*state, "name");
  if (!raw_name || !raw_name->is_text()) return fail("manifest game name is invalid");
  auto name = clean_manifest_name(raw_name->text());
  if (!name) return fail("manifest game name is invalid");
  auto number = [&](std::string_view key) -> std::optional<uint64_t> {
    const VdfValue* v = vdf_get_ignore_case(*state, key);
    if (!v || !v->is_text()) return std::nullopt;
    return parse_strict_u64(v->text());
  };
  SteamLocalGame game;
  game.app_id = app_id;
  game.name = std::move(*name);
  // A missing or unreadable size counts as 0, while a missing date stays empty and can be told
  // apart from 0.
  game.size_on_disk_bytes = number("SizeOnDisk").value_or(0);
  game.last_updated_epoch_seconds = number("LastUpdated");
  // Tests one bit whatever the others are: 6 & 4 is 4, so installed; 2 & 4 is 0, so not.
  game.fully_installed = (number("StateFlags").value_or(0) & 4) != 0;
  return game;
}

void dedupe_paths_case_insensitive(std::vector<std::string>& paths) {
  std::set<std::string> seen;
  std::vector<std::string> kept;
  kept.reserve(paths.size());
  for (auto& path : paths)
    if (seen.insert(full_lower_case(path)).second) kept.push_back(std::move(path));
  paths = std::move(kept);
}

bool steam_game_order(const SteamLocalGame& a, const SteamLocalGame& b) {
  const std::string la = full_lower_case(a.name);
  const std::string lb = full_lower_case(b.name);
  // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
  const int c = la.compare(lb);
  // The AppID decides between names that are equal in lower case, so the order does not depend on
  // the scan.
  if (c != 0) return c < 0;
  return a.app_id < b.app_id;
}

namespace {

SteamLocalInventory scan(const SteamPlatform& platform) {
  SteamLocalInventory inventory;
  inventory.supported = true;
  auto root = find_steam_root(platform);
  if (!root) {
    inventory.installation_detected = false;
    return inventory;
  }
  // A set holds each warning once and gives them in alphabetical order.
  std::set<std::string> warnings;
  const LibraryFolders libraries = collect_library_folders(platform, *root);
  if (libraries.index_malformed) warnings.insert("library_index_malformed");
  std::vector<SteamLocalGame> games;
  std::set<uint32_t> seen;
  size_t malformed = 0;
  for (const auto& library : libraries.paths) {
    const std::string steamapps = platform.paths.join(library, "steamapps");
    auto listing = platform.fs.list(steamapps, kEntriesPerLibrary);
    // A library that cannot be listed, such as one on a missing drive, is skipped without a
    // warning.
    if (!listing) continue;
    for (const auto& entry : *listing) {
      if (entry.error || entry.is_dir || entry.is_link) continue;
      // A name that is not UTF-8 counts as malformed even though it is not yet known to be a
      // manifest; other files that are not manifests are skipped uncounted.
      if (!is_valid_utf8(entry.name)) {
        ++malformed;
        continue;
      }
      auto app_id = manifest_app_id(entry.name);
      if (!app_id) continue;
      auto game = read_app_manifest(platform.fs, platform.paths.join(steamapps, entry.name), *app_id);
      if (!game) {
        ++malformed;
        continue;
      }
      // When two libraries hold the same AppID, the one listed first wins, which puts the Steam
      // root ahead of the others.
      if (seen.insert(game->app_id).second) games.push_back(std::move(*game));
    }
  }
  if (malformed > 0) warnings.insert("some_manifests_malformed");
  // Sort on precomputed keys: the lower-case form is costly to build per comparison.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(games.size());
  for (size_t i = 0; i < games.size(); ++i) keys.emplace_back(full_lower_case(games[i].name), i);
  // The order is that of steam_game_order. The comparison reads AppIDs through the stored indexes,
  // so games must stay in place until sorting is done.
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
    const int c = x.first.compare(y.first);
    if (c != 0) return c < 0;
    return games[x.second].app_id < games[y.second].app_id;
  });
  inventory.installation_detected = true;
  inventory.games.reserve(games.size());
  // Each index occurs once in keys, so no game is moved from twice.
  for (const auto& [key, index] : keys) inventory.games.push_back(std::move(games[index]));
  inventory.warnings.assign(warnings.begin(), warnings.end());
  return inventory;
}

}  // namespace

SteamLocalInventory scan_steam_inventory(const SteamPlatform& platform, SteamInventoryCache& cache, bool refresh) {
  // Held during the scan as well: a second caller waits and, unless it asks for a refresh, gets
  // the stored result instead of scanning again.
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!refresh && cache.inventory) return *cache.inventory;
  SteamLocalInventory inventory = scan(platform);
  // A result without a Steam installation is stored too, so a later installation shows up only
  // after a refresh.
  cache.inventory = inventory;
  return inventory;
}

}  // namespace quillora::steam
