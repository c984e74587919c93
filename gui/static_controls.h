// Controls that show without taking input: panels, labels, bevels and
// boxes their owner paints.
#pragma once
#include "gui/control.h"

namespace gui {

// A container with a raised or lowered frame of up to two bevels.
class Panel : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  RECT AlignRect() const override;
  BevelCut bevelInner_ = BevelCut::None, bevelOuter_ = BevelCut::Raised;
};

class Label : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  void CaptionChanged() override { AdjustSize(); }
  void DpiChanged() override { AdjustSize(); }
  void AdjustSize();
  UINT alignment_ = DT_LEFT, layout_ = DT_TOP;
  bool autoSize_ = true, wordWrap_ = false;
};

// A frame, or with Shape=TopLine a horizontal dividing line.
class Bevel : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  bool raised_ = false, topLine_ = false;
};

// Draws nothing itself; its owner paints it through OnPaint.
class PaintBox : public Control {
 public:
  std::function<void(HDC dc)> OnPaint;
  // Runs the paint handler at once on the box's own device context.
  void PaintNow();

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

}  // namespace gui
