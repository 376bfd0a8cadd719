#pragma once
// The Steam integration's view of the operating system: registry, environment, files and path rules
// (Linux backends in platform_linux.*), with the shared process start and URL opener of src/platform.
// Tests supply fakes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/spawn.hpp"
#include "platform/url_opener.hpp"

namespace quillora::steam {

// ---- Registry: typed raw values ----
enum class RegistryRoot { CurrentUser, LocalMachine32 };

enum class RegistryType : uint32_t {
  None = 0,
  String = 1,          // REG_SZ
  ExpandString = 2,    // REG_EXPAND_SZ
  Binary = 3,          // REG_BINARY
  Dword = 4,           // REG_DWORD (little-endian)
  DwordBigEndian = 5,  // REG_DWORD_BIG_ENDIAN
  MultiString = 7,     // REG_MULTI_SZ
  Qword = 11,          // REG_QWORD
};

struct RegistryValue {
  RegistryType type = RegistryType::None;
  std::string data;  // raw bytes; strings are UTF-16LE as the registry stores them
};

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // The value's type and bytes, or none when absent or unreadable.
  virtual std::optional<RegistryValue> query(std::string_view name) const = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // `path` uses backslashes, e.g. "Software\\Valve\\Steam". None when the key does not open.
  virtual std::unique_ptr<RegistryKey> open(RegistryRoot root, std::string_view path) const = 0;
};

// ---- Environment: absent is not the same as empty ----
class Env {
 public:
  virtual ~Env() = default;
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// ---- Files ----
struct FileMetadata {
  bool is_dir = false;
  bool is_link = false;     // a symbolic link or another name surrogate
  bool is_regular = false;  // a plain file (not a FIFO, device or socket)
  uint64_t size = 0;
};

class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual Result<FileMetadata> metadata() = 0;
  // Reads up to `n` bytes; 0 at the end; an error sentence on failure.
  virtual Result<size_t> read(char* buffer, size_t n) = 0;
};

struct DirEntry {
  std::string name;  // raw bytes as listed
  bool error = false;
  bool is_dir = false;
  bool is_link = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens for reading without following a final link and without blocking on FIFOs or devices.
  // An error means the file could not be opened at all; a link may open and report is_link.
  virtual Result<std::unique_ptr<OpenFile>> open_no_follow(const std::string& path) const = 0;
  // Whether the path's metadata can be read (following links).
  virtual bool metadata_readable(const std::string& path) const = 0;
  // Following links.
  virtual bool is_file(const std::string& path) const = 0;
  virtual bool is_dir(const std::string& path) const = 0;
  // At most `limit` entries in listing order; none when the folder cannot be listed.
  virtual std::optional<std::vector<DirEntry>> list(const std::string& path, size_t limit) const = 0;
};

// ---- Path rules (pure string code) ----
class PathRules {
 public:
  virtual ~PathRules() = default;
  virtual bool is_absolute(std::string_view path) const = 0;
  // Network shares and device paths: the first two characters are separators.
  virtual bool starts_with_two_separators(std::string_view path) const = 0;
  virtual std::string join(std::string_view base, std::string_view name) const = 0;
  // The path with its last component removed, or none when it has no parent.
  virtual std::optional<std::string> parent(std::string_view path) const = 0;
  // The Steam launcher inside the Steam directory ("steam.exe", or "steam.sh" on Linux).
  virtual std::string launcher_name() const = 0;
  // The fall-back candidates after the registry ones, in order.
  virtual std::vector<std::string> fallback_candidates(const Env& env) const = 0;
};

// Windows rules: drive letters, "\" and "/" both separators. Candidates from ProgramFiles(x86), ProgramFiles.
const PathRules& windows_path_rules();
// POSIX rules with the Linux Steam folders under $HOME.
const PathRules& posix_path_rules();

struct SteamPlatform {
  const Registry& registry;
  const Env& env;
  const FileSystem& fs;
  const PathRules& paths;
  platform::DetachedSpawner& spawner;  // starts Steam
  platform::UrlOpener& opener;         // opens steam:// URLs
};

}  // namespace quillora::steam
