// A test program of the runner's own check: one test passes, the next crashes, so that no
// results are written.
#include <gtest/gtest.h>

TEST(Sample, PassesFirst) { EXPECT_TRUE(true); }
TEST(Sample, Crashes) {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}
