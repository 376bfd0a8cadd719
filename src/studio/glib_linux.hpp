#pragma once
// Small owners for GLib's objects and a time bound for its blocking calls (the D-Bus backends). GIO's
// functions come from its table: build these only once gio_library() has answered with one.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "studio/gio_library_linux.hpp"

namespace quillora::studio {

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
};

// Every call of one operation shares a cancellable that a watchdog cancels once the bound has passed, so
// a service that does not answer cannot hold the caller.
class Bounded {
 public:
  explicit Bounded(std::chrono::milliseconds bound) : cancellable_(gio().g_cancellable_new()) {
    try {
      watchdog_ = std::thread([this, bound] {
        std::unique_lock lock(mutex_);
        if (!done_cv_.wait_for(lock, bound, [this] { return done_; })) gio().g_cancellable_cancel(cancellable_);
      });
    } catch (...) {
      gio().g_cancellable_cancel(cancellable_);  // no watchdog: nothing is started unbounded
    }
  }
  ~Bounded() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    gio().g_object_unref(cancellable_);
  }
  Bounded(const Bounded&) = delete;
  Bounded& operator=(const Bounded&) = delete;
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watchdog_;
};

template <typename T>
struct GObjectRef {
  T* p = nullptr;
  ~GObjectRef() {
    if (p) gio().g_object_unref(p);
  }
};

}  // namespace quillora::studio
