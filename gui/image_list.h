#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "gui/control.h"

namespace gui {

// A strip of pictures of one size. The form resource names the strip's
// resource at 100 % ("COMMANDS16": its pictures are 16 pixels wide); each
// other scale has its own drawing of them, named with its own size
// ("COMMANDS24" at 150 %), which the list loads for its form's scale.
class ImageList : public Component {
 public:
  ~ImageList() override;
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;
  void DpiChanged() override;
  int Count() const;
  // The pictures' size in pixels at the form's scale.
  int Width() const { return pixelWidth_; }
  int Height() const { return pixelHeight_; }
  void SetBackgroundColor(COLORREF color);
  void Draw(HDC dc, int index, int x, int y, bool enabled = true) const;

  int Tag = 0;  // free for the owner's use (the wait animation keeps its phase here)

 private:
  void Load();
  HIMAGELIST handle_ = nullptr;
  int width_ = 16, height_ = 16;  // design pixels
  int pixelWidth_ = 0, pixelHeight_ = 0;
  std::wstring bitmap_;
  bool hasBackground_ = false;
  COLORREF background_ = 0;
};

}  // namespace gui
