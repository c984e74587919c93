/*
 * Small text helpers: splitting a line at its first blank, cutting separator-delimited fields off
 * the front of a string, matching command-line switches in any letter case, and turning typed text
 * into a web address. CutField consumes its input, so repeated calls walk a string field by field.
 */
#include "teacher/u_common.h"

#include <cwctype>

void SplitCommand(const std::wstring& line, std::wstring& command, std::wstring& argument) {
  const size_t blank = line.find(L' ');
  if (blank == std::wstring::npos) {
    command = line;
    argument.clear();
    return;
  }
  // A blank is found, so both parts are trimmed; a line " x" gives an empty command and the
  // argument "x".
  command = TrimControlAndBlanks(line.substr(0, blank));
  argument = TrimControlAndBlanks(line.substr(blank + 1));
}

void CutField(std::wstring& text, const std::wstring& separator, std::wstring& field) {
  // find with an empty separator would match at 0 and remove nothing; treating it as absent
  // empties the text instead.
  const size_t at = separator.empty() ? std::wstring::npos : text.find(separator);
  if (at == std::wstring::npos) {
    field.clear();
    text.clear();
    return;
  }
  field = TrimControlAndBlanks(text.substr(0, at));
  text.erase(0, at + separator.size());
}

bool IsSwitch(const std::wstring& argument, const std::wstring& name) {
  // The length check also guarantees argument[0] exists, since name.size() + 1 is at least 1; "/q"
  // against "Q" passes.
  if (argument.size() != name.size() + 1 || (argument[0] != L'-' && argument[0] != L'/')) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::towupper(argument[i + 1]) != std::towupper(name[i])) return false;
  return true;
}

std::wstring SafeWebAddressOf(const std::wstring& typed) {
  // Only all-blank text gives empty; other text keeps its outer blanks.
  if (TrimControlAndBlanks(typed).empty()) return {};
  return typed.find(L"://") == std::wstring::npos ? L"http://" + typed : typed;
}
