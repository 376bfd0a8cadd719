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

// A plain file name: no separators, no "..", not absolute, not empty.
bool is_plain_file_name(const std::string& name);

// Writes `text` to `target` through a temporary file in the same folder and a rename.
Result<void> write_file_atomically(const std::filesystem::path& target, const std::string& text);

class StorePlugin final : public Plugin {
 public:
  explicit StorePlugin(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::string module() const override { return "store"; }
  void handle(PluginCall call) override;

 private:
  struct Store {
    std::string name;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    bool auto_save = true;
  };
  Result<void> save(const Store& s);
  Result<nlohmann::ordered_json> read(const std::string& name);

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<uint32_t, Store> stores_;
  uint32_t next_rid_ = 1;
};

}  // namespace quillora::shell
