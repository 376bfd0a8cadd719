#include "shell/ipc_router.hpp"

#include <algorithm>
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

std::optional<std::string> read_carried_text(std::string_view carried) {
  std::string text;
  text.reserve(carried.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i < carried.size(); ++i) {
    const char c = carried[i];
    if (c != '~' && c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
    if (c != '~' || i + 1 == carried.size()) return std::nullopt;
    const char e = carried[i + 1];
    char plain;
    if (e == '0')
      plain = '~';
    else if (e == '1')
      plain = '"';
    else if (e == '2')
      plain = '\\';
    else if (e >= '@' && e <= '_')
      plain = static_cast<char>(e - '@');
    else
      return std::nullopt;
    text.append(carried.substr(from, i - from));
    text += plain;
    from = ++i + 1;
  }
  text.append(carried.substr(from));
  return text;
}

namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
  return i;
}

// Where the JSON value starting at `i` ends: its strings closed, its brackets and braces paired (what lies
// inside is read strictly later). kNone when it does not end, or nothing starts at `i`.
std::size_t value_end(std::string_view t, std::size_t i) {
  if (i >= t.size()) return kNone;
  if (t[i] != '"' && t[i] != '[' && t[i] != '{') {
    // A number or a literal: up to what ends it.
    const std::size_t end = std::min(t.find_first_of(",]} \t\r\n\"[{", i), t.size());
    return end == i ? kNone : end;
  }
  std::string closers;
  for (;;) {
    const char c = t[i++];
    if (c == '"') {
      while (i < t.size() && t[i] != '"') i += t[i] == '\\' ? 2 : 1;
      if (i >= t.size()) return kNone;
      ++i;
    } else if (c == '[' || c == '{') {
      closers += c == '[' ? ']' : '}';
    } else if (closers.empty() || closers.back() != c) {
      return kNone;
    } else {
      closers.pop_back();
    }
    if (closers.empty()) return i;
    while (i < t.size() && t[i] != '"' && t[i] != '[' && t[i] != ']' && t[i] != '{' && t[i] != '}') ++i;
    if (i == t.size()) return kNone;
  }
}

// The texts of an array's items; nothing when `t` is not one array and only that.
std::optional<std::vector<std::string_view>> array_items(std::string_view t) {
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  std::vector<std::string_view> items;
  std::size_t i = skip_space(t, 1);
  if (i == t.size() - 1) return items;
  for (;;) {
    const std::size_t end = value_end(t, i);
    if (end == kNone) return std::nullopt;
    items.push_back(t.substr(i, end - i));
    i = skip_space(t, end);
    if (i == t.size() - 1) return items;
    if (i >= t.size() || t[i] != ',') return std::nullopt;
    i = skip_space(t, i + 1);
  }
}

}  // namespace

std::optional<std::vector<PageCall>> read_page_calls(std::string_view text) {
  const std::size_t first = skip_space(text, 0);
  std::size_t last = text.size();
  while (last > first && skip_space(text.substr(0, last), last - 1) == last) --last;
  const auto entries = array_items(text.substr(first, last - first));
  if (!entries) return std::nullopt;
  std::vector<PageCall> calls;
  calls.reserve(entries->size());
  for (const auto entry : *entries) {
    const auto parts = entry.front() == '[' ? array_items(entry) : std::nullopt;
    if (!parts || parts->size() != 3 || (*parts)[0].front() != '"' || (*parts)[1].front() != '"') {
      // Skipped, but still JSON, read with its nesting bounded first.
      if (platform::json_text_depth(entry, kMaxArgumentDepth) > kMaxArgumentDepth || !nlohmann::json::accept(entry))
        return std::nullopt;
      continue;
    }
    // The id and the name are JSON strings read strictly; the arguments stay text, read per call.
    const nlohmann::json id = nlohmann::json::parse((*parts)[0], nullptr, false);
    const nlohmann::json name = nlohmann::json::parse((*parts)[1], nullptr, false);
    if (!id.is_string() || !name.is_string()) return std::nullopt;
    calls.push_back({id.get<std::string>(), name.get<std::string>(), std::string((*parts)[2])});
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
