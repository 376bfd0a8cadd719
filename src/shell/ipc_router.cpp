#include "shell/ipc_router.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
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

// Past the closing quote of the string opening at `i`; kNone when it does not close.
std::size_t string_end(std::string_view t, std::size_t i) {
  for (;;) {
    const void* quote = std::memchr(t.data() + i + 1, '"', t.size() - i - 1);
    if (!quote) return kNone;
    i = static_cast<std::size_t>(static_cast<const char*>(quote) - t.data());
    // Escaped when an odd number of backslashes comes before it.
    std::size_t slashes = 0;
    while (t[i - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) return i + 1;
  }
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
      i = string_end(t, i - 1);
      if (i == kNone) return kNone;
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

namespace {

using Byte = unsigned char;

bool is_space(Byte c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(Byte c) { return c >= '0' && c <= '9'; }

bool read_hex4(const Byte* p, const Byte* end, unsigned& value) {
  if (end - p < 4) return false;
  value = 0;
  for (int k = 0; k < 4; ++k) {
    const Byte c = p[k];
    const unsigned d = is_digit(c)              ? c - '0'
                       : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                       : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                : 16;
    if (d == 16) return false;
    value = value * 16 + d;
  }
  return true;
}

// A string from its opening quote: moves `p` past its closing one.
bool read_string(const Byte*& p, const Byte* end) {
  ++p;
  while (p < end) {
    const Byte c = *p;
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++p;
    } else if (c == '"') {
      ++p;
      return true;
    } else if (c == '\\') {
      if (end - p < 2) return false;
      const Byte e = p[1];
      if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        p += 2;
        continue;
      }
      unsigned u = 0;
      if (e != 'u' || !read_hex4(p + 2, end, u) || (u >= 0xDC00 && u <= 0xDFFF)) return false;
      p += 6;
      if (u >= 0xD800 && u <= 0xDBFF) {
        // A high surrogate is followed by a low one.
        unsigned low = 0;
        if (end - p < 6 || p[0] != '\\' || p[1] != 'u' || !read_hex4(p + 2, end, low) || low < 0xDC00 || low > 0xDFFF)
          return false;
        p += 6;
      }
    } else if (c < 0x20) {
      return false;
    } else {
      // UTF-8 of two to four bytes: no overlong forms, no surrogates, nothing past U+10FFFF.
      int more = 0;
      Byte low = 0x80, high = 0xBF;
      if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
      } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
      } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
      } else {
        return false;
      }
      if (end - p <= more || p[1] < low || p[1] > high) return false;
      for (int k = 2; k <= more; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return false;
      p += more + 1;
    }
  }
  return false;
}

bool read_digits(const Byte*& p, const Byte* end) {
  if (p == end || !is_digit(*p)) return false;
  while (p < end && is_digit(*p)) ++p;
  return true;
}

bool read_number(const Byte*& p, const Byte* end) {
  if (*p == '-') ++p;
  if (p < end && *p == '0')
    ++p;
  else if (p == end || *p < '1' || *p > '9' || !read_digits(p, end))
    return false;
  if (p < end && *p == '.' && !read_digits(++p, end)) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (!read_digits(p, end)) return false;
  }
  return true;
}

bool read_literal(const Byte*& p, const Byte* end, std::string_view word) {
  if (static_cast<std::size_t>(end - p) < word.size() ||
      std::string_view(reinterpret_cast<const char*>(p), word.size()) != word)
    return false;
  p += word.size();
  return true;
}

}  // namespace

JsonCheck check_json_text(std::string_view text, std::size_t max_depth) {
  const Byte* p = reinterpret_cast<const Byte*>(text.data());
  const Byte* const end = p + text.size();
  if (text.starts_with("\xEF\xBB\xBF")) p += 3;
  const auto skip = [&] {
    while (p < end && is_space(*p)) ++p;
  };
  // A member's name and its colon, from where the name should start.
  const auto read_name = [&] {
    skip();
    if (p == end || *p != '"' || !read_string(p, end)) return false;
    skip();
    if (p == end || *p != ':') return false;
    ++p;
    return true;
  };
  std::string open;  // '[' or '{' for each array or object the value at `p` is in
  bool value_next = true;
  for (;;) {
    skip();
    if (value_next) {
      if (p == end) return JsonCheck::Malformed;
      const Byte c = *p;
      if (c == '[' || c == '{') {
        if (open.size() >= max_depth) return JsonCheck::TooDeep;
        open += static_cast<char>(c);
        ++p;
        skip();
        if (p < end && *p == (c == '[' ? ']' : '}')) {
          open.pop_back();
          ++p;
          value_next = false;
        } else if (c == '{' && !read_name()) {
          return JsonCheck::Malformed;
        }
        continue;
      }
      const bool read = c == '"'                  ? read_string(p, end)
                        : c == '-' || is_digit(c) ? read_number(p, end)
                        : c == 't'                ? read_literal(p, end, "true")
                        : c == 'f'                ? read_literal(p, end, "false")
                        : c == 'n'                ? read_literal(p, end, "null")
                                                  : false;
      if (!read) return JsonCheck::Malformed;
      value_next = false;
      continue;
    }
    if (open.empty()) return p == end ? JsonCheck::Valid : JsonCheck::Malformed;
    if (p == end) return JsonCheck::Malformed;
    if (*p == ',') {
      ++p;
      if (open.back() == '{' && !read_name()) return JsonCheck::Malformed;
      value_next = true;
    } else if (*p == (open.back() == '[' ? ']' : '}')) {
      open.pop_back();
      ++p;
    } else {
      return JsonCheck::Malformed;
    }
  }
}

namespace {

// The text of a checked JSON value without the whitespace between its tokens.
std::string compact_text(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '"') {
      i = string_end(t, i) - 1;
    } else if (is_space(static_cast<Byte>(t[i]))) {
      out.append(t.substr(from, i - from));
      from = i + 1;
    }
  }
  out.append(t.substr(from));
  return out;
}

}  // namespace

Result<CallArguments> read_call_arguments(std::string_view text, const std::string& command, std::string_view kept) {
  if (const JsonCheck check = check_json_text(text, kMaxArgumentDepth); check != JsonCheck::Valid) {
    // Whatever else is wrong with it, text nested too deeply is refused as such.
    if (check == JsonCheck::TooDeep || platform::json_text_depth(text, kMaxArgumentDepth) > kMaxArgumentDepth)
      return fail(whole_argument_error(
          command, "the arguments are nested deeper than " + std::to_string(kMaxArgumentDepth) + " levels"));
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return CallArguments{nlohmann::json::object(), {}};
    return fail(whole_argument_error(command, "the arguments could not be read"));
  }
  std::string_view body = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
  const std::size_t first = skip_space(body, 0);
  if (kept.empty() || body[first] != '{') {
    nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
    if (args.is_discarded()) return fail(whole_argument_error(command, "the arguments could not be read"));
    if (args.is_null()) return CallArguments{nlohmann::json::object(), {}};
    return CallArguments{std::move(args), {}};
  }
  // A checked object: its members are read one by one, the kept one left as text.
  CallArguments out{nlohmann::json::object(), {}};
  std::size_t i = skip_space(body, first + 1);
  while (body[i] != '}') {
    const std::size_t name_end = string_end(body, i);
    const std::string name = nlohmann::json::parse(body.substr(i, name_end - i)).get<std::string>();
    i = skip_space(body, skip_space(body, name_end) + 1);
    const std::size_t end = value_end(body, i);
    const std::string_view value = body.substr(i, end - i);
    if (name == kept)
      out.kept.emplace(name, compact_text(value));  // the last one given, as for any member
    else
      out.args[name] = nlohmann::json::parse(value);
    i = skip_space(body, end);
    if (body[i] == ',') i = skip_space(body, i + 1);
  }
  return out;
}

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
  // The store keeps a value's text as it is written to its file: it is checked here, not parsed.
  auto args = read_call_arguments(args_text, name, name == "plugin:store|set" ? "value" : "");
  if (!args) return reply(CommandReply::failure(args.error()));
  try {
    if (name.starts_with("plugin:")) return route_plugin(source, name, std::move(*args), reply, window);
    if (!source.local_page) {
      // The program's own commands exist only for its own pages.
      const bool own = own_.is_own && own_.is_own(name);
      return reply(own ? CommandReply::failure("Command " + name + " not allowed by ACL") : not_found(name));
    }
    if (!own_.invoke || !own_.invoke(IpcCall{name, std::move(args->args), source.window, reply, source.document}))
      reply(not_found(name));
  } catch (const std::exception& e) {
    reply(CommandReply::failure(e.what()));  // dropped when the call was answered already
  }
}

// "plugin:<module>|<command>"
void IpcRouter::route_plugin(const CallSource& source, const std::string& name, CallArguments args,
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
  it->second->handle(PluginCall{command, std::move(args.args), reply, emitter_, std::move(args.kept)});
}

}  // namespace quillora::shell
