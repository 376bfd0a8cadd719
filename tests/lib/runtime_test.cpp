/*
 * Checks the task runtime from outside: tasks report through a mutex and a condition variable, and
 * the test waits at most 10 seconds for the count it expects. Together the tests cover the limit
 * on blocking threads, survival of exceptions and release of idle threads.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "lib/runtime.hpp"

using quillora::lib::Runtime;

TEST(Runtime, BlockingPoolIsBoundedAndRunsEverything) {
  Runtime runtime(1, 4);
  std::mutex m;
  std::condition_variable cv;
  int running = 0, peak = 0, done = 0;
  bool release = false;
  for (int i = 0; i < 20; ++i)
    runtime.spawn([&] {
      runtime.spawn_blocking([&] {
        std::unique_lock l(m);
        peak = std::max(peak, ++running);
        cv.notify_all();
        // Each job holds its thread here until release is set, so 4 of the 20 jobs fill the pool
        // and the other 16 must queue. Without the hold, quick jobs might never overlap and peak
        // would prove nothing.
        cv.wait(l, [&] { return release; });
        --running;
        ++done;
        cv.notify_all();
      });
    });
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return running == 4; }));
    EXPECT_LE(runtime.blocking_threads(), 4u);
    release = true;
    cv.notify_all();
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return done == 20; }));
  }
  EXPECT_EQ(peak, 4);
}

TEST(Runtime, AThrowingTaskDoesNotStopTheWorkers) {
  Runtime runtime(1, 2);
  int ran = 0;
  std::mutex m;
  std::condition_variable cv;
  auto count = [&] {
    std::lock_guard l(m);
    ++ran;
    cv.notify_all();
  };
  runtime.spawn([] { throw std::runtime_error("task failure"); });
  runtime.spawn_blocking([] { throw std::runtime_error("work failure"); });
  runtime.spawn(count);
  runtime.spawn_blocking(count);
  std::unique_lock l(m);
  EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return ran == 2; }));
}

// Blocking threads that end after their idle time leave nothing behind: a run of short-lived
// threads must not add a stack mapping per thread.
TEST(Runtime, EndedBlockingThreadsAreReleased) {
  auto mappings = [] {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::size_t n = 0;
    while (std::getline(maps, line)) ++n;
    return n;
  };
  Runtime runtime(1, 4, std::chrono::milliseconds(1));
  // Ends normally only when no blocking thread is left, so the next call must start a new one
  // instead of reusing an idle one.
  auto one_thread_life = [&] {
    std::mutex m;
    std::condition_variable cv;
    bool ran = false;
    ASSERT_TRUE(runtime.spawn_blocking([&] {
      std::lock_guard l(m);
      ran = true;
      cv.notify_all();
    }));
    {
      std::unique_lock l(m);
      ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return ran; }));
    }
    while (runtime.blocking_threads() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  for (int i = 0; i < 3; ++i) one_thread_life();  // warm the allocator's stack cache
  const std::size_t before = mappings();
  // Keeping even one mapping per thread would add 40 lines here, twice the 20 allowed for
  // unrelated changes.
  for (int i = 0; i < 40; ++i) one_thread_life();
  EXPECT_LT(mappings(), before + 20) << "each ended thread kept its stack";
}
