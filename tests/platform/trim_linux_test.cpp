#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_api.hpp"
#include "temp_dir.hpp"

using quillora::platform::linux_process_api;

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kFileSize = 32u << 20;

char pattern(size_t offset) { return static_cast<char>('a' + (offset / kPage) % 26); }

std::string big_file(const quillora::test_files::TempDir& dir) {
  std::string content(kFileSize, '\0');
  for (size_t at = 0; at < kFileSize; ++at) content[at] = pattern(at);
  return dir.write("big.bin", content);
}

// Resident kB of the mapping that starts at `start` in process `pid`.
long resident_kb(pid_t pid, const void* start) {
  char head[32];
  std::snprintf(head, sizeof head, "%lx-", reinterpret_cast<unsigned long>(start));
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  bool in = false;
  while (std::getline(smaps, line)) {
    if (line.starts_with(head)) in = true;
    if (in && line.starts_with("Rss:")) return std::stol(line.substr(4));
  }
  return -1;
}

long touch(const char* map, size_t size) {
  long sum = 0;
  for (size_t at = 0; at < size; at += kPage) sum += static_cast<volatile const char*>(map)[at];
  return sum;
}

struct Child {
  pid_t pid = -1;
  const void* map = nullptr;  // its mapping of the file
};

// A child that touches every page of the inherited mapping, or of a mapping of the file of its own
// (when `inherited` is null), says where it is, and waits until it is killed.
Child child_touching(const std::string& file, const char* inherited) {
  int ready[2];
  if (pipe(ready) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const char* map = inherited;
    if (!map) {
      const int fd = open(file.c_str(), O_RDONLY);
      map = static_cast<const char*>(mmap(nullptr, kFileSize, PROT_READ, MAP_PRIVATE, fd, 0));
    }
    touch(map, kFileSize);
    (void)!write(ready[1], &map, sizeof map);
    for (;;) pause();
  }
  close(ready[1]);
  Child child{pid, nullptr};
  if (read(ready[0], &child.map, sizeof child.map) != sizeof child.map) child.map = nullptr;
  close(ready[0]);
  return child;
}

void end(const Child& child) {
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
}

}  // namespace

// The own process gives up its file pages and loses nothing: read-only pages read back from the
// file, privately written pages keep what was written.
TEST(WorkingSetTrim, OwnFilePagesLeaveTheResidentSetAndWrittenPagesStay) {
  quillora::test_files::TempDir dir;
  const std::string file = big_file(dir);
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  auto* mapped = static_cast<const char*>(mmap(nullptr, kFileSize, PROT_READ, MAP_PRIVATE, fd, 0));
  // Written, then made read-only (as relocated library data is): these pages are the process's own.
  constexpr size_t kWritten = 64 * kPage;
  auto* written = static_cast<char*>(mmap(nullptr, kWritten, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_NE(written, MAP_FAILED);
  for (size_t at = 0; at < kWritten; at += kPage) written[at] = '#';
  ASSERT_EQ(mprotect(written, kWritten, PROT_READ), 0);
  touch(mapped, kFileSize);

  const long before = resident_kb(getpid(), mapped);
  linux_process_api().trim_working_set(static_cast<uint32_t>(getpid()));
  const long after = resident_kb(getpid(), mapped);

  EXPECT_GT(before, static_cast<long>(kFileSize / 1024 / 2));
  EXPECT_LT(after, before) << "the file pages left the resident set";
  for (size_t at = 0; at < kFileSize; at += kPage / 2) ASSERT_EQ(mapped[at], pattern(at)) << at;
  for (size_t at = 0; at < kWritten; at += kPage) ASSERT_EQ(written[at], '#') << at;
  munmap(const_cast<char*>(mapped), kFileSize);
  munmap(written, kWritten);
}

// A read-only file mapping chosen from the map, then unmapped and its address reused for private
// memory before the trim acts on it: what was written there stays.
TEST(WorkingSetTrim, ARangeReusedSinceTheMapWasReadKeepsItsContents) {
  quillora::test_files::TempDir dir;
  constexpr size_t kSize = 64 * kPage;
  const std::string file = dir.write("small.bin", std::string(kSize, 'f'));
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  auto* mapped = static_cast<char*>(mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE, fd, 0));
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  touch(mapped, kSize);
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  ASSERT_EQ(munmap(mapped, kSize), 0);
  auto* reused = static_cast<char*>(
      mmap(mapped, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0));
  ASSERT_EQ(reused, mapped);
  std::memset(reused, 'A', kSize);
  quillora::platform::page_out_own_range(start, kSize);
  for (size_t at = 0; at < kSize; at += kPage) ASSERT_EQ(reused[at], 'A') << at;
  munmap(reused, kSize);
}

// The trim reads the map of the process and acts on it later, while other threads keep mapping:
// a read-only file mapping unmapped and its address reused for private memory in between must not
// lose what was written there.
TEST(WorkingSetTrim, MemoryMappedWhileTrimmingKeepsItsContents) {
  quillora::test_files::TempDir dir;
  constexpr size_t kSize = 64 * kPage;
  const std::string file = dir.write("small.bin", std::string(kSize, 'f'));
  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0}, lost{0};
  std::vector<std::thread> mappers;
  for (int t = 0; t < 3; ++t)
    mappers.emplace_back([&, t] {
      const int fd = open(file.c_str(), O_RDONLY);
      while (!stop.load()) {
        auto* ro = static_cast<char*>(mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE, fd, 0));
        if (ro == MAP_FAILED) break;
        touch(ro, kSize);
        munmap(ro, kSize);
        // Usually the same address again, now private anonymous memory.
        auto* anon = static_cast<char*>(mmap(ro, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (anon == MAP_FAILED) break;
        const char mark = static_cast<char>('A' + t);
        std::memset(anon, mark, kSize);
        for (int pass = 0; pass < 20; ++pass)
          for (size_t at = 0; at < kSize; at += kPage)
            if (anon[at] != mark) ++lost;
        munmap(anon, kSize);
        ++rounds;
      }
      close(fd);
    });
  for (int trim = 0; trim < 200; ++trim) linux_process_api().trim_working_set(static_cast<uint32_t>(getpid()));
  stop = true;
  for (auto& m : mappers) m.join();
  EXPECT_GT(rounds.load(), 0);
  EXPECT_EQ(lost.load(), 0) << "private pages were emptied by the trim";
}

// Another process of the tree: its pages of a file only it maps are paged out.
TEST(WorkingSetTrim, AChildsFilePagesArePagedOut) {
  quillora::test_files::TempDir dir;
  const Child child = child_touching(big_file(dir), nullptr);
  ASSERT_NE(child.map, nullptr);
  const long before = resident_kb(child.pid, child.map);
  const bool trimmed = linux_process_api().trim_working_set(static_cast<uint32_t>(child.pid));
  const long after = resident_kb(child.pid, child.map);
  end(child);
  if (!trimmed && after >= before) GTEST_SKIP() << "this system does not let the process page out another one";
  EXPECT_GT(before, static_cast<long>(kFileSize / 1024 / 2));
  EXPECT_LT(after, before);
}
