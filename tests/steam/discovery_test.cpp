/*
 * Checks how a Steam folder is found on Windows, using an in-memory registry, environment and file
 * system. Registry values are decoded to text, turned into an ordered list of candidate folders,
 * and the first candidate that passes the path rules and looks like an installation is the answer.
 * The tests follow that path from the bottom up: path rules, registry decoding, the choice of a
 * root, and finally the bare candidate list.
 */
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "steam/discovery.hpp"

using namespace quillora::steam;
using namespace quillora::steam::testing;

namespace {

constexpr auto HKCU = RegistryRoot::CurrentUser;
constexpr auto HKLM = RegistryRoot::LocalMachine32;
const char* kSteamKey = "Software\\Valve\\Steam";
const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam";

// The fakes are declared before platform because members are initialised in declaration order and
// platform is built from them. Tests fill the fakes after construction, and the search sees those
// changes through platform.
struct WindowsPlatform {
  FakeRegistry registry;
  FakeEnv env;
  FakeFileSystem fs;
  RecordingLauncher launcher;
  RecordingOpener opener;
  SteamPlatform platform{registry, env, fs, windows_path_rules(), launcher, opener};
};

}  // namespace

// A root is acceptable when it is absolute and does not start with two separators. The two columns
// are separate because a share path counts as absolute and still has to be refused.
TEST(WindowsPathRules, AbsoluteShareJoinAndParent) {
  const PathRules& w = windows_path_rules();
  struct Case {
    std::string path;
    bool absolute;
    bool share;
  };
  const std::vector<Case> cases = {
      {"C:\\Steam", true, false},
      {"c:/program files (x86)/steam", true, false},
      {"C:Steam", false, false},
      {"\\Steam", false, false},
      {"Steam", false, false},
      {"", false, false},
      {"%ProgramFiles%\\Steam", false, false},
      {"\\\\server\\share\\Steam", true, true},
      {"//server/share/Steam", true, true},
      {"\\/server/share/Steam", true, true},
      {"\\\\?\\C:\\Steam", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w.is_absolute(c.path), c.absolute) << c.path;
    EXPECT_EQ(w.starts_with_two_separators(c.path), c.share) << c.path;
    EXPECT_EQ(is_acceptable_root_text(w, c.path), c.absolute && !c.share) << c.path;
  }
  // join adds a backslash unless the base already ends in a separator of either kind. An empty
  // base returns the child alone, which is how an empty environment variable turns into the
  // relative path "Steam".
  EXPECT_EQ(w.join("C:\\Program Files (x86)", "Steam"), "C:\\Program Files (x86)\\Steam");
  EXPECT_EQ(w.join("C:\\", "Steam"), "C:\\Steam");
  EXPECT_EQ(w.join("c:/games/", "steam.exe"), "c:/games/steam.exe");
  EXPECT_EQ(w.join("", "Steam"), "Steam");
  EXPECT_EQ(w.parent("D:\\Games\\Steam\\steam.exe"), "D:\\Games\\Steam");
  EXPECT_EQ(w.parent("c:/steam/steam.exe"), "c:/steam");
  // The separator after the drive is kept, since "C:" alone would no longer be absolute.
  EXPECT_EQ(w.parent("C:\\steam.exe"), "C:\\");
  // A bare file name has an empty parent, while a drive root and an empty path have none at all.
  // Callers have to tell "" from nullopt.
  EXPECT_EQ(w.parent("steam.exe"), "");
  EXPECT_EQ(w.parent("C:\\"), std::nullopt);
  EXPECT_EQ(w.parent(""), std::nullopt);
}

TEST(RegistryString, ValueTypesAndDecoding) {
  struct Case {
    RegistryValue value;
    std::optional<std::string> expected;
  };
  // The length 6 is given because the bytes contain NULs that would end a C string early. In
  // little-endian pairs they read 0053, D800, 0074, and the lone D800 decodes to U+FFFD, bytes EF
  // BF BD.
  const std::string unpaired = std::string("S\0\x00\xD8t\0", 6);  // "S", lone high surrogate, "t"
  // String, expand-string and multi-string values decode to text; DWORD and binary values give
  // nullopt, even when the binary bytes would be readable text. Trailing NULs are dropped however
  // many there are, and a NUL between two strings becomes a newline.
  const std::vector<Case> cases = {
      {reg_sz("C:\\Steam"), "C:\\Steam"},
      {reg_sz("C:\\Steam") /* trailing NULs */, "C:\\Steam"},
      {{RegistryType::String, utf8_to_utf16le("C:\\Steam") + std::string(6, '\0')}, "C:\\Steam"},
      {reg_sz("%ProgramFiles%\\Steam", RegistryType::ExpandString), "%ProgramFiles%\\Steam"},
      {{RegistryType::MultiString, utf8_to_utf16le("C:\\Steam") + std::string(4, '\0')}, "C:\\Steam"},
      {{RegistryType::MultiString, utf8_to_utf16le(std::string("C:\\A\0C:\\B", 9)) + std::string(4, '\0')},
       "C:\\A\nC:\\B"},
      {{RegistryType::String, unpaired}, "S\xEF\xBF\xBDt"},
      {reg_dword(1), std::nullopt},
      {{RegistryType::Binary, utf8_to_utf16le("C:\\Steam")}, std::nullopt},
      {reg_sz("\xF0\x9F\x8E\xAE"), "\xF0\x9F\x8E\xAE"},  // a surrogate pair
  };
  for (const auto& c : cases) {
    FakeRegistry registry;
    registry.set(HKCU, kSteamKey, "SteamPath", c.value);
    auto key = registry.open(HKCU, kSteamKey);
    EXPECT_EQ(read_registry_string(*key, "SteamPath"), c.expected);
  }
  // An existing key without the value must give nullopt too, which differs from a key that cannot
  // be opened.
  FakeRegistry registry;
  registry.add_key(HKCU, kSteamKey);
  EXPECT_EQ(read_registry_string(*registry.open(HKCU, kSteamKey), "SteamPath"), std::nullopt);
}

TEST(SteamDiscovery, CandidateOrderAndAcceptance) {
  struct Case {
    const char* name;
    std::function<void(WindowsPlatform&)> setup;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"forward slashes kept as written",
       [](WindowsPlatform& p) {
         p.registry.set(HKCU, kSteamKey, "SteamPath", reg_sz("c:/program files (x86)/steam"));
         p.fs.install("c:/program files (x86)/steam");
       },
       "c:/program files (x86)/steam"},
      {"SteamPath without steamapps falls through to SteamExe",
       [](WindowsPlatform& p) {
         // This folder has steam.exe but no steamapps, so the search must move on to the next
         // candidate instead of stopping.
         p.registry.set(HKCU, kSteamKey, "SteamPath", reg_sz("C:\\Broken"));
         p.fs.files.insert("C:\\Broken\\steam.exe");
         p.registry.set(HKCU, kSteamKey, "SteamExe", reg_sz("D:\\Games\\Steam\\steam.exe"));
         p.fs.install("D:\\Games\\Steam");
       },
       "D:\\Games\\Steam"},
      {"steam.exe that is a folder is refused",
       [](WindowsPlatform& p) {
         p.registry.set(HKCU, kSteamKey, "SteamPath", reg_sz("C:\\Steam"));
         // The path is entered as a folder and not as a file, so a test for mere existence would
         // wrongly accept it.
         p.fs.dirs.insert("C:\\Steam\\steam.exe");
         p.fs.dirs.insert("C:\\Steam\\steamapps");
       },
       std::nullopt},
      {"bare steam.exe gives an empty candidate, never the current folder",
       [](WindowsPlatform& p) {
         p.registry.set(HKCU, kSteamKey, "SteamExe", reg_sz("steam.exe"));
         // Puts "steam.exe" and "steamapps" at relative paths, so the files do exist and the
         // refusal has to come from the path rule.
         p.fs.install("");
       },
       std::nullopt},
      {"REG_EXPAND_SZ stays unexpanded and relative",
       [](WindowsPlatform& p) {
         p.registry.set(HKLM, kSteamKey, "InstallPath", reg_sz("%ProgramFiles%\\Steam", RegistryType::ExpandString));
         p.env.vars["ProgramFiles"] = "C:\\Program Files";
         // The installation sits at the literal, unexpanded text. A search that skipped the
         // absolute-path check would find it.
         p.fs.install("%ProgramFiles%\\Steam");
       },
       std::nullopt},
      {"REG_MULTI_SZ with one string",
       [](WindowsPlatform& p) {
         p.registry.set(HKLM, kSteamKey, "InstallLocation",
                        {RegistryType::MultiString, utf8_to_utf16le("E:\\Steam") + std::string(4, '\0')});
         p.fs.install("E:\\Steam");
       },
       "E:\\Steam"},
      {"REG_MULTI_SZ with two strings is refused",
       [](WindowsPlatform& p) {
         // The 13 bytes are E:\Steam (8), a NUL and F:\x (4). Decoding joins them with a newline
         // into one text that names no installed folder, although E:\Steam alone would be
         // accepted.
         p.registry.set(
             HKLM, kUninstallKey, "InstallPath",
             {RegistryType::MultiString, utf8_to_utf16le(std::string("E:\\Steam\0F:\\x", 13)) + std::string(4, '\0')});
         p.fs.install("E:\\Steam");
       },
       std::nullopt},
      {"backslash share refused",
       [](WindowsPlatform& p) {
         p.registry.set(HKCU, kSteamKey, "SteamPath", reg_sz("\\\\server\\share\\Steam"));
         p.fs.install("\\\\server\\share\\Steam");
       },
       std::nullopt},
      {"forward-slash share refused too",
       [](WindowsPlatform& p) {
         p.registry.set(HKCU, kSteamKey, "SteamPath", reg_sz("//server/share/Steam"));
         p.fs.install("//server/share/Steam");
       },
       std::nullopt},
      {"REG_DWORD SteamPath gives no candidate",
       [](WindowsPlatform& p) {
         // A value of the wrong type is passed over and does not end the search, so the
         // environment still supplies the answer.
         p.registry.set(HKCU, kSteamKey, "SteamPath", reg_dword(1));
         p.env.vars["ProgramFiles"] = "C:\\Program Files";
         p.fs.install("C:\\Program Files\\Steam");
       },
       "C:\\Program Files\\Steam"},
      {"ProgramFiles(x86) before ProgramFiles",
       [](WindowsPlatform& p) {
         p.env.vars["ProgramFiles(x86)"] = "C:\\Program Files (x86)";
         p.env.vars["ProgramFiles"] = "C:\\Program Files";
         p.fs.install("C:\\Program Files (x86)\\Steam");
         p.fs.install("C:\\Program Files\\Steam");
       },
       "C:\\Program Files (x86)\\Steam"},
      {"empty variable gives the relative Steam",
       [](WindowsPlatform& p) {
         p.env.vars["ProgramFiles(x86)"] = "";
         p.fs.install("Steam");
       },
       std::nullopt},
      {"the first acceptable candidate wins",
       [](WindowsPlatform& p) {
         // Set before the Steam key on purpose: the answer G:\Steam shows that the order of the
         // search decides, not the order of writing.
         p.registry.set(HKLM, kUninstallKey, "InstallLocation", reg_sz("F:\\Steam"));
         p.registry.set(HKLM, kSteamKey, "InstallPath", reg_sz("G:\\Steam"));
         p.fs.install("F:\\Steam");
         p.fs.install("G:\\Steam");
       },
       "G:\\Steam"},
      {"nothing at all", [](WindowsPlatform&) {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh platform for each case keeps registry values and installed folders from leaking into
    // the next one.
    WindowsPlatform p;
    c.setup(p);
    EXPECT_EQ(find_steam_root(p.platform), c.expected) << c.name;
  }
}

// The digit in each path is its expected position. No folder is installed, so the list is built
// without checking the disk. SteamExe contributes its parent folder, and the two environment
// variables get "Steam" appended.
TEST(SteamDiscovery, CollectsEveryCandidateInOrder) {
  WindowsPlatform p;
  p.registry.set(HKCU, kSteamKey, "SteamPath", reg_sz("A:\\1"));
  p.registry.set(HKCU, kSteamKey, "SteamExe", reg_sz("B:\\2\\steam.exe"));
  p.registry.set(HKLM, kSteamKey, "InstallPath", reg_sz("C:\\3"));
  p.registry.set(HKLM, kSteamKey, "InstallLocation", reg_sz("D:\\4"));
  p.registry.set(HKLM, kUninstallKey, "InstallPath", reg_sz("E:\\5"));
  p.registry.set(HKLM, kUninstallKey, "InstallLocation", reg_sz("F:\\6"));
  p.env.vars["ProgramFiles(x86)"] = "G:\\7";
  p.env.vars["ProgramFiles"] = "H:\\8";
  EXPECT_EQ(steam_root_candidates(p.platform), (std::vector<std::string>{"A:\\1", "B:\\2", "C:\\3", "D:\\4", "E:\\5",
                                                                         "F:\\6", "G:\\7\\Steam", "H:\\8\\Steam"}));
}
