// The bridge's readers of page text against the JSON parser: the checker accepts what the parser accepts,
// a call's arguments read as the parser reads them, and a message's calls are the entries the parser sees.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json_text.hpp"
#include "shell/ipc_router.hpp"

namespace quillora::config {
// The router's permission table is not read here.
bool is_granted(std::string_view, bool, std::string_view) { return false; }
}  // namespace quillora::config

using namespace quillora;
using nlohmann::json;

namespace {

void expect(bool holds, int line = __builtin_LINE()) {
  if (holds) return;
  std::fprintf(stderr, "page_text_fuzz.cpp:%d: expectation failed\n", line);
  std::abort();
}

// Whether the parser reads `text`. It stops at a NUL byte as at the end of its input (so it takes "8\0x");
// the checker reads every byte, and a NUL byte is never JSON.
bool parser_reads(std::string_view text) { return text.find('\0') == std::string_view::npos && json::accept(text); }

// The parser's own arguments: {} for null.
json parsed_arguments(std::string_view text) {
  json value = json::parse(text);
  return value.is_null() ? json::object() : value;
}

void arguments_agree(std::string_view text, const Result<shell::CallArguments>& args, std::string_view kept) {
  expect(static_cast<bool>(args));
  json whole = parsed_arguments(text);
  json read = args->args;
  if (args->kept) {
    expect(args->kept->first == kept && whole.is_object());
    // Compact: no whitespace outside strings, and the same value.
    read[args->kept->first] = json::parse(args->kept->second);
    expect(platform::json_text_depth(args->kept->second, 200) <= 200);
  }
  expect(read == whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The parser recurses: it reads only what is nested no deeper than the checker allows, plus a margin.
  const std::size_t depth = platform::json_text_depth(text, 80);
  const bool shallow = depth <= 64;

  const shell::JsonCheck check = shell::check_json_text(text, 64);
  if (shallow) expect((check == shell::JsonCheck::Valid) == parser_reads(text));
  if (!shallow) expect(check != shell::JsonCheck::Valid);

  // Arguments, with and without a member kept as text.
  for (const std::string_view kept : {std::string_view(), std::string_view("value")}) {
    const auto args = shell::read_call_arguments(text, "fuzz", kept);
    if (check == shell::JsonCheck::Valid) arguments_agree(text, args, kept);
    if (args && shallow && check != shell::JsonCheck::Valid)
      expect(text.find_first_not_of(" \t\r\n") == std::string_view::npos);
  }

  // A message of calls.
  const auto calls = shell::read_page_calls(text);
  if (depth <= 80 && parser_reads(text)) {
    const json message = json::parse(text);
    // The page never writes a byte order mark: a message with one is refused.
    if (!message.is_array() || text.starts_with("\xEF\xBB\xBF")) {
      expect(!calls);
      return 0;
    }
    std::size_t at = 0;
    bool refused = false;
    for (const json& entry : message) {
      const bool call = entry.is_array() && entry.size() == 3 && entry[0].is_string() && entry[1].is_string();
      if (!call) {
        refused = refused || platform::json_value_depth(entry, 64) > 64;
        continue;
      }
      if (!calls || refused) break;
      expect(at < calls->size());
      const shell::PageCall& c = (*calls)[at++];
      expect(c.id == entry[0] && c.name == entry[1]);
      const bool deep = platform::json_value_depth(entry[2], 64) > 64;
      expect((c.check == shell::JsonCheck::Valid) == !deep);
      for (const std::string_view kept : {std::string_view(), std::string_view("value")}) {
        const auto args = shell::read_call_arguments(c, kept);
        expect(static_cast<bool>(args) == !deep);
        if (!deep) arguments_agree(entry[2].dump(), args, kept);
      }
    }
    expect(refused ? !calls : calls && at == calls->size());
  } else if (calls && depth <= 80) {
    // Not JSON, yet read: only because a call's arguments do not read, and those calls are refused.
    bool refused_one = false;
    for (const auto& c : *calls) {
      const bool reads = c.check == shell::JsonCheck::Valid;
      refused_one = refused_one || !reads;
      expect(static_cast<bool>(shell::read_call_arguments(c)) == reads);
      if (reads) expect(parser_reads(c.args));
    }
    expect(refused_one);
  }
  return 0;
}
