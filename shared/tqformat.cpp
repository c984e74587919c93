/*
 * Copies the format one character at a time, putting the next argument in place of each %s or %d
 * and one percent sign in place of %%. A trailing %, or a pair such as %x, is copied as it stands.
 */
#include "shared/tqformat.h"

#include <vector>

std::wstring FormatText(const std::wstring& format, std::initializer_list<std::wstring> arguments) {
  const std::vector<std::wstring> args(arguments);
  size_t next = 0;
  std::wstring out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const wchar_t kind = format[i + 1];
    if (kind == L'%') {
      out += L'%';
      ++i;
    } else if (kind == L's' || kind == L'd') {
      if (next < args.size()) out += args[next];
      ++next;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}
