/*
 * Checks the scan that lists installed Steam games, mostly against real files in a temporary
 * folder. A scan finds the Steam root, reads libraryfolders.vdf for further libraries, reads the
 * appmanifest files in each one, and returns sorted games with warning codes. The answer is kept
 * in a SteamInventoryCache: a read with refresh set to false takes what is stored, and one with
 * true scans again. The tests cover the whole result, then each stage by itself, and also a read
 * that arrives while a scan is running.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes.hpp"
#include "steam/inventory.hpp"

using namespace quillora;
using namespace quillora::steam;
using namespace quillora::steam::testing;

namespace {

std::string fixture(const std::string& name) { return read_text(std::string(QUILLORA_STEAM_FIXTURES) + "/" + name); }

// Builds an index in the form with one object per library. Paths go in unescaped, which suits the
// POSIX paths used here; a backslash or quote would change the VDF.
std::string index_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = "\"libraryfolders\"\n{\n";
  for (const auto& [key, path] : entries) out += "\t\"" + key + "\"\n\t{\n\t\t\"path\"\t\t\"" + path + "\"\n\t}\n";
  return out + "}\n";
}

std::string dump(const SteamLocalInventory& inventory) { return to_json(inventory).dump(); }

// Keeps the order of the inventory, so the result can be used to check sorting as well as content.
std::vector<uint32_t> ids(const SteamLocalInventory& inventory) {
  std::vector<uint32_t> out;
  for (const auto& g : inventory.games) out.push_back(g.app_id);
  return out;
}

struct Tree : BasicSteamTree<> {
  // Refresh is on by default because the tests change files between scans and must see the new
  // state.
  SteamLocalInventory scan(bool refresh = true) { return scan_steam_inventory(p.platform, cache, refresh); }
};

}  // namespace

TEST(SteamInventory, FixtureTreeGivesTheExactJson) {
  Tree t;
  // The index names the Steam folder too, as entry 0. It is already in the list as the root and
  // must not count as a second library.
  t.dir.write("Steam/steamapps/libraryfolders.vdf", index_of({{"0", t.root}, {"1", t.dir / "Library2"}}));
  for (const char* id : {"228980", "40", "80"})
    t.dir.write(std::string("Steam/steamapps/appmanifest_") + id + ".acf",
                fixture(std::string("appmanifest_") + id + ".acf"));
  for (const char* id : {"294420", "90", "1338040"})
    t.dir.write(std::string("Library2/steamapps/appmanifest_") + id + ".acf",
                fixture(std::string("appmanifest_") + id + ".acf"));
  t.dir.write("Steam/steamapps/workshop/appworkshop_4000.acf", fixture("appworkshop_4000.acf"));
  // AppID 40 again in the second library: the first library wins.
  t.dir.write("Library2/steamapps/appmanifest_40.acf", manifest(40, "Later copy"));
  // A manifest whose AppID differs from its name is malformed.
  t.dir.write("Library2/steamapps/appmanifest_12.acf", manifest(13, "Mismatch"));
  // A link to a manifest is skipped without a warning.
  const std::string outside = t.dir.write("elsewhere/appmanifest_777.acf", manifest(777, "Linked"));
  // The target is a valid manifest whose id matches its file name, so being a link is the one
  // reason for it to be missing from the result.
  ASSERT_EQ(::symlink(outside.c_str(), (t.dir / "Library2/steamapps/appmanifest_777.acf").c_str()), 0);

  // Newlines at the end of the expected file are removed because dump() writes none.
  std::string expected = read_text(std::string(QUILLORA_STEAM_TEST_DIR) + "/inventory_expected.json");
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(dump(t.scan()), expected);
}

// "No Steam" is a stored answer like any other. If it were treated as an empty cache, each plain
// read would search the registry again.
TEST(SteamInventory, NoSteamIsCachedLikeAnyAnswer) {
  TempDir dir;
  TreePlatform p;
  SteamInventoryCache cache;
  p.set_steam_path(dir / "nowhere");
  const std::string none = R"({"supported":true,"installationDetected":false,"games":[],"warnings":[]})";
  EXPECT_EQ(dump(scan_steam_inventory(p.platform, cache, false)), none);  // empty cache: scans
  const int opens = p.registry.opens;
  // Steam now exists exactly where SteamPath points, so a search would find it. The next read must
  // still give the old answer, and only the refresh after it may change that.
  make_linux_install(dir, "nowhere");
  EXPECT_EQ(dump(scan_steam_inventory(p.platform, cache, false)), none);
  EXPECT_EQ(p.registry.opens, opens) << "a cached read must not look for Steam";
  EXPECT_TRUE(scan_steam_inventory(p.platform, cache, true).installation_detected);
}

TEST(SteamInventory, CachedReadSurvivesTheTreeAndRefreshReplacesIt) {
  std::string first;
  // The cache and the platform are declared outside the block because they must outlive the
  // temporary folder.
  SteamInventoryCache cache;
  TreePlatform p;
  {
    TempDir dir;
    make_linux_install(dir, "Steam");
    p.set_steam_path(dir / "Steam");
    dir.write("Steam/steamapps/appmanifest_440.acf", manifest(440, "Team Fortress 2"));
    first = dump(scan_steam_inventory(p.platform, cache, true));
  }  // the tree is gone
  EXPECT_NE(first.find("Team Fortress 2"), std::string::npos);
  EXPECT_EQ(dump(scan_steam_inventory(p.platform, cache, false)), first);
  // SteamPath still names the deleted folder. A refresh that finds no Steam replaces the good
  // answer and does not fall back to it.
  EXPECT_FALSE(scan_steam_inventory(p.platform, cache, true).installation_detected);
}

// The Steam folder holds game 1, and Lib1 to Lib6 hold games 11 to 16. The ids in the result
// therefore show which libraries the index added: 12 means that Lib2 was read. A broken index
// costs the extra libraries and adds a warning, but the Steam folder is still scanned.
TEST(SteamInventory, LibraryIndexRules) {
  struct Case {
    const char* name;
    std::function<std::string(const Tree&)> index;  // content of libraryfolders.vdf; empty: no file
    std::vector<uint32_t> games;
    std::vector<std::string> warnings;
  };
  auto lib = [](const Tree& t, int n) { return t.dir / ("Lib" + std::to_string(n)); };
  const std::vector<Case> cases = {
      {"missing index", [](const Tree&) { return std::string(); }, {1}, {}},
      {"invalid VDF",
       [](const Tree&) { return std::string("\"libraryfolders\" {"); },
       {1},
       {"library_index_malformed"}},
      {"invalid UTF-8",
       [](const Tree&) { return std::string("\"libraryfolders\" { \"1\" \"\xFF\" }"); },
       {1},
       {"library_index_malformed"}},
      {"modern entries",
       [&](const Tree& t) {
         return index_of({{"0", t.root}, {"1", lib(t, 1)}});
       },
       {1, 11},
       {}},
      {"numbered entries at the top level",
       [&](const Tree& t) { return "\"1\" \"" + lib(t, 1) + "\"\n\"2\" { \"PATH\" \"" + lib(t, 2) + "\" }"; },
       {1, 11, 12},
       {}},
      {"text-valued libraryfolders gives nothing",
       [&](const Tree& t) { return "\"libraryfolders\" \"x\"\n\"1\" \"" + lib(t, 1) + "\""; },
       {1},
       {}},
      {"keys +1 and 01 used, -1, x and 2^32 passed over",
       [&](const Tree& t) {
         // Keys must parse as unsigned 32-bit numbers, and 4294967296 is one too large. "+1" and
         // "01" both mean 1, yet both libraries are kept, so equal numbers do not replace each
         // other.
         return index_of(
             {{"+1", lib(t, 1)}, {"01", lib(t, 2)}, {"-1", lib(t, 3)}, {"x", lib(t, 4)}, {"4294967296", lib(t, 5)}});
       },
       {1, 11, 12},
       {}},
      {"unusable paths passed over",
       [&](const Tree& t) {
         // In order: a path that is an object, an entry with no path, a blank path, a relative
         // path, and a path that starts with two slashes and so counts as a share. Entry 6 is good
         // and shows that the bad ones do not stop the reading.
         return "\"libraryfolders\" { \"1\" { \"path\" { } } \"2\" { \"label\" \"x\" } \"3\" \" \t\" \"4\" \"Lib4\" "
                "\"5\" \"/" +
                lib(t, 5) + "\" \"6\" \"" + lib(t, 6) + "\" }";
       },
       {1, 16},
       {}},
  };
  for (const auto& c : cases) {
    Tree t;
    t.game("Steam", 1, "Root game");
    for (int n = 1; n <= 6; ++n)
      t.game("Lib" + std::to_string(n), static_cast<uint32_t>(10 + n), "Game " + std::to_string(n));
    const std::string index = c.index(t);
    if (!index.empty()) t.dir.write("Steam/steamapps/libraryfolders.vdf", index);
    auto inventory = t.scan();
    auto got = ids(inventory);
    // The inventory is ordered by name, so the ids are sorted before they are compared with the
    // table.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.games) << c.name;
    EXPECT_EQ(inventory.warnings, c.warnings) << c.name;
  }
}

// The limit of 64 includes the Steam folder, which leaves room for 63 index entries: Lib0 to
// Lib62. Their games are 100 to 162, so 162 must be present and 163 absent.
TEST(SteamInventory, SeventyLibrariesGiveTheSteamFolderAndSixtyThree) {
  Tree t;
  std::vector<std::pair<std::string, std::string>> entries;
  t.game("Steam", 1, "Root game");
  for (int n = 0; n < 70; ++n) {
    entries.emplace_back(std::to_string(n), t.dir / ("Lib" + std::to_string(n)));
    t.game("Lib" + std::to_string(n), static_cast<uint32_t>(100 + n), "Game");
  }
  t.dir.write("Steam/steamapps/libraryfolders.vdf", index_of(entries));
  auto folders = collect_library_folders(t.p.platform, t.root);
  // Stops the test on a wrong size, since front() and back() need a list that is not empty.
  ASSERT_EQ(folders.paths.size(), 64u);
  EXPECT_EQ(folders.paths.front(), t.root);
  EXPECT_EQ(folders.paths.back(), t.dir / "Lib62");
  auto got = ids(t.scan());
  EXPECT_EQ(got.size(), 64u);
  EXPECT_EQ(std::count(got.begin(), got.end(), 162u), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), 163u), 0);
}

TEST(SteamInventory, LibraryPathsDedupedByLowerCaseText) {
  Tree t;
  std::string upper = t.root;
  // The cast matters because toupper is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  t.dir.write(
      "Steam/steamapps/libraryfolders.vdf",
      index_of(
          {{"0", upper}, {"1", t.root + "/"}, {"2", "/X/\xC3\x84"}, {"3", "/x/\xC3\xA4"}, {"4", "//srv/share/Steam"}}));
  // The upper-case root equals the Steam folder once lowered and is dropped. The two paths ending
  // in A-umlaut differ only in case, so the first spelling is the one that stays.
  auto folders = collect_library_folders(t.p.platform, t.root);
  // One folder written two ways stays twice; the share path is refused.
  EXPECT_EQ(folders.paths, (std::vector<std::string>{t.root, t.root + "/", "/X/\xC3\x84"}));

  // Case is ignored but separators are not: c:\steam repeats C:\Steam, while C:/Steam and the form
  // with a trailing backslash count as different texts.
  std::vector<std::string> paths = {"C:\\Steam", "c:\\steam", "C:/Steam", "C:\\STEAM\\", "\xC4\xB0", "i\xCC\x87"};
  dedupe_paths_case_insensitive(paths);
  // Full lower case: U+0130 becomes "i" + U+0307.
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\Steam", "C:/Steam", "C:\\STEAM\\", "\xC4\xB0"}));
}

// The prefix and suffix match in any case, and the part between them must be plain digits giving
// an id from 1 to 4294967295. Leading zeros are allowed, so 0443 means 443. Names outside this
// pattern are passed over with no warning.
TEST(SteamInventory, ManifestFileNames) {
  Tree t;
  auto put = [&](const std::string& file, uint32_t id) {
    t.dir.write("Steam/steamapps/" + file, manifest(id, "Game " + std::to_string(id)));
  };
  put("APPMANIFEST_440.ACF", 440);
  put("appmanifest_0.acf", 0);
  put("appmanifest_.acf", 1);
  put("appmanifest_+441.acf", 441);
  put("appmanifest_442.acf.bak", 442);
  put("appmanifest_4294967296.acf", 0);
  put("appmanifest_0443.acf", 443);
  put("appmanifest_4294967295.acf", 4294967295u);
  t.dir.mkdir("Steam/steamapps/appmanifest_444.acf");  // a folder
  auto inventory = t.scan();
  // The order follows the names as text: "Game 4294967295" comes before "Game 440" because 2 sorts
  // before 4.
  EXPECT_EQ(ids(inventory), (std::vector<uint32_t>{4294967295u, 440, 443}));
  EXPECT_TRUE(inventory.warnings.empty());

  // The file name gives 445 and the content says 446. The name fits the pattern, so the mismatch
  // is reported, unlike the names above.
  t.dir.write("Steam/steamapps/appmanifest_0445.acf", manifest(446, "Wrong id"));
  EXPECT_EQ(t.scan().warnings, std::vector<std::string>{"some_manifests_malformed"});
}

TEST(SteamInventory, NonUtf8FileNameCountsAsMalformed) {
  Tree t;
  t.game("Steam", 440, "Game");
  // The literal is split after \xFF because the following "a" is a hex digit and would be read as
  // part of the escape.
  t.dir.write(
      "Steam/steamapps/\xFF"
      "appmanifest.acf",
      "x");
  auto inventory = t.scan();
  EXPECT_EQ(ids(inventory), std::vector<uint32_t>{440});
  EXPECT_EQ(inventory.warnings, std::vector<std::string>{"some_manifests_malformed"});
  // A lone brace cannot be parsed, so both problems occur in one scan. The index warning comes
  // first, and the game scan still runs.
  t.dir.write("Steam/steamapps/libraryfolders.vdf", "{");
  EXPECT_EQ(t.scan().warnings, (std::vector<std::string>{"library_index_malformed", "some_manifests_malformed"}));
}

// Each outcome is one string, either the JSON of the game or the error text, so good and bad
// manifests share a table.
TEST(SteamInventory, ReadAppManifestTable) {
  struct Case {
    std::string content;
    std::string outcome;  // a JSON game or the sentence
  };
  auto body = [](const std::string& fields) {
    return "\"AppState\" { \"appid\" \"440\" \"name\" \"Game\" " + fields + " }";
  };
  auto game_json = [](const std::string& size, const std::string& updated, const std::string& installed) {
    return R"({"appId":440,"name":"Game","sizeOnDiskBytes":)" + size + R"(,"lastUpdatedEpochSeconds":)" + updated +
           R"(,"fullyInstalled":)" + installed + "}";
  };
  // Checks run in a fixed order: AppState, AppID present, AppID valid, AppID equal to the file
  // name, then the game name. Bad optional fields do not fail the manifest but become 0, null or
  // false. Keys match in any case and the first one wins, so "APPID" 440 beats "appid" 9.
  // Installed means that the 4 bit is set: 1030 is 1024 + 4 + 2 and has it, 2 does not.
  // 18446744073709551615 is the largest 64-bit value, and one more gives null.
  const std::vector<Case> cases = {
      {"\"Other\" { }", "manifest has no AppState object"},
      {"\"AppState\" \"x\"", "manifest has no AppID"},
      {"\"AppState\" { }", "manifest has no AppID"},
      {"\"AppState\" { \"name\" \"Game\" }", "manifest has no AppID"},
      {"\"AppState\" { \"appid\" { } }", "manifest has no AppID"},
      {"\"AppState\" { \"appid\" \"abc\" }", "manifest AppID is invalid"},
      {"\"AppState\" { \"appid\" \" 440\" }", "manifest AppID is invalid"},
      {"\"AppState\" { \"appid\" \"441\" }", "manifest AppID does not match its filename"},
      {"\"AppState\" { \"appid\" \"+0440\" \"name\" \"Game\" }", game_json("0", "null", "false")},
      {"\"AppState\" { \"APPID\" \"440\" \"appid\" \"9\" \"Name\" \"Game\" }", game_json("0", "null", "false")},
      {"\"AppState\" { \"appid\" \"440\" }", "manifest game name is invalid"},
      {"\"AppState\" { \"appid\" \"440\" \"name\" { } }", "manifest game name is invalid"},
      {"\"AppState\" { \"appid\" \"440\" \"name\" \" \x01\t\xC2\x85 \" }", "manifest game name is invalid"},
      {"\"AppState\" { \"appid\" \"440\" ", "missing closing brace in VDF"},
      {body("\"StateFlags\" \"4\""), game_json("0", "null", "true")},
      {body("\"StateFlags\" \"1030\""), game_json("0", "null", "true")},
      {body("\"StateFlags\" \"2\""), game_json("0", "null", "false")},
      {body("\"StateFlags\" \"abc\""), game_json("0", "null", "false")},
      {body("\"StateFlags\" \"-4\""), game_json("0", "null", "false")},
      {body("\"StateFlags\" \" 4\""), game_json("0", "null", "false")},
      {body("\"LastUpdated\" \"\""), game_json("0", "null", "false")},
      {body("\"LastUpdated\" \" 5\""), game_json("0", "null", "false")},
      {body("\"LastUpdated\" \"+5\""), game_json("0", "5", "false")},
      {body("\"LastUpdated\" \"18446744073709551615\""), game_json("0", "18446744073709551615", "false")},
      {body("\"LastUpdated\" \"18446744073709551616\""), game_json("0", "null", "false")},
      {body("\"LastUpdated\" { }"), game_json("0", "null", "false")},
      {body("\"SizeOnDisk\" \"12x\""), game_json("0", "null", "false")},
      {body("\"SizeOnDisk\" \"12080234933\""), game_json("12080234933", "null", "false")},
  };
  TempDir dir;
  LinuxFileSystem fs;
  for (const auto& c : cases) {
    // Each case overwrites the same file, so the id expected from the name stays 440 throughout.
    const std::string path = dir.write("appmanifest_440.acf", c.content);
    auto game = read_app_manifest(fs, path, 440);
    std::string got;
    if (game) {
      // The game is wrapped in an inventory so that it goes through the same to_json as a full
      // scan.
      SteamLocalInventory inventory;
      inventory.games.push_back(*game);
      got = to_json(inventory)["games"][0].dump();
    } else {
      got = game.error();
    }
    EXPECT_EQ(got, c.outcome) << c.content;
  }
  TempDir big;
  // One byte over 2 MiB. The content is only spaces, which would otherwise give the missing
  // AppState text, so this message shows that the size was refused before parsing.
  const std::string over = big.write("m.acf", std::string(2 * 1024 * 1024 + 1, ' '));
  EXPECT_EQ(read_app_manifest(fs, over, 1).error(), "file is not a supported regular VDF file");
}

TEST(SteamInventory, ManifestNamesAreCleaned) {
  struct Case {
    std::string raw;
    std::optional<std::string> clean;
  };
  // White space is trimmed first and control characters are removed afterwards, with no second
  // trim. " \x01 Portal" thus becomes "\x01 Portal" and then " Portal". A name with nothing left
  // gives nullopt.
  const std::vector<Case> cases = {
      {"  Portal 2\t", "Portal 2"},
      {"\xE2\x80\x83Portal\xE3\x80\x80", "Portal"},  // em space, ideographic space
      {" \x01 Portal", " Portal"},                   // the control sits inside the white space
      {"Half\x7F-\xC2\x9FLife", "Half-Life"},        // DEL and a C1 control
      {"\xEF\xBB\xBFName", "\xEF\xBB\xBFName"},      // U+FEFF is not White_Space
      {" \t\x01\x02 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_manifest_name(c.raw), c.clean) << c.raw;
  std::string long_name;
  // The limit is 512 bytes, not characters. At two bytes each, 256 characters fill it exactly, so
  // the cut falls between characters.
  for (int i = 0; i < 300; ++i) long_name += "\xC3\xA9";  // 300 characters, 600 bytes
  EXPECT_EQ(clean_manifest_name(long_name)->size(), 512u);
}

// Names are compared without regard to case, and equal names are ordered by app id: "alpha" (1)
// comes before "Alpha" (3), although 3 is written first.
TEST(SteamInventory, GameOrder) {
  Tree t;
  t.game("Steam", 2, "beta");
  t.game("Steam", 3, "Alpha");
  t.game("Steam", 1, "alpha");
  t.game("Steam", 5,
         "\xC3\x89"
         "clair");  // É sorts after z by its UTF-8 bytes
  t.game("Steam", 4, "zeta");
  t.game("Steam", 6,
         "\xC3\xA9"
         "clair");
  EXPECT_EQ(ids(t.scan()), (std::vector<uint32_t>{1, 3, 2, 4, 5, 6}));
}

namespace {

// Holds the first is_file call until released, so a test can act while a scan is under way.
class GatedFileSystem final : public FileSystem {
 public:
  // Guards entered and released, which the scanning thread and the test thread both use.
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, released = false;
  LinuxFileSystem inner;
  Result<std::unique_ptr<OpenFile>> open_no_follow(const std::string& p) const override {
    return inner.open_no_follow(p);
  }
  bool metadata_readable(const std::string& p) const override { return inner.metadata_readable(p); }
  bool is_file(const std::string& p) const override {
    // is_file is const in the interface, but the gate has to change its own state.
    auto* self = const_cast<GatedFileSystem*>(this);
    std::unique_lock<std::mutex> lock(self->m);
    self->entered = true;
    // Tells the test that the scan has begun before this thread blocks. Waiting gives up the
    // mutex, so the test can set released; that flag stays true, and later calls pass straight
    // through.
    self->cv.notify_all();
    self->cv.wait(lock, [&] { return self->released; });
    return inner.is_file(p);
  }
  bool is_dir(const std::string& p) const override { return inner.is_dir(p); }
  std::optional<std::vector<DirEntry>> list(const std::string& p, size_t n) const override { return inner.list(p, n); }
};

}  // namespace

TEST(SteamInventory, CachedReadWaitsForTheRunningScan) {
  BasicSteamTree<GatedFileSystem> tree;
  tree.game("Steam", 440, "Team Fortress 2");
  auto& t = tree.p;
  auto& fs = t.fs;
  auto& cache = tree.cache;

  SteamLocalInventory refreshed, cached;
  std::thread scanner([&] { refreshed = scan_steam_inventory(t.platform, cache, true); });
  {
    std::unique_lock<std::mutex> lock(fs.m);
    // The condition also covers a scan that reached the gate before this wait began, when the
    // notification has already been sent.
    fs.cv.wait(lock, [&] { return fs.entered; });
  }
  // Starts while the scan is held at the gate and the cache is still empty. If this read did not
  // share the scan's answer, it would search by itself and open three more keys.
  std::thread reader([&] { cached = scan_steam_inventory(t.platform, cache, false); });
  {
    std::lock_guard<std::mutex> lock(fs.m);
    fs.released = true;
  }
  fs.cv.notify_all();
  // Both threads must finish before their results and the open counter are read, since none of
  // these has a lock here.
  scanner.join();
  reader.join();
  EXPECT_EQ(t.registry.opens, 3)
      << "one search for Steam (three keys): the waiting read takes the running scan's answer";
  EXPECT_EQ(dump(cached), dump(refreshed));
  EXPECT_EQ(ids(cached), std::vector<uint32_t>{440});
}

// Library paths are taken from the index by their text, and folders need not exist to be listed.
// Parsing without a malformed flag shows that an index adding nothing was understood and not
// rejected.
TEST(SteamInventory, RealLibraryIndexes) {
  struct Case {
    const char* file;
    std::vector<std::string> extra;  // libraries after the Steam folder
  };
  // Windows drive paths are not absolute under the POSIX rules, so only the Linux index adds a library.
  const std::vector<Case> cases = {
      {"libraryfolders.modern-linux-from1-noeol.vdf", {"/home/riley/.steam/steam"}},
      {"libraryfolders.modern-4lib.vdf", {}},
      {"libraryfolders.modern-negative-contentid.vdf", {}},
      {"libraryfolders.legacy-statsonly.vdf", {}},
      {"libraryfolders.transitional-contentstatsid.vdf", {}},
      {"libraryfolders.wineprefix-pathonly.vdf", {}},
  };
  for (const auto& c : cases) {
    Tree t;
    t.dir.write("Steam/steamapps/libraryfolders.vdf", fixture(c.file));
    auto folders = collect_library_folders(t.p.platform, t.root);
    std::vector<std::string> expected = {t.root};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(folders.paths, expected) << c.file;
    EXPECT_FALSE(folders.index_malformed) << c.file;
  }
}

namespace {

// Windows paths mapped onto real files, for reading an index under the Windows rules.
class MappedFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;  // Windows path -> real path
  LinuxFileSystem inner;
  // A path without an entry in the map fails to open. The other answers are fixed, which is enough
  // for collect_library_folders, as it needs only the index file.
  Result<std::unique_ptr<OpenFile>> open_no_follow(const std::string& p) const override {
    auto it = files.find(p);
    if (it == files.end()) return fail("absent");
    return inner.open_no_follow(it->second);
  }
  bool metadata_readable(const std::string& p) const override { return files.count(p) > 0; }
  bool is_file(const std::string&) const override { return false; }
  bool is_dir(const std::string&) const override { return false; }
  std::optional<std::vector<DirEntry>> list(const std::string&, size_t) const override { return std::nullopt; }
};

}  // namespace

TEST(SteamInventory, RealIndexUnderWindowsRules) {
  FakeRegistry registry;
  FakeEnv env;
  MappedFileSystem fs;
  RecordingLauncher launcher;
  RecordingOpener opener;
  SteamPlatform platform{registry, env, fs, windows_path_rules(), launcher, opener};
  const std::string root = "c:\\program files (x86)\\steam";
  // The key must equal the path that the code joins from the root, backslashes and case included,
  // or the index counts as missing.
  fs.files[root + "\\steamapps\\libraryfolders.vdf"] =
      std::string(QUILLORA_STEAM_FIXTURES) + "/libraryfolders.modern-4lib.vdf";
  auto folders = collect_library_folders(platform, root);
  // The index's own entry for the Steam folder differs only in case and is dropped.
  EXPECT_EQ(folders.paths,
            (std::vector<std::string>{root, "D:\\SteamLibrary", "E:\\SteamLibrary", "F:\\SteamLibrary"}));

  // Replacing the mapping is enough, because each call reads the index again and no cache is
  // involved. This index added no library under the POSIX rules, but its Z: path is absolute under
  // the Windows ones.
  fs.files[root + "\\steamapps\\libraryfolders.vdf"] =
      std::string(QUILLORA_STEAM_FIXTURES) + "/libraryfolders.wineprefix-pathonly.vdf";
  EXPECT_EQ(collect_library_folders(platform, root).paths,
            (std::vector<std::string>{root, "Z:\\home\\twig\\.steam\\steam"}));
}
