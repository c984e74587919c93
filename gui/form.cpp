/*
 * Builds a top-level window from a form resource and runs it. Create parses the resource named
 * after the class name in capitals, applies the root's properties and creates the window. It then
 * makes each child node through NewComponent, keeping ownership in owned_ and indexing the
 * components by name, and runs Loaded on non-control components before controls. The form tracks
 * its DPI in dpi_, scales client size, minimum track size and icons by it, and rebuilds all of
 * them on WM_DPICHANGED. HandleKey routes keyboard commands, and ShowModal runs a nested message
 * loop until modalResult_ becomes nonzero.
 */
#include "gui/form.h"

#include <algorithm>
#include <cwctype>

#include "gui/application.h"
#include "gui/dpi.h"
#include "gui/inputs.h"
#include "gui/menus.h"
#include "gui/scrolling_paint_box.h"
#include "shared/tqres.h"

namespace gui {

namespace {

template <class T>
std::unique_ptr<Component> Make() {
  return std::make_unique<T>();
}

// Linear search over the fixed table of kinds a resource may name; an unknown kind throws
// invalid_argument with that name, which stops the build.
std::unique_ptr<Component> NewComponent(const std::wstring& kind) {
  using Factory = std::unique_ptr<Component> (*)();
  static const std::pair<const wchar_t*, Factory> kinds[] = {
      {L"Panel", Make<Panel>},           {L"Label", Make<Label>},           {L"Bevel", Make<Bevel>},
      {L"PaintBox", Make<PaintBox>},     {L"Image", Make<Image>},           {L"SpeedButton", Make<SpeedButton>},
      {L"Button", Make<Button>},         {L"StatusBar", Make<StatusBar>},   {L"CheckListBox", Make<CheckListBox>},
      {L"ImageList", Make<ImageList>},   {L"Timer", Make<Timer>},           {L"ActionList", Make<ActionList>},
      {L"Action", Make<Action>},         {L"PopupMenu", Make<PopupMenu>},   {L"MenuItem", Make<MenuItem>},
      {L"RadioButton", Make<RadioButton>}, {L"CheckBox", Make<CheckBox>}, {L"Edit", Make<Edit>},
      {L"GroupBox", Make<GroupBox>},     {L"RichEdit", Make<RichEdit>},
      {L"ScrollingPaintBox", Make<ScrollingPaintBox>},
  };
  for (const auto& [name, factory] : kinds)
    if (kind == name) return factory();
  throw std::invalid_argument("unknown component kind " + WideToUtf8(kind));
}

// Properties are applied in the node's order. Any exception from a setter is rethrown as
// runtime_error with the node and key in front, such as "okButton.Width: ...", so its original
// type is lost.
void ApplyProperties(Component& component, const FormNode& node) {
  for (const auto& [key, value] : node.Properties) {
    try {
      component.SetProperty(key, value);
    } catch (const std::exception& error) {
      throw std::runtime_error(WideToUtf8(node.Name) + "." + WideToUtf8(key) + ": " + error.what());
    }
  }
}

struct DisabledWindows {
  HWND Except;
  std::vector<HWND> Windows;
};

// Records only the windows it actually disabled, so ShowModal re-enables those alone and leaves
// windows that were already disabled as they were.
BOOL CALLBACK DisableOthers(HWND window, LPARAM data) {
  auto* state = reinterpret_cast<DisabledWindows*>(data);
  if (window != state->Except && IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    state->Windows.push_back(window);
  }
  return TRUE;
}

}  // namespace

// The form is its own Owner and starts at the system DPI; Create corrects dpi_ once the window
// exists on its real screen.
Form::Form(std::wstring className) : className_(std::move(className)), dpi_(SystemDpi()) { Owner = this; }

// Destroying the form's window also destroys its child windows, so each child control's handle is
// cleared here, before owned_ is destroyed after this body.
Form::~Form() {
  Application::RemoveForm(this);
  if (handle_) DestroyWindow(handle_);
  for (HICON icon : icons_)
    if (icon) DestroyIcon(icon);
  for (auto& component : owned_)
    if (auto* control = dynamic_cast<Control*>(component.get())) control->handle_ = nullptr;
}

// Before the window exists, values are only stored for CreateWindowFor; after that, size, border
// and position changes are applied to the live window at once. Any key not listed here goes to
// Control.
void Form::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"ClientWidth") clientWidth_ = ParseInt(value);
  else if (key == L"ClientHeight") clientHeight_ = ParseInt(value);
  else if (key == L"MinWidth") minWidth_ = ParseInt(value);
  else if (key == L"MinHeight") minHeight_ = ParseInt(value);
  else if (key == L"BorderStyle") {
    static const std::pair<const wchar_t*, BorderStyle> styles[] = {{L"Sizeable", BorderStyle::Sizeable},
                                                                     {L"Dialog", BorderStyle::Dialog},
                                                                     {L"ToolWindow", BorderStyle::ToolWindow},
                                                                     {L"None", BorderStyle::None},
                                                                     {L"Single", BorderStyle::Single}};
    const auto* found = std::find_if(std::begin(styles), std::end(styles), [&](const auto& s) { return value == s.first; });
    if (found == std::end(styles)) throw std::invalid_argument("unknown border style");
    if (handle_) SetBorderStyle(found->second);
    else borderStyle_ = found->second;
  }
  else if (key == L"Position") {
    // Any other Position value clears both flags, so the form keeps the place given by Left and
    // Top.
    centreOnMain_ = value == L"MainFormCenter";
    centreOnScreen_ = value == L"ScreenCenter";
  }
  else if (key == L"Icon") iconName_ = value;
  else if (key == L"Left" || key == L"Top") {
    // Control stores left_ and top_; if a window exists, its outer rectangle is moved to them and
    // keeps its size.
    Control::SetProperty(key, value);
    if (handle_) {
      RECT bounds = OuterBounds();
      OffsetRect(&bounds, left_ - bounds.left, top_ - bounds.top);
      SetOuterBounds(bounds);
    }
    return;
  } else {
    Control::SetProperty(key, value);
    return;
  }
  // Border style, position, icon and minimum-size keys also reach this line, but only the two
  // client-size keys resize the window.
  if (key == L"ClientWidth" || key == L"ClientHeight") SetClientSize(clientWidth_, clientHeight_);
}

// Sizes are design pixels; the outer size is the scaled client area plus the frame at the form's
// DPI, so 400 × 300 at 144 DPI gives a 600 × 450 client area.
void Form::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (!handle_) return;
  RECT outer{0, 0, Scaled(clientWidth_), Scaled(clientHeight_)};
  AdjustWindowRectForDpi(outer, static_cast<DWORD>(GetWindowLongW(handle_, GWL_STYLE)),
                         static_cast<DWORD>(GetWindowLongW(handle_, GWL_EXSTYLE)), dpi_);
  SetWindowPos(handle_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Forms of one class share a single registration; a class the module already knows is left as it
// is.
void Form::RegisterClassOnce() {
  WNDCLASSEXW existing{sizeof(existing)};
  if (GetClassInfoExW(GetModuleHandleW(nullptr), className_.c_str(), &existing)) return;
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = Control::StaticProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // No class icons: each window sets the icon's drawing for its own scale.
  wc.lpszClassName = className_.c_str();
  RegisterClassExW(&wc);
}

namespace {

struct FrameStyles {
  DWORD Style, ExStyle;
};

// Any value not listed falls through to None's borderless popup. Every style includes
// WS_CLIPCHILDREN, so the form's own painting does not cover its controls.
FrameStyles StylesOf(BorderStyle border) {
  switch (border) {
    case BorderStyle::Sizeable: return {WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW};
    case BorderStyle::Dialog: return {WS_CLIPCHILDREN | WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME};
    case BorderStyle::ToolWindow: return {WS_CLIPCHILDREN | WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW};
    case BorderStyle::Single:
      return {WS_CLIPCHILDREN | WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_APPWINDOW};
    case BorderStyle::None: break;
  }
  return {WS_CLIPCHILDREN | WS_POPUP, 0};
}

}  // namespace

// Only the visible, disabled, minimized and maximized bits survive a style change, and the
// extended style is replaced whole. SWP_FRAMECHANGED makes the window work out its frame again for
// the new style.
void Form::SetBorderStyle(BorderStyle style) {
  borderStyle_ = style;
  if (!handle_) return;
  const FrameStyles styles = StylesOf(style);
  const LONG_PTR kept = GetWindowLongPtrW(handle_, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
  SetWindowLongPtrW(handle_, GWL_STYLE, static_cast<LONG_PTR>(styles.Style) | kept);
  SetWindowLongPtrW(handle_, GWL_EXSTYLE, static_cast<LONG_PTR>(styles.ExStyle));
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Physical pixels of the current client area; 0 × 0 before the window exists.
SIZE Form::ClientSize() const {
  RECT client{};
  if (handle_) GetClientRect(handle_, &client);
  return {client.right, client.bottom};
}

// The position is left_ and top_ exactly as given, unscaled, and the form pointer is passed as
// creation data to the class's window procedure.
HWND Form::CreateWindowFor(HWND) {
  RegisterClassOnce();
  const auto [style, exStyle] = StylesOf(borderStyle_);
  RECT outer{0, 0, Scaled(clientWidth_), Scaled(clientHeight_)};
  AdjustWindowRectForDpi(outer, style, exStyle, dpi_);
  return CreateWindowExW(exStyle, className_.c_str(), caption_.c_str(), style, left_, top_, outer.right - outer.left,
                         outer.bottom - outer.top, owner_, nullptr, GetModuleHandleW(nullptr), this);
}

// The order matters. Properties set before the window is created shape it, icons need the handle
// and the final DPI, and components are linked while building_ holds back OnResize. Layout and
// anchors are taken only after every control exists. An exception from OnCreate goes to the
// application's handler, but errors before that leave Create.
void Form::Create(HWND owner) {
  owner_ = owner;
  const std::vector<char> data = ResData(ResourceName());
  if (data.empty()) throw std::runtime_error("missing form resource " + WideToUtf8(className_));
  const FormNode root = ParseForm(std::string(data.begin(), data.end()));
  Name = root.Name;
  building_ = true;
  ApplyProperties(*this, root);
  CreateHandle(nullptr);
  // Made on another screen than the one the scale was taken from.
  if (const UINT shown = WindowDpi(handle_); shown != dpi_) {
    dpi_ = shown;
    SetClientSize(clientWidth_, clientHeight_);
  }
  ApplyIcons();
  Application::AddForm(this);
  BuildChildren(root, this);
  LoadComponents();
  building_ = false;
  Realign();
  CaptureAnchors();
  try {
    if (OnCreate) OnCreate();
  } catch (...) {
    Application::HandleException();
  }
}

// The class's icons are drawn for the system's scale; each window shows the
// icon's own drawing for its scale instead.
void Form::ApplyIcons() {
  // icons_ follows this table's order, with 0 for small and 1 for big. A newly loaded icon
  // replaces the one sent before and destroys it, and a failed load keeps the old icon.
  const std::pair<WPARAM, int> kinds[] = {{ICON_SMALL, SM_CXSMICON}, {ICON_BIG, SM_CXICON}};
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const int size = SystemMetricForDpi(kinds[i].second, dpi_);
    auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, size, size, 0));
    if (!icon) continue;
    SendMessageW(handle_, WM_SETICON, kinds[i].first, reinterpret_cast<LPARAM>(icon));
    if (icons_[i]) DestroyIcon(icons_[i]);
    icons_[i] = icon;
  }
}

// Form resources are named after the class name in capitals, so "MainForm" becomes "MAINFORM".
std::wstring Form::ResourceName() const {
  std::wstring name = className_;
  for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name;
}

void Form::LoadComponents() {
  // Image lists and actions first: controls take their images from them.
  for (auto& component : owned_)
    if (!dynamic_cast<Control*>(component.get())) component->Loaded();
  for (auto& component : owned_)
    if (dynamic_cast<Control*>(component.get())) component->Loaded();
}

// Reapplies a resource to a form that is already built: children already known by name only get
// the new properties, and unknown ones are created.
void Form::ApplyResource(const FormNode& root) {
  ApplyProperties(*this, root);
  BuildChildren(root, this);
  // Links are made again, so that controls showing an action's caption
  // show its new one.
  LoadComponents();
  Realign();
  Invalidate();
}

// Nameless components are owned but cannot be found by name, and a repeated name points byName_ at
// the newest one. Actions are also listed in creation order for shortcut lookup.
Component* Form::Instantiate(const FormNode& node) {
  auto component = NewComponent(node.Kind);
  component->Name = node.Name;
  component->Owner = this;
  Component* raw = component.get();
  owned_.push_back(std::move(component));
  if (!node.Name.empty()) byName_[node.Name] = raw;
  if (auto* action = dynamic_cast<Action*>(raw)) actions_.push_back(action);
  return raw;
}

// Recursive: node is the parent's resource node, and parent is its control, or null when the
// parent is a non-control component. Controls go into owned_ in resource order, which MoveFocus
// uses as the Tab order.
void Form::BuildChildren(const FormNode& node, Control* parent) {
  for (const FormNode& childNode : node.Children) {
    Component* existing = FindComponent(childNode.Name);
    Component* component = existing ? existing : Instantiate(childNode);
    ApplyProperties(*component, childNode);
    auto* control = dynamic_cast<Control*>(component);
    if (control && !existing) {
      // A control nested under a non-control component has no window it could be created in.
      if (!parent) throw std::runtime_error(WideToUtf8(childNode.Name) + " is a control outside any control");
      parent->children_.push_back(control);
      control->CreateHandle(parent);
    }
    if (auto* action = dynamic_cast<Action*>(component)) {
      // An action's list is whatever its parent node names; a parent that is not an ActionList
      // leaves List null.
      action->List = dynamic_cast<ActionList*>(FindComponent(node.Name));
    }
    auto* item = dynamic_cast<MenuItem*>(component);
    auto* menu = dynamic_cast<PopupMenu*>(FindComponent(node.Name));
    // Items that already exist are in their menu already, so reapplying a resource does not add
    // them twice.
    if (item && menu && !existing) menu->Add(*item);
    BuildChildren(childNode, control);
  }
}

std::vector<Component*> Form::Components() const {
  std::vector<Component*> all;
  for (const auto& component : owned_) all.push_back(component.get());
  return all;
}

// The form's own name finds the form itself, and an unknown name gives null.
Component* Form::FindComponent(const std::wstring& name) const {
  if (name == Name) return const_cast<Form*>(this);
  auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second;
}

// Centres on the first form in Application::Forms, or on the work area when centring on the
// screen, when there are no forms, or when this form is the first one. A 400-pixel-wide window in
// a work area from 0 to 1920 goes to x = 760.
void Form::PlaceForPosition() {
  if (!centreOnMain_ && !centreOnScreen_) return;
  const auto& forms = Application::Forms();
  HWND main = centreOnScreen_ || forms.empty() || forms.front() == this ? nullptr : forms.front()->Handle();
  RECT around;
  if (main) GetWindowRect(main, &around);
  else SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  RECT mine;
  GetWindowRect(handle_, &mine);
  const int width = mine.right - mine.left, height = mine.bottom - mine.top;
  SetWindowPos(handle_, nullptr, around.left + (around.right - around.left - width) / 2,
               around.top + (around.bottom - around.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A state set before the form is shown is applied through the show command.
void Form::Show() {
  PlaceForPosition();
  const int command = pendingState_ == WindowState::Maximized   ? SW_SHOWMAXIMIZED
                      : pendingState_ == WindowState::Minimized ? SW_SHOWMINIMIZED
                                                                : SW_SHOWNORMAL;
  ShowWindow(handle_, command);
  visible_ = true;
  if (OnShow) OnShow();
}

void Form::Hide() {
  if (handle_) ShowWindow(handle_, SW_HIDE);
  visible_ = false;
}

void Form::Close() {
  if (handle_) SendMessageW(handle_, WM_CLOSE, 0, 0);
}

// Every other visible, enabled window of this thread is disabled while the loop runs and
// re-enabled afterwards. The loop ends once modalResult_ is nonzero, for example after WM_CLOSE
// sets IDCANCEL. On WM_QUIT, or a GetMessage error, the quit is posted again so the outer loop
// ends too, and the result is 0.
int Form::ShowModal() {
  inModal_ = true;
  modalResult_ = 0;
  DisabledWindows disabled{handle_, {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableOthers, reinterpret_cast<LPARAM>(&disabled));
  Show();
  SetForegroundWindow(handle_);
  MSG message;
  while (modalResult_ == 0) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 0);
      break;
    }
    Application::ProcessMessage(message);
  }
  for (HWND window : disabled.Windows) EnableWindow(window, TRUE);
  ShowWindow(handle_, SW_HIDE);
  visible_ = false;
  inModal_ = false;
  return modalResult_;
}

// A hidden window, or one not yet created, reports the state it will be shown in.
WindowState Form::State() const {
  if (!handle_ || !IsWindowVisible(handle_)) return pendingState_;
  if (IsIconic(handle_)) return WindowState::Minimized;
  if (IsZoomed(handle_)) return WindowState::Maximized;
  return WindowState::Normal;
}

void Form::SetState(WindowState state) {
  pendingState_ = state;
  if (handle_ && IsWindowVisible(handle_))
    ShowWindow(handle_, state == WindowState::Maximized   ? SW_MAXIMIZE
                        : state == WindowState::Minimized ? SW_MINIMIZE
                                                          : SW_RESTORE);
}

// When the window is minimized or maximized, its restored rectangle is returned, so callers work
// with the normal size.
RECT Form::OuterBounds() const {
  WINDOWPLACEMENT placement{sizeof(placement)};
  RECT bounds{};
  if (State() == WindowState::Normal || !GetWindowPlacement(handle_, &placement)) GetWindowRect(handle_, &bounds);
  else bounds = placement.rcNormalPosition;
  return bounds;
}

void Form::SetOuterBounds(const RECT& bounds) {
  SetWindowPos(handle_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// bounds is the rectangle suggested by WM_DPICHANGED; a zero DPI is ignored.
void Form::ChangeDpi(UINT dpi, const RECT& bounds) {
  if (dpi == 0) return;
  dpi_ = dpi;
  // Image lists first: controls take their pictures from them.
  for (auto& component : owned_)
    if (!dynamic_cast<Control*>(component.get())) component->DpiChanged();
  // Every control from its design at the new scale first, then the new
  // size: the layout that follows the resize must find sizes of this scale.
  ApplyIcons();
  ApplyFont();
  DpiChanged();
  ApplyDpi();
  SetOuterBounds(bounds);
  Realign();
  if (OnResize) OnResize();
  // Every control, not only the form: a window that grew keeps its old
  // pixels and paints just the part it gained, so captions and pictures
  // of the old scale would stay under the new ones.
  RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The first handler that accepts the key wins. The order is: OnShortCut, then Tab focus moves,
// then arrows in a focused radio group, then Enter or Escape for the first visible, enabled
// default or cancel button in resource order, and last the action shortcuts.
bool Form::HandleKey(UINT key, UINT modifiers) {
  if (OnShortCut && OnShortCut(key, modifiers)) return true;
  // Only plain Tab or Shift+Tab qualifies; Ctrl+Tab and other combinations go on to the shortcuts.
  if (key == VK_TAB && (modifiers & ~MOD_SHIFT) == 0) {
    MoveFocus((modifiers & MOD_SHIFT) == 0);
    return true;
  }
  if ((key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT) && modifiers == 0) {
    if (auto* radio = dynamic_cast<RadioButton*>(FromHandle(GetFocus()))) {
      radio->MoveInGroup(key == VK_DOWN || key == VK_RIGHT);
      return true;
    }
  }
  if ((key == VK_RETURN || key == VK_ESCAPE) && modifiers == 0) {
    for (auto& component : owned_) {
      auto* button = dynamic_cast<Button*>(component.get());
      if (button && button->Visible() && button->Enabled() &&
          (key == VK_RETURN ? button->IsDefault() : button->IsCancel())) {
        button->Click();
        return true;
      }
    }
  }
  return RunShortCut(key, modifiers);
}

// The first action in creation order whose key and modifiers match exactly runs, and any later
// duplicate never does.
bool Form::RunShortCut(UINT key, UINT modifiers) {
  for (Action* action : actions_) {
    if (action->ShortCutKey() == key && action->ShortCutModifiers() == modifiers) {
      action->Execute();
      return true;
    }
  }
  return false;
}

// Focus wraps around. When the focus is outside the stops, forward starts at the first stop and
// backward at the last. With 3 stops and the focus on index 0, backward gives (0 + 2) % 3 = 2.
void Form::MoveFocus(bool forward) {
  // The controls that take the focus now, in the form resource's order.
  std::vector<HWND> stops;
  for (auto& component : owned_) {
    auto* control = dynamic_cast<Control*>(component.get());
    HWND window = control ? control->Handle() : nullptr;
    if (window && (GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(window) && IsWindowEnabled(window))
      stops.push_back(window);
  }
  if (stops.empty()) return;
  const auto at = std::find(stops.begin(), stops.end(), GetFocus());
  const size_t count = stops.size();
  size_t next = forward ? 0 : count - 1;
  if (at != stops.end()) next = (static_cast<size_t>(at - stops.begin()) + (forward ? 1 : count - 1)) % count;
  SetFocus(stops[next]);
}

// Owner-drawn menu items are handled by PopupMenu; any other owner-draw message goes on to
// Control.
LRESULT Form::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MEASUREITEM:
      if (PopupMenu::MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_DRAWITEM:
      if (PopupMenu::DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The minimum track size is stored in design pixels and scaled to the current DPI; zero
      // leaves the system's minimum.
      if (minWidth_) info->ptMinTrackSize.x = Scaled(minWidth_);
      if (minHeight_) info->ptMinTrackSize.y = Scaled(minHeight_);
      return 0;
    }
    case WM_DPICHANGED:
      // The new DPI is in the low word of wParam, and lParam points to the suggested window
      // rectangle.
      ChangeDpi(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_SIZE:
      Control::WindowProc(message, wParam, lParam);
      // OnResize is held back while Create builds the children and the layout.
      if (!building_ && OnResize) OnResize();
      return 0;
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      Application::MenuLoop(message == WM_ENTERMENULOOP);
      break;
    case WM_CLOSE:
      // Closing a modal form only ends ShowModal with IDCANCEL; OnCloseQuery and OnClose are not
      // called.
      if (inModal_) {
        modalResult_ = IDCANCEL;
        return 0;
      }
      // OnCloseQuery returning false cancels the close.
      if (OnCloseQuery && !OnCloseQuery()) return 0;
      // The first form counts as the main one: its OnClose and Terminate run through
      // AfterHandOvers rather than at once.
      if (!Application::Forms().empty() && Application::Forms().front() == this) {
        // The main window's close ends the program and waits for its threads.
        Application::AfterHandOvers([this] {
          if (OnClose) OnClose();
          Application::Terminate();
        });
        return 0;
      }
      if (OnClose) OnClose();
      // Other forms are only hidden, not destroyed, so Show can bring them back.
      ShowWindow(handle_, SW_HIDE);
      return 0;
  }
  return Control::WindowProc(message, wParam, lParam);
}

}  // namespace gui
