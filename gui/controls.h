// Controls and components of our window framework. A form resource names a
// kind and a name for each; the form creates them and applies properties.
// Each control owns its window; notifications go back to the control that
// caused them.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/bitmap.h"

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

HFONT GetFont(const FontStyle& style);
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
};

class Control : public Component {
 public:
  ~Control() override;
  HWND Handle() const { return handle_; }
  Control* Parent() const { return parent_; }
  const std::vector<Control*>& Children() const { return children_; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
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
  HFONT FontHandle() const { return GetFont(Font()); }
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
  bool visible_ = true, enabled_ = true;
  std::wstring caption_;
  Align align_ = Align::None;
  bool anchorLeft_ = true, anchorTop_ = true, anchorRight_ = false, anchorBottom_ = false;
  int rightDistance_ = 0, bottomDistance_ = 0;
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

// A container with a raised or lowered frame of up to two bevels.
class Panel : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  RECT AlignRect() const override;
  BevelCut bevelInner_ = BevelCut::None, bevelOuter_ = BevelCut::Raised;
};

class Label : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  void CaptionChanged() override { AdjustSize(); }
  void AdjustSize();
  UINT alignment_ = DT_LEFT, layout_ = DT_TOP;
  bool autoSize_ = true, wordWrap_ = false;
};

// A frame, or with Shape=TopLine a horizontal dividing line.
class Bevel : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  bool raised_ = false, topLine_ = false;
};

// Draws nothing itself; its owner paints it through OnPaint.
class PaintBox : public Control {
 public:
  std::function<void(HDC dc)> OnPaint;
  // Runs the paint handler at once on the box's own device context.
  void PaintNow();

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

// Shows an icon resource, one picture of an image list, or a bitmap
// picture: centred, scaled down with its aspect ratio kept when it is larger
// than the control, never enlarged, on the control's colour.
class Image : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;
  ~Image() override;

  // The owner draws into it, or swaps a finished bitmap in (both keep the
  // memory of earlier pictures in use), and then calls PaintNow.
  Bitmap& Picture() { return picture_; }
  // Paints at once instead of waiting for the next idle paint.
  void PaintNow();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  // Straight onto the screen: the picture covers the control, so the usual
  // off-screen drawing would only add a copy of it.
  void PaintPicture(HDC dc);
  HICON icon_ = nullptr;
  std::wstring iconName_, imagesName_;
  ImageList* images_ = nullptr;
  int imageIndex_ = 0;
  Bitmap picture_;
};

// A flat button with its image above its caption; it takes them from its
// action when it has one.
class SpeedButton : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  Action* LinkedAction() const { return action_; }

 protected:
  void Paint(HDC dc, const RECT& client) override;
  void Click() override;
  std::wstring actionName_, imagesName_;
  Action* action_ = nullptr;
  bool captionFromAction_ = false;
  ImageList* images_ = nullptr;
  int imageIndex_ = -1;
  bool hot_ = false, down_ = false;
};

class Button : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  bool IsDefault() const { return default_; }
  bool IsCancel() const { return cancel_; }
  void Click() override;

 protected:
  WindowClassInfo ClassInfo() const override;
  bool Notify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool default_ = false, cancel_ = false;
  int modalResult_ = 0;
};

class StatusBar : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void SetPanelText(int index, const std::wstring& text);

 protected:
  WindowClassInfo ClassInfo() const override;
  void AfterCreate() override;
  std::vector<int> widths_;
};

// An owner-drawn list box whose items carry a check box and an object. The
// list draws each check box; OnDrawItem draws the rest of the line. Each
// item's text and check state are kept in the list box itself too (the
// state as its item data), so tools outside the program can read them.
class CheckListBox : public Control {
 public:
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  int ItemHeight() const { return itemHeight_; }

  int Count() const { return static_cast<int>(items_.size()); }
  void Insert(int index, const std::wstring& text, void* object);
  void Delete(int index);
  void* Object(int index) const { return items_[static_cast<size_t>(index)].Object; }
  int IndexOfObject(const void* object) const;
  bool Checked(int index) const { return items_[static_cast<size_t>(index)].Checked; }
  void SetChecked(int index, bool checked);  // repaints only that line
  int ItemIndex() const;                     // the focused line, -1 for none
  void SetItemIndex(int index);
  // Between these, items change without the list repainting or laying out
  // its scroll bar each time; the end repaints it once. They nest.
  void BeginUpdate();
  void EndUpdate();
  void Invalidate() override;

  struct DrawItemArgs {
    HDC Dc;
    int Index;
    RECT Rect;  // right of the check box
  };
  std::function<void(const DrawItemArgs&)> OnDrawItem;

 protected:
  WindowClassInfo ClassInfo() const override;
  void AfterCreate() override;
  bool Notify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  struct Item {
    void* Object;
    bool Checked;
  };
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  int CheckWidth() const { return itemHeight_; }
  void RepaintItem(int index);
  int itemHeight_ = 16;
  int updates_ = 0;
  std::vector<Item> items_;
};

class ImageList : public Component {
 public:
  ~ImageList() override;
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;
  HIMAGELIST Handle() const { return handle_; }
  int Count() const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBackgroundColor(COLORREF color);
  void Draw(HDC dc, int index, int x, int y, bool enabled = true) const;

  int Tag = 0;  // free for the owner's use (the wait animation keeps its phase here)

 private:
  HIMAGELIST handle_ = nullptr;
  int width_ = 16, height_ = 16;
  std::wstring bitmap_;
};

class Timer : public Component {
 public:
  ~Timer() override;
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned interval);
  std::function<void()> OnTimer;
  void Fire();

 private:
  void Restart();
  bool enabled_ = true, loaded_ = false, set_ = false;
  unsigned interval_ = 1000;
};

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

// Parses "Ctrl+Alt+R", "Del", "F1"; false for an unknown key name.
bool ParseShortCut(const std::wstring& text, UINT& key, UINT& modifiers);

}  // namespace gui
