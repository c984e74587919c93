/*
 * Wraps the system's BUTTON, EDIT and rich edit windows as framework controls. Each control stores
 * what its properties set: state given before the window exists is sent in AfterCreate, and later
 * changes go straight to the window when there is one. Check boxes and radio buttons use the
 * non-automatic button styles, so a click changes the state only through Clicked, before the click
 * handlers run. Rich text reaches its control by streaming a byte buffer through a callback.
 */
#include "gui/inputs.h"

#include <richedit.h>

#include <algorithm>
#include <stdexcept>

#include "gui/form_resource.h"
#include "shared/tqsyslib.h"

namespace gui {

namespace {

// Accepts only the lowercase words, unlike ParseBool.
bool ParseChecked(const std::wstring& value) {
  if (value == L"true") return true;
  if (value == L"false") return false;
  throw std::invalid_argument("expected true or false");
}

}  // namespace

// ---------------------------------------------------------------- CheckableButton

void CheckableButton::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Checked")
    SetChecked(ParseChecked(value));
  else
    Control::SetProperty(key, value);
}

Control::WindowClassInfo CheckableButton::ClassInfo() const { return {L"BUTTON", WS_TABSTOP | buttonStyle_, 0}; }

// Sends the state stored by SetChecked or the Checked property before the window existed.
void CheckableButton::AfterCreate() { SendMessageW(handle_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0); }

void CheckableButton::SetChecked(bool checked) {
  checked_ = checked;
  if (handle_) SendMessageW(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CheckableButton::Notify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  // The state changes first, so OnClick sees the new value.
  Clicked();
  Click();
  result = 0;
  return true;
}

// ---------------------------------------------------------------- RadioButton

void RadioButton::SetChecked(bool checked) {
  CheckableButton::SetChecked(checked);
  // Unchecking a sibling calls this with false, which returns here, so the loop goes no deeper.
  if (!checked || !parent_) return;
  for (Control* sibling : parent_->Children()) {
    auto* radio = dynamic_cast<RadioButton*>(sibling);
    if (radio && radio != this && radio->checked_) radio->SetChecked(false);
  }
}

void RadioButton::MoveInGroup(bool forward) {
  if (!parent_) return;
  std::vector<RadioButton*> group;
  for (Control* sibling : parent_->Children()) {
    auto* radio = dynamic_cast<RadioButton*>(sibling);
    // This button is always kept, even when hidden or disabled, so the group is never empty and
    // find always succeeds.
    if (radio && (radio == this || (radio->Visible() && radio->Enabled()))) group.push_back(radio);
  }
  const size_t at = static_cast<size_t>(std::find(group.begin(), group.end(), this) - group.begin());
  // Wraps around both ends. With group A, B, C and this at 0, backward gives (0 + 2) % 3 = 2,
  // which is C. A group of one gives this button itself, and nothing happens.
  RadioButton* next = group[(at + (forward ? 1 : group.size() - 1)) % group.size()];
  if (next == this) return;
  SetFocus(next->Handle());
  next->SetChecked(true);
  next->Click();
}

// ---------------------------------------------------------------- Edit

void Edit::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"MaxLength")
    maxLength_ = ParseInt(value);
  else if (key == L"NumbersOnly")
    numbersOnly_ = ParseChecked(value);
  else if (key == L"Text")
    SetCaption(value);
  else
    Control::SetProperty(key, value);
}

Control::WindowClassInfo Edit::ClassInfo() const {
  return {L"EDIT", static_cast<DWORD>(WS_TABSTOP | ES_AUTOHSCROLL | (numbersOnly_ ? ES_NUMBER : 0)), WS_EX_CLIENTEDGE};
}

// With maxLength_ at 0, its default, EM_LIMITTEXT sets the system's largest limit.
void Edit::AfterCreate() { SendMessageW(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0); }

std::wstring Edit::Text() const {
  if (!handle_) return caption_;
  // One extra character for the terminator GetWindowTextW writes. The resize keeps only the
  // characters actually copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
  return text;
}

// ---------------------------------------------------------------- GroupBox

void GroupBox::Paint(HDC dc, const RECT& client) {
  SIZE text{};
  GetTextExtentPoint32W(dc, caption_.c_str(), static_cast<int>(caption_.size()), &text);
  RECT frame = client;
  // The frame's top line runs through the middle of the caption's height.
  frame.top += text.cy / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (caption_.empty()) return;
  // The caption interrupts the frame's top line.
  RECT label{Scaled(8), 0, Scaled(8) + text.cx, text.cy};
  // Fills the caption's box with the control's colour so the frame line is hidden behind the text.
  HBRUSH background = CreateSolidBrush(Color());
  FillRect(dc, &label, background);
  DeleteObject(background);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled_ ? fontColor_ : GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, caption_.c_str(), -1, &label, DT_SINGLELINE | DT_NOPREFIX);
}

RECT GroupBox::AlignRect() const {
  RECT area = Control::AlignRect();
  InflateRect(&area, -Scaled(2), -Scaled(2));
  // Children are laid out inside the frame and below the caption.
  area.top += Scaled(14);
  return area;
}

// ---------------------------------------------------------------- RichEdit

Control::WindowClassInfo RichEdit::ClassInfo() const {
  // The rich edit of version 4.1 and later lives in its own library.
  static const bool loaded = LoadSystemLibrary(L"Msftedit.dll") != nullptr;
  if (!loaded) throw std::runtime_error("the rich text library Msftedit.dll is missing");
  return {MSFTEDIT_CLASS, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE};
}

void RichEdit::AfterCreate() { SendMessageW(handle_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(Color())); }

void RichEdit::Clear() {
  if (handle_) SetWindowTextW(handle_, L"");
}

namespace {

struct StreamSource {
  const std::vector<char>* Bytes;
  size_t Position;
};

DWORD CALLBACK ReadRichText(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  const size_t left = source->Bytes->size() - source->Position;
  const size_t count = left < static_cast<size_t>(wanted) ? left : static_cast<size_t>(wanted);
  std::copy_n(source->Bytes->data() + source->Position, count, buffer);
  source->Position += count;
  *given = static_cast<LONG>(count);
  return 0;
}

}  // namespace

bool RichEdit::LoadRichText(const std::vector<char>& rtf) {
  if (!handle_) return false;
  StreamSource source{&rtf, 0};
  EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, ReadRichText};
  SendMessageW(handle_, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  // An empty result counts as a failure even when no error was reported.
  return stream.dwError == 0 && GetWindowTextLengthW(handle_) > 0;
}

}  // namespace gui
