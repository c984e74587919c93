#include "gui/application.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "gui/comctl.h"
#include "gui/dialogs.h"
#include "gui/form.h"
#include "gui/form_resource.h"
#include "shared/tqerror.h"
#include "shared/tqres.h"

namespace gui {

namespace {

constexpr UINT kSyncMessage = WM_APP + 0x100;
// Continues a backlog of hand-overs; timer messages come after input and
// painting, so the window stays usable while many threads hand work over.
constexpr UINT_PTR kSyncTimer = 1;
// How long one turn of hand-overs may keep the main thread from its window.
constexpr auto kSyncSlice = std::chrono::milliseconds(20);

// How often a thread waiting for its hand-over looks at the call itself.
constexpr DWORD kHandOverPollMs = 100;

struct SyncCall {
  std::function<void()> Fn;
  std::exception_ptr Error;
  HANDLE Done;  // the waiting thread's own event: a finished call wakes only its thread
  std::atomic<bool> Over{false};  // set after Error, before Done

  void Finish() {
    Over.store(true, std::memory_order_release);
    SetEvent(Done);
  }
};

struct State {
  HINSTANCE Instance = nullptr;
  DWORD MainThread = 0;
  HWND Utility = nullptr;
  std::wstring Title;
  std::vector<Form*> Forms;

  std::mutex SyncMutex;
  std::deque<std::shared_ptr<SyncCall>> SyncQueue;  // guarded by SyncMutex
  bool WakePending = false;                         // likewise
  bool Terminated = false;                          // likewise
  // When a hand-over last let the window take everything it had waiting
  // (a frame of the remote desktop does so at its end); main thread only.
  std::chrono::steady_clock::time_point WindowServed;
  bool SyncTimerSet = false;                          // main thread only
  int HandOverDepth = 0;                              // main thread only
  int MenuLoops = 0;                                  // likewise
  std::vector<std::function<void()>> AfterHandOvers;  // likewise
};

State& S() {
  static State state;
  return state;
}

HANDLE ThreadEvent() {
  struct Event {
    HANDLE Handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Event() { CloseHandle(Handle); }
  };
  thread_local Event event;
  return event.Handle;
}

void RunPendingCalls() {
  // A hand-over that lets the window work would run the next ones nested in
  // it, and a pupil streaming frames would keep that nesting going for ever;
  // what waits for the hand-overs to end (a close, a restart) would never
  // run. So while something waits, the waiting calls are left to the
  // outermost turn, which takes them after it has run what waited.
  if (S().HandOverDepth > 0 && !S().AfterHandOvers.empty()) return;
  const auto started = std::chrono::steady_clock::now();
  // Only when set: each call to the window manager costs, and a stream of
  // hand-overs rarely needs the timer.
  if (S().SyncTimerSet) KillTimer(S().Utility, kSyncTimer);
  S().SyncTimerSet = false;
  for (;;) {
    std::shared_ptr<SyncCall> call;
    {
      std::lock_guard lock(S().SyncMutex);
      if (S().SyncQueue.empty()) {
        S().WakePending = false;
        return;
      }
      call = S().SyncQueue.front();
      S().SyncQueue.pop_front();
    }
    ++S().HandOverDepth;
    try {
      call->Fn();
    } catch (...) {
      call->Error = std::current_exception();
    }
    --S().HandOverDepth;
    call->Finish();
    if (S().HandOverDepth == 0 && !S().AfterHandOvers.empty()) {
      const auto deferred = std::move(S().AfterHandOvers);
      S().AfterHandOvers.clear();
      for (const auto& fn : deferred) fn();
    }
    // A call that served the window itself starts a new slice: the window
    // has had its turn, and waiting for the timer would only idle.
    if (std::chrono::steady_clock::now() > std::max(started, S().WindowServed) + kSyncSlice) {
      SetTimer(S().Utility, kSyncTimer, USER_TIMER_MINIMUM, nullptr);
      S().SyncTimerSet = true;
      return;
    }
  }
}

// A wake-up that never arrives (a post the queue refuses, a timer that does
// not fire) would leave every hand-over waiting, the wake pending for ever.
// A caller still waiting after a poll's interval asks again: at most once an
// interval for all of them, and an extra turn finds nothing to do.
void WakeAgain() {
  static std::atomic<ULONGLONG> last{0};
  const ULONGLONG now = GetTickCount64();
  ULONGLONG before = last.load();
  if (now - before < kHandOverPollMs || !last.compare_exchange_strong(before, now)) return;
  PostMessageW(S().Utility, kSyncMessage, 0, 0);
}

void FailPendingCalls() {
  std::lock_guard lock(S().SyncMutex);
  S().Terminated = true;
  for (auto& call : S().SyncQueue) {
    call->Error = std::make_exception_ptr(std::runtime_error("the application has ended"));
    call->Finish();
  }
  S().SyncQueue.clear();
}

LRESULT CALLBACK UtilityProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSyncMessage) {
    RunPendingCalls();
    return 0;
  }
  if (message == WM_TIMER && wParam == kSyncTimer) {
    RunPendingCalls();
    return 0;
  }
  if (message == WM_TIMER) {
    auto* timer = reinterpret_cast<Timer*>(wParam);
    try {
      timer->Fire();
    } catch (...) {
      Application::HandleException();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

UINT CurrentModifiers() {
  UINT modifiers = 0;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= MOD_CONTROL;
  if (GetKeyState(VK_MENU) < 0) modifiers |= MOD_ALT;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= MOD_SHIFT;
  return modifiers;
}

}  // namespace

void Application::Initialize() {
  S().Instance = GetModuleHandleW(nullptr);
  S().MainThread = GetCurrentThreadId();
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
  comctl::InitCommonControlsEx(&controls);
  WNDCLASSW utility{};
  utility.lpfnWndProc = UtilityProc;
  utility.hInstance = S().Instance;
  utility.lpszClassName = L"VelmoraUtility";
  RegisterClassW(&utility);
  S().Utility = CreateWindowExW(0, L"VelmoraUtility", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, S().Instance, nullptr);
}

HINSTANCE Application::Instance() { return S().Instance; }
void Application::SetTitle(const std::wstring& title) { S().Title = title; }
const std::wstring& Application::Title() { return S().Title; }
HWND Application::UtilityWindow() { return S().Utility; }
bool Application::IsMainThread() { return GetCurrentThreadId() == S().MainThread; }

void Application::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) ProcessMessage(message);
  FailPendingCalls();
}

void Application::Terminate() { PostQuitMessage(0); }

void Application::RefuseHandOvers() { FailPendingCalls(); }

void Application::AfterHandOvers(std::function<void()> fn) {
  if (S().HandOverDepth == 0)
    fn();
  else
    S().AfterHandOvers.push_back(std::move(fn));
}

bool Application::Terminated() {
  std::lock_guard lock(S().SyncMutex);
  return S().Terminated;
}

void Application::ProcessMessage(MSG& message) {
  if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
    Form* form = FormOfWindow(message.hwnd);
    // A short-cut runs its action here, outside any window procedure: its
    // failure is shown like a click's, not let out of the message loop.
    try {
      if (form && IsWindowEnabled(form->Handle()) &&
          form->HandleKey(static_cast<UINT>(message.wParam), CurrentModifiers()))
        return;
    } catch (...) {
      HandleException();
      return;
    }
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void Application::MenuLoop(bool entered) { S().MenuLoops = std::max(0, S().MenuLoops + (entered ? 1 : -1)); }

void Application::ProcessMessages() {
  if (S().MenuLoops > 0) return;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    ProcessMessage(message);
  }
  S().WindowServed = std::chrono::steady_clock::now();
}

void Application::Synchronize(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  auto call = std::make_shared<SyncCall>();
  call->Fn = fn;
  call->Done = ThreadEvent();
  bool wake = false;
  {
    std::lock_guard lock(S().SyncMutex);
    if (S().Terminated) throw std::runtime_error("the application has ended");
    S().SyncQueue.push_back(call);
    wake = !S().WakePending;
    S().WakePending = true;
  }
  if (wake) PostMessageW(S().Utility, kSyncMessage, 0, 0);
  // The event wakes the thread; only the call's own flag says it is over. A
  // flood of connections once left a thread waiting for ever on a call the
  // main thread had finished, its wake lost: now a lost wake costs a poll's
  // interval, and a stray one (an event is the thread's for all its calls)
  // cannot let the caller go on before its call has run.
  while (!call->Over.load(std::memory_order_acquire)) {
    const DWORD waited = WaitForSingleObject(call->Done, kHandOverPollMs);
    if (waited == WAIT_OBJECT_0) continue;
    if (waited == WAIT_FAILED) Sleep(kHandOverPollMs);
    if (!call->Over.load(std::memory_order_acquire)) WakeAgain();
  }
  if (call->Error) std::rethrow_exception(call->Error);
}

std::wstring ErrorText(const std::exception& error) {
  if (const auto* localized = dynamic_cast<const ELocalizedError*>(&error)) {
    std::wstring text = ResString(localized->StringId);
    if (!text.empty()) return text;
  }
  return Utf8ToWide(error.what());
}

void Application::HandleException() {
  try {
    throw;
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowException(std::runtime_error("unknown error"));
  }
}

void Application::ShowException(const std::exception& error) {
  MessageBoxOptions box;
  box.Text = ErrorText(error);
  box.Caption = Title();
  box.Icon = MB_ICONSTOP;
  box.Buttons = MB_OK;
  ShowMessageBox(box);
}

void Application::AddForm(Form* form) { S().Forms.push_back(form); }

void Application::RemoveForm(Form* form) {
  auto& forms = S().Forms;
  forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

const std::vector<Form*>& Application::Forms() { return S().Forms; }

Form* Application::FormOfWindow(HWND window) {
  if (!window) return nullptr;
  HWND root = GetAncestor(window, GA_ROOT);
  for (Form* form : S().Forms)
    if (form->Handle() == root) return form;
  return nullptr;
}

}  // namespace gui
