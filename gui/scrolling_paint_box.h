// A surface that its owner paints, taller than the control when the content
// needs it: the owner names the content's height, and a vertical scroll bar
// appears only while the content is taller than the control. Clicks and
// double clicks come with the point in the content.
#pragma once
#include <functional>

#include "gui/controls.h"

namespace gui {

class ScrollingPaintBox : public Control {
 public:
  // Keeps the scroll position where it can, and repaints.
  void SetContentHeight(int height);
  int ScrollTop() const { return scrollTop_; }

  // Paints all of area (client coordinates) straight onto the window, the
  // content's row scrollTop at the client's top; to keep from flickering,
  // draw each piece off screen and copy it whole.
  std::function<void(HDC dc, const RECT& area, int scrollTop)> OnPaint;
  // Repaints a rectangle given in the content's coordinates.
  void InvalidateContent(const RECT& content);
  // The point in the content's coordinates.
  std::function<void(int x, int y)> OnMouseDown, OnDoubleClick;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  HWND CreateWindowFor(HWND parentWindow) override;

 private:
  void PaintUpdate();
  void ScrollTo(int top);
  int PageHeight() const;
  int contentHeight_ = 0, scrollTop_ = 0;
};

}  // namespace gui
