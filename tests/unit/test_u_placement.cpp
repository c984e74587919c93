/*
 * Checks the window placement rules: pulling a saved position back onto the screen, the
 * back-and-forth wait animation, the accepted window states, and how stored sizes and edge sums
 * are adjusted.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "teacher/u_placement.h"

namespace {

TEST(OffScreenRule, PullsBackOnlyBeyondTheEdgeLessSixteen) {
  struct Case {
    int left, top, expectedLeft, expectedTop;
  };
  // On a 1920 x 1080 screen the limits are 1904 and 1064, sixteen short of each edge. A left or
  // top beyond its limit resets both to 0, while negative values stay.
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
    // The phase is signed and its absolute value is the frame shown. With 9 frames it climbs from
    // 1 to 8, falls through 7 to 0, then climbs again.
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

TEST(StoredBounds, ASizeFromAnotherScaleIsNoSmallerThanTheDesign) {
  // The design here is 640 x 400 at the scale the window now shows at.
  const struct {
    // Only a differing stored scale, where 0 counts as one, raises each side on its own to the
    // design size. For example, 900 x 350 stored at 120 and shown at 144 keeps 900 but gets 400.
    int Width, Height, StoredDpi, Dpi, WantWidth, WantHeight;
  } cases[] = {
      {500, 300, 96, 96, 500, 300},      // the same scale: as the user left it
      {700, 450, 96, 96, 700, 450},      //
      {320, 200, 96, 192, 640, 400},     // stored at 100 %, shown at 200 %: the design
      {900, 350, 120, 144, 900, 400},    // each side on its own
      {1280, 800, 192, 96, 1280, 800},   // larger than the design stays so
      {10, 10, 0, 96, 640, 400},         // a broken stored scale is another scale
  };
  for (const auto& c : cases) {
    int width = c.Width, height = c.Height;
    ApplyScaleRule(width, height, 640, 400, c.StoredDpi, c.Dpi);
    EXPECT_EQ(width, c.WantWidth) << c.Width << " at " << c.StoredDpi << " shown at " << c.Dpi;
    EXPECT_EQ(height, c.WantHeight) << c.Height << " at " << c.StoredDpi << " shown at " << c.Dpi;
  }
}

TEST(StoredBounds, EdgesAreHeldAtTheEndsOfTheRange) {
  const struct {
    int A, B, Sum;
  } cases[] = {{100, 640, 740},          {-50, 640, 590},          {INT_MAX, 1, INT_MAX},
               {INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, -1, INT_MIN}, {INT_MIN, INT_MAX, -1}};
  // Sums beyond the int range stick at INT_MAX or INT_MIN, while INT_MIN plus INT_MAX is exact at
  // -1.
  for (const auto& c : cases) EXPECT_EQ(SaturatedSum(c.A, c.B), c.Sum) << c.A << " + " << c.B;
}
