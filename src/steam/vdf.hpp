#pragma once
// Bounded reader for Valve's KeyValues text format ("VDF").
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.hpp"
#include "steam/platform.hpp"

namespace quillora::steam {

inline constexpr size_t kVdfTokenLimit = 250000;
inline constexpr size_t kVdfStringLimit = 32768;
inline constexpr int kVdfDepthLimit = 32;

struct VdfNode;
using VdfObject = std::vector<VdfNode>;

// Keys and texts are views into the `VdfDocument` they were read into: they live as long as it does.
struct VdfValue {
  std::variant<std::string_view, VdfObject> data;
  bool is_text() const { return data.index() == 0; }
  bool is_object() const { return data.index() == 1; }
  std::string_view text() const { return std::get<0>(data); }
  const VdfObject& object() const { return std::get<1>(data); }
};

struct VdfNode {
  std::string_view key;
  VdfValue value;
};

// A read document: its top-level pairs and the one copy of the text they point into (escapes decoded in
// place). Moving it keeps every view valid.
class VdfDocument {
 public:
  const VdfObject& pairs() const { return pairs_; }
  operator const VdfObject&() const { return pairs_; }
  size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }
  const VdfNode& front() const { return pairs_.front(); }
  const VdfNode& operator[](size_t i) const { return pairs_[i]; }
  VdfObject::const_iterator begin() const { return pairs_.begin(); }
  VdfObject::const_iterator end() const { return pairs_.end(); }

 private:
  friend Result<VdfDocument> tokenize_vdf(std::string_view text);
  std::unique_ptr<char[]> text_;
  VdfObject pairs_;
};

// The whole file as UTF-8 text, refusing directories, links, non-regular files and files above `cap`.
Result<std::string> read_vdf_file(const FileSystem& fs, const std::string& path, uint64_t cap);

// The document's top-level pairs; fails with a sentence naming the first fault (the whole text is
// read before the tree is built).
Result<VdfDocument> tokenize_vdf(std::string_view text);

// The value of the first child whose key equals `key` with ASCII case folded; null when none.
const VdfValue* vdf_get_ignore_case(const VdfValue& value, std::string_view key);
const VdfValue* vdf_get_ignore_case(const VdfObject& object, std::string_view key);

}  // namespace quillora::steam
