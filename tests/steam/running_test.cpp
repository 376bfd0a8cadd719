/*
 * Checks which installed game is reported as running. The answer combines two sources: the cached
 * inventory gives the games and their order, and a game's Running value in the registry tells
 * whether it is on. The tree's helpers fill the folder and the registry before answer() is called,
 * and the first answer also fills the cache.
 */
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "steam/inventory.hpp"

using namespace quillora::steam;
using namespace quillora::steam::testing;

namespace {

struct RunningTree {
  TempDir dir;
  TreePlatform p;
  SteamInventoryCache cache;
  RunningTree() {
    make_linux_install(dir, "Steam");
    p.set_steam_path(dir / "Steam");
  }
  void game(uint32_t id, const std::string& name, const std::string& flags = "4") {
    dir.write("Steam/steamapps/appmanifest_" + std::to_string(id) + ".acf", manifest(id, name, flags));
  }
  void running(uint32_t id, RegistryValue value) {
    p.registry.set(RegistryRoot::CurrentUser, "Software\\Valve\\Steam\\Apps\\" + std::to_string(id), "Running", value);
  }
  std::string answer() { return to_json(find_running_steam_game(p.platform, cache)).dump(); }
};

}  // namespace

TEST(RunningGame, ValueTypes) {
  struct Case {
    const char* name;
    std::optional<RegistryValue> value;
    bool running;
  };
  // A DWORD of either byte order needs exactly four bytes and counts as running when it is not
  // zero, even if just the top byte is set. Other types or lengths do not count, though they hold
  // 1.
  const std::vector<Case> cases = {
      {"DWORD 1", reg_dword(1), true},
      {"DWORD 0", reg_dword(0), false},
      {"DWORD high byte", RegistryValue{RegistryType::Dword, std::string("\0\0\0\x01", 4)}, true},
      {"DWORD of 8 bytes", RegistryValue{RegistryType::Dword, std::string("\x01\0\0\0\0\0\0\0", 8)}, false},
      {"QWORD 1", RegistryValue{RegistryType::Qword, std::string("\x01\0\0\0\0\0\0\0", 8)}, false},
      {"big-endian 1", RegistryValue{RegistryType::DwordBigEndian, std::string("\0\0\0\x01", 4)}, true},
      {"big-endian of 3 bytes", RegistryValue{RegistryType::DwordBigEndian, std::string("\0\0\x01", 3)}, false},
      {"string 1", reg_sz("1"), false},
      {"missing", std::nullopt, false},
  };
  for (const auto& c : cases) {
    RunningTree t;
    t.game(440, "Team Fortress 2");
    if (c.value) t.running(440, *c.value);
    EXPECT_EQ(t.answer(), c.running ? R"({"appId":440,"name":"Team Fortress 2"})" : "null") << c.name;
  }
}

TEST(RunningGame, FirstInOrderAndOnlyFullyInstalled) {
  RunningTree t;
  t.game(10, "Zeta");
  t.game(20, "alpha");
  t.game(30, "Aardvark", "2");  // running but not fully installed
  for (uint32_t id : {10u, 20u, 30u}) t.running(id, reg_dword(1));
  // Sorting ignores case: by plain bytes Zeta would come before alpha, and by AppID 10 before 20.
  EXPECT_EQ(t.answer(), R"({"appId":20,"name":"alpha"})");
}

TEST(RunningGame, UsesTheCachedInventory) {
  RunningTree t;
  EXPECT_EQ(t.answer(), "null");  // nothing installed yet; this read fills the cache
  t.game(440, "Team Fortress 2");
  t.running(440, reg_dword(1));
  EXPECT_EQ(t.answer(), "null") << "a game installed after the last scan needs a rescan";
  scan_steam_inventory(t.p.platform, t.cache, true);
  EXPECT_EQ(t.answer(), R"({"appId":440,"name":"Team Fortress 2"})");

  // An absent Steam gives null, the same as no running game, not an error.
  RunningTree none;
  none.p.set_steam_path(none.dir / "nowhere");
  EXPECT_EQ(none.answer(), "null");
}
