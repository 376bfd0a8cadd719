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

struct Mapping {
  unsigned long start = 0, end = 0;
  char perms[5] = {};
  std::string path;
};

std::vector<Mapping> read_maps(const std::string& file) {
  std::vector<Mapping> out;
  std::ifstream maps(file);
  std::string line;
  while (std::getline(maps, line)) {
    Mapping m;
    int path_at = -1;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %n", &m.start, &m.end, m.perms, &path_at) < 3) continue;
    if (path_at > 0 && static_cast<size_t>(path_at) < line.size()) m.path = line.substr(static_cast<size_t>(path_at));
    out.push_back(std::move(m));
  }
  return out;
}

#ifndef MADV_COLD
#define MADV_COLD 20
#endif

// MADV_PAGEOUT where the kernel knows it (5.4 on), else MADV_COLD, which only ages the pages. Tried
// once on a page of its own: a mapping the kernel cannot page out answers EINVAL too.
int page_out_advice() {
  static const int advice = [] {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return MADV_COLD;
    const bool known = madvise(probe, page, MADV_PAGEOUT) == 0 || errno != EINVAL;
    munmap(probe, page);
    return known ? MADV_PAGEOUT : MADV_COLD;
  }();
  return advice;
}

// Pages out the own process's private mappings, as its map read them a moment ago.
void page_out_own_mappings() {
  for (const Mapping& m : read_maps("/proc/self/maps"))
    if (m.perms[3] == 'p' && m.perms[0] == 'r') page_out_own_range(m.start, m.end - m.start);
}

}  // namespace

void page_out_own_range(uintptr_t start, size_t length) {
  madvise(reinterpret_cast<void*>(start), length, page_out_advice());
}

namespace {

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
      page_out_own_mappings();
      return true;
    }
    // Page out the private mappings (needs the right to ptrace the process). The kernel leaves pages
    // that another process maps too, and anonymous memory stays while there is no swap.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (pidfd < 0) return false;
    bool ok = true;
    std::vector<iovec> ranges;
    for (const Mapping& m : read_maps("/proc/" + std::to_string(pid) + "/maps"))
      if (m.perms[3] == 'p' && m.perms[0] == 'r') ranges.push_back({reinterpret_cast<void*>(m.start), m.end - m.start});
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
