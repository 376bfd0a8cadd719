#pragma once
// Routes the page's calls. Calls without this run's invoke key are dropped unanswered; the argument
// text is read once, with its nesting bounded before anything is parsed; "plugin:" commands go to
// their plug-in where the permission tables grant them; the program's own commands are handed on, and
// exist only for its own pages. No toolkit types: the shell supplies the window's side.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ipc.hpp"
#include "platform/result.hpp"

namespace quillora::shell {

// Arrays and objects nested deeper than this (the arguments object counts as one) are refused.
inline constexpr std::size_t kMaxArgumentDepth = 64;

// What a strict check of a JSON text found: one JSON value (whitespace around it, and a UTF-8 byte order
// mark before it, as the parser reads it), nested too deeply, or anything else.
enum class JsonCheck { Valid, TooDeep, Malformed };

// Checks `text` as the JSON parser reads it (strings of UTF-8 with their escapes, numbers, literals), its
// arrays and objects nested at most `max_depth` deep, without recursion and without building anything.
JsonCheck check_json_text(std::string_view text, std::size_t max_depth);

// A top-level member of a checked JSON object: where its name (quoted) and its value lie in the text.
struct JsonMember {
  std::size_t name_begin = 0, name_end = 0, value_begin = 0, value_end = 0;
};

// A call's arguments: the object, and the member that was asked to be kept as text, if it was given.
struct CallArguments {
  nlohmann::json args;
  std::optional<std::pair<std::string, std::string>> kept;  // its name and JSON text, compact; not in `args`
};

// The call's arguments object from the page's text; an empty text or "null" is {}. A top-level member named
// `kept` is not parsed: its text is kept, compact. Fails with the argument error for text nested too deeply
// or that does not parse.
Result<CallArguments> read_call_arguments(std::string_view text, const std::string& command,
                                          std::string_view kept = {});

// The answer for a reply whose value cannot be written as JSON.
inline constexpr const char* kUnwritableAnswer = "The command's answer could not be written as JSON";

// A responder that answers once: the reply is first written as JSON text (a value that cannot be
// written answers kUnwritableAnswer as an error instead), then handed to `send`. Only then is the
// call answered; later replies are dropped. Callable from any thread, never throws.
Responder answer_once(std::function<void(bool ok, std::string json)> send);

// One call of a message from the page: its id, the command's name and its argument text, as the
// message's one reading checked it: when it reads, compact and with its top-level members noted.
struct PageCall {
  std::string id;
  std::string name;
  std::string args;
  JsonCheck check = JsonCheck::Valid;
  std::vector<JsonMember> members{};
};

// The calls' text from the channel's message, where the isolated world wrote "~", '"', '\\' and control
// characters as "~" and one character ("~0", "~1", "~2", and "~@" to "~_" for U+0000 to U+001F). Nothing
// when the text holds one of those unwritten or a "~" that starts no such pair. Never longer than `carried`.
std::optional<std::string> read_carried_text(std::string_view carried);

// The calls of one message from the page, a JSON array of [id, name, args]: id and name strings, args the
// call's arguments as JSON, kept as text to be read per call. The message is read once: strictly, except
// that arguments which do not read (or are nested too deeply) are framed by their quotes and brackets and
// refused per call. An entry of another shape is skipped (that call is not answered) when it is JSON.
// Nothing when the text is not such an array or an id or name does not read; no deep nesting is followed
// by recursion.
std::optional<std::vector<PageCall>> read_page_calls(std::string_view text);

// A call's arguments from what reading its message found, as read_call_arguments answers for its text.
Result<CallArguments> read_call_arguments(const PageCall& call, std::string_view kept = {});

// One answer for the page: the call's id, whether it succeeded and the answer's JSON text.
struct PageAnswer {
  std::string id;
  bool ok = false;
  std::string json;
};

// The page's text for answers: [[id, ok, value], ...], each value written as its own JSON text.
std::string page_answers_text(const std::vector<PageAnswer>& answers);

// The page's text for an event: {"event": name, "payload": value}, the value being `json`.
std::string page_event_text(const std::string& name, const std::string& json);

// Where a call comes from.
struct CallSource {
  std::string window;       // the calling window's label
  bool local_page = false;  // the page is one of the program's own
  std::string document{};   // the calling document's name, as its messages carry it
};

// "plugin:window|<command>" for the calling window, answered by the shell.
using WindowCommands = std::function<void(const std::string& command, const Responder& reply)>;

class IpcRouter {
 public:
  struct OwnCommands {
    std::function<bool(IpcCall)> invoke;  // false when the name is unknown
    std::function<bool(const std::string& name)> is_own;
  };

  IpcRouter(std::string invoke_key, std::string app_version, std::vector<std::unique_ptr<Plugin>> plugins,
            OwnCommands own, EventEmitter emitter);

  void route(const CallSource& source, std::string_view key, const std::string& name, std::string_view args_text,
             const Responder& reply, const WindowCommands& window);
  // A call of a page's message, its arguments already checked there.
  void route(const CallSource& source, std::string_view key, const PageCall& call, const Responder& reply,
             const WindowCommands& window);

 private:
  // Reads the call's arguments (`read`) and hands the call on; anything thrown answers the call as failed.
  void dispatch(const CallSource& source, const std::string& name, const std::function<Result<CallArguments>()>& read,
                const Responder& reply, const WindowCommands& window);
  void route_plugin(const CallSource& source, const std::string& name, CallArguments args, const Responder& reply,
                    const WindowCommands& window);

  std::string invoke_key_;
  std::string app_version_;
  std::map<std::string, std::unique_ptr<Plugin>> plugins_;
  OwnCommands own_;
  EventEmitter emitter_;
};

}  // namespace quillora::shell
