/*
 * Backs the Steam platform interfaces with Linux system calls and with Steam's registry.vdf in
 * place of a registry. Opening a registry key reads and parses that file, walks down to the
 * requested block and returns a key that shares ownership of the parsed document. Values are then
 * encoded as raw registry bytes, so callers decode them just as they would on Windows. The
 * process-wide platform at the end ties these parts to the shared spawner and URL opener.
 */
#include "steam/platform_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "steam/text.hpp"
#include "steam/vdf.hpp"

namespace quillora::steam {

// ---- Environment ----
std::optional<std::string> LinuxEnv::get(std::string_view name) const {
  // A string_view need not end in a zero byte, so getenv gets a copy that does. The value is
  // copied too, since later environment changes may invalidate the returned pointer.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// ---- Files ----
namespace {

// Owns the descriptor and closes it once. Copying is disabled because a second close could hit a
// number already reused for another file.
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
    // Asks the open descriptor rather than the path, so type and size belong to the file being
    // read even if the path is replaced meanwhile.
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
      // A read interrupted by a signal is repeated. A successful read may return fewer bytes than
      // requested, so only 0 marks the end.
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
    // Saved at once because lstat below may overwrite errno.
    const int err = errno;
    struct stat st {};
    // ELOOP can also come from links among the parent folders, so lstat confirms that the last
    // component itself is a link.
    if (err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return std::unique_ptr<OpenFile>(new LinkFile());
    return fail(std::strerror(err));
  }
  return std::unique_ptr<OpenFile>(new FdFile(fd));
}

bool LinuxFileSystem::metadata_readable(const std::string& path) const {
  struct stat st {};
  // stat needs no read permission on the file itself, so true does not promise that it can be
  // opened.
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
  // On success the stream takes over dfd and closedir closes it; on failure it must be closed by
  // hand. The descriptor stays usable for fstatat below.
  DIR* dir = ::fdopendir(dfd);
  if (!dir) {
    ::close(dfd);
    return std::nullopt;
  }
  std::vector<DirEntry> entries;
  while (entries.size() < limit) {
    // readdir returns null both at the end and on error, so errno is cleared first to tell the two
    // apart.
    errno = 0;
    const dirent* ent = ::readdir(dir);
    if (!ent) {
      // The marker has an empty name and the error flag, and the entries gathered so far are still
      // returned.
      if (errno != 0) entries.push_back({{}, true, false, false});  // the listing broke off here
      break;
    }
    const std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = std::string(name);
    unsigned char type = ent->d_type;
    // Some file systems do not report types while listing. The lookup goes through dfd and does
    // not follow links, so a link to a folder is marked as a link, not as a folder. If it fails,
    // the entry keeps its name but carries the error flag.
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

// One object of the registry file; the key keeps the document its texts point into.
class VdfRegistryKey final : public RegistryKey {
 public:
  // `values` must lie inside `document`, as only a reference to it is stored.
  VdfRegistryKey(std::shared_ptr<const VdfDocument> document, const VdfObject& values, bool numbers_are_dwords)
      : document_(std::move(document)), values_(values), numbers_are_dwords_(numbers_are_dwords) {}
  std::optional<RegistryValue> query(std::string_view name) const override {
    const VdfValue* value = vdf_get_ignore_case(values_, name);
    // A nested block is not a value and is answered like an absent name.
    if (!value || !value->is_text()) return std::nullopt;
    if (numbers_are_dwords_) {
      if (auto number = parse_strict_u32(value->text())) {
        RegistryValue out{RegistryType::Dword, std::string(4, '\0')};
        // Writes the low byte first: 258 becomes the bytes 02 01 00 00. Text that is not a number
        // falls through to the string form below.
        for (int k = 0; k < 4; ++k) out.data[static_cast<size_t>(k)] = static_cast<char>((*number >> (8 * k)) & 0xFF);
        return out;
      }
    }
    // The two zero bytes are the UTF-16 terminator, so "Steam" takes 10 + 2 = 12 bytes.
    return RegistryValue{RegistryType::String, utf8_to_utf16le(value->text()) + std::string(2, '\0')};
  }

 private:
  std::shared_ptr<const VdfDocument> document_;
  const VdfObject& values_;
  bool numbers_are_dwords_;
};

std::vector<std::string> split_key_path(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find('\\', start);
    const std::string_view part =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Empty parts are dropped, so doubled or trailing backslashes do not change the key.
    if (!part.empty()) parts.emplace_back(part);
    // Must come before the step forward: npos + 1 wraps to 0 and would restart the split.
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
  // The file is read on each open, so a new key sees its current content while a key already held
  // keeps its older snapshot.
  auto text = read_vdf_file(fs_, posix_path_rules().join(*home, ".steam/registry.vdf"), 8u * 1024 * 1024);
  if (!text) return nullptr;
  auto parsed = tokenize_vdf(std::move(*text));
  if (!parsed) return nullptr;
  // The document moves to its final place before any lookup, because the nodes found below point
  // into it.
  const auto doc = std::make_shared<const VdfDocument>(std::move(*parsed));
  const VdfValue* node = vdf_get_ignore_case(*doc, "Registry");
  if (node) node = vdf_get_ignore_case(*node, "HKCU");
  const auto parts = split_key_path(path);
  for (const auto& part : parts) {
    if (!node) break;
    node = vdf_get_ignore_case(*node, part);
  }
  // A path that breaks off on the way or ends at a text value does not open as a key.
  if (!node || !node->is_object()) return nullptr;
  // Exactly five parts: the four fixed names and one more, which is not checked to be a number.
  // Elsewhere, digits stay text.
  const bool app_key = parts.size() == 5 && equals_ascii_ignore_case(parts[0], "Software") &&
                       equals_ascii_ignore_case(parts[1], "Valve") && equals_ascii_ignore_case(parts[2], "Steam") &&
                       equals_ascii_ignore_case(parts[3], "Apps");
  return std::make_unique<VdfRegistryKey>(doc, node->object(), app_key);
}

SteamPlatform& linux_steam_platform() {
  // The registry and the platform keep references to these objects, so they are created first and,
  // as statics, destroyed last.
  static LinuxEnv env;
  static LinuxFileSystem fs;
  static LinuxRegistry registry(env, fs);
  static SteamPlatform steam{
      registry, env, fs, posix_path_rules(), platform::linux_spawner(), platform::linux_url_opener()};
  return steam;
}

}  // namespace quillora::steam
