#pragma once
// Single instance over a Unix socket in a private (0700) folder of the user's runtime directory.
// Only peers of the same user are accepted, and a hand-over is bounded in count and size.
#include <functional>
#include <string>
#include <vector>

namespace quillora::lib {

inline constexpr std::size_t kMaxHandOverArgs = 64;
inline constexpr std::size_t kMaxHandOverBytes = 64 * 1024;

class SingleInstance {
 public:
  bool handed_over = false;  // this start handed its arguments to the running instance
  // Accepts hand-overs on a thread of its own; `on_args` gets each second start's argument list.
  void listen(std::function<void(std::vector<std::string>)> on_args);
  // Gives up the lock and the socket (before a restart).
  void release();

  int lock_fd = -1;
  int server_fd = -1;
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
