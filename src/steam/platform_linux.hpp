#pragma once
// Linux backends of the Steam platform seam.
#include <string>

#include "steam/platform.hpp"

namespace quillora::steam {

class LinuxEnv final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override;
};

class LinuxFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<OpenFile>> open_no_follow(const std::string& path) const override;
  bool metadata_readable(const std::string& path) const override;
  bool is_file(const std::string& path) const override;
  bool is_dir(const std::string& path) const override;
  std::optional<std::vector<DirEntry>> list(const std::string& path, size_t limit) const override;
};

// Steam's own ~/.steam/registry.vdf stands in for the registry: the key
// HKEY_CURRENT_USER\<path> is the block Registry/HKCU/<path>. Text values are answered as REG_SZ,
// except under Software\Valve\Steam\Apps\<id>, where a decimal number is a REG_DWORD as on Windows.
// HKEY_LOCAL_MACHINE has no Steam keys here.
class LinuxRegistry final : public Registry {
 public:
  LinuxRegistry(const Env& env, const FileSystem& fs) : env_(env), fs_(fs) {}
  std::unique_ptr<RegistryKey> open(RegistryRoot root, std::string_view path) const override;

 private:
  const Env& env_;
  const FileSystem& fs_;
};

// posix_spawn by argv in a new session; the child is reaped by a detached waiter, and every
// descriptor above 2 is closed in the child.
class PosixLauncher final : public Launcher {
 public:
  Result<void> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                              const std::string& cwd) override;
};

// Opens a URL with xdg-open (or `gio open` when xdg-open is missing), started by argv. Answers 42
// when the opener accepted the URL, 31 (no association) otherwise.
class LinuxUrlOpener final : public UrlOpener {
 public:
  int open(const std::string& url) override;
};

// The short text of an I/O error kind for an errno value ("entity not found", "permission denied", ...).
std::string io_error_kind_text(int error_number);

// The process-wide Linux platform.
SteamPlatform& linux_steam_platform();

}  // namespace quillora::steam
