/*
 * Applies the text properties of actions and action lists, passing any key it does not know to
 * Component. A short-cut such as "Ctrl+Shift+F5" becomes a virtual-key code plus hotkey modifier
 * flags. An action list keeps only the name of its image list until Loaded looks it up among the
 * Owner's components.
 */
#include "gui/actions.h"

#include <map>
#include <stdexcept>

#include "gui/form.h"
#include "gui/form_resource.h"

namespace gui {

// Every part but the last must be a modifier and the last is the key: "Ctrl+Alt+Del" gives
// MOD_CONTROL|MOD_ALT and VK_DELETE, while "F13", "Ctrl+Foo" or a lowercase letter fail.
bool ParseShortCut(const std::wstring& text, UINT& key, UINT& modifiers) {
  static const std::map<std::wstring, UINT> names = {
      {L"Del", VK_DELETE}, {L"Ins", VK_INSERT}, {L"Esc", VK_ESCAPE}, {L"Enter", VK_RETURN},
      {L"Space", VK_SPACE}, {L"Tab", VK_TAB},   {L"Home", VK_HOME},  {L"End", VK_END}};
  modifiers = 0;
  key = 0;
  const auto parts = SplitList(text, L'+');
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::wstring& part = parts[i];
    if (i + 1 < parts.size()) {
      if (part == L"Ctrl") modifiers |= MOD_CONTROL;
      else if (part == L"Alt") modifiers |= MOD_ALT;
      else if (part == L"Shift") modifiers |= MOD_SHIFT;
      else return false;
      continue;
    }
    // An uppercase letter or digit is its own virtual-key code.
    if (part.size() == 1 && ((part[0] >= L'A' && part[0] <= L'Z') || (part[0] >= L'0' && part[0] <= L'9'))) {
      key = part[0];
    } else if (part.size() >= 2 && part[0] == L'F') {
      // "F5" gives 5, so VK_F1 + 4 is VK_F5; a lone "F" takes the single-letter branch instead.
      const int n = ParseInt(part.substr(1));
      if (n < 1 || n > 12) return false;
      key = VK_F1 + n - 1;
    } else if (auto found = names.find(part); found != names.end()) {
      key = found->second;
    } else {
      return false;
    }
  }
  // Zero only when SplitList yields no parts, as every other path sets a key or returns false.
  return key != 0;
}

void Action::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Caption") caption_ = value;
  else if (key == L"ImageIndex") imageIndex_ = ParseInt(value);
  else if (key == L"ShortCut") {
    // On failure the parse has already zeroed key_ and modifiers_, while shortCutText_ keeps its
    // old text.
    if (!ParseShortCut(value, key_, modifiers_)) throw std::invalid_argument("unknown short-cut " + WideToUtf8(value));
    shortCutText_ = value;
  } else Component::SetProperty(key, value);
}

bool Action::Execute() {
  // A disabled action does not run and reports false.
  if (!Enabled()) return false;
  OnExecute();
  return true;
}

void ActionList::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Images") imagesName_ = value;
  else Component::SetProperty(key, value);
}

void ActionList::Loaded() { images_ = FindNamed<ImageList>(Owner, imagesName_); }

}  // namespace gui
