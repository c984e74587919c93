// Text rules shared by the connection protocol, discovery, the roster file
// reader and the classroom commands. Portable, pure.
#pragma once
#include <string>

#include "shared/tqutils.h"

// Splits at the first blank into a command and an argument, both trimmed
// of characters up to code 32. Without a blank the command is the whole
// line unchanged and the argument empty.
void SplitCommand(const std::wstring& line, std::wstring& command, std::wstring& argument);

// Cuts the text before the first separator into field (trimmed) and drops it
// and the separator from text. Without a separator both become empty.
void CutField(std::wstring& text, const std::wstring& separator, std::wstring& field);

// True when the command-line argument is the switch name preceded by "-" or
// "/", in any letter case.
bool IsSwitch(const std::wstring& argument, const std::wstring& name);

// What the safe web command sends for what the teacher typed: the text as
// typed, with "http://" in front unless "://" is anywhere in it. Empty when
// the text is only blanks (the command then does nothing).
std::wstring SafeWebAddressOf(const std::wstring& typed);
