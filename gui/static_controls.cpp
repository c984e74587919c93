/*
 * Paints panels, labels, bevels and owner-painted boxes and reads their form properties. A Panel
 * draws up to two one-pixel edges, outer first, and shrinks the area it gives its children by one
 * pixel per edge. A Label can size itself to its caption, measuring again when its font, caption
 * or DPI changes and once loading is finished. A PaintBox hands its device context to OnPaint.
 */
#include "gui/static_controls.h"

#include <stdexcept>

#include "gui/form.h"
#include "gui/form_resource.h"

namespace gui {

namespace {

BevelCut ParseBevel(const std::wstring& value) {
  if (value == L"None") return BevelCut::None;
  if (value == L"Raised") return BevelCut::Raised;
  if (value == L"Lowered") return BevelCut::Lowered;
  throw std::invalid_argument("expected None, Raised or Lowered");
}

}  // namespace

void Panel::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"BevelInner") bevelInner_ = ParseBevel(value);
  else if (key == L"BevelOuter") bevelOuter_ = ParseBevel(value);
  else Control::SetProperty(key, value);
}

namespace {
// Both edges are one pixel wide, which is what the one-pixel insets below rely on.
UINT EdgeFor(BevelCut cut) { return cut == BevelCut::Raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER; }
}  // namespace

void Panel::Paint(HDC dc, const RECT& client) {
  RECT frame = client;
  // The outer edge is drawn first; the frame then shrinks by one pixel so the inner edge sits
  // inside it.
  for (BevelCut cut : {bevelOuter_, bevelInner_}) {
    if (cut == BevelCut::None) continue;
    DrawEdge(dc, &frame, EdgeFor(cut), BF_RECT);
    InflateRect(&frame, -1, -1);
  }
  if (!caption_.empty()) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fontColor_);
    DrawTextW(dc, caption_.c_str(), -1, &frame, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

RECT Panel::AlignRect() const {
  RECT area = Control::AlignRect();
  // Each bool adds 0 or 1; the defaults (outer Raised, inner None) give a one-pixel inset.
  const int inset = (bevelOuter_ != BevelCut::None) + (bevelInner_ != BevelCut::None);
  InflateRect(&area, -inset, -inset);
  return area;
}

void Label::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Alignment") {
    // Unknown values fall back to left or top instead of throwing.
    alignment_ = value == L"Center" ? DT_CENTER : value == L"Right" ? DT_RIGHT : DT_LEFT;
  } else if (key == L"Layout") {
    layout_ = value == L"Center" ? DT_VCENTER : value == L"Bottom" ? DT_BOTTOM : DT_TOP;
  } else if (key == L"AutoSize") {
    autoSize_ = ParseBool(value);
  } else if (key == L"WordWrap") {
    wordWrap_ = ParseBool(value);
  } else {
    Control::SetProperty(key, value);
    // Control takes the font first, so AdjustSize measures with the new one.
    if (key == L"Font") AdjustSize();
  }
}

void Label::Loaded() { AdjustSize(); }

void Label::AdjustSize() {
  // Without an owner nothing is measured yet.
  if (!autoSize_ || !Owner) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontHandle());
  // With word wrap, the width stays fixed and only the height follows the text; otherwise a zero
  // width lets the single line set its natural width.
  RECT measure{0, 0, wordWrap_ ? width_ : 0, 0};
  // An empty caption is measured as a space, so the label keeps one line of height.
  DrawTextW(dc, caption_.empty() ? L" " : caption_.c_str(), -1, &measure,
            DT_CALCRECT | DT_NOPREFIX | (wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  SetBounds(left_, top_, measure.right, measure.bottom);
}

void Label::Paint(HDC dc, const RECT& client) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled_ ? fontColor_ : GetSysColor(COLOR_GRAYTEXT));
  RECT area = client;
  UINT format = alignment_ | DT_NOPREFIX;
  // Layout applies only to single-line text, because DT_VCENTER and DT_BOTTOM have effect only
  // with DT_SINGLELINE.
  if (wordWrap_) format |= DT_WORDBREAK;
  else format |= DT_SINGLELINE | layout_;
  DrawTextW(dc, caption_.c_str(), -1, &area, format);
}

void Bevel::SetProperty(const std::wstring& key, const std::wstring& value) {
  // Any style other than Raised is sunken, and any shape other than TopLine is a full frame.
  if (key == L"Style") raised_ = value == L"Raised";
  else if (key == L"Shape") topLine_ = value == L"TopLine";
  else Control::SetProperty(key, value);
}

void Bevel::Paint(HDC dc, const RECT& client) {
  RECT frame = client;
  if (topLine_) DrawEdge(dc, &frame, raised_ ? EDGE_BUMP : EDGE_ETCHED, BF_TOP);
  else DrawEdge(dc, &frame, raised_ ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
}

void PaintBox::Paint(HDC dc, const RECT&) {
  if (OnPaint) OnPaint(dc);
}

void PaintBox::PaintNow() {
  if (!handle_ || !OnPaint) return;
  // This paints outside a paint cycle on the window's own device context, which is then released.
  HDC dc = GetDC(handle_);
  OnPaint(dc);
  ReleaseDC(handle_, dc);
}

}  // namespace gui
