#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "teacher/u_placement.h"

namespace {

TEST(OffScreenRule, PullsBackOnlyBeyondTheEdgeLessSixteen) {
  struct Case {
    int left, top, expectedLeft, expectedTop;
  };
  const Case cases[] = {
      {0, 2000, 0, 0},        {0, 1064, 0, 1064},      {0, 1065, 0, 0},       {1904, 0, 1904, 0},
      {1905, 0, 0, 0},        {5000, 5000, 0, 0},      {-300, -200, -300, -200},
  };
  for (const auto& c : cases) {
    int left = c.left, top = c.top;
    ApplyOffScreenRule(left, top, 1920, 1080);
    EXPECT_EQ(left, c.expectedLeft) << c.left << "," << c.top;
    EXPECT_EQ(top, c.expectedTop) << c.left << "," << c.top;
  }
}

TEST(WaitAnimation, NineFramesPlayBackAndForthStartingWithFrameOne) {
  std::vector<int> shown;
  int phase = 0;
  for (int tick = 0; tick < 34; ++tick) {
    phase = NextWaitPhase(phase, 9);
    shown.push_back(std::abs(phase));
  }
  const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1,
                                     2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
  EXPECT_EQ(shown, expected);
}

TEST(WindowState, OutOfRangeIsNormal) {
  EXPECT_EQ(SanitizedWindowState(0), 0);
  EXPECT_EQ(SanitizedWindowState(1), 1);
  EXPECT_EQ(SanitizedWindowState(2), 2);
  EXPECT_EQ(SanitizedWindowState(3), 0);
  EXPECT_EQ(SanitizedWindowState(-1), 0);
}

}  // namespace

TEST(StoredBounds, EdgesAreHeldAtTheEndsOfTheRange) {
  const struct {
    int A, B, Sum;
  } cases[] = {{100, 640, 740},          {-50, 640, 590},          {INT_MAX, 1, INT_MAX},
               {INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, -1, INT_MIN}, {INT_MIN, INT_MAX, -1}};
  for (const auto& c : cases) EXPECT_EQ(SaturatedSum(c.A, c.B), c.Sum) << c.A << " + " << c.B;
}
