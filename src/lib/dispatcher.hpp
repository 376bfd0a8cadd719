#pragma once
// The program's 28 IPC commands: argument reading in parameter order, the work, one answer per call.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/resource_policy.hpp"
#include "lib/runtime.hpp"
#include "platform/ipc.hpp"
#include "steam/api.hpp"

namespace quillora::lib {

// The Studio engine's state, registered once at start-up; the Studio host fills it in.
struct StudioProcessState {};

struct IpcCall {
  std::string name;
  nlohmann::json args;  // the call's arguments object
  std::string window;   // label of the calling window
  Responder reply;
};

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

struct DispatcherServices {
  ResourcePolicy& policy;
  Runtime& runtime;
  StudioProcessState& studio;
  SteamWork steam;
};

inline constexpr const char* kStudioNotBuilt = "The Studio engine is not available in this build yet.";

// True when the name is one of the 28 commands (the call is or will be answered); false otherwise
// (the responder is untouched).
bool command_dispatcher(IpcCall call, DispatcherServices& services);

bool is_own_command(const std::string& name);

}  // namespace quillora::lib
