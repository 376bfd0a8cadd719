#pragma once
// What travels between the page and the host: calls, replies, events, and plug-ins that answer
// commands named "plugin:<module>|<command>".
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace quillora {

// A command's answer: the value as JSON, or one English sentence.
struct CommandReply {
  bool ok = true;
  nlohmann::ordered_json value;  // null for commands without a value
  std::string error;

  static CommandReply success(nlohmann::ordered_json v = nullptr) { return {true, std::move(v), {}}; }
  static CommandReply failure(std::string sentence) { return {false, nullptr, std::move(sentence)}; }
};

// Takes exactly one answer; callable from any thread (the shell marshals it to the UI thread).
using Responder = std::function<void(CommandReply)>;

// A call of one of the program's own commands, as the shell hands it on.
struct IpcCall {
  std::string name;
  nlohmann::json args;  // the call's arguments object
  std::string window;   // label of the calling window
  Responder reply;
  std::string document{};  // the calling document's own name in its window (events for it alone)
};

// Sends a host event to the page of the window `main`.
using EventEmitter = std::function<void(const std::string& event, nlohmann::ordered_json payload)>;

struct PluginCall {
  std::string command;      // the part after '|', e.g. "load"
  nlohmann::json args;      // always an object
  Responder reply;          // answer exactly once
  EventEmitter send_event;  // events to the calling page (not `emit`: a Qt macro)
  // A member of the arguments that the router kept as its checked, compact JSON text instead of putting
  // it in `args` (the store's "value" of a "set"): its name and text.
  std::optional<std::pair<std::string, std::string>> kept{};
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string module() const = 0;  // e.g. "store", "updater"
  virtual void handle(PluginCall call) = 0;
};

}  // namespace quillora
