// The application object of our window framework: the main thread's message
// loop, the program title, exception reporting, and the hand-over of a call
// from another thread to the main thread.
#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace gui {

class Form;

class Application {
 public:
  // Call once on the main thread before any form exists.
  static void Initialize();
  static HINSTANCE Instance();

  static void SetTitle(const std::wstring& title);
  static const std::wstring& Title();

  // Runs the message loop until Terminate; afterwards calls from other
  // threads through Synchronize fail at once instead of waiting forever.
  static void Run();
  static void Terminate();
  static bool Terminated();

  // One message: shortcuts of the active form, its default and cancel
  // buttons, then the usual translate and dispatch. Used by every loop.
  static void ProcessMessage(MSG& message);
  // Everything that is waiting; nothing while a menu is open, whose own
  // loop takes its keys and clicks (taken here, they would never reach it).
  static void ProcessMessages();
  // A menu's loop begins or ends (the window it belongs to is told).
  static void MenuLoop(bool entered);

  // Runs fn on the main thread and waits for it; an exception from fn is
  // raised again in the caller. Any message loop of the main thread, modal
  // ones included, serves these calls.
  static void Synchronize(const std::function<void()>& fn);
  // From now on hand-overs fail at once, and waiting ones fail too: for a
  // main thread that is about to wait for the threads that hand over.
  static void RefuseHandOvers();
  static bool IsMainThread();
  // Runs fn on the main thread once no hand-over is running there (at once
  // when none is). A hand-over that lets the window work (the remote
  // desktop's frames do) may see the main window closed; closing waits for
  // the connection threads, and one of them waits for that very hand-over,
  // so the close has to wait until it has returned.
  static void AfterHandOvers(std::function<void()> fn);

  // The standard error box: the error's text, the title as caption, a stop
  // icon and OK. Call inside a catch block for the current exception.
  static void HandleException();
  static void ShowException(const std::exception& error);

  static void AddForm(Form* form);
  static void RemoveForm(Form* form);
  static const std::vector<Form*>& Forms();
  static Form* FormOfWindow(HWND window);

  // A hidden window of the main thread that timers and hand-overs use.
  static HWND UtilityWindow();
};

// Wide text of an exception's message (UTF-8 what() or a string resource).
std::wstring ErrorText(const std::exception& error);

}  // namespace gui
