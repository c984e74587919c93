/*
 * Loads a language module for a locale, then re-reads every open form from it. Each form's
 * resource is named by its class name in upper case, parsed, and applied to the live form.
 */
#include "gui/reinit_forms.h"

#include <cwctype>
#include <vector>

#include "gui/application.h"
#include "gui/form.h"
#include "shared/reinit.h"
#include "shared/tqres.h"

namespace gui {

bool ApplyLanguage(LCID locale) {
  // When no module loads, nothing is re-read.
  if (!LoadLanguageModuleForLocale(locale)) return false;
  ReloadAllForms();
  return true;
}

void ReloadAllForms() {
  // A copy: re-reading must not be disturbed by a window that opens or
  // closes meanwhile.
  const std::vector<Form*> forms = Application::Forms();
  for (Form* form : forms) ReloadFormResources(*form);
}

bool ReloadFormResources(Form& form) {
  std::wstring name = form.ClassName();
  // Resource names are looked up in upper case.
  for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return ReloadFromResource(name, ResourceInstance(), form);
}

bool ReloadFromResource(const std::wstring& resourceName, HMODULE module, Form& form) {
  std::vector<char> data;
  // A null module means the program's own executable.
  if (!ResDataFrom(module ? module : GetModuleHandleW(nullptr), resourceName, data)) return false;
  form.ApplyResource(ParseForm(std::string(data.begin(), data.end())));
  return true;
}

}  // namespace gui
