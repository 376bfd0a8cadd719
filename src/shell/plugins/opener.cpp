#include "shell/plugins/plugins.hpp"

#include <QProcess>

#include "config/app_config.hpp"
#include "shell/plugins/function_plugin.hpp"

namespace quillora::shell {

std::unique_ptr<Plugin> make_opener_plugin() {
  return std::make_unique<FunctionPlugin>("opener", [](PluginCall& c) {
    if (c.command != "open_url") return not_found(c, "opener");
    if (!c.args.contains("url") || !c.args["url"].is_string())
      return c.reply(CommandReply::failure(
          "invalid args `url` for command `open_url`: command open_url missing required key url"));
    const std::string url = c.args["url"].get<std::string>();
    if (!config::opener_scope_allows(url)) return c.reply(CommandReply::failure("Not allowed to open url " + url));
    if (!QProcess::startDetached("xdg-open", {QString::fromStdString(url)}))
      return c.reply(CommandReply::failure("Failed to open url " + url));
    c.reply(CommandReply::success());
  });
}

}  // namespace quillora::shell
