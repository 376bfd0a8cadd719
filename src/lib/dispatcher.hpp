#pragma once
// The program's 28 IPC commands as one table: a row per command with where it runs, its task-failure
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

#include "lib/resource_policy.hpp"
#include "lib/runtime.hpp"
#include "platform/ipc.hpp"
#include "steam/api.hpp"
#include "studio/state.hpp"

namespace quillora::lib {

// The Steam bodies the five asynchronous commands run on the blocking pool.
struct SteamWork {
  std::function<Result<steam::SteamConnectRequest>(const nlohmann::json&)> read_connect_request =
      [](const nlohmann::json& value) { return steam::read_connect_request(value); };
  std::function<Result<steam::SteamLaunchResult>(uint32_t)> launch = [](uint32_t app_id) {
    return steam::launch_steam_app_blocking(app_id);
  };
  std::function<Result<steam::SteamLaunchResult>(steam::SteamConnectRequest)> connect =
      [](steam::SteamConnectRequest request) { return steam::connect_steam_game_blocking(std::move(request)); };
  std::function<std::optional<steam::SteamRunningGame>()> running = [] { return steam::find_running_steam_game(); };
  std::function<steam::SteamLocalInventory(bool)> inventory = [](bool refresh) {
    return steam::scan_steam_inventory(refresh);
  };
};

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
  SteamWork steam;
  // The in-order lane of the Studio commands that change the broadcast or its stores.
  std::shared_ptr<OrderedWork> studio_lane = std::make_shared<OrderedWork>();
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

// True when the name is one of the 28 commands (the call is or will be answered); false otherwise
// (the responder is untouched).
bool command_dispatcher(IpcCall call, DispatcherServices& services);

bool is_own_command(const std::string& name);

}  // namespace quillora::lib
