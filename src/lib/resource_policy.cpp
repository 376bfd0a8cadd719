#include "lib/resource_policy.hpp"

#include <chrono>
#include <thread>

#include "platform/detached_thread.hpp"

namespace quillora::lib {

std::set<uint32_t> collect_process_tree(platform::ProcessApi& api) {
  std::set<uint32_t> tree{api.self_pid()};
  const platform::ProcessSnapshot snap = api.snapshot();
  if (!snap.ok) return tree;
  for (;;) {
    const std::size_t before = tree.size();
    for (const auto& e : snap.entries)
      if (tree.contains(e.ppid) && e.pid != 0) tree.insert(e.pid);
    if (tree.size() == before) break;
  }
  return tree;
}

Result<void> put_window_away(platform::WindowHost& host, const std::string& window) {
  return host.tray_available() ? host.hide(window) : host.minimize(window);
}

bool start_detached_thread(std::function<void()> body) { return platform::start_detached(std::move(body)); }

ResourcePolicy::ResourcePolicy(platform::WindowHost& host, platform::ProcessApi& processes, ThreadStarter start_thread,
                               Sleeper sleep)
    : host_(host), processes_(processes), start_thread_(std::move(start_thread)), sleep_(std::move(sleep)) {}

Result<void> ResourcePolicy::hide_to_tray(const std::string& window, bool suspend) {
  if (auto r = put_window_away(host_, window); !r) return r;
  if (!suspend) return {};
  if (auto r = apply_webview_suspension(window, true); !r) return r;
  start_delayed_trim();
  return {};
}

Result<void> ResourcePolicy::set_memory_usage_mode(const std::string& window, bool low) {
  normal_memory_mode_.store(!low, std::memory_order_relaxed);
  return host_.with_webview(window, [low](platform::WebViewControl& view) { view.set_memory_target(low); });
}

Result<void> ResourcePolicy::apply_webview_suspension(const std::string& window, bool suspend) {
  return host_.with_webview(window, [this, suspend](platform::WebViewControl& view) {
    if (suspend) {
      if (normal_memory_mode()) return;  // the page is busy: keep it running
      view.try_suspend();
    } else {
      view.resume();
    }
  });
}

void ResourcePolicy::trim_process_tree_working_sets() {
  if (normal_memory_mode()) return;
  // The own process first: a file page leaves memory only once no other process maps it, so what
  // the host gives up can then go from its children too.
  const uint32_t self = processes_.self_pid();
  processes_.trim_working_set(self);
  for (uint32_t pid : collect_process_tree(processes_))
    if (pid != self) processes_.trim_working_set(pid);
}

void ResourcePolicy::delayed_working_set_trim() {
  struct Done {
    std::atomic<bool>& pending;
    ~Done() { pending.store(false); }
  } done{trim_pending_};
  sleep_(2000);
  trim_process_tree_working_sets();
}

void ResourcePolicy::start_delayed_trim() {
  // One trim at a time: a request while one waits or runs is already served by it.
  if (trim_pending_.exchange(true)) return;
  if (!start_thread_([this] { delayed_working_set_trim(); })) trim_pending_.store(false);
}

void ResourcePolicy::apply_streaming_priority() {
  std::lock_guard lock(priority_lock_);
  // A failing pass must not leave the lock unusable: the next pass applies the current value again.
  try {
    const bool streaming = streaming_mode();
    const uint32_t mask = streaming ? 5 : 0;
    for (uint32_t pid : collect_process_tree(processes_)) {
      processes_.set_priority(pid, streaming);
      if (!processes_.set_throttling(pid, mask) && streaming) processes_.set_throttling(pid, 1);
    }
  } catch (...) {
  }
}

void ResourcePolicy::set_streaming_runtime(bool active) {
  streaming_mode_.store(active, std::memory_order_relaxed);
  apply_streaming_priority();
  if (active)
    std::call_once(watchdog_once_, [this] {
      watchdog_started_ = true;
      start_thread_([this] { streaming_priority_watchdog(); });
    });
}

void ResourcePolicy::streaming_priority_watchdog() {
  for (;;) {
    sleep_(2000);
    if (streaming_mode()) apply_streaming_priority();
  }
}

}  // namespace quillora::lib
