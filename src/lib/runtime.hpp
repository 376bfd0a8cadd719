#pragma once
// The host's asynchronous run-time: a few worker threads for tasks and a blocking pool that starts
// threads on demand (at most `max_blocking`) for work that may block on disk or processes.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillora::lib {

class Runtime {
 public:
  // Blocking threads end after `blocking_idle` without work.
  explicit Runtime(std::size_t workers = 2, std::size_t max_blocking = 512,
                   std::chrono::milliseconds blocking_idle = std::chrono::seconds(10));
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs a task on a worker thread.
  void spawn(std::function<void()> task);
  // Runs blocking work on the blocking pool; the worker that asked is not held while it runs.
  // False when the work will not run: the pool has no thread and none could be started.
  bool spawn_blocking(std::function<void()> work);

  std::size_t blocking_threads() const;
  static constexpr std::size_t kMaxBlockingLimit = 512;

 private:
  struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;  // a thread of the pool has ended
    std::deque<std::function<void()>> queue;
    std::size_t threads = 0;
    std::size_t idle = 0;
    bool stopping = false;
  };
  void worker_loop(Pool& pool, bool blocking);

  Pool workers_;
  Pool blocking_;
  std::size_t max_blocking_;
  std::chrono::milliseconds blocking_idle_;
  // The workers; blocking threads are detached (an ended one leaves nothing behind).
  std::vector<std::thread> threads_;
  mutable std::mutex threads_mutex_;
};

}  // namespace quillora::lib
