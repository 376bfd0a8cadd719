#include "shell/ipc_router.hpp"

#include <atomic>
#include <exception>

#include "config/app_config.hpp"
#include "platform/json_text.hpp"

namespace quillora::shell {

namespace {

CommandReply not_found(const std::string& name) { return CommandReply::failure("Command " + name + " not found"); }

std::string whole_argument_error(const std::string& command, const std::string& reason) {
  return "invalid args for command `" + command + "`: " + reason;
}

}  // namespace

Result<nlohmann::json> read_call_arguments(std::string_view text, const std::string& command) {
  if (platform::json_text_depth(text, kMaxArgumentDepth) > kMaxArgumentDepth)
    return fail(whole_argument_error(
        command, "the arguments are nested deeper than " + std::to_string(kMaxArgumentDepth) + " levels"));
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return nlohmann::json::object();
  nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
  if (args.is_discarded()) return fail(whole_argument_error(command, "the arguments could not be read"));
  if (args.is_null()) return nlohmann::json::object();
  return args;
}

std::optional<std::vector<PageCall>> read_page_calls(std::string_view text) {
  // [[id, name, args], ...]: the argument texts are strings, so nothing is nested deeper than two.
  if (platform::json_text_depth(text, 2) > 2) return std::nullopt;
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_array()) return std::nullopt;
  std::vector<PageCall> calls;
  calls.reserve(message.size());
  for (const auto& entry : message) {
    if (!entry.is_array() || entry.size() != 3 || !entry[0].is_string() || !entry[1].is_string() ||
        !entry[2].is_string())
      continue;
    calls.push_back({entry[0].get<std::string>(), entry[1].get<std::string>(), entry[2].get<std::string>()});
  }
  return calls;
}

std::string page_answers_text(const std::vector<PageAnswer>& answers) {
  std::string text = "[";
  for (const auto& a : answers) {
    if (text.size() > 1) text += ',';
    text += '[';
    text += platform::json_string_text(a.id);
    text += a.ok ? ",true," : ",false,";
    text += a.json;
    text += ']';
  }
  text += ']';
  return text;
}

std::string page_event_text(const std::string& name, const std::string& json) {
  return "{\"event\":" + platform::json_string_text(name) + ",\"payload\":" + json + "}";
}

Responder answer_once(std::function<void(bool ok, std::string json)> send) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [send = std::move(send), answered](CommandReply r) {
    bool ok = r.ok;
    std::string text;
    if (ok) {
      auto value = platform::json_text(r.value);
      if (value) {
        text = std::move(*value);
      } else {
        ok = false;
        text = platform::json_string_text(kUnwritableAnswer);
      }
    } else {
      text = platform::json_string_text(r.error);
    }
    if (answered->exchange(true)) return;
    send(ok, std::move(text));
  };
}

IpcRouter::IpcRouter(std::string invoke_key, std::string app_version, std::vector<std::unique_ptr<Plugin>> plugins,
                     OwnCommands own, EventEmitter emitter)
    : invoke_key_(std::move(invoke_key)),
      app_version_(std::move(app_version)),
      own_(std::move(own)),
      emitter_(std::move(emitter)) {
  for (auto& p : plugins) {
    const std::string m = p->module();
    plugins_[m] = std::move(p);
  }
}

void IpcRouter::route(const CallSource& source, std::string_view key, const std::string& name,
                      std::string_view args_text, const Responder& reply, const WindowCommands& window) {
  // Calls without this run's key are dropped unanswered.
  if (key != invoke_key_) return;
  auto args = read_call_arguments(args_text, name);
  if (!args) return reply(CommandReply::failure(args.error()));
  try {
    if (name.starts_with("plugin:")) return route_plugin(source, name, std::move(*args), reply, window);
    if (!source.local_page) {
      // The program's own commands exist only for its own pages.
      const bool own = own_.is_own && own_.is_own(name);
      return reply(own ? CommandReply::failure("Command " + name + " not allowed by ACL") : not_found(name));
    }
    if (!own_.invoke || !own_.invoke(IpcCall{name, std::move(*args), source.window, reply, source.document}))
      reply(not_found(name));
  } catch (const std::exception& e) {
    reply(CommandReply::failure(e.what()));  // dropped when the call was answered already
  }
}

// "plugin:<module>|<command>"
void IpcRouter::route_plugin(const CallSource& source, const std::string& name, nlohmann::json args,
                             const Responder& reply, const WindowCommands& window) {
  if (!config::is_granted(source.window, source.local_page, name))
    return reply(CommandReply::failure("Command " + name + " not allowed by ACL"));
  const auto bar = name.find('|');
  const std::string module = name.substr(7, bar == std::string::npos ? 0 : bar - 7);
  const std::string command = bar == std::string::npos ? "" : name.substr(bar + 1);
  if (module == "window") return window ? window(command, reply) : reply(not_found(name));
  if (module == "app" && command == "version") return reply(CommandReply::success(app_version_));
  auto it = plugins_.find(module);
  if (it == plugins_.end()) return reply(not_found(name));
  it->second->handle(PluginCall{command, std::move(args), reply, emitter_});
}

}  // namespace quillora::shell
