#include "shell/plugins/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quillora::shell {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
  return name.find("..") == std::string::npos;
}

Result<void> write_file_atomically(const fs::path& target, const std::string& text) {
  const fs::path tmp = target.parent_path() / (target.filename().string() + ".tmp-" + std::to_string(getpid()));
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

Result<ordered_json> StorePlugin::read(const std::string& name) {
  std::ifstream in(folder_ / name, std::ios::binary);
  if (!in) return ordered_json(ordered_json::object());
  std::stringstream ss;
  ss << in.rdbuf();
  auto data = ordered_json::parse(ss.str(), nullptr, false);
  if (data.is_discarded() || !data.is_object()) return fail("The store file " + name + " is not a JSON object");
  return data;
}

Result<void> StorePlugin::save(const Store& s) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  ::chmod(folder_.c_str(), 0700);
  return write_file_atomically(folder_ / s.name, s.data.dump(2));
}

void StorePlugin::handle(PluginCall call) {
  std::lock_guard lock(mutex_);
  const json& a = call.args;
  const std::string& c = call.command;
  auto ok = [&](ordered_json v = nullptr) { call.reply(CommandReply::success(std::move(v))); };
  auto err = [&](const std::string& e) { call.reply(CommandReply::failure(e)); };

  if (c == "load" || c == "get_store") {
    if (!a.contains("path") || !a["path"].is_string()) return err("invalid args `path` for command `" + c + "`: command " + c + " missing required key path");
    const std::string path = a["path"].get<std::string>();
    if (!is_plain_file_name(path)) return err("The store path must be a plain file name: " + path);
    for (const auto& [rid, s] : stores_)
      if (s.name == path) return ok(rid);
    if (c == "get_store") return ok(nullptr);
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
    if (!s.auto_save) return true;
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
    if (!a.contains("value")) return err("invalid args `value` for command `set`: command set missing required key value");
    s.data[*k] = a["value"];
    if (changed()) ok();
    return;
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
      if (c == "keys") out.push_back(k);
      else if (c == "values") out.push_back(v);
      else out.push_back(ordered_json::array({k, v}));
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
