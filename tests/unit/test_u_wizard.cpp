#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/u_layout.h"
#include "setup/u_wizard.h"

namespace {

TEST(SetupChoiceRule, ButtonsFollowTheChoice) {
  struct Case {
    SetupChoice choice;
    bool uninstallEnabled;
    bool classroom, next, finish;
  };
  const Case cases[] = {
      {SetupChoice::InstallStudent, true, true, true, false}, {SetupChoice::InstallTeacher, false, true, true, false},
      {SetupChoice::Uninstall, true, false, false, true},     {SetupChoice::Uninstall, false, false, false, false},
      {SetupChoice::None, true, false, false, false},
  };
  for (const auto& c : cases) {
    const auto result = ChoiceRule(c.choice, c.uninstallEnabled);
    EXPECT_EQ(result.ClassroomVisible, c.classroom) << static_cast<int>(c.choice);
    EXPECT_EQ(result.NextEnabled, c.next) << static_cast<int>(c.choice);
    EXPECT_EQ(result.FinishEnabled, c.finish) << static_cast<int>(c.choice);
  }
}

TEST(SetupSelectionEntry, WhatIsInstalledDecidesChoiceStatusAndWhatIsOffered) {
  struct Case {
    bool teacher, student, package;
    std::optional<SetupChoice> select;
    bool disableUninstall, disableInstall;
    InstalledKind status;
  };
  const Case cases[] = {
      {true, false, true, SetupChoice::InstallTeacher, false, false, InstalledKind::Teacher},
      {false, true, true, SetupChoice::InstallStudent, false, false, InstalledKind::Student},
      {false, false, true, std::nullopt, true, false, InstalledKind::None},
      // The installed copy of setup: only uninstallation, even with nothing to uninstall.
      {false, true, false, SetupChoice::Uninstall, false, true, InstalledKind::Student},
      {false, false, false, SetupChoice::Uninstall, true, true, InstalledKind::None},
  };
  for (const auto& c : cases) {
    const auto entry = SelectionEntryFor(c.teacher, c.student, c.package);
    EXPECT_EQ(entry.Select, c.select);
    EXPECT_EQ(entry.DisableUninstall, c.disableUninstall);
    EXPECT_EQ(entry.DisableInstall, c.disableInstall);
    EXPECT_EQ(entry.Status, c.status);
  }
  // Nothing installed, no package: every choice disabled, uninstall selected, no button on.
  const auto bare = SelectionEntryFor(false, false, false);
  const auto rule = ChoiceRule(*bare.Select, !bare.DisableUninstall);
  EXPECT_FALSE(rule.NextEnabled || rule.FinishEnabled || rule.ClassroomVisible);
}

TEST(SetupClassroom, TextIsReadAsDecimalOrZero) {
  const std::pair<std::wstring, int> cases[] = {
      {L"7", 7},
      {L"07", 7},
      {L"99", 99},
      {L"", 0},
      {L"0", 0},
      {L"x", 0},
      {L" 7", 0},
      {L"7 ", 0},
      {L"-5", -5},
      {L"+3", 3},
      {L"-", 0},
      {L"1a", 0},
      {L"2147483647", 2147483647},
      {L"2147483648", 0},
      {L"-2147483648", -2147483647 - 1},
      {L"99999999999999999999", 0},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(ClassroomFromText(text), number) << text;
}

TEST(SetupClassroom, StoredNumberFillsBoxAndEdit) {
  const std::tuple<long long, bool, std::wstring> cases[] = {
      {0, false, L"1"},
      {-3, false, L"1"},
      {7, true, L"7"},
      {99, true, L"99"},
  };
  for (const auto& [stored, ticked, text] : cases) {
    EXPECT_EQ(ClassroomTicked(stored), ticked) << stored;
    EXPECT_EQ(ClassroomEditText(stored), text) << stored;
  }
}

TEST(SetupClassroom, NextRefusesWhatIsNoClassroomAndFinishReadsTheEditOnlyWhenTicked) {
  for (const wchar_t* text : {L"0", L"", L"ab", L"00", L"-5"}) EXPECT_TRUE(ClassroomRejected(true, text)) << text;
  for (const wchar_t* text : {L"1", L"12", L"99"}) EXPECT_FALSE(ClassroomRejected(true, text)) << text;
  EXPECT_FALSE(ClassroomRejected(false, L"0"));
  EXPECT_EQ(ClassroomForFinish(true, L"12"), 12);
  EXPECT_EQ(ClassroomForFinish(false, L"12"), 0);
}

TEST(SetupDefaultState, RadiosGiveTheStoredNumber) {
  EXPECT_EQ(DefaultStateNumber(true, false), 2);
  EXPECT_EQ(DefaultStateNumber(false, true), 1);
  EXPECT_EQ(DefaultStateNumber(false, false), 0);
}

// Records the calls Finish makes, with scripted answers.
struct FakeSetup {
  bool teacher = false, student = false;
  bool uninstallOk = true, installOk = true;
  std::vector<std::string> calls;

  SetupRoutines Routines() {
    SetupRoutines r;
    r.TeacherInstalled = [this] {
      calls.push_back("TeacherInstalled");
      return teacher;
    };
    r.StudentInstalled = [this] {
      calls.push_back("StudentInstalled");
      return student;
    };
    r.UninstallTeacher = [this] {
      calls.push_back("UninstallTeacher");
      return uninstallOk;
    };
    r.UninstallStudent = [this] {
      calls.push_back("UninstallStudent");
      return uninstallOk;
    };
    r.InstallTeacher = [this](int classroom) {
      calls.push_back("InstallTeacher " + std::to_string(classroom));
      return installOk;
    };
    r.InstallStudent = [this](int classroom, int state) {
      calls.push_back("InstallStudent " + std::to_string(classroom) + " " + std::to_string(state));
      return installOk;
    };
    r.ShowInstallCompleted = [this](bool student) {
      calls.push_back(student ? "Completed student" : "Completed teacher");
    };
    r.ShowUninstallCompleted = [this] { calls.push_back("Uninstalled"); };
    return r;
  }
};

using Calls = std::vector<std::string>;

TEST(SetupFinish, EachChoiceCallsTheRoutinesInOrderAndStopsAtAFailure) {
  struct Case {
    const char* what;
    SetupChoice choice;
    bool teacher, student, uninstallOk, installOk;
    Calls calls;
    FinishOutcome outcome;
  };
  const Case cases[] = {
      {"teacher on a clean computer",
       SetupChoice::InstallTeacher,
       false,
       false,
       true,
       true,
       {"StudentInstalled", "InstallTeacher 12", "Completed teacher"},
       FinishOutcome::Completed},
      {"teacher over the student",
       SetupChoice::InstallTeacher,
       false,
       true,
       true,
       true,
       {"StudentInstalled", "UninstallStudent", "InstallTeacher 12", "Completed teacher"},
       FinishOutcome::Completed},
      {"teacher when the student will not go",
       SetupChoice::InstallTeacher,
       false,
       true,
       false,
       true,
       {"StudentInstalled", "UninstallStudent"},
       FinishOutcome::Failed},
      {"teacher over itself",
       SetupChoice::InstallTeacher,
       true,
       false,
       true,
       true,
       {"StudentInstalled", "InstallTeacher 12", "Completed teacher"},
       FinishOutcome::Completed},
      {"student over the teacher",
       SetupChoice::InstallStudent,
       true,
       false,
       true,
       true,
       {"TeacherInstalled", "UninstallTeacher", "InstallStudent 12 2", "Completed student"},
       FinishOutcome::Completed},
      {"student when the teacher will not go",
       SetupChoice::InstallStudent,
       true,
       false,
       false,
       true,
       {"TeacherInstalled", "UninstallTeacher"},
       FinishOutcome::Failed},
      {"student install fails",
       SetupChoice::InstallStudent,
       false,
       false,
       true,
       false,
       {"TeacherInstalled", "InstallStudent 12 2"},
       FinishOutcome::Failed},
      {"uninstall the teacher",
       SetupChoice::Uninstall,
       true,
       false,
       true,
       true,
       {"TeacherInstalled", "UninstallTeacher", "Uninstalled"},
       FinishOutcome::Completed},
      {"uninstall the student",
       SetupChoice::Uninstall,
       false,
       true,
       true,
       true,
       {"TeacherInstalled", "StudentInstalled", "UninstallStudent", "Uninstalled"},
       FinishOutcome::Completed},
      {"uninstall fails",
       SetupChoice::Uninstall,
       false,
       true,
       false,
       true,
       {"TeacherInstalled", "StudentInstalled", "UninstallStudent"},
       FinishOutcome::Failed},
      {"uninstall with nothing installed",
       SetupChoice::Uninstall,
       false,
       false,
       true,
       true,
       {"TeacherInstalled", "StudentInstalled"},
       FinishOutcome::NothingToDo},
      {"no choice", SetupChoice::None, true, true, true, true, {}, FinishOutcome::NothingToDo},
  };
  for (const auto& c : cases) {
    FakeSetup fake;
    fake.teacher = c.teacher;
    fake.student = c.student;
    fake.uninstallOk = c.uninstallOk;
    fake.installOk = c.installOk;
    EXPECT_EQ(RunSelectedAction(c.choice, 12, 2, fake.Routines()), c.outcome) << c.what;
    EXPECT_EQ(fake.calls, c.calls) << c.what;
  }
}

TEST(SetupLanguagePage, CzechOnlyForACzechSystem) {
  EXPECT_EQ(LanguagePageChoice(0x0405), 1029u);
  EXPECT_EQ(LanguagePageChoice(0x0409), 1033u);
  EXPECT_EQ(LanguagePageChoice(0x0407), 1033u);
  EXPECT_EQ(LanguagePageChoice(0x0000), 1033u);
}

TEST(SetupLayout, PathPieces) {
  EXPECT_EQ(FileNamePart(L"C:\\Velmora\\velmorateacher.exe"), L"velmorateacher.exe");
  EXPECT_EQ(FolderPart(L"C:\\Velmora\\velmorateacher.exe"), L"C:\\Velmora\\");
  EXPECT_EQ(FileNamePart(L"velmora.exe"), L"velmora.exe");
  EXPECT_EQ(FolderPart(L"velmora.exe"), L"");
  EXPECT_EQ(FileNamePart(L"D:velmora.exe"), L"velmora.exe");
  const std::pair<std::wstring, std::wstring> drives[] = {
      {L"C:\\Velmora\\", L"C:"},
      {L"d:\\", L"d:"},
      {L"\\\\server\\share\\Velmora\\", L"\\\\server\\share"},
      {L"Velmora\\", L""},
  };
  for (const auto& [path, drive] : drives) EXPECT_EQ(FileDrive(path), drive) << path;
  EXPECT_EQ(TeacherWrittenFiles(), (std::vector<std::wstring>{L"velmorateacher.ini", L"velmorateacher.ini.journal"}));
  EXPECT_EQ(StudentWrittenFiles(), (std::vector<std::wstring>{L"velmora.log"}));
  EXPECT_EQ(WithoutTrailingBackslash(L"C:\\Windows\\Velmora\\"), L"C:\\Windows\\Velmora");
}

}  // namespace
