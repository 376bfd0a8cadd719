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

// The process-wide Linux platform.
SteamPlatform& linux_steam_platform();

}  // namespace quillora::steam
