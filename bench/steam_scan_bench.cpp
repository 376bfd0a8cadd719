// Scans a generated Steam tree (5 libraries, 2,000 manifests) cold and warm, and parses large VDF
// files, printing times and throughput. Usage: steam_scan_bench [repetitions]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "steam/inventory.hpp"
#include "steam/platform_linux.hpp"
#include "steam/vdf.hpp"

using namespace quillora::steam;
using Clock = std::chrono::steady_clock;

namespace {

// Answers HOME alone and reports every other variable as unset, so whatever the scan looks up
// through its Env leads to the generated tree and not to the settings of the user running the
// bench.
class HomeEnv final : public Env {
 public:
  explicit HomeEnv(std::string home) : home_(std::move(home)) {}
  std::optional<std::string> get(std::string_view name) const override {
    if (name == "HOME") return home_;
    return std::nullopt;
  }

 private:
  std::string home_;
};

// Fills the launcher's place in SteamPlatform. A spawn answers with an error and starts no
// process.
class NoLauncher final : public quillora::platform::DetachedSpawner {
 public:
  quillora::Result<void> spawn_detached(const std::vector<std::string>&, const std::string&) override {
    return quillora::fail("not used");
  }
};
// Fills the opener's place in the same way, answering 0 without opening anything.
class NoOpener final : public quillora::platform::UrlOpener {
 public:
  int open(const std::string&) override { return 0; }
};

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so it is flushed and closed before the function returns and the scan can read the
// file at once.
void write(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// Builds one app's manifest with three depots numbered id + 1 to id + 3. The caller steps ids by
// 10, so these never meet another app's id: app 10 has depots 11, 12 and 13, and the next app is
// 20.
std::string manifest(uint32_t id) {
  std::string m = "\"AppState\"\n{\n";
  m += "\t\"appid\"\t\t\"" + std::to_string(id) + "\"\n\t\"universe\"\t\t\"1\"\n";
  m += "\t\"name\"\t\t\"Generated Game " + std::to_string(id) + "\"\n\t\"StateFlags\"\t\t\"4\"\n";
  m += "\t\"installdir\"\t\t\"Generated Game " + std::to_string(id) + "\"\n";
  m += "\t\"LastUpdated\"\t\t\"1700000000\"\n\t\"SizeOnDisk\"\t\t\"123456789\"\n\t\"buildid\"\t\t\"1234567\"\n";
  m += "\t\"InstalledDepots\"\n\t{\n";
  for (int d = 1; d <= 3; ++d)
    m += "\t\t\"" + std::to_string(id + static_cast<uint32_t>(d)) +
         "\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"7890123456789012345\"\n\t\t\t\"size\"\t\t\"41152263\"\n\t\t}\n";
  m += "\t}\n\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n}\n";
  return m;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Prints the best of the parses, or one failure line if the read or a parse fails; the caller then
// goes on with its next file.
void parse_file(const FileSystem& fs, const std::string& label, const std::string& path, int reps) {
  const auto bytes = std::filesystem::file_size(path);
  double best = 1e300;
  size_t nodes = 0;
  // The file is read once, outside the timed region: only the reader is timed.
  auto text = read_vdf_file(fs, path, kLibraryIndexCap);
  if (!text.ok()) {
    std::printf("%-28s failed: %s\n", label.c_str(), text.error().c_str());
    return;
  }
  for (int r = 0; r < reps; ++r) {
    // The reader takes its text by move, so each repetition needs a new copy, made before the
    // clock starts.
    std::string copy = *text;  // handed over as the program hands over a file it has read
    const auto start = Clock::now();
    auto doc = tokenize_vdf(std::move(copy));
    const double t = ms_since(start);
    if (!doc.ok()) {
      std::printf("%-28s failed: %s\n", label.c_str(), doc.error().c_str());
      return;
    }
    // Counts only the entries directly under the first top-level key, not those nested deeper.
    nodes = doc->front().value.is_object() ? doc->front().value.object().size() : 0;
    best = std::min(best, t);
  }
  // A megabyte is 1,000,000 bytes here and the time is turned into seconds: 8 MB in 20 ms prints
  // as 400 MB/s.
  std::printf("%-28s %8.2f MB  %8.2f ms  %8.1f MB/s  (%zu entries)\n", label.c_str(), static_cast<double>(bytes) / 1e6,
              best, static_cast<double>(bytes) / 1e6 / (best / 1e3), nodes);
}

}  // namespace

// The steps depend on their order: the tree must be on disk before the first scan, and that scan
// must meet an empty cache, which the later scans then share.
int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string pattern = (std::filesystem::temp_directory_path() / "quillora-steam-bench-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so the path is taken from it only after
  // this call succeeds.
  if (!mkdtemp(pattern.data())) return 1;
  const std::filesystem::path home = pattern;
  const std::filesystem::path root = home / ".local/share/Steam";

  // 5 libraries (the Steam folder and four more), 400 manifests each.
  write(root / "steam.sh", "#!/bin/sh\n");
  // Entry 0 is the Steam folder itself; the loop below adds entries 1 to 4, so the index names the
  // same five folders that receive manifests.
  std::string index = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + root.string() + "\"\n\t}\n";
  std::vector<std::filesystem::path> libraries = {root};
  for (int l = 1; l <= 4; ++l) {
    libraries.push_back(home / ("Library" + std::to_string(l)));
    index += "\t\"" + std::to_string(l) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries.back().string() + "\"\n\t}\n";
  }
  index += "}\n";
  write(root / "steamapps/libraryfolders.vdf", index);
  uint64_t manifest_bytes = 0;
  uint32_t id = 10;
  for (const auto& library : libraries) {
    // The id is not reset between libraries, so the ids run from 10 to 20,000 and no app appears
    // in two libraries.
    for (int i = 0; i < 400; ++i, id += 10) {
      const std::string m = manifest(id);
      manifest_bytes += m.size();
      write(library / "steamapps" / ("appmanifest_" + std::to_string(id) + ".acf"), m);
    }
  }

  HomeEnv env(home.string());
  LinuxFileSystem fs;
  LinuxRegistry registry(env, fs);
  NoLauncher launcher;
  NoOpener opener;
  SteamPlatform platform{registry, env, fs, posix_path_rules(), launcher, opener};
  SteamInventoryCache cache;

  std::printf("Steam tree: 5 libraries, 2000 manifests, %.2f MB of manifests\n",
              static_cast<double>(manifest_bytes) / 1e6);
  // Only the inventory cache is cold here. The files were written moments ago, so the system may
  // still hold them in memory.
  auto start = Clock::now();
  auto inventory = scan_steam_inventory(platform, cache, false);
  double cold = ms_since(start);
  std::printf("%-28s %8.2f ms  %8.1f MB/s  (%zu games, %zu warnings)\n", "first scan (empty cache)", cold,
              static_cast<double>(manifest_bytes) / 1e6 / (cold / 1e3), inventory.games.size(),
              inventory.warnings.size());
  double best_rescan = 1e300;
  for (int r = 0; r < reps; ++r) {
    start = Clock::now();
    scan_steam_inventory(platform, cache, true);
    best_rescan = std::min(best_rescan, ms_since(start));
  }
  std::printf("%-28s %8.2f ms  %8.1f MB/s\n", "rescan (refresh, best)", best_rescan,
              static_cast<double>(manifest_bytes) / 1e6 / (best_rescan / 1e3));
  double best_cached = 1e300;
  // A cached read is short, so it gets twenty times the repetitions: the default 5 gives 100 reads
  // to take the best from.
  for (int r = 0; r < reps * 20; ++r) {
    start = Clock::now();
    scan_steam_inventory(platform, cache, false);
    best_cached = std::min(best_cached, ms_since(start));
  }
  std::printf("%-28s %8.3f ms\n", "cached read (best)", best_cached);

  // Large VDF files: a library index near the 8 MiB cap, and one dense with small tokens.
  std::string big = "\"libraryfolders\"\n{\n";
  // The size is tested before each entry of roughly 1 KB, so the text ends just past 8,000,000
  // bytes and stays below 8 MiB (8,388,608). The labels add escaped quotes and backslashes to the
  // long plain paths.
  for (int i = 0; big.size() < 8'000'000; ++i)
    big += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary/" + std::string(900, 'x') +
           "\"\n\t\t\"label\"\t\t\"\\\"quoted\\\" \\\\ label\"\n\t}\n";
  big += "}\n";
  write(home / "big.vdf", big);
  std::string dense = "\"apps\"\n{\n";
  for (int i = 0; i < 124000; ++i) dense += "\t\"" + std::to_string(i) + "\"\t\"" + std::to_string(i * 7) + "\"\n";
  dense += "}\n";
  write(home / "dense.vdf", dense);
  parse_file(fs, "large index (long texts)", (home / "big.vdf").string(), reps);
  parse_file(fs, "dense (248,002 tokens)", (home / "dense.vdf").string(), reps);

  std::error_code ec;
  // With an error code passed in, a folder that cannot be removed does not throw and the bench
  // still ends normally.
  std::filesystem::remove_all(home, ec);
  return 0;
}
