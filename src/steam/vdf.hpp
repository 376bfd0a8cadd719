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

// An object's pairs, in the order of the file: a run of nodes inside the `VdfDocument` that read them.
class VdfObject {
 public:
  using const_iterator = const VdfNode*;
  VdfObject() = default;
  VdfObject(const VdfNode* first, size_t size) : first_(first), size_(size) {}
  const VdfNode* begin() const { return first_; }
  const VdfNode* end() const;
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const VdfNode& front() const { return *first_; }
  const VdfNode& operator[](size_t i) const;

 private:
  const VdfNode* first_ = nullptr;
  size_t size_ = 0;
};

// Keys, texts and objects are views into the `VdfDocument` they were read into: they live as long as it
// does.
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

inline const VdfNode* VdfObject::end() const { return first_ + size_; }
inline const VdfNode& VdfObject::operator[](size_t i) const { return first_[i]; }

// A read document: its top-level pairs, every node in one block, and the text they point into (the text
// given to `tokenize_vdf`, escapes decoded in place). Moving it keeps every view valid.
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
  friend Result<VdfDocument> tokenize_vdf(std::string text);
  struct FreeNodes {
    void operator()(VdfNode* nodes) const { ::operator delete(nodes); }
  };
  // Held apart so that a short text (kept inside the string itself) stays in place when the document moves.
  std::unique_ptr<std::string> text_;
  std::unique_ptr<VdfNode, FreeNodes> nodes_;
  VdfObject pairs_;
};

// The whole file as UTF-8 text, refusing directories, links, non-regular files and files above `cap`.
Result<std::string> read_vdf_file(const FileSystem& fs, const std::string& path, uint64_t cap);

// The document's top-level pairs; fails with a sentence naming the first fault (the whole text is
// read before the tree is built). The document keeps `text`: hand the file's text over with std::move.
Result<VdfDocument> tokenize_vdf(std::string text);

// The value of the first child whose key equals `key` with ASCII case folded; null when none.
const VdfValue* vdf_get_ignore_case(const VdfValue& value, std::string_view key);
const VdfValue* vdf_get_ignore_case(const VdfObject& object, std::string_view key);

}  // namespace quillora::steam
