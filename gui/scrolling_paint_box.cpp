#include "gui/scrolling_paint_box.h"

#include <windowsx.h>

#include <algorithm>

namespace gui {

namespace {

constexpr wchar_t kClass[] = L"VelmoraScrollingPaintBox";
constexpr int kLineStep = 40;  // design pixels

}  // namespace

// A class of its own: double clicks are wanted here only. On the shared
// class of our controls they would turn a button's second quick click into
// a message it does not act on.
HWND ScrollingPaintBox::CreateWindowFor(HWND parentWindow) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Control::StaticProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, kClass, caption_.c_str(), ChildStyle() | WS_VSCROLL, left_, top_, width_, height_,
                         parentWindow, nullptr, GetModuleHandleW(nullptr), this);
}

int ScrollingPaintBox::PageHeight() const {
  RECT client{};
  if (handle_) GetClientRect(handle_, &client);
  return client.bottom;
}

void ScrollingPaintBox::SetContentHeight(int height) {
  contentHeight_ = std::max(0, height);
  if (handle_) {
    // A range that fits in one page hides the bar.
    SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE};
    info.nMin = 0;
    info.nMax = std::max(0, contentHeight_ - 1);
    info.nPage = static_cast<UINT>(std::max(0, height_));
    SetScrollInfo(handle_, SB_VERT, &info, TRUE);
  }
  ScrollTo(scrollTop_);  // repaints
}

void ScrollingPaintBox::ScrollTo(int top) {
  scrollTop_ = std::clamp(top, 0, std::max(0, contentHeight_ - PageHeight()));
  if (!handle_) return;
  SCROLLINFO info{sizeof(info), SIF_POS};
  info.nPos = scrollTop_;
  SetScrollInfo(handle_, SB_VERT, &info, TRUE);
  Invalidate();
}

// Straight onto the window, unlike our other controls: the owner draws
// each piece whole (off screen, then in one copy), so nothing flickers, and
// no picture of the whole window is made for a change to one piece of it.
void ScrollingPaintBox::PaintUpdate() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  if (OnPaint && !IsRectEmpty(&ps.rcPaint)) {
    HGDIOBJ oldFont = SelectObject(dc, FontHandle());
    OnPaint(dc, ps.rcPaint, scrollTop_);
    SelectObject(dc, oldFont);
  }
  EndPaint(handle_, &ps);
}

void ScrollingPaintBox::InvalidateContent(const RECT& content) {
  if (!handle_) return;
  RECT client = content;
  OffsetRect(&client, 0, -scrollTop_);
  InvalidateRect(handle_, &client, FALSE);
}

LRESULT ScrollingPaintBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintUpdate();
      return 0;
    case WM_VSCROLL: {
      const int page = PageHeight();
      SCROLLINFO info{sizeof(info), SIF_TRACKPOS};
      GetScrollInfo(handle_, SB_VERT, &info);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollTo(scrollTop_ - Scaled(kLineStep)); break;
        case SB_LINEDOWN: ScrollTo(scrollTop_ + Scaled(kLineStep)); break;
        case SB_PAGEUP: ScrollTo(scrollTop_ - page); break;
        case SB_PAGEDOWN: ScrollTo(scrollTop_ + page); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(contentHeight_); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollTo(info.nTrackPos); break;
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      ScrollTo(scrollTop_ - GET_WHEEL_DELTA_WPARAM(wParam) * Scaled(kLineStep) / WHEEL_DELTA);
      return 0;
    case WM_SIZE:
      // The page changed: the bar's proportion and the furthest position too.
      Control::WindowProc(message, wParam, lParam);
      SetContentHeight(contentHeight_);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(handle_);
      const auto& handler = message == WM_LBUTTONDOWN ? OnMouseDown : OnDoubleClick;
      if (handler) handler(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) + scrollTop_);
      return 0;
    }
  }
  return Control::WindowProc(message, wParam, lParam);
}

}  // namespace gui
