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

struct VdfValue {
  std::variant<std::string, VdfObject> data;
  bool is_text() const { return data.index() == 0; }
  bool is_object() const { return data.index() == 1; }
  const std::string& text() const { return std::get<0>(data); }
  const VdfObject& object() const { return std::get<1>(data); }
};

struct VdfNode {
  std::string key;
  VdfValue value;
};

// The whole file as UTF-8 text, refusing directories, links, non-regular files and files above `cap`.
Result<std::string> read_vdf_file(const FileSystem& fs, const std::string& path, uint64_t cap);

// The document's top-level pairs; fails with a sentence naming the first fault (the whole text is
// read before the tree is built).
Result<VdfObject> tokenize_vdf(std::string_view text);

// The value of the first child whose key equals `key` with ASCII case folded; null when none.
const VdfValue* vdf_get_ignore_case(const VdfValue& value, std::string_view key);
const VdfValue* vdf_get_ignore_case(const VdfObject& object, std::string_view key);

}  // namespace quillora::steam
