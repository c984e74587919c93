#include "teacher/f_remotedesktop.h"

#include "gui/application.h"
#include "teacher/u_connection.h"
#include "teacher/u_screen.h"
#include "teacher/u_viewerplacement.h"

TFRemoteDesktop* FRemoteDesktop = nullptr;

TFRemoteDesktop::TFRemoteDesktop() : gui::Form(L"TFRemoteDesktop") {
  OnCreate = [this] { FormCreate(); };
  OnClose = [this] { FormClose(); };
  OnShortCut = [this](UINT key, UINT modifiers) { return FormShortCut(key, modifiers); };
}

void TFRemoteDesktop::FormCreate() {
  SetColor(RGB(0, 0, 0));
  screen_ = &Get<gui::Image>(L"IScreen");
  Get<gui::SpeedButton>(L"SBClose").OnClick = [this] { SBCloseClick(); };
}

void TFRemoteDesktop::StartRemoteDesktop(TComputer& computer, int width, int height) {
  SetCaption(computer.Name);
  ViewedComputer = &computer;
  // The program is aware of the display's scale, so these are the screen's
  // own pixels, which the pupil's picture is shown in one for one.
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  const bool fullScreen = IsFullScreenSize(width, height, screenWidth, screenHeight);
  SetBorderStyle(fullScreen ? gui::BorderStyle::None : gui::BorderStyle::ToolWindow);
  Get<gui::SpeedButton>(L"SBClose").SetVisible(fullScreen);
  // The frame's size is measured after the border change.
  const RECT outer = OuterBounds();
  const SIZE client = ClientSize();
  const ViewerPlacement place =
      PlaceViewer(width, height, screenWidth, screenHeight, outer.left, outer.top,
                  (outer.right - outer.left) - client.cx, (outer.bottom - outer.top) - client.cy);
  SetOuterBounds({place.Left, place.Top, place.Left + place.Width, place.Top + place.Height});
  if (!Showing()) Show();
}

void TFRemoteDesktop::ShowRemoteDesktopFrame(net::TcpConnection& connection, std::int64_t byteCount) {
  ScreenStream.resize(static_cast<size_t>(byteCount));
  connection.ReadBytes(reinterpret_cast<char*>(ScreenStream.data()), ScreenStream.size());
  ScreenJpeg.Decode(ScreenStream, ScreenBitmap);
  // The decoded frame becomes the picture, and the picture's memory the
  // next frame's: two bitmaps serve every frame, with no copy between them.
  screen_->Picture().Swap(ScreenBitmap);
  screen_->PaintNow();
  // Other pupils' work and the teacher's clicks run here, between frames;
  // nothing of this routine may be used after it.
  gui::Application::ProcessMessages();
}

bool TFRemoteDesktop::FormShortCut(UINT key, UINT modifiers) {
  // Also while the button is hidden: the window mode's way out too.
  if (key != VK_ESCAPE || modifiers != 0) return false;
  SBCloseClick();
  return true;
}

void TFRemoteDesktop::SBCloseClick() { Close(); }

void TFRemoteDesktop::FormClose() {
  if (!ViewedComputer) return;
  SendCommand(ViewedComputer->Connection, L"SCSTOP", L"");
  ViewedComputer = nullptr;
}
