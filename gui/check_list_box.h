#pragma once
#include <functional>
#include <vector>

#include "gui/control.h"

namespace gui {

// An owner-drawn list box whose items carry a check box and an object. The
// list draws each check box; OnDrawItem draws the rest of the line. Each
// item's text and check state are kept in the list box itself too (the
// state as its item data), so tools outside the program can read them.
class CheckListBox : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  int ItemHeight() const { return Scaled(itemHeight_); }  // pixels

  int Count() const { return static_cast<int>(items_.size()); }
  void Insert(int index, const std::wstring& text, void* object);
  void Delete(int index);
  void* Object(int index) const { return items_[static_cast<size_t>(index)].Object; }
  int IndexOfObject(const void* object) const;
  bool Checked(int index) const { return items_[static_cast<size_t>(index)].Checked; }
  void SetChecked(int index, bool checked);  // repaints only that line
  int ItemIndex() const;                     // the focused line, -1 for none
  void SetItemIndex(int index);
  // Between these, items change without the list repainting or laying out
  // its scroll bar each time; the end repaints it once. They nest.
  void BeginUpdate();
  void EndUpdate();
  void Invalidate() override;

  struct DrawItemArgs {
    HDC Dc;
    int Index;
    RECT Rect;  // right of the check box
  };
  std::function<void(const DrawItemArgs&)> OnDrawItem;

 protected:
  WindowClassInfo ClassInfo() const override;
  void AfterCreate() override;
  void DpiChanged() override;
  bool Notify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  struct Item {
    void* Object;
    bool Checked;
  };
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  int CheckWidth() const { return ItemHeight(); }
  void RepaintItem(int index);
  int itemHeight_ = 16;  // design pixels
  int updates_ = 0;
  std::vector<Item> items_;
};

}  // namespace gui
