/*
 * Computes the overview's tile grid. LayoutTiles tries every column count from 1 to the tile count
 * and keeps the one giving the widest tile that fits both width and height. If even that is below
 * the minimum, it fits as many minimum-width columns as the width beside a scroll bar allows, and
 * the rows scroll. Arranged fills in the derived sizes and centring. TileOrigin and TileAt map
 * between indexes and content points with the same gap arithmetic, so all three must stay in step.
 */
#include "teacher/u_overviewlayout.h"

#include <algorithm>

namespace {

// 16:10 in integers, rounded down: width 160 gives 100.
int PictureHeightOf(int width) { return width * 10 / 16; }

// The line below the picture, with a pixel of air above and below.
int LineBand(int lineHeight) { return lineHeight + 2; }

TileLayout Arranged(int count, int columns, int width, int areaWidth, int lineHeight, int gap) {
  TileLayout layout;
  layout.Gap = gap;
  layout.Columns = columns;
  // Rounded up: 10 tiles in 4 columns make 3 rows.
  layout.Rows = (count + columns - 1) / columns;
  layout.TileWidth = width;
  layout.PictureHeight = PictureHeightOf(width);
  layout.TileHeight = layout.PictureHeight + LineBand(lineHeight);
  // Centres the grid, but never closer than one gap to the left edge.
  layout.Left = std::max(gap, (areaWidth - (columns * width + (columns - 1) * gap)) / 2);
  layout.ContentHeight = layout.Rows * layout.TileHeight + (layout.Rows + 1) * gap;
  return layout;
}

}  // namespace

TileLayout LayoutTiles(int count, int areaWidth, int areaHeight, int lineHeight, int scrollBarWidth,
                       const TileSpacing& spacing) {
  if (count <= 0) return {};
  const int gap = spacing.Gap, minWidth = spacing.MinTileWidth;
  int bestColumns = 1, bestWidth = -1;
  for (int columns = 1; columns <= count; ++columns) {
    const int rows = (count + columns - 1) / columns;
    // Width left after columns + 1 gaps, split evenly: area 1000, gap 8 and 3 columns give (1000 -
    // 32) / 3 = 322.
    const int byWidth = (areaWidth - (columns + 1) * gap) / columns;
    // The height each row leaves for the picture after gaps and the text line, turned into the
    // width of a 16:10 picture of that height.
    const int pictureRoom = (areaHeight - (rows + 1) * gap) / rows - LineBand(lineHeight);
    const int byHeight = pictureRoom * 16 / 10;
    const int width = std::min(byWidth, byHeight);
    // Strictly greater, so on a tie the fewer columns win.
    if (width > bestWidth) {
      bestWidth = width;
      bestColumns = columns;
    }
  }
  if (bestWidth >= minWidth) return Arranged(count, bestColumns, bestWidth, areaWidth, lineHeight, gap);
  // Too many to fit at the smallest readable size: as many columns of at
  // least that width as the width holds, and the rows scroll.
  const int width = std::max(1, areaWidth - scrollBarWidth);
  // Width 1000, gap 8 and minimum 160 give (1000 - 8) / 168 = 5 columns, clamped to between 1 and
  // the tile count.
  const int columns = std::clamp((width - gap) / (minWidth + gap), 1, count);
  const int tileWidth = std::max(1, (width - (columns + 1) * gap) / columns);
  TileLayout layout = Arranged(count, columns, tileWidth, width, lineHeight, gap);
  // A few tiles can still fit without scrolling even on this path.
  layout.Scrolls = layout.ContentHeight > areaHeight;
  return layout;
}

void TileOrigin(const TileLayout& layout, int index, int& x, int& y) {
  const int gap = layout.Gap;
  x = layout.Left + (index % layout.Columns) * (layout.TileWidth + gap);
  y = gap + (index / layout.Columns) * (layout.TileHeight + gap);
}

int TileAt(const TileLayout& layout, int count, int x, int y, int scrollTop) {
  if (layout.TileWidth <= 0) return -1;
  const int gap = layout.Gap;
  // Turns the window point into a content point.
  y += scrollTop;
  const int column = (x - layout.Left) / (layout.TileWidth + gap);
  const int row = (y - gap) / (layout.TileHeight + gap);
  // Checked after dividing because division truncates toward zero: a point just left of or above
  // the grid would otherwise land in column or row 0.
  if (x < layout.Left || y < gap || column >= layout.Columns) return -1;
  const int index = row * layout.Columns + column;
  if (index >= count) return -1;
  int left = 0, top = 0;
  TileOrigin(layout, index, left, top);
  // The gaps between tiles belong to none.
  return x < left + layout.TileWidth && y < top + layout.TileHeight ? index : -1;
}

PictureAge AgeOf(long long seconds) {
  // Counts round down: 119 seconds is 1 minute.
  if (seconds < 60) return {AgeUnit::Seconds, seconds};
  if (seconds < 3600) return {AgeUnit::Minutes, seconds / 60};
  return {AgeUnit::Hours, seconds / 3600};
}
