#pragma once
// Detached threads that end quietly: no failure leaves a thread's entry (it would stop the program).
#include <functional>
#include <thread>
#include <utility>

namespace quillora::platform {

// Runs `body` on a detached thread; an exception it throws ends there. False when the system
// refuses a thread (`body` does not run).
inline bool start_detached(std::function<void()> body) noexcept {
  try {
    std::thread([body = std::move(body)] {
      try {
        body();
      } catch (...) {
      }
    }).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quillora::platform
