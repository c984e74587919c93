// The classroom overview's decisions: which pupils are asked for a picture
// when, how the tiles are laid out, and how a frame becomes a thumbnail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "agent/u_desktop.h"
#include "gui/picture_scale.h"
#include "teacher/u_overviewlayout.h"
#include "teacher/u_overviewwalk.h"
#include "teacher/u_screenjpeg.h"

namespace {

using namespace std::chrono_literals;
using Walk = TOverviewWalk;

struct Class {
  explicit Class(int size) : seats(static_cast<size_t>(size)) {
    for (TComputer& seat : seats) pupils.push_back(&seat);
  }
  std::vector<TComputer> seats;
  std::vector<Walk::Pupil> pupils;
};

const Walk::Clock::time_point kStart{};

TEST(OverviewWalk, AsksAtMostFourAtATimeInListOrderAndTheNextAsEachDelivers) {
  Class room(6);
  Walk walk;
  const auto& p = room.pupils;
  EXPECT_EQ(walk.Advance(kStart, p), (std::vector<Walk::Pupil>{p[0], p[1], p[2], p[3]}));
  EXPECT_TRUE(walk.Advance(kStart + 10ms, p).empty());
  EXPECT_TRUE(walk.Delivered(p[2]));
  EXPECT_FALSE(walk.Delivered(p[2]));  // a second frame of the same request is late
  EXPECT_EQ(walk.Advance(kStart + 20ms, p), (std::vector<Walk::Pupil>{p[4]}));
  for (Walk::Pupil pupil : {p[0], p[1], p[3]}) EXPECT_TRUE(walk.Delivered(pupil));
  EXPECT_EQ(walk.Advance(kStart + 30ms, p), (std::vector<Walk::Pupil>{p[5]}));
  EXPECT_EQ(walk.WaitingCount(), 2u);
  // The first round took 40 ms: the second begins a second after it began.
  walk.Delivered(p[4]);
  walk.Delivered(p[5]);
  EXPECT_TRUE(walk.Advance(kStart + 40ms, p).empty());
  EXPECT_TRUE(walk.Advance(kStart + 999ms, p).empty());
  EXPECT_EQ(walk.Advance(kStart + 1s, p).size(), Walk::kAtOnce);
}

TEST(OverviewWalk, PassesOverASilentPupilAfterThreeSecondsAndBeginsRoundsAtMostOnceASecond) {
  Class room(2);
  Walk walk;
  const auto& p = room.pupils;
  walk.Advance(kStart, p);
  EXPECT_TRUE(walk.Delivered(p[0]));
  EXPECT_TRUE(walk.Overdue(kStart + 2999ms).empty());
  EXPECT_EQ(walk.Overdue(kStart + 3s), (std::vector<Walk::Pupil>{p[1]}));
  EXPECT_FALSE(walk.Delivered(p[1]));  // after it was told to stop
  // The round took 3 s: the next begins at once.
  EXPECT_EQ(walk.Advance(kStart + 3s, p).size(), 2u);
  walk.Delivered(p[0]);
  walk.Delivered(p[1]);
  // This one took 100 ms: the next waits for its second.
  EXPECT_TRUE(walk.Advance(kStart + 3100ms, p).empty());
  EXPECT_TRUE(walk.Advance(kStart + 3999ms, p).empty());
  EXPECT_EQ(walk.Advance(kStart + 4s, p).size(), 2u);
}

TEST(OverviewWalk, StopNamesTheOnesStillAskedAndForgottenPupilsAreAskedAgain) {
  Class room(5);
  Walk walk;
  const auto& p = room.pupils;
  walk.Advance(kStart, p);
  walk.Delivered(p[1]);
  walk.Forget(p[3]);  // its connection ended, or the viewer took it
  std::vector<Walk::Pupil> stopped = walk.Stop();
  std::sort(stopped.begin(), stopped.end());
  std::vector<Walk::Pupil> expected{p[0], p[2]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stopped, expected);
  EXPECT_TRUE(walk.Stop().empty());
  // Opened again, a new round begins from the top at once.
  EXPECT_EQ(walk.Advance(kStart + 50ms, p), (std::vector<Walk::Pupil>{p[0], p[1], p[2], p[3]}));

  // A pupil that went away frees its place; back again, it is asked in
  // this round still.
  Walk forgetting;
  forgetting.Advance(kStart, p);
  forgetting.Forget(p[0]);
  EXPECT_EQ(forgetting.Advance(kStart, {p[1], p[2], p[3], p[4]}), (std::vector<Walk::Pupil>{p[4]}));
  forgetting.Delivered(p[1]);
  EXPECT_EQ(forgetting.Advance(kStart, p), (std::vector<Walk::Pupil>{p[0]}));
}

TEST(OverviewWalk, PupilsWhoLeaveTheCandidatesAreNotAskedAndTheRoundStillEnds) {
  Class room(3);
  Walk walk;
  const auto& p = room.pupils;
  walk.Advance(kStart, {p[0]});
  walk.Delivered(p[0]);
  // p[1] and p[2] come online after the round began: asked in this round.
  EXPECT_EQ(walk.Advance(kStart + 10ms, p), (std::vector<Walk::Pupil>{p[1], p[2]}));
  walk.Delivered(p[1]);
  walk.Delivered(p[2]);
  EXPECT_TRUE(walk.Advance(kStart + 20ms, {}).empty());
  EXPECT_EQ(walk.Advance(kStart + 1s, {p[2]}), (std::vector<Walk::Pupil>{p[2]}));
}

TEST(OverviewLayout, FillsTheWindowWith16To10TilesThatStayInsideIt) {
  const int line = 16, bar = 17;
  for (int count : {1, 2, 3, 5, 7, 12, 24, 30, 31, 60, 100}) {
    for (auto [width, height] : {std::pair{860, 560}, {1280, 800}, {400, 300}, {1920, 1040}, {3000, 200}}) {
      SCOPED_TRACE(std::to_string(count) + " tiles in " + std::to_string(width) + "x" + std::to_string(height));
      const TileLayout layout = LayoutTiles(count, width, height, line, bar);
      EXPECT_EQ(layout.Rows, (count + layout.Columns - 1) / layout.Columns);
      EXPECT_EQ(layout.PictureHeight, layout.TileWidth * 10 / 16);
      EXPECT_EQ(layout.TileHeight, layout.PictureHeight + line + 2);
      const int usable = layout.Scrolls ? width - bar : width;
      int x = 0, y = 0;
      TileOrigin(layout, layout.Columns - 1, x, y);
      EXPECT_LE(x + layout.TileWidth, usable);
      EXPECT_GE(layout.Left, kTileGap);
      // Scrolling only when the tiles would drop below the readable width.
      if (layout.Scrolls) {
        EXPECT_GT(layout.ContentHeight, height);
      } else {
        EXPECT_LE(layout.ContentHeight, height);
        EXPECT_GE(layout.TileWidth, kMinTileWidth);
      }
      for (int i = 0; i < count; ++i) {
        TileOrigin(layout, i, x, y);
        ASSERT_EQ(TileAt(layout, count, x + layout.TileWidth - 1, y + layout.TileHeight - 1, 0), i);
      }
      EXPECT_EQ(TileAt(layout, count, layout.Left - 1, kTileGap, 0), -1);
    }
  }
  EXPECT_EQ(LayoutTiles(0, 800, 600, line, bar).Rows, 0);
}

TEST(OverviewLayout, TilesAreAsLargeAsTheWindowAllows) {
  // One pupil in a wide window: as high as the window, not as wide.
  const TileLayout one = LayoutTiles(1, 1000, 500, 16, 17);
  EXPECT_LE(one.TileHeight, 500 - 2 * kTileGap);
  EXPECT_GE(one.TileHeight, 500 - 2 * kTileGap - 1);  // the width's rounding
  EXPECT_EQ(one.Columns, 1);
  // 24 pupils on a 1280 x 800 window: 5 columns of 5 rows give 211 pixels,
  // 6 of 4 only 204 (too narrow for the width).
  const TileLayout class24 = LayoutTiles(24, 1280, 800, 16, 17);
  EXPECT_EQ(class24.Columns, 5);
  EXPECT_EQ(class24.TileWidth, 211);
  EXPECT_FALSE(class24.Scrolls);
  // 100 pupils on the same window scroll, with every column at least 160.
  const TileLayout class100 = LayoutTiles(100, 1280, 800, 16, 17);
  EXPECT_TRUE(class100.Scrolls);
  EXPECT_EQ(class100.Columns, (1280 - 17 - kTileGap) / (kMinTileWidth + kTileGap));
  EXPECT_GE(class100.TileWidth, kMinTileWidth);
  // The gap between tiles belongs to no tile, and scrolling moves the content.
  int x = 0, y = 0;
  TileOrigin(class100, 7, x, y);
  EXPECT_EQ(TileAt(class100, 100, x - 1, y, 0), -1);
  EXPECT_EQ(TileAt(class100, 100, x, y - 50, 50), 7);
}

TEST(OverviewLayout, AgesReadInTheirLargestWholeUnit) {
  const struct {
    long long seconds;
    AgeUnit unit;
    long long count;
  } cases[] = {{11, AgeUnit::Seconds, 11},  {59, AgeUnit::Seconds, 59},  {60, AgeUnit::Minutes, 1},
               {3599, AgeUnit::Minutes, 59}, {3600, AgeUnit::Hours, 1}, {90000, AgeUnit::Hours, 25}};
  for (const auto& c : cases) {
    const PictureAge age = AgeOf(c.seconds);
    EXPECT_EQ(age.Unit, c.unit) << c.seconds;
    EXPECT_EQ(age.Count, c.count) << c.seconds;
  }
}

TEST(TileDecode, TheSmallestScaleThatStillCoversTheFittedPicture) {
  const struct {
    int width, height, areaWidth, areaHeight, denominator;
  } cases[] = {
      {1920, 1080, 200, 125, 8},   // 240 x 135 covers 200 x 112
      {1920, 1080, 250, 156, 4},   // 240 would not cover 250
      {1920, 1080, 960, 600, 2},   {1920, 1080, 961, 600, 1}, {1920, 1080, 4000, 3000, 1},
      {1024, 768, 128, 100, 8},    // fitted 128 x 96; 1024 / 8 = 128
      {1023, 767, 128, 96, 8},     // rounded up: 128 x 96
      {100, 100, 200, 200, 1},     // never enlarged: the picture itself
      {1366, 768, 171, 96, 8},     // 171 x 96 from 1366 x 768, 171 = 1366 / 8 rounded up
  };
  for (const auto& c : cases)
    EXPECT_EQ(CoveringScaleDenominator(c.width, c.height, c.areaWidth, c.areaHeight), c.denominator)
        << c.width << "x" << c.height << " into " << c.areaWidth << "x" << c.areaHeight;
}

TEST(TileDecode, AFullScreenFrameBecomesAThumbnailOfItsColours) {
  // Left half red, right half blue, a 1920 x 1080 screen.
  agent::RgbImage screen{1920, 1080, {}};
  screen.Pixels.reserve(1920u * 1080u * 3u);
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x)
      screen.Pixels.insert(screen.Pixels.end(),
                           x < 960 ? std::initializer_list<std::uint8_t>{200, 30, 30} : std::initializer_list<std::uint8_t>{20, 40, 210});
  const std::string jpeg = agent::EncodeJpeg(screen, 85);
  const std::vector<unsigned char> bytes(jpeg.begin(), jpeg.end());
  TScreenJpeg decoder;
  gui::PixelBuffer decoded;
  decoder.DecodeToCover(bytes, decoded, 200, 125);
  EXPECT_EQ(decoded.Width(), 240);
  EXPECT_EQ(decoded.Height(), 135);
  gui::PixelBuffer tile;
  gui::ScaleDown(decoded.Row(0), decoded.Stride(), decoded.Width(), decoded.Height(), tile, 200, 112);
  ASSERT_EQ(tile.Width(), 200);
  ASSERT_EQ(tile.Height(), 112);
  const std::uint8_t* left = tile.Row(56) + 40 * 4;
  const std::uint8_t* right = tile.Row(56) + 160 * 4;
  EXPECT_NEAR(left[2], 200, 6);  // BGRX
  EXPECT_NEAR(left[0], 30, 6);
  EXPECT_NEAR(right[0], 210, 6);
  EXPECT_NEAR(right[2], 20, 6);
  // The next full-size decode is not affected by the scaled one.
  decoder.Decode(bytes, decoded);
  EXPECT_EQ(decoded.Width(), 1920);
  // A damaged frame is refused at a reduced scale too.
  std::vector<unsigned char> damaged(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
  EXPECT_THROW(decoder.DecodeToCover(damaged, decoded, 200, 125), EInvalidGraphic);
}

TEST(PictureScale, AveragesEachBlockAndNeverEnlarges) {
  // 4 x 2 pixels: blue values 0, 100, 200, 40 / 20, 120, 220, 60.
  gui::PixelBuffer source;
  source.SetSize(4, 2);
  const std::uint8_t blues[2][4] = {{0, 100, 200, 40}, {20, 120, 220, 60}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) source.Row(y)[x * 4] = blues[y][x];
  gui::PixelBuffer half;
  gui::ScaleDown(source.Row(0), source.Stride(), 4, 2, half, 2, 1);
  ASSERT_EQ(half.Width(), 2);
  EXPECT_EQ(half.Row(0)[0], 60);   // (0 + 100 + 20 + 120) / 4
  EXPECT_EQ(half.Row(0)[4], 130);  // (200 + 40 + 220 + 60) / 4
  // Three columns out of four: blocks of 1, 1 and 2 source columns.
  gui::PixelBuffer three;
  gui::ScaleDown(source.Row(0), source.Stride(), 4, 2, three, 3, 2);
  EXPECT_EQ(three.Row(0)[0], 0);
  EXPECT_EQ(three.Row(0)[4], 100);
  EXPECT_EQ(three.Row(0)[8], 120);
  gui::PixelBuffer larger;
  gui::ScaleDown(source.Row(0), source.Stride(), 4, 2, larger, 8, 8);
  EXPECT_EQ(larger.Width(), 4);
  EXPECT_EQ(larger.Height(), 2);
  EXPECT_EQ(larger.Row(1)[8], 220);
}

}  // namespace
