// The input controls of our window framework: radio buttons, check boxes,
// one-line edits, group boxes and a read-only rich text view. Each wraps the
// system's own control; clicks reach OnClick like any other control's.
#pragma once
#include <string>
#include <vector>

#include "gui/controls.h"

namespace gui {

// The radio buttons with one parent form a group: checking one unchecks
// the others.
class RadioButton : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);

 protected:
  WindowClassInfo ClassInfo() const override;
  void AfterCreate() override;
  bool Notify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool checked_ = false;
};

class CheckBox : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);

 protected:
  WindowClassInfo ClassInfo() const override;
  void AfterCreate() override;
  bool Notify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool checked_ = false;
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
