/*
 * Implements two controls that a form resource builds. SpeedButton stores the names of its action
 * and image list as properties arrive and resolves them in Loaded against its owner. Where its own
 * caption, image index or image list is missing, it takes them from the action, and it paints
 * itself flat; a click runs the linked action when there is one. Button wraps the platform push
 * button: its BN_CLICKED notification becomes Click, which hands any non-zero modal result to the
 * owning form.
 */
#include "gui/buttons.h"

#include "gui/actions.h"
#include "gui/form.h"
#include "gui/form_resource.h"
#include "gui/image_list.h"

namespace gui {

void SpeedButton::SetProperty(const std::wstring& key, const std::wstring& value) {
  // Only names are stored here; Loaded looks the components up in the owner.
  if (key == L"Action") actionName_ = value;
  else if (key == L"Caption") {
    // An explicit caption keeps Loaded from replacing it with the action's, unless that caption is
    // empty.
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
    // The flag marks a caption that came from the action, so a later Loaded may replace it again.
    if (caption_.empty() || captionFromAction_) {
      SetCaption(action_->Caption());
      captionFromAction_ = true;
    }
    if (imageIndex_ < 0) imageIndex_ = action_->ImageIndex();
    // An image list named on the button wins; otherwise the one from the action's list is used.
    if (!images_ && action_->List) images_ = action_->List->Images();
  }
  Invalidate();
}

void SpeedButton::Click() {
  if (action_) action_->Execute();
  else Control::Click();
}

LRESULT SpeedButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A linked action that is disabled or has no handler makes the button unavailable even while the
  // control itself is enabled.
  const bool available = enabled_ && (!action_ || action_->Enabled());
  switch (message) {
    case WM_MOUSEMOVE:
      // TME_LEAVE is requested only on entering, because one request yields one WM_MOUSELEAVE;
      // hot_ stays set until that message clears it.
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
      if (!available) return 0;
      down_ = true;
      SetCapture(handle_);
      Invalidate();
      return 0;
    case WM_LBUTTONUP: {
      const bool wasDown = down_;
      down_ = false;
      // Capture is released before the hit test. A click needs the press to have begun here and
      // the release to fall inside the client area, so dragging off cancels it.
      if (GetCapture() == handle_) ReleaseCapture();
      Invalidate();
      RECT client;
      GetClientRect(handle_, &client);
      // Coordinates are signed: under capture, a release left of or above the button gives
      // negative values, which PtInRect then rejects.
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (wasDown && available && PtInRect(&client, at)) Click();
      return 0;
    }
  }
  return Control::WindowProc(message, wParam, lParam);
}

void SpeedButton::Paint(HDC dc, const RECT& client) {
  const bool available = enabled_ && (!action_ || action_->Enabled());
  RECT frame = client;
  if (available && (down_ || hot_)) DrawEdge(dc, &frame, down_ ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);

  // Example: a 16-pixel image, spacing 3 and a two-line caption 30 pixels high in a 60-pixel
  // button give top (60-49)/2 = 5, the image at 5 and the text from 24 to 54.
  const int imageHeight = images_ && imageIndex_ >= 0 ? images_->Height() : 0;
  const int spacing = imageHeight && !caption_.empty() ? Scaled(3) : 0;
  const int inset = Scaled(2);
  // A caption too long for one line (translations often are) takes two.
  RECT text{0, 0, client.right - 2 * inset, 0};
  if (!caption_.empty())
    DrawTextW(dc, caption_.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  const int textHeight = text.bottom - text.top;
  // While pressed, the image and text move one pixel right and down.
  const int shift = down_ ? 1 : 0;
  const int top = (client.bottom - (imageHeight + spacing + textHeight)) / 2 + shift;
  if (imageHeight)
    images_->Draw(dc, imageIndex_, (client.right - images_->Width()) / 2 + shift, top, available);
  RECT textArea{inset + shift, top + imageHeight + spacing, client.right - inset + shift,
                top + imageHeight + spacing + textHeight};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, available ? fontColor_ : GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, caption_.c_str(), -1, &textArea, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void Button::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Default") default_ = ParseBool(value);
  else if (key == L"Cancel") cancel_ = ParseBool(value);
  else if (key == L"ModalResult") modalResult_ = value == L"OK" ? IDOK : value == L"Cancel" ? IDCANCEL : ParseInt(value);
  else Control::SetProperty(key, value);
}

Control::WindowClassInfo Button::ClassInfo() const {
  // A default button gets BS_DEFPUSHBUTTON instead of BS_PUSHBUTTON.
  return {L"BUTTON", static_cast<DWORD>(WS_TABSTOP | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)), 0};
}

bool Button::Notify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  // Every other message returns false, so it is handled elsewhere.
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  Click();
  result = 0;
  return true;
}

void Button::Click() {
  Control::Click();
  // Control::Click runs first; only then does a non-zero modal result go to the owner form.
  if (modalResult_ && Owner) Owner->SetModalResult(modalResult_);
}

}  // namespace gui
