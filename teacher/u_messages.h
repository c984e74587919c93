// The teacher console's message boxes. They are top-most, so a teacher sees
// them above the console even when a pupil's screen fills the display.
#pragma once
#include <string>

void ShowError(const std::wstring& text);
// True only when the teacher pressed Yes; No is the default unless yesDefault.
bool AskYesNo(const std::wstring& text, bool yesDefault = false);
