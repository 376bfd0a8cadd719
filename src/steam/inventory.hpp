#pragma once
// Local game inventory: library folders, app manifests and the process-wide cache.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "steam/api.hpp"
#include "steam/platform.hpp"

namespace quillora::steam {

inline constexpr uint64_t kLibraryIndexCap = 8u * 1024 * 1024;
inline constexpr uint64_t kManifestCap = 2u * 1024 * 1024;
inline constexpr size_t kLibraryLimit = 64;
inline constexpr size_t kEntriesPerLibrary = 20000;
inline constexpr size_t kNameChars = 256;

// The last scan's answer; the lock is held from the cache test to the cache update.
class SteamInventoryCache {
 public:
  std::mutex mutex;
  std::optional<SteamLocalInventory> inventory;
};

SteamInventoryCache& process_inventory_cache();

struct LibraryFolders {
  std::vector<std::string> paths;  // the Steam directory first
  bool index_malformed = false;
};

LibraryFolders collect_library_folders(const SteamPlatform& platform, const std::string& steam_root);
Result<SteamLocalGame> read_app_manifest(const FileSystem& fs, const std::string& path, uint32_t app_id);
std::optional<std::string> clean_manifest_name(std::string_view text);
void dedupe_paths_case_insensitive(std::vector<std::string>& paths);
bool steam_game_order(const SteamLocalGame& a, const SteamLocalGame& b);
// The AppID of a manifest file name ("appmanifest_<digits>.acf", ASCII case folded), none otherwise.
std::optional<uint32_t> manifest_app_id(std::string_view file_name);

SteamLocalInventory scan_steam_inventory(const SteamPlatform& platform, SteamInventoryCache& cache, bool refresh);

}  // namespace quillora::steam
