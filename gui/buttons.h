/*
 * Declares SpeedButton, a painted flat button that can borrow its caption, image and availability
 * from a linked Action. It also declares Button, a platform push button that can be its form's
 * default or cancel button and can set a modal result when clicked.
 */
#pragma once
#include "gui/control.h"

namespace gui {

// A flat button with its image above its caption; it takes them from its
// action when it has one.
class SpeedButton : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  Action* LinkedAction() const { return action_; }

 protected:
  void Paint(HDC dc, const RECT& client) override;
  void Click() override;
  std::wstring actionName_, imagesName_;
  Action* action_ = nullptr;
  // Set while the shown caption is the action's, so Loaded may replace it.
  bool captionFromAction_ = false;
  ImageList* images_ = nullptr;
  int imageIndex_ = -1;
  bool hot_ = false, down_ = false;
};

class Button : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  bool IsDefault() const { return default_; }
  bool IsCancel() const { return cancel_; }
  void Click() override;

 protected:
  WindowClassInfo ClassInfo() const override;
  bool Notify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool default_ = false, cancel_ = false;
  int modalResult_ = 0;
};

}  // namespace gui
