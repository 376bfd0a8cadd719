/*
 * Provides the studio channel over a Unix stream socket bound to a path in a folder private to the
 * user. The factory checks the folder, binds and listens; the listener it returns accepts
 * connections, which then read and write in partial steps. Waiting goes through poll against an
 * absolute deadline, so retries do not extend the time allowed. Failures come back as errno values
 * in the second alternative of a variant.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "studio/platform_linux.hpp"

namespace quillora::studio {

namespace {

// Caps each wait at a minute so the count fits poll's int; the callers loop for the rest. Less
// than a millisecond left rounds down to 0, which makes poll return at once.
int remaining_ms(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 60'000 ? 60'000 : static_cast<int>(left.count());
}

// Waits until `fd` is ready for `events`; 0 when ready, else the error number.
int wait_ready(int fd, short events, Deadline deadline) {
  while (true) {
    pollfd p{fd, events, 0};
    const int ms = remaining_ms(deadline);
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return 0;
    if (r < 0 && errno != EINTR) return errno;
    // A full 60,000 ms slice may have ended before the deadline, so only a shorter one proves the
    // time is up. With 90 s left, the first slice runs out, the loop goes round, and the second of
    // about 30 s gives ETIMEDOUT.
    if (r == 0 && ms < 60'000) return ETIMEDOUT;
  }
}

// Owns one connected socket. Both transfer calls may move fewer than `n` bytes, so callers must
// loop; a read of 0 bytes means the peer has closed its side.
class SocketConnection final : public ChannelConnection {
 public:
  explicit SocketConnection(UniqueFd fd) : fd_(std::move(fd)) {}
  std::variant<size_t, int> read_some(char* buffer, size_t n, Deadline deadline) override {
    while (true) {
      if (const int e = wait_ready(fd_.get(), POLLIN, deadline)) return e;
      const ssize_t got = ::recv(fd_.get(), buffer, n, MSG_DONTWAIT);
      if (got >= 0) return static_cast<size_t>(got);
      // Readiness can be gone by the time of the call; EAGAIN then leads back to waiting under the
      // same deadline.
      if (errno != EINTR && errno != EAGAIN) return errno;
    }
  }
  std::variant<size_t, int> write_some(const char* data, size_t n, Deadline deadline) override {
    while (true) {
      if (const int e = wait_ready(fd_.get(), POLLOUT, deadline)) return e;
      // MSG_NOSIGNAL: a closed peer is an error here, never SIGPIPE.
      const ssize_t put = ::send(fd_.get(), data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put >= 0) return static_cast<size_t>(put);
      if (errno != EINTR && errno != EAGAIN) return errno;
    }
  }
  // Both alternatives are int, so only the index tells them apart: 0 holds the process id, 1 the
  // error number. The kernel supplies the id, not the peer's messages.
  std::variant<int, int> peer_pid() override {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
      return std::variant<int, int>(std::in_place_index<1>, errno);
    return std::variant<int, int>(std::in_place_index<0>, static_cast<int>(cred.pid));
  }
  // Ends both directions but keeps the descriptor, so a thread waiting on it wakes up and the
  // number cannot be reused meanwhile.
  void disconnect() override { ::shutdown(fd_.get(), SHUT_RDWR); }

 private:
  UniqueFd fd_;
};

class SocketListener final : public ChannelListener {
 public:
  SocketListener(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  // A socket's path outlives its descriptor; left behind, it would make the next bind to this name
  // fail.
  ~SocketListener() override { ::unlink(path_.c_str()); }
  const std::string& name() const override { return path_; }
  std::variant<std::unique_ptr<ChannelConnection>, int> accept(Deadline deadline, int abort_fd) override {
    while (true) {
      pollfd p[2] = {{fd_.get(), POLLIN, 0}, {abort_fd, POLLIN, 0}};
      const int ms = remaining_ms(deadline);
      // A negative `abort_fd` means there is nothing to watch, so only the listening socket is
      // polled.
      const int r = ::poll(p, abort_fd >= 0 ? 2 : 1, ms);
      if (r < 0 && errno != EINTR) return errno;
      if (r > 0 && (p[0].revents & POLLIN)) {
        const int c = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) return std::unique_ptr<ChannelConnection>(new SocketConnection(UniqueFd(c)));
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
        return errno;
      }
      // Looked at after the listener, so a connection already waiting wins. Any event counts, a
      // hang-up included.
      if (r > 0 && abort_fd >= 0 && p[1].revents) return ECHILD;
      if (r == 0 && ms < 60'000) return ETIMEDOUT;
    }
  }

 private:
  UniqueFd fd_;
  std::string path_;
};

// 0 when `folder` is a real folder of this user that nobody else can enter.
int private_folder(const std::filesystem::path& folder) {
  // An existing folder is accepted here and judged below. lstat does not follow links, so a
  // symbolic link fails the folder test; a mode of 0750 leaves 050 after the mask and gives
  // EACCES.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return EACCES;
  return 0;
}

}  // namespace

std::unique_ptr<ChannelConnection> socket_connection(UniqueFd fd) {
  return std::unique_ptr<ChannelConnection>(new SocketConnection(std::move(fd)));
}

std::filesystem::path LinuxChannelFactory::default_folder() {
  // A relative value is ignored. The shared temporary folder needs the user id in the name to keep
  // users apart.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
    return std::filesystem::path(run) / "quillora-studio";
  return std::filesystem::temp_directory_path() / ("quillora-studio-" + std::to_string(::geteuid()));
}

std::variant<std::unique_ptr<ChannelListener>, int> LinuxChannelFactory::create(const std::string& name) {
  if (const int e = private_folder(folder_)) return e;
  const std::string path = (folder_ / name).string();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Equal length is refused too: the copy below adds no terminator and relies on a zero byte
  // remaining in the cleared address.
  if (path.size() >= sizeof addr.sun_path) return ENAMETOOLONG;
  path.copy(addr.sun_path, path.size());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return errno;
  // bind fails when the name exists, whoever made it: one instance only.
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return errno;
  if (::listen(fd.get(), 1) != 0) {
    // Saved first because unlink may overwrite errno. No listener object exists yet to remove the
    // path that bind created.
    const int e = errno;
    ::unlink(path.c_str());
    return e;
  }
  return std::unique_ptr<ChannelListener>(new SocketListener(std::move(fd), path));
}

}  // namespace quillora::studio
