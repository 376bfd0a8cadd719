#pragma once
// Reading command arguments from the call's JSON object, with the shell's argument-error sentences.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace quillora::lib {

// "invalid args `<key>` for command `<name>`: <reason>"
std::string argument_error(const std::string& command, const std::string& key, const std::string& reason);
std::string missing_key_error(const std::string& command, const std::string& key);

// The JSON reader's description of a value, e.g. `string "abc"`.
std::string describe(const nlohmann::json& value);

Result<bool> read_bool(const nlohmann::json& args, const std::string& command, const std::string& key);
Result<uint32_t> read_u32(const nlohmann::json& args, const std::string& command, const std::string& key);
Result<std::string> read_string(const nlohmann::json& args, const std::string& command, const std::string& key);
Result<nlohmann::json> read_any(const nlohmann::json& args, const std::string& command, const std::string& key);

}  // namespace quillora::lib
