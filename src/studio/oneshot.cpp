/*
 * Starts the engine with one argument, feeds it any input, then collects its output until it
 * exits. One deadline, set after the start, covers writing, reading and waiting together. The
 * input is written in full before any output is read. Whenever the run is given up after the
 * start, the child's whole process tree is killed before the failure is returned.
 */
#include "studio/oneshot.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

extern char** environ;

namespace quillora::studio {

namespace {

// Never negative, because poll takes a negative timeout as no limit; a deadline already passed
// gives 0, which only looks.
int remaining_ms(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60'000));
}

// A send may take only part of the input, so `done` moves by what was accepted. MSG_NOSIGNAL turns
// a child that stopped reading into an error here instead of a SIGPIPE that could end the host.
// Closing the descriptor is how the child learns that the input is complete.
bool write_input(ChildProcess& child, const std::string& input, Deadline deadline) {
  size_t done = 0;
  while (done < input.size()) {
    pollfd p{child.stdin_fd(), POLLOUT, 0};
    const int r = ::poll(&p, 1, remaining_ms(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t put = ::send(child.stdin_fd(), input.data() + done, input.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  child.close_stdin();
  return true;
}

// Reads what is there; false once the stream has ended.
bool read_available(int fd, OneShotResult& result, size_t limit) {
  char buf[65536];
  while (true) {
    const ssize_t got = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (got == 0) return false;
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    // Keeps one byte past the limit, which is enough to tell that it was exceeded. With a limit of
    // 100, 95 bytes held and 20 received, 101 - 95 = 6 are kept and `oversized` is set; from then
    // on 0 are kept, but reading goes on so that the child does not block on a full stream.
    const size_t keep = std::min(static_cast<size_t>(got), limit + 1 - std::min(limit + 1, result.output.size()));
    result.output.append(buf, keep);
    if (result.output.size() > limit) result.oversized = true;
  }
}

}  // namespace

std::variant<OneShotResult, OneShotFailure> run_engine_once(ProcessLauncher& launcher, VerifiedEngine& engine,
                                                            const std::string& mode,
                                                            const std::optional<std::string>& input, size_t limit,
                                                            std::chrono::milliseconds timeout) {
  SpawnRequest request;
  request.program_fd = engine.file.get();
  request.program_path = engine.path;
  request.args = {mode};
  for (char** e = environ; e && *e; ++e) request.env.emplace_back(*e);
  // An empty input still gets a pipe, closed at once; no input at all gets none.
  request.pipe_stdin = input.has_value();
  request.pipe_stdout = true;
  auto started = launcher.spawn(request);
  if (const int* e = std::get_if<int>(&started)) return OneShotFailure{OneShotFailure::StartFailed, *e};
  auto& child = *std::get<0>(started);
  // The start used this descriptor, so `engine` cannot be started again without locating it anew.
  // After a failed start it stays open.
  engine.file.reset();
  const Deadline deadline = deadline_in(timeout);

  if (input && !write_input(child, *input, deadline)) {
    child.kill_tree();
    return OneShotFailure{OneShotFailure::InputFailed, 0};
  }
  OneShotResult result;
  bool open = true;
  while (true) {
    pollfd p[2] = {{child.exit_fd(), POLLIN, 0}, {child.stdout_fd(), POLLIN, 0}};
    // Once the output has ended only the exit is polled; a closed stream is always ready and would
    // make this loop spin.
    const int r = ::poll(p, open ? 2 : 1, remaining_ms(deadline));
    if (r < 0 && errno != EINTR) break;
    if (r == 0) break;
    if (open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) open = read_available(child.stdout_fd(), result, limit);
    if (p[0].revents & POLLIN) {
      // Its output is complete once it has ended (an ended process has closed its streams).
      if (open) read_available(child.stdout_fd(), result, limit);
      if (auto code = child.wait(deadline)) {
        result.exit_code = *code;
        return result;
      }
    }
  }
  // Reached when the time is up and also when poll itself fails; both are reported as TimedOut.
  child.kill_tree();
  return OneShotFailure{OneShotFailure::TimedOut, ETIME};
}

}  // namespace quillora::studio
