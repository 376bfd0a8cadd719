#pragma once
// A plug-in made of one function, and the answer for a command it does not have.
#include <functional>
#include <string>

#include "platform/ipc.hpp"

namespace quillora::shell {

class FunctionPlugin final : public Plugin {
 public:
  FunctionPlugin(std::string module, std::function<void(PluginCall&)> fn)
      : module_(std::move(module)), fn_(std::move(fn)) {}
  std::string module() const override { return module_; }
  void handle(PluginCall call) override { fn_(call); }

 private:
  std::string module_;
  std::function<void(PluginCall&)> fn_;
};

inline void not_found(PluginCall& c, const std::string& module) {
  c.reply(CommandReply::failure("Command plugin:" + module + "|" + c.command + " not found"));
}

}  // namespace quillora::shell
