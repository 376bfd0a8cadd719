/*
 * Runs launch and connect requests against a temporary Steam folder and checks which program,
 * arguments or URL come out, or which refusal sentence. A request passes checks on its own fields,
 * then a fresh scan, then the readiness check, then a direct start, and reaches the URL opener
 * when that start fails. Fakes record the last two steps, so a test sets the failure or answer
 * before the call and reads the recorded calls after it. The tree also owns the inventory cache
 * that the scans fill.
 */
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "steam/launch.hpp"

using namespace quillora;
using namespace quillora::steam;
using namespace quillora::steam::testing;

namespace {

// A Linux-style Steam folder with three games: 440 and 251570 ready, 730 not fully installed.
struct LaunchTree : BasicSteamTree<> {
  // 1030 is 1024 + 4 + 2, so 251570 carries the same 4 bit as 440, while the plain 2 of 730 lacks
  // it. AppID 570 must stay absent for the missing-game cases.
  LaunchTree() {
    game("Steam", 440, "Team Fortress 2", "4");
    game("Steam", 251570, "7 Days to Die", "1030");
    game("Steam", 730, "Counter-Strike 2", "2");
  }
  Result<SteamLaunchResult> connect(uint32_t app, const std::string& host, uint16_t port, const std::string& strategy) {
    return connect_steam_game_blocking(p.platform, cache, SteamConnectRequest{app, host, port, strategy});
  }
  Result<SteamLaunchResult> launch(uint32_t app) { return launch_steam_app_blocking(p.platform, cache, app); }
};

// Passes everything through, and runs a hook after each listing.
class HookedFileSystem final : public FileSystem {
 public:
  LinuxFileSystem inner;
  // May stay empty. A test sets it after the tree is built, and list() checks it first because
  // calling an empty std::function throws.
  std::function<void()> after_list;
  Result<std::unique_ptr<OpenFile>> open_no_follow(const std::string& p) const override {
    return inner.open_no_follow(p);
  }
  bool metadata_readable(const std::string& p) const override { return inner.metadata_readable(p); }
  bool is_file(const std::string& p) const override { return inner.is_file(p); }
  bool is_dir(const std::string& p) const override { return inner.is_dir(p); }
  std::optional<std::vector<DirEntry>> list(const std::string& p, size_t n) const override {
    // The entries are collected before the hook runs, so the caller gets the full listing even if
    // the hook deletes files.
    auto out = inner.list(p, n);
    if (after_list) after_list();
    return out;
  }
};

}  // namespace

TEST(SteamLaunch, StrategyArgumentsAndUrls) {
  struct Case {
    uint32_t app;
    std::string host;
    uint16_t port;
    std::string strategy;
    std::vector<std::string> args;
    std::string url;
  };
  // Hosts are normalized before use: blanks are trimmed, names and IPv6 digits become lower case,
  // zero groups shrink (FD00:0:0:0:0:0:0:A gives fd00::a), and IPv6 gets brackets so that its
  // colons cannot be mistaken for the port's. Within the run URLs the space becomes %20 and the
  // equals sign %3D, while plus, colon and brackets stay as they are.
  const std::vector<Case> cases = {
      {440,
       "192.0.2.7",
       27015,
       "steam_connect",
       {"steam://connect/192.0.2.7:27015"},
       "steam://connect/192.0.2.7:27015"},
      {440,
       "FD00:0:0:0:0:0:0:A",
       27015,
       "source",
       {"-applaunch", "440", "+connect", "[fd00::a]:27015"},
       "steam://run/440//+connect%20[fd00::a]:27015/"},
      {440,
       " Play.Example.com ",
       27015,
       "source",
       {"-applaunch", "440", "+connect", "play.example.com:27015"},
       "steam://run/440//+connect%20play.example.com:27015/"},
      {440, "::2:3", 27015, "steam_connect", {"steam://connect/[::2:3]:27015"}, "steam://connect/[::2:3]:27015"},
      {251570,
       "192.0.2.7",
       26900,
       "seven_days_invite",
       {"-applaunch", "251570", "-SessionInvite=STM192.0.2.7:26900"},
       "steam://run/251570//-SessionInvite%3DSTM192.0.2.7:26900/"},
  };
  for (const auto& c : cases) {
    LaunchTree t;
    auto result = t.connect(c.app, c.host, c.port, c.strategy);
    ASSERT_TRUE(result.ok()) << c.strategy << ": " << result.error();
    EXPECT_EQ(to_json(*result).dump(), R"({"appId":)" + std::to_string(c.app) + R"(,"strategy":")" + c.strategy +
                                           R"(","handoffRequested":true})");
    ASSERT_EQ(t.p.launcher.calls.size(), 1u);
    EXPECT_EQ(t.p.launcher.calls[0].program, t.root + "/steam.sh");
    EXPECT_EQ(t.p.launcher.calls[0].cwd, t.root);
    EXPECT_EQ(t.p.launcher.calls[0].args, c.args) << c.strategy;
    EXPECT_TRUE(t.p.opener.urls.empty());

    // With the start failing, the same plan's URL goes to the opener.
    LaunchTree u;
    u.p.launcher.failure = "entity not found";
    auto fallback = u.connect(c.app, c.host, c.port, c.strategy);
    ASSERT_TRUE(fallback.ok()) << fallback.error();
    EXPECT_EQ(fallback->strategy, c.strategy);
    EXPECT_EQ(u.p.opener.urls, std::vector<std::string>{c.url});
  }
  LaunchTree t;
  auto launched = t.launch(440);
  ASSERT_TRUE(launched.ok());
  EXPECT_EQ(to_json(*launched).dump(), R"({"appId":440,"strategy":"launch","handoffRequested":true})");
  EXPECT_EQ(t.p.launcher.calls.at(0).args, (std::vector<std::string>{"-applaunch", "440"}));
  EXPECT_EQ(fallback_url({SteamLaunchStrategy::Launch, 440, ""}), "steam://run/440");
}

// Both routes fail here, and the error must carry both reasons: the launcher's text unchanged and
// the opener's number.
TEST(SteamLaunch, CombinedFailureSentence) {
  for (const std::string kind : {"permission denied", "entity not found", "invalid input parameter"}) {
    LaunchTree t;
    t.p.launcher.failure = kind;
    t.p.opener.answer = 31;
    auto result = t.connect(440, "192.0.2.7", 27015, "source");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Steam could not be started directly (" + kind +
                                  ") or through its registered protocol (Steam protocol activation failed (31))");
  }
  LaunchTree t;
  t.p.launcher.failure = "permission denied";
  t.p.opener.answer = 32;  // 32 is still a failure
  EXPECT_EQ(t.launch(440).error(),
            "Steam could not be started directly (permission denied) or through its registered protocol (Steam "
            "protocol activation failed (32))");
  t.p.opener.answer = -5;
  EXPECT_NE(t.launch(440).error().find("(Steam protocol activation failed (-5))"), std::string::npos);
  // The launcher still fails, so this success comes from the opener alone. 33 is the lowest answer
  // that counts as success; 32, 31 and -5 do not.
  t.p.opener.answer = 33;
  EXPECT_TRUE(t.launch(440).ok());
}

// The root is looked up again after the scan. When it has vanished by then, the request ends with
// the not-installed sentence instead of falling back to the opener as a failed start would.
TEST(SteamLaunch, RootGoneBeforeTheStartOpensNoUrl) {
  BasicSteamTree<HookedFileSystem> t;
  t.game("Steam", 440, "Team Fortress 2");
  // The hook may run after several listings; removing a file that is already gone just returns
  // false, so repeats do no harm.
  t.p.fs.after_list = [&] { std::filesystem::remove(t.root + "/steam.sh"); };  // uninstalled during the scan
  auto result = launch_steam_app_blocking(t.p.platform, t.cache, 440);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Steam is not installed in a known Windows location");
  EXPECT_TRUE(t.p.launcher.calls.empty());
  EXPECT_TRUE(t.p.opener.urls.empty());
}

TEST(SteamLaunch, RefusalsAndReadiness) {
  struct Case {
    const char* name;
    std::function<Result<SteamLaunchResult>(LaunchTree&)> run;
    std::string sentence;
    // True when the refusal comes after the registry was opened. The false rows are refused from
    // the request alone, before any lookup.
    bool scans;
  };
  // 1.2.3 has the look of an IPv4 address and is refused as one, whereas h passes as a host name
  // and lets the later checks decide.
  const std::vector<Case> cases = {
      {"launch AppID 0", [](LaunchTree& t) { return t.launch(0); }, "Steam AppID must be a positive 32-bit number",
       false},
      {"connect AppID 0", [](LaunchTree& t) { return t.connect(0, "h", 1, "source"); },
       "Steam AppID must be a positive 32-bit number", false},
      {"connect bad host", [](LaunchTree& t) { return t.connect(440, "1.2.3", 1, "source"); },
       "Server host is not a valid IPv4 address", false},
      {"7DTD adapter on 440", [](LaunchTree& t) { return t.connect(440, "h", 1, "seven_days_invite"); },
       "The 7DTD invite adapter is restricted to AppID 251570", false},
      {"launch missing game", [](LaunchTree& t) { return t.launch(570); },
       "That Steam AppID is not installed on this PC", true},
      {"connect missing game", [](LaunchTree& t) { return t.connect(570, "h", 1, "source"); },
       "That Steam AppID is not installed on this PC", true},
      {"launch not ready", [](LaunchTree& t) { return t.launch(730); },
       "That Steam game is not ready; finish its install or update first", true},
      {"steam_connect not ready", [](LaunchTree& t) { return t.connect(730, "h", 1, "steam_connect"); },
       "That Steam game is not ready; finish its install or update first", true},
      {"source not ready", [](LaunchTree& t) { return t.connect(730, "h", 1, "source"); },
       "That Steam game is not ready; finish its install or update first", true},
      {"no Steam",
       [](LaunchTree& t) {
         t.p.set_steam_path(t.dir / "nowhere");
         return t.launch(440);
       },
       "Steam is not installed in a known Windows location", true},
  };
  for (const auto& c : cases) {
    LaunchTree t;
    auto result = c.run(t);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.sentence) << c.name;
    EXPECT_EQ(t.p.registry.opens > 0, c.scans) << c.name;
    EXPECT_TRUE(t.p.launcher.calls.empty()) << c.name;
    EXPECT_TRUE(t.p.opener.urls.empty()) << c.name;
  }
  SteamLocalInventory unsupported;
  unsupported.supported = false;
  // The inventory has no games either, so this also shows that the platform check comes before the
  // search for the AppID.
  EXPECT_EQ(check_launch_ready(unsupported, 440).error(), "Local Steam launch is not supported on this platform");
}

TEST(SteamLaunch, FreshScanReplacesTheCacheEvenWhenTheStartFails) {
  LaunchTree t;
  // A cache with one invented game: if the launch left it in place, the read below would return
  // that entry instead of the three in the folder.
  SteamLocalInventory stale;
  stale.installation_detected = true;
  stale.games.push_back({999, "Stale", 0, std::nullopt, true});
  t.cache.inventory = stale;
  t.p.launcher.failure = "entity not found";
  t.p.opener.answer = 2;
  EXPECT_FALSE(t.launch(730).ok());
  // False accepts the cached inventory, so what comes back is what the launch stored.
  auto cached = scan_steam_inventory(t.p.platform, t.cache, false);
  ASSERT_EQ(cached.games.size(), 3u);
  EXPECT_EQ(cached.games[0].name, "7 Days to Die");
}

TEST(SteamLaunch, FlatpakSteamStartsInsideItsSandbox) {
  const std::string rel = "home/.var/app/com.valvesoftware.Steam/.local/share/Steam";
  struct Case {
    const char* name;
    bool flatpak_on_path;
    std::optional<std::string> spawn_failure;
    // Whether a start was attempted. A failed attempt is recorded too, so the middle row has both
    // this and url set.
    bool spawned;
    bool url;
  };
  const Case cases[] = {
      {"flatpak on the PATH", true, std::nullopt, true, false},
      {"flatpak cannot start", true, "permission denied", true, true},
      {"no flatpak", false, std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    BasicSteamTree<> t;
    make_linux_install(t.dir, rel);
    const std::string root = t.dir / rel;
    t.p.set_steam_path(root);
    t.dir.write(rel + "/steamapps/appmanifest_440.acf", manifest(440, "Team Fortress 2"));
    const std::string bin = t.dir.mkdir("bin");
    if (c.flatpak_on_path) t.dir.write("bin/flatpak", "#!/bin/sh\n");
    // The search has to pass a relative entry and a folder without flatpak before it reaches bin.
    t.p.env.vars["PATH"] = "relative/bin:" + t.dir.mkdir("empty") + ":" + bin;
    t.p.launcher.failure = c.spawn_failure;
    auto result = connect_steam_game_blocking(t.p.platform, t.cache, {440, "192.0.2.7", 27015, "source"});
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    ASSERT_EQ(t.p.launcher.calls.size(), c.spawned ? 1u : 0u) << c.name;
    if (c.spawned) {
      EXPECT_EQ(t.p.launcher.calls[0].program, bin + "/flatpak") << c.name;
      // The usual Steam arguments follow after run and the application id, because flatpak hands
      // what comes after the id to the program inside.
      EXPECT_EQ(t.p.launcher.calls[0].args, (std::vector<std::string>{"run", "com.valvesoftware.Steam", "-applaunch",
                                                                      "440", "+connect", "192.0.2.7:27015"}))
          << c.name;
    }
    EXPECT_EQ(t.p.opener.urls, c.url ? std::vector<std::string>{"steam://run/440//+connect%20192.0.2.7:27015/"}
                                     : std::vector<std::string>{})
        << c.name;
  }
  EXPECT_TRUE(is_flatpak_steam_root("/home/u/.var/app/com.valvesoftware.Steam/.local/share/Steam"));
  EXPECT_FALSE(is_flatpak_steam_root("/home/u/.local/share/Steam"));
  // The application id must match as a whole folder name; a prefix comparison would accept this
  // SteamLink path.
  EXPECT_FALSE(is_flatpak_steam_root("/home/u/.var/app/com.valvesoftware.SteamLink/data/Steam"));
}
