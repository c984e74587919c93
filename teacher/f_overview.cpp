#include "teacher/f_overview.h"

#include <algorithm>
#include <cstring>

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

constexpr wchar_t kPrefix[] = L"Overview";
constexpr COLORREF kNoPicture = RGB(48, 48, 48);
constexpr COLORREF kNoPictureOffline = RGB(160, 160, 160);
constexpr COLORREF kFocusedLine = RGB(255, 251, 240);  // as the list's focused line
constexpr COLORREF kFocusFrame = RGB(255, 0, 255);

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
    SetOuterBounds(StoredBounds(*user, kPrefix, OuterBounds()));
    if (auto open = user->ReadInteger(std::wstring(kPrefix) + L"Open")) wasOpen_ = *open == 1;
  }
  KeepOnScreen(*this);
}

void TFOverview::WriteSettings() {
  auto user = RegistryKey::Create(HKEY_CURRENT_USER, kSettingsKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
  if (!user) return;
  // Opened again, it should not come back as an icon.
  const gui::WindowState state = State() == gui::WindowState::Minimized ? gui::WindowState::Normal : State();
  user->WriteInteger(std::wstring(kPrefix) + L"WindowState", static_cast<int>(state));
  StoreBounds(*user, kPrefix, OuterBounds());
  user->WriteInteger(std::wstring(kPrefix) + L"Open", open_ ? 1 : 0);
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
  StopWalk();
  // Shown again, it comes back as it was, but not as an icon.
  if (State() != gui::WindowState::Minimized) SetState(State());
}

void TFOverview::FormResize() {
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
  for (TComputer* computer : walk_.Overdue(now)) SendCommand(computer->Connection, L"SCSTOP", L"");
  AskNext(now);
  // The ages written on old pictures.
  if (now - agesPainted_ >= std::chrono::seconds(1)) {
    agesPainted_ = now;
    tiles_->Invalidate();
  }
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
    connection.ReadBytes(nullptr, count);
    return;
  }
  SendCommand(&connection, L"SCSTOP", L"");
  AskNext(Clock::now());
  ScreenStream.resize(count);
  connection.ReadBytes(reinterpret_cast<char*>(ScreenStream.data()), count);
  ScreenJpeg.DecodeToCover(ScreenStream, decoded_, layout_.TileWidth, layout_.PictureHeight);
  const gui::PictureRect fitted =
      gui::FitPicture(decoded_.Width(), decoded_.Height(), layout_.TileWidth, layout_.PictureHeight);
  Tile& tile = pictures_[&computer];
  gui::ScaleDown(decoded_.Row(0), decoded_.Stride(), decoded_.Width(), decoded_.Height(), tile.Picture, fitted.Width,
                 fitted.Height);
  tile.Taken = Clock::now();
  const int index = FVelmoraTeacher->IndexOfComputer(computer);
  if (index < 0) return;
  int x = 0, y = 0;
  TileOrigin(layout_, index, x, y);
  tiles_->InvalidateContent({x, y, x + layout_.TileWidth, y + layout_.TileHeight});
}

void TFOverview::ViewerTakes(TComputer& computer) { walk_.Forget(&computer); }

void TFOverview::ConnectionEnded(TComputer& computer) { walk_.Forget(&computer); }

void TFOverview::ComputerRemoved(TComputer& computer) {
  walk_.Forget(&computer);
  pictures_.erase(&computer);
}

void TFOverview::Refresh() {
  if (!Showing()) return;
  Layout();
  tiles_->Invalidate();
}

void TFOverview::Layout() {
  if (!tiles_ || !FVelmoraTeacher) return;
  // The list's line height: the same line under each tile.
  const int lineHeight = tiles_->Font().Height + 3;
  const TileLayout layout = LayoutTiles(FVelmoraTeacher->ComputerCount(), tiles_->Width(), tiles_->Height(), lineHeight,
                                        GetSystemMetrics(SM_CXVSCROLL));
  if (layout == layout_) return;
  layout_ = layout;
  tiles_->SetContentHeight(layout_.ContentHeight);
}

int TFOverview::TileIndexAt(int x, int y) const {
  return FVelmoraTeacher ? TileAt(layout_, FVelmoraTeacher->ComputerCount(), x, y, 0) : -1;
}

void TFOverview::PaintTiles(HDC dc, const RECT& area, int scrollTop) {
  if (!FVelmoraTeacher || layout_.TileWidth <= 0) return;
  const int count = FVelmoraTeacher->ComputerCount();
  const TComputer* focused = FVelmoraTeacher->FocusedComputer();
  const Clock::time_point now = Clock::now();
  const int pitch = layout_.TileHeight + kTileGap;
  const int firstRow = std::max(0, static_cast<int>(area.top + scrollTop - kTileGap) / pitch);
  const int lastRow = std::min(layout_.Rows - 1, static_cast<int>(area.bottom + scrollTop) / pitch);
  SetBkMode(dc, OPAQUE);
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 0; column < layout_.Columns; ++column) {
      const int index = row * layout_.Columns + column;
      if (index >= count) return;
      int x = 0, y = 0;
      TileOrigin(layout_, index, x, y);
      y -= scrollTop;
      const RECT tile{x, y, x + layout_.TileWidth, y + layout_.TileHeight};
      RECT visible;
      if (!IntersectRect(&visible, &tile, &area)) continue;
      PaintTile(dc, index, x, y, &FVelmoraTeacher->ComputerAt(index) == focused, now);
    }
  }
}

// The picture above, fitted with its aspect ratio kept; the list's line for
// the pupil below, in the same colours and with the same frame when it is
// the focused line.
void TFOverview::PaintTile(HDC dc, int index, int x, int y, bool focused, Clock::time_point now) {
  const TComputer& computer = FVelmoraTeacher->ComputerAt(index);
  const bool online = IsOnline(computer);
  const RECT picture{x, y, x + layout_.TileWidth, y + layout_.PictureHeight};
  const auto found = pictures_.find(&computer);
  const bool hasPicture = found != pictures_.end() && !found->second.Picture.Empty();
  Fill(dc, picture, online || hasPicture ? kNoPicture : kNoPictureOffline);
  if (hasPicture) {
    PaintPicture(dc, found->second, !online, x, y);
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - found->second.Taken).count();
    if (age > kCurrentPictureSeconds) {
      const std::wstring text = AgeText(age);
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      const RECT box{x, picture.bottom - size.cy - 4, std::min<LONG>(picture.right, x + size.cx + 8), picture.bottom};
      SetBkColor(dc, RGB(0, 0, 0));
      SetTextColor(dc, RGB(255, 255, 255));
      ExtTextOutW(dc, x + 4, box.top + 2, ETO_OPAQUE | ETO_CLIPPED, &box, text.c_str(), static_cast<UINT>(text.size()),
                  nullptr);
    }
  }
  RECT line{x, picture.bottom, x + layout_.TileWidth, y + layout_.TileHeight};
  const COLORREF background = focused ? kFocusedLine : GetSysColor(COLOR_WINDOW);
  Fill(dc, line, background);
  SetTextColor(dc, ComputerLineColour(computer));
  SetBkColor(dc, background);
  const std::wstring text = ComputerLineText(computer);
  line.left += 3;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (focused) {
    HBRUSH frame = CreateSolidBrush(kFocusFrame);
    const RECT whole{x, y, x + layout_.TileWidth, y + layout_.TileHeight};
    FrameRect(dc, &whole, frame);
    DeleteObject(frame);
  }
}

void TFOverview::PaintPicture(HDC dc, const Tile& tile, bool faded, int x, int y) {
  const gui::Bitmap* source = &tile.Picture;
  const int width = source->Width(), height = source->Height();
  if (faded) {
    faded_.SetSize(width, height);
    for (int row = 0; row < height; ++row) std::memcpy(faded_.Row(row), source->Row(row), source->Stride());
    gui::Fade(faded_, width, height);
    source = &faded_;
  }
  const gui::PictureRect at = gui::FitPicture(width, height, layout_.TileWidth, layout_.PictureHeight);
  if (at.Width == width && at.Height == height) {
    BitBlt(dc, x + at.Left, y + at.Top, width, height, source->Dc(), 0, 0, SRCCOPY);
  } else {
    // The tile has become smaller since the picture came; the next one fits.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, x + at.Left, y + at.Top, at.Width, at.Height, source->Dc(), 0, 0, width, height, SRCCOPY);
  }
}
