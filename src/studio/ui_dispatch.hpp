#pragma once
// Window work for the Studio host runs on the UI thread; a caller elsewhere waits a bounded time.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/native_windows.hpp"
#include "platform/result.hpp"

namespace quillora::studio {

// Runs `task` on the UI thread: at once when already there, else queued, waiting at most `bound`.
template <typename T>
Result<T> on_ui_thread(platform::NativeWindows& windows, std::chrono::milliseconds bound,
                       std::function<Result<T>()> task, const char* unscheduled, const char* timed_out) {
  if (windows.on_ui_thread()) return task();
  struct Slot {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Result<T>> result;
  };
  auto slot = std::make_shared<Slot>();
  // A result that arrives after the caller stopped waiting is dropped with the slot.
  const bool queued = windows.post([slot, task] {
    Result<T> r = task();
    std::lock_guard lock(slot->m);
    slot->result.emplace(std::move(r));
    slot->cv.notify_all();
  });
  if (!queued) return fail(unscheduled);
  std::unique_lock lock(slot->m);
  if (!slot->cv.wait_for(lock, bound, [&] { return slot->result.has_value(); })) return fail(timed_out);
  return std::move(*slot->result);
}

}  // namespace quillora::studio
