#pragma once
// The process start the Linux backends share.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quillora::platform::linux_backend {

// Starts argv[0] (searched on PATH when `search` is set) in `cwd` (none: this process's folder), in a
// new session with the default signal dispositions and no descriptor above 2. Answers 0 and the pid,
// or an errno value.
int start_process(const std::vector<std::string>& argv, const std::string* cwd, bool search, pid_t& pid);

// Reaps the child on a detached thread, then hands `done` its wait status (-1 when waiting failed).
// False when no thread could be started (the child is then never reaped).
bool reap_in_background(pid_t pid, std::function<void(int status)> done = {});

}  // namespace quillora::platform::linux_backend
