#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>
#include <stdexcept>
#include <thread>

#include "fakes.hpp"
#include "lib/dispatcher.hpp"
#include "steam/fakes.hpp"
#include "studio/fakes.hpp"

using namespace quillora;
using namespace quillora::lib;
using nlohmann::json;

namespace {

// Collects answers and fails the test when a call is answered twice.
struct Answers {
  std::mutex m;
  std::condition_variable cv;
  std::vector<CommandReply> replies;
  Responder responder() {
    auto once = std::make_shared<std::atomic<int>>(0);
    return [this, once](CommandReply r) {
      EXPECT_EQ(once->fetch_add(1), 0) << "answered twice";
      std::lock_guard l(m);
      replies.push_back(std::move(r));
      cv.notify_all();
    };
  }
  CommandReply wait_one() {
    std::unique_lock l(m);
    EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return !replies.empty(); })) << "no answer";
    if (replies.empty()) return CommandReply::failure("<none>");
    auto r = replies.front();
    replies.erase(replies.begin());
    return r;
  }
};

struct Fixture {
  fakes::FakeHost host;
  fakes::FakeProcesses processes;
  std::vector<std::function<void()>> threads;
  ResourcePolicy policy{host, processes,
                        [this](std::function<void()> f) {
                          threads.push_back(f);
                          return true;
                        },
                        [](int) {}};
  Runtime runtime{2, 8};
  studio::testing::NoEngineStudio studio;
  // A Steam folder with one installed game; starting Steam is only recorded.
  steam::testing::BasicSteamTree<> tree;
  steam::Steam steam{tree.p.platform, tree.cache};
  DispatcherServices services{policy, runtime, studio.studio, steam};
  Answers answers;

  Fixture() { tree.game("Steam", 440, "Team Fortress 2"); }

  CommandReply call(const std::string& name, json args) {
    const bool known = command_dispatcher(IpcCall{name, std::move(args), "main", answers.responder()}, services);
    EXPECT_TRUE(known) << name;
    return answers.wait_one();
  }
};

std::string reply_text(const CommandReply& r) { return r.ok ? "ok " + r.value.dump() : "error " + r.error; }

}  // namespace

TEST(Dispatcher, ArgumentTable) {
  struct Case {
    std::string name;
    json args;
    std::string expected;
  };
  const std::string bad = "invalid args ";
  const Case cases[] = {
      {"hide_to_tray", json::object(),
       "error invalid args `suspend` for command `hide_to_tray`: command hide_to_tray missing required key suspend"},
      {"hide_to_tray",
       {{"suspend", "true"}},
       "error invalid args `suspend` for command `hide_to_tray`: invalid type: string \"true\", expected a boolean"},
      {"set_memory_usage_mode", {{"low", true}, {"extra", 1}}, "ok null"},
      {"studio_recording_start",
       {{"remux_mp4", true}},
       "error invalid args `remuxMp4` for command `studio_recording_start`: command studio_recording_start missing "
       "required key remuxMp4"},
      {"studio_recover_recording", json::object(),
       "error invalid args `id` for command `studio_recover_recording`: command studio_recover_recording missing "
       "required key id"},
      {"studio_recover_recording",
       {{"id", "x"}},
       "error invalid args `finishAsMp4` for command `studio_recover_recording`: command studio_recover_recording "
       "missing required key finishAsMp4"},
      {"studio_replay_save",
       {{"seconds", -1}},
       "error invalid args `seconds` for command `studio_replay_save`: invalid value: integer `-1`, expected u32"},
      {"studio_replay_save",
       {{"seconds", 1.5}},
       "error invalid args `seconds` for command `studio_replay_save`: invalid type: floating point `1.5`, expected "
       "u32"},
      {"studio_replay_save",
       {{"seconds", 4294967296ull}},
       "error invalid args `seconds` for command `studio_replay_save`: invalid value: integer `4294967296`, expected "
       "u32"},
      {"studio_replay_save",
       {{"seconds", "30"}},
       "error invalid args `seconds` for command `studio_replay_save`: invalid type: string \"30\", expected u32"},
      {"studio_replay_save", {{"seconds", 4294967295ull}}, "error Studio replay duration is invalid."},
      {"studio_replay_save", {{"seconds", 30}}, "error Start a Studio broadcast first."},
      {"studio_preview_rect",
       {{"payload", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}, {"dpiScale", 1}, {"visible", true}}}},
       "ok null"},
      {"studio_preview_rect", {{"payload", json::array({1, 2, 3, 4, 1.5, false})}}, "ok null"},
      {"studio_preview_rect",
       {{"payload", json::array({1, 2, -3, 4, 1.5, false})}},
       "error Studio preview rectangle is invalid."},
      {"studio_preview_rect",
       {{"payload", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}, {"dpiScale", 1}}}},
       "error invalid args `payload` for command `studio_preview_rect`: missing field `visible`"},
      {"studio_preview_rect",
       {{"payload", json::array({1, 2, 3})}},
       "error invalid args `payload` for command `studio_preview_rect`: invalid length 3, expected struct "
       "StudioPreviewRect with 6 elements"},
      {"studio_engine_start", json::object(),
       "error invalid args `payload` for command `studio_engine_start`: command studio_engine_start missing required "
       "key payload"},
      {"studio_rtmp_save",
       {{"serverUrl", "rtmps://x"}, {"streamKey", 5}},
       "error invalid args `streamKey` for command `studio_rtmp_save`: invalid type: integer `5`, expected a string"},
      {"studio_engine_probe", json::object(),
       "ok "
       "{\"available\":false,\"version\":\"\",\"protocolVersion\":1,\"backend\":\"unavailable\",\"capabilities\":[],"
       "\"error\":\"The signed Quillora Studio engine is not installed in this build.\"}"},
      {"studio_engine_start",
       {{"payload", json::object()}},
       "error The signed Quillora Studio engine is not installed in this build."},
      {"studio_engine_stop", json::object(), "ok null"},
      {"studio_rtmp_configured", json::object(), "ok false"},
      {"studio_rtmp_save", {{"serverUrl", "rtmps://ingest.example/app/"}, {"streamKey", "sk"}}, "ok null"},
      {"studio_rtmp_configured", json::object(), "ok true"},
      {"studio_external_output_start", json::object(), "error Start a Studio broadcast first."},
      {"studio_recover_recording",
       {{"id", "x"}, {"finishAsMp4", true}},
       "error Recording recovery selection is invalid."},
      {"studio_browser_source_remove", {{"id", "a_b"}}, "error The browser source selection is invalid."},
      {"hash_chosen_file",
       {{"job", "j"}, {"name", "clip.mp4"}, {"size", -1}, {"lastModified", 0}},
       "error invalid args `size` for command `hash_chosen_file`: invalid value: integer `-1`, expected a size in "
       "bytes"},
      {"hash_chosen_file",
       {{"job", "j"}, {"name", "clip.mp4"}, {"size", 10}, {"lastModified", 1.5}},
       "error invalid args `lastModified` for command `hash_chosen_file`: invalid value: floating point `1.5`, "
       "expected a whole number of milliseconds"},
      {"hash_chosen_file",
       {{"job", "j"}, {"name", "clip.mp4"}, {"size", 10}, {"lastModified", -5}},
       "error Quillora can check here only a file chosen through this page's dialog."},
      {"cancel_file_hash", {{"job", "j"}}, "ok null"},
  };
  Fixture f;
  for (const auto& c : cases)
    EXPECT_EQ(reply_text(f.call(c.name, c.args)), c.expected) << c.name << " " << c.args.dump();
}

TEST(Dispatcher, UnknownNamesAreLeftToTheShell) {
  Fixture f;
  bool touched = false;
  for (const char* name : {"Hide_to_tray", "hide_to_tra", "", "plugin:store|load"})
    EXPECT_FALSE(
        command_dispatcher(IpcCall{name, json::object(), "main", [&](CommandReply) { touched = true; }}, f.services));
  EXPECT_FALSE(touched);
}

TEST(Dispatcher, SteamTasks) {
  Fixture f;
  const auto& started = f.tree.p.launcher.calls;
  EXPECT_EQ(reply_text(f.call("launch_steam_app", {{"appId", 440}})),
            R"(ok {"appId":440,"strategy":"launch","handoffRequested":true})");
  for (json bad : {json(-1), json(1.5), json(4294967296ull), json("30")})
    EXPECT_FALSE(f.call("launch_steam_app", {{"appId", bad}}).ok) << bad.dump();
  EXPECT_EQ(started.size(), 1u) << "a bad appId must not run the work";
  EXPECT_EQ(reply_text(f.call("launch_steam_app", {{"appId", 7}})),
            "error That Steam AppID is not installed on this PC");
  // A throwing body answers its task sentence; the next call works.
  f.tree.p.launcher.before = [] { throw std::runtime_error("boom"); };
  EXPECT_EQ(reply_text(f.call("launch_steam_app", {{"appId", 440}})), "error Steam launch task could not complete");
  f.tree.p.launcher.before = nullptr;
  EXPECT_TRUE(f.call("launch_steam_app", {{"appId", 440}}).ok);
  // Record as object and as array; a malformed one is an argument error.
  EXPECT_EQ(reply_text(f.call(
                "connect_steam_game",
                {{"request", json::parse(R"({"appId":440,"host":"192.0.2.7","port":27015,"strategy":"source"})")}})),
            R"(ok {"appId":440,"strategy":"source","handoffRequested":true})");
  EXPECT_TRUE(
      f.call("connect_steam_game", {{"request", json::parse(R"([440,"192.0.2.7",27015,"steam_connect"])")}}).ok);
  EXPECT_EQ(started.back().args, std::vector<std::string>{"steam://connect/192.0.2.7:27015"});
  EXPECT_EQ(reply_text(f.call("connect_steam_game", {{"request", 5}})),
            "error invalid args `request` for command `connect_steam_game`: invalid type: integer `5`, expected struct "
            "SteamConnectRequest");
  EXPECT_EQ(reply_text(f.call("connect_steam_game", json::object())),
            "error invalid args `request` for command `connect_steam_game`: command connect_steam_game missing "
            "required key request");
  // Two quick refreshes are both answered.
  command_dispatcher(IpcCall{"refresh_steam_local_inventory", json::object(), "main", f.answers.responder()},
                     f.services);
  command_dispatcher(IpcCall{"refresh_steam_local_inventory", json::object(), "main", f.answers.responder()},
                     f.services);
  EXPECT_TRUE(f.answers.wait_one().ok);
  EXPECT_TRUE(f.answers.wait_one().ok);
}

TEST(Dispatcher, ResourceCommandsReachTheirWork) {
  Fixture f;
  EXPECT_TRUE(f.call("set_memory_usage_mode", {{"low", true}}).ok);
  EXPECT_TRUE(f.call("set_webview_suspended", {{"suspended", true}}).ok);
  EXPECT_FALSE(f.call("hide_to_tray", {{"suspend", "no"}}).ok);
  EXPECT_EQ(f.host.calls, (std::vector<std::string>{"memory low", "try_suspend"})) << "a bad argument must not hide";
  EXPECT_TRUE(f.call("set_streaming_runtime", {{"active", true}}).ok);
  EXPECT_TRUE(f.policy.watchdog_started());
  // What closing will do, asked afresh each time: a tray host may come and go.
  EXPECT_EQ(reply_text(f.call("tray_available", json::object())), "ok true");
  f.host.tray = false;
  EXPECT_EQ(reply_text(f.call("tray_available", json::object())), "ok false");
}

TEST(Dispatcher, TableRows) {
  std::set<std::string_view> names;
  for (const Command& c : own_commands()) {
    EXPECT_TRUE(names.insert(c.name).second) << "two rows for " << c.name;
    EXPECT_TRUE(is_own_command(std::string(c.name))) << c.name;
    EXPECT_NE(c.handler, nullptr) << c.name;
    // A task answers its own sentence when it fails; a UI-thread command has none.
    EXPECT_EQ(c.task_failure.empty(), c.runs_on == RunsOn::UiThread) << c.name;
  }
  EXPECT_EQ(names.size(), 31u);
}

// Studio work runs off the calling (UI) thread; the calls that change the broadcast or its stores keep
// their order, and the others are answered meanwhile.
TEST(Dispatcher, StudioWorkLeavesTheCallingThread) {
  Fixture f;
  std::mutex m;
  std::condition_variable cv;
  bool released = false, writing = false;
  f.studio.fakes.credentials.before_write = [&] {
    std::unique_lock l(m);
    writing = true;
    cv.notify_all();
    cv.wait_for(l, std::chrono::seconds(5), [&] { return released; });
  };
  auto dispatch = [&](const char* name, json args) {
    EXPECT_TRUE(command_dispatcher(IpcCall{name, std::move(args), "main", f.answers.responder()}, f.services));
  };
  dispatch("studio_rtmp_save", {{"serverUrl", "rtmps://ingest.example/app"}, {"streamKey", "sk_1"}});
  dispatch("studio_rtmp_configured", json::object());
  dispatch("studio_rtmp_clear", json::object());
  dispatch("studio_rtmp_configured", json::object());
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return writing; }));
  }
  {
    std::lock_guard l(f.answers.m);
    EXPECT_TRUE(f.answers.replies.empty()) << "the calls returned while the save still waits";
  }
  EXPECT_EQ(reply_text(f.call("studio_engine_probe", json::object())).rfind("ok {\"available\":false", 0), 0u)
      << "a probe is answered while the save waits";
  {
    std::lock_guard l(m);
    released = true;
  }
  cv.notify_all();
  std::vector<std::string> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(reply_text(f.answers.wait_one()));
  EXPECT_EQ(answers, (std::vector<std::string>{"ok null", "ok true", "ok null", "ok false"}));
}
