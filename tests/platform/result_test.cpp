/*
 * Checks that Result holds either a value or an error sentence, and that a default-made
 * Result<void> means success.
 */
#include "platform/result.hpp"

#include <gtest/gtest.h>

using quillora::Result;

TEST(Result, CarriesValueOrSentence) {
  Result<int> good = 4;
  Result<int> bad = quillora::fail("Steam is not installed");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Steam is not installed");
  Result<void> done;
  Result<void> refused = quillora::fail("no");
  EXPECT_TRUE(done.ok());
  EXPECT_EQ(refused.error(), "no");
}
