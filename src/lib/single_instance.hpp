#pragma once
// Single instance over a Unix socket in a private (0700) folder of the user's runtime directory.
// Only peers of the same user are accepted, and a hand-over is bounded in count and size.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quillora::lib {

inline constexpr std::size_t kMaxHandOverArgs = 64;
inline constexpr std::size_t kMaxHandOverBytes = 64 * 1024;
// Connections served at once, and the time each has to deliver its hand-over.
inline constexpr std::size_t kMaxHandOverClients = 16;
inline constexpr std::chrono::milliseconds kHandOverDeadline{2000};

class SingleInstance {
 public:
  bool handed_over = false;  // this start handed its arguments to the running instance
  bool confirmed = false;    // ... and the running instance confirmed them
  // Accepts hand-overs on a thread of its own; `on_args` gets each second start's argument list (an
  // empty one when the hand-over broke the bounds, so the window is still shown).
  void listen(std::function<void(std::vector<std::string>)> on_args);
  // Gives up the lock and the socket (before a restart).
  void release();

  int lock_fd = -1;
  int server_fd = -1;  // owned by the listening thread once `listen` ran
  int stop_fd = -1;    // tells the listening thread to end
  std::string socket_path;
};

// The folder holding the lock and the socket, created 0700 and checked to be ours.
std::string instance_folder(const std::string& identifier);

SingleInstance acquire_single_instance(const std::string& identifier, const std::vector<std::string>& args);

// The hand-over message: argument count, each argument, then the working directory.
std::string encode_hand_over(const std::vector<std::string>& args, const std::string& cwd);
// False when the message breaks the bounds or is malformed.
bool decode_hand_over(const std::string& message, std::vector<std::string>& args, std::string& cwd);

}  // namespace quillora::lib
