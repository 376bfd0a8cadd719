#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes.hpp"
#include "steam/discovery.hpp"
#include "steam/inventory.hpp"

using namespace quillora::steam;
using namespace quillora::steam::testing;

namespace {

// Polls until the file exists and is non-empty; the child writes it last.
std::string wait_for_file(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    const std::string text = read_text(path);
    if (!text.empty() && text.back() == '\n' && text.find("END") != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return read_text(path);
}

void write_script(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

// Whether the process is gone entirely (exited and reaped), polling a while.
bool reaped(pid_t pid) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 500; ++i) {
    if (::access(stat.c_str(), F_OK) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The Linux platform with HOME pointing at a temp folder.
struct HomePlatform {
  TempDir home;
  FakeEnv env;
  LinuxFileSystem fs;
  LinuxRegistry registry{env, fs};
  RecordingLauncher launcher;
  RecordingOpener opener;
  SteamPlatform platform{registry, env, fs, posix_path_rules(), launcher, opener};
  HomePlatform() { env.vars["HOME"] = home.path(); }
  void registry_vdf(const std::string& steam_block) {
    home.write(".steam/registry.vdf",
               "\"Registry\"\n{\n\"HKCU\"\n{\n\"Software\"\n{\n\"Valve\"\n{\n\"Steam\"\n{\n" + steam_block + "}\n}\n}\n}\n}\n");
  }
};

}  // namespace

TEST(LinuxRegistry, ReadsSteamsRegistryFile) {
  HomePlatform h;
  h.registry_vdf("\"SteamPath\" \"/opt/steam\"\n\"Apps\" { \"440\" { \"Running\" \"1\" \"name\" \"x\" } \"570\" { \"running\" \"0\" } "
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
  EXPECT_EQ(running->data, std::string("\x01\0\0\0", 4));
  EXPECT_EQ(h.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\570")->query("Running")->data,
            std::string(4, '\0'));
  EXPECT_EQ(h.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\730")->query("Running")->type,
            RegistryType::String);
  EXPECT_FALSE(h.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\1"));
  EXPECT_FALSE(h.registry.open(RegistryRoot::LocalMachine32, "Software\\Valve\\Steam"));

  // Steam's own files: a lower-case root key, and one with HKLM first and no final newline.
  HomePlatform lower;
  lower.home.write(".steam/registry.vdf", read_text(std::string(QUILLORA_STEAM_FIXTURES) + "/registry.lowercase-root.vdf"));
  auto app90 = lower.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\90");
  ASSERT_TRUE(app90);
  EXPECT_EQ(app90->query("Running")->data, std::string(4, '\0'));
  EXPECT_FALSE(lower.registry.open(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\70")->query("Running"));
  HomePlatform spaced;
  spaced.home.write(".steam/registry.vdf", read_text(std::string(QUILLORA_STEAM_FIXTURES) + "/registry.space-indent-noeol.vdf"));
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
  const std::vector<Case> cases = {
      {"nothing", {}, "", std::nullopt},
      {"flatpak", {".var/app/com.valvesoftware.Steam/.local/share/Steam"}, "",
       ".var/app/com.valvesoftware.Steam/.local/share/Steam"},
      {"~/.steam/steam first", {".local/share/Steam", ".steam/steam"}, "", ".steam/steam"},
      {"~/.local/share/Steam before flatpak",
       {".var/app/com.valvesoftware.Steam/.local/share/Steam", ".local/share/Steam"}, "", ".local/share/Steam"},
      {"SteamPath first", {".local/share/Steam", "custom/Steam"}, "\"SteamPath\" \"@/custom/Steam\"\n", "custom/Steam"},
      {"SteamExe parent", {".local/share/Steam", "exe/Steam"}, "\"SteamExe\" \"@/exe/Steam/steam.sh\"\n", "exe/Steam"},
      {"relative SteamPath refused", {".local/share/Steam"}, "\"SteamPath\" \"custom/Steam\"\n", ".local/share/Steam"},
  };
  for (const auto& c : cases) {
    HomePlatform h;
    for (const auto& rel : c.installs) make_linux_install(h.home, rel);
    if (!c.registry.empty()) {
      std::string block = c.registry;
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
  h.home.mkdir(".steam/steam/steam.sh");
  h.home.mkdir(".steam/steam/steamapps");
  h.home.write(".local/share/Steam/steam.sh", "");
  h.home.write(".local/share/Steam/steamapps", "");
  EXPECT_EQ(find_steam_root(h.platform), std::nullopt);
}

TEST(LinuxDiscovery, NoSteamAnswersNotInstalled) {
  HomePlatform h;
  SteamInventoryCache cache;
  EXPECT_EQ(to_json(scan_steam_inventory(h.platform, cache, true)).dump(),
            R"({"supported":true,"installationDetected":false,"games":[],"warnings":[]})");
  EXPECT_EQ(launch_steam_app_blocking(h.platform, cache, 440).error(), "Steam is not installed in a known Windows location");
  EXPECT_TRUE(h.launcher.calls.empty());
  EXPECT_TRUE(h.opener.urls.empty());
}

TEST(PosixLauncher, ExactArgvInTheSteamFolderWithNoLeaksOrZombies) {
  TempDir dir;
  const std::string out = dir / "out.txt";
  const std::string program = dir / "Steam dir/steam.sh";
  dir.mkdir("Steam dir");
  // Writes its pid, working folder, each argument on its own line and whether descriptor 50 came along.
  write_script(program, "exec > '" + out + "'\necho \"$$\"\npwd\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                        "if [ -e /proc/$$/fd/50 ]; then echo leaked; else echo clean; fi\necho END\n");
  // A descriptor opened without close-on-exec elsewhere in the host must not reach Steam.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  ASSERT_EQ(::dup2(stray, 50), 50);
  ::close(stray);
  PosixLauncher launcher;
  const std::vector<std::string> args = {"-applaunch", "440", "+connect", "[fd00::a]:27015", "two words", "$HOME;`x`"};
  auto started = launcher.spawn_detached(program, args, dir / "Steam dir");
  ::close(50);
  ASSERT_TRUE(started.ok()) << started.error();
  std::istringstream lines(wait_for_file(out));
  std::string pid, cwd, line;
  std::getline(lines, pid);
  std::getline(lines, cwd);
  EXPECT_EQ(cwd, dir / "Steam dir");
  std::vector<std::string> got;
  while (std::getline(lines, line) && line.front() == '[') got.push_back(line.substr(1, line.size() - 2));
  EXPECT_EQ(got, args);
  EXPECT_EQ(line, "clean");
  EXPECT_TRUE(reaped(static_cast<pid_t>(std::stol(pid)))) << "the finished child stayed a zombie";
}

TEST(PosixLauncher, StartFailuresGiveErrorKinds) {
  TempDir dir;
  PosixLauncher launcher;
  dir.write("plain.sh", "#!/bin/sh\n");  // not executable
  write_script(dir / "ok.sh", "exit 0\n");
  EXPECT_EQ(launcher.spawn_detached(dir / "missing.sh", {}, dir.path()).error(), "entity not found");
  EXPECT_EQ(launcher.spawn_detached(dir / "plain.sh", {}, dir.path()).error(), "permission denied");
  EXPECT_EQ(launcher.spawn_detached(dir / "ok.sh", {}, dir / "no such folder").error(), "entity not found");
  EXPECT_EQ(io_error_kind_text(EINVAL), "invalid input parameter");
}

TEST(LinuxUrlOpener, RunsTheOpenerByArgv) {
  TempDir dir;
  const std::string out = dir / "opened.txt";
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  auto with_path = [&](const std::string& path, const std::function<void()>& body) {
    ::setenv("PATH", path.c_str(), 1);
    body();
    ::setenv("PATH", saved.c_str(), 1);
  };
  dir.mkdir("good");
  write_script(dir / "good/xdg-open", "printf '%s\\n' \"$#\" \"$1\" END > '" + out + "'\n");
  dir.mkdir("bad");
  write_script(dir / "bad/xdg-open", "exit 3\n");
  dir.mkdir("gio-only");
  write_script(dir / "gio-only/gio", "printf '%s\\n' \"$1\" \"$2\" END > '" + out + "'\n");
  dir.mkdir("empty");
  LinuxUrlOpener opener;
  const std::string url = "steam://run/440//+connect%20[fd00::a]:27015/";
  with_path(dir / "good", [&] { EXPECT_EQ(opener.open(url), 42); });
  EXPECT_EQ(read_text(out), "1\n" + url + "\nEND\n");
  with_path(dir / "bad", [&] { EXPECT_EQ(opener.open(url), 31); });
  with_path(dir / "gio-only", [&] { EXPECT_EQ(opener.open(url), 42); });
  EXPECT_EQ(read_text(out), "open\n" + url + "\nEND\n");
  with_path(dir / "empty", [&] { EXPECT_EQ(opener.open(url), 31); });
}

TEST(SteamApi, DispatcherBodiesOnAMachineWithoutSteam) {
  TempDir home;
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  ::setenv("HOME", home.path().c_str(), 1);
  const std::string none = R"({"supported":true,"installationDetected":false,"games":[],"warnings":[]})";
  EXPECT_EQ(to_json(scan_steam_inventory(true)).dump(), none);
  EXPECT_EQ(to_json(scan_steam_inventory(false)).dump(), none);
  EXPECT_EQ(to_json(find_running_steam_game()).dump(), "null");
  EXPECT_EQ(launch_steam_app_blocking(0).error(), "Steam AppID must be a positive 32-bit number");
  EXPECT_EQ(launch_steam_app_blocking(440).error(), "Steam is not installed in a known Windows location");
  EXPECT_EQ(connect_steam_game_blocking({440, "::2:3", 0, "source"}).error(), "Server port must be between 1 and 65535");
  EXPECT_EQ(connect_steam_game_blocking({440, "::2:3", 1, "source"}).error(),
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
  EXPECT_EQ(fs.list(dir / "steamapps", 2)->size(), 2u);
  EXPECT_FALSE(fs.list(dir / "missing", 10));
}
