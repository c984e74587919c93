// The input controls of the window framework against Wine's own: radio
// groups, check boxes, edits, the rich text view, a hidden aligned page
// shown later, and the hourglass.
#include <gtest/gtest.h>

#include <richedit.h>

#include <string>

#include "gui/application.h"
#include "gui/form.h"
#include "gui/inputs.h"

namespace {

class GuiInputsTest : public testing::Test {
 protected:
  // Initialization runs once for the whole suite, before SetUp creates the first form.
  static void SetUpTestSuite() { gui::Application::Initialize(); }
  // Each test gets a freshly created and shown form, so state such as checks, focus or visibility
  // never carries over between tests.
  void SetUp() override {
    form.Create();
    form.Show();
  }
  gui::Form form{L"TFInputForm"};
};

// BM_CLICK goes through the control's window procedure like a real mouse click, so the framework's
// OnClick handler fires.
void Press(const gui::Control& control) { SendMessageW(control.Handle(), BM_CLICK, 0, 0); }

// Reads the check state from the native control, so tests can compare it with the framework's own
// Checked flag.
bool Shows(const gui::Control& button) { return SendMessageW(button.Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

TEST_F(GuiInputsTest, RadioButtonsOfOneParentExcludeEachOtherAndReportTheirClick) {
  form.Get<gui::Panel>(L"Page").SetVisible(true);
  auto& a = form.Get<gui::RadioButton>(L"RA");
  auto& b = form.Get<gui::RadioButton>(L"RB");
  auto& c = form.Get<gui::RadioButton>(L"RC");
  int clicks = 0;
  b.OnClick = [&] { ++clicks; };
  Press(b);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(b.Checked() && Shows(b));
  EXPECT_FALSE(a.Checked() || Shows(a));
  // RC is never pressed here, so its checked state must come from the form's design and survive
  // B's click.
  EXPECT_TRUE(c.Checked() && Shows(c)) << "a radio button in another parent is another group";
  // Checking from code must clear the rest of the group just as a click does.
  a.SetChecked(true);
  EXPECT_FALSE(b.Checked() || Shows(b));
}

TEST_F(GuiInputsTest, CheckBoxTogglesOnEachClick) {
  form.Get<gui::Panel>(L"Page").SetVisible(true);
  auto& box = form.Get<gui::CheckBox>(L"Box");
  int clicks = 0;
  box.OnClick = [&] { ++clicks; };
  Press(box);
  EXPECT_TRUE(box.Checked() && Shows(box));
  Press(box);
  EXPECT_FALSE(box.Checked() || Shows(box));
  EXPECT_EQ(clicks, 2);
}

TEST_F(GuiInputsTest, EditKeepsItsLimitAndReadsWhatItHolds) {
  auto& edit = form.Get<gui::Edit>(L"Number");
  EXPECT_EQ(edit.Text(), L"1");
  // The limit of 2 characters and the digits-only style both come from the form's design.
  EXPECT_EQ(SendMessageW(edit.Handle(), EM_GETLIMITTEXT, 0, 0), 2);
  EXPECT_TRUE(GetWindowLongW(edit.Handle(), GWL_STYLE) & ES_NUMBER);
  // Text written straight to the window is read back, so Text reads the control rather than a
  // stored copy.
  SetWindowTextW(edit.Handle(), L"42");
  EXPECT_EQ(edit.Text(), L"42");
}

TEST_F(GuiInputsTest, RichTextViewLoadsRtfAndStaysEmptyWithout) {
  auto& view = form.Get<gui::RichEdit>(L"Text");
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Tahoma;}}\\f0 Licen\\u269?n\\u237? \\b text\\b0\\par}";
  EXPECT_TRUE(view.LoadRichText(std::vector<char>(rtf.begin(), rtf.end())));
  wchar_t text[64] = {};
  GetWindowTextW(view.Handle(), text, 64);
  // Only the first 13 characters are compared, which is exactly the length of the expected string,
  // so anything the paragraph end adds is ignored.
  EXPECT_EQ(std::wstring(text).substr(0, 13), L"Licen\u010Dn\u00ED text");
  EXPECT_TRUE(GetWindowLongW(view.Handle(), GWL_STYLE) & ES_READONLY);
  view.Clear();
  // An empty buffer reports failure and leaves the cleared view empty.
  EXPECT_FALSE(view.LoadRichText({}));
  EXPECT_EQ(GetWindowTextLengthW(view.Handle()), 0);
}

TEST_F(GuiInputsTest, HiddenAlignedPageFillsItsParentWhenShown) {
  auto& page = form.Get<gui::Panel>(L"Page");
  page.SetVisible(true);
  // 300 by 150 is the size the page must take from its parent once made visible.
  EXPECT_EQ(page.Width(), 300);
  EXPECT_EQ(page.Height(), 150);
}

TEST_F(GuiInputsTest, TabMovesTheFocusInTheFormsOrderPastHiddenAndDisabledControls) {
  form.Get<gui::Panel>(L"Page").SetVisible(true);
  const auto handle = [&](const wchar_t* name) { return form.Get<gui::Control>(name).Handle(); };
  form.Get<gui::CheckBox>(L"Box").SetEnabled(false);
  SetFocus(handle(L"RA"));
  ASSERT_EQ(GetFocus(), handle(L"RA"));
  EXPECT_TRUE(form.HandleKey(VK_TAB, 0));
  // As everywhere on Windows, only the checked radio button of a group is a stop.
  EXPECT_EQ(GetFocus(), handle(L"RC"));
  EXPECT_TRUE(form.HandleKey(VK_TAB, 0));
  EXPECT_EQ(GetFocus(), handle(L"Number")) << "the disabled box is passed over";
  EXPECT_TRUE(form.HandleKey(VK_TAB, MOD_SHIFT));
  EXPECT_EQ(GetFocus(), handle(L"RC"));
  form.Get<gui::Panel>(L"Page").SetVisible(false);
  // With the page hidden nothing can take the focus, yet the key still counts as handled.
  EXPECT_TRUE(form.HandleKey(VK_TAB, 0)) << "nothing to focus: the key is still used";
}

TEST_F(GuiInputsTest, ArrowKeysSelectTheNextRadioButtonOfTheGroupRoundTheEnd) {
  form.Get<gui::Panel>(L"Page").SetVisible(true);
  auto& a = form.Get<gui::RadioButton>(L"RA");
  auto& b = form.Get<gui::RadioButton>(L"RB");
  int clicks = 0;
  b.OnClick = [&] { ++clicks; };
  SetFocus(a.Handle());
  EXPECT_TRUE(form.HandleKey(VK_DOWN, 0));
  EXPECT_TRUE(b.Checked() && !a.Checked());
  EXPECT_EQ(GetFocus(), b.Handle());
  EXPECT_EQ(clicks, 1);
  // Down from the last button of the group (RB) goes back to its first (RA).
  EXPECT_TRUE(form.HandleKey(VK_DOWN, 0));  // round the end of the group
  EXPECT_TRUE(a.Checked() && !b.Checked());
  b.SetEnabled(false);
  // Up from RA would reach RB, which is disabled, so the selection stays on RA.
  EXPECT_TRUE(form.HandleKey(VK_UP, 0));
  EXPECT_TRUE(a.Checked()) << "a disabled radio button is passed over";
  EXPECT_TRUE(form.Get<gui::RadioButton>(L"RC").Checked()) << "another group stays as it was";
}

TEST_F(GuiInputsTest, HourglassOverOurWindowsWhileAWaitCursorLives) {
  auto& page = form.Get<gui::Panel>(L"Page");
  page.SetVisible(true);
  const auto askCursor = [&] {
    // Sends WM_SETCURSOR as the system would for the mouse over the client area, then reads the
    // cursor its handler set.
    SendMessageW(page.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(page.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  {
    gui::WaitCursor hourglass;
    EXPECT_TRUE(gui::WaitCursor::Active());
    EXPECT_EQ(askCursor(), LoadCursorW(nullptr, IDC_WAIT));
  }
  EXPECT_FALSE(gui::WaitCursor::Active());
  // Leaving the scope destroys the WaitCursor, which must end the wait state and the hourglass.
  EXPECT_NE(askCursor(), LoadCursorW(nullptr, IDC_WAIT));
}

}  // namespace
