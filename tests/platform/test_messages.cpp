// The teacher console's message boxes against real windows under Wine: the
// caption and button texts come from the string table, the box is top-most,
// No is the default, and the program's top-most windows step back while the
// box is open and return to top-most after it.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "teacher/u_messages.h"

namespace {

struct SeenBox {
  std::wstring Caption, Text, Yes, No, Ok;
  bool TopMost = false;
  int DefaultId = 0;
  bool OtherWindowTopMost = true;
};

std::wstring ItemText(HWND box, int id) {
  wchar_t text[256] = {};
  GetDlgItemTextW(box, id, text, 256);
  return text;
}

// Waits on another thread for the box of this thread, reads it and presses
// the button with the given id.
std::thread Answer(DWORD boxThread, int pressId, HWND other, SeenBox& seen) {
  return std::thread([=, &seen] {
    HWND box = nullptr;
    for (int i = 0; i < 1000 && !box; ++i) {
      EnumThreadWindows(
          boxThread,
          [](HWND window, LPARAM found) {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) *reinterpret_cast<HWND*>(found) = window;
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&box));
      if (!box) Sleep(10);
    }
    if (!box) return;
    // The buttons are renamed as the box is activated: wait until it is
    // its thread's active window, within a bound (a box never activated
    // keeps the system's texts, which the test then shows).
    GUITHREADINFO info{sizeof info};
    for (int i = 0; i < 1000 && !(GetGUIThreadInfo(boxThread, &info) && info.hwndActive == box); ++i) Sleep(10);
    wchar_t caption[128] = {};
    GetWindowTextW(box, caption, 128);
    seen.Caption = caption;
    seen.Text = ItemText(box, 0xFFFF);
    seen.Yes = ItemText(box, IDYES);
    seen.No = ItemText(box, IDNO);
    seen.Ok = ItemText(box, IDOK);
    seen.TopMost = (GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    for (int id : {IDOK, IDYES, IDNO})
      if (GetDlgItem(box, id) && (GetWindowLongPtrW(GetDlgItem(box, id), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON)
        seen.DefaultId = id;
    seen.OtherWindowTopMost = (GetWindowLongPtrW(other, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    PostMessageW(GetDlgItem(box, pressId), BM_CLICK, 0, 0);
  });
}

class MessageBoxes : public testing::Test {
 protected:
  void SetUp() override {
    topMost_ = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"always on top", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                               nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(topMost_); }
  bool TopMost() const { return (GetWindowLongPtrW(topMost_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
  HWND topMost_ = nullptr;
};

TEST_F(MessageBoxes, AskYesNoIsTopMostWithNoAsDefaultAndOurTexts) {
  for (const auto& [pressId, expected] : {std::pair{IDYES, true}, std::pair{IDNO, false}}) {
    SeenBox seen;
    std::thread answer = Answer(GetCurrentThreadId(), pressId, topMost_, seen);
    const bool result = AskYesNo(L"Do you want to reboot selected computers?");
    answer.join();
    EXPECT_EQ(result, expected);
    EXPECT_EQ(seen.Caption, L"Potvrdit");
    EXPECT_EQ(seen.Text, L"Do you want to reboot selected computers?");
    EXPECT_EQ(seen.Yes, L"&Ano");
    EXPECT_EQ(seen.No, L"&Ne");
    EXPECT_TRUE(seen.TopMost);
    EXPECT_EQ(seen.DefaultId, IDNO);
    EXPECT_FALSE(seen.OtherWindowTopMost) << "a top-most window of ours stayed above the box";
    EXPECT_TRUE(TopMost()) << "the top-most window was not restored";
  }
}

TEST_F(MessageBoxes, ShowErrorHasOneButtonAndTheErrorCaption) {
  SeenBox seen;
  std::thread answer = Answer(GetCurrentThreadId(), IDOK, topMost_, seen);
  ShowError(L"There is no selected computer");
  answer.join();
  EXPECT_EQ(seen.Caption, L"Chyba");
  EXPECT_EQ(seen.Text, L"There is no selected computer");
  EXPECT_EQ(seen.Ok, L"Dobře");
  EXPECT_EQ(seen.Yes, L"");
  EXPECT_TRUE(seen.TopMost);
  EXPECT_TRUE(TopMost());
}

}  // namespace
