#pragma once
// The Steam commands as the dispatcher calls them, with their arguments already read. They block
// (the dispatcher runs them on its blocking pool) and each gives exactly one reply.
#include <cstdint>

#include "platform/ipc.hpp"
#include "steam/api.hpp"

namespace quillora::steam {

class SteamInventoryCache;

// What the commands work with: the operating system's view and the inventory they share.
struct Steam {
  SteamPlatform& platform;
  SteamInventoryCache& cache;
};

// The process-wide Steam services over the Linux platform.
Steam& linux_steam();

CommandReply launch_command(Steam& steam, uint32_t app_id);
CommandReply connect_command(Steam& steam, const SteamConnectRequest& request);
CommandReply running_game_command(Steam& steam);
CommandReply inventory_command(Steam& steam, bool refresh);

}  // namespace quillora::steam
