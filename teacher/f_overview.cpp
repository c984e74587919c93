/*
 * Keeps one tile per roster entry and fills the tiles by a walk. While the window is shown and not
 * minimised, the timer and each arriving frame ask the next online pupils for a stream with
 * SCSTART. The first frame a pupil sends is kept in its tile and answered at once with SCSTOP.
 * Tiles are drawn off screen, and a tile is drawn again only when its TileLook differs from the
 * one last painted. The window is created on first use, and its place and open state are kept in
 * the user's registry settings.
 */
#include "teacher/f_overview.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "gui/dpi.h"
#include "gui/picture_fit.h"
#include "shared/tqformat.h"
#include "shared/tqregistry.h"
#include "shared/tqres.h"
#include "teacher/f_remotedesktop.h"
#include "teacher/f_velmorateacher.h"
#include "teacher/u_computerline.h"
#include "teacher/u_connection.h"
#include "teacher/u_placement.h"
#include "teacher/u_screen.h"
#include "teacher/u_storedplacement.h"
#include "teacher/u_strings.h"

TFOverview* FOverview = nullptr;

namespace {

// Prefix of the registry value names for the window's state and bounds; the open flag has a name
// of its own.
constexpr wchar_t kPrefix[] = L"Overview";
constexpr wchar_t kOpenValue[] = L"OverviewOpen";
std::unique_ptr<TFOverview> overview;
// Used for the picture area of an online pupil with no picture, and behind any picture; the
// lighter colour below marks an offline pupil with no picture.
constexpr COLORREF kNoPicture = RGB(48, 48, 48);
constexpr COLORREF kNoPictureOffline = RGB(160, 160, 160);
constexpr COLORREF kFocusedLine = RGB(255, 251, 240);  // as the list's focused line
constexpr COLORREF kFocusFrame = RGB(255, 0, 255);

// Paints the rectangle in one colour through an opaque ExtTextOutW with no text, and leaves that
// colour as the device context's background colour.
void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

std::wstring AgeText(long long seconds) {
  const PictureAge age = AgeOf(seconds);
  const int format = age.Unit == AgeUnit::Seconds   ? kStrAgeSeconds
                     : age.Unit == AgeUnit::Minutes ? kStrAgeMinutes
                                                    : kStrAgeHours;
  return FormatText(ResString(format), {std::to_wstring(age.Count)});
}

}  // namespace

TFOverview::TFOverview() : gui::Form(L"TFOverview") {
  OnCreate = [this] { FormCreate(); };
  OnClose = [this] { FormClose(); };
  OnResize = [this] { FormResize(); };
  // On each show the layout is taken again and the first pupils are asked at once, without waiting
  // for the timer's first tick.
  OnShow = [this] {
    Layout();
    Get<gui::Timer>(L"TWalk").SetEnabled(true);
    AskNext(Clock::now());
  };
  // The main window's short-cuts work here too: the teacher need not go
  // back to the list to lock the class or open a pupil's screen.
  OnShortCut = [](UINT key, UINT modifiers) { return FVelmoraTeacher && FVelmoraTeacher->RunShortCut(key, modifiers); };
}

void TFOverview::FormCreate() {
  tiles_ = &Get<gui::ScrollingPaintBox>(L"PBTiles");
  tiles_->OnPaint = [this](HDC dc, const RECT& area, int scrollTop) { PaintTiles(dc, area, scrollTop); };
  tiles_->OnMouseDown = [this](int x, int y) {
    const int index = TileIndexAt(x, y);
    if (index >= 0) FVelmoraTeacher->FocusComputer(index);
  };
  // Focuses first, so the list's focus is on the double-clicked pupil when the viewer action runs.
  tiles_->OnDoubleClick = [this](int x, int y) {
    const int index = TileIndexAt(x, y);
    if (index < 0) return;
    FVelmoraTeacher->FocusComputer(index);
    FVelmoraTeacher->Get<gui::Action>(L"ARemoteDesktop").Execute();
  };
  Get<gui::Timer>(L"TWalk").OnTimer = [this] { TWalkTimer(); };
  ReadSettings();
}

void TFOverview::ReadSettings() {
  if (auto user = RegistryKey::Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ)) {
    if (auto state = user->ReadInteger(std::wstring(kPrefix) + L"WindowState"))
      SetState(static_cast<gui::WindowState>(SanitizedWindowState(*state)));
    SetOuterBounds(StoredBounds(*user, kPrefix, OuterBounds(), CurrentDpi()));
  }
  KeepOnScreen(*this);
}

void TFOverview::WriteSettings() {
  auto user = RegistryKey::Create(HKEY_CURRENT_USER, kSettingsKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
  if (!user) return;
  // Opened again, it should not come back as an icon.
  const gui::WindowState state = State() == gui::WindowState::Minimized ? gui::WindowState::Normal : State();
  user->WriteInteger(std::wstring(kPrefix) + L"WindowState", static_cast<int>(state));
  StoreBounds(*user, kPrefix, OuterBounds(), CurrentDpi());
  // Read back by OverviewWasOpen at the next start.
  user->WriteInteger(kOpenValue, open_ ? 1 : 0);
}

void OpenOverview() {
  // The first call creates the window, with the main window's handle as its owner; FOverview is
  // set only after Create.
  if (!overview) {
    overview = std::make_unique<TFOverview>();
    overview->Create(FVelmoraTeacher->Handle());
    FOverview = overview.get();
  }
  overview->Open();
}

bool OverviewWasOpen() {
  auto user = RegistryKey::Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ);
  // Only a stored 1 counts; a missing key or value reads as closed.
  return user && user->ReadInteger(kOpenValue) == 1;
}

void DestroyOverview() {
  // Cleared before the window is destroyed, so code that reaches the window through FOverview
  // during destruction finds none.
  FOverview = nullptr;
  overview.reset();
}

void TFOverview::Open() {
  open_ = true;
  if (!Showing()) Show();
  else if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
  SetForegroundWindow(Handle());
}

void TFOverview::FormClose() {
  open_ = false;
  Get<gui::Timer>(L"TWalk").SetEnabled(false);
  // Each pupil that walk_.Stop() returns is sent SCSTOP, so no stream outlives the window.
  StopWalk();
  // Shown again, it comes back as it was, but not as an icon.
  if (State() != gui::WindowState::Minimized) SetState(State());
}

void TFOverview::FormResize() {
  // If the window is no longer walking after a resize, the pupils it asked are told to stop.
  if (!Walking()) StopWalk();
  Layout();
}

bool TFOverview::Walking() const { return Handle() && IsWindowVisible(Handle()) && !IsIconic(Handle()); }

void TFOverview::TWalkTimer() {
  if (!Walking()) {
    StopWalk();
    return;
  }
  const Clock::time_point now = Clock::now();
  // Pupils whose frame is overdue are told to stop, so the walk can move on to the next ones.
  for (TComputer* computer : walk_.Overdue(now)) SendCommand(computer->Connection, L"SCSTOP", L"");
  AskNext(now);
  // The ages shown on pictures change with time, so the tiles in view are compared on every tick.
  RepaintChangedTiles();
}

// The online pupils in list order, but not one whose stream the viewer has
// or has asked for.
void TFOverview::AskNext(Clock::time_point now) {
  if (!FVelmoraTeacher || !Walking()) return;
  const TComputer* viewed = FRemoteDesktop ? FRemoteDesktop->ViewedComputer : nullptr;
  std::vector<TComputer*> candidates;
  for (int i = 0; i < FVelmoraTeacher->ComputerCount(); ++i) {
    TComputer& computer = FVelmoraTeacher->ComputerAt(i);
    const TContextExt* context = ContextOf(computer.Connection);
    if (context && !context->ViewerAsked && &computer != viewed) candidates.push_back(&computer);
  }
  for (TComputer* computer : walk_.Advance(now, candidates)) {
    // The flag is set before the command goes out, so it is in place when the pupil answers. A
    // failed send is forgotten, so the walk does not wait for it.
    ContextOf(computer->Connection)->OverviewStream = true;
    if (!SendCommand(computer->Connection, L"SCSTART", L"")) walk_.Forget(computer);
  }
}

void TFOverview::StopWalk() {
  for (TComputer* computer : walk_.Stop()) SendCommand(computer->Connection, L"SCSTOP", L"");
}

void TFOverview::ShowTileFrame(TComputer& computer, net::TcpConnection& connection, std::int64_t byteCount) {
  const size_t count = static_cast<size_t>(byteCount);
  // A frame sent before the pupil heard "SCSTOP" only has to leave the
  // connection: the walk has what it asked for.
  if (!walk_.Delivered(&computer) || layout_.TileWidth <= 0) {
    // The bytes are read even when discarded, so the connection's next message starts where it
    // should.
    connection.ReadBytes(nullptr, count);
    return;
  }
  // One frame per turn: the pupil is stopped and the next pupils are asked before this frame is
  // read and decoded.
  SendCommand(&connection, L"SCSTOP", L"");
  AskNext(Clock::now());
  ScreenStream.resize(count);
  connection.ReadBytes(reinterpret_cast<char*>(ScreenStream.data()), count);
  // The frame is decoded at a reduced scale that still covers the tile, then fitted with its
  // aspect ratio kept. A 1920 by 1080 frame in a 200 by 150 picture area is limited by width and
  // fits at about 200 by 112.
  ScreenJpeg.DecodeToCover(ScreenStream, decoded_, layout_.TileWidth, layout_.PictureHeight);
  const gui::PictureRect fitted =
      gui::FitPicture(decoded_.Width(), decoded_.Height(), layout_.TileWidth, layout_.PictureHeight);
  Tile& tile = pictures_[&computer];
  gui::ScaleDown(decoded_.Row(0), decoded_.Stride(), decoded_.Width(), decoded_.Height(), tile.Picture, fitted.Width,
                 fitted.Height);
  tile.Taken = Clock::now();
  // -1 when the entry is no longer in the list; nothing is invalidated then.
  const int index = FVelmoraTeacher->IndexOfComputer(computer);
  if (index >= 0) tiles_->InvalidateContent(TileRect(index));
}

void TFOverview::ViewerTakes(TComputer& computer) { walk_.Forget(&computer); }

void TFOverview::ConnectionEnded(TComputer& computer) { walk_.Forget(&computer); }

void TFOverview::ComputerRemoved(TComputer& computer) {
  walk_.Forget(&computer);
  // No tile stays keyed by the deleted entry's address.
  pictures_.erase(&computer);
}

// The list is refreshed on every keep-alive and on every change of every
// entry: the tiles compare what they show on the walk's next turn instead,
// and only those that changed are painted again.
void TFOverview::Refresh() {
  // A hidden window is laid out again by OnShow.
  if (Showing()) Layout();
}

void TFOverview::Layout() {
  if (!tiles_ || !FVelmoraTeacher) return;
  // The list's line height: the same line under each tile.
  const int lineHeight = tiles_->Scaled(tiles_->Font().Height + 3);
  const TileLayout layout =
      LayoutTiles(FVelmoraTeacher->ComputerCount(), tiles_->Width(), tiles_->Height(), lineHeight,
                  gui::SystemMetricForDpi(SM_CXVSCROLL, Dpi()), {Scaled(kTileGap), Scaled(kMinTileWidth)});
  // An unchanged layout leaves the content height and its scrolling alone.
  if (layout == layout_) return;
  layout_ = layout;
  tiles_->SetContentHeight(layout_.ContentHeight);
}

int TFOverview::TileIndexAt(int x, int y) const {
  return FVelmoraTeacher ? TileAt(layout_, FVelmoraTeacher->ComputerCount(), x, y, 0) : -1;
}

TFOverview::TileLook TFOverview::LookOf(int index, const Tile& tile, const TComputer* focused,
                                       Clock::time_point now) const {
  const TComputer& computer = FVelmoraTeacher->ComputerAt(index);
  TileLook look{index, ComputerLineText(computer), {}, ComputerLineColour(computer), IsOnline(computer),
                focused == &computer};
  if (!tile.Picture.Empty()) {
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - tile.Taken).count();
    // A picture no older than kCurrentPictureSeconds carries no age label.
    if (age > kCurrentPictureSeconds) look.Age = AgeText(age);
  }
  return look;
}

RECT TFOverview::TileRect(int index) const {
  int x = 0, y = 0;
  TileOrigin(layout_, index, x, y);
  return {x, y, x + layout_.TileWidth, y + layout_.TileHeight};
}

// With tiles 100 high and a gap of 10, the pitch is 110. The heights 0 to 250 give rows 0 to 2 in
// a layout of at least three rows, and with 4 columns the range [0, 12), cut to the number of
// entries. Before any layout the range is empty.
std::pair<int, int> TFOverview::TilesOfRows(int top, int bottom) const {
  if (!FVelmoraTeacher || layout_.TileWidth <= 0) return {0, 0};
  const int pitch = layout_.TileHeight + layout_.Gap;
  const int firstRow = std::max(0, (top - layout_.Gap) / pitch);
  const int lastRow = std::min(layout_.Rows - 1, bottom / pitch);
  return {firstRow * layout_.Columns, std::min(FVelmoraTeacher->ComputerCount(), (lastRow + 1) * layout_.Columns)};
}

// Only the tiles in view: the others are painted when they scroll in.
void TFOverview::RepaintChangedTiles() {
  const auto [first, last] = TilesOfRows(tiles_->ScrollTop(), tiles_->ScrollTop() + tiles_->Height());
  if (first >= last) return;
  const Clock::time_point now = Clock::now();
  const TComputer* focused = FVelmoraTeacher->FocusedComputer();
  for (int index = first; index < last; ++index) {
    const Tile& tile = pictures_[&FVelmoraTeacher->ComputerAt(index)];
    // A tile that operator[] makes here has Index -1 in its painted look, which never matches, so
    // it is painted on the first pass.
    if (!(LookOf(index, tile, focused, now) == tile.Painted)) tiles_->InvalidateContent(TileRect(index));
  }
}

void TFOverview::PaintTiles(HDC dc, const RECT& area, int scrollTop) {
  std::vector<std::pair<int, RECT>> shown;  // the tiles in the area, on the client
  const auto [first, last] = TilesOfRows(area.top + scrollTop, area.bottom + scrollTop);
  for (int index = first; index < last; ++index) {
    RECT tile = TileRect(index), visible;
    OffsetRect(&tile, 0, -scrollTop);
    if (IntersectRect(&visible, &tile, &area)) shown.emplace_back(index, tile);
  }
  // The background around the tiles, without touching them.
  for (const auto& [index, tile] : shown) ExcludeClipRect(dc, tile.left, tile.top, tile.right, tile.bottom);
  Fill(dc, area, tiles_->Color());
  // The clip is reset before the tiles are copied in, or their own rectangles would stay excluded.
  SelectClipRgn(dc, nullptr);
  if (shown.empty()) return;
  const Clock::time_point now = Clock::now();
  const TComputer* focused = FVelmoraTeacher->FocusedComputer();
  for (const auto& [index, tile] : shown) PaintTile(dc, index, tile.left, tile.top, focused, now);
}

// The picture above, fitted with its aspect ratio kept; the list's line for
// the pupil below, in the same colours and with the same frame when it is
// the focused line. Drawn off screen and copied whole.
void TFOverview::PaintTile(HDC dc, int index, int x, int y, const TComputer* focused, Clock::time_point now) {
  Tile& tile = pictures_[&FVelmoraTeacher->ComputerAt(index)];
  // The look is stored as painted, for RepaintChangedTiles to compare with.
  tile.Painted = LookOf(index, tile, focused, now);
  const TileLook& look = tile.Painted;
  const int width = layout_.TileWidth, height = layout_.TileHeight;
  canvas_.SetSize(width, height);
  HDC canvas = canvas_.Dc();
  SelectObject(canvas, tiles_->FontHandle());
  const RECT picture{0, 0, width, layout_.PictureHeight};
  const bool hasPicture = !tile.Picture.Empty();
  // An online pupil with no picture yet, or any pupil with a picture, gets the dark colour.
  Fill(canvas, picture, look.Online || hasPicture ? kNoPicture : kNoPictureOffline);
  if (hasPicture) PaintPicture(canvas, tile, !look.Online);
  if (!look.Age.empty()) {
    SIZE size{};
    GetTextExtentPoint32W(canvas, look.Age.c_str(), static_cast<int>(look.Age.size()), &size);
    const int pad = Scaled(2);
    // The box sits in the picture's lower left corner: the text's height plus a pad above and
    // below, and its width plus two pads on each side, never wider than the tile.
    const RECT box{0, picture.bottom - size.cy - 2 * pad, std::min<LONG>(width, size.cx + 4 * pad), picture.bottom};
    SetBkColor(canvas, RGB(0, 0, 0));
    SetTextColor(canvas, RGB(255, 255, 255));
    ExtTextOutW(canvas, 2 * pad, box.top + pad, ETO_OPAQUE | ETO_CLIPPED, &box, look.Age.c_str(),
                static_cast<UINT>(look.Age.size()), nullptr);
  }
  RECT line{0, picture.bottom, width, height};
  const COLORREF background = look.Focused ? kFocusedLine : GetSysColor(COLOR_WINDOW);
  Fill(canvas, line, background);
  SetTextColor(canvas, look.Colour);
  SetBkMode(canvas, TRANSPARENT);
  line.left += Scaled(3);
  DrawTextW(canvas, look.Line.c_str(), static_cast<int>(look.Line.size()), &line,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (look.Focused) {
    HBRUSH frame = CreateSolidBrush(kFocusFrame);
    const RECT whole{0, 0, width, height};
    FrameRect(canvas, &whole, frame);
    DeleteObject(frame);
  }
  BitBlt(dc, x, y, width, height, canvas, 0, 0, SRCCOPY);
}

void TFOverview::PaintPicture(HDC dc, const Tile& tile, bool faded) {
  const gui::Bitmap* source = &tile.Picture;
  const int width = source->Width(), height = source->Height();
  if (faded) {
    faded_.SetSize(width, height);
    // The stored picture is copied rather than faded in place, so it shows in full again once the
    // pupil is back online.
    for (int row = 0; row < height; ++row) std::memcpy(faded_.Row(row), source->Row(row), source->Stride());
    gui::Fade(faded_, width, height);
    source = &faded_;
  }
  // Scaled only when the tile has become smaller since the picture came;
  // the next one fits.
  const gui::PictureRect at = gui::FitPicture(width, height, layout_.TileWidth, layout_.PictureHeight);
  source->Draw(dc, at.Left, at.Top, at.Width, at.Height);
}
