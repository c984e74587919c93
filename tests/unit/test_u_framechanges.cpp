#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "teacher/u_framechanges.h"

namespace {

// Rows of 32-bit pixels, all zero unless set.
struct Picture {
  int Width, Height;
  std::vector<std::uint8_t> Bytes;
  Picture(int width, int height) : Width(width), Height(height), Bytes(static_cast<size_t>(width) * height * 4) {}
  std::uint8_t* Row(int y) { return Bytes.data() + static_cast<size_t>(y) * Width * 4; }
  void Set(int x, int y, std::uint32_t pixel) { std::memcpy(Row(y) + x * 4, &pixel, 4); }
};

TEST(ChangedSpan, WholeBlocksOfSixteenFromTheFirstToTheLastDifferenceClippedToTheRow) {
  struct Case {
    const char* what;
    int width;
    std::vector<int> changed;  // columns that differ
    PixelSpan expected;
  };
  const Case cases[] = {
      {"nothing changed", 40, {}, {}},
      {"the first pixel", 40, {0}, {0, 16}},
      {"one pixel inside the second block", 40, {17}, {16, 32}},
      {"the last pixel of a row that ends mid-block", 37, {36}, {32, 37}},
      {"both ends: the whole row", 37, {0, 36}, {0, 37}},
      {"two blocks apart: everything between them", 80, {5, 70}, {0, 80}},
      {"a row narrower than a block", 5, {2}, {0, 5}},
  };
  for (const auto& c : cases) {
    Picture now(c.width, 1), before(c.width, 1);
    for (int x : c.changed) now.Set(x, 0, 0x00FF0000);
    EXPECT_EQ(ChangedSpan(now.Row(0), before.Row(0), c.width), c.expected) << c.what;
  }
}

TEST(ChangedSpan, OnlyTheUnusedByteDifferingStillCounts) {
  // The decoder leaves the fourth byte as it finds it; a difference there
  // costs a needless paint, never a missed one.
  Picture now(16, 1), before(16, 1);
  now.Row(0)[3] = 0xFF;
  EXPECT_EQ(ChangedSpan(now.Row(0), before.Row(0), 16), (PixelSpan{0, 16}));
}

TEST(FrameChanges, BandsTakeTheirWidestRowAndNeighboursJoin) {
  // 48 x 64 in bands of 16 rows: changes in bands 0 and 1 (joined), none in
  // band 2, one in band 3 (a new area).
  Picture now(48, 64), before(48, 64);
  now.Set(20, 3, 1);   // band 0: block 1
  now.Set(40, 12, 1);  // band 0: block 2, so band 0 spans 16..48
  now.Set(2, 17, 1);   // band 1: block 0
  now.Set(33, 60, 1);  // band 3: block 2
  FrameChanges changes;
  for (int top = 0; top < 64; top += 16)
    changes.CompareBand(now.Row(top), before.Row(top), 48 * 4, top, top + 16, 48);
  const std::vector<PictureArea> expected = {{0, 0, 48, 32}, {32, 48, 48, 64}};
  EXPECT_EQ(changes.Areas(), expected);

  changes.Clear();
  changes.CompareBand(before.Row(0), before.Row(0), 48 * 4, 0, 64, 48);
  EXPECT_TRUE(changes.Areas().empty()) << "an unchanged picture paints nothing";
}

}  // namespace
