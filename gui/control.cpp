/*
 * Gives each control of a form its window, layout and message handling. Properties arrive as text
 * through SetProperty and end at Component, which throws; bounds are kept both in pixels and in
 * 96-DPI design units, so ApplyDpi can place everything again from its design and Realign can lay
 * out aligned and anchored children. CreateHandle builds the window; for the painted class
 * StaticProc binds the Control on WM_NCCREATE and forwards each later message to WindowProc, which
 * paints off screen and hands notifications and colour requests from child windows back to the
 * Control found through a window property.
 */
#include "gui/control.h"

#include <map>
#include <stdexcept>
#include <tuple>

#include "gui/application.h"
#include "gui/dpi.h"
#include "gui/form.h"
#include "gui/form_resource.h"

namespace gui {

namespace {

// Class name shared by every painted control; a class can be registered only once per name, which
// is why RegisterControlClass keeps a flag.
constexpr wchar_t kControlClass[] = L"VelmoraControl";
// Property that holds the owning Control pointer; FromHandle reads it when a parent routes a
// child's message back to that child's object.
constexpr wchar_t kControlProp[] = L"VelmoraControl";
// Property that holds the global atom of the control's Name; Attach sets it only for controls that
// have a name.
constexpr wchar_t kNameProp[] = L"VelmoraName";

// The last step of every SetProperty chain: a key that no class in the chain knows stops loading
// with that key in the message.
[[noreturn]] void UnknownProperty(const std::wstring& key) {
  throw std::invalid_argument("unknown property " + WideToUtf8(key));
}

// Registered lazily on the first painted control created; after that the static flag turns every
// call into an immediate return.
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

// Fonts are shared by every control with the same face, height, weight, underline and scale. For
// example, two labels both asking for Tahoma 11 bold at 144 DPI get the same HFONT. Entries stay
// in the cache and are never deleted, so callers must not delete the handle.
HFONT GetFont(const FontStyle& style, UINT dpi) {
  static std::map<std::tuple<std::wstring, int, bool, bool, UINT>, HFONT> cache;
  const auto key = std::make_tuple(style.Name, style.Height, style.Bold, style.Underline, dpi);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  // A negative height asks GDI for that character height rather than cell height, matching
  // FontStyle::Height; the design height is scaled to the target DPI first.
  HFONT font = CreateFontW(-ScaleToDpi(style.Height, dpi), 0, 0, 0, style.Bold ? FW_BOLD : FW_NORMAL, FALSE, style.Underline, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, style.Name.c_str());
  cache.emplace(key, font);
  return font;
}

// Tries system colour names first, then fixed names, then "#RRGGBB"; anything else throws. System
// colours are read at parse time, so a later theme change does not reach an already parsed value.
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
  // Exactly a hash and six hex digits. For example, "#FF8000" gives rgb 0xFF8000, so red 255,
  // green 128, blue 0.
  if (value.size() == 7 && value[0] == L'#') {
    const unsigned long rgb = std::stoul(value.substr(1), nullptr, 16);
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  throw std::invalid_argument("unknown colour " + WideToUtf8(value));
}

void Component::SetProperty(const std::wstring& key, const std::wstring&) { UnknownProperty(key); }

// The tip window is destroyed before the control's own window because the control's window is its
// owner.
Control::~Control() {
  if (tip_ && IsWindow(tip_)) DestroyWindow(tip_);
  // The window is destroyed only while its property still names this object; removing the
  // properties first means a parent that looks the window up during destruction finds no control.
  if (handle_ && IsWindow(handle_) && FromHandle(handle_) == this) {
    RemovePropW(handle_, kControlProp);
    RemovePropW(handle_, kNameProp);
    DestroyWindow(handle_);
  }
  // Frees the atom Attach added for the Name, once per control.
  if (nameAtom_) GlobalDeleteAtom(nameAtom_);
}

// Null for windows that have no control property, such as windows of other code; callers check for
// that.
Control* Control::FromHandle(HWND window) { return static_cast<Control*>(GetPropW(window, kControlProp)); }

// On WM_NCCREATE the creation parameter carries the Control, because CreateWindowFor passes this
// only for the painted class. Binding the pointer there lets every later message, including
// WM_CREATE, reach WindowProc.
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
  // Messages that arrive before WM_NCCREATE, and after WM_NCDESTROY has cleared the data, get the
  // default handling.
  if (!control) return DefWindowProcW(window, message, wParam, lParam);
  // An exception must not unwind through the system's dispatch code, so it is reported through the
  // application and the message answers 0.
  try {
    return control->WindowProc(message, wParam, lParam);
  } catch (...) {
    Application::HandleException();
    return 0;
  }
}

// Each single-edge key keeps the other three design values, so "Left" then "Width" in either order
// gives the same result.
void Control::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Left") SetDesignBounds(ParseInt(value), designTop_, designWidth_, designHeight_);
  else if (key == L"Top") SetDesignBounds(designLeft_, ParseInt(value), designWidth_, designHeight_);
  else if (key == L"Width") SetDesignBounds(designLeft_, designTop_, ParseInt(value), designHeight_);
  else if (key == L"Height") SetDesignBounds(designLeft_, designTop_, designWidth_, ParseInt(value));
  else if (key == L"Bounds") {
    const auto parts = SplitList(value, L',');
    if (parts.size() != 4) throw std::invalid_argument("Bounds needs left,top,width,height");
    SetDesignBounds(ParseInt(parts[0]), ParseInt(parts[1]), ParseInt(parts[2]), ParseInt(parts[3]));
  } else if (key == L"Caption") SetCaption(value);
  else if (key == L"Hint") SetHint(value);
  else if (key == L"Visible") SetVisible(ParseBool(value));
  else if (key == L"Enabled") SetEnabled(ParseBool(value));
  else if (key == L"Color") SetColor(ParseColor(value));
  else if (key == L"FontColor") fontColor_ = ParseColor(value);
  else if (key == L"Cursor") handCursor_ = value == L"Hand";
  else if (key == L"Font") {
    // Format is face, then optional height, then any of Bold and Underline, separated by colons.
    // For example, "Arial:14:Bold" gives Arial, height 14, bold. A style word other than these two
    // throws. Children with no font of their own inherit this one through Font().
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
    // An unknown word throws instead of falling back, so a misspelt alignment cannot load silently
    // as None.
    static const std::map<std::wstring, Align> aligns = {{L"None", Align::None},   {L"Top", Align::Top},
                                                         {L"Bottom", Align::Bottom}, {L"Left", Align::Left},
                                                         {L"Right", Align::Right}, {L"Client", Align::Client}};
    auto found = aligns.find(value);
    if (found == aligns.end()) throw std::invalid_argument("unknown alignment");
    align_ = found->second;
  } else if (key == L"Anchors") {
    // Every side is cleared first, so the list is complete: "Right" alone anchors only the right
    // side, and the control then moves with the right edge without stretching.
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

void Control::SetBounds(int left, int top, int width, int height) {
  const UINT dpi = Dpi();
  // What does not change keeps its design value: taken back from rounded
  // pixels it would creep a pixel with every change of scale (a label that
  // sizes itself to its text would wander from its place).
  if (left != left_) designLeft_ = DesignFromDpi(left, dpi);
  // Only the changed coordinates are taken back into design units; for example, a label whose
  // width changes from 50 to 60 pixels keeps its design left, top and height.
  if (top != top_) designTop_ = DesignFromDpi(top, dpi);
  if (width != width_) designWidth_ = DesignFromDpi(width, dpi);
  if (height != height_) designHeight_ = DesignFromDpi(height, dpi);
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (handle_) MoveWindow(handle_, left, top, width, height, TRUE);
}

// Every pixel value is derived from the design values. The width and height are the difference
// between scaled edges rather than a scaled length, so two controls whose design edges meet also
// meet in pixels, whatever the rounding.
void Control::SetDesignBounds(double left, double top, double width, double height) {
  designLeft_ = left;
  designTop_ = top;
  designWidth_ = width;
  designHeight_ = height;
  const UINT dpi = Dpi();
  left_ = ScaleEdgeToDpi(left, dpi);
  top_ = ScaleEdgeToDpi(top, dpi);
  width_ = ScaleEdgeToDpi(left + width, dpi) - left_;
  height_ = ScaleEdgeToDpi(top + height, dpi) - top_;
  if (handle_) MoveWindow(handle_, left_, top_, width_, height_, TRUE);
}

// Before the control belongs to a form there is no form scale, so the system's DPI is used.
UINT Control::Dpi() const { return Owner ? Owner->CurrentDpi() : SystemDpi(); }

// Converts a design length to pixels at the current scale, for sizes that are not bounds.
int Control::Scaled(int designPixels) const { return ScaleToDpi(designPixels, Dpi()); }

void Control::SetVisible(bool visible) {
  const bool changed = visible_ != visible;
  visible_ = visible;
  // A hidden aligned control took no room; shown, it needs its share.
  if (changed && visible && align_ != Align::None && parent_) parent_->Realign();
  // SW_SHOWNA shows the window without activating it, so showing a control does not take focus
  // from the active window.
  if (handle_) ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (handle_) EnableWindow(handle_, enabled);
  // Invalidate does nothing while there is no window, so this is safe before CreateHandle.
  Invalidate();  // our own controls draw their disabled look themselves
}

void Control::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (handle_) {
    SetWindowTextW(handle_, caption.c_str());
    Invalidate();
  }
  // CaptionChanged runs even before the window exists, so a subclass can react to captions set
  // from the form resource.
  CaptionChanged();
}

void Control::SetHint(const std::wstring& hint) {
  hint_ = hint;
  // Before the window exists only the text is kept; CreateHandle calls SetHint again once it does.
  // An empty hint creates no tip, but an existing tip is updated to the empty text.
  if (!handle_ || (hint_.empty() && !tip_)) return;
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // TTF_IDISHWND makes the whole window the tool, with uId as its handle; TTF_SUBCLASS lets the
  // tip watch the window's mouse messages itself, so WindowProc need not relay them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = handle_;
  tool.uId = reinterpret_cast<UINT_PTR>(handle_);
  tool.lpszText = hint_.data();
  if (tip_) {
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  // The tip is a popup owned by the control's window, created only on the first non-empty hint;
  // later hints update the same tool.
  tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
  if (tip_) SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Walks up the parent chain to the first control with its own colour; a root with none uses the
// button face colour.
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

// Same inheritance as Color: the nearest font set in the chain, else a default FontStyle.
const FontStyle& Control::Font() const {
  static const FontStyle standard;
  if (font_) return *font_;
  return parent_ ? parent_->Font() : standard;
}

// For system controls this is how the font reaches them; the painted class selects FontHandle
// itself while painting. Callers make sure handle_ is set.
void Control::ApplyFont() { SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE); }

void Control::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

void Control::Update() {
  if (handle_) UpdateWindow(handle_);
}

// WS_CLIPCHILDREN and WS_CLIPSIBLINGS keep a control's painting off the windows of its children
// and siblings; visibility and enabled state set before creation go in as styles.
DWORD Control::ChildStyle() const {
  return WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (visible_ ? WS_VISIBLE : 0) | (enabled_ ? 0 : WS_DISABLED);
}

// ClassInfo decides the class: null means the painted class, registered on demand; otherwise a
// system class, which gets no creation parameter and is bound later by Attach.
HWND Control::CreateWindowFor(HWND parentWindow) {
  const WindowClassInfo info = ClassInfo();
  const bool ours = info.ClassName == nullptr;
  if (ours) RegisterControlClass();
  return CreateWindowExW(info.ExStyle, ours ? kControlClass : info.ClassName, caption_.c_str(),
                         ChildStyle() | info.Style, left_, top_, width_, height_, parentWindow, nullptr,
                         GetModuleHandleW(nullptr), ours ? this : nullptr);
}

// For the painted class StaticProc has already set the handle and property; setting them again is
// harmless and covers system classes. The atom is added only once, even if Attach runs again.
void Control::Attach(HWND window) {
  handle_ = window;
  SetPropW(window, kControlProp, this);
  if (!Name.empty() && !nameAtom_) nameAtom_ = GlobalAddAtomW(Name.c_str());
  if (nameAtom_) SetPropW(window, kNameProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(nameAtom_)));
}

// Order matters: Attach must set handle_ before ApplyFont sends to it, and AfterCreate runs with
// the font already applied. A failed creation throws with the control's name.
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

// Before the window exists the control's own size stands in for its client area.
RECT Control::AlignRect() const {
  RECT client{0, 0, width_, height_};
  if (handle_) GetClientRect(handle_, &client);
  return client;
}

// Distances are stored in design units, so Realign can rescale them after a change of DPI; the
// call recurses to every level below.
void Control::CaptureAnchors() {
  const RECT area = AlignRect();
  const UINT dpi = Dpi();
  for (Control* child : children_) {
    child->rightDistance_ = DesignFromDpi(area.right - (child->left_ + child->width_), dpi);
    child->bottomDistance_ = DesignFromDpi(area.bottom - (child->top_ + child->height_), dpi);
    child->CaptureAnchors();
  }
}

// Each child is placed from its design bounds, gets a new font and its own DpiChanged, then its
// own children the same way, before this level is realigned.
void Control::ApplyDpi() {
  for (Control* child : children_) {
    child->SetDesignBounds(child->designLeft_, child->designTop_, child->designWidth_, child->designHeight_);
    child->ApplyFont();
    child->DpiChanged();
    child->ApplyDpi();
  }
  Realign();
}

// For a 400 by 300 client, a top child 30 high gets 0,0,400,30 and the area starts at 30; a bottom
// child 20 high gets 0,280,400,20; a left child 100 wide gets 0,30,100,250; a client child gets
// what is left, 100,30,300,250. Hidden children take no room.
void Control::Realign() {
  RECT area = AlignRect();
  const RECT full = area;
  const UINT dpi = Dpi();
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
  // Anchors measure from the full client area, not from what the aligned children left. For
  // example, full.right 400 with a scaled right distance of 10 gives right 390; a child also
  // anchored left at 50 gets width 340, otherwise it keeps its width and moves.
  for (Control* child : children_) {
    if (child->align_ != Align::None || (!child->anchorRight_ && !child->anchorBottom_)) continue;
    int left = child->left_, top = child->top_, width = child->width_, height = child->height_;
    if (child->anchorRight_) {
      const int right = full.right - ScaleEdgeToDpi(child->rightDistance_, dpi);
      if (child->anchorLeft_) width = right - left;
      else left = right - width;
    }
    if (child->anchorBottom_) {
      const int bottom = full.bottom - ScaleEdgeToDpi(child->bottomDistance_, dpi);
      if (child->anchorTop_) height = bottom - top;
      else top = bottom - height;
    }
    child->SetBounds(left, top, width, height);
  }
}

void Control::Paint(HDC, const RECT&) {}

bool Control::Notify(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

namespace {
// One brush per colour for the life of the process: a brush returned for a colour message must
// stay valid after the message, so it is never deleted here.
HBRUSH SolidBrush(COLORREF color) {
  static std::map<COLORREF, HBRUSH> cache;
  auto found = cache.find(color);
  if (found != cache.end()) return found->second;
  return cache.emplace(color, CreateSolidBrush(color)).first->second;
}

// Number of WaitCursor objects alive; nested waits keep the hourglass until the outermost ends.
int g_waitCursors = 0;
}  // namespace

// Colours the text and background on the system control's DC and answers the brush it fills with;
// disabled controls get the system gray text colour.
HBRUSH Control::ControlColor(HDC dc) {
  SetBkColor(dc, Color());
  SetTextColor(dc, enabled_ ? fontColor_ : GetSysColor(COLOR_GRAYTEXT));
  return SolidBrush(Color());
}

WaitCursor::WaitCursor() {
  ++g_waitCursors;
  // Set at once, not only on the next WM_SETCURSOR, so the hourglass shows even when no mouse
  // message arrives during the long step.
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

// Painted controls draw themselves; messages not handled here fall to DefWindowProc, including
// WM_SIZE after the children are realigned.
LRESULT Control::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      // Reporting the background as erased avoids a flash; WM_PAINT fills the whole client area
      // itself.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(handle_, &ps);
      RECT client;
      GetClientRect(handle_, &client);
      // Drawn off screen first so that nothing flickers.
      HDC memory = CreateCompatibleDC(dc);
      // At least 1 by 1, because a bitmap of zero width or height cannot be created for a
      // collapsed window.
      HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right > 0 ? client.right : 1, client.bottom > 0 ? client.bottom : 1);
      HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
      // The background brush is made and deleted on each paint, unlike the cached brushes given to
      // system controls.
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
      // Aligned and anchored children follow every change of this control's size, including the
      // one MoveWindow sends from SetBounds.
      Realign();
      break;
    case WM_GETFONT:
      // Tools that read the screen (and our tests) measure captions with it.
      return reinterpret_cast<LRESULT>(FontHandle());
    case WM_SETCURSOR:
      if (WaitCursor::Active()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      // LOWORD of lParam is the hit-test code; the hand shows only over the client area, so
      // borders keep their resize cursors.
      if (handCursor_ && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_LBUTTONUP: {
      RECT client;
      GetClientRect(handle_, &client);
      // Coordinates are cast to short first because they can be negative; a release outside the
      // client area is not a click.
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (PtInRect(&client, at)) Click();
      return 0;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM: {
      // Each message names its sender in a different place; a WM_COMMAND from a menu or
      // accelerator has a null lParam and so reaches no child.
      HWND from = message == WM_COMMAND   ? reinterpret_cast<HWND>(lParam)
                  : message == WM_NOTIFY  ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom
                                          : reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem;
      Control* child = from ? FromHandle(from) : nullptr;
      LRESULT result = 0;
      // The child's Notify decides: when it declines, the message goes on to the default handling.
      if (child && child != this && child->Notify(message, wParam, lParam, result)) return result;
      break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      Control* child = FromHandle(reinterpret_cast<HWND>(lParam));
      // A child with no control property falls to the default colours.
      if (child && child != this) return reinterpret_cast<LRESULT>(child->ControlColor(reinterpret_cast<HDC>(wParam)));
      break;
    }
    // The last message a window gets: clearing the properties, the window data and handle_ stops
    // StaticProc from dispatching to this object and stops the destructor from destroying the
    // window again.
    case WM_NCDESTROY:
      RemovePropW(handle_, kControlProp);
      RemovePropW(handle_, kNameProp);
      SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
      handle_ = nullptr;
      return 0;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

}  // namespace gui
