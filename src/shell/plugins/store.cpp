/*
 * Keeps JSON key-value files in memory and writes them back whole. A load checks the name, clears
 * leftovers, reads the file into a list of entries and hands out a numeric id, which later calls
 * use to find the store. Each entry holds its JSON text ready for the file, so sizes are sums and
 * a save is a join. A change marks the store unsaved, then is written at once, by a timer, or on
 * request. Calls, timer and destructor share one mutex.
 */
#include "shell/plugins/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "config/app_config.hpp"
#include "platform/json_text.hpp"

namespace quillora::shell {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The temporary file of a save: "<name>.tmp-" and a process id.
constexpr std::string_view kTemporaryMark = ".tmp-";
// Empty text is no match, so a name that ends right after the mark is not taken for a temporary
// file.
bool is_process_id_text(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxStoreNameBytes) return false;
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there, fall
  // below 0x20 and be refused.
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
  // Refuses two dots anywhere, so "a..b" fails too.
  return name.find("..") == std::string::npos;
}

// The rename swaps the file in one step, so a reader finds the old text or the new, never a part.
// The temporary file sits in the target's folder because a rename cannot cross file systems. The
// process id keeps two processes apart; within one process, writes to the same target must not
// overlap.
Result<void> write_file_atomically(const fs::path& target, const std::string& text) {
  const fs::path tmp =
      target.parent_path() / (target.filename().string() + std::string(kTemporaryMark) + std::to_string(getpid()));
  // A leftover with the same name is emptied and reused. Mode 0600 carries over to the target,
  // because the rename puts this very file in its place.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("Could not write " + target.filename().string());
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop goes on from what is done.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail("Could not write " + target.filename().string());
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // an incomplete file.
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
  // Only the last mark counts, and digits must follow it to the end: "a.tmp-12" is refused, while
  // "a.tmp-12.json" and "a.tmp-x" are allowed.
  if (mark != std::string::npos && is_process_id_text(std::string_view(name).substr(mark + kTemporaryMark.size())))
    return "The store path must not name a temporary file: " + name;
  return std::nullopt;
}

void remove_stale_temporary_files(const fs::path& folder, const std::string& name) {
  const std::string prefix = name + std::string(kTemporaryMark);
  std::error_code ec;
  // A folder that does not exist sets ec, so the loop body does not run; an error on the way ends
  // the loop quietly.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    // For "notes.json", the entry "notes.json.tmp-4242" is removed and "notes.json.tmp-4242.bak"
    // stays.
    if (!entry.starts_with(prefix) || !is_process_id_text(std::string_view(entry).substr(prefix.size()))) continue;
    std::error_code kind_ec;
    // symlink_status does not follow links, so a link with a matching name is left alone, as is a
    // folder.
    if (!fs::is_regular_file(it->symlink_status(kind_ec))) continue;
    std::error_code rm_ec;
    fs::remove(it->path(), rm_ec);
  }
}

namespace {

// The file's text of its entries: {"key":value,...}.
template <typename Entries>
std::size_t file_size(const Entries& entries) {
  // Two braces, and one comma fewer than entries. Entries of 10, 12 and 8 characters give 2 + 2 +
  // 30 = 34. The test for empty keeps size() - 1 from wrapping around.
  std::size_t size = 2 + (entries.empty() ? 0 : entries.size() - 1);
  for (const auto& e : entries) size += e.text.size();
  return size;
}

// Entry is private to StorePlugin, so the helpers here are templates that need not name it. The
// result must be exactly as long as file_size says, since the limits are checked with that number.
template <typename Entries>
std::string file_text(const Entries& entries) {
  std::string text;
  text.reserve(file_size(entries));
  text += '{';
  for (const auto& e : entries) {
    // A length of 1 means that only the brace is there, so the first entry gets no comma.
    if (text.size() > 1) text += ',';
    text += e.text;
  }
  text += '}';
  return text;
}

// The key's JSON string and ':'; nothing when the key cannot be written as JSON.
std::optional<std::string> entry_key_text(const std::string& key) {
  auto text = platform::json_text(json(key));
  if (text) *text += ':';
  return text;
}

// The entry's value, parsed from its text (checked when it was stored).
ordered_json entry_value(const auto& e) { return ordered_json::parse(std::string_view(e.text).substr(e.value_from)); }

// A linear search that gives end() when the key is missing. It suffices to find one match, because
// set replaces an existing key instead of adding it twice.
template <typename Entries>
auto find_entry(Entries& entries, const std::string& key) {
  return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.key == key; });
}

std::string nested_too_deeply() {
  return "The value is nested too deeply to be stored (at most " + std::to_string(kMaxStoredValueDepth) + " levels)";
}

// Used where no call is waiting for an answer: after a delayed write and in the destructor.
void report_unsaved(const std::string& name, const std::string& error, const char* retry) {
  std::fprintf(stderr, "Quillora could not save the store %s (%s); %s\n", name.c_str(), error.c_str(), retry);
}

}  // namespace

// A file that does not open yields an empty list, which is how a new store begins. Size and depth
// are checked on the raw text before it is parsed. The depth limit is 33 here, as the outer object
// adds one level to the 32 of a value.
Result<std::vector<StorePlugin::Entry>> StorePlugin::read(const std::string& name) {
  std::ifstream in(folder_ / name, std::ios::binary);
  if (!in) return std::vector<Entry>{};
  std::string text;
  // One byte more than the limit is asked for: a file of exactly 16 MiB passes, and a larger one
  // shows itself without being read to its end.
  text.resize(kMaxStoreFileBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxStoreFileBytes) return fail("The store file " + name + " is too large");
  // The values of the file's object are bounded as those of a set.
  if (platform::json_text_depth(text, kMaxStoredValueDepth + 1) > kMaxStoredValueDepth + 1)
    return fail("The store file " + name + " is nested too deeply");
  // Parsed in the file's order of keys.
  auto data = ordered_json::parse(text, nullptr, false);
  // With exceptions turned off, broken JSON comes back as a discarded value.
  if (data.is_discarded() || !data.is_object()) return fail("The store file " + name + " is not a JSON object");
  std::vector<Entry> entries;
  entries.reserve(data.size());
  for (auto& [key, value] : data.items()) {
    auto text = entry_key_text(key);
    auto value_text = platform::json_text(value);
    if (!text || !value_text) return fail("The store file " + name + " is not a JSON object");
    // Taken before the value is appended, so it marks where the value's text begins.
    const std::size_t from = text->size();
    *text += *value_text;
    entries.push_back(Entry{key, std::move(*text), from});
  }
  return entries;
}

Result<void> StorePlugin::write(const Store& s, const std::string& text) {
  std::error_code ec;
  // The error is not examined, since a missing folder makes the write below fail.
  fs::create_directories(folder_, ec);
  ::chmod(folder_.c_str(), 0700);
  return write_file_atomically(folder_ / s.name, text);
}

// Compact: the file's size follows its content, whatever the nesting.
Result<void> StorePlugin::save(Store& s) {
  // Callers hold the mutex already; locking it here again would deadlock. The size is checked
  // before the text is built.
  if (file_size(s.entries) > kMaxStoreFileBytes)
    return fail("The store " + s.name + " would grow past " + std::to_string(kMaxStoreFileBytes >> 20) + " MiB");
  auto written = write(s, file_text(s.entries));
  // After a failure the store stays marked unsaved and its timer is left as it is.
  if (written) {
    s.unsaved = false;
    if (s.timer) s.timer->stop();
  }
  return written;
}

// A failed delayed write keeps the changes in memory: the next change, "save", closing the store and
// the end of the plug-in write them again.
void StorePlugin::saved_later(uint32_t rid) {
  std::lock_guard lock(mutex_);
  // The timer knows only the id, so a store closed in the meantime is simply not found.
  auto it = stores_.find(rid);
  if (it == stores_.end() || !it->second.unsaved) return;
  if (auto r = save(it->second); !r)
    report_unsaved(it->second.name, r.error(), "the changes are kept and written again after the next change");
}

StorePlugin::~StorePlugin() {
  std::lock_guard lock(mutex_);
  // Covers every store still marked unsaved, including those that otherwise save only on request.
  for (auto& [rid, s] : stores_)
    if (s.unsaved)
      if (auto r = save(s); !r) report_unsaved(s.name, r.error(), "its last changes are lost");
}

void StorePlugin::handle(PluginCall call) {
  // Held for the whole call, replies included, so a reply must not call back into this plug-in on
  // the same thread.
  std::lock_guard lock(mutex_);
  json& a = call.args;
  const std::string& c = call.command;
  auto ok = [&](ordered_json v = nullptr) { call.reply(CommandReply::success(std::move(v))); };
  auto err = [&](const std::string& e) { call.reply(CommandReply::failure(e)); };

  if (c == "load" || c == "get_store") {
    if (!a.contains("path") || !a["path"].is_string())
      return err("invalid args `path` for command `" + c + "`: command " + c + " missing required key path");
    const std::string path = a["path"].get<std::string>();
    if (auto refusal = store_name_refusal(path)) return err(*refusal);
    // A store that is already open is shared: a second load gets the same id, and its options are
    // not looked at.
    for (const auto& [rid, s] : stores_)
      if (s.name == path) return ok(rid);
    // get_store stops here and never opens a file.
    if (c == "get_store") return ok(nullptr);
    Store s;
    s.name = path;
    if (a.contains("options") && a["options"].is_object() && a["options"].contains("autoSave")) {
      // True writes on every change, false only on request, and a whole number is a delay in which
      // 0 is allowed. Without the option the store keeps its default, every change.
      const json& v = a["options"]["autoSave"];
      if (v.is_boolean()) {
        s.saving = v.get<bool>() ? Saving::EveryChange : Saving::OnRequest;
      } else if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 0x7FFFFFFF) {
        // Without timers every change is written at once: nothing waits for a timer that never runs.
        s.saving = timers_ ? Saving::AfterDelay : Saving::EveryChange;
        s.delay = std::chrono::milliseconds(v.get<int64_t>());
      } else {
        return err(kAutoSaveRefusal);
      }
    }
    // Comes after the checks, so a refused load touches no file, and only for a store that is not
    // open yet.
    remove_stale_temporary_files(folder_, path);
    auto entries = read(path);
    if (!entries) return err(entries.error());
    s.entries = std::move(*entries);
    const uint32_t rid = next_rid_++;
    // Captures the id rather than the address of s, which is moved into the map on the next line.
    if (s.saving == Saving::AfterDelay) s.timer = timers_([this, rid] { saved_later(rid); });
    stores_.emplace(rid, std::move(s));
    return ok(rid);
  }

  if (!a.contains("rid"))
    return err("invalid args `rid` for command `" + c + "`: command " + c + " missing required key rid");
  const json& rid_value = a["rid"];
  // An unsigned number too big for int64_t turns negative in the conversion, so it is refused as
  // well.
  if (!rid_value.is_number_integer() || rid_value.get<int64_t>() < 0 || rid_value.get<int64_t>() > 0xFFFFFFFFll)
    return err("invalid args `rid` for command `" + c + "`: invalid type: " + rid_value.dump() + ", expected u32");
  auto it = stores_.find(static_cast<uint32_t>(rid_value.get<int64_t>()));
  if (it == stores_.end()) return err("The store resource id is unknown");
  Store& s = it->second;
  auto key = [&]() -> std::optional<std::string> {
    if (!a.contains("key") || !a["key"].is_string()) return std::nullopt;
    return a["key"].get<std::string>();
  };
  // A change is written at once, after the store's delay, or when asked to.
  auto changed = [&]() -> Result<void> {
    // Set before the save, which clears it only on success. Starting the timer again moves the
    // write: with a delay of 500 ms, changes at 0 and 300 ms are written together at 800 ms.
    s.unsaved = true;
    if (s.saving == Saving::EveryChange) return save(s);
    if (s.saving == Saving::AfterDelay) s.timer->start(s.delay);
    return {};
  };

  if (c == "get") {
    auto k = key();
    if (!k) return err("invalid args `key` for command `get`: command get missing required key key");
    const auto e = find_entry(s.entries, *k);
    // "exists" tells a missing key from a stored null.
    if (e == s.entries.end()) return ok({{"value", nullptr}, {"exists", false}});
    return ok({{"value", entry_value(*e)}, {"exists", true}});
  }
  if (c == "set") {
    auto k = key();
    if (!k) return err("invalid args `key` for command `set`: command set missing required key key");
    // The value's text as the router checked it, or the value written as JSON.
    std::optional<std::string> value_text;
    if (call.kept && call.kept->first == "value") {
      value_text = std::move(call.kept->second);
      if (platform::json_text_depth(*value_text, kMaxStoredValueDepth) > kMaxStoredValueDepth)
        return err(nested_too_deeply());
    } else {
      const auto given = a.find("value");
      if (given == a.end())
        return err("invalid args `value` for command `set`: command set missing required key value");
      if (platform::json_value_depth(*given, kMaxStoredValueDepth) > kMaxStoredValueDepth)
        return err(nested_too_deeply());
      value_text = platform::json_text(*given);
      if (!value_text) return err("The value could not be written as JSON");
    }
    // A refused value leaves the store as it was, in memory and on disk.
    if (value_text->size() > kMaxStoredValueBytes)
      return err("The value is too large to be stored (at most " + std::to_string(kMaxStoredValueBytes >> 20) +
                 " MiB)");
    auto text = entry_key_text(*k);
    if (!text) return err("The key could not be written as JSON");
    Entry entry{std::move(*k), std::move(*text), 0};
    entry.value_from = entry.text.size();
    entry.text += *value_text;
    const auto existing = find_entry(s.entries, entry.key);
    const bool fresh = existing == s.entries.end();
    // The size the file would have, worked out before the list changes. Entries of 10 and 12
    // characters make 25; a new one of 8 makes 25 + 8 + 1 = 34, and putting it in place of the 12
    // makes 25 + 8 - 12 = 21.
    std::size_t size = file_size(s.entries) + entry.text.size();
    if (!fresh)
      size -= existing->text.size();
    else if (!s.entries.empty())
      size += 1;  // its comma
    if (size > kMaxStoreFileBytes)
      return err("The store " + s.name + " would grow past " + std::to_string(kMaxStoreFileBytes >> 20) + " MiB");
    // A replaced entry keeps its place in the order. The swap leaves the old entry in `entry`, so
    // a failed write can be undone by swapping back.
    if (fresh)
      s.entries.push_back(std::move(entry));
    else
      std::swap(*existing, entry);
    // Earlier changes may still be waiting, so the undo restores the old mark instead of clearing
    // it.
    const bool was_unsaved = s.unsaved;
    if (auto r = changed(); !r) {
      if (fresh)
        s.entries.pop_back();
      else
        std::swap(*existing, entry);
      s.unsaved = was_unsaved;
      return err(r.error());
    }
    return ok();
  }
  if (c == "delete") {
    auto k = key();
    if (!k) return err("invalid args `key` for command `delete`: command delete missing required key key");
    const auto e = find_entry(s.entries, *k);
    // A missing key changes nothing, so nothing is written.
    if (e == s.entries.end()) return ok(false);
    s.entries.erase(e);
    auto r = changed();
    return r ? ok(true) : err(r.error());
  }
  if (c == "has") {
    auto k = key();
    if (!k) return err("invalid args `key` for command `has`: command has missing required key key");
    return ok(find_entry(s.entries, *k) != s.entries.end());
  }
  if (c == "keys" || c == "values" || c == "entries") {
    ordered_json out = ordered_json::array();
    for (const auto& e : s.entries) {
      if (c == "keys")
        out.push_back(e.key);
      else if (c == "values")
        out.push_back(entry_value(e));
      else
        out.push_back(ordered_json::array({e.key, entry_value(e)}));
    }
    return ok(out);
  }
  if (c == "length") return ok(s.entries.size());
  if (c == "clear" || c == "reset") {
    s.entries.clear();
    auto r = changed();
    return r ? ok() : err(r.error());
  }
  if (c == "reload") {
    // Read first, so a bad file leaves the entries in memory as they were. On success unsaved
    // changes are dropped, and the timer is stopped with them.
    auto entries = read(s.name);
    if (!entries) return err(entries.error());
    s.entries = std::move(*entries);
    s.unsaved = false;
    if (s.timer) s.timer->stop();
    return ok();
  }
  if (c == "save") {
    auto r = save(s);
    return r ? ok() : err(r.error());
  }
  if (c == "close") {
    // A delayed write still due happens now; a store that cannot be written stays open.
    if (s.unsaved && s.saving == Saving::AfterDelay)
      if (auto r = save(s); !r) return err(r.error());
    // Destroys the store and its timer; neither s nor it may be used afterwards.
    stores_.erase(it);
    return ok();
  }
  err("Command plugin:store|" + c + " not found");
}

}  // namespace quillora::shell
