#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "studio/platform_linux.hpp"

namespace quillora::studio {

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::string failure_sentence(const std::string& what, int error_number) {
  std::fprintf(stderr, "Quillora Studio: %s: %s\n", what.c_str(), os_error_text(error_number).c_str());
  const char* why = nullptr;
  switch (error_number) {
    case ETIMEDOUT:
    case ETIME:
      why = "it did not answer in time";
      break;
    case ENOENT:
      why = "a file it needs is missing";
      break;
    case EACCES:
    case EPERM:
      why = "the system refused the access";
      break;
    case ENOMEM:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
      why = "the system is out of resources";
      break;
    case EADDRINUSE:
    case EEXIST:
      why = "another program holds its name";
      break;
    case EPIPE:
    case ECONNRESET:
      why = "the engine stopped";
      break;
    default:
      break;
  }
  return why ? what + ": " + why + "." : what + ".";
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

int remaining_ms(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 60'000 ? 60'000 : static_cast<int>(left.count());
}

// Reaps a child nobody waits for any more, so it does not stay a zombie.
void reap_later(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // Without a thread the child stays a zombie until the host ends.
  }
}

// The started program seen from the host: a supervisor process (a child subreaper) with the program as
// its one child. Every orphan of the program's tree is re-parented to the supervisor, which ends the whole
// tree when the program ends, when asked, or when the host is gone (its lifeline pipe reads end-of-file).
// In a scope of the user's manager, the scope is stopped as well: that reaches what is left in its
// cgroup even when the supervisor itself has been killed.
class LinuxChildProcess final : public ChildProcess {
 public:
  LinuxChildProcess(pid_t supervisor, pid_t program, UniqueFd pidfd, UniqueFd lifeline, UniqueFd in, UniqueFd out,
                    UserScopes* scopes, std::string unit)
      : supervisor_(supervisor),
        program_(program),
        pidfd_(std::move(pidfd)),
        lifeline_(std::move(lifeline)),
        in_(std::move(in)),
        out_(std::move(out)),
        scopes_(scopes),
        unit_(std::move(unit)) {}
  ~LinuxChildProcess() override {
    if (!reaped_) {
      kill_tree();
      if (!wait(deadline_in(std::chrono::milliseconds(2000)))) reap_later(supervisor_);
    }
    stop_scope();
  }
  int pid() const override { return program_; }
  int exit_fd() const override { return pidfd_.get(); }
  int stdin_fd() const override { return in_.get(); }
  int stdout_fd() const override { return out_.get(); }
  void close_stdin() override {
    if (in_) ::shutdown(in_.get(), SHUT_WR);
    in_.reset();
  }
  void kill_tree() override {
    lifeline_.reset();
    stop_scope();
  }
  std::optional<int> wait(Deadline deadline) override {
    if (reaped_) return exit_code_;
    while (true) {
      int status = 0;
      const pid_t done = ::waitpid(supervisor_, &status, WNOHANG);
      if (done == supervisor_) {
        reaped_ = true;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return exit_code_;
      }
      if (done < 0 && errno != EINTR) {
        // Reaped elsewhere: the outcome is unknown.
        reaped_ = true;
        exit_code_ = 255;
        return exit_code_;
      }
      const int ms = remaining_ms(deadline);
      if (ms == 0) return std::nullopt;
      pollfd p{pidfd_.get(), POLLIN, 0};
      ::poll(&p, 1, ms);
    }
  }

 private:
  pid_t supervisor_;
  pid_t program_;
  UniqueFd pidfd_;
  UniqueFd lifeline_;
  UniqueFd in_;
  UniqueFd out_;
  UserScopes* scopes_;
  std::string unit_;  // empty when not in a scope
  bool reaped_ = false;
  int exit_code_ = 0;

  void stop_scope() {
    if (unit_.empty()) return;
    scopes_->stop_scope(unit_);
    unit_.clear();
  }
};

[[noreturn]] void child_fail(int report_fd) {
  const int e = errno;
  (void)!::write(report_fd, &e, sizeof e);
  _exit(127);
}

// What the supervisor tells the host once the program has started or failed to.
struct StartReport {
  int pid = 0;
  int error = 0;
};

// Closes every descriptor from 3 up except those in `keep` (sorted, each at least 3). Only system calls.
void close_all_but(const int* keep, size_t n) {
  unsigned first = 3;
  for (size_t i = 0; i <= n; ++i) {
    const unsigned last = i < n ? static_cast<unsigned>(keep[i]) : ~0U;
    if (last > first && ::syscall(SYS_close_range, first, last - 1, 0U) != 0) {
      for (unsigned fd = first; fd < last && fd < 65536; ++fd) ::close(static_cast<int>(fd));
    }
    if (i < n) first = static_cast<unsigned>(keep[i]) + 1;
  }
}

// Writes the decimal digits of `v` at `out`; answers the end.
char* put_number(char* out, long v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

// Kills every process of the tree below the supervisor and reaps it, until the supervisor has no child
// left: a killed process's own children are re-parented here and killed in the next round. Answers the
// program's status when it is reaped here.
void end_tree(pid_t program, int* program_status, bool* program_reaped) {
  char path[64] = "/proc/self/task/";
  char* end = put_number(path + 16, ::getpid());
  const char tail[] = "/children";
  for (char c : tail) *end++ = c;
  while (true) {
    // The group's id cannot be taken by another process while the program is not reaped.
    if (!*program_reaped) ::kill(-program, SIGKILL);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buf[4096];
      long pid = 0;
      bool in_number = false;
      ssize_t got;
      while ((got = ::read(fd, buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
          if (buf[i] >= '0' && buf[i] <= '9') {
            pid = pid * 10 + (buf[i] - '0');
            in_number = true;
          } else if (in_number) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            pid = 0;
            in_number = false;
          }
        }
      }
      if (in_number) ::kill(static_cast<pid_t>(pid), SIGKILL);
      ::close(fd);
    }
    int status = 0;
    const pid_t done = ::waitpid(-1, &status, 0);
    if (done < 0) {
      if (errno == EINTR) continue;
      return;  // ECHILD: nothing of the tree is left
    }
    if (done == program && !*program_reaped) {
      *program_reaped = true;
      *program_status = status;
    }
  }
}

// The supervisor's life after the host's fork. Only system calls from here on.
[[noreturn]] void supervise(const SpawnRequest& request, char* const* argv, char* const* envp, int null_fd, int in_fd,
                            int out_fd, int lifeline_fd, int report_fd, int go_fd) {
  ::setpgid(0, 0);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) child_fail(report_fd);
  // Nothing of the host's but what is needed here stays open.
  int keep[7] = {null_fd, in_fd, out_fd, lifeline_fd, report_fd, go_fd, request.program_fd};
  int n = 0;
  for (int fd : keep)
    if (fd >= 3) keep[n++] = fd;
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && keep[j - 1] > keep[j]; --j) std::swap(keep[j - 1], keep[j]);
  close_all_but(keep, static_cast<size_t>(n));

  // Ends of the tree and requests to stop arrive as signals read from a descriptor.
  sigset_t watched;
  sigemptyset(&watched);
  for (int sig : {SIGCHLD, SIGTERM, SIGHUP, SIGINT}) sigaddset(&watched, sig);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
  if (signals < 0) child_fail(report_fd);
  ::sigprocmask(SIG_SETMASK, &watched, nullptr);
  // A host that is gone makes writes to it fail instead of ending the supervisor.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);

  // The host may first move this process into a cgroup of its own: the program starts only after that,
  // so the whole tree is in it. End-of-file instead: the host is gone.
  char go = 0;
  ssize_t told;
  do {
    told = ::read(go_fd, &go, 1);
  } while (told < 0 && errno == EINTR);
  if (told != 1) _exit(127);
  ::close(go_fd);

  int exec_pipe[2];
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) child_fail(report_fd);
  const pid_t supervisor = ::getpid();
  const pid_t program = ::fork();
  if (program < 0) child_fail(report_fd);
  if (program == 0) {
    const int rfd = exec_pipe[1];
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fail(rfd);
    if (::getppid() != supervisor) _exit(127);
    ::sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = request.pipe_stdin ? in_fd : null_fd;
    const int out = request.pipe_stdout ? out_fd : null_fd;
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(null_fd, 2) < 0) child_fail(rfd);
    // Nothing else reaches the program.
    if (::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0) {
      for (int fd = 3; fd < 4096; ++fd)
        if (fd != request.program_fd && fd != rfd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::fexecve(request.program_fd, argv, envp);
    child_fail(rfd);
  }
  ::close(exec_pipe[1]);
  StartReport report{program, 0};
  ssize_t got;
  do {
    got = ::read(exec_pipe[0], &report.error, sizeof report.error);
  } while (got < 0 && errno == EINTR);
  ::close(exec_pipe[0]);
  for (int fd : {null_fd, in_fd, out_fd, request.program_fd})
    if (fd >= 0) ::close(fd);
  int status = 0;
  bool reaped = false;
  if (got == static_cast<ssize_t>(sizeof report.error)) {
    report.pid = 0;
    end_tree(program, &status, &reaped);
    (void)!::write(report_fd, &report, sizeof report);
    _exit(127);
  }
  report.error = 0;
  (void)!::write(report_fd, &report, sizeof report);
  ::close(report_fd);

  // Wait for the program's end, a stop request or the host's end.
  while (!reaped) {
    pollfd p[2] = {{lifeline_fd, POLLIN, 0}, {signals, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[0].revents) break;  // the host has closed its end, or has ended
    if (p[1].revents) {
      signalfd_siginfo info{};
      if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
      if (info.ssi_signo != SIGCHLD) break;
      // Re-parented orphans that have ended are reaped as they come.
      pid_t done;
      int st = 0;
      while ((done = ::waitpid(-1, &st, WNOHANG)) > 0) {
        if (done == program) {
          reaped = true;
          status = st;
        }
      }
    }
  }
  end_tree(program, &status, &reaped);
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL));
}

}  // namespace

std::variant<std::unique_ptr<ChildProcess>, int> LinuxProcessLauncher::spawn(const SpawnRequest& request) {
  // Everything the new processes need is prepared here: after fork they only make system calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.program_path.c_str()));
  for (const auto& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : request.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd) return errno;
  int in_pair[2] = {-1, -1}, out_pair[2] = {-1, -1}, report[2] = {-1, -1}, lifeline[2] = {-1, -1};
  if (request.pipe_stdin && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in_pair) != 0) return errno;
  UniqueFd in_parent(in_pair[0]), in_child(in_pair[1]);
  if (request.pipe_stdout && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out_pair) != 0) return errno;
  UniqueFd out_parent(out_pair[0]), out_child(out_pair[1]);
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  UniqueFd report_read(report[0]), report_write(report[1]);
  if (::pipe2(lifeline, O_CLOEXEC) != 0) return errno;
  UniqueFd lifeline_read(lifeline[0]), lifeline_write(lifeline[1]);
  // A socket pair: telling a supervisor that has failed already raises no SIGPIPE.
  int go[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) return errno;
  UniqueFd go_write(go[0]), go_read(go[1]);

  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t supervisor = ::fork();
  if (supervisor == 0)
    supervise(request, argv.data(), envp.data(), null_fd.get(), in_child.get(), out_child.get(), lifeline_read.get(),
              report_write.get(), go_read.get());
  const int fork_error = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (supervisor < 0) return fork_error;

  report_write.reset();
  lifeline_read.reset();
  go_read.reset();
  in_child.reset();
  out_child.reset();
  const std::string unit = contain(supervisor);
  const char go_ahead = 1;
  (void)::send(go_write.get(), &go_ahead, 1, MSG_NOSIGNAL);
  go_write.reset();
  StartReport started;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &started, sizeof started);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof started) || started.error != 0) {
    int status = 0;
    while (::waitpid(supervisor, &status, 0) < 0 && errno == EINTR) {
    }
    if (!unit.empty()) scopes_->stop_scope(unit);
    if (got == static_cast<ssize_t>(sizeof started)) return started.error;
    // The supervisor failed before the program was started: its own error, when it told one.
    return got == static_cast<ssize_t>(sizeof started.pid) ? started.pid : ECHILD;
  }
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, supervisor, 0)));
  if (!pidfd) {
    const int e = errno;
    lifeline_write.reset();
    reap_later(supervisor);
    if (!unit.empty()) scopes_->stop_scope(unit);
    return e;
  }
  return std::unique_ptr<ChildProcess>(new LinuxChildProcess(supervisor, started.pid, std::move(pidfd),
                                                             std::move(lifeline_write), std::move(in_parent),
                                                             std::move(out_parent), scopes_, unit));
}

LinuxProcessLauncher::LinuxProcessLauncher(UserScopes* scopes, std::function<void(const std::string&)> log)
    : scopes_(scopes), log_(std::move(log)) {
  if (!log_) log_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

// Puts the supervisor into a new scope of the user's manager; answers the unit, empty when there is none.
std::string LinuxProcessLauncher::contain(int supervisor) {
  if (!scopes_) return {};
  uint8_t random[8] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return {};
  std::string unit = "quillora-studio-" + std::to_string(supervisor) + "-";
  for (uint8_t b : random) {
    unit.push_back("0123456789abcdef"[b >> 4]);
    unit.push_back("0123456789abcdef"[b & 15]);
  }
  unit += ".scope";
  const Result<bool> started = scopes_->start_scope(unit, supervisor);
  if (started && *started) return unit;
  if (!started)
    log_("Quillora Studio: the user's service manager did not contain the engine (" + started.error() +
         "); its supervisor alone ends the engine's processes.");
  return {};
}

bool SystemRandom::fill(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::getrandom(out + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

int64_t SystemClock::unix_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace quillora::studio
