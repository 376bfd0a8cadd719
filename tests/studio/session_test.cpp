/*
 * Starts Studio sessions against an engine process that follows a scripted scenario, then checks
 * the exact error sentences, the requests the engine logged, and which processes and channel files
 * remain. A scenario and any shortened limits are set on the EngineWorld before the start. The
 * started session is then either destroyed, to see the engine end, or moved into `state.engine`,
 * where send_studio_command looks for it. When a running session breaks, that slot must become
 * empty, so that the next command is told there is no broadcast.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "harness.hpp"
#include "studio/session.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;

namespace {

// The token travels in this payload, so the first test can check that it arrives in the start
// request while the engine's environment holds none.
json start_payload() { return {{"leaseId", "lease-1"}, {"width", 1920}, {"token", "secret-token"}}; }

}  // namespace

TEST(Session, StartsTheEngineOnItsPrivateChannel) {
  EngineWorld w;
  // A clock that stands still makes the request id and the channel name predictable.
  w.clock.advance = false;
  ::setenv("QUILLORA_STUDIO_TOKEN", "leak", 1);
  ::setenv("QUILLORA_STUDIO_E2EE_KEY", "leak", 1);
  // The two variables are set in the host just around this call. The engine must not inherit them,
  // which the two false entries below show.
  auto session = start_studio_session(w.studio(), start_payload());
  ::unsetenv("QUILLORA_STUDIO_TOKEN");
  ::unsetenv("QUILLORA_STUDIO_E2EE_KEY");
  ASSERT_TRUE(session) << session.error();

  // One id serves twice: for process 4242 it is "4242-1700000000000000000", which names the
  // channel after "QuilloraStudio-" and is also the requestId of the start.
  const std::string id = std::to_string(::getpid()) + "-1700000000000000000";
  const json entry = w.session_entry();
  EXPECT_EQ(entry["pipe"], (w.root() / "run" / ("QuilloraStudio-" + id)).string());
  EXPECT_EQ(entry["token"], false);
  EXPECT_EQ(entry["e2eeKey"], false);
  EXPECT_EQ(entry["stdin"], "/dev/null");
  EXPECT_EQ(entry["stdout"], "/dev/null");
  EXPECT_EQ(entry["stderr"], "/dev/null");
  EXPECT_EQ(entry["extraFd"], "closed") << "no descriptor of the host reaches the engine";
  EXPECT_EQ(entry["pgid"], entry["pid"]) << "the engine runs in a process group of its own";
  EXPECT_EQ(session->pid(), entry["pid"].get<int>());
  // The owner has full access to the folder, and group and others have none.
  EXPECT_EQ(fs::status(w.root() / "run").permissions() & fs::perms::all, fs::perms::owner_all);

  ASSERT_EQ(w.requests().size(), 1u);
  EXPECT_EQ(w.requests()[0],
            json({{"payload", start_payload()}, {"protocolVersion", 1}, {"requestId", id}, {"type", "start"}}));
  EXPECT_FALSE(fs::exists(w.root() / "run" / ("QuilloraStudio-" + id))) << "nobody else can open the channel";

  // The pid is read before the move, after which `session` no longer stands for the engine. The
  // inner block then destroys the process object, and its destructor ends the engine.
  const int pid = session->pid();
  { StudioEngineProcess ended = std::move(*session); }
  EXPECT_TRUE(process_gone(pid));
}

// A time before the epoch counts as 0: a reading of -5 gives an id such as "4242-0", not
// "4242--5".
TEST(Session, RequestIdBefore1970) {
  EngineWorld w;
  w.clock.now_ns = -5;
  auto session = start_studio_session(w.studio(), json::object());
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(w.requests()[0]["requestId"], std::to_string(::getpid()) + "-0");
  EXPECT_TRUE(w.session_entry()["pipe"].get<std::string>().ends_with("-" + std::to_string(::getpid()) + "-0"));
}

TEST(Session, FailedStartsLeaveNothingBehind) {
  // `session` is the engine's script for the case and `sentence` the exact error the start must
  // return.
  struct Case {
    const char* name;
    json session;
    std::string sentence;
  };
  // An engine's own error sentence is passed on word for word, as in "start refused", but one that
  // carries raw system text is replaced by a general sentence. The "bad frame" reply is four zero
  // bytes, a frame length of 0.
  const Case cases[] = {
      {"impostor", {{"impostor", true}}, "Studio IPC rejected an unexpected local process."},
      {"exits first",
       {{"exitBeforeConnect", 0}},
       "Studio engine did not connect to its private IPC channel: the engine ended before it connected."},
      {"never connects", {{"neverConnect", true}}, "Studio engine did not connect to its private IPC channel in time."},
      {"start refused",
       {{"replies", {{"start", {{"error", "The media server refused the token."}}}}}},
       "The media server refused the token."},
      {"start hangs", {{"replies", {{"start", "hang"}}}}, "Studio engine did not answer its start request in time."},
      {"start refused with system text",
       {{"replies", {{"start", {{"error", "Error: ENOENT: no such file or directory, open '/dev/video0'"}}}}}},
       "Studio engine rejected the request."},
      {"engine ends during the start",
       {{"replies", {{"start", "close"}}}},
       "Studio engine stopped before the broadcast started."},
      {"bad frame", {{"replies", {{"start", {{"raw", "00000000"}}}}}}, "Studio IPC returned an invalid frame size."},
  };
  for (const auto& c : cases) {
    EngineWorld w;
    // Short bounds only where the case waits them out.
    if (c.session.contains("neverConnect")) w.studio().services.limits.connect = 500ms;
    // "hang" sits deep inside the replies, so the whole script is searched as text.
    if (c.session.dump().find("hang") != std::string::npos) w.studio().services.limits.start_reply = 500ms;
    w.set_scenario({{"session", c.session}});
    auto session = start_studio_session(w.studio(), start_payload());
    ASSERT_FALSE(session) << c.name;
    EXPECT_EQ(session.error(), c.sentence) << c.name;
    // The engine logs its entry even when it exits early or does not connect, which gives a pid to
    // check in each case.
    const json entry = w.session_entry();
    ASSERT_TRUE(entry.is_object()) << c.name;
    EXPECT_TRUE(wait_gone(entry["pid"].get<int>())) << c.name << ": the engine is ended";
    for (const auto& e : w.log()) {
      if (!e.contains("impostor")) continue;
      EXPECT_TRUE(wait_gone(e["impostor"].get<int>())) << "the impostor shared its container";
    }
    // The folder itself stays; just the channel's name in it must be gone.
    EXPECT_TRUE(fs::is_empty(w.root() / "run")) << c.name << ": the channel is gone";
  }
}

TEST(Session, ChannelNameCollisionRefusesToStart) {
  EngineWorld w;
  // The name can be taken in advance because the clock does not move between here and the start.
  w.clock.advance = false;
  fs::create_directories(w.root() / "run");
  fs::permissions(w.root() / "run", fs::perms::owner_all);
  const fs::path taken = w.root() / "run" / ("QuilloraStudio-" + std::to_string(::getpid()) + "-1700000000000000000");
  write_file(taken, "someone else's");
  auto session = start_studio_session(w.studio(), json::object());
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "Could not create the private Studio IPC channel: another program holds its name.");
  EXPECT_TRUE(w.log().empty()) << "no engine was started";
  // A start that fails on a taken name must not delete or overwrite what it found there.
  EXPECT_EQ(read_file(taken), "someone else's");
}

TEST(Session, RefusalsKeepTheSessionAndAnEndedEngineEndsIt) {
  EngineWorld w;
  EXPECT_EQ(send_studio_command(w.studio(), "recordingStop", json::object()).error(),
            "Start a Studio broadcast first.");
  EXPECT_TRUE(w.log().empty());

  w.set_scenario(
      {{"session",
        {{"replies", {{"replaySave", {{"error", "Replay buffer is empty."}}}, {"externalOutputStop", "close"}}}}}});
  auto session = start_studio_session(w.studio(), json::object());
  ASSERT_TRUE(session) << session.error();
  **w.studio().state.engine.lock() = std::move(*session);

  // This request has no scripted reply, and the engine accepts it.
  EXPECT_TRUE(send_studio_command(w.studio(), "recordingStart", {{"remuxMp4", true}}));
  EXPECT_EQ(send_studio_command(w.studio(), "replaySave", {{"seconds", 30}}).error(), "Replay buffer is empty.");
  // Success here shows that the refusal just before did not end the session.
  EXPECT_TRUE(send_studio_command(w.studio(), "recordingStop", json::object()));
  // The engine ends by itself: the session ends with it, and later requests find no broadcast.
  EXPECT_EQ(send_studio_command(w.studio(), "externalOutputStop", json::object()).error(),
            "Studio engine stopped running, so the broadcast was stopped.");
  // Two layers: lock() gives a result holding a guard, and the guard points to an optional that is
  // empty when no session runs.
  EXPECT_FALSE(w.studio().state.engine.lock().value()->has_value());
  EXPECT_EQ(send_studio_command(w.studio(), "recordingStop", json::object()).error(),
            "Start a Studio broadcast first.");

  const auto requests = w.requests();
  // The five are start, recordingStart, replaySave, recordingStop and externalOutputStop. The
  // commands sent without a session did not reach the engine.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[1], json({{"payload", {{"remuxMp4", true}}}, {"protocolVersion", 1}, {"type", "recordingStart"}}));
}

// A reply that misses its deadline or cannot be read leaves the channel out of step: the next read could
// return an earlier request's reply. The session ends instead, and later requests find no broadcast.
TEST(Session, RepliesOutOfStepEndTheSession) {
  struct Case {
    const char* name;
    json session;
    std::string sentence;
  };
  // These scripted refusals tell the outcomes apart: had the session survived, the later commands
  // would return "Not recording." or "Replay buffer is empty." instead of "Start a Studio
  // broadcast first."
  const json refusals = {{"recordingStop", {{"error", "Not recording."}}},
                         {"replaySave", {{"error", "Replay buffer is empty."}}}};
  const std::string late = "Studio engine did not answer in time, so the broadcast was stopped.";
  const std::string unreadable = "Studio engine sent an unreadable reply, so the broadcast was stopped.";
  // Behind the bad length lies a complete frame, length 11 and {"ok":true}. A host that skipped
  // the length and read on would report success.
  json oversize = refusals;
  // A length of 1 MiB + 1 followed by a body the host must not take for the next reply.
  oversize["recordingStart"] = {{"raw", "01001000" + std::string("0b0000007b226f6b223a747275657d")}};
  // The length 3 is valid and matches the body, but the body "{{{" is not JSON.
  json garbled = refusals;
  garbled["recordingStart"] = {{"raw", "030000007b7b7b"}};
  const Case cases[] = {
      {"late", {{"replies", refusals}, {"delays", {{"recordingStart", 800}}}}, late},
      {"oversize", {{"replies", oversize}}, unreadable},
      {"garbled", {{"replies", garbled}}, unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    // The "late" case relies on its scripted delay outlasting this limit, while ordinary replies
    // must still fit within it.
    w.studio().services.limits.reply = 300ms;
    w.set_scenario({{"session", c.session}});
    auto session = start_studio_session(w.studio(), json::object());
    ASSERT_TRUE(session) << session.error();
    const int pid = session->pid();
    **w.studio().state.engine.lock() = std::move(*session);

    EXPECT_EQ(send_studio_command(w.studio(), "recordingStart", {{"remuxMp4", false}}).error(), c.sentence);
    EXPECT_FALSE(w.studio().state.engine.lock().value()->has_value());
    EXPECT_TRUE(wait_gone(pid)) << "the engine ends with its session";
    EXPECT_EQ(send_studio_command(w.studio(), "recordingStop", json::object()).error(),
              "Start a Studio broadcast first.");
    EXPECT_EQ(send_studio_command(w.studio(), "replaySave", {{"seconds", 30}}).error(),
              "Start a Studio broadcast first.");
  }
}

// An engine that answers one request twice, or dies between requests: the next request finds the channel
// out of step (or gone) before it is written, and the session ends rather than hand the extra reply to it.
TEST(Session, AnExtraReplyOrADeadEngineEndsTheSessionBeforeTheNextRequest) {
  struct Case {
    const char* name;
    json session;
    std::string sentence;
  };
  // The first engine sends a success and then an error for the same request. The second has an
  // empty script, which the loop takes as the sign to kill it.
  const Case cases[] = {
      {"extra reply",
       {{"replies", {{"recordingStart", {{"ok", true}}}}},
        {"extra", {{"recordingStart", {{"error", "Not recording."}}}}}},
       "Studio engine sent a reply nobody asked for, so the broadcast was stopped."},
      {"engine killed", json::object(), "Studio engine stopped running, so the broadcast was stopped."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    w.set_scenario({{"session", c.session}});
    auto session = start_studio_session(w.studio(), json::object());
    ASSERT_TRUE(session) << session.error();
    const int pid = session->pid();
    **w.studio().state.engine.lock() = std::move(*session);
    // This command succeeds in both cases, so the fault must be noticed by the command after it.
    ASSERT_TRUE(send_studio_command(w.studio(), "recordingStart", {{"remuxMp4", false}}));
    // The extra frame came in the same write as the reply: it is waiting already.
    if (c.session.empty()) {
      ::kill(pid, SIGKILL);
      // Without this wait the next command could still meet a living engine.
      ASSERT_TRUE(wait_gone(pid));
    }
    EXPECT_EQ(send_studio_command(w.studio(), "recordingStop", json::object()).error(), c.sentence);
    EXPECT_FALSE(w.studio().state.engine.lock().value()->has_value());
    EXPECT_TRUE(wait_gone(pid));
    EXPECT_EQ(send_studio_command(w.studio(), "replaySave", {{"seconds", 30}}).error(),
              "Start a Studio broadcast first.");
    const auto requests = w.requests();
    // The two are start and recordingStart.
    ASSERT_EQ(requests.size(), 2u) << "the request after the extra reply never reached the engine";
    EXPECT_EQ(requests[1]["type"], "recordingStart");
  }
}

TEST(Session, EndingTheSessionEndsTheEngineTree) {
  EngineWorld w;
  w.set_scenario({{"session", {{"grandchild", true}}}});
  auto session = start_studio_session(w.studio(), json::object());
  ASSERT_TRUE(session) << session.error();
  // The log entry is the source of the grandchild's pid, since the session object reports just the
  // engine's.
  const json entry = w.session_entry();
  { StudioEngineProcess ended = std::move(*session); }
  EXPECT_TRUE(wait_gone(entry["pid"].get<int>()));
  EXPECT_TRUE(wait_gone(entry["grandchild"].get<int>()));
}

TEST(Session, KilledHostTakesTheEngineTreeWithIt) {
  EngineWorld w;
  w.set_scenario({{"session", {{"grandchild", true}}}});
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // The child plays the host, and it starts the session itself so that the engine hangs on its
  // life and not on the test's. It then pauses forever and does not return into the test runner.
  const pid_t host = ::fork();
  if (host == 0) {
    auto session = start_studio_session(w.studio(), json::object());
    const int pid = session ? session->pid() : -1;
    (void)!::write(report[1], &pid, sizeof pid);
    while (true) ::pause();
  }
  ::close(report[1]);
  int engine = -1;
  // The read blocks until the child has finished its start, so the log entry is there to be read
  // below. A failed start reports -1 and stops the test at the next check.
  ASSERT_EQ(::read(report[0], &engine, sizeof engine), static_cast<ssize_t>(sizeof engine));
  ::close(report[0]);
  ASSERT_GT(engine, 0);
  const json entry = w.session_entry();
  ASSERT_TRUE(entry.contains("grandchild"));
  ::kill(host, SIGKILL);
  ::waitpid(host, nullptr, 0);
  // SIGKILL lets no destructor run in the host, so the engine and its child must end without the
  // host's help.
  EXPECT_TRUE(wait_gone(engine));
  EXPECT_TRUE(wait_gone(entry["grandchild"].get<int>())) << "the engine's own child ends too";
}

TEST(Session, PoisonedEngineLock) {
  EngineWorld w;
  try {
    // The guard needs a name so that it is still held at the throw. Its release during unwinding
    // is what poisons the lock.
    auto engine = w.studio().state.engine.lock();
    throw std::runtime_error("fault while holding the engine lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(send_studio_command(w.studio(), "recordingStop", json::object()).error(), "Studio state is unavailable.");
  EXPECT_TRUE(w.studio().state.preview.lock().has_value()) << "the other parts stay usable";
}
