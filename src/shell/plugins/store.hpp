#pragma once
// Key-value store files (JSON) in the app data folder, saved atomically.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// A one-shot timer on the thread that handles the plug-in's calls: `start` (re)arms it for `delay`,
// `stop` disarms it.
class OneShotTimer {
 public:
  virtual ~OneShotTimer() = default;
  virtual void start(std::chrono::milliseconds delay) = 0;
  virtual void stop() = 0;
};
// Makes a timer that calls `fire` when it runs out.
using OneShotTimers = std::function<std::unique_ptr<OneShotTimer>(std::function<void()> fire)>;

// Timers of the running program's UI thread (the toolkit's, in the shell library); made and started there.
OneShotTimers ui_thread_timers();

// The answer to a load whose `autoSave` is not true, false or a delay in milliseconds (at most 2^31 - 1).
inline constexpr const char* kAutoSaveRefusal =
    "invalid args `options` for command `load`: autoSave must be true, false or a delay in milliseconds";

class StorePlugin final : public Plugin {
 public:
  // A store opened with a delay (`autoSave` a number) is written that long after its last change,
  // through `timers`; without timers it is written on every change.
  explicit StorePlugin(std::filesystem::path folder, OneShotTimers timers = {})
      : folder_(std::move(folder)), timers_(std::move(timers)) {}
  // Writes the changes that no store has saved yet.
  ~StorePlugin() override;
  std::string module() const override { return "store"; }
  void handle(PluginCall call) override;

 private:
  struct Entry {
    std::string key;
    std::string text;            // as in the file: the key's JSON string, ':' and the value's JSON text
    std::size_t value_from = 0;  // where the value's text starts in `text`
  };
  enum class Saving { EveryChange, AfterDelay, OnRequest };
  struct Store {
    std::string name;
    std::vector<Entry> entries;  // in the order the keys first came
    Saving saving = Saving::EveryChange;
    std::chrono::milliseconds delay{0};
    bool unsaved = false;  // changed since its file was last written
    std::unique_ptr<OneShotTimer> timer;
  };
  Result<void> save(Store& s);
  Result<void> write(const Store& s, const std::string& text);
  Result<std::vector<Entry>> read(const std::string& name);
  void saved_later(uint32_t rid);

  std::filesystem::path folder_;
  OneShotTimers timers_;
  std::mutex mutex_;
  std::map<uint32_t, Store> stores_;
  uint32_t next_rid_ = 1;
};

}  // namespace quillora::shell
