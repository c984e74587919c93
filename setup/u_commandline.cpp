/*
 * Turns setup's argument list into a SetupCommand in two passes. First, each argument is checked
 * alone and stored under its lower-case name. Then Decide weighs the stored switches together for
 * usage, kind, /silent and the kind's options. Every fault goes through Refuse, which keeps only
 * the first one, so the order of the checks in Take and then Decide settles which fault a line
 * with several of them reports. An empty line keeps the default Wizard mode, and a /log value is
 * recorded even on a refused line.
 */
#include "setup/u_commandline.h"

#include <map>
#include <optional>

namespace {

// Only A to Z are folded; every switch name and state compared against is plain ASCII.
std::wstring Lower(std::wstring text) {
  for (auto& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// 1 to 99 written in decimal digits only; nullopt for anything else.
std::optional<int> ClassroomNumber(const std::wstring& text) {
  // Nine digits at most keeps the int below 1,000,000,000, so the loop cannot overflow; "007"
  // gives 7, while "0" and "100" fail the range check below.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    number = number * 10 + (c - L'0');
  }
  if (number < 1 || number > 99) return std::nullopt;
  return number;
}

std::optional<int> DefaultStateNamed(const std::wstring& text) {
  // The keys are lower case because the text is folded first, so "NoWeb" finds 1.
  static const std::map<std::wstring, int> states = {{L"locked", 2}, {L"noweb", 1}, {L"open", 0}};
  const auto found = states.find(Lower(text));
  if (found == states.end()) return std::nullopt;
  return found->second;
}

// The switches as given: name (lower case) to its value and argument.
struct GivenSwitch {
  std::wstring Value;
  bool HasValue = false;
  std::wstring Argument;
};

class Parser {
 public:
  explicit Parser(const std::vector<std::wstring>& arguments) {
    for (const auto& argument : arguments) Take(argument);
  }

  SetupCommand Decide() {
    // A fault from Take wins over every check below; an empty map with no fault means no
    // arguments, which leaves the default Wizard mode.
    if (command_.Fault != CommandLineFault::None || switches_.empty()) return command_;
    // /? is settled before the kind checks, so "/? /teacher" gets NotForKind rather than
    // NeedsSilent.
    if (Given(L"?")) return Usage();
    const int kinds = Given(L"teacher") + Given(L"student") + Given(L"uninstall");
    // The order sets the reported fault: "/teacher /student" without /silent gives
    // ContradictoryKinds, "/teacher" alone gives NeedsSilent with "/teacher", "/silent" alone
    // gives MissingKind.
    if (kinds > 1) Refuse(CommandLineFault::ContradictoryKinds, L"");
    if (!Given(L"silent")) Refuse(CommandLineFault::NeedsSilent, firstArgument_);
    if (kinds == 0) Refuse(CommandLineFault::MissingKind, L"");
    // A choice is set even on a refused line, as TakeClassroom and TakeDefault judge by it.
    command_.Choice = Given(L"teacher")   ? SetupChoice::InstallTeacher
                      : Given(L"student") ? SetupChoice::InstallStudent
                                          : SetupChoice::Uninstall;
    if (Given(L"classroom")) TakeClassroom();
    if (Given(L"default")) TakeDefault();
    // Refuse has already set Refused when a fault was found, so Silent is only set on a clean
    // line.
    if (command_.Fault == CommandLineFault::None) command_.Mode = SetupMode::Silent;
    return command_;
  }

 private:
  void Take(const std::wstring& argument) {
    // A lone "/" or "-", or anything without one of them in front, is refused.
    if (argument.size() < 2 || (argument[0] != L'/' && argument[0] != L'-'))
      return Refuse(CommandLineFault::UnknownSwitch, argument);
    const size_t equals = argument.find(L'=');
    GivenSwitch given{equals == std::wstring::npos ? L"" : argument.substr(equals + 1), equals != std::wstring::npos,
                      argument};
    // The name lies between the prefix and "=": for "/classroom=12" equals is 10 and substr(1, 9)
    // is "classroom"; without "=" substr(1, npos) takes the rest.
    const std::wstring name = Lower(argument.substr(1, equals == std::wstring::npos ? equals : equals - 1));
    static const std::map<std::wstring, bool> takesValue = {
        {L"silent", false}, {L"teacher", false},  {L"student", false}, {L"uninstall", false},
        {L"?", false},      {L"classroom", true}, {L"default", true},  {L"log", true}};
    const auto known = takesValue.find(name);
    // A value must be given exactly where the switch takes one: "/silent=1" and a bare
    // "/classroom" are both refused.
    if (known == takesValue.end() || known->second != given.HasValue)
      return Refuse(CommandLineFault::UnknownSwitch, argument);
    if (switches_.count(name)) return Refuse(CommandLineFault::RepeatedSwitch, argument);
    // "/log=" and "/classroom=" have an "=" but nothing after it.
    if (given.HasValue && given.Value.empty()) return Refuse(CommandLineFault::UnknownSwitch, argument);
    // The log is kept even from a line that is refused, so that the
    // refusal can be written to it.
    if (name == L"log") command_.LogFile = given.Value;
    // The first accepted switch is what NeedsSilent reports.
    if (switches_.empty()) firstArgument_ = argument;
    switches_[name] = given;
  }

  bool Given(const wchar_t* name) const { return switches_.count(name) != 0; }

  SetupCommand Usage() {
    // "/?" with any other switch is refused with "/?" as it was written.
    if (switches_.size() > 1)
      Refuse(CommandLineFault::NotForKind, switches_.at(L"?").Argument);
    else
      command_.Mode = SetupMode::Usage;
    return command_;
  }

  void TakeClassroom() {
    const GivenSwitch& given = switches_.at(L"classroom");
    if (command_.Choice == SetupChoice::Uninstall) return Refuse(CommandLineFault::NotForKind, given.Argument);
    const auto number = ClassroomNumber(given.Value);
    if (!number) return Refuse(CommandLineFault::ClassroomOutOfRange, given.Argument);
    command_.Classroom = *number;
  }

  void TakeDefault() {
    const GivenSwitch& given = switches_.at(L"default");
    if (command_.Choice != SetupChoice::InstallStudent) return Refuse(CommandLineFault::NotForKind, given.Argument);
    const auto state = DefaultStateNamed(given.Value);
    if (!state) return Refuse(CommandLineFault::UnknownDefault, given.Argument);
    command_.DefaultState = *state;
  }

  // The first fault found is the one reported.
  void Refuse(CommandLineFault fault, const std::wstring& argument) {
    command_.Mode = SetupMode::Refused;
    if (command_.Fault != CommandLineFault::None) return;
    command_.Fault = fault;
    command_.FaultArgument = argument;
  }

  std::map<std::wstring, GivenSwitch> switches_;
  std::wstring firstArgument_;
  SetupCommand command_;
};

}  // namespace

SetupCommand ParseSetupCommandLine(const std::vector<std::wstring>& arguments) { return Parser(arguments).Decide(); }

std::wstring QuietUninstallCommand(const std::wstring& setupProgram) {
  // The quotes keep a setup path with spaces as one program name.
  return L"\"" + setupProgram + L"\" /silent /uninstall";
}
