#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "studio/platform_linux.hpp"

namespace quillora::studio {

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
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

class LinuxChildProcess final : public ChildProcess {
 public:
  LinuxChildProcess(pid_t pid, UniqueFd pidfd, UniqueFd in, UniqueFd out)
      : pid_(pid), pidfd_(std::move(pidfd)), in_(std::move(in)), out_(std::move(out)) {}
  ~LinuxChildProcess() override {
    if (reaped_) return;
    kill_tree();
    if (!wait(deadline_in(std::chrono::milliseconds(2000)))) reap_later(pid_);
  }
  int pid() const override { return pid_; }
  int exit_fd() const override { return pidfd_.get(); }
  int stdin_fd() const override { return in_.get(); }
  int stdout_fd() const override { return out_.get(); }
  void close_stdin() override {
    if (in_) ::shutdown(in_.get(), SHUT_WR);
    in_.reset();
  }
  void kill_tree() override {
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }
  std::optional<int> wait(Deadline deadline) override {
    if (reaped_) return exit_code_;
    while (true) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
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
  pid_t pid_;
  UniqueFd pidfd_;
  UniqueFd in_;
  UniqueFd out_;
  bool reaped_ = false;
  int exit_code_ = 0;
};

[[noreturn]] void child_fail(int report_fd) {
  const int e = errno;
  (void)!::write(report_fd, &e, sizeof e);
  _exit(127);
}

}  // namespace

std::variant<std::unique_ptr<ChildProcess>, int> LinuxProcessLauncher::spawn(const SpawnRequest& request) {
  // Everything the child needs is prepared here: after fork it only makes system calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.program_path.c_str()));
  for (const auto& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : request.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd) return errno;
  int in_pair[2] = {-1, -1}, out_pair[2] = {-1, -1}, report[2] = {-1, -1};
  if (request.pipe_stdin && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in_pair) != 0) return errno;
  UniqueFd in_parent(in_pair[0]), in_child(in_pair[1]);
  if (request.pipe_stdout && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out_pair) != 0) return errno;
  UniqueFd out_parent(out_pair[0]), out_child(out_pair[1]);
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  UniqueFd report_read(report[0]), report_write(report[1]);

  const pid_t parent = ::getpid();
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int rfd = report_write.get();
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fail(rfd);
    if (::getppid() != parent) _exit(127);  // the host is already gone
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = request.pipe_stdin ? in_child.get() : null_fd.get();
    const int out = request.pipe_stdout ? out_child.get() : null_fd.get();
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(null_fd.get(), 2) < 0) child_fail(rfd);
    // Nothing else of the host's reaches the engine.
    if (::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0) {
      for (int fd = 3; fd < 4096; ++fd)
        if (fd != request.program_fd && fd != rfd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::fexecve(request.program_fd, argv.data(), envp.data());
    child_fail(rfd);
  }
  const int fork_error = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return fork_error;

  report_write.reset();
  in_child.reset();
  out_child.reset();
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return child_errno;
  }
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) {
    const int e = errno;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    reap_later(pid);
    return e;
  }
  return std::unique_ptr<ChildProcess>(
      new LinuxChildProcess(pid, std::move(pidfd), std::move(in_parent), std::move(out_parent)));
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
