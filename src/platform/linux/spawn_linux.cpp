/*
 * Starts child processes with posix_spawn and reaps them on detached threads, so the caller need
 * not wait. start_process answers an errno value, and only after 0 is pid meaningful; that pid
 * then goes to reap_in_background once, or the child stays a zombie after it ends. The spawner at
 * the end chains the two and turns an errno value into a short text.
 */
#include "platform/linux/spawn_linux.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/detached_thread.hpp"
#include "platform/spawn.hpp"

extern char** environ;

namespace quillora::platform {

namespace linux_backend {

namespace {

struct SpawnAttributes {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  SpawnAttributes() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    // Blocked and ignored signals survive exec, so the empty mask and the defaults for SIGPIPE and
    // SIGCHLD keep the host's own settings out of the child.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setflags(&attr, flags);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors another part of the host opened without close-on-exec stay out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  // A copy would destroy the same attribute and action objects twice.
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace

int start_process(const std::vector<std::string>& argv, const std::string* cwd, bool search, pid_t& pid) {
  if (argv.empty()) return EINVAL;
  SpawnAttributes sa;
  if (cwd) {
    // Takes effect in the child before exec: the host's own folder stays as it is, and a relative
    // path in argv[0] resolves against cwd.
    const int rc = posix_spawn_file_actions_addchdir_np(&sa.actions, cwd->c_str());
    if (rc != 0) return rc;
  }
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
  // Borrows the strings of argv, which outlive the spawn call; the null pushed below ends the
  // list.
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  // Both calls return the error number itself rather than setting errno, so it can be passed on
  // unchanged.
  return search ? posix_spawnp(&pid, raw[0], &sa.actions, &sa.attr, raw.data(), environ)
                : posix_spawn(&pid, raw[0], &sa.actions, &sa.attr, raw.data(), environ);
}

bool reap_in_background(pid_t pid, std::function<void(int status)> done) {
  // Without the thread the child stays a zombie until the host ends.
  return start_detached([pid, done = std::move(done)] {
    int status = 0;
    pid_t got;
    // A signal may interrupt the wait before the child has ended; any other failure leaves got at
    // -1, which done receives as status -1.
    while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done) done(got == pid ? status : -1);
  });
}

}  // namespace linux_backend

std::string io_error_kind_text(int e) {
  switch (e) {
    case ENOENT:
      return "entity not found";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EINVAL:
      return "invalid input parameter";
    case ENOTDIR:
      return "not a directory";
    case EISDIR:
      return "is a directory";
    case ELOOP:
      return "filesystem loop or indirection limit (e.g. symlink loop)";
    case ENAMETOOLONG:
      return "invalid filename";
    case E2BIG:
      return "argument list too long";
    case ENOMEM:
      return "out of memory";
    case ETXTBSY:
      return "executable file busy";
    case EAGAIN:
      return "operation would block";
    case EINTR:
      return "operation interrupted";
    case EROFS:
      return "read-only filesystem or storage medium";
    default:
      return "uncategorized error";
  }
}

namespace {

class PosixSpawner final : public DetachedSpawner {
 public:
  Result<void> spawn_detached(const std::vector<std::string>& argv, const std::string& cwd) override {
    pid_t pid = 0;
    const int rc = linux_backend::start_process(argv, cwd.empty() ? nullptr : &cwd, false, pid);
    if (rc != 0) return fail(io_error_kind_text(rc));
    // Success means only that the program started: no callback is given, so its exit status is
    // dropped.
    linux_backend::reap_in_background(pid);
    return {};
  }
};

}  // namespace

DetachedSpawner& linux_spawner() {
  static PosixSpawner spawner;
  return spawner;
}

}  // namespace quillora::platform
