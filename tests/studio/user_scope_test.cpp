// The engine in a scope of the user's service manager, against a recording stand-in for the manager on
// a session bus of the test's own (see CMakeLists.txt). Run with "--host <scenario>" the program plays a
// host that starts a session and waits to be killed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>

#include "harness.hpp"
#include "studio/session.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;

namespace {

// The stand-in manager, started with `mode` for the starts to come.
class RecordingManager {
 public:
  explicit RecordingManager(const std::string& mode) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execl(QUILLORA_TEST_PYTHON, QUILLORA_TEST_PYTHON, QUILLORA_USER_MANAGER, nullptr);
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = ::fdopen(out[0], "r");
    EXPECT_EQ(next_line(), "ready");
    set_mode(mode);
  }
  ~RecordingManager() {
    if (input_ >= 0) ::close(input_);
    if (output_) std::fclose(output_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  void set_mode(const std::string& mode) {
    const std::string line = mode + "\n";
    ASSERT_EQ(::write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ASSERT_EQ(next_line(), "ready");
  }
  std::string next_line() {
    char buf[65536];
    if (!output_ || !std::fgets(buf, sizeof buf, output_)) return "(the manager ended)";
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  json next_call() { return json::parse(next_line(), nullptr, false); }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

int parent_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string state;
  int parent = 0;
  rest >> state >> parent;
  return parent;
}

// An engine world whose launcher asks the user's manager (on the test's bus) for scopes, with the
// launcher's log lines kept, and an engine that has a child of its own.
struct ScopedWorld {
  SystemdUserScopes scopes{"Quillora Studio engine"};
  std::vector<std::string> logged;
  EngineWorld w{"", &scopes, [this](const std::string& line) { logged.push_back(line); }};
  ScopedWorld() { w.set_scenario({{"session", {{"grandchild", true}}}}); }
};

}  // namespace

TEST(UserScope, TheEngineTreeStartsInAScopeThatItsStopEnds) {
  RecordingManager manager("accept");
  ScopedWorld world;
  auto& logged = world.logged;
  EngineWorld& w = world.w;
  auto session = start_studio_session(w.studio(), json::object());
  ASSERT_TRUE(session) << session.error();
  const json entry = w.session_entry();
  const int supervisor = parent_of(entry["pid"].get<int>());

  const json start = manager.next_call();
  EXPECT_EQ(start.value("call", ""), "StartTransientUnit");
  const std::string unit = start.value("name", "");
  EXPECT_TRUE(std::regex_match(unit, std::regex("quillora-studio-[0-9]+-[0-9a-f]{16}\\.scope"))) << unit;
  EXPECT_EQ(start["mode"], "fail");
  EXPECT_EQ(start["properties"]["PIDs"], json::array({supervisor})) << "the engine's supervisor";
  EXPECT_EQ(start["children"][std::to_string(supervisor)], json::array())
      << "moved before it started the engine, so the whole tree is in the scope";
  EXPECT_EQ(start["properties"]["KillMode"], "control-group");
  EXPECT_EQ(start["properties"]["KillSignal"], SIGKILL);
  EXPECT_EQ(start["properties"]["CollectMode"], "inactive-or-failed");
  EXPECT_EQ(start["properties"]["Description"], "Quillora Studio engine");

  { StudioEngineProcess ended = std::move(*session); }
  const json stop = manager.next_call();
  EXPECT_EQ(stop.value("call", ""), "StopUnit");
  EXPECT_EQ(stop.value("name", ""), unit);
  EXPECT_TRUE(wait_gone(entry["pid"].get<int>()));
  EXPECT_TRUE(wait_gone(entry["grandchild"].get<int>()));
  EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST(UserScope, RefusedScopesLeaveTheSupervisorInCharge) {
  const std::pair<const char*, const char*> cases[] = {
      {"refuse", "(Unit quillora-studio-"},
      {"fail", "(its job ended with \"failed\")"},
  };
  for (const auto& [mode, reason] : cases) {
    RecordingManager manager(mode);
    ScopedWorld world;
    auto& logged = world.logged;
    EngineWorld& w = world.w;
    auto session = start_studio_session(w.studio(), json::object());
    ASSERT_TRUE(session) << mode << ": " << session.error();
    EXPECT_EQ(manager.next_call().value("call", ""), "StartTransientUnit");
    ASSERT_EQ(logged.size(), 1u) << mode;
    EXPECT_NE(logged[0].find("Quillora Studio: the user's service manager did not contain the engine "),
              std::string::npos)
        << logged[0];
    EXPECT_NE(logged[0].find(reason), std::string::npos) << logged[0];
    const json entry = w.session_entry();
    { StudioEngineProcess ended = std::move(*session); }
    EXPECT_TRUE(wait_gone(entry["pid"].get<int>())) << mode;
    EXPECT_TRUE(wait_gone(entry["grandchild"].get<int>())) << mode;
    manager.set_mode("accept");  // a round trip: a stop of the refused unit would have been printed first
  }
}

TEST(UserScope, WithoutAUserManagerNothingIsAskedOrLogged) {
  ScopedWorld world;
  auto session = start_studio_session(world.w.studio(), json::object());
  ASSERT_TRUE(session) << session.error();
  EXPECT_TRUE(world.logged.empty()) << world.logged.front();
}

// A host in a scope that is killed: nobody stops the scope, the supervisor inside it ends the tree (which
// leaves the scope empty, so the manager ends it).
TEST(UserScope, KilledHostInAScope) {
  RecordingManager manager("accept");
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t host = ::fork();
  if (host == 0) {
    ::close(report[0]);
    ::execl("/proc/self/exe", "user_scope_test", "--host", std::to_string(report[1]).c_str(), nullptr);
    _exit(127);
  }
  ::close(report[1]);
  std::string text;
  char buf[4096];
  for (ssize_t got; (got = ::read(report[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(got));
  ::close(report[0]);
  const json entry = json::parse(text, nullptr, false);
  ASSERT_TRUE(entry.is_object() && entry["session"].contains("grandchild")) << text;
  EXPECT_EQ(manager.next_call().value("call", ""), "StartTransientUnit");
  ::kill(host, SIGKILL);
  ::waitpid(host, nullptr, 0);
  EXPECT_TRUE(wait_gone(entry["session"]["pid"].get<int>()));
  EXPECT_TRUE(wait_gone(entry["session"]["grandchild"].get<int>())) << "the engine's own child ends too";
  fs::remove_all(entry["root"].get<std::string>());
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--host") {
    ScopedWorld world;
    EngineWorld& w = world.w;
    auto session = start_studio_session(w.studio(), json::object());
    if (!session) return 1;
    // The session's log entry and the world's folder (the test removes it), then wait to be killed.
    const std::string report = json{{"session", w.session_entry()}, {"root", w.root().string()}}.dump();
    const int fd = std::stoi(argv[2]);
    (void)!::write(fd, report.data(), report.size());
    ::close(fd);
    while (true) ::pause();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
