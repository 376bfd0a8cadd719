#include "platform/detached_thread.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>

using quillora::platform::start_detached;

// The body's captures go when its thread is done with it: after the failure was handled there, or
// never (the program stops) when it escapes the thread's entry.
TEST(DetachedThread, AFailureEndsWithItsThread) {
  for (const auto& fail :
       std::initializer_list<std::function<void()>>{[] { throw std::out_of_range("stoll"); }, [] { throw 7; }}) {
    auto ended = std::make_shared<std::promise<void>>();
    auto done = ended->get_future();
    std::shared_ptr<void> witness(nullptr, [ended](void*) { ended->set_value(); });
    ASSERT_TRUE(start_detached([witness, fail] { fail(); }));
    witness.reset();
    done.wait();
  }
  std::promise<int> ran;
  ASSERT_TRUE(start_detached([&ran] { ran.set_value(1); }));
  EXPECT_EQ(ran.get_future().get(), 1) << "a thread after a failed one runs";
}
