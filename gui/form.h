// A top-level window built from its form resource: the raw-data resource
// named after its window class in upper case, read from the current
// resource source. The window class name is the form's class name, so other
// programs can find the window by it.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/controls.h"
#include "gui/form_resource.h"

namespace gui {

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };
// Sizeable: the main window's frame; Dialog: a fixed frame; ToolWindow: a
// thin title bar with a close box and no task bar button; None: no frame.
// Single: a fixed main window with a minimize box, on the task bar.
enum class BorderStyle { Sizeable, Dialog, ToolWindow, None, Single };

class Form;

// A component of the form by name and kind, for properties that name
// another component; nullptr when the name is empty or names no such kind.
template <class T>
T* FindNamed(Form* form, const std::wstring& name);

class Form : public Control {
 public:
  explicit Form(std::wstring className);
  ~Form() override;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::wstring& ClassName() const { return className_; }
  // The name of its form resource: the class name in upper case.
  std::wstring ResourceName() const;

  // Builds the window from the resource (hidden), then runs OnCreate; an
  // exception from OnCreate is shown by the standard error box and the form
  // stays usable.
  void Create(HWND owner = nullptr);
  // Reads a form resource over the existing window: controls found by name
  // take the stored values again; new ones are created.
  void ApplyResource(const FormNode& root);

  Component* FindComponent(const std::wstring& name) const;
  // Every component read from the resource, in the order they were made.
  std::vector<Component*> Components() const;
  template <class T>
  T& Get(const std::wstring& name) const {
    auto* found = dynamic_cast<T*>(FindComponent(name));
    if (!found) throw std::logic_error("form has no component of that kind and name");
    return *found;
  }
  const std::vector<Action*>& Actions() const { return actions_; }

  void Show();
  bool Showing() const { return handle_ && IsWindowVisible(handle_); }
  void Hide();
  void Close();  // as if the user closed it
  // In design pixels (at 96 DPI), like the form resource's.
  void SetClientSize(int width, int height);
  // The display scale the form is laid out for: the screen's it shows on.
  UINT CurrentDpi() const { return dpi_; }
  // Lays the form out again at dpi, its outer bounds becoming bounds (the
  // rectangle Windows suggests when a window moves to another screen).
  // Nothing is made again: every control keeps its state.
  void ChangeDpi(UINT dpi, const RECT& bounds);
  int ShowModal();
  void SetModalResult(int result) { modalResult_ = result; }

  WindowState State() const;
  void SetState(WindowState state);
  void SetTitle(const std::wstring& title) { SetCaption(title); }
  // Outer bounds in screen pixels (the normal placement's).
  RECT OuterBounds() const;
  void SetOuterBounds(const RECT& bounds);
  SIZE ClientSize() const;
  // Changes the frame at once; the outer bounds stay, the client area
  // takes what the new frame leaves.
  void SetBorderStyle(BorderStyle style);

  // Keyboard: OnShortCut first, then an action's short-cut runs it; Enter
  // and Escape press the default and cancel buttons; Tab and Shift+Tab move
  // the focus through the controls that take it; the arrow keys move through
  // a radio group. True when the key was used.
  bool HandleKey(UINT key, UINT modifiers);
  // Only the actions' short-cuts: for another window that lends this one's.
  bool RunShortCut(UINT key, UINT modifiers);

  std::function<void()> OnCreate, OnResize, OnClose, OnShow;
  // True when it used the key.
  std::function<bool(UINT key, UINT modifiers)> OnShortCut;
  // Asked before the window closes (close box, Alt+F4, Close()); false keeps it open.
  std::function<bool()> OnCloseQuery;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void SetProperty(const std::wstring& key, const std::wstring& value) override;

 protected:
  HWND CreateWindowFor(HWND parentWindow) override;

 private:
  void BuildChildren(const FormNode& node, Control* parent);
  void MoveFocus(bool forward);
  void LoadComponents();
  Component* Instantiate(const FormNode& node);
  void RegisterClassOnce();
  void PlaceForPosition();
  void ApplyIcons();

  std::wstring className_;
  std::vector<std::unique_ptr<Component>> owned_;
  std::map<std::wstring, Component*> byName_;
  std::vector<Action*> actions_;
  HWND owner_ = nullptr;
  int minWidth_ = 0, minHeight_ = 0;
  int clientWidth_ = 0, clientHeight_ = 0;
  BorderStyle borderStyle_ = BorderStyle::Sizeable;
  bool centreOnMain_ = false, centreOnScreen_ = false;
  std::wstring iconName_;
  WindowState pendingState_ = WindowState::Normal;
  int modalResult_ = 0;
  UINT dpi_;
  HICON icons_[2] = {};  // the title bar's and the task switcher's, at dpi_
  bool inModal_ = false, building_ = false;
};

template <class T>
T* FindNamed(Form* form, const std::wstring& name) {
  return form && !name.empty() ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

}  // namespace gui
