/*
 * A status bar whose panel widths, in design pixels, come from the Panels property and are applied
 * again at each DPI change.
 */
#pragma once
#include <vector>

#include "gui/control.h"

namespace gui {

class StatusBar : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void SetPanelText(int index, const std::wstring& text);

 protected:
  WindowClassInfo ClassInfo() const override;
  void AfterCreate() override;
  void DpiChanged() override { AfterCreate(); }
  std::vector<int> widths_;
};

}  // namespace gui
