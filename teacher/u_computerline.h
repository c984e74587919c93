// A roster entry's line as the teacher reads it, in the list and under the
// entry's tile in the classroom overview alike: the name with the state in
// the interface language, in the state's colour.
#pragma once
#include <windows.h>

#include <string>

#include "teacher/u_roster.h"

std::wstring ComputerLineText(const TComputer& computer);
COLORREF ComputerLineColour(const TComputer& computer);
