// The window framework against real windows under Wine: forms built from a
// resource, layout, short-cuts, timers and the hand-over between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gui/application.h"
#include "gui/dpi.h"
#include "gui/form.h"

namespace {

class GuiTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { gui::Application::Initialize(); }
};

RECT BoundsOf(const gui::Control& control) {
  return {control.Left(), control.Top(), control.Left() + control.Width(), control.Top() + control.Height()};
}

TEST_F(GuiTest, FormIsBuiltFromItsResourceWithAlignedAndAnchoredControls) {
  gui::Form form(L"TFTestForm");
  form.Create();
  wchar_t className[64] = {};
  GetClassNameW(form.Handle(), className, 64);
  EXPECT_STREQ(className, L"TFTestForm");

  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);

  auto& status = form.Get<gui::StatusBar>(L"Status");
  auto& right = form.Get<gui::Panel>(L"Right");
  auto& middle = form.Get<gui::Panel>(L"Middle");
  EXPECT_EQ(status.Top(), 300 - 19);
  EXPECT_EQ(right.Left(), 300);
  EXPECT_EQ(right.Height(), 300 - 19);
  EXPECT_EQ(middle.Width(), 300);

  // Growing the window: the corner panel keeps its distance to the right and
  // bottom edges, the stretching bevel widens, the label stays.
  auto& corner = form.Get<gui::Panel>(L"Corner");
  auto& stretch = form.Get<gui::Bevel>(L"Stretch");
  const RECT cornerBefore = BoundsOf(corner), stretchBefore = BoundsOf(stretch);
  RECT outer = form.OuterBounds();
  outer.right += 60;
  outer.bottom += 40;
  form.SetOuterBounds(outer);
  EXPECT_EQ(corner.Left(), cornerBefore.left + 60);
  EXPECT_EQ(corner.Top(), cornerBefore.top + 40);
  EXPECT_EQ(stretch.Width(), stretchBefore.right - stretchBefore.left + 60);
  EXPECT_EQ(stretch.Top(), stretchBefore.top);
  EXPECT_EQ(form.Get<gui::Label>(L"Caption").Left(), 5);
}

// Every control inside its parent's client area, at any scale.
void ExpectInsideParents(const gui::Control& parent, UINT dpi) {
  RECT area;
  GetClientRect(parent.Handle(), &area);
  for (const gui::Control* child : parent.Children()) {
    RECT bounds;
    GetWindowRect(child->Handle(), &bounds);
    MapWindowPoints(nullptr, parent.Handle(), reinterpret_cast<POINT*>(&bounds), 2);
    EXPECT_TRUE(bounds.left >= 0 && bounds.top >= 0 && bounds.right <= area.right && bounds.bottom <= area.bottom)
        << gui::WideToUtf8(child->Name) << " at " << dpi << " DPI";
    ExpectInsideParents(*child, dpi);
  }
}

int FontHeight(const gui::Control& control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control.Handle(), WM_GETFONT, 0, 0)), sizeof(font), &font);
  return -font.lfHeight;
}

// A window moved to a screen of another scale: the window manager suggests
// its new outer bounds and the form lays itself out again inside them,
// keeping what it holds; back at the first scale it is exactly as before.
TEST_F(GuiTest, FormLaysItselfOutAgainAtAnotherScale) {
  gui::Form form(L"TFTestForm");
  form.Create();
  ASSERT_EQ(form.CurrentDpi(), 96u) << "the test prefix runs at 100 %";
  auto& list = form.Get<gui::CheckListBox>(L"List");
  for (int i = 0; i < 5; ++i) list.Insert(i, L"pupil", nullptr);
  list.SetChecked(3, true);
  list.SetItemIndex(2);
  auto& corner = form.Get<gui::Panel>(L"Corner");
  auto& button = form.Get<gui::SpeedButton>(L"SBGo");
  auto& caption = form.Get<gui::Label>(L"Caption");
  const RECT designOuter = form.OuterBounds();
  const RECT cornerAt96 = BoundsOf(corner), buttonAt96 = BoundsOf(button), captionAt96 = BoundsOf(caption);

  for (const UINT dpi : {120u, 144u, 192u, 96u}) {
    // The suggestion keeps the client area's share of the outer size only
    // roughly, as a real one does: the layout must follow the client area.
    const RECT outer{designOuter.left, designOuter.top, designOuter.left + MulDiv(designOuter.right - designOuter.left, dpi, 96),
                     designOuter.top + MulDiv(designOuter.bottom - designOuter.top, dpi, 96)};
    SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&outer));
    EXPECT_EQ(form.CurrentDpi(), dpi);
    RECT window;
    GetWindowRect(form.Handle(), &window);
    EXPECT_TRUE(EqualRect(&window, &outer)) << "the suggested bounds at " << dpi;
    // Inside the panel's bevels, the button's design edges scaled.
    EXPECT_EQ(button.Left(), gui::ScaleEdgeToDpi(2, dpi)) << dpi;
    EXPECT_EQ(button.Left() + button.Width(), gui::ScaleEdgeToDpi(98, dpi)) << dpi;
    EXPECT_EQ(button.Height(), gui::ScaleEdgeToDpi(50, dpi) - gui::ScaleEdgeToDpi(2, dpi)) << dpi;
    EXPECT_EQ(FontHeight(button), gui::ScaleToDpi(11, dpi)) << "the font's pixels follow the scale";
    // Anchored to the bottom right of an aligned panel, it is laid out there
    // when the panel takes its new size: by then its own size is this scale's.
    EXPECT_NEAR(corner.Width(), gui::ScaleToDpi(50, dpi), 1) << dpi;
    EXPECT_NEAR(corner.Height(), gui::ScaleToDpi(20, dpi), 1) << dpi;
    EXPECT_EQ(list.ItemHeight(), gui::ScaleToDpi(16, dpi));
    EXPECT_EQ(SendMessageW(list.Handle(), LB_GETITEMHEIGHT, 0, 0), gui::ScaleToDpi(16, dpi));
    EXPECT_EQ(list.Count(), 5);
    EXPECT_TRUE(list.Checked(3));
    EXPECT_EQ(list.ItemIndex(), 2);
    ExpectInsideParents(form, dpi);
  }
  const RECT cornerAfter = BoundsOf(corner), buttonAfter = BoundsOf(button), captionAfter = BoundsOf(caption);
  EXPECT_TRUE(EqualRect(&cornerAt96, &cornerAfter)) << "no drift after a round trip";
  EXPECT_TRUE(EqualRect(&buttonAt96, &buttonAfter));
  // Sized to its text at every scale; its place is the design's all the way.
  EXPECT_TRUE(EqualRect(&captionAt96, &captionAfter));
}

TEST_F(GuiTest, ControlsCarryTheirNameForOtherProcesses) {
  gui::Form form(L"TFTestForm");
  form.Create();
  HWND button = form.Get<gui::SpeedButton>(L"SBGo").Handle();
  const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(button, L"VelmoraName")));
  wchar_t name[64] = {};
  GlobalGetAtomNameW(atom, name, 64);
  EXPECT_STREQ(name, L"SBGo");
}

TEST_F(GuiTest, ShortCutsRunOnlyActionsWithHandlers) {
  gui::Form form(L"TFTestForm");
  form.Create();
  int runs = 0;
  form.Get<gui::Action>(L"AGo").OnExecute = [&] { ++runs; };
  EXPECT_TRUE(form.HandleKey('G', MOD_CONTROL));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(form.HandleKey('G', MOD_CONTROL));  // the key is the action's even when it cannot run
  EXPECT_FALSE(form.HandleKey('G', MOD_CONTROL | MOD_SHIFT));
  EXPECT_FALSE(form.Get<gui::Action>(L"AIdle").Enabled());
  EXPECT_FALSE(form.Get<gui::Action>(L"AIdle").Execute());
  EXPECT_EQ(runs, 2);
}

TEST_F(GuiTest, AFailingShortCutIsShownAndTheLoopGoesOn) {
  gui::Form form(L"TFTestForm");
  form.Create();
  form.Show();
  form.Get<gui::Action>(L"AGo").OnExecute = [] { throw std::runtime_error("the short-cut failed"); };
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;  // Ctrl held, for this thread
  SetKeyboardState(keys);
  std::atomic<bool> shown{false};
  const DWORD process = GetCurrentProcessId();
  std::thread answer([&] {
    for (int i = 0; i < 500 && !shown; ++i) {
      HWND box = FindWindowW(L"#32770", nullptr);
      DWORD owner = 0;
      if (box) GetWindowThreadProcessId(box, &owner);
      if (box && owner == process && IsWindowVisible(box)) {
        shown = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  PostMessageW(form.Handle(), WM_KEYDOWN, 'G', 0);
  EXPECT_NO_THROW(gui::Application::ProcessMessages());
  answer.join();
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_TRUE(shown) << "the standard error box";
}

TEST_F(GuiTest, SynchronizeRunsOnTheMainThreadAndRaisesInTheCaller) {
  const DWORD mainThread = GetCurrentThreadId();
  std::atomic<DWORD> ranOn{0};
  std::atomic<bool> sawError{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    gui::Application::Synchronize([&] { ranOn = GetCurrentThreadId(); });
    try {
      gui::Application::Synchronize([] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error&) {
      sawError = true;
    }
    finished = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    gui::Application::ProcessMessages();
    Sleep(1);
  }
  worker.join();
  EXPECT_EQ(ranOn.load(), mainThread);
  EXPECT_TRUE(sawError);
}

// Connection threads come and go by the thousand, each handing calls over
// while others end: every call must run before its caller goes on, and none
// may be lost (a lost one leaves its thread waiting for ever, and a program
// that waits for its threads at close would never end).
TEST_F(GuiTest, HandOversOfManyShortLivedThreadsAllRunBeforeTheirCallersGoOn) {
  constexpr int kWaves = 40, kThreads = 50, kCalls = 4;
  struct Counts {
    std::atomic<int> Early{0}, Done{0};
  } counts;
  // Made as the server makes its connection threads.
  const LPTHREAD_START_ROUTINE handOver = [](void* data) -> DWORD {
    auto& counts = *static_cast<Counts*>(data);
    for (int c = 0; c < kCalls; ++c) {
      bool ran = false;
      gui::Application::Synchronize([&ran] { ran = true; });
      if (!ran) ++counts.Early;
    }
    ++counts.Done;
    return 0;
  };
  for (int wave = 0; wave < kWaves; ++wave) {
    std::vector<HANDLE> threads;
    for (int t = 0; t < kThreads; ++t) threads.push_back(CreateThread(nullptr, 0, handOver, &counts, 0, nullptr));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (counts.Done < (wave + 1) * kThreads && std::chrono::steady_clock::now() < deadline) {
      gui::Application::ProcessMessages();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    ASSERT_EQ(counts.Done.load(), (wave + 1) * kThreads) << "hand-overs lost in wave " << wave;
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 10000);
    for (HANDLE thread : threads) CloseHandle(thread);
  }
  EXPECT_EQ(counts.Early.load(), 0) << "callers that went on before their call ran";
}

// The main thread is woken for hand-overs by a message; one that is lost
// (here taken off the queue unread) must not leave the caller waiting.
TEST_F(GuiTest, AHandOverWhoseWakeUpIsLostStillRuns) {
  std::atomic<bool> ran{false}, finished{false};
  std::thread worker([&] {
    gui::Application::Synchronize([&] { ran = true; });
    finished = true;
  });
  // The worker's wake-up, whenever it comes, is taken and dropped.
  MSG message;
  bool dropped = false;
  const auto lost = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!dropped && std::chrono::steady_clock::now() < lost) {
    dropped = PeekMessageW(&message, gui::Application::UtilityWindow(), 0, 0, PM_REMOVE);
    if (!dropped) Sleep(1);
  }
  EXPECT_TRUE(dropped) << "no wake-up came";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    gui::Application::ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  const bool served = finished;
  if (!served) {
    // Let the worker go, so that a failure here does not hang the suite.
    gui::Application::RefuseHandOvers();
  }
  worker.join();
  EXPECT_TRUE(served) << "the hand-over was never run";
  EXPECT_TRUE(ran);
}

TEST_F(GuiTest, TimersFireThroughTheMessageLoop) {
  gui::Form form(L"TFTestForm");
  form.Create();
  auto& timer = form.Get<gui::Timer>(L"Ticker");
  int ticks = 0;
  timer.OnTimer = [&] {
    if (++ticks == 3) timer.SetEnabled(false);
  };
  timer.SetEnabled(true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (timer.Enabled() && std::chrono::steady_clock::now() < deadline) {
    gui::Application::ProcessMessages();
    Sleep(5);
  }
  EXPECT_EQ(ticks, 3);
}

// Once the main loop has ended, a thread that hands over a call must fail at
// once instead of waiting for a main thread that will never serve it.
TEST_F(GuiTest, HandOverAfterTheLoopEndedFailsInsteadOfHanging) {
  gui::Application::Terminate();
  gui::Application::Run();
  std::atomic<bool> failed{false};
  std::thread worker([&] {
    try {
      gui::Application::Synchronize([] {});
    } catch (const std::runtime_error&) {
      failed = true;
    }
  });
  worker.join();
  EXPECT_TRUE(failed);
}

}  // namespace
