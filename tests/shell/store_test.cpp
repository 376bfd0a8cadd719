/*
 * Drives the store plug-in through its commands, as a page would, and compares the answers with
 * the files that end up on disk. A test loads a path to get a resource id, passes that id to the
 * later commands, and then reads the folder directly. Each test has a folder of its own, and
 * saving delays run on a clock moved by hand, so nothing sleeps and timings can be checked to the
 * millisecond. Blocks with a second plug-in show what its destruction writes and what a later run
 * reads back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "shell/plugins/store.hpp"

using namespace quillora;
using nlohmann::json;

namespace {

using std::chrono::milliseconds;

// Timers on a clock that only the test moves: `advance` fires those that run out, in time order.
class FakeClock {
 public:
  // A timer enters itself in the clock's list when made and leaves it when destroyed. The list
  // holds plain pointers, so the clock must outlive its timers, and a timer must not be copied or
  // moved.
  class Timer final : public shell::OneShotTimer {
   public:
    Timer(FakeClock& clock, std::function<void()> fire) : clock_(clock), fire_(std::move(fire)) {
      clock_.timers_.push_back(this);
    }
    ~Timer() override { std::erase(clock_.timers_, this); }
    // Starting a running timer replaces its due time, so each start pushes the firing back instead
    // of adding a second one.
    void start(milliseconds delay) override { due_ = clock_.now_ + delay; }
    void stop() override { due_.reset(); }

   private:
    friend class FakeClock;
    FakeClock& clock_;
    std::function<void()> fire_;
    std::optional<milliseconds> due_;
  };

  // The factory keeps a pointer to this clock, so it may only be used while the clock exists.
  shell::OneShotTimers timers() {
    return [this](std::function<void()> fire) { return std::make_unique<Timer>(*this, std::move(fire)); };
  }
  // Fires the earliest due timer, then searches again from the beginning, since a callback may
  // start, stop, add or destroy timers. The clock stands at the timer's own due time while its
  // callback runs, so a restart counts from there: with a delay of 50, a timer due at 120 and
  // restarted when it fires is due at 170, still within an advance to 200.
  void advance(milliseconds by) {
    const milliseconds until = now_ + by;
    for (;;) {
      Timer* next = nullptr;
      for (Timer* t : timers_)
        if (t->due_ && *t->due_ <= until && (!next || *t->due_ < *next->due_)) next = t;
      if (!next) break;
      now_ = *next->due_;
      // Cleared before the call, so that a start made inside the callback is not wiped out
      // afterwards.
      next->due_.reset();
      next->fire_();
    }
    now_ = until;
  }

 private:
  milliseconds now_{0};
  std::vector<Timer*> timers_;
};

struct Store {
  // The process id and the test's name keep tests that run at the same time out of each other's
  // folders.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quillora-store-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Declared before the plug-in because members are destroyed in reverse order: the plug-in's
  // timers have to leave the clock's list while the clock still exists.
  FakeClock clock;
  shell::StorePlugin plugin{dir, clock.timers()};
  // Clears what an earlier run with the same process id may have left. The folder does not exist
  // afterwards; the plug-in makes it when it saves, but a test that places files itself must
  // create it first.
  Store() { std::filesystem::remove_all(dir); }
  ~Store() { std::filesystem::remove_all(dir); }
  // Relies on the plug-in answering before handle returns, and checks that it does so exactly
  // once. The placeholder failure makes a missing answer visible to the caller too.
  CommandReply call(const std::string& command, json args) {
    int answers = 0;
    CommandReply out = CommandReply::failure("<none>");
    plugin.handle(PluginCall{command, std::move(args), [&](CommandReply r) { ++answers, out = std::move(r); }, {}});
    EXPECT_EQ(answers, 1) << command;
    return out;
  }
};

}  // namespace

TEST(StorePlugin, PathsMustBePlainFileNames) {
  Store s;
  // Two dots in a row are refused anywhere in the name, so "x..json" fails although it holds no
  // separator.
  for (const char* bad : {"", ".", "..", "../x.json", "a/b.json", "/etc/passwd", "a\\b", "x..json"})
    EXPECT_EQ(s.call("load", {{"path", bad}}).error, std::string("The store path must be a plain file name: ") + bad);
  EXPECT_TRUE(s.call("load", {{"path", "quillora.prototype.json"}}).ok);
}

// The data folder also holds the browser sources' folder and the temporary files of saves.
TEST(StorePlugin, NamesOfOtherFilesInTheFolderAreRefused) {
  Store s;
  // The temporary form is ".tmp-" followed by digits up to the end of the name. Both commands must
  // refuse it, though get_store opens nothing.
  const std::pair<const char*, const char*> refused[] = {
      {"browser-sources", "The store path is reserved for browser sources: browser-sources"},
      {"store.json.tmp-1", "The store path must not name a temporary file: store.json.tmp-1"},
      {"x.tmp-4294967295", "The store path must not name a temporary file: x.tmp-4294967295"},
  };
  for (const auto& [name, sentence] : refused)
    for (const char* command : {"load", "get_store"})
      EXPECT_EQ(s.call(command, {{"path", name}}).error, sentence) << command;
  // Near misses stay usable: a different case, no digits after the dash, something after the
  // digits, or no dash at all.
  for (const char* fine : {"browser-sources.json", "Browser-Sources", "a.tmp-", "a.tmp-1x", "a.tmp-1.json", "a.tmp1"})
    EXPECT_TRUE(s.call("load", {{"path", fine}}).ok) << fine;
}

TEST(StorePlugin, SetSavesAtomicallyAndReloads) {
  Store s;
  const auto rid = s.call("load", {{"path", "p.json"}}).value;
  EXPECT_EQ(s.call("load", {{"path", "p.json"}}).value, rid) << "one resource per file";
  // get_store only looks up stores that are already open; it answers null here and must not create
  // q.json, which the file count below would reveal.
  EXPECT_EQ(s.call("get_store", {{"path", "q.json"}}).value, nullptr);
  EXPECT_TRUE(s.call("set", {{"rid", rid}, {"key", "b"}, {"value", {1, 2}}}).ok);
  EXPECT_TRUE(s.call("set", {{"rid", rid}, {"key", "a"}, {"value", "x"}}).ok);
  EXPECT_EQ(s.call("get", {{"rid", rid}, {"key", "a"}}).value.dump(), R"({"value":"x","exists":true})");
  // A missing key also yields null, so "exists" is what sets it apart from a stored null.
  EXPECT_EQ(s.call("get", {{"rid", rid}, {"key", "zz"}}).value.dump(), R"({"value":null,"exists":false})");
  // Keys come back in the order they were added, not sorted: "b" was set first.
  EXPECT_EQ(s.call("keys", {{"rid", rid}}).value.dump(), R"(["b","a"])");
  EXPECT_EQ(s.call("entries", {{"rid", rid}}).value.dump(), R"([["b",[1,2]],["a","x"]])");
  EXPECT_EQ(s.call("length", {{"rid", rid}}).value, 2);
  EXPECT_EQ(s.call("delete", {{"rid", rid}, {"key", "b"}}).value, true);
  EXPECT_EQ(s.call("delete", {{"rid", rid}, {"key", "b"}}).value, false);
  EXPECT_EQ(s.call("has", {{"rid", rid}, {"key", "a"}}).value, true);
  // On disk, with no temporary file left behind.
  std::ifstream in(s.dir / "p.json");
  EXPECT_EQ(json::parse(in), json({{"a", "x"}}));
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(s.dir)) ++files;
  // The only file is p.json: no temporary file remains.
  EXPECT_EQ(files, 1u);
  struct stat st {};
  ASSERT_EQ(::stat((s.dir / "p.json").c_str(), &st), 0);
  // Only the owner may read or write the file, whatever the folder's permissions are.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second plug-in (a new run) reads the file back.
  shell::StorePlugin again(s.dir);
  CommandReply r = CommandReply::failure("");
  again.handle(PluginCall{"load", {{"path", "p.json"}}, [&](CommandReply x) { r = x; }, {}});
  // The id from the load is copied into the arguments before the call, so the same variable can
  // take the next reply.
  again.handle(PluginCall{"get", {{"rid", r.value}, {"key", "a"}}, [&](CommandReply x) { r = x; }, {}});
  EXPECT_EQ(r.value.dump(), R"({"value":"x","exists":true})");
}

// Without automatic saving a change stays in memory until "save", or until the plug-in goes away.
TEST(StorePlugin, WithoutAutoSaveTheFileIsWrittenOnSaveAndWhenThePlugInEnds) {
  Store s;
  const auto file = [&](const char* name) {
    std::ifstream in(s.dir / name);
    return in ? json::parse(in) : json();
  };
  const json quiet = {{"autoSave", false}};
  const auto rid = s.call("load", {{"path", "p.json"}, {"options", quiet}}).value;
  EXPECT_TRUE(s.call("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}).ok);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "p.json"));
  EXPECT_TRUE(s.call("save", {{"rid", rid}}).ok);
  EXPECT_EQ(file("p.json"), json({{"a", 1}}));
  EXPECT_TRUE(s.call("set", {{"rid", rid}, {"key", "a"}, {"value", 2}}).ok);
  // The file still shows the value from the last save, because the newer one is only in memory.
  EXPECT_EQ(file("p.json"), json({{"a", 1}}));
  {
    // The inner block ends this plug-in's life before the file is checked, without any "save".
    shell::StorePlugin ending(s.dir);
    CommandReply r = CommandReply::failure("");
    const auto call = [&](const char* command, json args) {
      ending.handle(PluginCall{command, std::move(args), [&](CommandReply x) { r = std::move(x); }, {}});
      return r;
    };
    const auto other = call("load", {{"path", "q.json"}, {"options", quiet}}).value;
    ASSERT_TRUE(call("set", {{"rid", other}, {"key", "k"}, {"value", "v"}}).ok);
    // Deleting a key that is not there succeeds; it must not disturb the pending change.
    ASSERT_TRUE(call("delete", {{"rid", other}, {"key", "gone"}}).ok);
    EXPECT_FALSE(std::filesystem::exists(s.dir / "q.json"));
  }
  EXPECT_EQ(file("q.json"), json({{"k", "v"}}));
}

TEST(StorePlugin, CorruptFileAndUnknownResource) {
  Store s;
  std::filesystem::create_directories(s.dir);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the load reads it.
  std::ofstream(s.dir / "bad.json") << "{not json";
  EXPECT_EQ(s.call("load", {{"path", "bad.json"}}).error, "The store file bad.json is not a JSON object");
  EXPECT_EQ(s.call("get", {{"rid", 999}, {"key", "a"}}).error, "The store resource id is unknown");
  EXPECT_FALSE(s.call("set", {{"rid", -1}, {"key", "a"}, {"value", 1}}).ok);
}

namespace {

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A depth of 2 gives [[1]]: the depth counts the arrays around the number.
json nested_value(size_t depth) { return json::parse(std::string(depth, '[') + "1" + std::string(depth, ']')); }

}  // namespace

TEST(StorePlugin, NamesLeaveRoomForTheTemporaryFile) {
  Store s;
  // A save first writes a file named after the store plus ".tmp-" and a number. A store name of
  // 255 bytes, the usual limit for a file name on Linux, would leave no room for that, so the
  // plug-in's own limit is lower and one byte more is refused.
  const std::string longest(shell::kMaxStoreNameBytes, 'n');
  const auto rid = s.call("load", {{"path", longest}}).value;
  EXPECT_EQ(s.call("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}).error, "") << "a name that is accepted saves";
  EXPECT_TRUE(std::filesystem::exists(s.dir / longest));
  for (const std::string& bad : {longest + "n", std::string(255, 'n')})
    EXPECT_EQ(s.call("load", {{"path", bad}}).error, "The store path must be a plain file name: " + bad);
}

TEST(StorePlugin, ValuesAreBoundedAndWrittenCompactly) {
  Store s;
  const auto rid = s.call("load", {{"path", "v.json"}}).value;
  ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", "deep"}, {"value", nested_value(shell::kMaxStoredValueDepth)}}).ok);
  const std::string saved = file_text(s.dir / "v.json");
  EXPECT_EQ(saved, "{\"deep\":" + nested_value(shell::kMaxStoredValueDepth).dump() + "}") << "compact";
  struct Case {
    std::string key;
    json value;
    std::string error;
  };
  // The first row replaces an existing key, so a refusal must also keep the old value. In the last
  // row the text alone is exactly at the limit, and its two quotes in the file take it over.
  const Case refused[] = {
      {"deep", nested_value(shell::kMaxStoredValueDepth + 1),
       "The value is nested too deeply to be stored (at most 32 levels)"},
      {"new", nested_value(600), "The value is nested too deeply to be stored (at most 32 levels)"},
      {"big", std::string(shell::kMaxStoredValueBytes, 'x'), "The value is too large to be stored (at most 4 MiB)"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(s.call("set", {{"rid", rid}, {"key", c.key}, {"value", c.value}}).error, c.error) << c.key;
    EXPECT_EQ(file_text(s.dir / "v.json"), saved) << "the file is untouched: " << c.key;
    EXPECT_EQ(s.call("keys", {{"rid", rid}}).value, json::array({"deep"})) << "nothing changed in memory: " << c.key;
  }
  // The file as a whole: values that fit one by one, until the next would take the file past its bound.
  const std::string quarter(shell::kMaxStoredValueBytes - 100, 'q');
  // Each value is 100 bytes under 4 MiB, so after four of them less than 400 bytes of the 16 MiB
  // remain. The 1000 bytes tried next are far below the limit for one value and fail only on the
  // limit for the file.
  for (const char* key : {"q1", "q2", "q3", "q4"})
    ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", key}, {"value", quarter}}).ok) << key;
  const std::string before = file_text(s.dir / "v.json");
  EXPECT_EQ(s.call("set", {{"rid", rid}, {"key", "q5"}, {"value", std::string(1000, 'q')}}).error,
            "The store v.json would grow past 16 MiB");
  EXPECT_EQ(file_text(s.dir / "v.json"), before);
  // The refused key must not linger in memory either, or a later save would include it.
  EXPECT_EQ(s.call("get", {{"rid", rid}, {"key", "q5"}}).value.dump(), R"({"value":null,"exists":false})");
}

TEST(StorePlugin, StaleTemporaryFilesGoWhenTheStoreIsOpened) {
  Store s;
  std::filesystem::create_directories(s.dir);
  std::ofstream(s.dir / "p.json") << R"({"a":1})";
  const std::vector<std::string> stale{"p.json.tmp-123", "p.json.tmp-4294967295"};
  // Only this store's name, ".tmp-" and digits to the end mark a leftover. "q.json.tmp-1" belongs
  // to another store, and opening p.json must not touch it.
  const std::vector<std::string> kept{"p.json.tmp-", "p.json.tmp-12a", "p.json.tmpx", "q.json.tmp-1", "p.json.bak"};
  for (const auto& name : stale) std::ofstream(s.dir / name) << "{";
  for (const auto& name : kept) std::ofstream(s.dir / name) << "{";
  // The name fits the pattern, but it is a folder, and only files are removed.
  std::filesystem::create_directories(s.dir / "p.json.tmp-7");  // not a file of ours
  const auto rid = s.call("load", {{"path", "p.json"}}).value;
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(s.dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(s.dir / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(s.dir / "p.json.tmp-7"));
  EXPECT_EQ(s.call("get", {{"rid", rid}, {"key", "a"}}).value.dump(), R"({"value":1,"exists":true})");
}

TEST(StorePlugin, FilesNestedTooDeeplyAreRefused) {
  Store s;
  std::filesystem::create_directories(s.dir);
  // The text is valid JSON, so the answer must speak of depth, not of a broken file. With 100000
  // levels, a reader that recursed without a limit could exhaust the stack.
  std::ofstream(s.dir / "deep.json") << "{\"k\":" << std::string(100000, '[') << std::string(100000, ']') << "}";
  EXPECT_EQ(s.call("load", {{"path", "deep.json"}}).error, "The store file deep.json is nested too deeply");
}

namespace {

json file_json(const std::filesystem::path& p) {
  std::ifstream in(p);
  return in ? json::parse(in) : json();
}

// The clock steps in the tests below are worked out from these 120 milliseconds; change them
// together.
const json kDelayed = {{"autoSave", 120}};

}  // namespace

TEST(StorePlugin, AutoSaveIsTrueFalseOrADelayInMilliseconds) {
  Store s;
  int n = 0;
  // The largest delay is 0x7FFFFFFF, and one more is refused below. Each value gets a new file
  // name, since loading an open file again returns the existing resource.
  for (const json& fine : {json(true), json(false), json(0), json(120), json(0x7FFFFFFF)})
    EXPECT_TRUE(s.call("load", {{"path", "f" + std::to_string(n++)}, {"options", {{"autoSave", fine}}}}).ok) << fine;
  for (const json& bad : {json(-1), json(1.5), json("120"), json(0x80000000ll), json(nullptr), json::array()})
    EXPECT_EQ(s.call("load", {{"path", "b.json"}, {"options", {{"autoSave", bad}}}}).error, shell::kAutoSaveRefusal)
        << bad;
  EXPECT_EQ(s.call("get_store", {{"path", "b.json"}}).value, nullptr) << "a refused option opens nothing";
}

// With a delay, the file is written that long after the last of several quick changes, once.
TEST(StorePlugin, ADelayedStoreWritesOnceAfterTheLastChange) {
  Store s;
  const auto rid = s.call("load", {{"path", "p.json"}, {"options", kDelayed}}).value;
  const auto file = s.dir / "p.json";
  ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}).ok);
  // The changes fall at 0, 100, 200 and 260 ms, and each restarts the delay, so the write is due
  // at 260 + 120 = 380. The clock is stopped at 379, where no file may exist, and then at 380.
  // Without restarts the file would already appear at 120.
  s.clock.advance(milliseconds(100));
  ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", "a"}, {"value", {{"n", 2}}}}).ok);
  s.clock.advance(milliseconds(100));
  ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", "b"}, {"value", "x"}}).ok);
  ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", "gone"}, {"value", 0}}).ok);
  s.clock.advance(milliseconds(60));
  ASSERT_EQ(s.call("delete", {{"rid", rid}, {"key", "gone"}}).value, true);
  EXPECT_EQ(s.call("get", {{"rid", rid}, {"key", "a"}}).value.dump(), R"({"value":{"n":2},"exists":true})");
  s.clock.advance(milliseconds(119));
  EXPECT_FALSE(std::filesystem::exists(file));
  s.clock.advance(milliseconds(1));
  EXPECT_EQ(file_text(file), R"({"a":{"n":2},"b":"x"})");
  // With the file gone, any further write would bring it back and be noticed.
  std::filesystem::remove(file);
  s.clock.advance(milliseconds(1000));
  EXPECT_FALSE(std::filesystem::exists(file)) << "written once";

  // "save" writes at once and nothing is due after it; a clear is a change like any other.
  ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", "c"}, {"value", 3}}).ok);
  // The change just made has started a delay; saving must cancel it, or the file removed below
  // would reappear.
  ASSERT_TRUE(s.call("save", {{"rid", rid}}).ok);
  EXPECT_EQ(file_json(file), json({{"a", {{"n", 2}}}, {"b", "x"}, {"c", 3}}));
  std::filesystem::remove(file);
  s.clock.advance(milliseconds(1000));
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_TRUE(s.call("clear", {{"rid", rid}}).ok);
  s.clock.advance(milliseconds(120));
  EXPECT_EQ(file_text(file), "{}");
}

// Changes still waiting for their delay (or for "save") are written when the plug-in ends.
TEST(StorePlugin, ChangesNotYetWrittenAreWrittenWhenThePlugInEnds) {
  Store s;
  // A delay and no automatic saving at all must behave alike when the plug-in ends. The folder is
  // emptied for each round so the first round's file cannot satisfy the second.
  for (const json& options : {kDelayed, json{{"autoSave", false}}}) {
    std::filesystem::remove_all(s.dir);
    {
      // Made before the plug-in, so it is destroyed after it and the plug-in's timers can still
      // unregister.
      FakeClock clock;
      shell::StorePlugin ending(s.dir, clock.timers());
      CommandReply r = CommandReply::failure("");
      const auto call = [&](const char* command, json args) {
        ending.handle(PluginCall{command, std::move(args), [&](CommandReply x) { r = std::move(x); }, {}});
        return r;
      };
      const auto rid = call("load", {{"path", "q.json"}, {"options", options}}).value;
      ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "k"}, {"value", "v"}}).ok);
      // One millisecond short of the delay, so the timer cannot have written the file and only the
      // plug-in's end can.
      clock.advance(milliseconds(119));
      EXPECT_FALSE(std::filesystem::exists(s.dir / "q.json")) << options;
    }
    EXPECT_EQ(file_json(s.dir / "q.json"), json({{"k", "v"}})) << options;
  }
}

// The bounds hold whenever the file is written: a refused value changes nothing, and the whole file's
// bound counts the bytes the file will have, up to the last one.
TEST(StorePlugin, ADelayedStoreRefusesWhatTheFileCouldNotHold) {
  Store s;
  const auto rid = s.call("load", {{"path", "v.json"}, {"options", kDelayed}}).value;
  // Four keys of two characters and string values: the file is 2 + 3 commas + 4 x 7 bytes and the strings.
  constexpr std::size_t kFull = shell::kMaxStoreFileBytes - 33;
  // The limit counts the value as written, so the two quotes around a string leave two bytes less
  // for its text.
  constexpr std::size_t kLargest = shell::kMaxStoredValueBytes - 2;
  for (const char* key : {"q1", "q2", "q3"})
    ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", key}, {"value", std::string(kLargest, 'q')}}).ok) << key;
  struct Case {
    std::string key;
    json value;
    std::string error;
  };
  // The first row is one byte too long for the file but not for a single value: with 4 MiB and 16
  // MiB, the room left is 4194277 characters, while one string may hold 4194302. Only the limit on
  // the file can refuse it.
  const Case refused[] = {
      {"q4", std::string(kFull - 3 * kLargest + 1, 'q'), "The store v.json would grow past 16 MiB"},
      {"q1", std::string(kLargest + 1, 'q'), "The value is too large to be stored (at most 4 MiB)"},
      {"q4", nested_value(shell::kMaxStoredValueDepth + 1),
       "The value is nested too deeply to be stored (at most 32 levels)"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(s.call("set", {{"rid", rid}, {"key", c.key}, {"value", c.value}}).error, c.error) << c.key;
    EXPECT_EQ(s.call("keys", {{"rid", rid}}).value, json::array({"q1", "q2", "q3"})) << c.key;
  }
  // One character less than the refused value fills the file to its last byte.
  ASSERT_EQ(s.call("set", {{"rid", rid}, {"key", "q4"}, {"value", std::string(kFull - 3 * kLargest, 'q')}}).error, "");
  // Replacing a value counts only the difference.
  EXPECT_TRUE(s.call("set", {{"rid", rid}, {"key", "q2"}, {"value", std::string(kLargest, 'r')}}).ok);
  // The small value frees space and the next line takes exactly that much back, which fails if the
  // running size is not reduced when a value shrinks.
  EXPECT_EQ(s.call("set", {{"rid", rid}, {"key", "q3"}, {"value", 1}}).error, "");
  EXPECT_EQ(s.call("set", {{"rid", rid}, {"key", "q3"}, {"value", std::string(kLargest, 'q')}}).error, "");
  // Even the shortest new entry, a comma, the key, a colon and a zero, needs 7 bytes, and none are
  // left.
  EXPECT_EQ(s.call("set", {{"rid", rid}, {"key", "q5"}, {"value", 0}}).error,
            "The store v.json would grow past 16 MiB");
  s.clock.advance(milliseconds(120));
  // The size on disk confirms that the bytes counted for each change match the bytes really
  // written.
  EXPECT_EQ(std::filesystem::file_size(s.dir / "v.json"), shell::kMaxStoreFileBytes);
}

// A delayed write that fails keeps the changes unsaved: the next change and "save" try again (as does
// the end of the plug-in), and "save" tells why it failed.
TEST(StorePlugin, AFailedDelayedWriteIsTriedAgain) {
  Store s;
  const auto rid = s.call("load", {{"path", "p.json"}, {"options", kDelayed}}).value;
  const auto file = s.dir / "p.json";
  // A file cannot replace a folder, so every write to this path fails until the folder is removed.
  const auto block = [&] { std::filesystem::create_directories(file); };  // a folder where the file goes
  const auto unblock = [&] { std::filesystem::remove(file); };
  block();
  ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}).ok);
  // The delayed write fails here with no command waiting for an answer, so the error shows only
  // when "save" tries again.
  s.clock.advance(milliseconds(120));
  EXPECT_EQ(s.call("save", {{"rid", rid}}).error, "Could not write p.json");
  unblock();
  ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", "b"}, {"value", 2}}).ok);
  s.clock.advance(milliseconds(120));
  // Key "a" comes from the failed write, so it was kept as unsaved and went out with "b".
  EXPECT_EQ(file_json(file), json({{"a", 1}, {"b", 2}}));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(s.dir)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"p.json"}) << "no temporary file is left behind";

  std::filesystem::remove(file);
  block();
  ASSERT_TRUE(s.call("set", {{"rid", rid}, {"key", "c"}, {"value", 3}}).ok);
  s.clock.advance(milliseconds(120));
  unblock();
  // No change follows the failed write this time; "save" alone has to know that "c" is not on disk
  // yet.
  ASSERT_TRUE(s.call("save", {{"rid", rid}}).ok);
  EXPECT_EQ(file_json(file), json({{"a", 1}, {"b", 2}, {"c", 3}}));
}
