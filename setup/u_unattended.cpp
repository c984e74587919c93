/*
 * Runs setup without its wizard and logs each step. RunUnattended opens the log and routes
 * messages into it, then checks administrator rights and the package, notifies running programs,
 * and runs Finish's routines with log lines in place of message boxes. Every path ends in Finish,
 * which logs the result for the exit code and returns that code.
 */
#include "setup/u_unattended.h"

#include <windows.h>
#include <objbase.h>

#include <map>

#include "gui/application.h"
#include "gui/form_resource.h"
#include "setup/u_install.h"
#include "setup/u_messages.h"
#include "setup/u_setuplog.h"
#include "setup/u_strings.h"
#include "setup/u_uninstall.h"
#include "shared/tqres.h"
#include "shared/tqutils_win.h"

namespace {

// Ends a run: its result is the log's last line.
int Finish(int exitCode) {
  static const std::map<int, int> results = {{kExitDone, kStrResultDone},
                                             {kExitInvalidCommandLine, kStrResultRefused},
                                             {kExitNotAdministrator, kStrResultNotAdministrator},
                                             {kExitFailed, kStrResultFailed}};
  // at() throws for any exit code outside these four, so each code passed here needs an entry.
  LogStep(results.at(exitCode));
  return exitCode;
}

// The first line names setup's file version and the full command line as given.
void LogStart() { LogStep(kStrLogStarted, {GetFileVersionText(ProgramFileName()), GetCommandLineW()}); }

// Searches depth first, in child order: the node itself is checked before its children, and the
// first match wins.
const gui::FormNode* FindControl(const gui::FormNode& node, const std::wstring& name) {
  if (node.Name == name) return &node;
  for (const auto& child : node.Children)
    if (const gui::FormNode* found = FindControl(child, name)) return found;
  return nullptr;
}

// The wizard's web link, as the wizard would show it: the uninstall entry's
// publisher.
std::wstring PublisherOfTheWizard() {
  const std::vector<char> form = ResData(L"TFMAIN");
  const gui::FormNode* link = FindControl(gui::ParseForm(std::string(form.begin(), form.end())), L"STWeb");
  // Empty when the form has no STWeb control, or that control has no Caption.
  const std::wstring* caption = link ? link->Find(L"Caption") : nullptr;
  return caption ? *caption : std::wstring();
}

FinishOutcome RunChoice(const SetupCommand& command) {
  SetupRoutines routines = FinishRoutines();
  // Both completion texts go to the log instead of a box; the wizard's uninstall message would
  // also end the application through Terminate.
  routines.ShowInstallCompleted = [](bool student) { LogLine(InstallCompletedText(student)); };
  routines.ShowUninstallCompleted = [] { LogLine(ResString(kStrUninstallCompleted)); };
  // The shell link object that the teacher's shortcuts need lives in COM.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  FinishOutcome outcome = FinishOutcome::Failed;
  // An exception is logged and leaves the outcome at Failed, so CoUninitialize still runs.
  try {
    outcome = RunSelectedAction(command.Choice, command.Classroom, command.DefaultState, routines);
  } catch (const std::exception& error) {
    LogLine(gui::ErrorText(error));
  }
  CoUninitialize();
  return outcome;
}

}  // namespace

int RunUnattended(const SetupCommand& command) {
  // The log is opened first, so that LogStart's line and the routed error texts land in it.
  OpenSetupLog(command.LogFile);
  LogMessagesInstead();
  LogStart();
  InitializeInstallState();
  if (!AdministratorCheck()) {
    ShowError(ResString(kStrNotAdministrator));
    return Finish(kExitNotAdministrator);
  }
  // What the language page would have chosen with no one to change it.
  SetupLanguage = LanguagePageChoice(GetSystemDefaultLangID());
  Publisher = PublisherOfTheWizard();
  // Uninstalling needs no package. Installing with no package version stops here, before anything
  // changes, and logs SourceFolder.
  if (command.Choice != SetupChoice::Uninstall && PackageVersion.empty()) {
    LogStep(kStrLogNoPackage, {SourceFolder});
    return Finish(kExitFailed);
  }
  LogStep(kStrLogNotice);
  PostSetupNotice();
  switch (RunChoice(command)) {
    case FinishOutcome::Completed:
      return Finish(kExitDone);
    case FinishOutcome::NothingToDo:
      LogStep(kStrLogNothingInstalled);
      return Finish(kExitDone);
    case FinishOutcome::Failed:
      break;
  }
  return Finish(kExitFailed);
}

int RefuseCommandLine(const SetupCommand& command) {
  static const std::map<CommandLineFault, int> texts = {
      {CommandLineFault::UnknownSwitch, kStrSwitchUnknown},
      {CommandLineFault::RepeatedSwitch, kStrSwitchRepeated},
      {CommandLineFault::NeedsSilent, kStrSwitchNeedsSilent},
      {CommandLineFault::MissingKind, kStrKindMissing},
      {CommandLineFault::ContradictoryKinds, kStrKindsContradict},
      {CommandLineFault::ClassroomOutOfRange, kStrClassroomOutOfRange},
      {CommandLineFault::UnknownDefault, kStrDefaultUnknown},
      {CommandLineFault::NotForKind, kStrSwitchNotForKind},
  };
  OpenSetupLog(command.LogFile);
  LogStart();
  // at() throws for a fault that has no text here.
  LogStep(texts.at(command.Fault), {command.FaultArgument});
  return Finish(kExitInvalidCommandLine);
}

int ShowUsage() {
  // LogMessagesInstead is not called on this path, so the usage text shows as a box.
  ShowInformation(ResString(kStrUsage));
  return kExitDone;
}
