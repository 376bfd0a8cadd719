#include "lib/file_hashes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.hpp"

using namespace quillora;
using namespace quillora::lib;
using nlohmann::ordered_json;

namespace {

// A chosen file's last change, set to a fixed past time so that any later write is seen as a change.
constexpr std::int64_t kChosenAt = 1'600'000'000'123;

platform::ChosenFile choose(const std::string& path) {
  const timespec times[2] = {{kChosenAt / 1000, (kChosenAt % 1000) * 1000000 + 456789},
                             {kChosenAt / 1000, (kChosenAt % 1000) * 1000000 + 456789}};
  EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  return {path, std::filesystem::file_size(path), kChosenAt};
}

// The shell's side: the files chosen for window "main", and the events sent, in order.
struct FakePages final : platform::PageFiles {
  std::vector<platform::ChosenFile> files;
  std::atomic<bool> current{true};
  std::vector<std::string> sent;  // "<window> <document> <event> <payload>"
  std::vector<ordered_json> payloads;
  std::function<void(const ordered_json&)> on_send;

  platform::ChosenFiles chosen(const std::string& window) override {
    if (window != "main") return {{}, [] { return false; }};
    return {files, [this] { return current.load(); }};
  }
  void send_to_document(const std::string& window, const std::string& document, const std::string& event,
                        const ordered_json& payload) override {
    sent.push_back(window + " " + document + " " + event + " " + payload.dump());
    payloads.push_back(payload);
    if (on_send) on_send(payload);
  }
};

// The job runs at once on the calling thread: what it sends is there when start() returns.
struct Fixture {
  test_files::TempDir dir;
  FakePages pages;
  FileHashes hashes{pages,
                    [](std::function<void()> job) {
                      job();
                      return true;
                    },
                    1000};

  HashRequest request(const std::string& name, std::uint64_t size, std::int64_t modified = kChosenAt) {
    return {"main", "doc1:", "job-1", name, size, modified};
  }
};

std::string ones(std::size_t n) { return std::string(n, 'a'); }

}  // namespace

TEST(FileHashes, KnownDigestsAcrossSlices) {
  struct Case {
    std::string content;
    std::size_t slice;
    std::string digest;
  };
  const Case cases[] = {
      {"", 4096, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", 4096, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 5,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // One million "a": 16 slices of 64 KiB, the last one short.
      {ones(1'000'000), 65536, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  test_files::TempDir dir;
  for (const auto& c : cases) {
    const auto file = choose(dir.write("f.bin", c.content));
    const int fd = ::open(file.path.c_str(), O_RDONLY);
    std::vector<double> fractions;
    auto digest = hash_open_file(fd, file.size, file.modified_ms, c.slice, [&](double f) {
      fractions.push_back(f);
      return true;
    });
    ::close(fd);
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(*digest, c.digest) << c.content.size() << " bytes";
    // One fraction per slice: the bytes done over the size, the last one exactly 1; none for no bytes.
    std::vector<double> expected;
    for (std::size_t done = c.slice; done < c.content.size() + c.slice; done += c.slice)
      expected.push_back(std::min(1.0, static_cast<double>(done) / static_cast<double>(c.content.size())));
    if (c.content.empty()) expected.clear();
    EXPECT_EQ(fractions, expected) << c.content.size() << " bytes";
  }
}

TEST(FileHashes, ChosenFileHashedForTheAskingDocumentOnly) {
  Fixture f;
  f.pages.files = {choose(f.dir.write("clip.mp4", ones(2500)))};
  ASSERT_TRUE(f.hashes.start(f.request("clip.mp4", 2500)));
  EXPECT_EQ(f.pages.sent, (std::vector<std::string>{
                              "main doc1: file-hash {\"job\":\"job-1\",\"fraction\":0.4}",
                              "main doc1: file-hash {\"job\":\"job-1\",\"fraction\":0.8}",
                              "main doc1: file-hash {\"job\":\"job-1\",\"fraction\":1.0}",
                              "main doc1: file-hash "
                              "{\"job\":\"job-1\",\"digest\":"
                              "\"40a8d9b953c2402cdebec4888b4c3ca2f4f577f9cfd8675ac2a57852879e0db2\"}",
                          }));
  // No path, in any event.
  for (const auto& line : f.pages.sent) EXPECT_EQ(line.find(f.dir.path()), std::string::npos) << line;
  // The same job name may be used again once its job is over.
  EXPECT_TRUE(f.hashes.start(f.request("clip.mp4", 2500)));
}

TEST(FileHashes, AnythingButAChosenUnchangedFileIsRefused) {
  Fixture f;
  const auto clip = choose(f.dir.write("clip.mp4", ones(10)));
  const auto twin = choose(f.dir.write("other/twin.mp4", ones(10)));
  const auto twin_again = choose(f.dir.write("again/twin.mp4", ones(10)));
  f.dir.write("never-chosen.mp4", ones(10));
  f.pages.files = {clip, twin, twin_again};
  struct Case {
    std::string what;
    HashRequest request;
  };
  const Case cases[] = {
      {"a file never chosen", f.request("never-chosen.mp4", 10)},
      {"another size", f.request("clip.mp4", 11)},
      {"another last change", f.request("clip.mp4", 10, kChosenAt + 1)},
      {"a path instead of a name", f.request(clip.path, 10)},
      {"two chosen files alike", f.request("twin.mp4", 10)},
      {"another window", {"studio-browser-1", "doc1:", "job-1", "clip.mp4", 10, kChosenAt}},
  };
  for (const auto& c : cases) {
    auto started = f.hashes.start(c.request);
    ASSERT_FALSE(started) << c.what;
    EXPECT_EQ(started.error(), kHashRefused) << c.what;
  }
  // Once the document has gone, its files are not read either.
  f.pages.current = false;
  EXPECT_FALSE(f.hashes.start(f.request("clip.mp4", 10)));
  EXPECT_TRUE(f.pages.sent.empty());
}

TEST(FileHashes, FileChangedOrUnreadableGivesItsSentence) {
  struct Case {
    std::string what;
    std::function<void(const std::string& path)> before;  // after choosing, before hashing
    bool mid_way;                                         // after the first slice instead
    std::string error;
  };
  const auto rewrite = [](const std::string& path) { std::ofstream(path, std::ios::binary) << ones(2499) + "b"; };
  const Case cases[] = {
      {"written over since chosen", [&](const std::string& p) { std::ofstream(p, std::ios::binary) << ones(2500); },
       false, kHashChanged},
      {"removed since chosen", [](const std::string& p) { std::filesystem::remove(p); }, false,
       std::string(kHashUnreadable) + ": No such file or directory"},
      {"grown mid-way", [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; },
       true, kHashChanged},
      {"truncated mid-way", [](const std::string& p) { std::filesystem::resize_file(p, 1200); }, true, kHashChanged},
      {"same size, new bytes mid-way", rewrite, true, kHashChanged},
  };
  for (const auto& c : cases) {
    Fixture f;
    const auto clip = choose(f.dir.write("clip.mp4", ones(2500)));
    f.pages.files = {clip};
    if (c.mid_way)
      f.pages.on_send = [&, done = false](const ordered_json&) mutable {
        if (!std::exchange(done, true)) c.before(clip.path);
      };
    else
      c.before(clip.path);
    ASSERT_TRUE(f.hashes.start(f.request("clip.mp4", 2500))) << c.what;
    ASSERT_FALSE(f.pages.payloads.empty()) << c.what;
    EXPECT_EQ(f.pages.payloads.back(), (ordered_json{{"job", "job-1"}, {"error", c.error}})) << c.what;
    EXPECT_EQ(f.pages.payloads.size(), c.mid_way ? 2u : 1u) << c.what;
  }
}

TEST(FileHashes, CancelOrDocumentGoneStopsWithoutAWord) {
  for (const bool cancel : {true, false}) {
    Fixture f;
    f.pages.files = {choose(f.dir.write("clip.mp4", ones(5000)))};
    f.pages.on_send = [&](const ordered_json&) {
      if (cancel)
        f.hashes.cancel("main", "doc1:", "job-1");
      else
        f.pages.current = false;
    };
    ASSERT_TRUE(f.hashes.start(f.request("clip.mp4", 5000)));
    EXPECT_EQ(f.pages.payloads, (std::vector<ordered_json>{{{"job", "job-1"}, {"fraction", 0.2}}}))
        << (cancel ? "cancelled" : "document gone");
  }
  // Only the asking document's own job is cancelled.
  Fixture f;
  f.pages.files = {choose(f.dir.write("clip.mp4", ones(2000)))};
  f.pages.on_send = [&](const ordered_json&) { f.hashes.cancel("main", "doc2:", "job-1"); };
  ASSERT_TRUE(f.hashes.start(f.request("clip.mp4", 2000)));
  EXPECT_TRUE(f.pages.payloads.back().contains("digest"));
}

TEST(FileHashes, RunsOffTheCallingThreadAndRefusesWhenItCannot) {
  test_files::TempDir dir;
  FakePages pages;
  pages.files = {choose(dir.write("clip.mp4", ones(10)))};
  std::vector<std::function<void()>> queued;
  FileHashes hashes{pages, [&](std::function<void()> job) {
                      queued.push_back(std::move(job));
                      return true;
                    }};
  const HashRequest request{"main", "doc1:", "job-1", "clip.mp4", 10, kChosenAt};
  ASSERT_TRUE(hashes.start(request));
  EXPECT_TRUE(pages.sent.empty()) << "nothing is read on the calling thread";
  EXPECT_FALSE(hashes.start(request)) << "a job name is unique while its job runs";
  ASSERT_EQ(queued.size(), 1u);
  queued[0]();
  EXPECT_TRUE(pages.payloads.back().contains("digest"));

  FileHashes without_threads{pages, [](std::function<void()>) { return false; }};
  auto refused = without_threads.start(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kHashRefused);
}
