#include "lib/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace quillora::lib {

namespace {

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool get_u32(const std::string& in, size_t& pos, uint32_t& v) {
  if (pos + 4 > in.size()) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  pos += 4;
  return true;
}

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

sockaddr_un address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
  return a;
}

void set_timeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

}  // namespace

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

bool decode_hand_over(const std::string& in, std::vector<std::string>& args, std::string& cwd) {
  if (in.size() > kMaxHandOverBytes) return false;
  size_t pos = 0;
  uint32_t count = 0;
  if (!get_u32(in, pos, count) || count > kMaxHandOverArgs) return false;
  args.clear();
  for (uint32_t i = 0; i <= count; ++i) {
    uint32_t len = 0;
    if (!get_u32(in, pos, len) || len > in.size() - pos) return false;
    std::string s = in.substr(pos, len);
    pos += len;
    if (i < count) args.push_back(std::move(s));
    else cwd = std::move(s);
  }
  return pos == in.size();
}

std::string instance_folder(const std::string& identifier) {
  std::string base;
  if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt == '/') base = std::string(rt) + "/" + identifier;
  else base = "/tmp/" + identifier + "-" + std::to_string(getuid());
  ::mkdir(base.c_str(), 0700);
  struct stat st{};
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
  if (inst.lock_fd >= 0 && ::flock(inst.lock_fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(inst.socket_path.c_str());
    inst.server_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = address(inst.socket_path);
    if (inst.server_fd < 0 || ::bind(inst.server_fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 ||
        ::listen(inst.server_fd, 8) != 0) {
      std::fputs("Quillora: the single-instance channel could not be opened\n", stderr);
      if (inst.server_fd >= 0) ::close(inst.server_fd);
      inst.server_fd = -1;
    } else {
      ::chmod(inst.socket_path.c_str(), 0600);
    }
    return inst;
  }
  // Another instance holds the lock: hand the arguments over.
  char cwd_buf[4096];
  const std::string cwd = ::getcwd(cwd_buf, sizeof(cwd_buf)) ? cwd_buf : "";
  const std::string message = encode_hand_over(args, cwd);
  inst.handed_over = true;
  if (message.size() > kMaxHandOverBytes) {
    std::fputs("Quillora: the arguments are too long to hand over\n", stderr);
    return inst;
  }
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = address(inst.socket_path);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0) {
      set_timeouts(fd, 5);
      std::string framed;
      put_u32(framed, static_cast<uint32_t>(message.size()));
      framed += message;
      char ack = 0;
      const bool ok = write_all(fd, framed) && ::recv(fd, &ack, 1, 0) == 1;
      ::close(fd);
      if (!ok) std::fputs("Quillora: the running instance did not confirm the hand-over\n", stderr);
      return inst;
    }
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fputs("Quillora is already running but could not be reached\n", stderr);
  return inst;
}

void SingleInstance::listen(std::function<void(std::vector<std::string>)> on_args) {
  if (server_fd < 0) return;
  const int fd = server_fd;
  std::thread([fd, on_args] {
    for (;;) {
      const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      // Only a peer of the same user may hand over arguments.
      ucred cred{};
      socklen_t len = sizeof(cred);
      if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
        ::close(c);
        continue;
      }
      set_timeouts(c, 2);
      std::string header(4, '\0');
      std::string message;
      bool ok = ::recv(c, header.data(), 4, MSG_WAITALL) == 4;
      size_t pos = 0;
      uint32_t size = 0;
      ok = ok && get_u32(header, pos, size) && size <= kMaxHandOverBytes;
      if (ok) {
        message.resize(size);
        ok = size == 0 || ::recv(c, message.data(), size, MSG_WAITALL) == static_cast<ssize_t>(size);
      }
      std::vector<std::string> args;
      std::string cwd;
      if (ok && decode_hand_over(message, args, cwd)) {
        const char ack = 1;
        (void)::send(c, &ack, 1, MSG_NOSIGNAL);
        on_args(std::move(args));
      }
      ::close(c);
    }
  }).detach();
}

void SingleInstance::release() {
  if (server_fd >= 0) {
    ::shutdown(server_fd, SHUT_RDWR);
    ::close(server_fd);
    server_fd = -1;
    ::unlink(socket_path.c_str());
  }
  if (lock_fd >= 0) {
    ::close(lock_fd);
    lock_fd = -1;
  }
}

}  // namespace quillora::lib
