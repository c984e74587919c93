#include "gui/image.h"

#include "gui/form.h"
#include "gui/form_resource.h"
#include "gui/image_list.h"
#include "gui/picture_fit.h"

namespace gui {

Image::~Image() {
  if (icon_) DestroyIcon(icon_);
}

void Image::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Icon") iconName_ = value;
  else if (key == L"Images") imagesName_ = value;
  else if (key == L"ImageIndex") imageIndex_ = ParseInt(value);
  else Control::SetProperty(key, value);
}

void Image::Loaded() {
  images_ = FindNamed<ImageList>(Owner, imagesName_);
  if (!icon_) LoadIcon();
}

void Image::DpiChanged() {
  if (icon_) DestroyIcon(icon_);
  icon_ = nullptr;
  LoadIcon();
}

// The icon's own drawing at the control's size: icons carry one for every
// scale.
void Image::LoadIcon() {
  if (iconName_.empty()) return;
  icon_ = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), iconName_.c_str(), IMAGE_ICON, width_, height_, LR_DEFAULTCOLOR));
  Invalidate();
}

void Image::Paint(HDC dc, const RECT& client) {
  if (icon_) DrawIconEx(dc, 0, 0, icon_, width_, height_, 0, nullptr, DI_NORMAL);
  // Centred: between the artwork's scales a picture is smaller than its box.
  else if (images_)
    images_->Draw(dc, imageIndex_, (client.right - images_->Width()) / 2, (client.bottom - images_->Height()) / 2);
}

LRESULT Image::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && !picture_.Empty()) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle_, &ps);
    PaintPicture(dc);
    EndPaint(handle_, &ps);
    return 0;
  }
  return Control::WindowProc(message, wParam, lParam);
}

void Image::PaintPicture(HDC dc) {
  RECT client;
  GetClientRect(handle_, &client);
  const PictureRect at = FitPicture(picture_.Width(), picture_.Height(), client.right, client.bottom);
  // The bars around the picture, without touching the picture's pixels
  // (painting them twice would flicker). Filled piece by piece rather than
  // through a clip region: restoring a saved DC reselects its font, which
  // under Wine rereads the X resources on every frame.
  const RECT bars[] = {{0, 0, client.right, at.Top},
                       {0, at.Top + at.Height, client.right, client.bottom},
                       {0, at.Top, at.Left, at.Top + at.Height},
                       {at.Left + at.Width, at.Top, client.right, at.Top + at.Height}};
  HBRUSH background = nullptr;
  for (const RECT& bar : bars) {
    if (IsRectEmpty(&bar)) continue;
    if (!background) background = CreateSolidBrush(Color());
    FillRect(dc, &bar, background);
  }
  if (background) DeleteObject(background);
  picture_.Draw(dc, at.Left, at.Top, at.Width, at.Height);
}

void Image::PaintNow() {
  if (!handle_ || picture_.Empty()) return Invalidate();
  // Straight onto the window: no invalidation and paint message round trip.
  HDC dc = GetDC(handle_);
  PaintPicture(dc);
  ReleaseDC(handle_, dc);
}

}  // namespace gui
