#pragma once
// The program's 31 IPC commands as one table: a row per command with where it runs, its task-failure
// sentence and its handler (named after the command, in dispatcher.cpp).
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/file_hashes.hpp"
#include "lib/resource_policy.hpp"
#include "lib/runtime.hpp"
#include "platform/ipc.hpp"
#include "steam/commands.hpp"
#include "studio/state.hpp"

namespace quillora::lib {

// Work that runs on the blocking pool one item at a time, in the order it was queued.
class OrderedWork : public std::enable_shared_from_this<OrderedWork> {
 public:
  // `refuse` answers instead when the work cannot be started.
  void queue(Runtime& runtime, std::function<void()> work, std::function<void()> refuse);

 private:
  struct Item {
    std::function<void()> work, refuse;
  };
  std::mutex mutex_;
  std::deque<Item> items_;
  bool running_ = false;
};

struct DispatcherServices {
  ResourcePolicy& policy;
  Runtime& runtime;
  // The Studio host: its services and the one StudioProcessState every Studio command receives.
  studio::Studio& studio;
  // The Steam integration's platform and inventory cache, which its five asynchronous commands use.
  steam::Steam& steam;
  // The in-order lane of the Studio commands that change the broadcast or its stores.
  std::shared_ptr<OrderedWork> studio_lane = std::make_shared<OrderedWork>();
  // The digests of files chosen for a page; without it every such request is refused.
  FileHashes* file_hashes = nullptr;
};

// A command's work once its arguments are read; it gives the answer.
using CommandWork = std::function<CommandReply()>;
// Reads the call's arguments in parameter order and returns the work, or the argument-error sentence.
// Task handlers get a copy of the services: the work must capture what it uses by value.
using CommandHandler = Result<CommandWork> (*)(const IpcCall& call, const DispatcherServices& services);

enum class RunsOn {
  UiThread,  // arguments and work on the calling thread
  Task,      // arguments in a run-time task, the work on the blocking pool
  InOrder,   // arguments on the calling thread, the work on the blocking pool after the earlier calls' work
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

// True when the name is one of the 31 commands (the call is or will be answered); false otherwise
// (the responder is untouched).
bool command_dispatcher(IpcCall call, DispatcherServices& services);

bool is_own_command(const std::string& name);

}  // namespace quillora::lib
