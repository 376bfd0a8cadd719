#include <dirent.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/process_api.hpp"

namespace quillora::platform {

std::optional<uint32_t> parse_stat_ppid(const std::string& line) {
  // "<pid> (<comm>) <state> <ppid> ..."; comm may itself hold ')' and spaces.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  std::string state;
  long long ppid = -1;
  if (!(rest >> state >> ppid) || ppid < 0 || ppid > 0xFFFFFFFFLL) return std::nullopt;
  return static_cast<uint32_t>(ppid);
}

namespace {

std::vector<uint32_t> numeric_entries(const std::string& dir) {
  std::vector<uint32_t> ids;
  DIR* d = opendir(dir.c_str());
  if (!d) return ids;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(e->d_name, &end, 10);
    if (end && *end == '\0' && e->d_name[0] != '\0') ids.push_back(static_cast<uint32_t>(v));
  }
  closedir(d);
  return ids;
}

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_process_madvise
#define SYS_process_madvise 440
#endif
#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

class LinuxProcessApi final : public ProcessApi {
 public:
  uint32_t self_pid() override { return static_cast<uint32_t>(getpid()); }

  ProcessSnapshot snapshot() override {
    ProcessSnapshot snap;
    DIR* d = opendir("/proc");
    if (!d) return snap;
    closedir(d);
    snap.ok = true;
    for (uint32_t pid : numeric_entries("/proc")) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      if (!std::getline(in, line)) continue;  // exited meanwhile
      if (auto ppid = parse_stat_ppid(line)) snap.entries.push_back({pid, *ppid});
    }
    return snap;
  }

  bool trim_working_set(uint32_t pid) override {
    if (pid == self_pid()) {
      malloc_trim(0);
    }
    // Page out the private anonymous mappings (needs the right to ptrace the process).
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (pidfd < 0) return false;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    std::vector<iovec> ranges;
    while (std::getline(maps, line)) {
      unsigned long start = 0, end = 0;
      char perms[5] = {};
      if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
      if (perms[3] != 'p' || perms[0] != 'r') continue;
      ranges.push_back({reinterpret_cast<void*>(start), end - start});
    }
    bool ok = true;
    for (size_t i = 0; i < ranges.size(); i += 8) {
      const size_t n = std::min<size_t>(8, ranges.size() - i);
      if (syscall(SYS_process_madvise, pidfd, &ranges[i], n, MADV_PAGEOUT, 0) < 0) ok = false;
    }
    close(pidfd);
    return ok;
  }

  bool set_priority(uint32_t pid, bool raised) override {
    const auto threads = numeric_entries("/proc/" + std::to_string(pid) + "/task");
    if (threads.empty()) return false;
    bool ok = true;
    for (uint32_t tid : threads)
      if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), raised ? kRaisedNice : 0) != 0) ok = false;
    return ok;
  }

  // Linux has no per-process power-throttling switch; the request is accepted and has no effect.
  bool set_throttling(uint32_t, uint32_t) override { return true; }
};

}  // namespace

ProcessApi& linux_process_api() {
  static LinuxProcessApi api;
  return api;
}

}  // namespace quillora::platform
