#pragma once
// The program's 29 IPC commands as one table: a row per command with where it runs, its task-failure
// sentence and its handler (named after the command, in dispatcher.cpp).
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/resource_policy.hpp"
#include "lib/runtime.hpp"
#include "platform/ipc.hpp"
#include "steam/commands.hpp"
#include "studio/state.hpp"

namespace quillora::lib {

struct DispatcherServices {
  ResourcePolicy& policy;
  Runtime& runtime;
  // The Studio host: its services and the one StudioProcessState every Studio command receives.
  studio::Studio& studio;
  // The Steam integration's platform and inventory cache, which its five asynchronous commands use.
  steam::Steam& steam;
};

// A command's work once its arguments are read; it gives the answer.
using CommandWork = std::function<CommandReply()>;
// Reads the call's arguments in parameter order and returns the work, or the argument-error sentence.
// Task handlers get a copy of the services: the work must capture what it uses by value.
using CommandHandler = Result<CommandWork> (*)(const IpcCall& call, const DispatcherServices& services);

enum class RunsOn {
  UiThread,  // arguments and work on the calling thread
  Task,      // arguments in a run-time task, the work on the blocking pool
};

struct Command {
  std::string_view name;
  RunsOn runs_on;
  // A task's answer when its work fails or cannot be started; empty on the UI thread.
  std::string_view task_failure;
  CommandHandler handler;
};

// Every row of the table.
std::span<const Command> own_commands();

// True when the name is one of the 29 commands (the call is or will be answered); false otherwise
// (the responder is untouched).
bool command_dispatcher(IpcCall call, DispatcherServices& services);

bool is_own_command(const std::string& name);

}  // namespace quillora::lib
