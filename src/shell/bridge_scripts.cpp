#include "shell/bridge_scripts.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace quillora::shell {

namespace scripts {
// Written from src/shell/scripts at build time.
extern const char page_world[];
extern const char isolated_world[];
}  // namespace scripts

namespace {

constexpr std::string_view kSettingsPlaceholder = "HOST_SETTINGS";

}  // namespace

std::string isolated_world_script(const std::string& invoke_key, int send_method, int post_signal) {
  std::string script = scripts::isolated_world;
  const std::size_t at = script.rfind(kSettingsPlaceholder);
  if (at == std::string::npos) throw std::logic_error("The isolated world's script takes no settings");
  // Written as JSON: the key is text, whatever it holds, never code.
  const nlohmann::json settings = {{"key", invoke_key}, {"send", send_method}, {"post", post_signal}};
  script.replace(at, kSettingsPlaceholder.size(), settings.dump());
  return script;
}

std::string page_world_script() { return scripts::page_world; }

}  // namespace quillora::shell
