// Re-reading open windows from the current resource source, after a
// language module has replaced it (shared/reinit.h). Setup switches its
// language this way while it runs; the teacher console restarts instead.
//
// A re-read assigns every property the form resource stores again
// (captions, fonts, sizes, positions, visibility, enabled states, timers):
// controls are found by name and updated, event handlers stay bound, and
// state that the program set at run time and that the resource also
// stores goes back to the designed value, so callers re-apply such state
// afterwards.
#pragma once
#include <windows.h>

#include <string>

namespace gui {

class Form;

// Setup's language switch: LoadLanguageModuleForLocale, and when a module
// was loaded, ReloadAllForms. False when no module was found: nothing was
// re-read and the windows keep their language.
bool ApplyLanguage(LCID locale);

// Every open window of the application, in the order they were created.
void ReloadAllForms();

// One window from the form resource of its class (the class name in upper
// case) in the current resource source; false when the source lacks it.
bool ReloadFormResources(Form& form);

// One window from the form resource of that name in that module (the
// program's own when module is nullptr); false when the module lacks it.
// A resource that cannot be read raises FormSyntaxError.
bool ReloadFromResource(const std::wstring& resourceName, HMODULE module, Form& form);

}  // namespace gui
