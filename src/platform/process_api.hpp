#pragma once
// Process-tree resources: snapshot of all processes, working-set trim, priority and throttling.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {

struct ProcessEntry {
  uint32_t pid = 0;
  uint32_t ppid = 0;
};

// The snapshot: `ok` false when it could not be taken at all; a walk that stopped part way keeps
// the entries read so far.
struct ProcessSnapshot {
  bool ok = false;
  std::vector<ProcessEntry> entries;
};

class ProcessApi {
 public:
  virtual ~ProcessApi() = default;
  virtual uint32_t self_pid() = 0;
  virtual ProcessSnapshot snapshot() = 0;
  // Each returns false when the process could not be opened or changed.
  // Empties the process's working set: its resident pages leave it and come back when touched. Pages
  // that other processes also hold count for them until they let them go too, so the own process is
  // trimmed before its children.
  virtual bool trim_working_set(uint32_t pid) = 0;
  virtual bool set_priority(uint32_t pid, bool raised) = 0;
  // ControlMask semantics of the throttling request: 5 or 1 exempt from throttling, 0 gives it back.
  virtual bool set_throttling(uint32_t pid, uint32_t control_mask) = 0;
};

// Parses the parent id out of a /proc/<pid>/stat line (after the last ')').
std::optional<uint32_t> parse_stat_ppid(const std::string& stat_line);

// The Linux backend: /proc, setpriority on every thread, malloc_trim / MADV_PAGEOUT.
ProcessApi& linux_process_api();

// The advice the own process's trim gives each range of its map. The map was read a moment before, so
// the range may have been unmapped and reused since: the advice never discards what it holds now.
void page_out_own_range(uintptr_t start, size_t length);

// Nice value used for the raised class.
inline constexpr int kRaisedNice = -5;

}  // namespace quillora::platform
