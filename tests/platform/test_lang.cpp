// Language entries in the registry, language modules beside a program, the
// platform's start-up selection, and open windows re-read from a new
// language, against Wine's real registry, module loader and windows. The
// modules are the fixture form's, made by the build like any program's:
// platform_lang.enu ("Good morning") and platform_lang.csy ("Dobré ráno").
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/application.h"
#include "gui/form.h"
#include "gui/menus.h"
#include "gui/reinit_forms.h"
#include "shared/reinit.h"
#include "shared/tqlang.h"
#include "shared/tqres.h"
#include "tests/platform/platform_scratch.h"

namespace {

constexpr int kGreetingId = 64990;
const std::wstring kEnglish = L"Good morning", kCzech = L"Dobr\u00e9 r\u00e1no";

std::wstring BuiltModule(const std::wstring& abbreviation) {
  return std::filesystem::path(ProgramFileName()).replace_extension(abbreviation).wstring();
}

// The greeting of a loaded module, which tells the modules apart; "none"
// for no module.
std::wstring GreetingOf(HMODULE module) {
  if (!module) return L"none";
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module, kGreetingId, reinterpret_cast<LPWSTR>(&text), 0);
  std::wstring greeting(text ? text : L"", length > 0 ? length : 0);
  FreeLibrary(module);
  return greeting;
}

void CopyModule(const std::wstring& abbreviation, const std::wstring& target) {
  ASSERT_TRUE(CopyFileW(BuiltModule(abbreviation).c_str(), target.c_str(), FALSE)) << target;
}

struct RawValue {
  DWORD Type = REG_NONE;
  std::wstring Text;
};

RawValue ReadRaw(HKEY root, const std::wstring& name) {
  RawValue value;
  auto key = RegistryKey::Open(root, kLocalesKey, KEY_QUERY_VALUE);
  if (!key) return value;
  if (auto data = ReadRegistryData(key->Handle(), name)) {
    value.Type = data->type;
    value.Text.assign(reinterpret_cast<const wchar_t*>(data->bytes.data()), data->bytes.size() / sizeof(wchar_t));
    while (!value.Text.empty() && value.Text.back() == L'\0') value.Text.pop_back();
  }
  return value;
}

void WriteRaw(HKEY root, const std::wstring& name, DWORD type, const std::wstring& text) {
  auto key = RegistryKey::Create(root, kLocalesKey, KEY_SET_VALUE);
  ASSERT_TRUE(key);
  ASSERT_EQ(RegSetValueExW(key->Handle(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

TEST(LanguageEntries, AbbreviationsOfTheOfferedLanguages) {
  EXPECT_EQ(LocaleAbbreviation(kLocaleEnglish), L"enu");
  EXPECT_EQ(LocaleAbbreviation(kLocaleCzech), L"csy");
  EXPECT_EQ(SystemLocaleAbbreviation(kLocaleCzech), L"CSY");
  EXPECT_EQ(LocaleAbbreviation(0x7F7F), L"");  // no such locale
}

// The entries live below a scratch key that stands in for the root, so
// cases never meet in the shared prefix.
TEST(LanguageEntries, ReadTrimmedInLowerCaseWrittenOnlyWhenDifferent) {
  ScratchKey scratch;
  auto root = RegistryKey::Create(HKEY_CURRENT_USER, scratch.Path(), KEY_ALL_ACCESS);
  ASSERT_TRUE(root);
  HKEY r = root->Handle();
  const std::wstring program = L"C:\\Velmora\\velmorateacher.exe";

  EXPECT_EQ(ReadLanguageEntry(r, program), L"") << "no key yet";
  WriteLanguageEntry(L"", r, program);
  EXPECT_FALSE(RegistryKey::Open(r, kLocalesKey, KEY_READ)) << "an empty abbreviation writes nothing, not even the key";

  SaveLanguageFor(kLocaleCzech, r, program);  // creates the key
  EXPECT_EQ(ReadRaw(r, program).Text, L"csy");
  EXPECT_EQ(ReadLanguageEntry(r, L"C:\\Other.exe"), L"") << "a missing value";

  WriteRaw(r, program, REG_SZ, L" \tCzech ");
  EXPECT_EQ(ReadLanguageEntry(r, program), L"czech");

  // Equal data is left alone (the stored type shows whether it was written
  // again); the comparison counts letter case.
  WriteRaw(r, program, REG_EXPAND_SZ, L"csy");
  WriteLanguageEntry(L"csy", r, program);
  EXPECT_EQ(ReadRaw(r, program).Type, static_cast<DWORD>(REG_EXPAND_SZ));
  WriteLanguageEntry(L"CSY", r, program);
  EXPECT_EQ(ReadRaw(r, program).Type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(ReadRaw(r, program).Text, L"CSY");
}

TEST(LanguageEntries, AFailedWriteRaises) {
  ScratchKey scratch;
  auto root = RegistryKey::Create(HKEY_CURRENT_USER, scratch.Path(), KEY_ALL_ACCESS);
  ASSERT_TRUE(root);
  // The key cannot be opened: a root that is no key any more.
  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyExW(root->Handle(), nullptr, 0, KEY_READ, &closed), ERROR_SUCCESS);
  RegCloseKey(closed);
  EXPECT_THROW(WriteLanguageEntry(L"csy", closed, L"C:\\Velmora\\velmorateacher.exe"), ELanguageEntryError);
  // The value cannot be written: a name longer than the registry allows.
  EXPECT_THROW(WriteLanguageEntry(L"csy", root->Handle(), std::wstring(20000, L'x')), ELanguageEntryError);
}

TEST(LanguageModules, FoundBesideTheProgramCutToFourThenTwo) {
  TempFolder folder;
  const std::wstring program = folder.Path() + L"prog.exe";
  struct Case {
    std::vector<std::pair<const wchar_t*, const wchar_t*>> Files;  // extension, module copied there
    const wchar_t* Abbreviation;
    bool CutToFour;
    std::wstring Expected;
  };
  const Case cases[] = {
      {{{L"csy", L"csy"}}, L"csy", true, kCzech},
      {{{L"czec", L"enu"}, {L"cz", L"csy"}}, L"czech", true, kEnglish},  // the first four letters
      {{{L"cz", L"csy"}}, L"czech", true, kCzech},                       // then the first two
      {{{L"czech", L"enu"}, {L"cz", L"csy"}}, L"czech", true, kCzech},   // never all five
      {{{L"czech", L"enu"}, {L"cz", L"csy"}}, L"czech", false, kEnglish},
      {{{L"csy", L"csy"}}, L"", true, L"none"},
      {{{L"enu", L"enu"}}, L"csy", true, L"none"},
  };
  for (const Case& c : cases) {
    for (const auto& [extension, module] : c.Files) CopyModule(module, folder.Path() + L"prog." + extension);
    EXPECT_EQ(GreetingOf(LoadModuleBeside(program, c.Abbreviation, c.CutToFour)), c.Expected)
        << testing::PrintToString(std::wstring(c.Abbreviation)) << (c.CutToFour ? " cut" : " uncut");
    for (const auto& [extension, module] : c.Files) DeleteFileW((folder.Path() + L"prog." + extension).c_str());
  }

  // A program file without an extension has no modules, whatever its
  // folder's name says.
  std::filesystem::create_directories(folder.Path() + L"my.folder");
  CopyModule(L"csy", folder.Path() + L"my.csy");
  EXPECT_EQ(GreetingOf(LoadModuleBeside(folder.Path() + L"my.folder\\prog", L"csy", true)), L"none");
}

// The only case that touches the real "\Software\CodeGear\Locales" keys.
TEST(LanguageModules, StartupSelectionOfThePlatform) {
  TempFolder folder;
  const std::wstring program = folder.Path() + L"prog.exe";
  // The user's locale picks English here, whatever Wine's locale is: its
  // abbreviation names a copy of the English module.
  const std::wstring userLocale = LocaleAbbreviation(LOCALE_USER_DEFAULT);
  ASSERT_EQ(userLocale.size(), 3u);
  if (userLocale == L"csy") GTEST_SKIP() << "needs a user locale other than Czech";
  CopyModule(L"csy", folder.Path() + L"prog.csy");
  struct Case {
    const char* What;
    bool UserKey;
    std::vector<std::pair<const wchar_t*, std::wstring>> UserValues, MachineValues;  // value name, data
    std::wstring ModuleFile;  // extension of an English copy beside the program, or empty
    std::wstring Expected;
  };
  const Case cases[] = {
      {"per-user entry", true, {{L"", L"enu"}, {program.c_str(), L"csy"}}, {}, userLocale, kCzech},
      {"per-user default value", true, {{L"", L"csy"}}, {}, userLocale, kCzech},
      {"per-machine entry without a per-user key", false, {}, {{program.c_str(), L"csy"}}, userLocale, kCzech},
      {"a per-user key hides the per-machine entry", true, {}, {{program.c_str(), L"csy"}}, userLocale, kEnglish},
      {"no module for the entry: the user's locale", true, {{program.c_str(), L"xyz"}}, {}, userLocale, kEnglish},
      {"then its first two letters", true, {}, {}, userLocale.substr(0, 2), kEnglish},
      {"nothing found", false, {}, {}, L"", L"none"},
  };
  for (const Case& c : cases) {
    DeleteKeyTree(HKEY_CURRENT_USER, kLocalesKey);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalesKey);
    if (c.UserKey) {
      ASSERT_TRUE(RegistryKey::Create(HKEY_CURRENT_USER, kLocalesKey, KEY_SET_VALUE));
    }
    for (const auto& [name, data] : c.UserValues) WriteRaw(HKEY_CURRENT_USER, name, REG_SZ, data);
    for (const auto& [name, data] : c.MachineValues) WriteRaw(HKEY_LOCAL_MACHINE, name, REG_SZ, data);
    if (!c.ModuleFile.empty()) CopyModule(L"enu", folder.Path() + L"prog." + c.ModuleFile);
    EXPECT_EQ(GreetingOf(FindStartupLanguageModule(program)), c.Expected) << c.What;
    if (!c.ModuleFile.empty()) DeleteFileW((folder.Path() + L"prog." + c.ModuleFile).c_str());
  }
  DeleteKeyTree(HKEY_CURRENT_USER, kLocalesKey);
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalesKey);
}

class ReloadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { gui::Application::Initialize(); }
  // Every case starts from the program's own (English) resources.
  void SetUp() override { SetResourceModule(GetModuleHandleW(nullptr)); }
  void TearDown() override { SetResourceModule(GetModuleHandleW(nullptr)); }
};

TEST_F(ReloadTest, OpenWindowsTakeTheNewLanguageAndTheirDesignedState) {
  gui::Form form(L"TFLangForm");
  form.Create();
  auto& greeting = form.Get<gui::Label>(L"LGreeting");
  auto& button = form.Get<gui::SpeedButton>(L"SBStart");
  auto& stop = form.Get<gui::MenuItem>(L"Stop1");
  bool stopped = false;
  stop.OnClick = [&stopped] { stopped = true; };
  EXPECT_EQ(button.Caption(), L"Start");

  // State set at run time that the resource stores too.
  greeting.SetCaption(L"changed");
  form.Get<gui::Timer>(L"Ticker").SetEnabled(true);
  form.SetOuterBounds({200, 150, 600, 450});

  EXPECT_TRUE(gui::ApplyLanguage(kLocaleCzech));
  EXPECT_EQ(ResString(kGreetingId), kCzech);
  EXPECT_EQ(form.Caption(), L"Hodina");
  EXPECT_EQ(greeting.Caption(), kCzech);
  EXPECT_EQ(form.Get<gui::Action>(L"AStart").Caption(), L"Za\u010d\u00edt");
  EXPECT_EQ(button.Caption(), L"Za\u010d\u00edt") << "a button shows its action's new caption";
  EXPECT_EQ(form.Get<gui::MenuItem>(L"Start1").Caption(), L"Za\u010d\u00edt");
  EXPECT_EQ(stop.Caption(), L"Skon\u010dit");
  EXPECT_EQ(button.Hint(), L"Stiskn\u011bte \"Za\u010d\u00edt\"\npro zah\u00e1jen\u00ed");
  EXPECT_EQ(ResString(kGreetingId + 1), L"\u0158ekni \"ahoj\" \\o/");
  EXPECT_FALSE(form.Get<gui::Timer>(L"Ticker").Enabled()) << "designed state again";
  EXPECT_EQ(form.OuterBounds().left, 40);
  EXPECT_EQ(form.Get<gui::PopupMenu>(L"PMChoice").Items().size(), 3u) << "items found by name, not added again";
  stop.Click();
  EXPECT_TRUE(stopped) << "handlers stay bound";

  // No module for the language: nothing is re-read.
  greeting.SetCaption(L"changed");
  EXPECT_FALSE(gui::ApplyLanguage(1031));  // German
  EXPECT_EQ(greeting.Caption(), L"changed");
  EXPECT_EQ(ResString(kGreetingId), kCzech);
}

TEST_F(ReloadTest, AWindowWithoutAResourceInTheModuleIsSkipped) {
  gui::Form form(L"TFLangForm");
  form.Create();
  EXPECT_FALSE(gui::ReloadFromResource(L"TFNOSUCHFORM", nullptr, form));
  EXPECT_TRUE(gui::ReloadFromResource(L"TFLANGFORM", nullptr, form)) << "the program's own module by default";
  HMODULE czech = LoadModuleBeside(ProgramFileName(), L"csy", true);
  ASSERT_TRUE(czech);
  EXPECT_TRUE(gui::ReloadFromResource(L"TFLANGFORM", czech, form));
  EXPECT_EQ(form.Caption(), L"Hodina");
  FreeLibrary(czech);
}

}  // namespace
