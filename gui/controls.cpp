/*
 * Defines the base Control machinery together with the concrete components of a form. Painted
 * controls (Panel, Label, Bevel, PaintBox, Image, SpeedButton) draw through the base WM_PAINT into
 * an off-screen bitmap; system-class controls (Button, StatusBar, CheckListBox) get their
 * notifications routed back by the parent to their Notify; ImageList, Timer, Action and ActionList
 * have no window. Each SetProperty reads its own keys and passes the rest up, ending at Component,
 * which throws. References by name to images or actions are kept as text and resolved in Loaded,
 * once every component of the form has its properties, so their order in the resource does not
 * matter.
 */
#include "gui/controls.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>

#include "gui/application.h"
#include "gui/comctl.h"
#include "gui/form.h"
#include "gui/form_resource.h"
#include "gui/picture_fit.h"

namespace gui {

namespace {

// Class name shared by every painted control; a class can be registered only once per name, hence
// the flag in RegisterControlClass.
constexpr wchar_t kControlClass[] = L"VelmoraControl";
// Property holding the owning Control pointer, read by FromHandle when a parent routes a message
// back to a child.
constexpr wchar_t kControlProp[] = L"VelmoraControl";
// Property holding the global atom of the control's Name, set only when the control has a name.
constexpr wchar_t kNameProp[] = L"VelmoraName";

// Ends every SetProperty chain, so an unknown key stops loading with the key in the message.
[[noreturn]] void UnknownProperty(const std::wstring& key) {
  throw std::invalid_argument("unknown property " + WideToUtf8(key));
}

// Matched exactly and case-sensitively; any other word throws with the three allowed values.
BevelCut ParseBevel(const std::wstring& value) {
  if (value == L"None") return BevelCut::None;
  if (value == L"Raised") return BevelCut::Raised;
  if (value == L"Lowered") return BevelCut::Lowered;
  throw std::invalid_argument("expected None, Raised or Lowered");
}

// Registers on the first painted control created; afterwards the static flag returns at once.
void RegisterControlClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = Control::StaticProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kControlClass;
  RegisterClassW(&wc);
  registered = true;
}

}  // namespace

// Controls with the same face, height, weight and underline share one font. Handles stay cached
// for the life of the process, so callers must not delete them. The negative height asks GDI for
// character height, not cell height.
HFONT GetFont(const FontStyle& style) {
  static std::map<std::tuple<std::wstring, int, bool, bool>, HFONT> cache;
  const auto key = std::make_tuple(style.Name, style.Height, style.Bold, style.Underline);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  HFONT font = CreateFontW(-style.Height, 0, 0, 0, style.Bold ? FW_BOLD : FW_NORMAL, FALSE, style.Underline, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, style.Name.c_str());
  cache.emplace(key, font);
  return font;
}

// System colour names are tried first, then fixed names, then "#RRGGBB"; anything else throws.
// System colours are read when parsed, not when drawn.
COLORREF ParseColor(const std::wstring& value) {
  static const std::map<std::wstring, int> system = {
      {L"BtnFace", COLOR_BTNFACE}, {L"Window", COLOR_WINDOW}, {L"WindowText", COLOR_WINDOWTEXT},
      {L"BtnText", COLOR_BTNTEXT}, {L"Highlight", COLOR_HIGHLIGHT}, {L"HighlightText", COLOR_HIGHLIGHTTEXT},
      {L"GrayText", COLOR_GRAYTEXT}};
  static const std::map<std::wstring, COLORREF> named = {
      {L"Black", RGB(0, 0, 0)}, {L"White", RGB(255, 255, 255)}, {L"Blue", RGB(0, 0, 255)},
      {L"Red", RGB(255, 0, 0)}, {L"Green", RGB(0, 128, 0)},    {L"Fuchsia", RGB(255, 0, 255)}};
  if (auto s = system.find(value); s != system.end()) return GetSysColor(s->second);
  if (auto n = named.find(value); n != named.end()) return n->second;
  // For example, "#00FF80" gives rgb 0x00FF80, so red 0, green 255, blue 128.
  if (value.size() == 7 && value[0] == L'#') {
    const unsigned long rgb = std::stoul(value.substr(1), nullptr, 16);
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  throw std::invalid_argument("unknown colour " + WideToUtf8(value));
}

// Every part but the last must be a modifier, and the last must be the key. For example,
// "Ctrl+Shift+F5" gives MOD_CONTROL and MOD_SHIFT with VK_F1 plus 4. Any unknown word returns
// false, as does text that yields no key; the outputs are reset first, so a failure leaves both at
// 0.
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
    // Upper-case letters and digits, whose character codes are also their virtual-key codes; a
    // lone "F" is the letter, not a function key.
    if (part.size() == 1 && ((part[0] >= L'A' && part[0] <= L'Z') || (part[0] >= L'0' && part[0] <= L'9'))) {
      key = part[0];
    } else if (part.size() >= 2 && part[0] == L'F') {
      const int n = ParseInt(part.substr(1));
      // Function keys run from F1 to F12 only; "F13" fails.
      if (n < 1 || n > 12) return false;
      key = VK_F1 + n - 1;
    } else if (auto found = names.find(part); found != names.end()) {
      key = found->second;
    } else {
      return false;
    }
  }
  return key != 0;
}

// ---------------------------------------------------------------- Component

void Component::SetProperty(const std::wstring& key, const std::wstring&) { UnknownProperty(key); }

// ---------------------------------------------------------------- Control

Control::~Control() {
  // The tip is destroyed first because the control's window owns it.
  if (tip_ && IsWindow(tip_)) DestroyWindow(tip_);
  // Destroys the window only while its property still names this object; the properties go first,
  // so a parent looking the window up during destruction finds no control.
  if (handle_ && IsWindow(handle_) && FromHandle(handle_) == this) {
    RemovePropW(handle_, kControlProp);
    RemovePropW(handle_, kNameProp);
    DestroyWindow(handle_);
  }
  // Frees the atom Attach added, once per control.
  if (nameAtom_) GlobalDeleteAtom(nameAtom_);
}

// Null for windows without the property; every caller checks.
Control* Control::FromHandle(HWND window) { return static_cast<Control*>(GetPropW(window, kControlProp)); }

// On WM_NCCREATE the creation parameter is the Control, passed only by CreateWindowFor for the
// painted class, so WM_CREATE and all later messages reach WindowProc.
LRESULT CALLBACK Control::StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* control = static_cast<Control*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    control->handle_ = window;
    SetPropW(window, kControlProp, control);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  }
  // The window's own data, not its property: the procedure runs for every
  // message, and a property lookup is a round trip to the window manager on
  // some systems.
  auto* control = reinterpret_cast<Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE, and after WM_NCDESTROY clears the data, get the default handling.
  if (!control) return DefWindowProcW(window, message, wParam, lParam);
  // No exception may unwind through the system's dispatch, so it is reported through the
  // application and the message answers 0.
  try {
    return control->WindowProc(message, wParam, lParam);
  } catch (...) {
    Application::HandleException();
    return 0;
  }
}

void Control::SetProperty(const std::wstring& key, const std::wstring& value) {
  // The single-edge keys keep the other three pixel values, so the resource may give them in any
  // order.
  if (key == L"Left") SetBounds(ParseInt(value), top_, width_, height_);
  else if (key == L"Top") SetBounds(left_, ParseInt(value), width_, height_);
  else if (key == L"Width") SetBounds(left_, top_, ParseInt(value), height_);
  else if (key == L"Height") SetBounds(left_, top_, width_, ParseInt(value));
  else if (key == L"Bounds") {
    const auto parts = SplitList(value, L',');
    if (parts.size() != 4) throw std::invalid_argument("Bounds needs left,top,width,height");
    SetBounds(ParseInt(parts[0]), ParseInt(parts[1]), ParseInt(parts[2]), ParseInt(parts[3]));
  } else if (key == L"Caption") SetCaption(value);
  else if (key == L"Hint") SetHint(value);
  else if (key == L"Visible") SetVisible(ParseBool(value));
  else if (key == L"Enabled") SetEnabled(ParseBool(value));
  else if (key == L"Color") SetColor(ParseColor(value));
  else if (key == L"FontColor") fontColor_ = ParseColor(value);
  else if (key == L"Cursor") handCursor_ = value == L"Hand";
  else if (key == L"Font") {
    // Colon-separated face, optional height, then Bold or Underline in any order. For example,
    // "Verdana:12:Underline" gives Verdana 12 underlined; any other style word throws. Children
    // without their own font inherit this one.
    const auto parts = SplitList(value, L':');
    auto font = std::make_unique<FontStyle>();
    font->Name = parts[0];
    if (parts.size() > 1) font->Height = ParseInt(parts[1]);
    for (size_t i = 2; i < parts.size(); ++i) {
      if (parts[i] == L"Bold") font->Bold = true;
      else if (parts[i] == L"Underline") font->Underline = true;
      else throw std::invalid_argument("unknown font style");
    }
    font_ = std::move(font);
    if (handle_) ApplyFont();
  } else if (key == L"Align") {
    // An unknown word throws rather than falling back to None.
    static const std::map<std::wstring, Align> aligns = {{L"None", Align::None},   {L"Top", Align::Top},
                                                         {L"Bottom", Align::Bottom}, {L"Left", Align::Left},
                                                         {L"Right", Align::Right}, {L"Client", Align::Client}};
    auto found = aligns.find(value);
    if (found == aligns.end()) throw std::invalid_argument("unknown alignment");
    align_ = found->second;
  } else if (key == L"Anchors") {
    // All four sides are cleared first, so the list names every anchored side: "Bottom,Right"
    // leaves a control fixed to the lower right corner without stretching.
    anchorLeft_ = anchorTop_ = anchorRight_ = anchorBottom_ = false;
    for (const auto& side : SplitList(value, L',')) {
      if (side == L"Left") anchorLeft_ = true;
      else if (side == L"Top") anchorTop_ = true;
      else if (side == L"Right") anchorRight_ = true;
      else if (side == L"Bottom") anchorBottom_ = true;
      else throw std::invalid_argument("unknown anchor");
    }
  } else {
    Component::SetProperty(key, value);
  }
}

// MoveWindow sends WM_SIZE when the size changes, and WindowProc answers that by realigning this
// control's own children.
void Control::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (handle_) MoveWindow(handle_, left, top, width, height, TRUE);
}

// Only showing needs a new layout: an aligned control that appears must take its share of the
// parent.
void Control::SetVisible(bool visible) {
  const bool changed = visible_ != visible;
  visible_ = visible;
  // A hidden aligned control took no room; shown, it needs its share.
  if (changed && visible && align_ != Align::None && parent_) parent_->Realign();
  // SW_SHOWNA shows the window without activating it.
  if (handle_) ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (handle_) EnableWindow(handle_, enabled);
  // Does nothing while there is no window.
  Invalidate();  // our own controls draw their disabled look themselves
}

void Control::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (handle_) {
    SetWindowTextW(handle_, caption.c_str());
    Invalidate();
  }
  // Runs even without a window, so subclasses see captions set from the resource.
  CaptionChanged();
}

void Control::SetHint(const std::wstring& hint) {
  hint_ = hint;
  // Without a window only the text is kept; CreateHandle calls SetHint again once the window
  // exists. No tip is created for an empty hint, but an existing tip gets the empty text.
  if (!handle_ || (hint_.empty() && !tip_)) return;
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // The whole window is the tool, named by its own handle; TTF_SUBCLASS lets the tip see the
  // window's mouse messages without WindowProc relaying them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = handle_;
  tool.uId = reinterpret_cast<UINT_PTR>(handle_);
  tool.lpszText = hint_.data();
  if (tip_) {
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  // Created once, on the first non-empty hint, as a popup owned by the control's window; later
  // hints only update it.
  tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
  if (tip_) SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The nearest own colour up the parent chain; a root without one uses the button face colour.
COLORREF Control::Color() const {
  if (hasColor_) return color_;
  return parent_ ? parent_->Color() : GetSysColor(COLOR_BTNFACE);
}

void Control::SetColor(COLORREF color) {
  hasColor_ = true;
  color_ = color;
  // Erased too: system controls fill their background there.
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

// The nearest font set up the parent chain, else a default FontStyle.
const FontStyle& Control::Font() const {
  static const FontStyle standard;
  if (font_) return *font_;
  return parent_ ? parent_->Font() : standard;
}

// System controls learn their font this way; the painted class selects FontHandle itself in
// WM_PAINT. Callers make sure handle_ is set.
void Control::ApplyFont() { SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE); }

void Control::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

void Control::Update() {
  if (handle_) UpdateWindow(handle_);
}

// Clipping keeps a control's painting off its children and siblings; visibility and enabled state
// set before creation become styles.
DWORD Control::ChildStyle() const {
  return WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (visible_ ? WS_VISIBLE : 0) | (enabled_ ? 0 : WS_DISABLED);
}

// A null class name means the painted class, registered on demand and given this as its creation
// parameter; system classes get none and are bound afterwards by Attach.
HWND Control::CreateWindowFor(HWND parentWindow) {
  const WindowClassInfo info = ClassInfo();
  const bool ours = info.ClassName == nullptr;
  if (ours) RegisterControlClass();
  return CreateWindowExW(info.ExStyle, ours ? kControlClass : info.ClassName, caption_.c_str(),
                         ChildStyle() | info.Style, left_, top_, width_, height_, parentWindow, nullptr,
                         GetModuleHandleW(nullptr), ours ? this : nullptr);
}

// For the painted class StaticProc has already set the handle and property; repeating it covers
// system classes. The name atom is added only once.
void Control::Attach(HWND window) {
  handle_ = window;
  SetPropW(window, kControlProp, this);
  if (!Name.empty() && !nameAtom_) nameAtom_ = GlobalAddAtomW(Name.c_str());
  if (nameAtom_) SetPropW(window, kNameProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(nameAtom_)));
}

// Attach must come before ApplyFont, which sends to handle_, and AfterCreate runs with the font
// applied. A failed creation throws with the control's name.
void Control::CreateHandle(Control* parent) {
  parent_ = parent;
  HWND window = CreateWindowFor(parent ? parent->handle_ : nullptr);
  if (!window) throw std::runtime_error("a window could not be created for " + WideToUtf8(Name));
  Attach(window);
  ApplyFont();
  // Later siblings lie above earlier ones, as the form resource lists them.
  if (parent) SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  AfterCreate();
  if (!hint_.empty()) SetHint(hint_);
}

// Before the window exists, the control's own size stands in for its client area.
RECT Control::AlignRect() const {
  RECT client{0, 0, width_, height_};
  if (handle_) GetClientRect(handle_, &client);
  return client;
}

// Here the distances are pixels; the call recurses to every level. Run after the layout the
// anchors should keep.
void Control::CaptureAnchors() {
  const RECT area = AlignRect();
  for (Control* child : children_) {
    child->rightDistance_ = area.right - (child->left_ + child->width_);
    child->bottomDistance_ = area.bottom - (child->top_ + child->height_);
    child->CaptureAnchors();
  }
}

// For a 500 by 200 client with a left child 120 wide, a right child 80 wide and a client child:
// the left one gets 0,0,120,200, the right one 420,0,80,200, and the client one the rest,
// 120,0,300,200. Top and bottom passes run first, so they span the full width.
void Control::Realign() {
  RECT area = AlignRect();
  const RECT full = area;
  for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
    for (Control* child : children_) {
      if (child->align_ != pass || !child->visible_) continue;
      const int w = child->width_, h = child->height_;
      switch (pass) {
        case Align::Top:
          child->SetBounds(area.left, area.top, area.right - area.left, h);
          area.top += h;
          break;
        case Align::Bottom:
          child->SetBounds(area.left, area.bottom - h, area.right - area.left, h);
          area.bottom -= h;
          break;
        case Align::Left:
          child->SetBounds(area.left, area.top, w, area.bottom - area.top);
          area.left += w;
          break;
        case Align::Right:
          child->SetBounds(area.right - w, area.top, w, area.bottom - area.top);
          area.right -= w;
          break;
        default:
          child->SetBounds(area.left, area.top, area.right - area.left, area.bottom - area.top);
          break;
      }
    }
  }
  // Anchors measure from the full client area, not from what aligned children left. For example,
  // full.bottom 300 with a bottom distance of 20 gives bottom 280; a child anchored top at 40 gets
  // height 240, otherwise it keeps its height and moves.
  for (Control* child : children_) {
    if (child->align_ != Align::None || (!child->anchorRight_ && !child->anchorBottom_)) continue;
    int left = child->left_, top = child->top_, width = child->width_, height = child->height_;
    if (child->anchorRight_) {
      const int right = full.right - child->rightDistance_;
      if (child->anchorLeft_) width = right - left;
      else left = right - width;
    }
    if (child->anchorBottom_) {
      const int bottom = full.bottom - child->bottomDistance_;
      if (child->anchorTop_) height = bottom - top;
      else top = bottom - height;
    }
    child->SetBounds(left, top, width, height);
  }
}

// Painted controls with nothing to draw show only the background filled by WM_PAINT.
void Control::Paint(HDC, const RECT&) {}

// Controls that do not override it leave routed notifications to the default handling.
bool Control::Notify(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

namespace {
// One brush per colour, kept for the process: a brush returned from a colour message must stay
// valid after it, so none is deleted here.
HBRUSH SolidBrush(COLORREF color) {
  static std::map<COLORREF, HBRUSH> cache;
  auto found = cache.find(color);
  if (found != cache.end()) return found->second;
  return cache.emplace(color, CreateSolidBrush(color)).first->second;
}

// Number of WaitCursor objects alive; nested waits keep the hourglass until the outermost ends.
int g_waitCursors = 0;
}  // namespace

// Colours text and background on the system control's DC; disabled controls get gray text.
HBRUSH Control::ControlColor(HDC dc) {
  SetBkColor(dc, Color());
  SetTextColor(dc, enabled_ ? fontColor_ : GetSysColor(COLOR_GRAYTEXT));
  return SolidBrush(Color());
}

WaitCursor::WaitCursor() {
  ++g_waitCursors;
  // Set at once so the hourglass shows even when no mouse message arrives during the long step.
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

WaitCursor::~WaitCursor() {
  // Only the last one to end restores the arrow.
  if (--g_waitCursors == 0) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

bool WaitCursor::Active() { return g_waitCursors > 0; }

void Control::Click() {
  if (OnClick) OnClick();
}

LRESULT Control::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The background counts as erased; WM_PAINT fills the whole client area itself, which avoids a
    // flash.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(handle_, &ps);
      RECT client;
      GetClientRect(handle_, &client);
      // Drawn off screen first so that nothing flickers.
      HDC memory = CreateCompatibleDC(dc);
      // At least 1 by 1, since a bitmap cannot be created for a collapsed window.
      HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right > 0 ? client.right : 1, client.bottom > 0 ? client.bottom : 1);
      HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
      HBRUSH background = CreateSolidBrush(Color());
      FillRect(memory, &client, background);
      DeleteObject(background);
      HGDIOBJ oldFont = SelectObject(memory, FontHandle());
      Paint(memory, client);
      SelectObject(memory, oldFont);
      BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      SelectObject(memory, oldBitmap);
      DeleteObject(bitmap);
      DeleteDC(memory);
      EndPaint(handle_, &ps);
      return 0;
    }
    case WM_SIZE:
      // Falls through to DefWindowProc after the children are laid out again.
      Realign();
      break;
    case WM_SETCURSOR:
      if (WaitCursor::Active()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      // The hand shows only over the client area, so borders keep their own cursors.
      if (handCursor_ && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_LBUTTONUP: {
      RECT client;
      GetClientRect(handle_, &client);
      // Cast to short first because coordinates can be negative; a release outside the client area
      // is not a click.
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (PtInRect(&client, at)) Click();
      return 0;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM: {
      // Each message names its sender in a different place; a WM_COMMAND from a menu or
      // accelerator has a null lParam and reaches no child.
      HWND from = message == WM_COMMAND   ? reinterpret_cast<HWND>(lParam)
                  : message == WM_NOTIFY  ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom
                                          : reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem;
      Control* child = from ? FromHandle(from) : nullptr;
      LRESULT result = 0;
      if (child && child != this && child->Notify(message, wParam, lParam, result)) return result;
      break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      Control* child = FromHandle(reinterpret_cast<HWND>(lParam));
      // A child without a control property falls to the default colours.
      if (child && child != this) return reinterpret_cast<LRESULT>(child->ControlColor(reinterpret_cast<HDC>(wParam)));
      break;
    }
    // The last message: clearing the properties, the window data and handle_ stops dispatch to
    // this object and keeps the destructor from destroying the window again.
    case WM_NCDESTROY:
      RemovePropW(handle_, kControlProp);
      RemovePropW(handle_, kNameProp);
      SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
      handle_ = nullptr;
      return 0;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

// ---------------------------------------------------------------- Panel

void Panel::SetProperty(const std::wstring& key, const std::wstring& value) {
  // Both bevels default to the values the class declares; each one drawn takes one pixel of the
  // panel's edge.
  if (key == L"BevelInner") bevelInner_ = ParseBevel(value);
  else if (key == L"BevelOuter") bevelOuter_ = ParseBevel(value);
  else Control::SetProperty(key, value);
}

namespace {
// The caller skips None, so anything but Raised means sunken.
UINT EdgeFor(BevelCut cut) { return cut == BevelCut::Raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER; }
}  // namespace

void Panel::Paint(HDC dc, const RECT& client) {
  RECT frame = client;
  // Outer first, then inner, each one pixel further in; the caption is centred in what remains.
  for (BevelCut cut : {bevelOuter_, bevelInner_}) {
    if (cut == BevelCut::None) continue;
    DrawEdge(dc, &frame, EdgeFor(cut), BF_RECT);
    InflateRect(&frame, -1, -1);
  }
  if (!caption_.empty()) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fontColor_);
    DrawTextW(dc, caption_.c_str(), -1, &frame, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

RECT Panel::AlignRect() const {
  RECT area = Control::AlignRect();
  // Matches Paint: one pixel per bevel that is drawn. With both set, a 200 by 100 client gives the
  // area 2,2,198,98, so aligned children do not cover the frame.
  const int inset = (bevelOuter_ != BevelCut::None) + (bevelInner_ != BevelCut::None);
  InflateRect(&area, -inset, -inset);
  return area;
}

// ---------------------------------------------------------------- Label

void Label::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Alignment") {
    // Unknown words fall back to left alignment rather than throwing, unlike the base keys.
    alignment_ = value == L"Center" ? DT_CENTER : value == L"Right" ? DT_RIGHT : DT_LEFT;
  } else if (key == L"Layout") {
    // Unknown words fall back to the top.
    layout_ = value == L"Center" ? DT_VCENTER : value == L"Bottom" ? DT_BOTTOM : DT_TOP;
  } else if (key == L"AutoSize") {
    autoSize_ = ParseBool(value);
  } else if (key == L"WordWrap") {
    wordWrap_ = ParseBool(value);
  } else {
    Control::SetProperty(key, value);
    // A new font changes the text's size, so an auto-sized label measures again at once.
    if (key == L"Font") AdjustSize();
  }
}

// By now the caption and font from the resource are in place, so the first measurement is the true
// one.
void Label::Loaded() { AdjustSize(); }

void Label::AdjustSize() {
  // Does nothing until the label belongs to a form. The screen's DC is used, so measuring works
  // before the label has a window.
  if (!autoSize_ || !Owner) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontHandle());
  // Single-line text is measured from width 0, so DT_CALCRECT widens the rectangle to the text;
  // wrapped text keeps the current width and only the height grows.
  RECT measure{0, 0, wordWrap_ ? width_ : 0, 0};
  // An empty caption is measured as a space, so the label keeps the height of one line.
  DrawTextW(dc, caption_.empty() ? L" " : caption_.c_str(), -1, &measure,
            DT_CALCRECT | DT_NOPREFIX | (wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Only the size changes; the label keeps its place.
  SetBounds(left_, top_, measure.right, measure.bottom);
}

void Label::Paint(HDC dc, const RECT& client) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled_ ? fontColor_ : GetSysColor(COLOR_GRAYTEXT));
  RECT area = client;
  UINT format = alignment_ | DT_NOPREFIX;
  if (wordWrap_) format |= DT_WORDBREAK;
  else format |= DT_SINGLELINE | layout_;
  DrawTextW(dc, caption_.c_str(), -1, &area, format);
}

// ---------------------------------------------------------------- Bevel

void Bevel::SetProperty(const std::wstring& key, const std::wstring& value) {
  // Any other Style means lowered, any other Shape a full frame.
  if (key == L"Style") raised_ = value == L"Raised";
  else if (key == L"Shape") topLine_ = value == L"TopLine";
  else Control::SetProperty(key, value);
}

void Bevel::Paint(HDC dc, const RECT& client) {
  RECT frame = client;
  // A top line draws only the upper edge of the frame, as a separator.
  if (topLine_) DrawEdge(dc, &frame, raised_ ? EDGE_BUMP : EDGE_ETCHED, BF_TOP);
  else DrawEdge(dc, &frame, raised_ ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
}

// ---------------------------------------------------------------- PaintBox

void PaintBox::Paint(HDC dc, const RECT&) {
  // The handler draws on the off-screen bitmap, after the background fill and with the font
  // selected.
  if (OnPaint) OnPaint(dc);
}

void PaintBox::PaintNow() {
  // Draws straight onto the window DC, with no background fill and no off-screen copy; does
  // nothing without a window or a handler.
  if (!handle_ || !OnPaint) return;
  HDC dc = GetDC(handle_);
  OnPaint(dc);
  ReleaseDC(handle_, dc);
}

// ---------------------------------------------------------------- Image

Image::~Image() {
  // The icon was loaded by this control, so it is destroyed here.
  if (icon_) DestroyIcon(icon_);
}

void Image::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Icon") iconName_ = value;
  else if (key == L"Images") imagesName_ = value;
  else if (key == L"ImageIndex") imageIndex_ = ParseInt(value);
  else Control::SetProperty(key, value);
}

void Image::Loaded() {
  // The list is resolved on every call; the icon is loaded only once, from the program's
  // resources, at the control's current pixel size.
  images_ = FindNamed<ImageList>(Owner, imagesName_);
  if (iconName_.empty() || icon_) return;
  icon_ = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), iconName_.c_str(), IMAGE_ICON, width_, height_, LR_DEFAULTCOLOR));
  Invalidate();
}

void Image::Paint(HDC dc, const RECT&) {
  // An icon takes precedence over an image from a list.
  if (icon_) DrawIconEx(dc, 0, 0, icon_, width_, height_, 0, nullptr, DI_NORMAL);
  else if (images_) images_->Draw(dc, imageIndex_, 0, 0);
}

LRESULT Image::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // With a picture set, the base off-screen painting is bypassed: PaintPicture fills only the bars
  // around the picture, and the base WM_ERASEBKGND has already declined to erase.
  if (message == WM_PAINT && !picture_.Empty()) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle_, &ps);
    PaintPicture(dc);
    EndPaint(handle_, &ps);
    return 0;
  }
  return Control::WindowProc(message, wParam, lParam);
}

void Image::PaintPicture(HDC dc) {
  RECT client;
  GetClientRect(handle_, &client);
  // For example, a 300 by 200 client with the picture fitted at left 50, top 0, 200 by 200 gives
  // empty top and bottom bars, a left bar 0,0,50,200 and a right bar 250,0,300,200.
  const PictureRect at = FitPicture(picture_.Width(), picture_.Height(), client.right, client.bottom);
  // The bars around the picture, without touching the picture's pixels
  // (painting them twice would flicker). Filled piece by piece rather than
  // through a clip region: restoring a saved DC reselects its font, which
  // under Wine rereads the X resources on every frame.
  const RECT bars[] = {{0, 0, client.right, at.Top},
                       {0, at.Top + at.Height, client.right, client.bottom},
                       {0, at.Top, at.Left, at.Top + at.Height},
                       {at.Left + at.Width, at.Top, client.right, at.Top + at.Height}};
  HBRUSH background = nullptr;
  for (const RECT& bar : bars) {
    if (IsRectEmpty(&bar)) continue;
    // The brush is made only when a bar is not empty, so a picture that fills the client costs no
    // brush.
    if (!background) background = CreateSolidBrush(Color());
    FillRect(dc, &bar, background);
  }
  if (background) DeleteObject(background);
  picture_.Draw(dc, at.Left, at.Top, at.Width, at.Height);
}

void Image::PaintNow() {
  // Without a window or a picture it falls back to an ordinary repaint, which shows the icon or
  // list image.
  if (!handle_ || picture_.Empty()) return Invalidate();
  // Straight onto the window: no invalidation and paint message round trip.
  HDC dc = GetDC(handle_);
  PaintPicture(dc);
  ReleaseDC(handle_, dc);
}

// ---------------------------------------------------------------- SpeedButton

void SpeedButton::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Action") actionName_ = value;
  else if (key == L"Caption") {
    // A caption given in the resource stops Loaded from replacing it with the action's.
    captionFromAction_ = false;
    Control::SetProperty(key, value);
  } else if (key == L"Images") imagesName_ = value;
  else if (key == L"ImageIndex") imageIndex_ = ParseInt(value);
  else Control::SetProperty(key, value);
}

void SpeedButton::Loaded() {
  action_ = FindNamed<Action>(Owner, actionName_);
  images_ = FindNamed<ImageList>(Owner, imagesName_);
  if (action_) {
    // The action's caption is taken when none was given, or when the last one also came from the
    // action, so calling Loaded again refreshes it.
    if (caption_.empty() || captionFromAction_) {
      SetCaption(action_->Caption());
      captionFromAction_ = true;
    }
    // A negative index means none was set, so the action's image is used.
    if (imageIndex_ < 0) imageIndex_ = action_->ImageIndex();
    // The action list's images serve when the button names none.
    if (!images_ && action_->List) images_ = action_->List->Images();
  }
  Invalidate();
}

void SpeedButton::Click() {
  // With an action, OnClick is not called; the action decides whether it runs.
  if (action_) action_->Execute();
  else Control::Click();
}

LRESULT SpeedButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Worked out on each message, because the action's enabled state can change at any time.
  const bool available = enabled_ && (!action_ || action_->Enabled());
  switch (message) {
    case WM_MOUSEMOVE:
      // One mouse-leave request per entry: WM_MOUSELEAVE clears hot_, and the next move asks
      // again.
      if (!hot_) {
        hot_ = true;
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, handle_, 0};
        TrackMouseEvent(&track);
        Invalidate();
      }
      return 0;
    case WM_MOUSELEAVE:
      hot_ = false;
      Invalidate();
      return 0;
    case WM_LBUTTONDOWN:
      // Presses on an unavailable button are swallowed, so no capture starts.
      if (!available) return 0;
      down_ = true;
      // Capture lets the release reach this button even when it happens outside.
      SetCapture(handle_);
      Invalidate();
      return 0;
    case WM_LBUTTONUP: {
      const bool wasDown = down_;
      down_ = false;
      if (GetCapture() == handle_) ReleaseCapture();
      Invalidate();
      RECT client;
      GetClientRect(handle_, &client);
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      // A click needs the press to have started here, the button still to be available and the
      // release to be inside.
      if (wasDown && available && PtInRect(&client, at)) Click();
      return 0;
    }
  }
  return Control::WindowProc(message, wParam, lParam);
}

void SpeedButton::Paint(HDC dc, const RECT& client) {
  const bool available = enabled_ && (!action_ || action_->Enabled());
  RECT frame = client;
  // Raised while hot, sunken while down, flat otherwise or when unavailable.
  if (available && (down_ || hot_)) DrawEdge(dc, &frame, down_ ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);

  const int imageHeight = images_ && imageIndex_ >= 0 ? images_->Height() : 0;
  const int spacing = imageHeight && !caption_.empty() ? 3 : 0;
  // A caption too long for one line (translations often are) takes two.
  RECT text{0, 0, client.right - 4, 0};
  if (!caption_.empty())
    DrawTextW(dc, caption_.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  const int textHeight = text.bottom - text.top;
  const int shift = down_ ? 1 : 0;
  // The image and text are centred together. For example, a 50-high client with a 16-high image
  // and one 13-high line uses spacing 3, total 32, so top is 9: image at 9, text from 28 to 41.
  // Pressed, both move one pixel right and down.
  const int top = (client.bottom - (imageHeight + spacing + textHeight)) / 2 + shift;
  if (imageHeight)
    images_->Draw(dc, imageIndex_, (client.right - images_->Width()) / 2 + shift, top, available);
  RECT textArea{2 + shift, top + imageHeight + spacing, client.right - 2 + shift, top + imageHeight + spacing + textHeight};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, available ? fontColor_ : GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, caption_.c_str(), -1, &textArea, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// ---------------------------------------------------------------- Button

void Button::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Default") default_ = ParseBool(value);
  else if (key == L"Cancel") cancel_ = ParseBool(value);
  else if (key == L"ModalResult") modalResult_ = value == L"OK" ? IDOK : value == L"Cancel" ? IDCANCEL : ParseInt(value);
  else Control::SetProperty(key, value);
}

Control::WindowClassInfo Button::ClassInfo() const {
  // Read only at window creation, so Default must be set before CreateHandle.
  return {L"BUTTON", static_cast<DWORD>(WS_TABSTOP | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)), 0};
}

bool Button::Notify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  // Reached through the parent's WM_COMMAND routing; other notifications go on to the default
  // handling.
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  Click();
  result = 0;
  return true;
}

void Button::Click() {
  // OnClick runs first, then a non-zero modal result is handed to the owning form.
  Control::Click();
  if (modalResult_ && Owner) Owner->SetModalResult(modalResult_);
}

// ---------------------------------------------------------------- StatusBar

void StatusBar::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Panels") {
    widths_.clear();
    // A comma-separated list of panel widths in pixels, replacing any earlier list.
    for (const auto& width : SplitList(value, L',')) widths_.push_back(ParseInt(width));
  } else {
    Control::SetProperty(key, value);
  }
}

Control::WindowClassInfo StatusBar::ClassInfo() const {
  // We place it ourselves (aligned to the bottom), so it must not move itself.
  return {STATUSCLASSNAMEW, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | SBARS_SIZEGRIP, 0};
}

void StatusBar::AfterCreate() {
  // Without widths the bar keeps its single default part.
  if (widths_.empty()) return;
  // Each panel ends where the next begins; the last one runs to the edge.
  std::vector<int> edges;
  int edge = 0;
  for (size_t i = 0; i < widths_.size(); ++i) {
    edge += widths_[i];
    // For example, widths 100, 50 and 80 give edges 100, 150 and -1: the last width is not used,
    // since -1 runs that part to the right edge.
    edges.push_back(i + 1 == widths_.size() ? -1 : edge);
  }
  SendMessageW(handle_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

void StatusBar::SetPanelText(int index, const std::wstring& text) {
  // Ignored without a window; the index is the part's position.
  if (handle_) SendMessageW(handle_, SB_SETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
}

// ---------------------------------------------------------------- CheckListBox

void CheckListBox::SetProperty(const std::wstring& key, const std::wstring& value) {
  // Read before creation; AfterCreate hands it to the list box.
  if (key == L"ItemHeight") itemHeight_ = ParseInt(value);
  else Control::SetProperty(key, value);
}

Control::WindowClassInfo CheckListBox::ClassInfo() const {
  // Owner-drawn with fixed height, so the parent gets WM_DRAWITEM and routes it to Notify;
  // LBS_HASSTRINGS keeps the text, and LBS_NOINTEGRALHEIGHT keeps the bounds as given.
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
  SendMessageW(handle_, LB_SETITEMHEIGHT, 0, itemHeight_);
  // The data is set before the procedure is replaced, because ListProc reads it on its first
  // message.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CheckListBox::ListProc)));
  // Kept from the first list only; the existing comment's rule makes it the same for every later
  // one.
  if (!systemListProc) systemListProc = previous;
}

void CheckListBox::Insert(int index, const std::wstring& text, void* object) {
  // Out-of-range indexes are clamped: on a list of 3, index 10 appends at 3 and -5 inserts at 0.
  // items_ stays parallel to the list box's rows.
  index = std::max(0, std::min(index, Count()));
  items_.insert(items_.begin() + index, Item{object, false});
  if (handle_) {
    SendMessageW(handle_, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    // Item data mirrors the checked state, and a new item starts unchecked.
    SendMessageW(handle_, LB_SETITEMDATA, static_cast<WPARAM>(index), 0);
  }
}

void CheckListBox::Delete(int index) {
  // Out-of-range indexes are ignored.
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  if (handle_) SendMessageW(handle_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

int CheckListBox::IndexOfObject(const void* object) const {
  // The first item holding that object, else -1.
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].Object == object) return i;
  return -1;
}

void CheckListBox::SetChecked(int index, bool checked) {
  // Out-of-range indexes and unchanged states do nothing, so no repaint is wasted.
  if (index < 0 || index >= Count() || items_[static_cast<size_t>(index)].Checked == checked) return;
  items_[static_cast<size_t>(index)].Checked = checked;
  if (handle_) SendMessageW(handle_, LB_SETITEMDATA, static_cast<WPARAM>(index), checked ? 1 : 0);
  RepaintItem(index);
}

int CheckListBox::ItemIndex() const {
  // LB_GETCURSEL answers LB_ERR, which is -1, when nothing is selected, the same as without a
  // window.
  return handle_ ? static_cast<int>(SendMessageW(handle_, LB_GETCURSEL, 0, 0)) : -1;
}

void CheckListBox::SetItemIndex(int index) {
  if (handle_) SendMessageW(handle_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void CheckListBox::BeginUpdate() {
  // Only the first of nested calls turns redrawing off.
  if (updates_++ == 0 && handle_) SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
}

void CheckListBox::EndUpdate() {
  // Extra calls are ignored; the last one turns redrawing on and repaints everything with erasing.
  if (updates_ == 0 || --updates_ > 0 || !handle_) return;
  SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(handle_, nullptr, TRUE);
}

void CheckListBox::Invalidate() {
  // Suppressed during an update; EndUpdate repaints the whole list.
  if (updates_ == 0) Control::Invalidate();
}

void CheckListBox::RepaintItem(int index) {
  // Only the check column is repainted, and nothing during an update.
  if (updates_ > 0) return;
  RECT item;
  if (handle_ && SendMessageW(handle_, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != LB_ERR) {
    item.right = item.left + CheckWidth();
    InvalidateRect(handle_, &item, FALSE);
  }
}

LRESULT CALLBACK CheckListBox::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* list = reinterpret_cast<CheckListBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
    const int x = static_cast<short>(LOWORD(lParam));
    // HIWORD of the answer is non-zero when the point lies outside the client area, so clicks
    // there toggle nothing.
    const LRESULT hit = SendMessageW(window, LB_ITEMFROMPOINT, 0, lParam);
    const int index = LOWORD(hit);
    // A click in the check column toggles the box and still goes on to the system procedure, so
    // the row is selected too.
    if (HIWORD(hit) == 0 && x < list->CheckWidth() && index < list->Count())
      list->SetChecked(index, !list->Checked(index));
  } else if (message == WM_KEYDOWN && wParam == VK_SPACE) {
    const int index = list->ItemIndex();
    if (index >= 0 && index < list->Count()) list->SetChecked(index, !list->Checked(index));
    // Space toggles the selected row and is swallowed, so the list box does not act on it.
    return 0;
  } else if (message == WM_NCDESTROY) {
    // Cleared on the last message, so no later message finds this object.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  }
  return CallWindowProcW(systemListProc, window, message, wParam, lParam);
}

bool CheckListBox::Notify(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
  if (message != WM_DRAWITEM) return false;
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  result = TRUE;
  // The answer is TRUE in every case; an item ID of -1, sent for an empty list, draws nothing.
  if (item->itemID == static_cast<UINT>(-1)) return true;
  const int index = static_cast<int>(item->itemID);
  // The check box, on the list's own background.
  RECT box = item->rcItem;
  box.right = box.left + CheckWidth();
  HBRUSH background = CreateSolidBrush(Color());
  FillRect(item->hDC, &box, background);
  DeleteObject(background);
  // The box is at most 13 pixels and leaves at least a pixel above and below. For example,
  // itemHeight 18 gives size 13, placed (18 - 13) / 2 = 2 pixels down.
  const int size = std::min(13, itemHeight_ - 2);
  RECT check{box.left + (CheckWidth() - size) / 2, box.top + (itemHeight_ - size) / 2, 0, 0};
  check.right = check.left + size;
  check.bottom = check.top + size;
  if (index < Count())
    DrawFrameControl(item->hDC, &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (Checked(index) ? DFCS_CHECKED : 0));
  // The rest of the line is the owner's.
  RECT rest = item->rcItem;
  rest.left = box.right;
  HGDIOBJ oldFont = SelectObject(item->hDC, FontHandle());
  // OnDrawItem draws the rest of the row with the control's font selected, which is restored
  // afterwards.
  if (OnDrawItem) OnDrawItem({item->hDC, index, rest});
  SelectObject(item->hDC, oldFont);
  return true;
}

// ---------------------------------------------------------------- ImageList

ImageList::~ImageList() {
  // The list was created by this component, so it is destroyed here.
  if (handle_) comctl::ImageList_Destroy(handle_);
}

void ImageList::SetProperty(const std::wstring& key, const std::wstring& value) {
  // Width and Height are the size of each image, not of a control.
  if (key == L"Width") width_ = ParseInt(value);
  else if (key == L"Height") height_ = ParseInt(value);
  else if (key == L"Bitmap") bitmap_ = value;
  else Component::SetProperty(key, value);
}

void ImageList::Loaded() {
  // Created only once, even if Loaded runs again; the list starts room for 4 images and grows by
  // 4.
  if (handle_) return;
  handle_ = comctl::ImageList_Create(width_, height_, ILC_COLOR32, 4, 4);
  if (bitmap_.empty()) return;
  // Images are artwork of the program file, the same in every language.
  auto bitmap = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), bitmap_.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  // A missing strip throws, but the empty list already made is kept.
  if (!bitmap) throw std::runtime_error("missing image strip " + WideToUtf8(bitmap_));
  // The strip is cut into images of the list's width; the bitmap is deleted once added.
  comctl::ImageList_Add(handle_, bitmap, nullptr);
  DeleteObject(bitmap);
}

// 0 without a list, and also when the common controls library is missing, since the wrapper
// answers 0.
int ImageList::Count() const { return handle_ ? comctl::ImageList_GetImageCount(handle_) : 0; }

void ImageList::SetBackgroundColor(COLORREF color) {
  if (handle_) comctl::ImageList_SetBkColor(handle_, color);
}

void ImageList::Draw(HDC dc, int index, int x, int y, bool enabled) const {
  // Indexes out of range draw nothing; a disabled image is blended to half strength.
  if (!handle_ || index < 0 || index >= Count()) return;
  comctl::ImageList_Draw(handle_, index, dc, x, y, enabled ? ILD_NORMAL : ILD_NORMAL | ILD_BLEND50);
}

// ---------------------------------------------------------------- Timer

Timer::~Timer() { KillTimer(Application::UtilityWindow(), reinterpret_cast<UINT_PTR>(this)); }

void Timer::SetProperty(const std::wstring& key, const std::wstring& value) {
  // Both setters call Restart, which does nothing until Loaded.
  if (key == L"Interval") SetInterval(static_cast<unsigned>(ParseInt(value)));
  else if (key == L"Enabled") SetEnabled(ParseBool(value));
  else Component::SetProperty(key, value);
}

void Timer::Loaded() {
  // Timers start only once the form is loaded, so the order of Interval and Enabled in the
  // resource does not matter.
  loaded_ = true;
  Restart();
}

void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Restart();
}

// As with the platform's timers, only a new interval starts the count
// again; each restart is a call to the window manager, and the keep-alive's
// interval is set again for every computer added.
void Timer::SetInterval(unsigned interval) {
  // The same interval does nothing, so the running count is kept.
  if (interval == interval_) return;
  interval_ = interval;
  Restart();
}

// Setting a timer that is set already starts its count again, so a restart
// is one call to the window manager.
void Timer::Restart() {
  HWND window = Application::UtilityWindow();
  const auto id = reinterpret_cast<UINT_PTR>(this);
  // The timer's ID is the object's address, so every timer is distinct on the shared utility
  // window. It is killed only if it was set.
  if (loaded_ && enabled_ && interval_ > 0)
    set_ = SetTimer(window, id, interval_, nullptr) != 0;
  else if (set_)
    set_ = !KillTimer(window, id);
}

void Timer::Fire() {
  // Checked again because KillTimer leaves WM_TIMER messages already queued, and a disabled timer
  // must not act on them.
  if (enabled_ && OnTimer) OnTimer();
}

// ---------------------------------------------------------------- Actions

void Action::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Caption") caption_ = value;
  else if (key == L"ImageIndex") imageIndex_ = ParseInt(value);
  else if (key == L"ShortCut") {
    // The key and modifiers are parsed once here; the text is kept as given for display.
    if (!ParseShortCut(value, key_, modifiers_)) throw std::invalid_argument("unknown short-cut " + WideToUtf8(value));
    shortCutText_ = value;
  } else Component::SetProperty(key, value);
}

bool Action::Execute() {
  // Answers whether the action ran; disabled actions do nothing.
  if (!Enabled()) return false;
  OnExecute();
  return true;
}

void ActionList::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Images") imagesName_ = value;
  else Component::SetProperty(key, value);
}

// Resolved after every component is loaded, so the image list may come later in the resource.
void ActionList::Loaded() { images_ = FindNamed<ImageList>(Owner, imagesName_); }

}  // namespace gui
