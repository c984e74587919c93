#include <gtest/gtest.h>

#include <climits>

#include "gui/picture_fit.h"
#include "teacher/u_viewerplacement.h"

namespace {

TEST(ViewerPlacement, FullScreenOnlyForTheExactScreenSizeElseTheClientTakesWhatFits) {
  struct Case {
    const char* what;
    int width, height, left, top;
    ViewerPlacement expected;
  };
  // A 1920 x 1080 screen; the frame adds 6 x 25.
  const Case cases[] = {
      {"same size: full screen at the corner", 1920, 1080, 300, 200, {true, 0, 0, 1920, 1080}},
      {"smaller: exact client, position kept", 1024, 768, 100, 100, {false, 100, 100, 1030, 793}},
      {"taller: screen height, moved to the corner", 1920, 1200, 100, 100, {false, 0, 0, 1920, 1080}},
      {"one pixel short of the screen is still a window", 1919, 1080, 0, 0, {false, 0, 0, 1920, 1080}},
      {"fits, but not where it is: to the corner", 1024, 768, 1000, 100, {false, 0, 0, 1030, 793}},
      {"fits exactly at its place", 1024, 768, 890, 287, {false, 890, 287, 1030, 793}},
      {"one pixel beyond the bottom edge", 1024, 768, 890, 288, {false, 0, 0, 1030, 793}},
      {"the largest size a pupil can announce", INT_MAX, INT_MAX, 100, 100, {false, 0, 0, 1920, 1080}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaceViewer(c.width, c.height, 1920, 1080, c.left, c.top, 6, 25), c.expected) << c.what;
}

TEST(FitPicture, CentredAndScaledDownKeepingTheAspectNeverEnlarged) {
  using gui::FitPicture;
  using gui::PictureRect;
  struct Case {
    const char* what;
    int pictureWidth, pictureHeight, areaWidth, areaHeight;
    PictureRect expected;
  };
  const Case cases[] = {
      {"same size", 1024, 768, 1024, 768, {0, 0, 1024, 768}},
      {"smaller: centred, not enlarged", 800, 600, 1024, 768, {112, 84, 800, 600}},
      {"taller: height decides, bars left and right", 1920, 1200, 1914, 1055, {(1914 - 1688) / 2, 0, 1688, 1055}},
      {"wider: width decides, bars above and below", 2000, 500, 1000, 1000, {0, 375, 1000, 250}},
      {"only one side too large still scales both", 1030, 700, 1024, 768, {0, 36, 1024, 696}},
      {"a sliver never vanishes", 10000, 1, 100, 100, {0, 49, 100, 1}},
      {"nothing to show", 0, 0, 100, 100, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitPicture(c.pictureWidth, c.pictureHeight, c.areaWidth, c.areaHeight), c.expected) << c.what;
}

}  // namespace
