/*
 * Exercises the Linux registry, file system and Steam discovery on real files below a temporary
 * HOME, with the launcher and opener faked. Discovery prefers the paths in registry.vdf and then
 * tries fixed folders below HOME; inventory, launch and connect build on the root it finds. The
 * command test uses linux_steam() instead, so it has to change the real HOME variable before it
 * runs a command.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes.hpp"
#include "steam/commands.hpp"
#include "steam/discovery.hpp"
#include "steam/inventory.hpp"

using namespace quillora::steam;
using namespace quillora::steam::testing;

namespace {

// The Linux platform with HOME pointing at a temp folder.
struct HomePlatform {
  TempDir home;
  // env and fs must stay above registry and platform: members are built in this order, and the
  // later ones are given the earlier ones.
  FakeEnv env;
  LinuxFileSystem fs;
  LinuxRegistry registry{env, fs};
  RecordingLauncher launcher;
  RecordingOpener opener;
  SteamPlatform platform{registry, env, fs, posix_path_rules(), launcher, opener};
  // HOME is set after the registry object exists, so the registry must look it up when a key is
  // opened.
  HomePlatform() { env.vars["HOME"] = home.path(); }
  // steam_block goes in as raw VDF below five open objects, so its own braces must balance; the
  // five closing braces after it end the wrappers.
  void registry_vdf(const std::string& steam_block) {
    home.write(".steam/registry.vdf", "\"Registry\"\n{\n\"HKCU\"\n{\n\"Software\"\n{\n\"Valve\"\n{\n\"Steam\"\n{\n" +
                                          steam_block + "}\n}\n}\n}\n}\n");
  }
};

}  // namespace

TEST(LinuxRegistry, ReadsSteamsRegistryFile) {
  HomePlatform h;
  // The texts 1 and 0 come back as DWORDs, while yes stays a string. 570 spells running in lower
  // case to show that value names match without regard to case.
  h.registry_vdf(
      "\"SteamPath\" \"/opt/steam\"\n\"Apps\" { \"440\" { \"Running\" \"1\" \"name\" \"x\" } \"570\" { \"running\" "
      "\"0\" } "
      "\"730\" { \"Running\" \"yes\" } }\n");
  auto steam = h.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam");
  ASSERT_TRUE(steam);
  EXPECT_EQ(read_registry_string(*steam, "SteamPath"), "/opt/steam");
  EXPECT_EQ(read_registry_string(*steam, "SteamExe"), std::nullopt);
  auto app = h.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\440");
  ASSERT_TRUE(app);
  auto running = app->query("Running");
  ASSERT_TRUE(running);
  EXPECT_EQ(running->type, RegistryType::Dword);
  // DWORD data is four little-endian bytes. The explicit length is needed because the literal
  // contains zero bytes, at which a plain C string would stop.
  EXPECT_EQ(running->data, std::string("\x01\0\0\0", 4));
  EXPECT_EQ(h.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\570")->query("Running")->data,
            std::string(4, '\0'));
  EXPECT_EQ(h.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\730")->query("Running")->type,
            RegistryType::String);
  EXPECT_FALSE(h.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\1"));
  EXPECT_FALSE(h.registry.open(RegistryRoot::LocalMachine32, "Software\\Valve\\Steam"));

  // Steam's own files: a lower-case root key, and one with HKLM first and no final newline.
  HomePlatform lower;
  lower.home.write(".steam/registry.vdf",
                   read_text(std::string(QUILLORA_STEAM_FIXTURES) + "/registry.lowercase-root.vdf"));
  auto app90 = lower.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\90");
  ASSERT_TRUE(app90);
  EXPECT_EQ(app90->query("Running")->data, std::string(4, '\0'));
  // The key for 70 exists but has no Running value, so the query comes back empty, not the open.
  EXPECT_FALSE(lower.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\70")->query("Running"));
  HomePlatform spaced;
  spaced.home.write(".steam/registry.vdf",
                    read_text(std::string(QUILLORA_STEAM_FIXTURES) + "/registry.space-indent-noeol.vdf"));
  auto key = spaced.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam");
  ASSERT_TRUE(key);
  EXPECT_EQ(read_registry_string(*key, "language"), "english");
  EXPECT_EQ(read_registry_string(*key, "SteamPID"), std::nullopt);  // an HKLM value
}

TEST(LinuxDiscovery, CandidatesUnderHome) {
  struct Case {
    const char* name;
    std::vector<std::string> installs;  // relative to HOME
    std::string registry;               // the Steam block of registry.vdf
    std::optional<std::string> expected;
  };
  // The registry's paths come before the fixed folders, which are tried as ~/.steam/steam,
  // ~/.local/share/Steam, then flatpak. Several rows install the winner beside a folder of lower
  // rank, so a wrong order gives a wrong root.
  const std::vector<Case> cases = {
      {"nothing", {}, "", std::nullopt},
      {"flatpak",
       {".var/app/com.valvesoftware.Steam/.local/share/Steam"},
       "",
       ".var/app/com.valvesoftware.Steam/.local/share/Steam"},
      {"~/.steam/steam first", {".local/share/Steam", ".steam/steam"}, "", ".steam/steam"},
      {"~/.local/share/Steam before flatpak",
       {".var/app/com.valvesoftware.Steam/.local/share/Steam", ".local/share/Steam"},
       "",
       ".local/share/Steam"},
      {"SteamPath first", {".local/share/Steam", "custom/Steam"}, "\"SteamPath\" \"@/custom/Steam\"\n", "custom/Steam"},
      {"SteamExe parent", {".local/share/Steam", "exe/Steam"}, "\"SteamExe\" \"@/exe/Steam/steam.sh\"\n", "exe/Steam"},
      {"relative SteamPath refused", {".local/share/Steam"}, "\"SteamPath\" \"custom/Steam\"\n", ".local/share/Steam"},
  };
  for (const auto& c : cases) {
    HomePlatform h;
    for (const auto& rel : c.installs) make_linux_install(h.home, rel);
    if (!c.registry.empty()) {
      std::string block = c.registry;
      // An @ stands for the temporary HOME, known only at run time. The loop ends because the
      // inserted path has no @ of its own; one that did would be found again forever.
      for (size_t at; (at = block.find('@')) != std::string::npos;) block.replace(at, 1, h.home.path());
      h.registry_vdf(block);
    }
    auto root = find_steam_root(h.platform);
    if (!c.expected) {
      EXPECT_EQ(root, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(root, h.home / *c.expected) << c.name;
    }
  }
  // steam.sh must be a file and steamapps a folder.
  HomePlatform h;
  // Each folder breaks one half of the rule: the first has a folder named steam.sh, the second a
  // file named steamapps.
  h.home.mkdir(".steam/steam/steam.sh");
  h.home.mkdir(".steam/steam/steamapps");
  h.home.write(".local/share/Steam/steam.sh", "");
  h.home.write(".local/share/Steam/steamapps", "");
  EXPECT_EQ(find_steam_root(h.platform), std::nullopt);
}

TEST(LinuxDiscovery, NoSteamAnswersNotInstalled) {
  HomePlatform h;
  SteamInventoryCache cache;
  // A missing Steam is a normal, empty inventory for a scan but an error for a launch.
  EXPECT_EQ(to_json(scan_steam_inventory(h.platform, cache, true)).dump(),
            R"({"supported":true,"installationDetected":false,"games":[],"warnings":[]})");
  EXPECT_EQ(launch_steam_app_blocking(h.platform, cache, 440).error(),
            "Steam is not installed in a known Windows location");
  EXPECT_TRUE(h.launcher.calls.empty());
  EXPECT_TRUE(h.opener.urls.empty());
}

TEST(SteamCommands, OnAMachineWithoutSteam) {
  TempDir home;
  const char* old_home = std::getenv("HOME");
  // Copied at once, since the pointer from getenv may no longer be valid after setenv.
  const std::string saved = old_home ? old_home : "";
  ::setenv("HOME", home.path().c_str(), 1);
  const std::string none = R"({"supported":true,"installationDetected":false,"games":[],"warnings":[]})";
  Steam& steam = linux_steam();
  EXPECT_EQ(inventory_command(steam, true).value.dump(), none);
  EXPECT_EQ(inventory_command(steam, false).value.dump(), none);
  EXPECT_EQ(running_game_command(steam).value.dump(), "null");
  EXPECT_EQ(launch_command(steam, 0).error, "Steam AppID must be a positive 32-bit number");
  EXPECT_EQ(launch_command(steam, 440).error, "Steam is not installed in a known Windows location");
  // Port 0 is refused before Steam is looked for; with port 1 the same request gets as far as the
  // search for the root.
  EXPECT_EQ(connect_command(steam, {440, "::2:3", 0, "source"}).error, "Server port must be between 1 and 65535");
  EXPECT_EQ(connect_command(steam, {440, "::2:3", 1, "source"}).error,
            "Steam is not installed in a known Windows location");
  ::setenv("HOME", saved.c_str(), 1);
}

TEST(LinuxFileSystem, ListingHonoursTheLimitAndMarksFoldersAndLinks) {
  TempDir dir;
  dir.write("steamapps/a.acf", "");
  dir.mkdir("steamapps/folder");
  ASSERT_EQ(::symlink((dir / "steamapps/a.acf").c_str(), (dir / "steamapps/link.acf").c_str()), 0);
  LinuxFileSystem fs;
  auto all = fs.list(dir / "steamapps", 20000);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  for (const auto& e : *all) {
    EXPECT_FALSE(e.error);
    EXPECT_EQ(e.is_dir, e.name == "folder") << e.name;
    EXPECT_EQ(e.is_link, e.name == "link.acf") << e.name;
  }
  // The limit cuts the listing short without an error, while a missing folder gives no list at
  // all.
  EXPECT_EQ(fs.list(dir / "steamapps", 2)->size(), 2u);
  EXPECT_FALSE(fs.list(dir / "missing", 10));
}
