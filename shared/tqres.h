// The resource source of the running program: the program file itself or a
// loaded language module. Every user-visible text and form is looked up here.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The module that serves resources now; the program's own module at start.
HINSTANCE ResourceInstance();
void SetResourceInstance(HINSTANCE module);

// The string of that identifier from the resource source, falling back to
// the program's own table when a language module lacks it.
std::wstring ResString(int id);

// Raw bytes of a resource of type RCDATA, looked up like ResString; empty
// when neither module has it.
std::vector<char> ResData(const std::wstring& name);
