/*
 * Implements CheckListBox over an owner-drawn platform list box. The items_ vector holds each
 * item's object and check state. Insert, Delete and SetChecked copy every change into the window's
 * strings and item data whenever a handle exists. A replacement window procedure toggles checks on
 * clicks in the check column and on Space, then hands messages to the platform procedure. Notify
 * paints each check box on WM_DRAWITEM and leaves the rest of the line to OnDrawItem.
 */
#include "gui/check_list_box.h"

#include <algorithm>

#include "gui/form_resource.h"

namespace gui {

void CheckListBox::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"ItemHeight") itemHeight_ = ParseInt(value);
  else Control::SetProperty(key, value);
}

Control::WindowClassInfo CheckListBox::ClassInfo() const {
  return {L"LISTBOX",
          WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
          WS_EX_CLIENTEDGE};
}

namespace {

WNDPROC systemListProc = nullptr;  // the same for every list box of the process

}  // namespace

// The list box's own procedure is replaced, with the control in the
// window's own data, rather than chained by the common controls' subclass
// helper: that helper finds its chain through a window property on every
// message, and a property lookup is a round trip to the window manager on
// some systems (six per message under Wine), which made filling a long
// roster cost more than all else at start-up.
void CheckListBox::AfterCreate() {
  // Every line has this one height, which is also the width of the check column; DpiChanged sets
  // it again.
  SendMessageW(handle_, LB_SETITEMHEIGHT, 0, ItemHeight());
  // The pointer is stored before the procedure is swapped, because ListProc reads it on every
  // message.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CheckListBox::ListProc)));
  if (!systemListProc) systemListProc = previous;
}

void CheckListBox::DpiChanged() {
  SendMessageW(handle_, LB_SETITEMHEIGHT, 0, ItemHeight());
  InvalidateRect(handle_, nullptr, TRUE);
}

void CheckListBox::Insert(int index, const std::wstring& text, void* object) {
  // The index is clamped: a negative one inserts at the front, Count() or more appends.
  index = std::max(0, std::min(index, Count()));
  items_.insert(items_.begin() + index, Item{object, false});
  if (handle_) {
    SendMessageW(handle_, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    // Item data 0 matches the unchecked state that the new item starts with.
    SendMessageW(handle_, LB_SETITEMDATA, static_cast<WPARAM>(index), 0);
  }
}

void CheckListBox::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  if (handle_) SendMessageW(handle_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

int CheckListBox::IndexOfObject(const void* object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].Object == object) return i;
  return -1;
}

void CheckListBox::SetChecked(int index, bool checked) {
  // An out-of-range index or an unchanged state does nothing, which also spares a repaint.
  if (index < 0 || index >= Count() || items_[static_cast<size_t>(index)].Checked == checked) return;
  items_[static_cast<size_t>(index)].Checked = checked;
  if (handle_) SendMessageW(handle_, LB_SETITEMDATA, static_cast<WPARAM>(index), checked ? 1 : 0);
  RepaintItem(index);
}

int CheckListBox::ItemIndex() const {
  return handle_ ? static_cast<int>(SendMessageW(handle_, LB_GETCURSEL, 0, 0)) : -1;
}

void CheckListBox::SetItemIndex(int index) {
  if (handle_) SendMessageW(handle_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void CheckListBox::BeginUpdate() {
  // Only the outermost BeginUpdate turns drawing off, as updates_ goes from 0 to 1; nested pairs
  // only move the counter.
  if (updates_++ == 0 && handle_) SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
}

void CheckListBox::EndUpdate() {
  // An EndUpdate at zero is ignored rather than going negative; only the last one turns drawing
  // back on and repaints the whole list.
  if (updates_ == 0 || --updates_ > 0 || !handle_) return;
  SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(handle_, nullptr, TRUE);
}

void CheckListBox::Invalidate() {
  if (updates_ == 0) Control::Invalidate();
}

void CheckListBox::RepaintItem(int index) {
  // Within an update, EndUpdate repaints everything, so single lines are skipped.
  if (updates_ > 0) return;
  RECT item;
  if (handle_ && SendMessageW(handle_, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != LB_ERR) {
    // Only the check column is invalidated, since only the box changes with the state.
    item.right = item.left + CheckWidth();
    InvalidateRect(handle_, &item, FALSE);
  }
}

LRESULT CALLBACK CheckListBox::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* list = reinterpret_cast<CheckListBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
    const int x = static_cast<short>(LOWORD(lParam));
    // The low word is the index; a non-zero high word means the point lies below the last item.
    // The click still reaches the platform procedure, so it also selects the line.
    const LRESULT hit = SendMessageW(window, LB_ITEMFROMPOINT, 0, lParam);
    const int index = LOWORD(hit);
    if (HIWORD(hit) == 0 && x < list->CheckWidth() && index < list->Count())
      list->SetChecked(index, !list->Checked(index));
  } else if (message == WM_KEYDOWN && wParam == VK_SPACE) {
    const int index = list->ItemIndex();
    if (index >= 0 && index < list->Count()) list->SetChecked(index, !list->Checked(index));
    // Space toggles the selected line and is swallowed, so the platform list never sees it.
    return 0;
  } else if (message == WM_NCDESTROY) {
    // The stored pointer is cleared as the window goes away.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  }
  return CallWindowProcW(systemListProc, window, message, wParam, lParam);
}

bool CheckListBox::Notify(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
  if (message != WM_DRAWITEM) return false;
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  result = TRUE;
  // An itemID of -1 comes for an empty list; nothing is painted, but the message still counts as
  // handled.
  if (item->itemID == static_cast<UINT>(-1)) return true;
  const int index = static_cast<int>(item->itemID);
  // The check box, on the list's own background.
  RECT box = item->rcItem;
  box.right = box.left + CheckWidth();
  HBRUSH background = CreateSolidBrush(Color());
  FillRect(item->hDC, &box, background);
  DeleteObject(background);
  // Example: with ItemHeight 16 and Scaled(13) equal to 13, size is min(13, 14) = 13, offset
  // (16-13)/2 = 1 pixel down and across.
  const int size = std::min(Scaled(13), ItemHeight() - 2);
  RECT check{box.left + (CheckWidth() - size) / 2, box.top + (ItemHeight() - size) / 2, 0, 0};
  check.right = check.left + size;
  check.bottom = check.top + size;
  if (index < Count())
    DrawFrameControl(item->hDC, &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (Checked(index) ? DFCS_CHECKED : 0));
  // The rest of the line is the owner's.
  RECT rest = item->rcItem;
  rest.left = box.right;
  // The control's font is selected for OnDrawItem, and the DC's previous font is put back
  // afterwards.
  HGDIOBJ oldFont = SelectObject(item->hDC, FontHandle());
  if (OnDrawItem) OnDrawItem({item->hDC, index, rest});
  SelectObject(item->hDC, oldFont);
  return true;
}

}  // namespace gui
