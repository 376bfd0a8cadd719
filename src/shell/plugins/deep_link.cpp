/*
 * Answers get_current with the links `current` gives at that moment, as a JSON array, or null when
 * it gives none; other commands get the not-found reply.
 */
#include "shell/plugins/plugins.hpp"

#include "shell/plugins/function_plugin.hpp"

namespace quillora::shell {

std::unique_ptr<Plugin> make_deep_link_plugin(std::function<std::optional<std::vector<std::string>>()> current) {
  return std::make_unique<FunctionPlugin>("deep-link", [current](PluginCall& c) {
    if (c.command != "get_current") return not_found(c, "deep-link");
    auto links = current();
    c.reply(CommandReply::success(links ? nlohmann::ordered_json(*links) : nlohmann::ordered_json(nullptr)));
  });
}

}  // namespace quillora::shell
