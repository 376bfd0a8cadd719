/*
 * Makes the plug-in that restarts the program: an optional hook runs first, then a new process
 * starts, and only when that worked is the event loop asked to end.
 */
#include "shell/plugins/plugins.hpp"

#include <QCoreApplication>

#include "shell/plugins/function_plugin.hpp"

namespace quillora::shell {

std::unique_ptr<Plugin> make_process_plugin(platform::DetachedSpawner& spawner, std::string executable,
                                            std::function<void()> before_restart) {
  // Held by reference, so the spawner must outlive the plug-in.
  return std::make_unique<FunctionPlugin>("process", [&spawner, executable, before_restart](PluginCall& c) {
    if (c.command != "restart") return not_found(c, "process");
    if (before_restart) before_restart();
    if (!spawner.spawn_detached({executable})) return c.reply(CommandReply::failure("Quillora could not restart"));
    QCoreApplication::exit(0);
  });
}

}  // namespace quillora::shell
