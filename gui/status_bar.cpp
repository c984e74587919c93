#include "gui/status_bar.h"

#include "gui/form_resource.h"

namespace gui {

void StatusBar::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Panels") {
    widths_.clear();
    for (const auto& width : SplitList(value, L',')) widths_.push_back(ParseInt(width));
  } else {
    Control::SetProperty(key, value);
  }
}

Control::WindowClassInfo StatusBar::ClassInfo() const {
  // We place it ourselves (aligned to the bottom), so it must not move itself.
  return {STATUSCLASSNAMEW, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | SBARS_SIZEGRIP, 0};
}

void StatusBar::AfterCreate() {
  if (widths_.empty()) return;
  // Each panel ends where the next begins; the last one runs to the edge.
  std::vector<int> edges;
  int edge = 0;
  for (size_t i = 0; i < widths_.size(); ++i) {
    edge += Scaled(widths_[i]);
    edges.push_back(i + 1 == widths_.size() ? -1 : edge);
  }
  SendMessageW(handle_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

void StatusBar::SetPanelText(int index, const std::wstring& text) {
  if (handle_) SendMessageW(handle_, SB_SETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace gui
