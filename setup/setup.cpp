// Setup's entry: the installation state before any window, COM for the
// shell links, the wizard window and its message loop.
#include <windows.h>
#include <objbase.h>

#include <memory>

#include "gui/application.h"
#include "setup/f_main.h"
#include "setup/u_install.h"
#include "setup/u_strings.h"
#include "shared/tqres.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  InitializeInstallState();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  gui::Application::Initialize();
  // The title stays English whatever language the wizard later shows.
  gui::Application::SetTitle(ResString(kStrApplicationTitle));
  {
    auto mainWindow = std::make_unique<TFMain>();
    FMain = mainWindow.get();
    mainWindow->Create();
    mainWindow->Show();
    gui::Application::Run();
    FMain = nullptr;
  }
  CoUninitialize();
  return 0;
}
