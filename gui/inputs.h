// The input controls of our window framework: radio buttons, check boxes,
// one-line edits, group boxes and a read-only rich text view. Each wraps the
// system's own control; clicks reach OnClick like any other control's.
#pragma once
#include <string>
#include <vector>

#include "gui/controls.h"

namespace gui {

// A system button with a check state: the base of radio buttons and check
// boxes. A click reaches OnClick after the state has changed.
class CheckableButton : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  bool Checked() const { return checked_; }
  virtual void SetChecked(bool checked);

 protected:
  explicit CheckableButton(DWORD buttonStyle) : buttonStyle_(buttonStyle) {}
  WindowClassInfo ClassInfo() const override;
  void AfterCreate() override;
  bool Notify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  // What a click does to the state.
  virtual void Clicked() = 0;
  bool checked_ = false;

 private:
  DWORD buttonStyle_;
};

// The radio buttons with one parent form a group: checking one unchecks
// the others.
class RadioButton : public CheckableButton {
 public:
  RadioButton() : CheckableButton(BS_RADIOBUTTON) {}
  void SetChecked(bool checked) override;
  // The arrow keys: the next (or previous) available radio button of the
  // group, round the end, takes the focus and is clicked.
  void MoveInGroup(bool forward);

 protected:
  void Clicked() override { SetChecked(true); }
};

class CheckBox : public CheckableButton {
 public:
  CheckBox() : CheckableButton(BS_CHECKBOX) {}

 protected:
  void Clicked() override { SetChecked(!checked_); }
};

// Its caption is its text; Text() reads what the user typed.
class Edit : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  std::wstring Text() const;
  void SetText(const std::wstring& text) { SetCaption(text); }

 protected:
  WindowClassInfo ClassInfo() const override;
  void AfterCreate() override;
  int maxLength_ = 0;
  bool numbersOnly_ = false;
};

// A titled frame around its children.
class GroupBox : public Control {
 protected:
  void Paint(HDC dc, const RECT& client) override;
  RECT AlignRect() const override;
};

// A read-only view of rich text (RTF), with a vertical scroll bar.
class RichEdit : public Control {
 public:
  void Clear();
  // Loads RTF bytes; false when the control refused them (it is then empty).
  bool LoadRichText(const std::vector<char>& rtf);

 protected:
  WindowClassInfo ClassInfo() const override;
  void AfterCreate() override;
};

}  // namespace gui
