// The test harness itself: a binary links and CTest runs it.
#include <gtest/gtest.h>

TEST(BuildSanity, HarnessRuns) { EXPECT_EQ(2 + 2, 4); }
