#pragma once
// Starting programs that outlive the call (a game launcher, an installer, a URL's handler).
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace quillora::platform {

class DetachedSpawner {
 public:
  virtual ~DetachedSpawner() = default;
  // Starts `argv[0]` (a path, not searched on PATH) with the rest of `argv` as its arguments, in `cwd`
  // (empty: this process's folder), without waiting for it. The error is the short text of the I/O
  // error kind, e.g. "entity not found".
  virtual Result<void> spawn_detached(const std::vector<std::string>& argv, const std::string& cwd = {}) = 0;
};

// The short text of an I/O error kind for an errno value ("entity not found", "permission denied", ...).
std::string io_error_kind_text(int error_number);

// posix_spawn by argv in a new session, with the default signal dispositions and every descriptor
// above 2 closed in the child; a detached waiter reaps the child.
DetachedSpawner& linux_spawner();

}  // namespace quillora::platform
