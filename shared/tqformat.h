// Fills a translated message's place holders. The format comes from a
// language module, so a wrong or missing place holder must never read past
// the arguments: "%s" and "%d" take the next argument's text in order, "%%"
// is a percent sign, and a place holder without an argument left stays empty.
// Portable.
#pragma once
#include <initializer_list>
#include <string>

std::wstring FormatText(const std::wstring& format, std::initializer_list<std::wstring> arguments);
