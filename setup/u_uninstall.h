// Removing an installed teacher console or student agent, and the setup
// notice posted to their running windows. Works on the layout and state of
// u_install; main thread only.
#pragma once
#include "setup/u_wizard.h"

// Posts WM_SETUPNOTICE to the running agent's and console's main windows.
void PostSetupNotice();

// True when the autostart value and the settings are gone; files and other
// traces that cannot be removed do not change it.
bool UninstallTeacher();
bool UninstallStudent();
// The final message; ends setup.
void ShowUninstallCompleted();

// What Finish calls: the detection, installation and uninstallation
// routines, with the wizard's completion messages.
SetupRoutines FinishRoutines();
