// The resource source of the running program: the program file itself or a
// loaded language module. Every user-visible text and form is looked up here.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The module that serves resources now. At the first call (of this or of
// SetResourceInstance) the start-up language selection of reinit.h runs;
// without a language module it is the program's own module.
HINSTANCE ResourceInstance();
// Only records the module; reinit.h's SetResourceModule also frees the old one.
void SetResourceInstance(HINSTANCE module);

// The string of that identifier from the resource source, falling back to
// the program's own table when a language module lacks it.
std::wstring ResString(int id);

// Raw bytes of a resource of type RCDATA, looked up like ResString; empty
// when neither module has it.
std::vector<char> ResData(const std::wstring& name);
// The same from one module only; false when that module lacks it.
bool ResDataFrom(HMODULE module, const std::wstring& name, std::vector<char>& out);

// The running program's full file name.
std::wstring ProgramFileName();
