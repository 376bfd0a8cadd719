#include "lib/runtime.hpp"

#include <algorithm>
#include <chrono>

namespace quillora::lib {

Runtime::Runtime(std::size_t workers, std::size_t max_blocking, std::chrono::milliseconds blocking_idle)
    : max_blocking_(std::clamp<std::size_t>(max_blocking, 1, kMaxBlockingLimit)), blocking_idle_(blocking_idle) {
  std::lock_guard lock(threads_mutex_);
  for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) {
    ++workers_.threads;
    threads_.emplace_back([this] { worker_loop(workers_, false); });
  }
}

Runtime::~Runtime() {
  for (Pool* p : {&workers_, &blocking_}) {
    std::lock_guard lock(p->mutex);
    p->stopping = true;
    p->queue.clear();
    p->wake.notify_all();
  }
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(threads_mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
  std::unique_lock lock(blocking_.mutex);
  blocking_.ended.wait(lock, [this] { return blocking_.threads == 0; });
}

void Runtime::spawn(std::function<void()> task) {
  std::lock_guard lock(workers_.mutex);
  if (workers_.stopping) return;
  workers_.queue.push_back(std::move(task));
  workers_.wake.notify_one();
}

bool Runtime::spawn_blocking(std::function<void()> work) {
  std::lock_guard lock(blocking_.mutex);
  if (blocking_.stopping) return false;
  blocking_.queue.push_back(std::move(work));
  if (blocking_.idle < blocking_.queue.size() && blocking_.threads < max_blocking_) {
    try {
      std::thread([this] { worker_loop(blocking_, true); }).detach();
      ++blocking_.threads;
    } catch (...) {
      // No new thread: a running one takes the work later; with none at all it would never run.
      if (blocking_.threads == 0) {
        blocking_.queue.pop_back();
        return false;
      }
    }
  }
  blocking_.wake.notify_one();
  return true;
}

std::size_t Runtime::blocking_threads() const {
  std::lock_guard lock(const_cast<Pool&>(blocking_).mutex);
  return blocking_.threads;
}

void Runtime::worker_loop(Pool& pool, bool blocking) {
  std::unique_lock lock(pool.mutex);
  for (;;) {
    ++pool.idle;
    // Blocking threads stay idle a while, then end; workers wait for ever.
    const bool got =
        pool.wake.wait_for(lock, blocking ? std::chrono::milliseconds(blocking_idle_) : std::chrono::hours(24 * 365),
                           [&] { return pool.stopping || !pool.queue.empty(); });
    --pool.idle;
    if (pool.stopping) break;
    if (!got) {
      if (blocking) break;
      continue;
    }
    auto job = std::move(pool.queue.front());
    pool.queue.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A task answers its own call; an escaping failure must not end the thread.
    }
    lock.lock();
  }
  --pool.threads;
  // Told while the lock is held: the destructor can only go on once this thread has let the mutex go, and
  // after that the thread touches nothing of the pool (a notification after the unlock could reach a
  // condition variable the destructor has already destroyed).
  if (blocking) pool.ended.notify_all();
}

}  // namespace quillora::lib
