// The base of our window framework: a component read from a form resource,
// and a control, which owns its window; notifications go back to the
// control that caused them.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui {

class Form;
class ImageList;
class Action;

enum class Align { None, Top, Bottom, Left, Right, Client };
enum class BevelCut { None, Raised, Lowered };

struct FontStyle {
  std::wstring Name = L"Tahoma";
  int Height = 11;  // character height in pixels
  bool Bold = false;
  bool Underline = false;
};

// The font at a display scale: its design height in pixels at 96 DPI
// becomes the same size in points at dpi.
HFONT GetFont(const FontStyle& style, UINT dpi);
COLORREF ParseColor(const std::wstring& value);

class Component {
 public:
  virtual ~Component() = default;
  std::wstring Name;
  Form* Owner = nullptr;

  // Applies one property read from a form resource; unknown keys raise.
  virtual void SetProperty(const std::wstring& key, const std::wstring& value);
  // After every component of the form has its properties.
  virtual void Loaded() {}
  // The form now shows at another display scale: pixels that are not
  // bounds (item heights, panel widths, pictures) follow it.
  virtual void DpiChanged() {}
};

class Control : public Component {
 public:
  ~Control() override;
  HWND Handle() const { return handle_; }
  Control* Parent() const { return parent_; }
  const std::vector<Control*>& Children() const { return children_; }

  // Bounds in the parent's pixels at the form's display scale. The form
  // resource gives them at 96 DPI; the control keeps them in those units
  // too, so that a change of scale places it from its design again.
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  void SetDesignBounds(double left, double top, double width, double height);

  // The form's display scale, and a design length in its pixels.
  UINT Dpi() const;
  int Scaled(int designPixels) const;
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);

  COLORREF Color() const;  // its own colour, else its parent's
  void SetColor(COLORREF color);
  const FontStyle& Font() const;
  HFONT FontHandle() const { return GetFont(Font(), Dpi()); }
  COLORREF FontColor() const { return fontColor_; }

  virtual void Invalidate();
  void Update();  // paint pending changes now

  std::function<void()> OnClick;

  // The text shown in a tip while the mouse rests on the control.
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint);

  void SetProperty(const std::wstring& key, const std::wstring& value) override;

  // Creates the window (and the children's) inside the parent's window.
  void CreateHandle(Control* parent);
  // Lays out the children: aligned ones in the order top, bottom, left,
  // right, client; anchored ones keep their distances to the anchored sides.
  void Realign();
  void CaptureAnchors();  // the current distances become the designed ones
  // Places this control and every one inside it from their design bounds at
  // the form's display scale, with fonts and pictures to match.
  void ApplyDpi();

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  static Control* FromHandle(HWND window);
  // The window procedure of our own window classes (controls and forms).
  static LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  struct WindowClassInfo {
    const wchar_t* ClassName;  // nullptr: our own painted class
    DWORD Style = 0;
    DWORD ExStyle = 0;
  };
  virtual WindowClassInfo ClassInfo() const { return {nullptr, 0, 0}; }
  virtual HWND CreateWindowFor(HWND parentWindow);
  virtual void AfterCreate() {}
  virtual void Paint(HDC dc, const RECT& client);
  // Notifications (WM_COMMAND, WM_DRAWITEM, WM_NOTIFY) sent to the parent
  // about this control.
  virtual bool Notify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The background brush (and text colours on dc) a system control of ours
  // asks its parent for: its own colour, else its parent's.
  virtual HBRUSH ControlColor(HDC dc);
  virtual void Click();
  virtual void CaptionChanged() {}
  // The area that aligned children share (inside any frame).
  virtual RECT AlignRect() const;
  void ApplyFont();
  void Attach(HWND window);
  DWORD ChildStyle() const;

  HWND handle_ = nullptr;
  Control* parent_ = nullptr;
  std::vector<Control*> children_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  double designLeft_ = 0, designTop_ = 0, designWidth_ = 0, designHeight_ = 0;
  bool visible_ = true, enabled_ = true;
  std::wstring caption_;
  Align align_ = Align::None;
  bool anchorLeft_ = true, anchorTop_ = true, anchorRight_ = false, anchorBottom_ = false;
  double rightDistance_ = 0, bottomDistance_ = 0;  // design pixels
  bool hasColor_ = false;
  COLORREF color_ = 0;
  std::unique_ptr<FontStyle> font_;
  COLORREF fontColor_ = GetSysColor(COLOR_BTNTEXT);
  bool handCursor_ = false;
  ATOM nameAtom_ = 0;
  std::wstring hint_;
  HWND tip_ = nullptr;

  friend class Form;
};

// The hourglass over every window of the program while it lives: for long
// steps that keep the main thread from its messages.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  static bool Active();
};

}  // namespace gui
