/*
 * Builds a system popup menu from a PopupMenu's items each time it is shown, and answers the
 * system's measure and draw requests for its items. Every item that is not a separator is
 * owner-drawn and carries its MenuItem's address as item data. A MenuItem falls back to its linked
 * action for caption, image index, enabled state and click, but that action is only looked up in
 * Loaded, so before then the item's own values are used. Popup blocks until the menu closes and
 * then runs the chosen item by its command ID. Measuring and drawing scale all spacing to the
 * owning form's DPI.
 */
#include "gui/menus.h"

#include <algorithm>

#include "gui/dpi.h"
#include "gui/form.h"
#include "gui/form_resource.h"

namespace gui {

namespace {

// Spacing of an owner-drawn item, in design pixels.
constexpr int kPad = 4, kGap = 6, kTabGap = 24;

// The menu shows at the scale of the form it belongs to.
struct MenuScale {
  UINT Dpi;
  int operator()(int designPixels) const { return ScaleToDpi(designPixels, Dpi); }
};

// Items without an owning form fall back to the system DPI.
MenuScale ScaleOf(const MenuItem& item) { return {item.Owner ? item.Owner->CurrentDpi() : SystemDpi()}; }

SIZE TextSize(HDC dc, const std::wstring& text) {
  RECT area{};
  // DT_CALCRECT only measures: from an empty rectangle, right and bottom become the text's extent.
  // It uses the same prefix flag as drawing, so measured and drawn widths agree.
  DrawTextW(dc, text.c_str(), -1, &area, DT_CALCRECT | DT_SINGLELINE | DT_HIDEPREFIX);
  return {area.right - area.left, area.bottom - area.top};
}

std::wstring ShortCutOf(const MenuItem& item) {
  // Empty when no action is linked, which leaves the item without a short-cut column.
  return item.LinkedAction() ? item.LinkedAction()->ShortCutText() : std::wstring();
}

// The item an owner-draw request is about, when it is one of ours.
const MenuItem* ItemOfRequest(UINT controlType, ULONG_PTR data) {
  // Item data of zero, or a request for another kind of control, is not a menu item of ours.
  if (controlType != ODT_MENU || !data) return nullptr;
  const auto* item = reinterpret_cast<const MenuItem*>(data);
  // Add sets Menu, and Popup stores the item's address as the item data, so a set Menu marks an
  // item that was placed in a PopupMenu.
  return item->Menu ? item : nullptr;
}

}  // namespace

void MenuItem::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Caption") caption_ = value;
  else if (key == L"Action") actionName_ = value;
  else if (key == L"ImageIndex") imageIndex_ = ParseInt(value);
  else if (key == L"Separator") separator_ = ParseBool(value);
  else if (key == L"Enabled") enabled_ = ParseBool(value);
  else Component::SetProperty(key, value);
}

// Until this runs action_ is null, so Caption, ImageIndex, Enabled and Click use the item's own
// values only.
void MenuItem::Loaded() { action_ = FindNamed<Action>(Owner, actionName_); }

std::wstring MenuItem::Caption() const {
  // A non-empty own caption wins even when an action is linked; for example, Caption="English"
  // shows whatever the action says.
  if (!caption_.empty() || !action_) return caption_;
  return action_->Caption();
}

int MenuItem::ImageIndex() const {
  // The default of -1 means no own index, so any negative value defers to the action and any index
  // of zero or more wins.
  if (imageIndex_ >= 0 || !action_) return imageIndex_;
  return action_->ImageIndex();
}

// Both must agree: an item disabled by its own property stays disabled even while its action is
// enabled.
bool MenuItem::Enabled() const { return enabled_ && (!action_ || action_->Enabled()); }

void MenuItem::Click() {
  if (action_) action_->Execute();
  else if (OnClick) OnClick();
}

void PopupMenu::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Images") imagesName_ = value;
  else if (key == L"Alignment") {
    // The flag is OR'ed into the TrackPopupMenuEx call; any value other than these three throws.
    if (value == L"Left") alignment_ = TPM_LEFTALIGN;
    else if (value == L"Right") alignment_ = TPM_RIGHTALIGN;
    else if (value == L"Center") alignment_ = TPM_CENTERALIGN;
    else throw std::invalid_argument("expected Left, Right or Center");
  } else if (key == L"Animation") {
    // When the property is absent, animation_ stays 0 and no animation flag is passed.
    if (value == L"None") animation_ = TPM_NOANIMATION;
    else if (value == L"TopToBottom") animation_ = TPM_VERPOSANIMATION;
    else if (value == L"BottomToTop") animation_ = TPM_VERNEGANIMATION;
    else if (value == L"LeftToRight") animation_ = TPM_HORPOSANIMATION;
    else if (value == L"RightToLeft") animation_ = TPM_HORNEGANIMATION;
    else throw std::invalid_argument("unknown menu animation");
  } else Component::SetProperty(key, value);
}

// Images() is null until this runs; measuring and drawing then leave no image column.
void PopupMenu::Loaded() { images_ = FindNamed<ImageList>(Owner, imagesName_); }

// Items are kept by pointer, not owned, and show in the order they were added.
void PopupMenu::Add(MenuItem& item) {
  item.Menu = this;
  items_.push_back(&item);
}

void PopupMenu::Popup(int x, int y) {
  // The menu is rebuilt on each call, so each item's enabled state is read at the moment of
  // showing.
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (size_t i = 0; i < items_.size(); ++i) {
    const MenuItem& item = *items_[i];
    if (item.IsSeparator()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // Owner-drawn: the system's own layout of item images differs between
    // systems, and a large image must not run into the text.
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_DATA;
    info.fType = MFT_OWNERDRAW;
    // IDs start at 1 because TrackPopupMenuEx returns 0 when the menu is dismissed; for example,
    // the third item gets ID 3.
    info.wID = static_cast<UINT>(i + 1);
    info.fState = item.Enabled() ? MFS_ENABLED : MFS_DISABLED;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(&item);
    InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info);
  }
  // The owner gets the image requests and must be in front for the menu to
  // close on a click elsewhere.
  HWND owner = Owner ? Owner->Handle() : nullptr;
  if (owner) SetForegroundWindow(owner);
  // With TPM_RETURNCMD the call returns the chosen ID instead of posting WM_COMMAND, and it does
  // not return until the menu has closed.
  const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
      menu, TPM_RETURNCMD | TPM_LEFTBUTTON | TPM_TOPALIGN | alignment_ | animation_, x, y, owner, nullptr));
  DestroyMenu(menu);
  // A return of 0 (dismissed) fails the range check, so nothing runs.
  if (chosen >= 1 && chosen <= items_.size()) items_[chosen - 1]->Click();
}

bool PopupMenu::MeasureItem(MEASUREITEMSTRUCT& request) {
  const MenuItem* item = ItemOfRequest(request.CtlType, request.itemData);
  if (!item) return false;
  // The image column belongs to the menu, so every item of a menu with images reserves it, even
  // one without an image, and the captions line up.
  const ImageList* images = item->Menu->Images();
  const MenuScale scaled = ScaleOf(*item);
  // The request carries no device context, so the screen's is used, with the menu font for this
  // DPI selected so that the widths match DrawItem.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MenuFontForDpi(scaled.Dpi));
  const SIZE caption = TextSize(dc, item->Caption());
  const std::wstring shortCut = ShortCutOf(*item);
  // At a scale where design pixels equal device pixels, a 16-pixel image, a 60-pixel caption and a
  // 40-pixel short-cut give 4+22+60+64+4 = 154.
  const int shortCutWidth = shortCut.empty() ? 0 : scaled(kTabGap) + TextSize(dc, shortCut).cx;
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const int imageWidth = images ? images->Width() + scaled(kGap) : 0;
  request.itemWidth = static_cast<UINT>(scaled(kPad) + imageWidth + caption.cx + shortCutWidth + scaled(kPad));
  // The taller of the text with padding above and below, and the image with one padding.
  request.itemHeight =
      static_cast<UINT>(std::max<int>(caption.cy + 2 * scaled(kPad), images ? images->Height() + scaled(kPad) : 0));
  return true;
}

bool PopupMenu::DrawItem(const DRAWITEMSTRUCT& request) {
  const MenuItem* item = ItemOfRequest(request.CtlType, request.itemData);
  if (!item) return false;
  // A grayed item is drawn the same as a disabled one.
  const bool selected = request.itemState & ODS_SELECTED, disabled = request.itemState & (ODS_DISABLED | ODS_GRAYED);
  HDC dc = request.hDC;
  RECT area = request.rcItem;
  // The whole item rectangle is filled first, so the highlight also covers the padding.
  FillRect(dc, &area, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  const MenuScale scaled = ScaleOf(*item);
  area.left += scaled(kPad);
  area.right -= scaled(kPad);
  if (const ImageList* images = item->Menu->Images()) {
    const int top = area.top + (area.bottom - area.top - images->Height()) / 2;
    images->Draw(dc, item->ImageIndex(), area.left, top, !disabled);
    // Advances past the image and gap by the same amount MeasureItem reserved.
    area.left += images->Width() + scaled(kGap);
  }
  HGDIOBJ old = SelectObject(dc, MenuFontForDpi(scaled.Dpi));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_HIDEPREFIX;
  DrawTextW(dc, item->Caption().c_str(), -1, &area, format | DT_LEFT);
  // The caption and short-cut share one rectangle; the tab gap reserved when measuring keeps them
  // apart at the measured width.
  DrawTextW(dc, ShortCutOf(*item).c_str(), -1, &area, format | DT_RIGHT);
  SelectObject(dc, old);
  return true;
}

}  // namespace gui
