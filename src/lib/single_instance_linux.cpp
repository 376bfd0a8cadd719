/*
 * Lets one instance per user run and passes the arguments of later starts to it.
 * `acquire_single_instance` tries a file lock: the winner binds a Unix socket, a loser connects to
 * it, sends its encoded arguments and waits for a one-byte confirmation. The winner then calls
 * `listen`, whose detached thread polls the socket, collects and decodes messages and passes each
 * argument list to the callback. `release` wakes that thread through a pipe and gives up socket
 * and lock.
 */
#include "lib/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/detached_thread.hpp"

namespace quillora::lib {

namespace {

// Least significant byte first, whatever the machine's order: 258 is written as 02 01 00 00.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool get_u32(const std::string& in, size_t& pos, uint32_t& v) {
  if (pos + 4 > in.size()) return false;
  v = 0;
  // The step through unsigned char keeps bytes from 0x80 up from being sign-extended into the
  // higher bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  pos += 4;
  return true;
}

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

sockaddr_un address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The struct is zeroed and one byte is left out of the copy, so the path stays terminated; a
  // longer path is cut.
  std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
  return a;
}

void set_timeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

}  // namespace

// Each text is preceded by its length. For the argument "a" and the folder "/" this gives 4 bytes
// of count, then 5 bytes for each text, 14 in all.
std::string encode_hand_over(const std::vector<std::string>& args, const std::string& cwd) {
  std::string out;
  put_u32(out, static_cast<uint32_t>(args.size()));
  for (const auto& a : args) {
    put_u32(out, static_cast<uint32_t>(a.size()));
    out += a;
  }
  put_u32(out, static_cast<uint32_t>(cwd.size()));
  out += cwd;
  return out;
}

// On false, `args` may already hold the texts read before the error, so the caller must discard
// them.
bool decode_hand_over(const std::string& in, std::vector<std::string>& args, std::string& cwd) {
  if (in.size() > kMaxHandOverBytes) return false;
  size_t pos = 0;
  uint32_t count = 0;
  if (!get_u32(in, pos, count) || count > kMaxHandOverArgs) return false;
  args.clear();
  // One pass more than `count`: the last text is the working directory.
  for (uint32_t i = 0; i <= count; ++i) {
    uint32_t len = 0;
    // `pos` never exceeds the size here, so the subtraction cannot wrap, whereas adding an
    // untrusted length to `pos` might on a narrow size_t.
    if (!get_u32(in, pos, len) || len > in.size() - pos) return false;
    std::string s = in.substr(pos, len);
    pos += len;
    if (i < count)
      args.push_back(std::move(s));
    else
      cwd = std::move(s);
  }
  // Bytes left over after the working directory make the message malformed.
  return pos == in.size();
}

std::string instance_folder(const std::string& identifier) {
  std::string base;
  if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt == '/')
    base = std::string(rt) + "/" + identifier;
  else
    base = "/tmp/" + identifier + "-" + std::to_string(getuid());
  ::mkdir(base.c_str(), 0700);
  struct stat st {};
  // The mkdir result is not needed, as an existing folder is fine and this check decides. lstat
  // does not follow a symbolic link, so a link is refused even when it leads to a folder of this
  // user. An empty result tells the caller to do without a single instance.
  if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  if ((st.st_mode & 0077) != 0) ::chmod(base.c_str(), 0700);
  return base;
}

SingleInstance acquire_single_instance(const std::string& identifier, const std::vector<std::string>& args) {
  SingleInstance inst;
  const std::string folder = instance_folder(identifier);
  if (folder.empty()) {
    std::fputs("Quillora: the single-instance folder is not private; running without single instance\n", stderr);
    return inst;
  }
  inst.socket_path = folder + "/instance.sock";
  inst.lock_fd = ::open((folder + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The lock lasts as long as the descriptor stays open, so it also goes when the process dies.
  // Only its holder removes a socket file left behind, which would otherwise make bind fail.
  if (inst.lock_fd >= 0 && ::flock(inst.lock_fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(inst.socket_path.c_str());
    inst.server_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_un a = address(inst.socket_path);
    if (inst.server_fd < 0 || ::bind(inst.server_fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 ||
        ::listen(inst.server_fd, 32) != 0) {
      std::fputs("Quillora: the single-instance channel could not be opened\n", stderr);
      if (inst.server_fd >= 0) ::close(inst.server_fd);
      // The lock is kept, so this is still the one instance; with `server_fd` at -1, `listen`
      // returns at once.
      inst.server_fd = -1;
    } else {
      ::chmod(inst.socket_path.c_str(), 0600);
    }
    return inst;
  }
  // Another instance holds the lock: hand the arguments over.
  char cwd_buf[4096];
  const std::string cwd = ::getcwd(cwd_buf, sizeof(cwd_buf)) ? cwd_buf : "";
  std::string message = encode_hand_over(args, cwd);
  // Set before any attempt and kept on failure; `confirmed` alone tells whether the running
  // instance answered.
  inst.handed_over = true;
  if (args.size() > kMaxHandOverArgs || message.size() > kMaxHandOverBytes) {
    // The running instance still shows its window: it is handed an empty list.
    std::fputs("Quillora: the arguments are too many or too long to hand over\n", stderr);
    message = encode_hand_over({}, "");
  }
  // The other instance may hold the lock but not listen yet, so failed connections are retried
  // with 100 ms pauses, about 2 s in all. Once connected there is no second try.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = address(inst.socket_path);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0) {
      set_timeouts(fd, 5);
      std::string framed;
      // An outer length goes before the message so that the receiver knows when it is complete.
      put_u32(framed, static_cast<uint32_t>(message.size()));
      framed += message;
      char ack = 0;
      const bool ok = write_all(fd, framed) && ::recv(fd, &ack, 1, 0) == 1;
      ::close(fd);
      inst.confirmed = ok;
      if (!ok) std::fputs("Quillora: the running instance did not confirm the hand-over\n", stderr);
      return inst;
    }
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fputs("Quillora is already running but could not be reached\n", stderr);
  return inst;
}

namespace {

// One hand-over connection: its bytes so far and the moment it must have finished by.
struct HandOverClient {
  // -1 marks a finished connection, which is dropped from the list at the end of the round.
  int fd = -1;
  std::string received;
  std::chrono::steady_clock::time_point deadline;
};

// The message once the 4-byte length and that many bytes are in; nullopt while more are due. A length
// past the bound is answered at once with an empty message (no arguments).
std::optional<std::string> complete_message(const std::string& received, bool& oversize) {
  if (received.size() < 4) return std::nullopt;
  size_t pos = 0;
  uint32_t size = 0;
  get_u32(received, pos, size);
  // Checked before waiting for the body, so that an excessive length is never buffered for.
  if (size > kMaxHandOverBytes) {
    oversize = true;
    return std::string();
  }
  if (received.size() < 4 + static_cast<size_t>(size)) return std::nullopt;
  return received.substr(4, size);
}

}  // namespace

// Does nothing without a server socket or when already listening. `on_args` runs on the listening
// thread, so a slow callback holds up the other connections.
void SingleInstance::listen(std::function<void(std::vector<std::string>)> on_args) {
  if (server_fd < 0 || stop_fd >= 0) return;
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) return;
  // Nothing is ever written to this pipe: closing the write end in `release` makes poll report a
  // hang-up on the read end.
  stop_fd = stop[1];
  // The thread gets copies of the descriptors and never touches this object, which may therefore
  // be moved or destroyed.
  const int server = server_fd;
  const int stopped = stop[0];
  // One thread serves every connection at once, each within its own deadline: an idle or slow client
  // delays no other hand-over. A failure inside ends the thread (later hand-overs go unconfirmed);
  // without a thread the instance keeps running without hand-overs.
  const bool started = platform::start_detached([server, stopped, on_args] {
    std::vector<HandOverClient> clients;
    // Only marks the entry as closed; erasing it here would shift the indices that pair clients
    // with their poll entries.
    const auto finish = [&](HandOverClient& c, bool confirmed) {
      if (confirmed) {
        const char ack = 1;
        (void)::send(c.fd, &ack, 1, MSG_NOSIGNAL);
      }
      ::close(c.fd);
      c.fd = -1;
    };
    const auto end = [&] {
      for (auto& c : clients)
        if (c.fd >= 0) ::close(c.fd);
      ::close(server);
      ::close(stopped);
    };
    for (;;) {
      std::vector<pollfd> fds{{stopped, POLLIN, 0}, {server, POLLIN, 0}};
      const auto now = std::chrono::steady_clock::now();
      // Waits without limit while there are no clients, otherwise until the nearest deadline: with
      // 1500 and 300 ms left it waits 300, and a passed deadline gives 0.
      int timeout_ms = -1;
      for (const auto& c : clients) {
        fds.push_back({c.fd, POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count();
        timeout_ms = timeout_ms < 0 ? static_cast<int>(std::max<long long>(left, 0))
                                    : std::min(timeout_ms, static_cast<int>(std::max<long long>(left, 0)));
      }
      if (::poll(fds.data(), fds.size(), timeout_ms) < 0) {
        if (errno == EINTR) continue;
        return end();
      }
      if (fds[0].revents != 0) return end();  // released
      for (size_t i = 0; i < clients.size(); ++i) {
        HandOverClient& c = clients[i];
        // Entries 0 and 1 are the stop pipe and the server, so client i sits at i + 2.
        const short revents = fds[i + 2].revents;
        bool closed = false;
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
          char buf[4096];
          // The socket is non-blocking: reading goes on until it would block, the peer closes or
          // the buffer passes the largest frame, which bounds the memory per client.
          for (;;) {
            const ssize_t n = ::recv(c.fd, buf, sizeof(buf), 0);
            if (n > 0) {
              c.received.append(buf, static_cast<size_t>(n));
              if (c.received.size() > 4 + kMaxHandOverBytes) break;
              continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            break;
          }
        }
        bool oversize = false;
        // Tested before `closed`, so a peer that sent everything and then hung up still counts.
        if (auto message = complete_message(c.received, oversize)) {
          std::vector<std::string> args;
          std::string cwd;
          // A hand-over that breaks the bounds still shows the window: it is handled as one without arguments.
          const bool valid = !oversize && decode_hand_over(*message, args, cwd);
          if (!valid) args.clear();
          // Confirms before the callback runs, so the waiting start is not held up by it.
          finish(c, valid);
          on_args(std::move(args));
        } else if (closed || std::chrono::steady_clock::now() >= c.deadline) {
          finish(c, false);
        }
      }
      std::erase_if(clients, [](const HandOverClient& c) { return c.fd < 0; });
      // Accepted only after the client loop, since a new client has no entry in this round's
      // `fds`. One is taken per round; poll reports any still waiting again.
      if (fds[1].revents & POLLIN) {
        const int c = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c >= 0) {
          // Only a peer of the same user may hand over arguments.
          ucred cred{};
          socklen_t len = sizeof(cred);
          if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
            ::close(c);
          } else {
            // At the bound the oldest connection makes room: idle ones cannot keep a new start out.
            if (clients.size() >= kMaxHandOverClients) {
              // Clients are appended in order of arrival, so the front one is the oldest.
              finish(clients.front(), false);
              clients.erase(clients.begin());
            }
            clients.push_back({c, {}, std::chrono::steady_clock::now() + kHandOverDeadline});
          }
        } else if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN && errno != EWOULDBLOCK) {
          return end();
        }
      }
    }
  });
  if (!started) {
    ::close(stopped);
    ::close(stop_fd);
    // Back to -1, so that `release` closes the server socket itself.
    stop_fd = -1;
  }
}

// The socket file is removed while the lock is still held; after the lock is gone, the path could
// already belong to a new instance.
void SingleInstance::release() {
  if (stop_fd >= 0) {
    ::close(stop_fd);  // the listening thread ends and closes the channel
    stop_fd = -1;
  } else if (server_fd >= 0) {
    ::close(server_fd);
  }
  if (server_fd >= 0) {
    // With a listening thread the descriptor is that thread's to close, so here it is only
    // forgotten.
    server_fd = -1;
    ::unlink(socket_path.c_str());
  }
  if (lock_fd >= 0) {
    ::close(lock_fd);
    lock_fd = -1;
  }
}

}  // namespace quillora::lib
