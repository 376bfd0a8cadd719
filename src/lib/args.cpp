#include "lib/args.hpp"

namespace quillora::lib {

std::string argument_error(const std::string& command, const std::string& key, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

std::string missing_key_error(const std::string& command, const std::string& key) {
  return argument_error(command, key, "command " + command + " missing required key " + key);
}

std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + v.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

namespace {

const nlohmann::json* find_key(const nlohmann::json& args, const std::string& key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

Result<bool> read_bool(const nlohmann::json& args, const std::string& command, const std::string& key) {
  const auto* v = find_key(args, key);
  if (!v) return fail(missing_key_error(command, key));
  if (!v->is_boolean()) return fail(argument_error(command, key, "invalid type: " + describe(*v) + ", expected a boolean"));
  return v->get<bool>();
}

Result<uint32_t> read_u32(const nlohmann::json& args, const std::string& command, const std::string& key) {
  const auto* v = find_key(args, key);
  if (!v) return fail(missing_key_error(command, key));
  if (v->is_number_unsigned()) {
    const auto n = v->get<uint64_t>();
    if (n <= 0xFFFFFFFFull) return static_cast<uint32_t>(n);
    return fail(argument_error(command, key, "invalid value: " + describe(*v) + ", expected u32"));
  }
  if (v->is_number_integer() && v->get<int64_t>() >= 0 && v->get<int64_t>() <= 0xFFFFFFFFll)
    return static_cast<uint32_t>(v->get<int64_t>());
  if (v->is_number_integer()) return fail(argument_error(command, key, "invalid value: " + describe(*v) + ", expected u32"));
  return fail(argument_error(command, key, "invalid type: " + describe(*v) + ", expected u32"));
}

Result<std::string> read_string(const nlohmann::json& args, const std::string& command, const std::string& key) {
  const auto* v = find_key(args, key);
  if (!v) return fail(missing_key_error(command, key));
  if (!v->is_string()) return fail(argument_error(command, key, "invalid type: " + describe(*v) + ", expected a string"));
  return v->get<std::string>();
}

Result<nlohmann::json> read_any(const nlohmann::json& args, const std::string& command, const std::string& key) {
  const auto* v = find_key(args, key);
  if (!v) return fail(missing_key_error(command, key));
  return *v;
}

}  // namespace quillora::lib
