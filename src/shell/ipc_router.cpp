#include "shell/ipc_router.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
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

// The store keeps a value's text as it is written to its file: it is checked, not parsed.
std::string_view kept_member(const std::string& command) { return command == "plugin:store|set" ? "value" : ""; }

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

// Whether a number's value stays finite as a double: the parser refuses one that overflows (it takes one
// that underflows as 0). Only a number with an exponent or of 300 bytes or more can overflow.
bool finite_number(const Byte* from, const Byte* to) {
  const char* first = reinterpret_cast<const char*>(from);
  const char* last = reinterpret_cast<const char*>(to);
  if (last - first < 300 && std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; }) == last) return true;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc::result_out_of_range) return std::isfinite(value);
  // Out of range: too large when its first significant digit stands at or after the units place scaled up.
  long long place = 0;  // the power of ten of the first significant digit, before the exponent
  const char* c = first + (*first == '-');
  const char* dot = std::find(c, last, '.');
  const char* mantissa_end = std::find_if(c, last, [](char d) { return d == 'e' || d == 'E'; });
  if (dot > mantissa_end) dot = mantissa_end;
  const char* digit = std::find_if(c, mantissa_end, [](char d) { return d >= '1' && d <= '9'; });
  place = digit < dot ? dot - digit - 1 : -(digit - dot);
  long long exponent = 0;
  if (mantissa_end != last) {
    const char* e = mantissa_end + 1;
    const bool negative = *e == '-';
    if (*e == '+' || *e == '-') ++e;
    for (; e < last && exponent < 100000; ++e) exponent = exponent * 10 + (*e - '0');
    if (negative) exponent = -exponent;
  }
  return place + exponent < 0;
}

bool read_number(const Byte*& p, const Byte* end) {
  const Byte* const from = p;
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
  return finite_number(from, p);
}

bool read_literal(const Byte*& p, const Byte* end, std::string_view word) {
  if (static_cast<std::size_t>(end - p) < word.size() ||
      std::string_view(reinterpret_cast<const char*>(p), word.size()) != word)
    return false;
  p += word.size();
  return true;
}

// Past the closing quote of the string opening at `p`, by its quotes alone; null when it does not close.
const Byte* loose_string_end(const Byte* p, const Byte* end) {
  for (++p; p < end; ++p) {
    if (*p == '\\') {
      if (++p == end) return nullptr;
    } else if (*p == '"') {
      return p + 1;
    }
  }
  return nullptr;
}

// What reading one value found.
struct ValueScan {
  JsonCheck check = JsonCheck::Valid;
  const Byte* end = nullptr;  // past the value; null when even its quotes and brackets do not pair
  std::size_t depth = 0;      // its deepest nesting while it read strictly
};

// Reads the JSON value at `p` strictly (as check_json_text), at most `max_depth` deep, without recursion.
// Its tokens are appended to `out` without the whitespace between them, and the top-level members of an
// object noted in `members` (offsets into `out`), when given. After a fault it goes on by quotes and
// brackets alone, to say where the value ends all the same.
ValueScan scan_value(const Byte* p, const Byte* const end, std::size_t max_depth, std::string* out,
                     std::vector<JsonMember>* members) {
  ValueScan r;
  std::string open;  // '[' or '{' for each array or object the value at `p` is in
  const Byte* token = p;
  const auto skip = [&] {
    while (p < end && is_space(*p)) ++p;
  };
  const auto emit = [&] {
    if (out) out->append(reinterpret_cast<const char*>(token), static_cast<std::size_t>(p - token));
  };
  const auto noted = [&] { return members && open.size() == 1 && open[0] == '{'; };
  // A member's name and its colon, from where the name should start.
  const auto read_name = [&] {
    skip();
    token = p;
    if (p == end || *p != '"') return false;
    if (noted()) members->push_back({out->size(), 0, 0, 0});
    if (!read_string(p, end)) return false;
    emit();
    if (noted()) members->back().name_end = out->size();
    skip();
    token = p;
    if (p == end || *p != ':') return false;
    ++p;
    emit();
    if (noted()) members->back().value_begin = out->size();
    return true;
  };
  // After a fault at `token`: on by quotes and brackets alone until what is open closes.
  const auto loose = [&](JsonCheck fault) {
    r.check = fault;
    p = token;
    if (open.empty()) {
      if (p < end && *p == '"') {
        r.end = loose_string_end(p, end);
        return r;
      }
      if (p < end && *p != '[' && *p != '{') {
        while (p < end && !is_space(*p) && *p != ',' && *p != ']' && *p != '}' && *p != '"' && *p != '[' && *p != '{')
          ++p;
        r.end = p == token ? nullptr : p;
        return r;
      }
    }
    for (; p < end; ++p) {
      const Byte c = *p;
      if (c == '"') {
        p = loose_string_end(p, end);
        if (!p) return r;
        --p;
      } else if (c == '[' || c == '{') {
        open += static_cast<char>(c);
      } else if (c == ']' || c == '}') {
        if (open.empty() || open.back() != (c == ']' ? '[' : '{')) return r;
        open.pop_back();
        if (open.empty()) {
          r.end = p + 1;
          return r;
        }
      }
    }
    return r;
  };
  bool value_next = true;
  for (;;) {
    skip();
    token = p;
    if (value_next) {
      if (p == end) return loose(JsonCheck::Malformed);
      const Byte c = *p;
      if (c == '[' || c == '{') {
        if (open.size() >= max_depth) return loose(JsonCheck::TooDeep);
        open += static_cast<char>(c);
        r.depth = std::max(r.depth, open.size());
        ++p;
        emit();
        skip();
        token = p;
        if (p < end && *p == (c == '[' ? ']' : '}')) {
          open.pop_back();
          ++p;
          emit();
          value_next = false;
          if (open.empty()) break;
        } else if (c == '{' && !read_name()) {
          return loose(JsonCheck::Malformed);
        }
        continue;
      }
      const bool read = c == '"'                  ? read_string(p, end)
                        : c == '-' || is_digit(c) ? read_number(p, end)
                        : c == 't'                ? read_literal(p, end, "true")
                        : c == 'f'                ? read_literal(p, end, "false")
                        : c == 'n'                ? read_literal(p, end, "null")
                                                  : false;
      if (!read) return loose(JsonCheck::Malformed);
      // A value of its own ends where something else begins (as "5x" does not).
      if (open.empty() && p < end && !is_space(*p) && *p != ',' && *p != ']' && *p != '}')
        return loose(JsonCheck::Malformed);
      emit();
      value_next = false;
      if (open.empty()) break;
      continue;
    }
    if (p == end) return loose(JsonCheck::Malformed);
    if (*p == ',') {
      if (noted()) members->back().value_end = out->size();
      ++p;
      emit();
      if (open.back() == '{' && !read_name()) return loose(JsonCheck::Malformed);
      value_next = true;
    } else if (*p == (open.back() == '[' ? ']' : '}')) {
      if (noted()) members->back().value_end = out->size();
      open.pop_back();
      ++p;
      emit();
      if (open.empty()) break;
    } else {
      return loose(JsonCheck::Malformed);
    }
  }
  r.end = p;
  return r;
}

const Byte* bytes(std::string_view text) { return reinterpret_cast<const Byte*>(text.data()); }

// A whole text: one value, whitespace around it and a byte order mark before it.
ValueScan scan_text(std::string_view text, std::size_t max_depth, std::string* out, std::vector<JsonMember>* members) {
  const Byte* p = bytes(text);
  const Byte* const end = p + text.size();
  if (text.starts_with("\xEF\xBB\xBF")) p += 3;
  while (p < end && is_space(*p)) ++p;
  ValueScan r = scan_value(p, end, max_depth, out, members);
  if (r.check != JsonCheck::Valid) return r;
  p = r.end;
  while (p < end && is_space(*p)) ++p;
  if (p != end) r.check = JsonCheck::Malformed;
  return r;
}

// A call's arguments from their checked, compact text and its top-level members.
CallArguments arguments_of(std::string_view compact, const std::vector<JsonMember>& members, std::string_view kept) {
  if (kept.empty() || compact.front() != '{') {
    nlohmann::json args = nlohmann::json::parse(compact);
    if (args.is_null()) return {nlohmann::json::object(), {}};
    return {std::move(args), {}};
  }
  // An object: its members are read one by one, the kept one left as text.
  CallArguments out{nlohmann::json::object(), {}};
  for (const JsonMember& m : members) {
    const std::string name =
        nlohmann::json::parse(compact.substr(m.name_begin, m.name_end - m.name_begin)).get<std::string>();
    const std::string_view value = compact.substr(m.value_begin, m.value_end - m.value_begin);
    if (name == kept)
      out.kept.emplace(name, std::string(value));  // the last one given, as for any member
    else
      out.args[name] = nlohmann::json::parse(value);
  }
  return out;
}

}  // namespace

JsonCheck check_json_text(std::string_view text, std::size_t max_depth) {
  return scan_text(text, max_depth, nullptr, nullptr).check;
}

namespace {

Result<CallArguments> argument_error(std::string_view text, JsonCheck check, const std::string& command) {
  // Whatever else is wrong with it, text nested too deeply is refused as such.
  if (check == JsonCheck::TooDeep || platform::json_text_depth(text, kMaxArgumentDepth) > kMaxArgumentDepth)
    return fail(whole_argument_error(
        command, "the arguments are nested deeper than " + std::to_string(kMaxArgumentDepth) + " levels"));
  return fail(whole_argument_error(command, "the arguments could not be read"));
}

}  // namespace

Result<CallArguments> read_call_arguments(std::string_view text, const std::string& command, std::string_view kept) {
  std::string compact;
  compact.reserve(text.size());
  std::vector<JsonMember> members;
  if (const ValueScan scan = scan_text(text, kMaxArgumentDepth, &compact, &members); scan.check != JsonCheck::Valid) {
    if (scan.check != JsonCheck::TooDeep && text.find_first_not_of(" \t\r\n") == std::string_view::npos)
      return CallArguments{nlohmann::json::object(), {}};
    return argument_error(text, scan.check, command);
  }
  return arguments_of(compact, members, kept);
}

Result<CallArguments> read_call_arguments(const PageCall& call, std::string_view kept) {
  if (call.check != JsonCheck::Valid) return argument_error(call.args, call.check, call.name);
  return arguments_of(call.args, call.members, kept);
}

std::optional<std::vector<PageCall>> read_page_calls(std::string_view text) {
  const Byte* p = bytes(text);
  const Byte* const end = p + text.size();
  const auto skip = [&] {
    while (p < end && is_space(*p)) ++p;
  };
  // One strict value, nested at most `depth` deep: where it ends, or null.
  const auto strict = [&](std::size_t depth) -> const Byte* {
    const ValueScan v = scan_value(p, end, depth, nullptr, nullptr);
    return v.check == JsonCheck::Valid ? v.end : nullptr;
  };
  std::vector<PageCall> calls;
  skip();
  if (p == end || *p != '[') return std::nullopt;
  ++p;
  skip();
  if (p < end && *p == ']') {
    ++p;
    skip();
    return p == end ? std::optional(std::move(calls)) : std::nullopt;
  }
  for (;;) {
    // An entry: [id, name, args] is a call; any other JSON value, nested no deeper than arguments may be,
    // is skipped.
    if (p == end) return std::nullopt;
    if (*p != '[') {
      if (!(p = strict(kMaxArgumentDepth))) return std::nullopt;
    } else {
      ++p;
      skip();
      PageCall call;
      std::size_t items = 0;
      bool strings = true;      // the first two items are strings
      bool args_strict = true;  // the third reads strictly, with room for the entry around it
      while (p < end && *p != ']') {
        if (items == 2 && strings) {
          // The arguments: checked and written compact here, refused per call when they do not read.
          const Byte* const from = p;
          const ValueScan v = scan_value(p, end, kMaxArgumentDepth, &call.args, &call.members);
          if (!v.end) return std::nullopt;
          call.check = v.check;
          args_strict = v.check == JsonCheck::Valid && v.depth < kMaxArgumentDepth;
          if (v.check != JsonCheck::Valid)
            call.args.assign(reinterpret_cast<const char*>(from), static_cast<std::size_t>(v.end - from));
          p = v.end;
        } else if (items < 2 && *p == '"') {
          // The id and the name, read strictly.
          const Byte* const from = p;
          if (!(p = strict(0))) return std::nullopt;
          (items == 0 ? call.id : call.name) =
              nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(from), p - from)).get<std::string>();
        } else {
          if (items < 2) strings = false;
          if (!(p = strict(kMaxArgumentDepth - 1))) return std::nullopt;
        }
        ++items;
        skip();
        if (p == end || *p != ',') break;
        ++p;
        skip();
        if (p < end && *p == ']') return std::nullopt;
      }
      if (p == end || *p != ']') return std::nullopt;
      ++p;
      if (items == 3 && strings)
        calls.push_back(std::move(call));
      else if (items >= 3 && strings && !args_strict)
        return std::nullopt;  // not a call, and not JSON either
    }
    skip();
    if (p == end) return std::nullopt;
    if (*p == ']') break;
    if (*p != ',') return std::nullopt;
    ++p;
    skip();
  }
  ++p;
  skip();
  if (p != end) return std::nullopt;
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
  dispatch(
      source, name, [&] { return read_call_arguments(args_text, name, kept_member(name)); }, reply, window);
}

void IpcRouter::route(const CallSource& source, std::string_view key, const PageCall& call, const Responder& reply,
                      const WindowCommands& window) {
  if (key != invoke_key_) return;
  dispatch(
      source, call.name, [&] { return read_call_arguments(call, kept_member(call.name)); }, reply, window);
}

void IpcRouter::dispatch(const CallSource& source, const std::string& name,
                         const std::function<Result<CallArguments>()>& read, const Responder& reply,
                         const WindowCommands& window) {
  try {
    auto args = read();
    if (!args) return reply(CommandReply::failure(args.error()));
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
