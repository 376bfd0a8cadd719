/*
 * Follows an external output from typed text to the request the engine receives. The URL tests
 * compare parse_url with Node's own parser over a list of awkward inputs. The rest validate an
 * RTMPS server and stream key, save them as JSON in the fake credential store, read them back with
 * the same checks and join them into one destination. Recording and replay requests are checked
 * through the same engine log, whose first request is sent by the session start.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "harness.hpp"
#include "studio/outputs.hpp"
#include "studio/session.hpp"
#include "studio/url.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;

namespace {

// Answers a URL that parses but breaks a rule, such as "rtmps:app" with no host; text that does
// not parse at all, such as "live.example.com/app" with no scheme, gets kBadUrl.
const char* kUseRtmps = "Use an RTMPS server URL without credentials, a query, or a fragment.";
const char* kBadUrl = "The RTMPS server URL is invalid.";
const char* kBadKey = "The stream key is invalid.";

// The stored pair is user name, then blob. at() throws when nothing is stored, so a missing entry
// fails the test instead of reading as an empty blob.
std::string saved_blob(EngineWorld& w) { return w.credentials.items.at(kRtmpCredentialTarget).second; }

// Starts a session against the fake engine and moves it into the shared state, where the commands
// look for it. The guard from lock() is a temporary and is released at the end of that statement,
// before any command needs the lock.
void start_engine(EngineWorld& w) {
  auto session = start_studio_session(w.studio(), json::object());
  ASSERT_TRUE(session) << session.error();
  **w.studio().state.engine.lock() = std::move(*session);
}

}  // namespace

TEST(Url, AgreesWithNode) {
  const std::vector<std::string> inputs = {
      "rtmps://live.example.com/app",
      "RTMPS://Live.Example.com:443/app/",
      "rtmps://h/app?",
      "rtmps://h/app#",
      "rtmps://h/app?x=1#y",
      "rtmps://user@h/app",
      "rtmps://:pw@h/app",
      "rtmps://u@/app",
      "rtmps://h:0/",
      "rtmps://h:65535/",
      "rtmps://h:65536/",
      "rtmps://h:1x/",
      "rtmps://:443/x",
      "rtmps://[::1]:1935/live",
      "rtmps://[::ffff:1.2.3.4]/",
      "rtmps://[1:2:3:4:5:6:7:8]/",
      "rtmps://[1::]/",
      "rtmps://[::]/",
      "rtmps://[0:0:1:0:0:0:1:0]/",
      "rtmps://[1:0:0:2::3]/",
      "rtmps://[::1.2.3]/",
      "rtmps://[1:2:3:4:5:6:7:8:9]/",
      "rtmps://h\xC3\xA9/x y",
      "rtmps://h \xC3\xA9/",
      "rtmps://H%41/%zz/\xC3\xA4",
      "rtmps://h/a/./b/../c",
      "rtmps://h/a/%2e%2E/b",
      "rtmps:///x",
      "rtmps:x",
      "rtmps:/x",
      "rtmps://",
      "rtmps://h\\x",
      "rtmp s://h",
      "1rtmps://h",
      "rtmps://a@b@c/",
      "rtmps://h/ a<>\"`{}|^",
      "https://EXAMPLE.com./a",
      "https://ex%41mple.com/",
      "https://xn--nxasmq6b.com/",
      "https://b\xC3\xBC"
      "cher.de/",
      "https://0x7F.0.0.1/",
      "https://127.1/",
      "https://1.2.3.4.5/",
      "https://999999999999/",
      "https://256.0.0.1/",
      "https://1.2.3.08/",
      "https://h:443/",
      "https://h:8443/?q#f",
      "https:h/a",
      "https:\\\\h\\a",
      "https://a@b@c/",
      "https://u:p:q@h/",
      "https://h/ a<>\"`{}|^",
      "https://h/?a'b \"<>`",
      "https://h/#a'b \"<>`",
      "https://h%00/",
      "https://h^/",
      "https://%/",
      "https://a..b/",
      "  https://h/  ",
      "https://h/\t\na",
      "https://[::1]:443/",
      "https://fa\xC3\x9F.de/",
      "https://ab--cd.com/",
      "https://-x.com/",
      "https://h/./../a/..",
      "https://h?a#b",
      "https://%F0%9F%92%A9.example/",
      "wss://h:443/",
      "ftp://h:21/x",
      "http://[::1]:80",
  };
  TempDir dir;
  const fs::path input = dir.path() / "inputs.json", script = dir.path() / "oracle.js";
  // The inputs travel in a JSON file and not on the command line, so quotes, tabs and backslashes
  // in them do not meet the shell.
  write_file(input, json(inputs).dump());
  // Prints one array in input order, with null where Node refuses the URL.
  write_file(
      script,
      "const xs = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));\n"
      "console.log(JSON.stringify(xs.map((x) => { try { return new URL(x).href; } catch { return null; } })));\n");
  FILE* p = ::popen(("'" QUILLORA_NODE "' '" + script.string() + "' '" + input.string() + "'").c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // popen succeeds as soon as the shell starts, so a missing or failing Node shows up here, before
  // its output is parsed.
  ASSERT_EQ(::pclose(p), 0);
  const json expected = json::parse(out);
  // Stops on a length mismatch, because the loop pairs inputs and answers by index.
  ASSERT_EQ(expected.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    auto ours = parse_url(inputs[i]);
    // A refusal becomes null on both sides, so one comparison covers both whether a URL is
    // accepted and exactly how it is written out.
    EXPECT_EQ(ours ? json(ours->href()) : json(nullptr), expected[i]) << inputs[i];
  }
}

TEST(Url, TrimsUnicodeWhiteSpace) {
  // White space is recognised by code point: U+3000 takes three bytes and U+00A0 two, and each
  // must go as a whole.
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 key\t\xC2\xA0"), "key");   // U+3000, U+00A0
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bkey"), "\xE2\x80\x8Bkey");  // U+200B is not white space
  EXPECT_EQ(trim_white_space(" \n "), "");
}

TEST(Rtmp, DestinationValidation) {
  struct Case {
    std::string url, key;
    std::string answer;  // "url|key" when valid, else the sentence
  };
  const std::string long_path(1024 - std::string("rtmps://h/").size(), 'a');
  // Accepted URLs are tidied and not rewritten in the parser's form: outer white space and
  // trailing slashes go and the scheme becomes lower case, while the host's capitals and an
  // explicit :443 stay. The key is measured after trimming, so 1024 letters between two spaces
  // pass.
  const Case cases[] = {
      {"rtmps://live.example.com/app/", "k", "rtmps://live.example.com/app|k"},
      {"  RTMPS://Live.Example.com:443/app//  ", "k", "rtmps://Live.Example.com:443/app|k"},
      {"rtmps://live.example.com", "k", "rtmps://live.example.com|k"},
      {"rtmps://h/", "/live/key", "rtmps://h|/live/key"},
      {"rtmp://h/app", "k", kUseRtmps},
      {"rtmps://user@h/app", "k", kUseRtmps},
      {"rtmps://:secret@h/app", "k", kUseRtmps},
      {"rtmps://h/app?", "k", kUseRtmps},
      {"rtmps://h/app#", "k", kUseRtmps},
      {"rtmps://h/app?key=1", "k", kUseRtmps},
      {"rtmps:///app", "k", kUseRtmps},
      {"rtmps:app", "k", kUseRtmps},
      {"https://h/app", "k", kUseRtmps},
      {"live.example.com/app", "k", kBadUrl},
      {"rtmps://h:99999/", "k", kBadUrl},
      {"rtmps://h/" + long_path, "k", "rtmps://h/" + long_path + "|k"},
      {"rtmps://h/" + long_path + "a", "k", kUseRtmps},
      {"rtmps://h/app", "", kBadKey},
      {"rtmps://h/app", " \t ", kBadKey},
      {"rtmps://h/app", "live key", kBadKey},
      {"rtmps://h/app", "live#key", kBadKey},
      {"rtmps://h/app", "live\x7Fkey", kBadKey},
      {"rtmps://h/app", "liv\xC3\xA9", kBadKey},
      {"rtmps://h/app", "\xE2\x80\x8Bkey", kBadKey},
      {"rtmps://h/app", "\xE3\x80\x80sk_live_1\xE3\x80\x80", "rtmps://h/app|sk_live_1"},
      {"rtmps://h/app", std::string(1024, 'k'), "rtmps://h/app|" + std::string(1024, 'k')},
      {"rtmps://h/app", " " + std::string(1024, 'k') + " ", "rtmps://h/app|" + std::string(1024, 'k')},
      {"rtmps://h/app", std::string(1025, 'k'), kBadKey},
  };
  for (const auto& c : cases) {
    auto r = validate_rtmp_destination(c.url, c.key);
    EXPECT_EQ(r ? r->server_url + "|" + r->stream_key : r.error(), c.answer) << c.url << " / " << c.key;
    if (!r) continue;
    // A saved destination is validated again when it is read, so a second pass over an accepted
    // result must change nothing.
    auto again = validate_rtmp_destination(r->server_url, r->stream_key);
    ASSERT_TRUE(again) << "idempotent: " << c.url;
    EXPECT_EQ(again->server_url, r->server_url);
    EXPECT_EQ(again->stream_key, r->stream_key);
  }
}

TEST(Rtmp, SavedDestination) {
  EngineWorld w;
  // Nothing stored is an ordinary false, not an error.
  EXPECT_EQ(studio_rtmp_configured(w.studio().services).value(), false);
  EXPECT_TRUE(studio_rtmp_clear(w.studio().services)) << "nothing stored is fine";
  ASSERT_TRUE(studio_rtmp_save(w.studio().services, " rtmps://ingest.example/app/ ", " sk_1 "));
  EXPECT_EQ(w.credentials.items.at(kRtmpCredentialTarget).first, "Quillora Studio");
  // The blob holds the validated form: the spaces around both values and the trailing slash are
  // gone before it is written.
  EXPECT_EQ(saved_blob(w), R"({"serverUrl":"rtmps://ingest.example/app","streamKey":"sk_1"})");
  EXPECT_EQ(studio_rtmp_configured(w.studio().services).value(), true);

  // A refused save keeps what was there.
  EXPECT_EQ(studio_rtmp_save(w.studio().services, "rtmps://other/app", "a b").error(), kBadKey);
  w.credentials.write_fails = true;
  EXPECT_EQ(studio_rtmp_save(w.studio().services, "rtmps://other/app", "k").error(),
            "The system keyring (Secret Service) rejected the external output settings.");
  // Neither the invalid key nor the failed write replaced the entry.
  EXPECT_EQ(saved_blob(w), R"({"serverUrl":"rtmps://ingest.example/app","streamKey":"sk_1"})");

  ASSERT_TRUE(studio_rtmp_clear(w.studio().services));
  EXPECT_EQ(studio_rtmp_configured(w.studio().services).value(), false);
  w.credentials.remove_fails = true;
  EXPECT_EQ(studio_rtmp_clear(w.studio().services).error(),
            "The system keyring (Secret Service) could not forget the external output.");
}

TEST(Rtmp, StoredBlobsAreCheckedOnEveryRead) {
  // The first two blobs are well formed but break a destination rule and get that rule's sentence.
  // The others fail as stored data. The padded one has two valid fields, so its length alone, over
  // 2048 bytes, is what refuses it.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"serverUrl":"rtmps://h/app?key=1","streamKey":"k"})", kUseRtmps},
      {R"({"serverUrl":"rtmps://h/app","streamKey":"a b"})", kBadKey},
      {R"({"serverUrl":"rtmps://h/app"})", "The saved external output settings are invalid."},
      {R"({"serverUrl":"rtmps://h/app","streamKey":7})", "The saved external output settings are invalid."},
      {"not json", "The saved external output settings are invalid."},
      {"", "The saved external output settings are invalid."},
      {R"({"serverUrl":"rtmps://h/app","streamKey":"k","pad":")" + std::string(2048, 'x') + "\"}",
       "The saved external output settings are invalid."},
  };
  for (const auto& [blob, sentence] : cases) {
    EngineWorld w;
    // Planted straight into the store, since a save would refuse these values.
    w.credentials.items[kRtmpCredentialTarget] = {"Quillora Studio", blob};
    EXPECT_EQ(studio_rtmp_configured(w.studio().services).error(), sentence) << blob;
    // No engine is running here, yet the blob's sentence comes back, so the destination is read
    // and checked before the session is looked up.
    EXPECT_EQ(studio_external_output_start(w.studio()).error(), sentence) << blob;
  }
  EngineWorld w;
  w.credentials.read_fails = true;
  EXPECT_EQ(studio_rtmp_configured(w.studio().services).error(),
            "The system keyring (Secret Service) could not read the external output settings.");
}

TEST(Rtmp, ExternalOutput) {
  EngineWorld w;
  // With neither a destination nor a session, the missing destination is reported first.
  EXPECT_EQ(studio_external_output_start(w.studio()).error(),
            "Save an RTMPS destination before starting external output.");
  // Both sides bring extra slashes: the server URL loses its two, and the key's leading two must
  // shrink to the single one that joins them, giving "/app/live/sk_1" below.
  ASSERT_TRUE(studio_rtmp_save(w.studio().services, "rtmps://ingest.example:443/app//", "//live/sk_1"));
  EXPECT_EQ(studio_external_output_start(w.studio()).error(), "Start a Studio broadcast first.");

  start_engine(w);
  ASSERT_TRUE(studio_external_output_start(w.studio()));
  ASSERT_TRUE(studio_external_output_stop(w.studio()));
  const auto requests = w.requests();
  // Index 0 is the request from the session start, so the external output requests begin at 1.
  EXPECT_EQ(requests[1], json({{"payload", {{"destination", "rtmps://ingest.example:443/app/live/sk_1"}}},
                               {"protocolVersion", 1},
                               {"type", "externalOutputStart"}}));
  EXPECT_EQ(requests[2], json({{"payload", json::object()}, {"protocolVersion", 1}, {"type", "externalOutputStop"}}));

  // A 1024-byte URL with a 1024-byte key does not fit the 2048-byte stored form, so no stored
  // destination can exceed 2048 bytes.
  const std::string url = "rtmps://h/" + std::string(1014, 'a');
  // Each value is within its own limit, but 1024 + 1024 is already 2048 before the field names and
  // quotes are added.
  EXPECT_EQ(studio_rtmp_save(w.studio().services, url, std::string(1024, 'k')).error(),
            "The external output settings are too large.");
  EXPECT_TRUE(studio_external_output_start(w.studio())) << "the earlier destination stays";
}

TEST(Rtmp, RecordingAndReplayRequests) {
  EngineWorld w;
  // The duration is checked before the session: 45 is refused for itself, while 30 gets as far as
  // the missing broadcast.
  EXPECT_EQ(studio_replay_save(w.studio(), 45).error(), "Studio replay duration is invalid.");
  EXPECT_EQ(studio_replay_save(w.studio(), 30).error(), "Start a Studio broadcast first.");
  EXPECT_EQ(studio_recording_start(w.studio(), true).error(), "Start a Studio broadcast first.");
  start_engine(w);
  ASSERT_TRUE(studio_recording_start(w.studio(), true));
  ASSERT_TRUE(studio_replay_save(w.studio(), 90));
  EXPECT_EQ(studio_replay_save(w.studio(), 0).error(), "Studio replay duration is invalid.");
  ASSERT_TRUE(studio_recording_stop(w.studio()));
  const auto r = w.requests();
  // The session start, recording start, replay and recording stop make 4. The replay of 0 seconds
  // was refused before anything was sent.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1]["payload"], json({{"remuxMp4", true}}));
  EXPECT_EQ(r[2]["payload"], json({{"seconds", 90}}));
  EXPECT_EQ(r[3], json({{"payload", json::object()}, {"protocolVersion", 1}, {"type", "recordingStop"}}));
}
