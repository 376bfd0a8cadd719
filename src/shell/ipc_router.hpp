#pragma once
// Routes the page's calls. Calls without this run's invoke key are dropped unanswered; "plugin:"
// commands go to their plug-in where the permission tables grant them; the program's own commands
// are handed on, and exist only for its own pages.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ipc.hpp"

// After our headers: Qt defines `emit` as a macro.
#include <QString>

namespace quillora::shell {

class ShellWindow;

class IpcRouter {
 public:
  struct OwnCommands {
    std::function<bool(IpcCall)> invoke;  // false when the name is unknown
    std::function<bool(const std::string& name)> is_own;
  };

  IpcRouter(std::string invoke_key, std::string app_version, std::vector<std::unique_ptr<Plugin>> plugins,
            OwnCommands own, EventEmitter emitter);

  void route(ShellWindow& window, const QString& key, const QString& id, const QString& name, const QString& args);

 private:
  void route_plugin(ShellWindow& window, const std::string& name, nlohmann::json args, const Responder& reply);

  std::string invoke_key_;
  std::string app_version_;
  std::map<std::string, std::unique_ptr<Plugin>> plugins_;
  OwnCommands own_;
  EventEmitter emitter_;
};

}  // namespace quillora::shell
