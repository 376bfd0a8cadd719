#pragma once
// Key-value store files (JSON) in the app data folder, saved atomically.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ipc.hpp"
#include "platform/result.hpp"

namespace quillora::shell {

// The temporary file of a save is "<name>.tmp-<pid>"; a name leaves room for it within the file-name limit.
inline constexpr std::size_t kMaxStoreNameBytes = 255 - std::char_traits<char>::length(".tmp-4294967295");
// Bounds of what a store holds: nesting of one value, one value's JSON text, the whole file.
inline constexpr std::size_t kMaxStoredValueDepth = 32;
inline constexpr std::size_t kMaxStoredValueBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxStoreFileBytes = std::size_t{16} << 20;

// A plain file name: no separators, no "..", not absolute, not empty, at most kMaxStoreNameBytes.
bool is_plain_file_name(const std::string& name);

// Why `name` cannot be a store's file name (a sentence), or nothing when it can: it must be a plain
// file name, and neither the browser sources' folder nor shaped like the temporary file of a save.
std::optional<std::string> store_name_refusal(const std::string& name);

// Writes `text` to `target` through a temporary file in the same folder and a rename.
Result<void> write_file_atomically(const std::filesystem::path& target, const std::string& text);

// Removes the temporary files that saves of `name` in `folder` left behind (a process killed while
// saving); the files themselves are never touched.
void remove_stale_temporary_files(const std::filesystem::path& folder, const std::string& name);

class StorePlugin final : public Plugin {
 public:
  explicit StorePlugin(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // A store opened without automatic saving writes the changes it has not saved yet.
  ~StorePlugin() override;
  std::string module() const override { return "store"; }
  void handle(PluginCall call) override;

 private:
  struct Store {
    std::string name;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    bool auto_save = true;
    bool unsaved = false;  // changed since its file was last written
  };
  Result<std::string> text_of(const Store& s) const;
  Result<void> save(Store& s);
  Result<void> write(const Store& s, const std::string& text);
  Result<nlohmann::ordered_json> read(const std::string& name);

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<uint32_t, Store> stores_;
  uint32_t next_rid_ = 1;
};

}  // namespace quillora::shell
