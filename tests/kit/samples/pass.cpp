// A test program of the runner's own check: two tests pass, one skips saying why.
#include <gtest/gtest.h>

TEST(Sample, Passes) { EXPECT_EQ(2 + 2, 4); }
TEST(Sample, AlsoPasses) { EXPECT_TRUE(true); }
TEST(Sample, SkipsSayingWhy) { GTEST_SKIP() << "this machine lacks what it needs"; }
TEST(Sample, DISABLED_IsNotRun) { FAIL(); }
