// Setup's entry: the command line decides between the wizard, an
// unattended run, the usage box and a refusal. For the wizard: the
// installation state before any window, COM for the shell links, the
// wizard window and its message loop.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/application.h"
#include "setup/f_main.h"
#include "setup/u_commandline.h"
#include "setup/u_install.h"
#include "setup/u_strings.h"
#include "setup/u_unattended.h"
#include "shared/tqsyslib.h"

namespace {

// A text of the program file itself, whatever language module serves the rest.
std::wstring OwnString(int id) {
  const wchar_t* text = nullptr;
  const int length = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

std::vector<std::wstring> Arguments() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> result;
  for (int i = 1; arguments && i < count; ++i) result.emplace_back(arguments[i]);
  LocalFree(arguments);
  return result;
}

int RunWizard() {
  InitializeInstallState();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  gui::Application::Initialize();
  // The title is English in every language, also when a Czech system has
  // the Czech module serve everything else from the start.
  gui::Application::SetTitle(OwnString(kStrApplicationTitle));
  {
    auto mainWindow = std::make_unique<TFMain>();
    FMain = mainWindow.get();
    mainWindow->Create();
    mainWindow->Show();
    gui::Application::Run();
    FMain = nullptr;
  }
  CoUninitialize();
  return kExitDone;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  RestrictLibrarySearch();
  const SetupCommand command = ParseSetupCommandLine(Arguments());
  switch (command.Mode) {
    case SetupMode::Silent:
      return RunUnattended(command);
    case SetupMode::Refused:
      return RefuseCommandLine(command);
    case SetupMode::Usage:
      return ShowUsage();
    case SetupMode::Wizard:
      break;
  }
  return RunWizard();
}
