// How the classroom overview arranges its tiles: one per roster entry, in
// rows, each a 16:10 picture area with the pupil's line of text below it,
// as large as the window allows. Only when a tile would become narrower
// than kMinTileWidth do the tiles keep that width and the rows scroll.
// Portable, pure.
#pragma once
#include <string>

struct TileLayout {
  int Columns = 1;
  int Rows = 0;
  int TileWidth = 0;      // the picture area's width and the tile's
  int PictureHeight = 0;  // 10/16 of the width
  int TileHeight = 0;     // the picture and the line below it
  int Left = 0;           // of the first column: the grid is centred
  int ContentHeight = 0;  // of every row with its gaps
  bool Scrolls = false;
  int Gap = 0;  // between tiles and around them
  bool operator==(const TileLayout&) const = default;
};

// In pixels at 96 DPI; a window at another scale passes them scaled.
inline constexpr int kMinTileWidth = 160;
inline constexpr int kTileGap = 8;
struct TileSpacing {
  int Gap = kTileGap;
  int MinTileWidth = kMinTileWidth;
};

// areaWidth and areaHeight: the client area without a scroll bar;
// scrollBarWidth is what a scroll bar would take of the width.
TileLayout LayoutTiles(int count, int areaWidth, int areaHeight, int lineHeight, int scrollBarWidth,
                       const TileSpacing& spacing = {});

// The tile under a point of the content (scrolled by scrollTop), or -1.
int TileAt(const TileLayout& layout, int count, int x, int y, int scrollTop);
// The top left corner of tile index within the content.
void TileOrigin(const TileLayout& layout, int index, int& x, int& y);

// How old a picture is, in the unit a teacher reads at a glance: seconds
// below a minute, minutes below an hour, then hours.
enum class AgeUnit { Seconds, Minutes, Hours };
struct PictureAge {
  AgeUnit Unit;
  long long Count;
};
// Pictures up to this age are current and say nothing.
inline constexpr long long kCurrentPictureSeconds = 10;
PictureAge AgeOf(long long seconds);
