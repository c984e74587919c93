#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "gui/control.h"

namespace gui {

class ImageList : public Component {
 public:
  ~ImageList() override;
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;
  HIMAGELIST Handle() const { return handle_; }
  int Count() const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBackgroundColor(COLORREF color);
  void Draw(HDC dc, int index, int x, int y, bool enabled = true) const;

  int Tag = 0;  // free for the owner's use (the wait animation keeps its phase here)

 private:
  HIMAGELIST handle_ = nullptr;
  int width_ = 16, height_ = 16;
  std::wstring bitmap_;
};

}  // namespace gui
