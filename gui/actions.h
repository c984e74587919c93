#pragma once
#include <functional>
#include <string>

#include "gui/control.h"

namespace gui {

class ActionList;

class Action : public Component {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  const std::wstring& Caption() const { return caption_; }
  int ImageIndex() const { return imageIndex_; }
  UINT ShortCutKey() const { return key_; }
  UINT ShortCutModifiers() const { return modifiers_; }  // MOD_CONTROL | MOD_ALT | MOD_SHIFT
  const std::wstring& ShortCutText() const { return shortCutText_; }  // as the resource writes it
  // Like the platform's actions, one without a handler is unavailable.
  bool Enabled() const { return enabled_ && static_cast<bool>(OnExecute); }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Execute();  // false when it is unavailable
  std::function<void()> OnExecute;
  ActionList* List = nullptr;

 private:
  std::wstring caption_, shortCutText_;
  int imageIndex_ = -1;
  UINT key_ = 0, modifiers_ = 0;
  bool enabled_ = true;
};

// Holds actions (the children in the form resource) and their image list.
class ActionList : public Component {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;
  ImageList* Images() const { return images_; }

 private:
  std::wstring imagesName_;
  ImageList* images_ = nullptr;
};

// Parses "Ctrl+Alt+R", "Del", "F1"; false for an unknown key name.
bool ParseShortCut(const std::wstring& text, UINT& key, UINT& modifiers);

}  // namespace gui
