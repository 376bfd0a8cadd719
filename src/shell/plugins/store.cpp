#include "shell/plugins/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "config/app_config.hpp"
#include "platform/json_text.hpp"

namespace quillora::shell {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The temporary file of a save: "<name>.tmp-" and a process id.
constexpr std::string_view kTemporaryMark = ".tmp-";
bool is_process_id_text(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxStoreNameBytes) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
  return name.find("..") == std::string::npos;
}

Result<void> write_file_atomically(const fs::path& target, const std::string& text) {
  const fs::path tmp =
      target.parent_path() / (target.filename().string() + std::string(kTemporaryMark) + std::to_string(getpid()));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("Could not write " + target.filename().string());
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail("Could not write " + target.filename().string());
    }
    done += static_cast<size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced || ::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return fail("Could not write " + target.filename().string());
  }
  return {};
}

std::optional<std::string> store_name_refusal(const std::string& name) {
  if (!is_plain_file_name(name)) return "The store path must be a plain file name: " + name;
  if (name == config::kBrowserSourcesFolder) return "The store path is reserved for browser sources: " + name;
  // A save of the store it belongs to would remove it as stale.
  const auto mark = name.rfind(kTemporaryMark);
  if (mark != std::string::npos && is_process_id_text(std::string_view(name).substr(mark + kTemporaryMark.size())))
    return "The store path must not name a temporary file: " + name;
  return std::nullopt;
}

void remove_stale_temporary_files(const fs::path& folder, const std::string& name) {
  const std::string prefix = name + std::string(kTemporaryMark);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!entry.starts_with(prefix) || !is_process_id_text(std::string_view(entry).substr(prefix.size()))) continue;
    std::error_code kind_ec;
    if (!fs::is_regular_file(it->symlink_status(kind_ec))) continue;
    std::error_code rm_ec;
    fs::remove(it->path(), rm_ec);
  }
}

namespace {

Result<void> check_value(const json& value) {
  if (platform::json_value_depth(value, kMaxStoredValueDepth) > kMaxStoredValueDepth)
    return fail("The value is nested too deeply to be stored (at most " + std::to_string(kMaxStoredValueDepth) +
                " levels)");
  const auto text = platform::json_text(value);
  if (!text) return fail("The value could not be written as JSON");
  if (text->size() > kMaxStoredValueBytes)
    return fail("The value is too large to be stored (at most " + std::to_string(kMaxStoredValueBytes >> 20) + " MiB)");
  return {};
}

}  // namespace

Result<ordered_json> StorePlugin::read(const std::string& name) {
  std::ifstream in(folder_ / name, std::ios::binary);
  if (!in) return ordered_json(ordered_json::object());
  std::string text;
  text.resize(kMaxStoreFileBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxStoreFileBytes) return fail("The store file " + name + " is too large");
  // The values of the file's object are bounded as those of a set.
  if (platform::json_text_depth(text, kMaxStoredValueDepth + 1) > kMaxStoredValueDepth + 1)
    return fail("The store file " + name + " is nested too deeply");
  auto data = ordered_json::parse(text, nullptr, false);
  if (data.is_discarded() || !data.is_object()) return fail("The store file " + name + " is not a JSON object");
  return data;
}

// Compact: the file's size follows its content, whatever the nesting.
Result<std::string> StorePlugin::text_of(const Store& s) const {
  auto text = platform::json_text(s.data);
  if (!text) return fail("The store " + s.name + " could not be written as JSON");
  if (text->size() > kMaxStoreFileBytes)
    return fail("The store " + s.name + " would grow past " + std::to_string(kMaxStoreFileBytes >> 20) + " MiB");
  return std::move(*text);
}

Result<void> StorePlugin::write(const Store& s, const std::string& text) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  ::chmod(folder_.c_str(), 0700);
  return write_file_atomically(folder_ / s.name, text);
}

Result<void> StorePlugin::save(Store& s) {
  auto text = text_of(s);
  if (!text) return fail(text.error());
  auto written = write(s, *text);
  if (written) s.unsaved = false;
  return written;
}

StorePlugin::~StorePlugin() {
  std::lock_guard lock(mutex_);
  for (auto& [rid, s] : stores_)
    if (s.unsaved) (void)save(s);
}

void StorePlugin::handle(PluginCall call) {
  std::lock_guard lock(mutex_);
  const json& a = call.args;
  const std::string& c = call.command;
  auto ok = [&](ordered_json v = nullptr) { call.reply(CommandReply::success(std::move(v))); };
  auto err = [&](const std::string& e) { call.reply(CommandReply::failure(e)); };

  if (c == "load" || c == "get_store") {
    if (!a.contains("path") || !a["path"].is_string())
      return err("invalid args `path` for command `" + c + "`: command " + c + " missing required key path");
    const std::string path = a["path"].get<std::string>();
    if (auto refusal = store_name_refusal(path)) return err(*refusal);
    for (const auto& [rid, s] : stores_)
      if (s.name == path) return ok(rid);
    if (c == "get_store") return ok(nullptr);
    remove_stale_temporary_files(folder_, path);
    auto data = read(path);
    if (!data) return err(data.error());
    Store s{path, std::move(*data), true};
    if (a.contains("options") && a["options"].is_object()) {
      const auto& o = a["options"];
      if (o.contains("autoSave") && o["autoSave"].is_boolean()) s.auto_save = o["autoSave"].get<bool>();
    }
    const uint32_t rid = next_rid_++;
    stores_.emplace(rid, std::move(s));
    return ok(rid);
  }

  if (!a.contains("rid"))
    return err("invalid args `rid` for command `" + c + "`: command " + c + " missing required key rid");
  const json& rid_value = a["rid"];
  if (!rid_value.is_number_integer() || rid_value.get<int64_t>() < 0 || rid_value.get<int64_t>() > 0xFFFFFFFFll)
    return err("invalid args `rid` for command `" + c + "`: invalid type: " + rid_value.dump() + ", expected u32");
  auto it = stores_.find(static_cast<uint32_t>(rid_value.get<int64_t>()));
  if (it == stores_.end()) return err("The store resource id is unknown");
  Store& s = it->second;
  auto key = [&]() -> std::optional<std::string> {
    if (!a.contains("key") || !a["key"].is_string()) return std::nullopt;
    return a["key"].get<std::string>();
  };
  auto changed = [&]() -> bool {
    if (!s.auto_save) return s.unsaved = true;
    auto r = save(s);
    if (!r) err(r.error());
    return r.ok();
  };

  if (c == "get") {
    auto k = key();
    if (!k) return err("invalid args `key` for command `get`: command get missing required key key");
    const bool exists = s.data.contains(*k);
    return ok({{"value", exists ? s.data[*k] : ordered_json(nullptr)}, {"exists", exists}});
  }
  if (c == "set") {
    auto k = key();
    if (!k) return err("invalid args `key` for command `set`: command set missing required key key");
    if (!a.contains("value"))
      return err("invalid args `value` for command `set`: command set missing required key value");
    // A refused value leaves the store as it was, in memory and on disk.
    if (auto checked = check_value(a["value"]); !checked) return err(checked.error());
    const auto existing = s.data.find(*k);
    std::optional<ordered_json> previous;
    if (existing != s.data.end()) previous = std::move(*existing);
    s.data[*k] = a["value"];
    auto text = text_of(s);
    Result<void> written = text ? (s.auto_save ? write(s, *text) : Result<void>()) : fail(text.error());
    if (!written) {
      if (previous)
        s.data[*k] = std::move(*previous);
      else
        s.data.erase(*k);
      return err(written.error());
    }
    if (!s.auto_save) s.unsaved = true;
    return ok();
  }
  if (c == "delete") {
    auto k = key();
    if (!k) return err("invalid args `key` for command `delete`: command delete missing required key key");
    const bool existed = s.data.erase(*k) > 0;
    if (!existed) return ok(false);
    if (changed()) ok(true);
    return;
  }
  if (c == "has") {
    auto k = key();
    if (!k) return err("invalid args `key` for command `has`: command has missing required key key");
    return ok(s.data.contains(*k));
  }
  if (c == "keys" || c == "values" || c == "entries") {
    ordered_json out = ordered_json::array();
    for (auto& [k, v] : s.data.items()) {
      if (c == "keys")
        out.push_back(k);
      else if (c == "values")
        out.push_back(v);
      else
        out.push_back(ordered_json::array({k, v}));
    }
    return ok(out);
  }
  if (c == "length") return ok(s.data.size());
  if (c == "clear" || c == "reset") {
    s.data = ordered_json::object();
    if (changed()) ok();
    return;
  }
  if (c == "reload") {
    auto data = read(s.name);
    if (!data) return err(data.error());
    s.data = std::move(*data);
    s.unsaved = false;
    return ok();
  }
  if (c == "save") {
    auto r = save(s);
    return r ? ok() : err(r.error());
  }
  if (c == "close") {
    stores_.erase(it);
    return ok();
  }
  err("Command plugin:store|" + c + " not found");
}

}  // namespace quillora::shell
