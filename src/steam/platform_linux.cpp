#include "steam/platform_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/detached_thread.hpp"
#include "steam/text.hpp"
#include "steam/vdf.hpp"

extern char** environ;

namespace quillora::steam {

// ---- Environment ----
std::optional<std::string> LinuxEnv::get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// ---- Files ----
namespace {

class FdFile final : public OpenFile {
 public:
  explicit FdFile(int fd) : fd_(fd) {}
  ~FdFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FdFile(const FdFile&) = delete;
  FdFile& operator=(const FdFile&) = delete;

  Result<FileMetadata> metadata() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail("metadata unavailable");
    FileMetadata m;
    m.is_dir = S_ISDIR(st.st_mode);
    m.is_link = S_ISLNK(st.st_mode);
    m.is_regular = S_ISREG(st.st_mode);
    m.size = static_cast<uint64_t>(st.st_size);
    return m;
  }
  Result<size_t> read(char* buffer, size_t n) override {
    while (true) {
      const ssize_t got = ::read(fd_, buffer, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) return fail(std::strerror(errno));
    }
  }

 private:
  int fd_;
};

// A symbolic link opened without following it: it reports itself as a link.
class LinkFile final : public OpenFile {
 public:
  Result<FileMetadata> metadata() override {
    FileMetadata m;
    m.is_link = true;
    return m;
  }
  Result<size_t> read(char*, size_t) override { return fail("is a link"); }
};

}  // namespace

Result<std::unique_ptr<OpenFile>> LinuxFileSystem::open_no_follow(const std::string& path) const {
  // O_NONBLOCK: a FIFO or device under a Steam file name must not hang the scan.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    if (err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return std::unique_ptr<OpenFile>(new LinkFile());
    return fail(std::strerror(err));
  }
  return std::unique_ptr<OpenFile>(new FdFile(fd));
}

bool LinuxFileSystem::metadata_readable(const std::string& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool LinuxFileSystem::is_file(const std::string& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LinuxFileSystem::is_dir(const std::string& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::vector<DirEntry>> LinuxFileSystem::list(const std::string& path, size_t limit) const {
  const int dfd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(dfd);
  if (!dir) {
    ::close(dfd);
    return std::nullopt;
  }
  std::vector<DirEntry> entries;
  while (entries.size() < limit) {
    errno = 0;
    const dirent* ent = ::readdir(dir);
    if (!ent) {
      if (errno != 0) entries.push_back({{}, true, false, false});  // the listing broke off here
      break;
    }
    const std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = std::string(name);
    unsigned char type = ent->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(dfd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.error = true;
      } else if (S_ISDIR(st.st_mode)) {
        type = DT_DIR;
      } else if (S_ISLNK(st.st_mode)) {
        type = DT_LNK;
      }
    }
    entry.is_dir = type == DT_DIR;
    entry.is_link = type == DT_LNK;
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

// ---- Registry ----
namespace {

class VdfRegistryKey final : public RegistryKey {
 public:
  VdfRegistryKey(VdfObject values, bool numbers_are_dwords)
      : values_(std::move(values)), numbers_are_dwords_(numbers_are_dwords) {}
  std::optional<RegistryValue> query(std::string_view name) const override {
    const VdfValue* value = vdf_get_ignore_case(values_, name);
    if (!value || !value->is_text()) return std::nullopt;
    if (numbers_are_dwords_) {
      if (auto number = parse_strict_u32(value->text())) {
        RegistryValue out{RegistryType::Dword, std::string(4, '\0')};
        for (int k = 0; k < 4; ++k) out.data[static_cast<size_t>(k)] = static_cast<char>((*number >> (8 * k)) & 0xFF);
        return out;
      }
    }
    return RegistryValue{RegistryType::String, utf8_to_utf16le(value->text()) + std::string(2, '\0')};
  }

 private:
  VdfObject values_;
  bool numbers_are_dwords_;
};

std::vector<std::string> split_key_path(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find('\\', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::unique_ptr<RegistryKey> LinuxRegistry::open(RegistryRoot root, std::string_view path) const {
  if (root != RegistryRoot::CurrentUser) return nullptr;
  const auto home = env_.get("HOME");
  if (!home || home->empty()) return nullptr;
  auto text = read_vdf_file(fs_, posix_path_rules().join(*home, ".steam/registry.vdf"), 8u * 1024 * 1024);
  if (!text) return nullptr;
  auto doc = tokenize_vdf(*text);
  if (!doc) return nullptr;
  const VdfValue* node = vdf_get_ignore_case(*doc, "Registry");
  if (node) node = vdf_get_ignore_case(*node, "HKCU");
  const auto parts = split_key_path(path);
  for (const auto& part : parts) {
    if (!node) break;
    node = vdf_get_ignore_case(*node, part);
  }
  if (!node || !node->is_object()) return nullptr;
  const bool app_key = parts.size() == 5 && equals_ascii_ignore_case(parts[0], "Software") &&
                       equals_ascii_ignore_case(parts[1], "Valve") && equals_ascii_ignore_case(parts[2], "Steam") &&
                       equals_ascii_ignore_case(parts[3], "Apps");
  return std::make_unique<VdfRegistryKey>(node->object(), app_key);
}

// ---- Process start ----
std::string io_error_kind_text(int e) {
  switch (e) {
    case ENOENT: return "entity not found";
    case EACCES:
    case EPERM: return "permission denied";
    case EINVAL: return "invalid input parameter";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case ELOOP: return "filesystem loop or indirection limit (e.g. symlink loop)";
    case ENAMETOOLONG: return "invalid filename";
    case E2BIG: return "argument list too long";
    case ENOMEM: return "out of memory";
    case ETXTBSY: return "executable file busy";
    case EAGAIN: return "operation would block";
    case EINTR: return "operation interrupted";
    case EROFS: return "read-only filesystem or storage medium";
    default: return "uncategorized error";
  }
}

namespace {

struct SpawnAttributes {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  SpawnAttributes() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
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
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// Starts argv[0] (searched on PATH when `search` is set); answers the pid or an errno value.
int spawn(const std::vector<std::string>& argv, const std::string* cwd, bool search, pid_t& pid) {
  SpawnAttributes sa;
  if (cwd) {
    const int rc = posix_spawn_file_actions_addchdir_np(&sa.actions, cwd->c_str());
    if (rc != 0) return rc;
  }
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  return search ? posix_spawnp(&pid, raw[0], &sa.actions, &sa.attr, raw.data(), environ)
                : posix_spawn(&pid, raw[0], &sa.actions, &sa.attr, raw.data(), environ);
}

void reap_in_background(pid_t pid) {
  // Without a thread the child stays a zombie until the host ends.
  (void)platform::start_detached([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
}

}  // namespace

Result<void> PosixLauncher::spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                           const std::string& cwd) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = 0;
  const int rc = spawn(argv, &cwd, false, pid);
  if (rc != 0) return fail(io_error_kind_text(rc));
  reap_in_background(pid);
  return {};
}

int LinuxUrlOpener::open(const std::string& url) {
  constexpr int kAccepted = 42;
  constexpr int kNoAssociation = 31;
  for (const auto& argv : {std::vector<std::string>{"xdg-open", url}, std::vector<std::string>{"gio", "open", url}}) {
    pid_t pid = 0;
    const int rc = spawn(argv, nullptr, true, pid);
    if (rc == ENOENT) continue;  // try the next opener
    if (rc != 0) return kNoAssociation;
    // The opener normally returns at once; one that keeps running has taken the URL.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      int status = 0;
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? kAccepted : kNoAssociation;
      if (done < 0 && errno != EINTR) return kNoAssociation;
      if (std::chrono::steady_clock::now() >= deadline) {
        reap_in_background(pid);
        return kAccepted;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return kNoAssociation;
}

SteamPlatform& linux_steam_platform() {
  static LinuxEnv env;
  static LinuxFileSystem fs;
  static LinuxRegistry registry(env, fs);
  static PosixLauncher launcher;
  static LinuxUrlOpener opener;
  static SteamPlatform platform{registry, env, fs, posix_path_rules(), launcher, opener};
  return platform;
}

}  // namespace quillora::steam
