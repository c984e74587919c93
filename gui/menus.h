// Popup menus of our window framework. A PopupMenu holds MenuItems (its
// children in the form resource); an item either points to an action, whose
// caption, image, short-cut and handler it then shows and runs, or carries
// its own caption and OnClick. Form resource example:
//   PopupMenu PMControlPanel Images=ImageList Alignment=Right Animation=TopToBottom
//     MenuItem Reboot1 Action=AReboot
//     MenuItem N1 Separator=true
//     MenuItem English1 Caption="English" ImageIndex=0
// The menu is the system's own popup menu (it closes on a click outside,
// knows the keyboard, and serves posted messages while it is open); its
// images are drawn from the image list when the system asks for them.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/controls.h"

namespace gui {

class PopupMenu;

class MenuItem : public Component {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;

  bool IsSeparator() const { return separator_; }
  // Its own caption, or else its action's.
  std::wstring Caption() const;
  int ImageIndex() const;
  bool Enabled() const;
  Action* LinkedAction() const { return action_; }
  // Runs the action, or else OnClick.
  void Click();

  std::function<void()> OnClick;
  PopupMenu* Menu = nullptr;

 private:
  std::wstring caption_, actionName_;
  Action* action_ = nullptr;
  int imageIndex_ = -1;
  bool separator_ = false, enabled_ = true;
};

class PopupMenu : public Component {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;

  void Add(MenuItem& item);
  const std::vector<MenuItem*>& Items() const { return items_; }
  ImageList* Images() const { return images_; }

  // Shows the menu at a point in screen coordinates (its right edge there
  // when right-aligned) and returns once it has closed; a chosen item has
  // run by then.
  void Popup(int x, int y);

  // The system asks the menu's owner window for the size and drawing of
  // each item's image; the form passes those requests here. True when the
  // request was about one of our images.
  static bool MeasureItem(MEASUREITEMSTRUCT& item);
  static bool DrawItem(const DRAWITEMSTRUCT& item);

 private:
  std::vector<MenuItem*> items_;
  std::wstring imagesName_;
  ImageList* images_ = nullptr;
  UINT alignment_ = TPM_LEFTALIGN;
  UINT animation_ = 0;
};

}  // namespace gui
