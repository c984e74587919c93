// Setup without its wizard, for admins who deploy to a whole classroom: the
// unattended run, the refusal of a command line, and the usage box. An
// unattended run does what Finish does for its choice (the other kind
// uninstalled first, setup's copy with its uninstall entry, the firewall,
// the notice to running programs), but shows no window and no message box
// and never restarts Windows; each returns the exit code of the run.
#pragma once
#include "setup/u_commandline.h"

int RunUnattended(const SetupCommand& command);
// The first fault goes to the log the command line names, if it names one.
int RefuseCommandLine(const SetupCommand& command);
int ShowUsage();
