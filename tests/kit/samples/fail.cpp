// A test program of the runner's own check: one test passes, two fail (one of them twice).
#include <gtest/gtest.h>

TEST(Sample, Passes) { EXPECT_EQ(2 + 2, 4); }
TEST(Sample, Fails) { EXPECT_EQ(2 + 2, 5); }
TEST(Sample, FailsTwice) {
  EXPECT_EQ(1, 2);
  EXPECT_EQ(3, 4);
}
