/*
 * Reads one named argument of a command from its JSON arguments, giving either the typed value or
 * an error text that names the command and the key. The readers share one path: look up the key,
 * report it if missing, then check the type where one is required.
 */
#include "lib/args.hpp"

#include "platform/json_number.hpp"

namespace quillora::lib {

std::string argument_error(const std::string& command, const std::string& key, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

std::string missing_key_error(const std::string& command, const std::string& key) {
  return argument_error(command, key, "command " + command + " missing required key " + key);
}

std::string describe(const nlohmann::json& v) { return platform::describe_json(v); }

namespace {

// Arguments that are not an object count as lacking the key. A key holding null is found, so the
// typed readers report a wrong type, not a missing key. The pointer leads into args and is valid
// only while args is unchanged.
const nlohmann::json* find_key(const nlohmann::json& args, const std::string& key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

// Nothing is converted: 1 or "true" is an error.
Result<bool> read_bool(const nlohmann::json& args, const std::string& command, const std::string& key) {
  const auto* v = find_key(args, key);
  if (!v) return fail(missing_key_error(command, key));
  if (!v->is_boolean())
    return fail(argument_error(command, key, "invalid type: " + describe(*v) + ", expected a boolean"));
  return v->get<bool>();
}

// A signed 5 is rebuilt as an unsigned 5, while -1 goes to read_unsigned as it is. The final
// narrowing relies on the limit of 4,294,967,295 passed there.
Result<uint32_t> read_u32(const nlohmann::json& args, const std::string& command, const std::string& key) {
  const auto* v = find_key(args, key);
  if (!v) return fail(missing_key_error(command, key));
  // Values built in C++ hold non-negative numbers as signed integers; they count as unsigned ones.
  const nlohmann::json value = v->is_number_integer() && !v->is_number_unsigned() && v->get<int64_t>() >= 0
                                   ? nlohmann::json(v->get<uint64_t>())
                                   : *v;
  auto n = platform::read_unsigned(value, 0xFFFFFFFFull, "u32");
  if (!n) return fail(argument_error(command, key, n.error()));
  return static_cast<uint32_t>(*n);
}

Result<std::string> read_string(const nlohmann::json& args, const std::string& command, const std::string& key) {
  const auto* v = find_key(args, key);
  if (!v) return fail(missing_key_error(command, key));
  if (!v->is_string())
    return fail(argument_error(command, key, "invalid type: " + describe(*v) + ", expected a string"));
  return v->get<std::string>();
}

// Accepts any type, null included, and returns a copy that does not depend on args.
Result<nlohmann::json> read_any(const nlohmann::json& args, const std::string& command, const std::string& key) {
  const auto* v = find_key(args, key);
  if (!v) return fail(missing_key_error(command, key));
  return *v;
}

}  // namespace quillora::lib
