/*
 * Checks how the studio utilities turn an engine program's output into a JSON reply or one exact
 * error sentence. The table tests build an EngineWorld, give it a scenario that maps a
 * command-line flag to output, an exit code or a hang, then run the command and compare its reply.
 * Scenario and time limits must be set before the command runs. Error sentences are compared
 * whole, so rewording one breaks its case here.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "studio/commands.hpp"
#include "studio/utilities.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;

namespace {

// The `extra` member appears in no expected answer: the list command must drop it.
json recording(const std::string& id) {
  return {{"id", id}, {"sizeBytes", 1048576}, {"modifiedUnixSeconds", 1700000000}, {"extra", true}};
}

// Starting from json::array() matters for n = 0: a default json value would dump as null, not [].
// For larger n all entries share one id.
json list_of(size_t n, const std::string& id = "Quillora-2024-01-01-1200.part.mkv") {
  json list = json::array();
  for (size_t i = 0; i < n; ++i) list.push_back(recording(id));
  return {{"recordings", list}};
}

// Trailing spaces are JSON whitespace, so the document still parses. `size` must be at least the
// dumped length, because the unsigned subtraction would wrap to a huge count.
std::string padded(const json& doc, size_t size) {
  std::string text = doc.dump();
  return text + std::string(size - text.size(), ' ');
}

}  // namespace

TEST(Recovery, RecordingIdRule) {
  // Prefix and suffix take 9 bytes each, so 24 to 96 bytes in total leaves 6 to 78 for the middle:
  // 9 + 6 + 9 = 24 passes, one digit fewer fails. The last literal is split because \xA9 followed
  // directly by 7890 would be read as one longer hex escape.
  const std::pair<std::string, bool> cases[] = {
      {"Quillora-1234567890.part.mkv", true},  // 28 bytes
      {"Quillora-2024-01-01-12-00.part.mkv", true},
      {"Quillora-Stream.Final-A.part.mkv", true},  // capitals and dots inside
      {"Quillora-12345_7890.part.mkv", false},
      {"Quillora-12345 7890.part.mkv", false},
      {"Quillora-12345/7890.part.mkv", false},
      {"quillora-1234567890.part.mkv", false},
      {"Quillora-1234567890.part.mp4", false},
      {"Quillora-.part.mkv", false},                              // 18 bytes
      {"Quillora-12345.part.mkv", false},                         // 23 bytes
      {"Quillora-123456.part.mkv", true},                         // 24 bytes
      {"Quillora-" + std::string(79, '1') + ".part.mkv", false},  // 97 bytes
      {"Quillora-" + std::string(78, '1') + ".part.mkv", true},   // 96 bytes
      {"Quillora-12345\xC3\xA9"
       "7890.part.mkv",
       false},
  };
  for (const auto& [id, ok] : cases) EXPECT_EQ(valid_recording_id(id), ok) << id;
}

TEST(Recovery, ListAnswers) {
  struct Case {
    const char* name;
    json mode;
    std::string answer;  // the JSON answer, or the sentence
  };
  // Size is judged before the exit code: 65537 bytes with exit 1 is reported as too much data.
  // Fifty entries pass and 51 do not. A listed id of 97 bytes is refused, yet "x" passes, although
  // valid_recording_id would reject it.
  const Case cases[] = {
      {"empty", {{"stdout", R"( {"recordings": []} )"}}, "[]"},
      {"one, members in order",
       {{"stdout", list_of(1).dump()}},
       R"([{"id":"Quillora-2024-01-01-1200.part.mkv","sizeBytes":1048576,"modifiedUnixSeconds":1700000000}])"},
      {"fifty", {{"stdout", list_of(50).dump()}}, ""},
      {"fifty-one", {{"stdout", list_of(51).dump()}}, "Studio returned an unsafe recovery list."},
      {"an id of 97 bytes",
       {{"stdout", list_of(1, std::string(97, 'a')).dump()}},
       "Studio returned an unsafe recovery list."},
      {"listed ids get no further test", {{"stdout", list_of(1, "x").dump()}}, ""},
      {"valid list but exit 1",
       {{"stdout", list_of(1).dump()}, {"exit", 1}},
       "Studio could not recover that recording."},
      {"exactly 65536 bytes", {{"stdout", padded(list_of(1), 65536)}}, ""},
      {"one byte more, whatever the exit code",
       {{"stdout", padded(list_of(1), 65537)}, {"exit", 1}},
       "Studio recording utility returned too much data."},
      {"negative size",
       {{"stdout", R"({"recordings":[{"id":"a","sizeBytes":-1,"modifiedUnixSeconds":0}]})"}},
       "Studio returned an invalid recovery list."},
      {"negative time is fine",
       {{"stdout", R"({"recordings":[{"id":"a","sizeBytes":1,"modifiedUnixSeconds":-5}]})"}},
       R"([{"id":"a","sizeBytes":1,"modifiedUnixSeconds":-5}])"},
      {"no envelope", {{"stdout", "[]"}}, "Studio returned an invalid recovery list."},
      {"text after it", {{"stdout", list_of(0).dump() + "}"}}, "Studio returned an invalid recovery list."},
      {"hangs", {{"hang", true}}, "Studio recording utility did not finish."},
  };
  for (const auto& c : cases) {
    EngineWorld w;
    // The hanging case ends when the recovery limit runs out, so a short limit keeps the test
    // quick.
    if (c.mode.contains("hang")) w.studio().services.limits.recover = 300ms;
    w.set_scenario({{"modes", {{"--recording-recovery-list", c.mode}}}});
    const auto reply = recoverable_recordings_command(w.studio());
    // An empty answer asks only for success, and '[' marks a JSON text to compare whole. The empty
    // test comes first because front() needs a character.
    if (c.answer.empty() || c.answer.front() == '[') {
      ASSERT_TRUE(reply.ok) << c.name << ": " << reply.error;
      if (!c.answer.empty()) {
        EXPECT_EQ(reply.value.dump(), c.answer) << c.name;
      }
    } else {
      EXPECT_EQ(reply.error, c.answer) << c.name;
    }
  }
}

TEST(Recovery, RecoverWritesItsRequestAndReadsTheAnswer) {
  struct Case {
    const char* name;
    json mode;
    std::string sentence;  // empty: success
  };
  // Success needs a JSON true in `ok` and no failing exit code. "yes" and 1 count as failed
  // recoveries, while empty or unparsable output is an invalid result.
  const Case cases[] = {
      {"ok", {{"stdout", R"({"ok":true,"path":"x"})"}}, ""},
      {"ok as a text", {{"stdout", R"({"ok":"yes"})"}}, "Studio could not recover that recording."},
      {"ok as a number", {{"stdout", R"({"ok":1})"}}, "Studio could not recover that recording."},
      {"nothing printed", {{"stdout", ""}}, "Studio returned an invalid recovery result."},
      {"not JSON", {{"stdout", "done"}}, "Studio returned an invalid recovery result."},
      {"exit code", {{"stdout", R"({"ok":true})"}, {"exit", 4}}, "Studio could not recover that recording."},
  };
  for (const auto& c : cases) {
    EngineWorld w;
    w.set_scenario({{"modes", {{"--recording-recover", c.mode}}}});
    auto r = studio_recover_recording(w.studio().services, "Quillora-1234567890.part.mkv", true);
    EXPECT_EQ(r ? "" : r.error(), c.sentence) << c.name;
    // ASSERT stops here if nothing ran, so the next line cannot index an empty log. That line also
    // fixes the member order of the request.
    ASSERT_EQ(w.log().size(), 1u) << c.name;
    EXPECT_EQ(w.log()[0]["stdin"], R"({"finishAsMp4":true,"id":"Quillora-1234567890.part.mkv"})") << c.name;
  }
  EngineWorld w;
  EXPECT_EQ(studio_recover_recording(w.studio().services, "Quillora_1234567890.part.mkv", false).error(),
            "Recording recovery selection is invalid.");
  EXPECT_TRUE(w.log().empty()) << "no engine runs for a bad id";
}

TEST(Recovery, MissingEngine) {
  EngineWorld w;
  fs::remove(w.engine_dir() / "livekit.dll");
  EXPECT_EQ(recoverable_recordings_command(w.studio()).error, "Quillora Studio is missing a required signed runtime.");
}

TEST(Enumeration, Cameras) {
  struct Case {
    const char* name;
    json mode;
    std::string answer;
  };
  // These 40 bytes plus 262144 - 40 = 262104 spaces reach the limit exactly and still parse; one
  // more space is refused.
  const std::string big = R"({"devices":[{"id":"cam","label":"Cam"}]})";
  // One bad entry refuses the whole list, even when the device before it is good. An empty label
  // makes an incomplete entry, but a missing or numeric label makes the list invalid. Members come
  // out as id, then label, whatever order came in.
  const Case cases[] = {
      {"none", {{"stdout", R"({"devices": []})"}}, "[]"},
      {"two, extra keys dropped",
       {{"stdout", R"({"devices":[{"id":"a","label":"Desk","x":1},{"label":"Room","id":"b"}]})"}},
       R"([{"id":"a","label":"Desk"},{"id":"b","label":"Room"}])"},
      {"exit 1 with a valid list", {{"stdout", big}, {"exit", 1}}, "Studio could not enumerate the system's cameras."},
      {"exactly 262144 bytes",
       {{"stdout", big + std::string(262144 - big.size(), ' ')}},
       R"([{"id":"cam","label":"Cam"}])"},
      {"one byte more",
       {{"stdout", big + std::string(262145 - big.size(), ' ')}},
       "Studio returned an oversized camera list."},
      {"empty label",
       {{"stdout", R"({"devices":[{"id":"a","label":"A"},{"id":"b","label":""}]})"}},
       "Studio returned an incomplete camera entry."},
      {"missing label", {{"stdout", R"({"devices":[{"id":"a"}]})"}}, "Studio returned an invalid camera list."},
      {"label not a text",
       {{"stdout", R"({"devices":[{"id":"a","label":3}]})"}},
       "Studio returned an invalid camera list."},
      {"trailing text", {{"stdout", R"({"devices":[]} x)"}}, "Studio returned an invalid camera list."},
      {"hangs", {{"hang", true}}, "Studio camera query failed: it did not answer in time."},
  };
  for (const auto& c : cases) {
    EngineWorld w;
    if (c.mode.contains("hang")) w.studio().services.limits.query = 300ms;
    w.set_scenario({{"modes", {{"--camera-devices", c.mode}}}});
    const auto reply = video_devices_command(w.studio());
    EXPECT_EQ(reply.ok ? reply.value.dump() : reply.error, c.answer) << c.name;
  }
}

TEST(Enumeration, CaptureSources) {
  struct Case {
    const char* name;
    json mode;
    std::string answer;
  };
  const std::string big = R"({"targets":[{"id":"1","label":"Screen","kind":"display"}]})";
  // `kind` must be exactly display or window: Display and monitor give an incomplete source, a
  // missing kind an invalid list. The padding is newlines here, 58 bytes of JSON plus 524230 of
  // them making 524288.
  const Case cases[] = {
      {"display and window",
       {{"stdout",
         R"({"targets":[{"kind":"display","id":"1","label":"Screen"},{"id":"2","label":"Game","kind":"window"}]})"}},
       R"([{"id":"1","label":"Screen","kind":"display"},{"id":"2","label":"Game","kind":"window"}])"},
      {"kind in capitals",
       {{"stdout", R"({"targets":[{"id":"1","label":"Screen","kind":"Display"}]})"}},
       "Studio returned an incomplete capture source."},
      {"another kind",
       {{"stdout", R"({"targets":[{"id":"1","label":"Screen","kind":"monitor"}]})"}},
       "Studio returned an incomplete capture source."},
      {"kind missing",
       {{"stdout", R"({"targets":[{"id":"1","label":"Screen"}]})"}},
       "Studio returned an invalid capture-source list."},
      {"exit 2", {{"stdout", big}, {"exit", 2}}, "Studio could not enumerate the system's capture sources."},
      {"exactly 524288 bytes",
       {{"stdout", big + std::string(524288 - big.size(), '\n')}},
       R"([{"id":"1","label":"Screen","kind":"display"}])"},
      {"one byte more",
       {{"stdout", big + std::string(524289 - big.size(), '\n')}},
       "Studio returned an oversized capture-source list."},
  };
  for (const auto& c : cases) {
    EngineWorld w;
    w.set_scenario({{"modes", {{"--capture-targets", c.mode}}}});
    const auto reply = capture_targets_command(w.studio());
    EXPECT_EQ(reply.ok ? reply.value.dump() : reply.error, c.answer) << c.name;
  }
}
