// The classroom overview: one tile per roster entry, in the list's order,
// with the latest picture of the pupil's screen and the list's own line for
// it. While the window is shown, the pupils are asked for a picture a few
// at a time (TOverviewWalk), so the network carries about as much for a
// large class as for a small one. Clicking a tile focuses the pupil in the
// list; a double click opens the viewer on it.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "gui/bitmap.h"
#include "gui/form.h"
#include "gui/picture_scale.h"
#include "gui/scrolling_paint_box.h"
#include "net/tcp_connection.h"
#include "teacher/u_overviewlayout.h"
#include "teacher/u_overviewwalk.h"
#include "teacher/u_roster.h"

class TFOverview : public gui::Form {
 public:
  TFOverview();

  // Shows the window, or brings it to the front when it is shown already.
  void Open();
  // Where it is and whether it is open, for the next start.
  void WriteSettings();

  // A frame from a pupil whose stream the overview asked for: read off the
  // connection here on the main thread (the connection's thread waits),
  // and shown in the pupil's tile when the walk was waiting for it. Raises
  // like the viewer's frame routine; the tile then keeps its last picture.
  void ShowTileFrame(TComputer& computer, net::TcpConnection& connection, std::int64_t byteCount);
  // The teacher opens the viewer on the pupil: from now on its stream is
  // the viewer's, and the walk leaves it alone.
  void ViewerTakes(TComputer& computer);
  // The entry's connection ended or was replaced: a request on it is void.
  void ConnectionEnded(TComputer& computer);
  // Before the entry is deleted.
  void ComputerRemoved(TComputer& computer);
  // The list changed (entries, their states or the focus).
  void Refresh();

 private:
  using Clock = TOverviewWalk::Clock;
  // What a tile shows besides its picture: when any of it changes, the tile
  // is painted again.
  struct TileLook {
    int Index = -1;
    std::wstring Line, Age;
    COLORREF Colour = 0;
    bool Online = false, Focused = false;
    bool operator==(const TileLook&) const = default;
  };
  struct Tile {
    gui::Bitmap Picture;  // the frame fitted into the tile when it came
    Clock::time_point Taken{};
    TileLook Painted;
  };

  void FormCreate();
  void FormClose();
  void FormResize();
  void TWalkTimer();
  void ReadSettings();
  bool Walking() const;  // shown and not minimised, also as its owner is
  void AskNext(Clock::time_point now);
  void StopWalk();
  void Layout();
  TileLook LookOf(int index, const Tile& tile, const TComputer* focused, Clock::time_point now) const;
  RECT TileRect(int index) const;  // in the content's coordinates
  // The tiles of the rows between two heights of the content: [first, last).
  std::pair<int, int> TilesOfRows(int top, int bottom) const;
  void RepaintChangedTiles();
  void PaintTiles(HDC dc, const RECT& area, int scrollTop);
  void PaintTile(HDC dc, int index, int x, int y, const TComputer* focused, Clock::time_point now);
  void PaintPicture(HDC dc, const Tile& tile, bool faded);
  int TileIndexAt(int x, int y) const;

  gui::ScrollingPaintBox* tiles_ = nullptr;
  std::unordered_map<const TComputer*, Tile> pictures_;
  TOverviewWalk walk_;
  TileLayout layout_;
  gui::PixelBuffer decoded_;  // a frame at its reduced scale, on its way into a tile
  gui::Bitmap faded_;         // an offline pupil's picture as it is painted
  gui::Bitmap canvas_;        // a tile drawn off screen
  bool open_ = false;
};

// The overview of this run, once the teacher has opened it: a console whose
// teacher never looks at it pays nothing for it at start.
extern TFOverview* FOverview;
// Makes the window on first use (owned by the main window), then opens it.
void OpenOverview();
// Whether this user had it open when the console last ended.
bool OverviewWasOpen();
// At the end of the program, before the main window goes.
void DestroyOverview();
