// What setup's command line asks for: the wizard (no switches), the usage
// box ("/?" alone), an unattended run ("/silent" with one kind and its
// options), or a refusal. Switches are taken with "/" or "-" in any letter
// case. A refused command line changes nothing; the exit codes are what
// deployment tools look at. Portable.
#pragma once
#include <string>
#include <vector>

#include "setup/u_wizard.h"

enum class SetupMode { Wizard, Usage, Silent, Refused };

// Why a command line is refused; each has a text for the log.
enum class CommandLineFault {
  None,
  UnknownSwitch,       // not a switch of setup, or a value where it takes none
  RepeatedSwitch,      // given twice
  NeedsSilent,         // switches without /silent
  MissingKind,         // /silent without /teacher, /student or /uninstall
  ContradictoryKinds,  // more than one of them
  ClassroomOutOfRange,
  UnknownDefault,  // /default with a state other than locked, noweb, open
  NotForKind,      // /default without /student, /classroom with /uninstall, /? with anything
};

struct SetupCommand {
  SetupMode Mode = SetupMode::Wizard;
  SetupChoice Choice = SetupChoice::None;
  int Classroom = 0;     // 0 without /classroom, as with the wizard's box unticked
  int DefaultState = 0;  // as stored in "CDefault"; 0 without /default, the wizard's own default
  std::wstring LogFile;  // empty without /log; also given for a refused command line
  CommandLineFault Fault = CommandLineFault::None;
  std::wstring FaultArgument;  // the argument the fault was found in; empty when it concerns the whole line
};

// The arguments after the program's name.
SetupCommand ParseSetupCommandLine(const std::vector<std::wstring>& arguments);

// The uninstall entry's command for deployment tools: the installed setup,
// in quotes, with /silent /uninstall.
std::wstring QuietUninstallCommand(const std::wstring& setupProgram);

// What a run ends with.
constexpr int kExitDone = 0;
constexpr int kExitInvalidCommandLine = 87;  // ERROR_INVALID_PARAMETER
constexpr int kExitNotAdministrator = 740;   // ERROR_ELEVATION_REQUIRED
constexpr int kExitFailed = 1603;            // ERROR_INSTALL_FAILURE
