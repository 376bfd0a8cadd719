#pragma once
// JSON texts at the host's edges: nesting measured on the text before anything is parsed or copied
// (copying and writing a value recurse once per level), and values written without throwing.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillora::platform {

// The deepest nesting of arrays and objects in `text` (a top-level object is 1); strings are skipped.
// Counting stops once `limit` is passed, so the answer is at most `limit` + 1. The text need not be
// valid JSON.
inline std::size_t json_text_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// The nesting of a parsed value (a scalar is 0, `[]` is 1), counted no further than `limit` + 1.
template <typename Json>
std::size_t json_value_depth(const Json& value, std::size_t limit) {
  if (!value.is_structured()) return 0;
  if (limit == 0) return 1;
  std::size_t inner = 0;
  for (const auto& item : value) {
    inner = std::max(inner, json_value_depth(item, limit - 1));
    if (inner >= limit) break;
  }
  return inner + 1;
}

// The value as compact JSON text, or nothing when it cannot be written (a string that is not UTF-8).
template <typename Json>
std::optional<std::string> json_text(const Json& value) {
  try {
    return value.dump();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A JSON string holding `text`; bytes that are not UTF-8 become U+FFFD. Never throws.
inline std::string json_string_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quillora::platform
