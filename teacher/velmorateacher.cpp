// The teacher console's entry: one running copy unless started with the
// ADMIN switch, the main window and its message loop, and the restart after
// a language change.
#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "gui/application.h"
#include "shared/tqlang.h"
#include "shared/tqres.h"
#include "shared/tqsyslib.h"
#include "shared/tqutils_win.h"
#include "teacher/f_overview.h"
#include "teacher/f_remotedesktop.h"
#include "teacher/f_velmorateacher.h"
#include "teacher/u_common.h"
#include "teacher/u_rostersave.h"
#include "teacher/u_strings.h"

namespace {

bool HasAdminSwitch() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  bool found = false;
  for (int i = 1; arguments && i < count && !found; ++i) found = IsSwitch(arguments[i], L"ADMIN");
  LocalFree(arguments);
  return found;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  RestrictLibrarySearch();
  LoadLanguageAtStart();
  InitializeProgramValues();
  if (!HasAdminSwitch() && FindWindowW(L"TFVelmoraTeacher", nullptr)) return 0;
  // A save that a kill cut short is finished before the roster is read.
  FinishInterruptedRosterSave(RosterFile);

  gui::Application::Initialize();
  gui::Application::SetTitle(ResString(kStrApplicationTitle));
  {
    auto mainWindow = std::make_unique<TFVelmoraTeacher>();
    FVelmoraTeacher = mainWindow.get();
    mainWindow->Create();
    // Owned by the main window, so that it stays above it.
    auto viewer = std::make_unique<TFRemoteDesktop>();
    FRemoteDesktop = viewer.get();
    viewer->Create(mainWindow->Handle());
    mainWindow->Show();
    // As the teacher left it, also across a change of language.
    if (OverviewWasOpen()) OpenOverview();
    gui::Application::Run();
    // Closing the main window has stopped the connections that use it.
    DestroyOverview();
    FRemoteDesktop = nullptr;
    viewer.reset();
    FVelmoraTeacher = nullptr;
  }
  if (RestartPending) RunProcess(GetCommandLineW(), false);
  return 0;
}
