// The text format of our form resources, and its parser. Portable.
//
// One control per line; two spaces of indentation per level make a control
// the child of the nearest less-indented line above it. A line is
//   Kind Name Key=Value Key="quoted value" ...
// Quoted values take \" \\ \n escapes; '#' starts a comment line. Positions
// and sizes are pixels at 96 DPI. Example:
//   Form FAbout Caption="About ..." ClientWidth=296 ClientHeight=208
//     Label LName Left=72 Top=16 Caption="Velmora" Font=Tahoma:24:Bold
#pragma once
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace gui {

struct FormNode {
  std::wstring Kind;
  std::wstring Name;
  std::vector<std::pair<std::wstring, std::wstring>> Properties;  // in file order
  std::vector<FormNode> Children;

  const std::wstring* Find(const std::wstring& key) const;
};

class FormSyntaxError : public std::runtime_error {
 public:
  FormSyntaxError(int line, const std::string& what)
      : std::runtime_error("form resource line " + std::to_string(line) + ": " + what), Line(line) {}
  int Line;
};

// Parses UTF-8 form text; the result is the single root node (the form).
FormNode ParseForm(const std::string& utf8);

// The keys whose values are user-visible texts (what a translation replaces).
bool IsTranslatableKey(const std::wstring& key);

// Helpers shared by the property readers.
std::vector<std::wstring> SplitList(const std::wstring& value, wchar_t separator);
int ParseInt(const std::wstring& value);    // throws std::invalid_argument
bool ParseBool(const std::wstring& value);  // true/false (or True/False); throws std::invalid_argument

std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);

}  // namespace gui
