/*
 * Keeps named, typed values in one JSON file, where each name maps to an object with a type word
 * and the bytes in base64. Nothing is cached: read() loads the whole file, and write() and
 * remove() load it, change one entry and replace the file through save(). open() comes first, as
 * it makes the folder and an empty store. Base64 comes from libsodium, so without that library no
 * value can be read or written.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/sodium_library.hpp"
#include "studio/platform_linux.hpp"

namespace quillora::studio {

namespace {

using nlohmann::json;

// These words are stored in the file, so changing one makes values written earlier under it
// unreadable.
const std::pair<ValueType, const char*> kTypeNames[] = {{ValueType::Binary, "binary"},
                                                        {ValueType::String, "string"},
                                                        {ValueType::ExpandString, "expand-string"},
                                                        {ValueType::MultiString, "multi-string"},
                                                        {ValueType::Dword, "dword"},
                                                        {ValueType::Qword, "qword"}};

// An unopenable file, broken JSON and JSON that is not an object give the same empty result.
std::optional<json> load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  json doc = json::parse(text.str(), nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  return doc;
}

// Written to a private temporary file, then renamed over the store.
bool save(const std::filesystem::path& file, const json& doc) {
  const std::string text = doc.dump(2);
  // The temporary file sits beside the store because rename() replaces atomically only within one
  // file system.
  const std::string temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  // write() may take only part of the text, so the loop goes on from `done`.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Synced before the rename, so a crash cannot leave the store's name on half-written text.
  const bool ok = done == text.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> to_base64(const std::string& bytes) {
  const auto& sodium = platform::sodium_library();
  if (!sodium) return std::nullopt;
  // The length counts the closing NUL, which is cut off below: 3 bytes give 5, then 4 characters.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium->sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                            sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

std::optional<std::string> from_base64(const std::string& text) {
  const auto& sodium = platform::sodium_library();
  if (!sodium) return std::nullopt;
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium->sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                                nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

}  // namespace

Result<void> JsonValueStore::open() {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return fail(ec.message());
  if (std::filesystem::exists(file_, ec)) return {};
  if (!save(file_, json::object())) return fail("the store cannot be created");
  return {};
}

ValueRead JsonValueStore::read(const std::string& name) {
  // A store without a file has no value; a file that does not load is a different answer,
  // unreadable.
  if (!std::filesystem::exists(file_)) return ValueNotFound{};
  auto doc = load(file_);
  if (!doc) return ValueUnreadable{};
  auto it = doc->find(name);
  if (it == doc->end()) return ValueNotFound{};
  if (!it->is_object() || !it->contains("type") || !it->contains("data") || !(*it)["type"].is_string() ||
      !(*it)["data"].is_string())
    return ValueUnreadable{};
  const std::string type = (*it)["type"];
  for (const auto& [t, n] : kTypeNames) {
    if (type != n) continue;
    auto bytes = from_base64((*it)["data"]);
    if (!bytes) return ValueUnreadable{};
    return StoredValue{t, std::move(*bytes)};
  }
  return ValueUnreadable{};
}

Result<void> JsonValueStore::write(const std::string& name, const StoredValue& value) {
  json doc = load(file_).value_or(json::object());
  // Encoded before anything is saved, so a failure here leaves the store as it was.
  const auto data = to_base64(value.bytes);
  if (!data) return fail("the store cannot be written");
  for (const auto& [t, n] : kTypeNames)
    if (t == value.type) doc[name] = {{"type", n}, {"data", *data}};
  if (!save(file_, doc)) return fail("the store cannot be written");
  return {};
}

Result<void> JsonValueStore::remove(const std::string& name) {
  auto doc = load(file_);
  if (!doc) return fail("the store cannot be read");
  // Erasing a name that is absent is no error; the file is rewritten all the same.
  doc->erase(name);
  if (!save(file_, *doc)) return fail("the store cannot be written");
  return {};
}

}  // namespace quillora::studio
