/*
 * Drives the Studio engine's probe, start and stop against a scripted engine process, and judges
 * them by their result, the process log and the shared state they leave. A start creates the
 * preview surface before it checks the payload, matches the grant against the device binding and
 * the clock, opens a session and replays the last preview rectangle. A stop ends the session,
 * closes browser sources and hides the surface. Scenarios are set before the call that runs the
 * engine, and process ids are taken from the log so that a test can wait for the process itself to
 * vanish.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "grants.hpp"
#include "harness.hpp"
#include "studio/browser_sources.hpp"
#include "studio/commands.hpp"
#include "studio/device_binding.hpp"
#include "studio/engine.hpp"
#include "studio/preview.hpp"
#include "studio/session.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;

namespace {

const char* kE2ee = "This Studio binary has not enabled its E2EE native publisher yet.";

// Gives an engine info that the probe accepts as available, with changes applied as a JSON merge
// patch: objects merge, a null deletes the member, and an array such as capabilities is replaced
// whole.
json info(json changes = json::object()) {
  json v = {{"available", true},
            {"version", "2.0.1"},
            {"protocolVersion", 1},
            {"backend", "native"},
            {"capabilities", {"camera", "livekit-e2ee-publish"}}};
  v.merge_patch(changes);
  return v;
}

void probe_prints(EngineWorld& w, const std::string& out, int exit = 0) {
  w.set_scenario({{"modes", {{"--probe", {{"stdout", out}, {"exit", exit}}}}}});
}

// Counts log entries of one mode, which tells how often the engine was run that way. An entry
// without a mode reads as an empty text and does not match.
size_t count_mode(const EngineWorld& w, const std::string& mode) {
  size_t n = 0;
  for (const auto& e : w.log()) n += e.value("mode", "") == mode;
  return n;
}

// A world whose grants verify, with the current binding.
struct StartWorld {
  EngineWorld w;
  GrantKeys keys;
  // In seconds, the unit of the grant's time claims; the fake clock below takes the same instant
  // in nanoseconds.
  int64_t now = 1'700'000'000;
  std::string binding;
  // The binding is loaded here, ahead of the first start, because a grant must name the device it
  // is for. Later starts find the same stored record, so their binding agrees with the signed
  // claim.
  StartWorld() {
    w.studio().services.capability_key = keys.public_base64();
    w.clock.now_ns = now * 1'000'000'000;
    binding = *load_device_binding(w.studio().services);
  }
  // Changes go in before signing, so the signature stays valid and a refusal can only come from
  // the changed claim. To test a mismatch with the payload instead, edit the returned request.
  json request(json claim_changes = json::object()) {
    json claims = grant_claims(binding, now);
    claims.merge_patch(claim_changes);
    return start_request(keys.sign(claims));
  }
  Result<void> start(const json& payload) { return studio_engine_start(w.studio(), payload, "main"); }
  // Reads the log and not the engine state, so it stays true after a session has ended and also
  // catches one that was started and then dropped.
  bool session_started() const { return count_mode(w, "session") > 0; }
};

}  // namespace

TEST(Probe, ReadsAndDowngradesTheEngineInfo) {
  struct Case {
    const char* name;
    std::string out;
    int exit;
    std::string answer;  // the info as the command answers it, or a failure sentence
  };
  // Trailing spaces are legal JSON, so this text differs from the valid one in size alone: the
  // object is filled up to exactly 65536 bytes, the largest output accepted.
  const std::string padded = info().dump() + std::string(65536 - info().dump().size(), ' ');
  // The cases fix the order of checks: exit code, then size, then content. Well-formed info that
  // cannot be used is downgraded to unavailable but keeps its version and capabilities. The
  // capability must match as a whole, so livekit-e2ee-publisher, one letter longer, does not
  // count, and neither does a backend in capitals.
  const Case cases[] = {
      {"valid", info().dump(), 0, info().dump()},
      {"protocol 2", info({{"protocolVersion", 2}}).dump(), 0,
       info({{"available", false}, {"protocolVersion", 2}, {"backend", "unavailable"}, {"error", kE2ee}}).dump()},
      {"backend in capitals", info({{"backend", "Native"}}).dump(), 0,
       info({{"available", false}, {"backend", "unavailable"}, {"error", kE2ee}}).dump()},
      {"no E2EE publisher", info({{"capabilities", {"livekit-e2ee-publisher"}}}).dump(), 0,
       json({{"available", false},
             {"version", "2.0.1"},
             {"protocolVersion", 1},
             {"backend", "unavailable"},
             {"capabilities", {"livekit-e2ee-publisher"}},
             {"error", kE2ee}})
           .dump()},
      {"unavailable with its reason", info({{"available", false}, {"error", "No GPU encoder."}}).dump(), 0,
       info({{"available", false}, {"error", "No GPU encoder."}}).dump()},
      {"error null", info({{"error", nullptr}}).dump(), 0, info().dump()},
      {"exactly 65536 bytes", padded, 0, info().dump()},
      {"one byte more", padded + " ", 0, "Studio engine returned an oversized capability response."},
      {"exit code before size", padded + " ", 2, "Studio engine failed its local capability probe."},
      {"valid info, exit 1", info().dump(), 1, "Studio engine failed its local capability probe."},
      {"a member missing", R"({"available":true,"version":"1","protocolVersion":1,"backend":"native"})", 0,
       "Studio engine returned an invalid capability response."},
      {"protocol written as 1.0",
       R"({"available":true,"version":"1","protocolVersion":1.0,"backend":"native","capabilities":[]})", 0,
       "Studio engine returned an invalid capability response."},
      {"text after the object", info().dump() + " x", 0, "Studio engine returned an invalid capability response."},
      {"error not a text", info({{"error", 5}}).dump(), 0, "Studio engine returned an invalid capability response."},
  };
  for (const auto& c : cases) {
    EngineWorld w;
    probe_prints(w, c.out, c.exit);
    const quillora::CommandReply reply = engine_probe_command(w.studio());
    // The command succeeds even when the probe fails; the failure travels inside the info as its
    // error text.
    ASSERT_TRUE(reply.ok) << c.name;
    // An answer is told from a sentence by its first character, so a case must not leave it empty.
    const bool failure = c.answer.front() != '{';
    // Both kinds of expectation pass through to_json, so the member order written in the table
    // does not matter. The next test pins that order with literal text.
    const std::string expected =
        failure ? to_json(unavailable_engine_info(c.answer)).dump() : to_json(*parse_engine_info(c.answer)).dump();
    EXPECT_EQ(reply.value.dump(), expected) << c.name;
  }
}

TEST(Probe, AnswersInTheSpecifiedMemberOrder) {
  EngineWorld w;
  EXPECT_EQ(
      engine_probe_command(w.studio()).value.dump(),
      R"({"available":true,"version":"1.4.0","protocolVersion":1,"backend":"native","capabilities":["livekit-e2ee-publish"]})");
  // Deleting the engine between two probes of one world shows that the second looks at the disk
  // again and does not repeat an earlier answer.
  fs::remove(w.engine_dir() / kEngineFileName);
  EXPECT_EQ(engine_probe_command(w.studio()).value.dump(),
            R"({"available":false,"version":"","protocolVersion":1,"backend":"unavailable","capabilities":[],)"
            R"("error":"The signed Quillora Studio engine is not installed in this build."})");
}

TEST(Probe, BoundedInTimeAndOutput) {
  EngineWorld w;
  w.studio().services.limits.probe = 200ms;
  w.set_scenario({{"modes", {{"--probe", {{"hang", true}}}}}});
  EXPECT_EQ(studio_engine_probe(w.studio().services).error(), "Studio engine probe failed: it did not answer in time.");
  const int pid = w.log().at(0)["pid"];
  EXPECT_TRUE(wait_gone(pid)) << "a probe that hangs is ended";

  // A gibibyte of output is read past and dropped; only the limit's worth is kept.
  w.studio().services.limits.probe = 60'000ms;
  // 1ull << 30 bytes is 16384 times the 65536 limit. The time limit was raised just before so that
  // size, not time, decides the outcome.
  w.set_scenario({{"modes", {{"--probe", {{"repeat", {{"text", "x"}, {"count", 1ull << 30}}}}}}}});
  EXPECT_EQ(studio_engine_probe(w.studio().services).error(),
            "Studio engine returned an oversized capability response.");
}

TEST(Start, PayloadChecksInOrder) {
  struct Case {
    const char* name;
    std::function<json(StartWorld&)> payload;
    std::string sentence;
  };
  // Builds a payload editor: the text <absent> removes a member, and other values replace it. The
  // edit comes after signing, so the grant inside stays intact and it is the plain request that is
  // wrong.
  auto with = [](json changes) {
    return [changes](StartWorld& s) {
      json p = s.request();
      for (auto& [k, v] : changes.items()) {
        if (v == "<absent>")
          p.erase(k);
        else
          p[k] = v;
      }
      return p;
    };
  };
  // An empty text counts as missing, and with two faults the first case shows leaseId is reported
  // ahead of deviceSessionId. Sizes must be JSON integers from 1 to 4294967295: 1280.0 is refused
  // for its type although its value is whole, and 4294967296 is one too large. The largest width
  // passes this stage and fails only when compared with the grant.
  const Case cases[] = {
      {"not an object", [](StartWorld&) { return json::array({1}); }, "Studio start request is invalid."},
      {"empty leaseId and no deviceSessionId", with({{"leaseId", ""}, {"deviceSessionId", "<absent>"}}),
       "Studio start request is missing leaseId."},
      {"participantIdentity not a text", with({{"participantIdentity", 9}}),
       "Studio start request is missing participantIdentity."},
      {"no grant", with({{"capabilityGrant", "<absent>"}}), "Studio start request is missing capabilityGrant."},
      {"width 0", with({{"width", 0}}), "Studio start request has an invalid width."},
      {"width 2^32", with({{"width", 4294967296ull}}), "Studio start request has an invalid width."},
      {"width 1280.5", with({{"width", 1280.5}}), "Studio start request has an invalid width."},
      {"width 1280.0", with({{"width", 1280.0}}), "Studio start request has an invalid width."},
      {"width as text", with({{"width", "1280"}}), "Studio start request has an invalid width."},
      {"negative fps", with({{"fps", -60}}), "Studio start request has an invalid fps."},
      {"height missing", with({{"height", "<absent>"}}), "Studio start request has an invalid height."},
      {"largest width passes to the grant check", with({{"width", 4294967295ull}}),
       "Studio capability grant does not match this broadcast."},
  };
  for (const auto& c : cases) {
    StartWorld s;
    EXPECT_EQ(s.start(c.payload(s)).error(), c.sentence) << c.name;
    EXPECT_FALSE(s.session_started()) << c.name;
    // Even a payload that is not an object leaves a surface behind, so the surface is made before
    // the payload is looked at.
    EXPECT_FALSE(s.w.windows.surfaces.empty()) << c.name << ": the surface stays";
  }
}

TEST(Start, GrantsThatAreRefused) {
  struct Case {
    const char* name;
    std::function<json(StartWorld&)> payload;
    std::string sentence;
  };
  const Case cases[] = {
      {"signed with another key",
       [](StartWorld& s) {
         // The claims are the ones a good grant would carry; the signing key is the sole
         // difference.
         GrantKeys other;
         return start_request(other.sign(grant_claims(s.binding, s.now)));
       },
       "Studio capability grant signature is invalid."},
      {"claims altered after signing",
       [](StartWorld& s) {
         json p = s.request();
         std::string g = p["capabilityGrant"];
         // The added space leaves the JSON meaning unchanged but alters the signed bytes. Joined
         // to the old signature, from the dot onwards, it shows that the signature covers the
         // exact encoded text and not the parsed claims.
         const std::string altered = GrantKeys::b64url(grant_claims(s.binding, s.now).dump() + " ");
         p["capabilityGrant"] = altered + g.substr(g.find('.'));
         return p;
       },
       "Studio capability grant signature is invalid."},
      {"a wider broadcast than granted",
       [](StartWorld& s) {
         json p = s.request();
         // Set after signing, so the grant is genuine but its limits are narrower than what is
         // asked for.
         p["width"] = 3840;
         return p;
       },
       "Studio capability grant does not match this broadcast."},
      {"another device",
       [](StartWorld& s) {
         // 64 characters is the length of a real binding, so this fails on comparison and not on
         // shape.
         return s.request({{"deviceBinding", std::string(64, 'a')}});
       },
       "Studio capability grant does not match this broadcast."},
      {"another lease",
       [](StartWorld& s) {
         return s.request({{"leaseId", "lease-2"}});
       },
       "Studio capability grant does not match this broadcast."},
      {"expired",
       [](StartWorld& s) {
         // Expiry equal to the current second is already too late: a grant is valid only while now
         // is less than expiresAt.
         return s.request({{"expiresAt", s.now}});
       },
       "Studio capability grant has expired."},
      {"issued in the future",
       [](StartWorld& s) {
         return s.request({{"issuedAt", s.now + 3600}});
       },
       "Studio capability grant is not valid yet."},
      {"not a grant", [](StartWorld&) { return start_request("not-a-grant"); },
       "Studio capability grant is malformed."},
      {"claims without an id",
       [](StartWorld& s) {
         // The signature is good here, yet the grant is still malformed: a valid signature does
         // not excuse an empty grantId.
         return s.request({{"grantId", ""}});
       },
       "Studio capability grant is malformed."},
  };
  for (const auto& c : cases) {
    StartWorld s;
    EXPECT_EQ(s.start(c.payload(s)).error(), c.sentence) << c.name;
    EXPECT_FALSE(s.session_started()) << c.name << ": refused before any engine starts";
  }
}

TEST(Start, WithoutAnEmbeddedKey) {
  // A plain EngineWorld is needed: StartWorld would install a key and create the binding in its
  // constructor, and the last check would then prove nothing.
  EngineWorld w;
  GrantKeys keys;
  const json payload = start_request(keys.sign(grant_claims(std::string(64, '0'), 1'700'000'000)));
  EXPECT_EQ(studio_engine_start(w.studio(), payload, "main").error(),
            "Studio capability verification key is not embedded.");
  EXPECT_TRUE(w.values.values.count(kProtectedBindingValue)) << "the device binding was made by then";
}

TEST(Start, ClockBefore1970) {
  StartWorld s;
  const json payload = s.request();
  // One nanosecond before the epoch is the hardest case, since an integer division to seconds
  // would truncate -1 to 0 and hide the sign.
  s.w.clock.now_ns = -1;
  EXPECT_EQ(s.start(payload).error(), "The system time is invalid.");
}

TEST(Start, TheEngineReceivesTheCheckedPayload) {
  StartWorld s;
  ASSERT_TRUE(s.start(s.request())) << "";
  const auto requests = s.w.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The engine gets the request without the signed grant. In its place come the capabilities and
  // grant id taken from the verified claims, plus the surface handle and the id of this process as
  // its owner.
  json expected = start_request("");
  expected.erase("capabilityGrant");
  expected["capabilities"] = {"record", "replay"};
  expected["capabilityGrantId"] = "grant-77";
  expected["previewHwnd"] = s.w.windows.surfaces.begin()->first;
  expected["previewOwnerPid"] = ::getpid();
  EXPECT_EQ(requests[0]["payload"], expected);
  EXPECT_EQ(s.w.windows.surfaces.begin()->second.parent, 0x1000) << "the surface lives under the calling window";

  // A second start probes again, then leaves the first session alone.
  EXPECT_EQ(s.start(s.request()).error(), "Studio is already publishing on this device.");
  EXPECT_EQ(count_mode(s.w, "--probe"), 2u);
  EXPECT_EQ(count_mode(s.w, "session"), 1u);
  // Succeeds only if the first session is still there and answering after the refused start.
  EXPECT_TRUE(recording_start_command(s.w.studio(), false).ok);
}

TEST(Start, EngineThatIsUnavailable) {
  StartWorld s;
  // Without an error text from the engine, the start falls back to a general sentence; the second
  // half gives a reason, which is passed on as it stands. Both starts share one world because each
  // start probes afresh.
  probe_prints(s.w, info({{"available", false}}).dump());
  EXPECT_EQ(s.start(s.request()).error(), "Studio is unavailable.");
  probe_prints(s.w, info({{"available", false}, {"error", "No GPU encoder."}}).dump());
  EXPECT_EQ(s.start(s.request()).error(), "No GPU encoder.");
}

TEST(Start, ReplaysTheLastPreviewRectangle) {
  StartWorld s;
  // The fractional x and the scale of 1.25 are chosen to tell treatments apart. The engine is sent
  // 10.5 unrounded, while the surface is placed at 11. Scaling is not applied to the surface, or
  // left would be near 13 and width 800.
  const StudioPreviewRect rect{10.5, 20, 640, 360, 1.25, true};
  ASSERT_TRUE(studio_preview_rect(s.w.studio(), "main", rect));
  const int64_t surface = s.w.windows.surfaces.begin()->first;
  EXPECT_FALSE(s.w.windows.surfaces[surface].shown) << "no session yet";
  EXPECT_FALSE(s.session_started());

  ASSERT_TRUE(s.start(s.request()));
  // Index 0 is the start request and index 1 the replayed rectangle, so the engine hears of the
  // preview only after it has been started.
  const auto requests = s.w.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1], json::parse(R"({"height":360.0,"protocolVersion":1,"scaleFactor":1.25,"type":"previewRect",)"
                                     R"("visible":true,"width":640.0,"x":10.5,"y":20.0})"));
  const auto& shown = s.w.windows.surfaces[surface];
  EXPECT_TRUE(shown.shown);
  EXPECT_EQ(std::vector<int>({shown.left, shown.top, shown.width, shown.height}), std::vector<int>({11, 20, 640, 360}));
}

TEST(Start, RefusedPreviewEndsTheNewSession) {
  StartWorld s;
  ASSERT_TRUE(studio_preview_rect(s.w.studio(), "main", {0, 0, 100, 100, 1, true}));
  // The session itself starts normally; only the replayed rectangle is refused. The start must
  // then fail with the engine's own sentence and undo the session, or a failed start would leave
  // an engine publishing.
  s.w.set_scenario({{"session", {{"replies", {{"previewRect", {{"error", "Preview surface is not drawable."}}}}}}}});
  EXPECT_EQ(s.start(s.request()).error(), "Preview surface is not drawable.");
  EXPECT_FALSE(s.w.studio().state.engine.lock().value()->has_value());
  json session;
  for (const auto& e : s.w.log())
    if (e.value("mode", "") == "session") session = e;
  // An empty state slot would not prove that the process ended, so its id is checked as well.
  EXPECT_TRUE(wait_gone(session["pid"].get<int>()));
}

TEST(Stop, EndsTheSessionSourcesAndPreview) {
  StartWorld s;
  ASSERT_TRUE(studio_preview_rect(s.w.studio(), "main", {0, 0, 100, 100, 1, true}));
  ASSERT_TRUE(s.start(s.request()));
  const int64_t surface = s.w.windows.surfaces.begin()->first;
  ASSERT_TRUE(s.w.windows.surfaces[surface].shown);
  (**s.w.studio().state.browser_sources.lock())["1"] = {"studio-browser-1", s.w.root() / "x" / "source-1"};
  json session;
  for (const auto& e : s.w.log())
    if (e.value("mode", "") == "session") session = e;

  ASSERT_TRUE(studio_engine_stop(s.w.studio(), "main"));
  // The engine is asked to stop before its process ends, and nothing is sent to it after that.
  EXPECT_EQ(s.w.requests().back(), json({{"protocolVersion", 1}, {"type", "stop"}}));
  EXPECT_TRUE(wait_gone(session["pid"].get<int>()));
  EXPECT_FALSE(s.w.studio().state.engine.lock().value()->has_value());
  EXPECT_TRUE(s.w.studio().state.browser_sources.lock().value()->empty());
  EXPECT_EQ(s.w.windows.destroyed, std::vector<std::string>{"studio-browser-1"});
  EXPECT_FALSE(s.w.windows.surfaces[surface].shown);
  // Keeping the rectangle lets the next start replay it without the window having to send it
  // again.
  EXPECT_TRUE(s.w.studio().state.preview.lock().value()->last_rect.has_value()) << "the last rectangle stays";

  // Without a session it still closes sources and hides the surface.
  (**s.w.studio().state.browser_sources.lock())["2"] = {"studio-browser-2", s.w.root() / "x" / "source-2"};
  EXPECT_TRUE(studio_engine_stop(s.w.studio(), "main"));
  EXPECT_EQ(s.w.windows.destroyed.back(), "studio-browser-2");
}

// The three locks are treated differently. An unusable engine or preview lock makes the stop fail,
// each with its own sentence, while an unusable source map is passed over. Sources are closed
// before the preview lock is taken, so a preview failure does not leave browser windows open.
TEST(Stop, UnusableLocks) {
  {
    EngineWorld w;
    poison(w.studio().state.engine);
    EXPECT_EQ(studio_engine_stop(w.studio(), "main").error(), "Studio state is unavailable.");
  }
  {
    EngineWorld w;
    (**w.studio().state.browser_sources.lock())["1"] = {"studio-browser-1", w.root() / "source-1"};
    poison(w.studio().state.preview);
    EXPECT_EQ(studio_engine_stop(w.studio(), "main").error(), "Studio preview state is unavailable.");
    EXPECT_EQ(w.windows.destroyed.size(), 1u) << "sources were closed before";
  }
  {
    EngineWorld w;
    poison(w.studio().state.browser_sources);
    EXPECT_TRUE(studio_engine_stop(w.studio(), "main")) << "an unusable source map closes nothing";
  }
}

namespace {

// Waits until the engine has received a request of `type` (its log is written before it answers).
bool engine_received(const EngineWorld& w, const std::string& type) {
  // The ten-second bound turns an engine that does not get the request into a failed assertion
  // instead of a test that hangs.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    for (const auto& r : w.requests())
      if (r.value("type", "") == type) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace

// A stop arriving while a start or a request waits on a silent engine does not wait for it: the work in
// progress is cut, the engine's tree ends, and the stop answers.
TEST(Stop, CutsWorkWaitingOnASilentEngine) {
  struct Case {
    const char* name;
    const char* silent_on;  // the request the engine never answers
    std::string cut_sentence;
  };
  const Case cases[] = {
      {"start", "start", kStoppedBeforeStart},
      {"request", "recordingStart", kStoppedBeforeRequest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartWorld s;
    // Bounds far beyond the test's own: the cut sentence shows the stop did not wait for them.
    s.w.studio().services.limits.start_reply = 60s;
    s.w.studio().services.limits.reply = 60s;
    s.w.set_scenario({{"session", {{"replies", {{c.silent_on, "hang"}}}}}});
    // Converted to std::string because comparing two const char pointers would compare addresses,
    // not text.
    const bool silent_start = std::string(c.silent_on) == "start";
    if (!silent_start) {
      ASSERT_TRUE(s.start(s.request()));
    }
    // The promise carries the result out of the thread. The thread uses this scope's locals by
    // reference, so it has to be joined before they go away.
    std::promise<Result<void>> cut;
    std::thread waiting([&] {
      cut.set_value(silent_start ? s.start(s.request())
                                 : send_studio_command(s.w.studio(), c.silent_on, json::object()));
    });
    // The stop must come while the engine already holds the request. Coming sooner, it would find
    // the work still queued, which is the case of the next test.
    ASSERT_TRUE(engine_received(s.w, c.silent_on));
    const int pid = s.w.session_entry()["pid"].get<int>();
    {
      // Announcing the stop is enough to cut the waiting work: its result is collected and the
      // thread joined before studio_engine_stop is even called. The stop then still succeeds, also
      // when the cut work was the start itself.
      StopRequest stopping(s.w.studio());
      EXPECT_EQ(cut.get_future().get().error(), c.cut_sentence);
      waiting.join();
      EXPECT_TRUE(studio_engine_stop(s.w.studio(), "main"));
    }
    EXPECT_TRUE(wait_gone(pid));
    EXPECT_FALSE(s.w.studio().state.engine.lock().value()->has_value());
  }
}

// Work queued before a stop is refused without reaching the engine; after the stop, a start works again.
TEST(Stop, WorkAheadOfAPendingStopIsRefused) {
  StartWorld s;
  ASSERT_TRUE(s.start(s.request()));
  const size_t sent = s.w.requests().size();
  {
    // Work is refused for as long as this object lives, not just until the stop returns. That is
    // why the start after studio_engine_stop still fails inside the braces, and the same start
    // succeeds once they close.
    StopRequest stopping(s.w.studio());
    EXPECT_EQ(send_studio_command(s.w.studio(), "replaySave", {{"seconds", 30}}).error(), kStoppedBeforeRequest);
    EXPECT_EQ(s.w.requests().size(), sent) << "nothing reached the engine";
    ASSERT_TRUE(studio_engine_stop(s.w.studio(), "main"));
    EXPECT_EQ(s.start(s.request()).error(), kStoppedBeforeStart) << "a start queued before the stop";
  }
  EXPECT_TRUE(s.start(s.request()));
}

// A stop while the engine is silent but idle: the stop request's reply is bounded and the session ends.
TEST(Stop, ASilentEngineDoesNotHoldTheStopUp) {
  StartWorld s;
  s.w.studio().services.limits.reply = 60s;
  // The stop has a limit of its own, kept far below the general reply limit here. Running out of
  // it is not an error: the stop reports success and the silent process is ended anyway.
  s.w.studio().services.limits.stop_reply = 200ms;
  s.w.set_scenario({{"session", {{"replies", {{"stop", "hang"}}}}}});
  ASSERT_TRUE(s.start(s.request()));
  const int pid = s.w.session_entry()["pid"].get<int>();
  EXPECT_TRUE(studio_engine_stop(s.w.studio(), "main"));
  EXPECT_TRUE(wait_gone(pid));
}
