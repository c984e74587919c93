#pragma once
#include "gui/bitmap.h"
#include "gui/control.h"

namespace gui {

// Shows an icon resource, one picture of an image list, or a bitmap
// picture: centred, scaled down with its aspect ratio kept when it is larger
// than the control, never enlarged, on the control's colour.
class Image : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;
  void DpiChanged() override;
  ~Image() override;

  // The owner draws into it, or swaps a finished bitmap in (both keep the
  // memory of earlier pictures in use), and then calls PaintNow.
  Bitmap& Picture() { return picture_; }
  // Paints at once instead of waiting for the next idle paint.
  void PaintNow();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  // Straight onto the screen: the picture covers the control, so the usual
  // off-screen drawing would only add a copy of it.
  void PaintPicture(HDC dc);
  void LoadIcon();
  HICON icon_ = nullptr;
  std::wstring iconName_, imagesName_;
  ImageList* images_ = nullptr;
  int imageIndex_ = 0;
  Bitmap picture_;
};

}  // namespace gui
