/*
 * Finds the Steam directory by gathering candidate paths and testing them in order. Candidates
 * come from the current user's registry key, then the machine's keys, then the platform's
 * fall-back folders, and the first that passes the text and file checks wins. The registry, file
 * system, path rules and environment are all reached through the SteamPlatform passed in. No
 * failure is reported: a missing key or value adds no candidate, and no match gives an empty
 * result.
 */
#include "steam/discovery.hpp"

#include "steam/text.hpp"

namespace quillora::steam {

std::optional<std::string> read_registry_string(const RegistryKey& key, std::string_view name) {
  auto value = key.query(name);
  if (!value) return std::nullopt;
  const bool multi = value->type == RegistryType::MultiString;
  if (value->type != RegistryType::String && value->type != RegistryType::ExpandString && !multi) return std::nullopt;
  // Trailing NULs go before inner ones are replaced, so a multi-string "a\0b\0\0" becomes "a\nb"
  // without line feeds at its end.
  std::string text = utf16le_to_utf8(value->data);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (multi)
    for (char& c : text)
      if (c == '\0') c = '\n';
  return text;
}

std::vector<std::string> steam_root_candidates(const SteamPlatform& platform) {
  std::vector<std::string> candidates;
  if (auto key = platform.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam")) {
    if (auto path = read_registry_string(*key, "SteamPath")) candidates.push_back(*path);
    // This value names a file, so its parent folder is the candidate.
    if (auto exe = read_registry_string(*key, "SteamExe"))
      if (auto parent = platform.paths.parent(*exe)) candidates.push_back(*parent);
  }
  for (const char* path :
       {"Software\\Valve\\Steam", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam"}) {
    if (auto key = platform.registry.open(RegistryRoot::LocalMachine32, path)) {
      for (const char* name : {"InstallPath", "InstallLocation"})
        if (auto text = read_registry_string(*key, name)) candidates.push_back(*text);
    }
  }
  for (auto& fallback : platform.paths.fallback_candidates(platform.env)) candidates.push_back(std::move(fallback));
  return candidates;
}

bool is_acceptable_root_text(const PathRules& paths, std::string_view path) {
  // "/" counts like "\" in the share test: //server/share is a share however it is written.
  return paths.is_absolute(path) && !paths.starts_with_two_separators(path);
}

std::optional<std::string> pick_steam_root(const SteamPlatform& platform, const std::vector<std::string>& candidates) {
  for (const auto& candidate : candidates) {
    // The text is tested first, so a share path is dropped before any file check is made on it.
    if (!is_acceptable_root_text(platform.paths, candidate)) continue;
    if (!platform.fs.is_file(platform.paths.join(candidate, platform.paths.launcher_name()))) continue;
    // Both the launcher file and the steamapps folder must be there; a folder left with just one
    // of them is passed over.
    if (!platform.fs.is_dir(platform.paths.join(candidate, "steamapps"))) continue;
    return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> find_steam_root(const SteamPlatform& platform) {
  return pick_steam_root(platform, steam_root_candidates(platform));
}

}  // namespace quillora::steam
