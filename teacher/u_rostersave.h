// Saving the roster so that a console killed at any moment loses nothing,
// in a folder where the teacher may write the roster but may create and
// delete no file (setup makes both files beforehand). The text goes first
// into the journal beside the roster, then over the roster itself, and the
// journal is emptied; a save cut short in the middle is finished at the
// next start, before the roster is read.
#pragma once
#include <string>

// Raises EInOutError (tqutils_win.h) when the roster cannot be written.
// Without a journal (none there and none can be made) the roster is only
// written over, as then nothing else can be.
void SaveRosterFile(const std::wstring& rosterFile, const std::wstring& text);

// Puts a whole save left in the journal into the roster. Never raises: a
// journal that cannot be read or is not whole leaves the roster as it is.
void FinishInterruptedRosterSave(const std::wstring& rosterFile);
