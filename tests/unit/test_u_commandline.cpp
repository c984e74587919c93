/*
 * Tests how the setup program's argument list becomes a SetupCommand: a mode (wizard, usage,
 * silent or refused), the chosen action, the classroom number, the default state and an optional
 * log file. Silent cases check every parsed field, and refused cases check which fault is reported
 * and which argument it names. The last test checks that a log path survives a refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/u_commandline.h"

namespace {

using Arguments = std::vector<std::wstring>;

// Builds a readable argument line for failure messages, with a space after each argument.
std::wstring Joined(const Arguments& arguments) {
  std::wstring line;
  for (const auto& argument : arguments) line += argument + L" ";
  return line;
}

TEST(SetupCommandLine, UnattendedRuns) {
  struct Case {
    Arguments arguments;
    SetupChoice choice;
    int classroom, defaultState;
    std::wstring log;
  };
  // Switches match in any letter case, may start with "/" or "-", and may come in any order. The
  // default names map open to 0, noweb to 1 and locked to 2, and "/classroom=01" reads as 1. A log
  // path keeps everything after the first "=", including further "=" signs and spaces.
  const Case cases[] = {
      {{L"/silent", L"/teacher"}, SetupChoice::InstallTeacher, 0, 0, L""},
      {{L"/teacher", L"/silent", L"/classroom=7"}, SetupChoice::InstallTeacher, 7, 0, L""},
      {{L"-SILENT", L"-Student", L"-Classroom=99", L"/DEFAULT=Locked"}, SetupChoice::InstallStudent, 99, 2, L""},
      {{L"/silent", L"/student", L"/default=noweb", L"/classroom=01"}, SetupChoice::InstallStudent, 1, 1, L""},
      {{L"/silent", L"/student", L"/default=open"}, SetupChoice::InstallStudent, 0, 0, L""},
      {{L"/silent", L"/student"}, SetupChoice::InstallStudent, 0, 0, L""},
      {{L"/silent", L"/uninstall", L"/log=C:\\logs\\setup=1.log"},
       SetupChoice::Uninstall,
       0,
       0,
       L"C:\\logs\\setup=1.log"},
      {{L"/Log=\\\\server\\share\\a b.log", L"/uninstall", L"/silent"},
       SetupChoice::Uninstall,
       0,
       0,
       L"\\\\server\\share\\a b.log"},
  };
  for (const auto& c : cases) {
    const SetupCommand command = ParseSetupCommandLine(c.arguments);
    // Every case here is unattended, so the mode must be Silent whatever the switch order.
    EXPECT_EQ(command.Mode, SetupMode::Silent) << Joined(c.arguments);
    EXPECT_EQ(command.Choice, c.choice) << Joined(c.arguments);
    EXPECT_EQ(command.Classroom, c.classroom) << Joined(c.arguments);
    EXPECT_EQ(command.DefaultState, c.defaultState) << Joined(c.arguments);
    EXPECT_EQ(command.LogFile, c.log) << Joined(c.arguments);
  }
}

TEST(SetupCommandLine, WizardAndUsage) {
  // No arguments at all opens the wizard, and "/?" or "-?" on its own asks for usage.
  EXPECT_EQ(ParseSetupCommandLine({}).Mode, SetupMode::Wizard);
  EXPECT_EQ(ParseSetupCommandLine({L"/?"}).Mode, SetupMode::Usage);
  EXPECT_EQ(ParseSetupCommandLine({L"-?"}).Mode, SetupMode::Usage);
}

TEST(SetupCommandLine, RefusedWithTheFirstFault) {
  struct Case {
    Arguments arguments;
    CommandLineFault fault;
    std::wstring argument;
  };
  // Only the first fault is reported. Switches that take a value are unknown without one
  // ("/classroom", "/log="), and switches that take none are unknown with one ("/silent=yes"). A
  // classroom must be plain digits from 1 to 99: a sign, a space or a number beyond any int is out
  // of range rather than wrapped. Usage beside /silent is NotForKind. Faults about the whole line,
  // a missing or contradictory kind, name no argument.
  const Case cases[] = {
      {{L"/silent", L"/teacher", L"/quiet"}, CommandLineFault::UnknownSwitch, L"/quiet"},
      {{L"silent", L"/teacher"}, CommandLineFault::UnknownSwitch, L"silent"},
      {{L"/", L"/silent", L"/teacher"}, CommandLineFault::UnknownSwitch, L"/"},
      {{L"/silent=yes", L"/teacher"}, CommandLineFault::UnknownSwitch, L"/silent=yes"},
      {{L"/silent", L"/teacher", L"/classroom"}, CommandLineFault::UnknownSwitch, L"/classroom"},
      {{L"/silent", L"/teacher", L"/log="}, CommandLineFault::UnknownSwitch, L"/log="},
      {{L"/silent", L"/teacher", L"/Silent"}, CommandLineFault::RepeatedSwitch, L"/Silent"},
      {{L"/silent", L"/teacher", L"/classroom=3", L"/classroom=3"}, CommandLineFault::RepeatedSwitch, L"/classroom=3"},
      {{L"/teacher"}, CommandLineFault::NeedsSilent, L"/teacher"},
      {{L"/student", L"/classroom=5"}, CommandLineFault::NeedsSilent, L"/student"},
      {{L"/uninstall"}, CommandLineFault::NeedsSilent, L"/uninstall"},
      {{L"/log=setup.log"}, CommandLineFault::NeedsSilent, L"/log=setup.log"},
      {{L"/silent"}, CommandLineFault::MissingKind, L""},
      {{L"/silent", L"/classroom=4"}, CommandLineFault::MissingKind, L""},
      {{L"/silent", L"/teacher", L"/student"}, CommandLineFault::ContradictoryKinds, L""},
      {{L"/silent", L"/uninstall", L"/teacher"}, CommandLineFault::ContradictoryKinds, L""},
      {{L"/silent", L"/teacher", L"/classroom=0"}, CommandLineFault::ClassroomOutOfRange, L"/classroom=0"},
      {{L"/silent", L"/teacher", L"/classroom=100"}, CommandLineFault::ClassroomOutOfRange, L"/classroom=100"},
      {{L"/silent", L"/teacher", L"/classroom=-1"}, CommandLineFault::ClassroomOutOfRange, L"/classroom=-1"},
      {{L"/silent", L"/teacher", L"/classroom=+5"}, CommandLineFault::ClassroomOutOfRange, L"/classroom=+5"},
      {{L"/silent", L"/teacher", L"/classroom= 5"}, CommandLineFault::ClassroomOutOfRange, L"/classroom= 5"},
      {{L"/silent", L"/teacher", L"/classroom=4294967301"},
       CommandLineFault::ClassroomOutOfRange,
       L"/classroom=4294967301"},
      {{L"/silent", L"/student", L"/default=closed"}, CommandLineFault::UnknownDefault, L"/default=closed"},
      {{L"/silent", L"/student", L"/default=2"}, CommandLineFault::UnknownDefault, L"/default=2"},
      {{L"/silent", L"/teacher", L"/default=locked"}, CommandLineFault::NotForKind, L"/default=locked"},
      {{L"/silent", L"/uninstall", L"/classroom=4"}, CommandLineFault::NotForKind, L"/classroom=4"},
      {{L"/?", L"/silent"}, CommandLineFault::NotForKind, L"/?"},
  };
  for (const auto& c : cases) {
    const SetupCommand command = ParseSetupCommandLine(c.arguments);
    EXPECT_EQ(command.Mode, SetupMode::Refused) << Joined(c.arguments);
    EXPECT_EQ(command.Fault, c.fault) << Joined(c.arguments);
    EXPECT_EQ(command.FaultArgument, c.argument) << Joined(c.arguments);
  }
}

// A deployment tool's log names the refusal, wherever the log switch stands.
TEST(SetupCommandLine, RefusedLineKeepsItsLog) {
  // The log switch comes after the faulting argument, yet LogFile is still filled, so the log is
  // picked up even from later in a refused line.
  const SetupCommand command = ParseSetupCommandLine({L"/silent", L"/teacher", L"/bogus", L"/log=C:\\setup.log"});
  EXPECT_EQ(command.Mode, SetupMode::Refused);
  EXPECT_EQ(command.LogFile, L"C:\\setup.log");
}

}  // namespace
