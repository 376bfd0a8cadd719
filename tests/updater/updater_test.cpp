/*
 * Drives the updater plugin through check, download and install without a network or a started
 * program. Harness supplies in-memory functions for fetching, spawning, exiting and running tasks,
 * and Key signs the files it serves. A check returns a `rid` that download and install must pass
 * back, and install is refused until a download has passed its signature check. The test of
 * simultaneous checks uses real threads instead, and others call version comparison, signature
 * checking and library loading directly.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "updater/curl_library.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

using namespace quillora;
using namespace quillora::updater;

namespace {

// A new key pair with a random 8-byte id per object, so one Key's signatures do not verify under
// another's public key.
struct Key {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  std::array<unsigned char, 8> id{};

  Key() {
    // sodium_init returns 0 the first time and 1 when already done, so only a negative value is a
    // failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk.data(), sk.data());
    randombytes_buf(id.data(), id.size());
  }

  // Base64 of a whole minisign public-key file, as the built-in configuration carries it.
  std::string public_key_setting() const {
    std::vector<std::uint8_t> raw{'E', 'd'};
    raw.insert(raw.end(), id.begin(), id.end());
    raw.insert(raw.end(), pk.begin(), pk.end());
    std::string file = "untrusted comment: minisign public key\n" + base64_encode(raw.data(), raw.size()) + "\n";
    return base64_encode(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  }

  // Base64 of a whole minisign signature file over `data`; `prehashed` selects the BLAKE2b form.
  std::string sign(const std::vector<std::uint8_t>& data, bool prehashed = true,
                   const std::string& trusted = "timestamp:1700000000\tfile:installer") const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    if (prehashed) {
      // The prehashed form signs the 64-byte BLAKE2b digest rather than the data itself.
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), sk.data());
    } else {
      crypto_sign_detached(sig.data(), nullptr, data.data(), data.size(), sk.data());
    }
    // The second letter tells the verifier which form to check: D for prehashed, d for data signed
    // directly. With the id and the signature this line holds 2 + 8 + 64 = 74 bytes.
    std::vector<std::uint8_t> line{'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), id.begin(), id.end());
    line.insert(line.end(), sig.begin(), sig.end());
    // The second signature covers the first one followed by the trusted comment, which ties that
    // comment to this signature.
    std::vector<std::uint8_t> global_msg(sig.begin(), sig.end());
    global_msg.insert(global_msg.end(), trusted.begin(), trusted.end());
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, global_msg.data(), global_msg.size(), sk.data());
    std::string file = "untrusted comment: signature from minisign secret key\n" +
                       base64_encode(line.data(), line.size()) + "\ntrusted comment: " + trusted + "\n" +
                       base64_encode(global.data(), global.size()) + "\n";
    return base64_encode(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  }
};

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Records the programs it is asked to start; the next `failures` starts throw.
struct RecordingSpawner final : platform::DetachedSpawner {
  std::vector<std::vector<std::string>> spawned;
  int failures = 0;
  Result<void> spawn_detached(const std::vector<std::string>& argv, const std::string&) override {
    // The count falls only while it is above zero, so `failures = 1` makes one start throw and
    // lets the next succeed. A start that throws is not recorded.
    if (failures > 0 && failures--) throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
    spawned.push_back(argv);
    return {};
  }
};

// A release server and a process table, both in memory.
struct Harness {
  std::map<std::string, HttpResponse> responses;
  std::vector<std::string> fetched;
  RecordingSpawner spawner;
  // This reference binds to the spawner in the same object, and the callbacks capture `this`, so a
  // Harness must stay where it was built.
  std::vector<std::vector<std::string>>& spawned = spawner.spawned;
  std::vector<int> exits;
  std::vector<nlohmann::ordered_json> events;
  int fetch_failures = 0;                  // the next fetches that throw
  int& spawn_failures = spawner.failures;  // the next spawns that throw
  // Declared last, so it is destroyed first, while the spawner and containers its callbacks use
  // still exist.
  std::unique_ptr<UpdaterPlugin> plugin;

  Harness(const std::string& public_key, const std::string& version = "0.8.2") {
    UpdaterOptions o;
    o.fetch = [this](const std::string& url, const FetchLimits&,
                     const FetchProgress* progress) -> Result<HttpResponse> {
      fetched.push_back(url);
      if (fetch_failures > 0 && fetch_failures--) throw std::bad_alloc();
      auto it = responses.find(url);
      if (it == responses.end()) return fail("The update server could not be reached");
      if (progress) {
        progress->started(std::nullopt);
        const auto& body = it->second.body;
        // Small chunks give several progress events: the 35 bytes of kInstaller arrive as eight
        // chunks of 4 and one of 3.
        for (std::size_t off = 0; off < body.size(); off += 4)
          progress->chunk(std::min<std::size_t>(4, body.size() - off));
      }
      return it->second;
    };
    o.spawner = &spawner;
    o.exit = [this](int code) { exits.push_back(code); };
    // Tasks run on the calling thread, so the answer is there before handle returns; `call` relies
    // on this when it reads `out`.
    o.run_task = [](std::function<void()> work) { work(); };
    plugin = std::make_unique<UpdaterPlugin>(
        "https://community.example/api/v1/community/client-updates/{{target}}/{{arch}}/{{current_version}}", public_key,
        version, o);
  }

  // Sends one command and returns its answer. A command must answer exactly once, and its events
  // must be download events; they gather in `events` across calls.
  CommandReply call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    std::optional<CommandReply> out;
    int answers = 0;
    plugin->handle(PluginCall{command, std::move(args),
                              [&](CommandReply r) {
                                ++answers;
                                out = std::move(r);
                              },
                              [&](const std::string& event, nlohmann::ordered_json payload) {
                                EXPECT_EQ(event, "updater://download");
                                events.push_back(std::move(payload));
                              }});
    EXPECT_EQ(answers, 1);
    return *out;
  }

  // Puts the manifest at the plugin's endpoint and the installer at the address the manifest
  // names. The signature is stored as given, so a test can pair it with other bytes.
  void serve_release(const std::string& version, const std::vector<std::uint8_t>& installer,
                     const std::string& signature) {
    nlohmann::json manifest = {
        {"version", version},
        {"notes", "Faster voice"},
        {"pub_date", "2026-12-01T00:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", "https://downloads.example/quillora-" + version}, {"signature", signature}}}}}};
    std::string text = manifest.dump();
    responses[plugin->endpoint_url()] = HttpResponse{200, bytes(text)};
    responses["https://downloads.example/quillora-" + version] = HttpResponse{200, installer};
  }
};

const std::vector<std::uint8_t> kInstaller = bytes("#!/bin/sh\necho installing quillora\n");

}  // namespace

TEST(Updater, FileSignedWithTheConfiguredKeyVerifiesAndInstalls) {
  Key a;
  Harness h(a.public_key_setting());
  h.serve_release("0.9.0", kInstaller, a.sign(kInstaller));

  auto check = h.call("check");
  ASSERT_TRUE(check.ok) << check.error;
  EXPECT_EQ(h.fetched.front(), "https://community.example/api/v1/community/client-updates/linux/x86_64/0.8.2");
  EXPECT_EQ(check.value["version"], "0.9.0");
  EXPECT_EQ(check.value["currentVersion"], "0.8.2");
  EXPECT_EQ(check.value["body"], "Faster voice");
  const auto rid = check.value["rid"].get<std::uint64_t>();

  // Install before the download is refused.
  EXPECT_FALSE(h.call("install", {{"rid", rid}}).ok);
  EXPECT_TRUE(h.spawned.empty());

  auto download = h.call("download", {{"rid", rid}});
  ASSERT_TRUE(download.ok) << download.error;
  ASSERT_GE(h.events.size(), 3u);
  EXPECT_EQ(h.events.front()["event"], "Started");
  EXPECT_TRUE(h.events.front()["data"]["contentLength"].is_null());
  std::uint64_t total = 0;
  for (const auto& e : h.events)
    if (e["event"] == "Progress") total += e["data"]["chunkLength"].get<std::uint64_t>();
  EXPECT_EQ(total, kInstaller.size());
  EXPECT_EQ(h.events.back()["event"], "Finished");

  auto install = h.call("install", {{"rid", rid}});
  ASSERT_TRUE(install.ok) << install.error;
  ASSERT_EQ(h.spawned.size(), 1u);
  ASSERT_EQ(h.spawned[0].size(), 2u);
  EXPECT_EQ(h.spawned[0][1], "--passive");
  std::ifstream written(h.spawned[0][0], std::ios::binary);
  std::vector<std::uint8_t> on_disk((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(on_disk, kInstaller);  // exactly the verified bytes run
  // The refused install above must not have asked for an exit, so there is just one.
  EXPECT_EQ(h.exits, std::vector<int>{0});

  EXPECT_TRUE(h.plugin->close(rid));
  EXPECT_FALSE(h.plugin->close(rid));
}

// A task's failure is its call's answer (it never leaves the task's thread), and the update can be
// fetched again.
TEST(Updater, AFailureThrownInATaskIsAnswered) {
  Key a;
  Harness h(a.public_key_setting());
  h.serve_release("0.9.0", kInstaller, a.sign(kInstaller));
  const auto rid = h.call("check").value["rid"].get<std::uint64_t>();
  // Set after the check, since the check fetches as well and would take the failure.
  h.fetch_failures = 1;
  EXPECT_EQ(h.call("download", {{"rid", rid}}).error, "The update download could not complete");
  const auto again = h.call("download", {{"rid", rid}});
  ASSERT_TRUE(again.ok) << again.error;
  h.spawn_failures = 1;
  EXPECT_EQ(h.call("install", {{"rid", rid}}).error, "The update could not be installed");
  // The downloaded update survives a failed start, so install works again without another
  // download. The failed attempt asks for no exit.
  EXPECT_TRUE(h.call("install", {{"rid", rid}}).ok);
  EXPECT_EQ(h.exits, std::vector<int>{0});
}

TEST(Updater, UnverifiedDownloadsAreRefusedAndNothingRuns) {
  Key a, b;
  auto altered = kInstaller;
  // Flipping the low bit turns the n of /bin into o and keeps the length, so a comparison of sizes
  // would not notice it.
  altered[5] ^= 0x01;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> served;
    std::string signature;
  };
  const std::vector<Case> cases = {
      {"signed with key B", kInstaller, b.sign(kInstaller)},
      {"one byte altered", altered, a.sign(kInstaller)},
      {"one byte altered, legacy form", altered, a.sign(kInstaller, false)},
      {"signature text is garbage", kInstaller, "bm90IGEgc2lnbmF0dXJl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(a.public_key_setting());
    h.serve_release("1.0.0", c.served, c.signature);
    // The check reports the release even when its signature is bad. Refusal comes at the download,
    // and the calls after it must neither start a program nor ask for an exit.
    auto check = h.call("check");
    ASSERT_TRUE(check.ok) << check.error;
    const auto rid = check.value["rid"].get<std::uint64_t>();
    EXPECT_FALSE(h.call("download", {{"rid", rid}}).ok);
    EXPECT_FALSE(h.call("install", {{"rid", rid}}).ok);
    EXPECT_FALSE(h.call("download_and_install", {{"rid", rid}}).ok);
    EXPECT_TRUE(h.spawned.empty());
    EXPECT_TRUE(h.exits.empty());
  }
}

TEST(Updater, MinisignFormsAndTrustedComment) {
  Key a;
  const auto data = bytes("payload");
  EXPECT_TRUE(verify_minisign(a.public_key_setting(), a.sign(data, true), data));
  EXPECT_TRUE(verify_minisign(a.public_key_setting(), a.sign(data, false), data));

  // A trusted comment changed after signing breaks the global signature.
  auto decoded = base64_decode(a.sign(data));
  ASSERT_TRUE(decoded);
  std::string file(decoded->begin(), decoded->end());
  file.replace(file.find("timestamp:1"), 11, "timestamp:2");
  EXPECT_FALSE(verify_minisign(a.public_key_setting(), file, data));

  EXPECT_FALSE(verify_minisign("", a.sign(data), data));
}

TEST(Updater, CheckAnswers) {
  Key a;
  // `ok` says whether the check got a usable answer, `update` whether it offers a release. Having
  // nothing newer is a success without an object, not an error.
  struct Case {
    const char* name;
    long status;
    std::string body;
    bool ok;
    bool update;
  };
  // Only a version above 0.8.2 is offered: 0.8.2-beta.1 ranks below it, and v0.10.0 above it
  // because 10 and 8 compare as numbers. `url` and `signature` may stand at the top level or under
  // `platforms`, where the running platform needs its own entry.
  const std::vector<Case> cases = {
      {"same version", 200, R"({"version":"0.8.2","url":"https://d/x","signature":"s"})", true, false},
      {"older version", 200, R"({"version":"0.8.1","url":"https://d/x","signature":"s"})", true, false},
      {"pre-release of the same version", 200, R"({"version":"0.8.2-beta.1","url":"https://d/x","signature":"s"})",
       true, false},
      {"newer, flat form, v prefix", 200, R"({"version":"v0.10.0","url":"https://d/x","signature":"s"})", true, true},
      {"no content", 204, "", true, false},
      {"server error", 500, "{}", false, false},
      {"not json", 200, "<html>", false, false},
      {"no build for this platform", 200,
       R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://d/x","signature":"s"}}})", false, false},
      {"file address", 200, R"({"version":"1.0.0","url":"file:///tmp/x","signature":"s"})", false, false},
      {"bad version", 200, R"({"version":"latest","url":"https://d/x","signature":"s"})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(a.public_key_setting());
    h.responses[h.plugin->endpoint_url()] = HttpResponse{c.status, bytes(c.body)};
    auto r = h.call("check");
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (r.ok) {
      EXPECT_EQ(r.value.is_object(), c.update);
    }
  }
}

TEST(Updater, ArgumentsAndResources) {
  Key a;
  Harness h(a.public_key_setting());
  // In turn: no id, a negative id, an id no check has handed out, and an unknown command.
  EXPECT_FALSE(h.call("download").ok);
  EXPECT_FALSE(h.call("download", {{"rid", -1}}).ok);
  EXPECT_FALSE(h.call("install", {{"rid", 99}}).ok);
  EXPECT_FALSE(h.call("nonsense").ok);

  // ResourcesPlugin takes a list of closing functions. The one here returns false for 7, as no
  // check has made that resource, so the close command fails.
  ResourcesPlugin resources({[&](std::uint64_t rid) { return h.plugin->close(rid); }});
  std::optional<CommandReply> reply;
  resources.handle(PluginCall{"close", {{"rid", 7}}, [&](CommandReply r) { reply = r; }, {}});
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
}

TEST(Updater, VersionOrder) {
  // Numeric parts compare as numbers, so alpha.2 is below alpha.10. A pre-release ranks below its
  // release, build text after + is ignored, and two parts instead of three give no result.
  EXPECT_LT(*compare_versions("0.8.2", "0.10.0"), 0);
  EXPECT_LT(*compare_versions("1.0.0-alpha", "1.0.0"), 0);
  EXPECT_LT(*compare_versions("1.0.0-alpha.2", "1.0.0-alpha.10"), 0);
  EXPECT_EQ(*compare_versions("1.0.0+build", "1.0.0"), 0);
  EXPECT_FALSE(compare_versions("1.0", "1.0.0"));
}

TEST(Updater, ChecksRunOneAtATimeAndShareTheirAnswer) {
  // This mutex guards the counters, the flag, the threads and the answers. `check` must be called
  // without holding it, since the run_task and answer callbacks lock it and one thread cannot lock
  // a std::mutex twice.
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  int in_flight = 0, most_in_flight = 0, fetches = 0, tasks = 0;
  std::vector<std::thread> threads;
  UpdaterOptions o;
  o.fetch = [&](const std::string&, const FetchLimits&, const FetchProgress*) -> Result<HttpResponse> {
    std::unique_lock l(m);
    ++fetches;
    most_in_flight = std::max(most_in_flight, ++in_flight);
    cv.notify_all();
    cv.wait(l, [&] { return released; });
    --in_flight;
    return HttpResponse{204, {}};
  };
  o.run_task = [&](std::function<void()> work) {
    std::lock_guard l(m);
    ++tasks;
    threads.emplace_back(std::move(work));
  };
  UpdaterPlugin plugin("https://community.example/u", "", "0.8.2", o);
  std::vector<CommandReply> answers;
  const auto check = [&] {
    plugin.handle(PluginCall{"check",
                             nlohmann::json::object(),
                             [&](CommandReply r) {
                               std::lock_guard l(m);
                               answers.push_back(std::move(r));
                               cv.notify_all();
                             },
                             {}});
  };
  // Fifty checks are asked for while the first fetch is held open. The plugin must start one task,
  // keep the other calls waiting and give the single result to all fifty; no call may be answered
  // before `released` is set.
  for (int i = 0; i < 50; ++i) check();
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return fetches == 1; }));
    EXPECT_TRUE(answers.empty());
    released = true;
    cv.notify_all();
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return answers.size() == 50; }));
  }
  for (const auto& a : answers) EXPECT_TRUE(a.ok && a.value.is_null());
  EXPECT_EQ(most_in_flight, 1);
  EXPECT_EQ(tasks, 1);
  // A check asked for after the answer starts a new one.
  check();
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return answers.size() == 51; }));
  }
  EXPECT_EQ(tasks, 2);
  // The tasks use the locals above, so they must end before those are destroyed; destroying a
  // std::thread that is still joinable would end the program.
  for (auto& t : threads) t.join();
}

// The network library is opened on first use: one that is missing, or is not libcurl, is named, not called.
TEST(Updater, NetworkLibraryThatCannotBeOpenedIsNamed) {
  // The loader's own words follow the colon in the first message, so only the expected prefix is
  // compared. The second case needs libz.so.1 on the machine: it loads, but has no
  // curl_easy_cleanup.
  const std::pair<const char*, std::string> cases[] = {
      {"libquillora-absent.so.1", "libquillora-absent.so.1 could not be loaded: "},
      {"libz.so.1", "libz.so.1 has no curl_easy_cleanup"},
  };
  for (const auto& [soname, expected] : cases) {
    auto opened = platform::open_library<CurlLibrary>(soname);
    ASSERT_FALSE(opened) << soname;
    EXPECT_EQ(opened.error().substr(0, expected.size()), expected);
  }
  EXPECT_TRUE(curl_library()) << curl_library().error();
}
