/*
 * Supplies the registry, environment, file system, launcher and URL opener that the Steam tests
 * plug into a SteamPlatform. Windows cases run wholly in memory, with FakeFileSystem answering
 * from sets of paths. Linux cases pair the same fake registry and environment with real files
 * under a temporary folder. A test fills the fakes, calls the code under test through the
 * platform, then reads back what was recorded.
 */
#pragma once
// Fakes of the Steam platform seam and a temporary folder for file-system tests.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

#include "../temp_dir.hpp"
#include "steam/inventory.hpp"
#include "steam/platform.hpp"
#include "steam/platform_linux.hpp"
#include "steam/text.hpp"

namespace quillora::steam::testing {

using quillora::test_files::read_text;
using quillora::test_files::TempDir;

// Stores the text as UTF-16LE plus the two zero bytes of its terminator, which the decoder has to
// strip again.
inline RegistryValue reg_sz(const std::string& text, RegistryType type = RegistryType::String) {
  return {type, utf8_to_utf16le(text) + std::string(2, '\0')};
}
// Writes the lowest byte first, so 1 becomes 01 00 00 00.
inline RegistryValue reg_dword(uint32_t v) {
  std::string d(4, '\0');
  for (int i = 0; i < 4; ++i) d[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return {RegistryType::Dword, d};
}

// Key paths and value names are lower-cased both when stored and when looked up, so lookups ignore
// ASCII case as the Windows registry does.
class FakeRegistry final : public Registry {
 public:
  using Values = std::map<std::string, RegistryValue>;
  void set(RegistryRoot root, const std::string& path, const std::string& name, RegistryValue value) {
    keys_[{root, ascii_lower(path)}][ascii_lower(name)] = std::move(value);
  }
  // Indexing the map creates the key with no values: open succeeds and each query gives nullopt.
  void add_key(RegistryRoot root, const std::string& path) { keys_[{root, ascii_lower(path)}]; }
  // Counts calls to open, including those that find no key, so a test can prove that a cached read
  // did no search. It is mutable because open is const, and has no lock, so read it after scanning
  // threads have joined.
  mutable int opens = 0;
  std::unique_ptr<RegistryKey> open(RegistryRoot root, std::string_view path) const override {
    ++opens;
    auto it = keys_.find({root, ascii_lower(path)});
    if (it == keys_.end()) return nullptr;
    // The key gets its own copy of the values, so a later set does not change a key that is
    // already open.
    return std::make_unique<Key>(it->second);
  }

 private:
  class Key final : public RegistryKey {
   public:
    explicit Key(Values values) : values_(std::move(values)) {}
    std::optional<RegistryValue> query(std::string_view name) const override {
      auto it = values_.find(ascii_lower(name));
      if (it == values_.end()) return std::nullopt;
      return it->second;
    }

   private:
    Values values_;
  };
  std::map<std::pair<RegistryRoot, std::string>, Values> keys_;
};

class FakeEnv final : public Env {
 public:
  std::map<std::string, std::string> vars;
  std::optional<std::string> get(std::string_view name) const override {
    // Names must match exactly, case included. A variable set to "" is returned as "" and is not
    // treated as missing.
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
};

// Existence answers for Windows-style paths; nothing can be opened or listed.
class FakeFileSystem final : public FileSystem {
 public:
  // Paths are compared as plain text, so case and slash direction must match what the code under
  // test builds.
  std::set<std::string> files, dirs;
  Result<std::unique_ptr<OpenFile>> open_no_follow(const std::string&) const override { return fail("absent"); }
  bool metadata_readable(const std::string& p) const override { return files.count(p) || dirs.count(p); }
  bool is_file(const std::string& p) const override { return files.count(p) > 0; }
  bool is_dir(const std::string& p) const override { return dirs.count(p) > 0; }
  std::optional<std::vector<DirEntry>> list(const std::string&, size_t) const override { return std::nullopt; }
  // A valid Windows installation at `root`.
  void install(const std::string& root) {
    files.insert(windows_path_rules().join(root, "steam.exe"));
    dirs.insert(windows_path_rules().join(root, "steamapps"));
  }
};

struct SpawnCall {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
};

class RecordingLauncher final : public quillora::platform::DetachedSpawner {
 public:
  std::vector<SpawnCall> calls;
  std::optional<std::string> failure;  // an error-kind text to answer
  std::function<void()> before;        // runs at the start of each spawn
  Result<void> spawn_detached(const std::vector<std::string>& argv, const std::string& cwd) override {
    // Runs before the call is recorded, so the hook sees the calls made earlier but not this one.
    if (before) before();
    // at(0) throws on an empty argv before begin() + 1 is formed. The call is recorded even when a
    // failure is returned next.
    calls.push_back({argv.at(0), {argv.begin() + 1, argv.end()}, cwd});
    if (failure) return fail(*failure);
    return {};
  }
};

class RecordingOpener final : public quillora::platform::UrlOpener {
 public:
  std::vector<std::string> urls;
  int answer = 42;
  int open(const std::string& url) override {
    urls.push_back(url);
    return answer;
  }
};

// A Linux-style Steam installation rooted at `root`: steam.sh and steamapps.
inline void make_linux_install(const TempDir& dir, const std::string& rel_root) {
  dir.write(rel_root + "/steam.sh", "#!/bin/sh\n");
  dir.mkdir(rel_root + "/steamapps");
}

// The name is written without escaping, so it must not hold quotes or backslashes. extra goes
// inside the AppState braces, and the default flags "4" read as fully installed.
inline std::string manifest(uint32_t app_id, const std::string& name, const std::string& state_flags = "4",
                            const std::string& extra = "") {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(app_id) + "\"\n\t\"name\"\t\t\"" + name +
         "\"\n\t\"StateFlags\"\t\t\"" + state_flags + "\"\n" + extra + "}\n";
}

// A real file system (or one passing through to it) under a temp folder with a fake registry and environment.
template <typename Fs>
struct BasicTreePlatform {
  FakeRegistry registry;
  FakeEnv env;
  Fs fs;
  RecordingLauncher launcher;
  RecordingOpener opener;
  SteamPlatform platform{registry, env, fs, posix_path_rules(), launcher, opener};
  void set_steam_path(const std::string& root) {
    registry.set(RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath", reg_sz(root));
  }
};
using TreePlatform = BasicTreePlatform<LinuxFileSystem>;

// A Steam folder "Steam" under a temp folder, found through SteamPath.
template <typename Fs = LinuxFileSystem>
struct BasicSteamTree {
  // dir must stay ahead of root, which is built from its path during member initialisation.
  TempDir dir;
  BasicTreePlatform<Fs> p;
  SteamInventoryCache cache;
  std::string root = dir / "Steam";
  BasicSteamTree() {
    make_linux_install(dir, "Steam");
    p.set_steam_path(root);
  }
  // Writes the manifest but does not list the library. For a folder other than "Steam", a test
  // also has to name it in libraryfolders.vdf.
  void game(const std::string& library_rel, uint32_t id, const std::string& name, const std::string& flags = "4") {
    dir.write(library_rel + "/steamapps/appmanifest_" + std::to_string(id) + ".acf", manifest(id, name, flags));
  }
};

}  // namespace quillora::steam::testing
