#pragma once
// Running the verified engine once in a command-line mode, bounded in time and in output.
#include <optional>
#include <string>
#include <variant>

#include "studio/locate.hpp"
#include "studio/state.hpp"

namespace quillora::studio {

struct OneShotResult {
  int exit_code = 0;
  std::string output;      // at most limit + 1 bytes are kept
  bool oversized = false;  // more than `limit` bytes were printed
};

struct OneShotFailure {
  enum Kind { StartFailed, InputFailed, TimedOut } kind;
  int error_number = 0;  // the system's error (StartFailed), ETIME for TimedOut
};

// Starts `engine` with the single argument `mode`; writes `input` (when given) then ends its standard
// input; reads its output while waiting, past `limit` only to discard it, until it ends or `timeout`
// passes (then it is ended). A process whose input cannot be written is ended as well.
std::variant<OneShotResult, OneShotFailure> run_engine_once(ProcessLauncher& launcher, VerifiedEngine& engine,
                                                            const std::string& mode,
                                                            const std::optional<std::string>& input, size_t limit,
                                                            std::chrono::milliseconds timeout);

}  // namespace quillora::studio
