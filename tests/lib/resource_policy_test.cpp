/*
 * Checks when windows are hidden, minimised, suspended or shown, when memory is trimmed and how
 * process priority follows streaming, by comparing exact call logs. Fakes take the place of the
 * desktop and the process system and append requests to lists of strings. ResourcePolicy gets its
 * thread starter and its sleep from outside, so a started body only lands in a vector until a test
 * runs it by hand, with no real waiting. WindowBehaviour works on the same policy and host, so the
 * effects of both appear in one log, in order.
 */
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "lib/resource_policy.hpp"
#include "lib/window_behaviour.hpp"

using namespace quillora;
using namespace quillora::lib;

namespace {

// policy is the last member because its constructor takes host and processes and its callbacks use
// the other fields, so those must exist first. The callbacks hold this, so a Policy has to stay
// where it was built: a copy would still write to the first one's lists.
struct Policy {
  fakes::FakeHost host;
  fakes::FakeProcesses processes;
  std::vector<std::function<void()>> threads;  // started detached threads, run by hand
  bool refuse_threads = false;
  ResourcePolicy policy{host, processes,
                        [this](std::function<void()> f) {
                          if (refuse_threads) return false;
                          threads.push_back(std::move(f));
                          return true;
                        },
                        [this](int ms) { host.calls.push_back("sleep " + std::to_string(ms)); }};
};

}  // namespace

TEST(ResourcePolicy, SuspensionAndHideSequences) {
  struct Step {
    const char* command;
    bool value;
  };
  // One row is the whole life of one policy: the steps run in order, then the full host log must
  // match. trims counts bodies that were queued, not run. Row 1 sets low memory, so suspending
  // reaches try_suspend; row 0 sets normal memory, and the same request succeeds but adds no call.
  struct Case {
    std::vector<Step> steps;
    std::vector<std::string> calls;
    size_t trims;
  };
  const Case cases[] = {
      {{{"memory", false}, {"suspended", true}}, {"memory normal"}, 0},
      {{{"memory", true}, {"suspended", true}}, {"memory low", "try_suspend"}, 0},
      {{{"memory", false}, {"suspended", false}}, {"memory normal", "resume"}, 0},
      {{{"hide", false}}, {"hide main"}, 0},
      {{{"hide", true}}, {"hide main", "try_suspend"}, 1},
      {{{"memory", false}, {"hide", true}}, {"memory normal", "hide main"}, 1},  // trim thread still starts
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Policy p;
    for (const auto& s : cases[i].steps) {
      Result<void> r;
      if (std::string(s.command) == "memory") r = p.policy.set_memory_usage_mode("main", !s.value ? false : true);
      if (std::string(s.command) == "suspended") r = p.policy.apply_webview_suspension("main", s.value);
      if (std::string(s.command) == "hide") r = p.policy.hide_to_tray("main", s.value);
      EXPECT_TRUE(r.ok()) << i;
    }
    EXPECT_EQ(p.host.calls, cases[i].calls) << "case " << i;
    EXPECT_EQ(p.threads.size(), cases[i].trims) << "case " << i;
  }
}

TEST(ResourcePolicy, EndedLoopAndGoneWindow) {
  Policy p;
  p.host.loop_ended = true;
  auto r = p.policy.set_memory_usage_mode("main", false);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(p.policy.normal_memory_mode()) << "the flag changes before the request";
  // A hide that fails must not queue a trim either.
  EXPECT_FALSE(p.policy.hide_to_tray("main", true).ok());
  EXPECT_TRUE(p.threads.empty());

  Policy gone;
  gone.host.windows.clear();
  EXPECT_TRUE(gone.policy.apply_webview_suspension("main", true).ok()) << "a gone window drops the task";
  EXPECT_TRUE(gone.host.calls.empty());
}

TEST(ResourcePolicy, DelayedTrimReadsTheFlagAfterTheWait) {
  Policy p;
  p.processes.self = 11;
  // Pairs are pid and parent pid. From 11 the tree takes 9 and 12, then 13 through 12; 99 hangs
  // under 1 and must not be trimmed.
  p.processes.snap.entries = {{9, 11}, {12, 11}, {13, 12}, {99, 1}};
  ASSERT_TRUE(p.policy.hide_to_tray("main", true).ok());
  ASSERT_EQ(p.threads.size(), 1u);
  p.threads[0]();
  // The host first, whatever its id: its children's shared pages can go only after it let them go.
  EXPECT_EQ(p.processes.calls, (std::vector<std::string>{"trim 11", "trim 9", "trim 12", "trim 13"}));

  Policy busy;
  ASSERT_TRUE(busy.policy.hide_to_tray("main", true).ok());
  ASSERT_TRUE(busy.policy.set_memory_usage_mode("main", false).ok());  // busy within the 2 s
  busy.threads[0]();
  EXPECT_TRUE(busy.processes.calls.empty());
  // The logged sleep shows that the body did reach its wait, so the empty process log comes from
  // the normal-memory flag it read afterwards.
  EXPECT_NE(std::find(busy.host.calls.begin(), busy.host.calls.end(), "sleep 2000"), busy.host.calls.end());
}

// Hide requests in a burst share one pending trim; once it has run, or could not start, the next
// request starts another.
TEST(ResourcePolicy, OnePendingTrimAtATime) {
  Policy p;
  WindowBehaviour b(p.host, p.policy);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(p.policy.hide_to_tray("main", true).ok());
  // A close request hides through the same policy, so it must find the trim that the 200 hides
  // left pending.
  b.on_close_requested("main");
  ASSERT_EQ(p.threads.size(), 1u) << "requests while a trim is pending start nothing";
  p.threads[0]();
  EXPECT_EQ(p.processes.calls.front(), "trim " + std::to_string(p.processes.self));
  // The vector keeps bodies that have run, so one new trim for these two requests makes the size
  // 2.
  ASSERT_TRUE(p.policy.hide_to_tray("main", true).ok());
  ASSERT_TRUE(p.policy.hide_to_tray("main", true).ok());
  EXPECT_EQ(p.threads.size(), 2u) << "a trim that has run lets the next request start one";

  Policy refused;
  refused.refuse_threads = true;
  ASSERT_TRUE(refused.policy.hide_to_tray("main", true).ok());
  refused.refuse_threads = false;
  ASSERT_TRUE(refused.policy.hide_to_tray("main", true).ok());
  EXPECT_EQ(refused.threads.size(), 1u) << "a thread the system refused leaves nothing pending";
}

// The own pid, 10 in the fake, is in the result even when nothing could be read. In the first row
// 20 joins through 10 and 30 through 20, whatever the order of the entries, while 40 stays out
// because its parent 99 is not in the tree. The last row leaves out pid 0 although its parent is
// 10.
TEST(ProcessTree, Table) {
  struct Case {
    platform::ProcessSnapshot snap;
    std::set<uint32_t> tree;
  };
  const Case cases[] = {
      {{true, {{30, 20}, {20, 10}, {40, 99}, {10, 1}}}, {10, 20, 30}},  // grandchild listed before its parent
      {{true, {}}, {10}},                                               // partial walk: nothing read
      {{true, {{20, 10}}}, {10, 20}},                                   // partial walk keeps what was read
      {{false, {{20, 10}}}, {10}},                                      // failed snapshot: own process alone
      {{true, {{0, 10}, {21, 10}}}, {10, 21}},
  };
  for (const auto& c : cases) {
    fakes::FakeProcesses api;
    api.snap = c.snap;
    EXPECT_EQ(collect_process_tree(api), c.tree);
  }
}

// The fake refuses mask 5, so each process in a streaming pass logs a second attempt with 1. The
// pass with streaming off asks for 0 and needs no retry.
TEST(StreamingPriority, MaskRetryOnlyWhenStreamingAndWatchdogOnce) {
  Policy p;
  p.processes.reject_mask5 = true;
  p.processes.snap.entries = {{11, 10}};
  p.policy.set_streaming_runtime(false);
  EXPECT_EQ(p.processes.calls,
            (std::vector<std::string>{"priority 10 normal", "throttle 10 0", "priority 11 normal", "throttle 11 0"}));
  EXPECT_TRUE(p.threads.empty()) << "no watchdog before the first true";
  p.processes.calls.clear();
  p.policy.set_streaming_runtime(true);
  EXPECT_EQ(p.processes.calls, (std::vector<std::string>{"priority 10 raised", "throttle 10 5", "throttle 10 1",
                                                         "priority 11 raised", "throttle 11 5", "throttle 11 1"}));
  p.policy.set_streaming_runtime(true);
  p.policy.set_streaming_runtime(false);
  p.policy.set_streaming_runtime(true);
  EXPECT_EQ(p.threads.size(), 1u) << "the watchdog starts once";
}

namespace {
// Throws from the first set_priority and works from then on. The empty snapshot leaves pid 1 as
// the whole tree, so a pass sets one priority. The counter goes up before the throw, so the failed
// pass is counted too.
class ThrowingProcesses final : public platform::ProcessApi {
 public:
  int passes = 0;
  bool throw_next = true;
  uint32_t self_pid() override { return 1; }
  platform::ProcessSnapshot snapshot() override { return {true, {}}; }
  bool trim_working_set(uint32_t) override { return true; }
  bool set_priority(uint32_t, bool) override {
    ++passes;
    if (throw_next) {
      throw_next = false;
      throw std::runtime_error("abnormal pass");
    }
    return true;
  }
  bool set_throttling(uint32_t, uint32_t) override { return true; }
};
}  // namespace

// The thread starter reports success but drops the body, so no watchdog can add to the count. The
// exception must stay inside the first call, or the second would not be reached.
TEST(StreamingPriority, AnAbnormalPassDoesNotDisableLaterPasses) {
  fakes::FakeHost host;
  ThrowingProcesses processes;
  ResourcePolicy policy(
      host, processes, [](std::function<void()>) { return true; }, [](int) {});
  policy.set_streaming_runtime(true);   // this pass fails part way
  policy.set_streaming_runtime(false);  // the restoring pass must still run
  EXPECT_EQ(processes.passes, 2);
}

// Tray actions that need the window resume, show and focus it before their own event is emitted,
// and the rows fix that order. Quitting exits without showing anything.
TEST(WindowBehaviour, TrayAndCloseSequences) {
  struct Case {
    std::function<void(WindowBehaviour&)> act;
    std::vector<std::string> calls;
    size_t trims;
  };
  const Case cases[] = {
      {[](WindowBehaviour& b) { b.on_tray_menu_event("quit"); }, {"exit 0"}, 0},
      {[](WindowBehaviour& b) { b.on_tray_menu_event("open-voice"); },
       {"resume", "show main", "focus main", "emit runtime-shown null", "emit tray-action \"open-voice\""},
       0},
      {[](WindowBehaviour& b) { b.on_tray_menu_event("leave-voice"); },
       {"resume", "show main", "focus main", "emit runtime-shown null", "emit tray-action \"leave-voice\""},
       0},
      {[](WindowBehaviour& b) { b.on_tray_icon_event(TrayIconEvent::LeftUp); },
       {"resume", "show main", "focus main", "emit runtime-shown null"},
       0},
      {[](WindowBehaviour& b) {
         // Only the release of the left button opens the window. If LeftDown or DoubleClick did so
         // too, one gesture would show and focus it several times.
         for (auto e : {TrayIconEvent::LeftDown, TrayIconEvent::DoubleClick, TrayIconEvent::OtherButton,
                        TrayIconEvent::Enter, TrayIconEvent::Move, TrayIconEvent::Leave})
           b.on_tray_icon_event(e);
       },
       {},
       0},
      {[](WindowBehaviour& b) { b.on_focused("main"); }, {"resume"}, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Policy p;
    WindowBehaviour b(p.host, p.policy);
    cases[i].act(b);
    EXPECT_EQ(p.host.calls, cases[i].calls) << "case " << i;
    EXPECT_EQ(p.threads.size(), cases[i].trims) << "case " << i;
  }
}

// A label that begins with exactly "studio-browser-" is not kept: the call returns false and
// nothing is hidden. The match is case-sensitive, needs the final hyphen and accepts an empty
// rest, so the near misses "studio-browse" and "Studio-browser-x" are hidden like main.
TEST(WindowBehaviour, CloseByLabel) {
  const std::pair<const char*, bool> cases[] = {{"main", true},
                                                {"studio-browse", true},
                                                {"Studio-browser-x", true},
                                                {"studio-browser-", false},
                                                {"studio-browser-abc", false}};
  for (const auto& [label, kept] : cases) {
    Policy p;
    p.host.windows.insert(label);
    WindowBehaviour b(p.host, p.policy);
    EXPECT_EQ(b.on_close_requested(label), kept) << label;
    EXPECT_EQ(p.host.calls, kept ? std::vector<std::string>{"hide " + std::string(label)} : std::vector<std::string>{})
        << label;
    EXPECT_EQ(p.threads.size(), kept ? 1u : 0u) << "a hidden window starts one delayed trim: " << label;
  }
}

TEST(WindowBehaviour, NoMainWindow) {
  Policy p;
  p.host.windows.clear();
  WindowBehaviour b(p.host, p.policy);
  b.show_main_window();
  EXPECT_TRUE(p.host.calls.empty());
}

// Without a tray host only the hide step changes; the suspend request after it still goes out.
// Rows also get the Policy, so they can call it directly or switch the tray on part way.
TEST(WindowBehaviour, WithoutATrayHostTheWindowIsMinimisedInstead) {
  struct Case {
    std::function<void(Policy&, WindowBehaviour&)> act;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {[](Policy&, WindowBehaviour& b) { EXPECT_TRUE(b.on_close_requested("main")); }, {"minimize main"}},
      {[](Policy& p, WindowBehaviour&) { EXPECT_TRUE(p.policy.hide_to_tray("main", true).ok()); },
       {"minimize main", "try_suspend"}},
      {[](Policy& p, WindowBehaviour&) { EXPECT_TRUE(p.policy.hide_to_tray("main", false).ok()); }, {"minimize main"}},
      // A tray host that appears later brings hiding back.
      {[](Policy& p, WindowBehaviour& b) {
         b.on_close_requested("main");
         p.host.tray = true;
         // The tray is looked up at each close, not remembered from the first one, so this call
         // hides.
         b.on_close_requested("main");
       },
       {"minimize main", "hide main"}},
      {[](Policy&, WindowBehaviour& b) { EXPECT_FALSE(b.on_close_requested("studio-browser-1")); }, {}},
      // A second start, with or without a link, is the way back: it un-minimises and raises the window.
      {[](Policy&, WindowBehaviour& b) {
         b.on_close_requested("main");
         CurrentLinks links;
         // The link is emitted before the window is raised. The start without a link goes through
         // the same raising steps.
         b.on_second_instance({"/bin/q", "quillora://invite/x"}, {"quillora"}, links);
         b.on_second_instance({"/bin/q"}, {"quillora"}, links);
       },
       {"minimize main", "emit deep-link://new-url [\"quillora://invite/x\"]", "resume", "show main", "unminimize main",
        "focus main", "emit runtime-shown null", "resume", "show main", "unminimize main", "focus main",
        "emit runtime-shown null"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Policy p;
    p.host.tray = false;
    WindowBehaviour b(p.host, p.policy);
    cases[i].act(p, b);
    EXPECT_EQ(p.host.calls, cases[i].calls) << "case " << i;
  }
}
