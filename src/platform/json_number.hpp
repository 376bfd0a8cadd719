#pragma once
// Reading JSON values the way the host's argument errors describe them.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace quillora::platform {

// The JSON reader's description of a value, e.g. `string "abc"` or "integer `7`".
inline std::string describe_json(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + v.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// An unsigned JSON integer no larger than `max`. The error is the reason only, naming `expected` (e.g. "u32"):
// "invalid value: integer `<n>`, expected <expected>" for a negative or too large integer,
// "invalid type: <description>, expected <expected>" for anything else.
inline Result<uint64_t> read_unsigned(const nlohmann::json& v, uint64_t max, const std::string& expected) {
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n > max) return fail("invalid value: " + describe_json(v) + ", expected " + expected);
    return n;
  }
  if (v.is_number_integer()) return fail("invalid value: " + describe_json(v) + ", expected " + expected);
  return fail("invalid type: " + describe_json(v) + ", expected " + expected);
}

}  // namespace quillora::platform
