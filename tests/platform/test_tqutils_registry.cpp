// The registry side of tqutils: values, the boot-time deletion list, the
// uninstall entry and the folders read from the registry.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <utility>

#include "shared/tqregistry.h"
#include "shared/tqutils_win.h"
#include "tests/platform/platform_scratch.h"

// The linker's name for this module's import table entry of RegSetValueExW; declaring it as a
// function pointer lets FailingRegistryWrite read and replace it.
extern "C" decltype(&RegSetValueExW) __imp_RegSetValueExW;  // the import table slot

namespace {

using Strings = std::vector<std::wstring>;

const wchar_t kSessionManagerKey[] = L"\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingRenames[] = L"PendingFileRenameOperations";
// Ends in a backslash so an entry name can be appended directly.
const wchar_t kUninstallKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t kShellFoldersKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Raw REG_* data from a literal that may hold NULs: Raw(L"a\0b") keeps all three characters.
template <size_t N>
std::wstring Raw(const wchar_t (&text)[N]) {
  return std::wstring(text, N - 1);
}

// Stores size() * 2 bytes exactly as given, so an empty string stores a value with no data;
// creates the scratch key if it is missing.
void SetRaw(const ScratchKey& scratch, const wchar_t* name, DWORD type, const std::wstring& data) {
  auto key = RegistryKey::Create(scratch.Root(), scratch.Path(), KEY_SET_VALUE);
  ASSERT_TRUE(key);
  ASSERT_EQ(RegSetValueExW(key->Handle(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// nullopt when the key cannot be opened; otherwise whatever ReadRegistryData finds for the name,
// type and bytes together.
std::optional<RegistryData> GetRaw(HKEY root, const std::wstring& path, const wchar_t* name) {
  auto key = RegistryKey::Open(root, path, KEY_QUERY_VALUE);
  if (!key) return std::nullopt;
  return ReadRegistryData(key->Handle(), name);
}

// RegReadString gives the text without its NUL, expandable text unexpanded, and an empty string
// for the missing key or value and for the REG_MULTI_SZ and REG_DWORD values; RegReadFolder adds
// one backslash unless the text already ends in one or is empty.
TEST(RegistryValues, ReadStringAndFolder) {
  ScratchKey scratch;
  SetRaw(scratch, L"Folder", REG_SZ, Raw(L"C:\\Program Files\\Velmora\0"));
  SetRaw(scratch, L"Root", REG_SZ, Raw(L"C:\\\0"));
  SetRaw(scratch, L"Expand", REG_EXPAND_SZ, Raw(L"%ProgramFiles%\\Velmora\0"));
  SetRaw(scratch, L"Empty", REG_SZ, Raw(L"\0"));
  SetRaw(scratch, L"Multi", REG_MULTI_SZ, Raw(L"C:\\a\0\0"));
  const DWORD number = 5;
  {
    auto key = RegistryKey::Open(HKEY_CURRENT_USER, scratch.Path(), KEY_SET_VALUE);
    // A direct call stores the four-byte REG_DWORD; 0 is ERROR_SUCCESS.
    ASSERT_EQ(RegSetValueExW(key->Handle(), L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), 0);
  }

  struct Case {
    const wchar_t* name;
    std::wstring string, folder;
  };
  const Case cases[] = {
      {L"Folder", L"C:\\Program Files\\Velmora", L"C:\\Program Files\\Velmora\\"},
      {L"Root", L"C:\\", L"C:\\"},
      {L"Expand", L"%ProgramFiles%\\Velmora", L"%ProgramFiles%\\Velmora\\"},
      {L"Empty", L"", L""},
      {L"Multi", L"", L""},
      {L"Number", L"", L""},
      {L"Missing", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, scratch.Path(), c.name), c.string) << c.name;
    EXPECT_EQ(RegReadFolder(HKEY_CURRENT_USER, scratch.Path(), c.name), c.folder) << c.name;
  }
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, scratch.Path() + L"\\Missing", L"Folder"), L"");
}

// The list starts with a stray entry so each case shows that success replaces it rather than
// appending.
TEST(RegistryValues, ReadMultiSzKeepsInnerEmptyStrings) {
  ScratchKey scratch;
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::wstring data;
    Strings expected;
  };
  // Strings run to each NUL: a\0\0b\0\0 reads as a, empty, b; data missing its last NUL still
  // gives its last string; a lone NUL or no bytes give an empty list; a path followed by three
  // NULs reads as the path and one empty string, the shape of a deletion pair.
  const Case cases[] = {
      {L"Pairs", REG_MULTI_SZ, Raw(L"a\0\0b\0\0"), {L"a", L"", L"b"}},
      {L"NoClosingNul", REG_MULTI_SZ, Raw(L"a\0b"), {L"a", L"b"}},
      {L"OnlyNul", REG_MULTI_SZ, Raw(L"\0"), {}},
      {L"NoData", REG_MULTI_SZ, L"", {}},
      {L"TrailingEmptyTarget", REG_MULTI_SZ, Raw(L"\\??\\C:\\x\0\0\0"), {L"\\??\\C:\\x", L""}},
  };
  for (const auto& c : cases) {
    SetRaw(scratch, c.name, c.type, c.data);
    Strings list = {L"left over"};
    EXPECT_TRUE(RegReadMultiSz(HKEY_CURRENT_USER, scratch.Path(), c.name, list)) << c.name;
    EXPECT_EQ(list, c.expected) << c.name;
  }
}

// Wrong type, missing value and missing key all return false and leave the caller's list as it
// was.
TEST(RegistryValues, ReadMultiSzFailureLeavesTheList) {
  ScratchKey scratch;
  SetRaw(scratch, L"Text", REG_SZ, Raw(L"a\0"));
  const std::pair<std::wstring, const wchar_t*> places[] = {
      {scratch.Path(), L"Text"},
      {scratch.Path(), L"Missing"},
      {scratch.Path() + L"\\Missing", L"Text"},
  };
  for (const auto& [path, name] : places) {
    Strings list = {L"kept", L""};
    EXPECT_FALSE(RegReadMultiSz(HKEY_CURRENT_USER, path, name, list)) << name;
    EXPECT_EQ(list, (Strings{L"kept", L""})) << name;
  }
}

// Each string is written with its NUL and one more NUL ends the list, so an empty list stores one
// NUL; the Created subkey does not exist at first, so the first write must make it.
TEST(RegistryValues, WriteMultiSzEndsWithOneMoreNul) {
  ScratchKey scratch;
  const std::wstring path = scratch.Path() + L"\\Created";  // missing keys are created
  const std::pair<Strings, std::wstring> cases[] = {
      {{}, Raw(L"\0")},
      {{L"a", L"", L"b"}, Raw(L"a\0\0b\0\0")},
      {{L"\\??\\C:\\x", L""}, Raw(L"\\??\\C:\\x\0\0\0")},
  };
  for (const auto& [list, stored] : cases) {
    ASSERT_TRUE(RegWriteMultiSz(HKEY_CURRENT_USER, path, L"List", list));
    const auto raw = GetRaw(HKEY_CURRENT_USER, path, L"List");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_MULTI_SZ));
    // The size must match exactly: the list a, empty, b stores six characters, twelve bytes.
    ASSERT_EQ(raw->bytes.size(), stored.size() * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(raw->bytes.data()), stored.size()), stored);
    Strings back;
    ASSERT_TRUE(RegReadMultiSz(HKEY_CURRENT_USER, path, L"List", back));
    EXPECT_EQ(back, list);
  }
}

// The boot-time list is one value for the whole prefix; the cases that touch
// it take turns and put back what they found.
class BootList : public testing::Test {
 protected:
  // The named mutex is shared by every process using the prefix; WAIT_ABANDONED still hands over
  // ownership when an earlier holder ended without releasing it.
  void SetUp() override {
    turn_ = CreateMutexW(nullptr, FALSE, L"VelmoraTests-BootList");
    ASSERT_NE(turn_, nullptr);
    const DWORD waited = WaitForSingleObject(turn_, 60000);
    ASSERT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
    owned_ = true;
    // Kept before any case writes, so TearDown can put back both type and bytes, or remove a value
    // that was not there.
    saved_ = GetRaw(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames);
  }
  void TearDown() override {
    // owned_ stays false when SetUp failed before taking the mutex, so the value is then neither
    // restored nor the mutex released.
    if (owned_) {
      auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kSessionManagerKey, KEY_SET_VALUE);
      if (key && saved_)
        RegSetValueExW(key->Handle(), kPendingRenames, 0, saved_->type, saved_->bytes.data(),
                       static_cast<DWORD>(saved_->bytes.size()));
      else if (key)
        RegDeleteValueW(key->Handle(), kPendingRenames);
      ReleaseMutex(turn_);
    }
    if (turn_) CloseHandle(turn_);
  }
  static void SetList(const Strings& list) {
    ASSERT_TRUE(RegWriteMultiSz(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames, list));
  }
  static Strings List() {
    Strings list;
    // The result is ignored: a missing value reads as an empty list.
    RegReadMultiSz(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames, list);
    return list;
  }
  static void RemoveList() {
    auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kSessionManagerKey, KEY_SET_VALUE);
    ASSERT_TRUE(key);
    RegDeleteValueW(key->Handle(), kPendingRenames);
  }

 private:
  HANDLE turn_ = nullptr;
  bool owned_ = false;
  std::optional<RegistryData> saved_;
};

TEST_F(BootList, DeleteAtRebootAddsAPairThatCancelTakesOff) {
  TempFolder folder;
  const std::wstring file = folder.Path() + L"velmorateacher.exe";
  WriteBytes(file, "MZ");
  const Strings before = {L"\\??\\C:\\other.txt", L""};
  SetList(before);

  ASSERT_TRUE(DeleteAtReboot(file));
  Strings expected = before;
  expected.insert(expected.end(), {L"\\??\\" + file, L""});
  EXPECT_EQ(List(), expected);

  // Cancelling leaves the file in place; only the list entry goes.
  EXPECT_TRUE(CancelDeleteAtReboot(file));
  EXPECT_EQ(List(), before);
  EXPECT_TRUE(FileExists(file));
}

TEST_F(BootList, CancelTakesOffOnlyDeletionsOfExactlyThePath) {
  const std::wstring path = L"C:\\Program Files\\Velmora\\setup.exe";
  const std::wstring nt = L"\\??\\" + path;
  const std::wstring other = L"\\??\\C:\\Program Files\\Velmora\\setup.enu";
  struct Case {
    const char* what;
    Strings before, after;
  };
  const Case cases[] = {
      {"every deletion pair of the path goes", {nt, L"", other, L"", nt, L""}, {other, L""}},
      {"adjacent pairs both go", {nt, L"", nt, L""}, {}},
      {"a source without the NT prefix counts", {path, L""}, {}},
      {"a rename of the path stays", {nt, L"\\??\\C:\\renamed.exe", nt, L""}, {nt, L"\\??\\C:\\renamed.exe"}},
      {"letter case must match",
       {L"\\??\\c:\\program files\\velmora\\SETUP.EXE", L""},
       {L"\\??\\c:\\program files\\velmora\\SETUP.EXE", L""}},
      {"pairs are counted from the start", {other, nt, L"", L""}, {other, nt, L"", L""}},
      {"an unpaired last string stays", {other, L"", nt}, {other, L"", nt}},
      {"nothing matches", {other, L""}, {other, L""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetList(c.before);
    // Every case returns true, whether or not anything was removed.
    EXPECT_TRUE(CancelDeleteAtReboot(path));
    EXPECT_EQ(List(), c.after);
  }
}

TEST_F(BootList, CancelWithoutAListWritesNone) {
  RemoveList();
  EXPECT_TRUE(CancelDeleteAtReboot(L"C:\\Program Files\\Velmora\\setup.exe"));
  // A missing list stays missing rather than being written empty.
  EXPECT_FALSE(GetRaw(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames));
}

class UninstallEntry : public testing::Test {
 protected:
  // Runs even when a case fails, removing the entry with everything under it.
  void TearDown() override { DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKey + name_); }
  bool EntryExists() const {
    return RegistryKey::Open(HKEY_LOCAL_MACHINE, kUninstallKey + name_, KEY_READ).has_value();
  }
  bool Write() const {
    return WriteUninstallEntry(name_, L"C:\\Program Files\\Velmora\\setup.exe,0", L"1.0.0.1",
                               L"\"C:\\Program Files\\Velmora\\setup.exe\" /uninstall",
                               L"\"C:\\Program Files\\Velmora\\setup.exe\" /silent /uninstall", L"Brackwell");
  }
  const std::wstring name_ = UniqueName();
};

TEST_F(UninstallEntry, WriteStoresSixStringsAndDeleteRemovesThem) {
  ASSERT_TRUE(Write());
  {
    auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kUninstallKey + name_, KEY_QUERY_VALUE);
    ASSERT_TRUE(key);
    const std::pair<const wchar_t*, std::wstring> values[] = {
        {L"DisplayName", name_},
        {L"DisplayIcon", L"C:\\Program Files\\Velmora\\setup.exe,0"},
        {L"DisplayVersion", L"1.0.0.1"},
        {L"UninstallString", L"\"C:\\Program Files\\Velmora\\setup.exe\" /uninstall"},
        {L"QuietUninstallString", L"\"C:\\Program Files\\Velmora\\setup.exe\" /silent /uninstall"},
        {L"Publisher", L"Brackwell"},
    };
    for (const auto& [name, value] : values) EXPECT_EQ(key->ReadString(name), value) << name;
  }
  EXPECT_TRUE(DeleteUninstallEntry(name_));
  EXPECT_FALSE(EntryExists());
  // Deleting an entry that is already gone returns false.
  EXPECT_FALSE(DeleteUninstallEntry(name_));
}

// Wine's registry takes any value the entry could hold, so the failure is
// injected where the program meets the system: this process's import of
// RegSetValueExW, which the statically linked library calls through.
class FailingRegistryWrite {
 public:
  // failingCall counts calls from one: 2 lets the first RegSetValueExW through and fails the
  // second.
  explicit FailingRegistryWrite(int failingCall) {
    countdown_ = failingCall;
    original_ = Swap(&Write);
  }
  FailingRegistryWrite(const FailingRegistryWrite&) = delete;
  FailingRegistryWrite& operator=(const FailingRegistryWrite&) = delete;
  ~FailingRegistryWrite() { Swap(original_); }
  // True once the chosen call has come; later calls take the count below zero and pass through to
  // the original.
  bool Failed() const { return countdown_ <= 0; }

 private:
  // The import slot holds a plain function pointer, so the countdown and the original live in
  // statics, which two instances at once would share.
  static LSTATUS WINAPI Write(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (--countdown_ == 0) return ERROR_REGISTRY_IO_FAILED;
    return original_(key, name, reserved, type, data, size);
  }
  static decltype(&RegSetValueExW) Swap(decltype(&RegSetValueExW) function) {
    DWORD protection = 0;
    // The import table entry is made writable for the swap, then given back its old protection.
    VirtualProtect(&__imp_RegSetValueExW, sizeof function, PAGE_READWRITE, &protection);
    const auto previous = std::exchange(__imp_RegSetValueExW, function);
    VirtualProtect(&__imp_RegSetValueExW, sizeof function, protection, &protection);
    return previous;
  }
  static inline int countdown_ = 0;
  static inline decltype(&RegSetValueExW) original_ = nullptr;
};

TEST_F(UninstallEntry, AFailedWriteLeavesNoEntry) {
  // Each of the first five value writes fails in turn, and each failure must leave no entry
  // behind.
  for (int failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(failing);
    // Declared inside the loop, so each pass restores the import slot before the next installs its
    // own.
    FailingRegistryWrite failure(failing);
    EXPECT_FALSE(Write());
    EXPECT_TRUE(failure.Failed());
    EXPECT_FALSE(EntryExists());
  }
  // Also an entry left by an earlier installation goes.
  ASSERT_TRUE(Write());
  // Failing the second write with an entry already present must still remove that entry.
  FailingRegistryWrite failure(2);
  EXPECT_FALSE(Write());
  EXPECT_FALSE(EntryExists());
}

// The all-users folders come from the 32-bit view of "Shell Folders", which
// Windows keeps for 32-bit programs. A Wine prefix without 32-bit support
// has none, so the case puts the values there and restores what it found.
class CommonFolders : public testing::Test {
 protected:
  void SetUp() override {
    // Recorded before Create, which makes the key if it is missing, so TearDown knows whether to
    // remove it again.
    existed_ = RegistryKey::Open(HKEY_LOCAL_MACHINE, kShellFoldersKey, KEY_READ).has_value();
    auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, kShellFoldersKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
    ASSERT_TRUE(key);
    // saved_ holds each name's text in kNames order, nullopt where the value was missing.
    for (const auto* name : kNames) saved_.push_back(key->ReadString(name));
  }
  void TearDown() override {
    if (!existed_) {
      // The key was made only for this case, so it goes whole.
      DeleteRegistryKey(HKEY_LOCAL_MACHINE, kShellFoldersKey);
      return;
    }
    auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kShellFoldersKey, KEY_SET_VALUE);
    for (size_t i = 0; key && i < std::size(kNames); ++i) {
      // Puts back each saved text, or deletes a value that was not there before.
      if (saved_[i])
        key->WriteString(kNames[i], *saved_[i]);
      else
        RegDeleteValueW(key->Handle(), kNames[i]);
    }
  }
  static constexpr const wchar_t* kNames[] = {L"Common Start Menu", L"Common Desktop"};
  bool existed_ = false;
  std::vector<std::optional<std::wstring>> saved_;
};

TEST_F(CommonFolders, ReadFromThe32BitShellFolders) {
  {
    auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kShellFoldersKey, KEY_SET_VALUE);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->WriteString(L"Common Start Menu", L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu"));
    ASSERT_TRUE(key->WriteString(L"Common Desktop", L"C:\\Users\\Public\\Desktop\\"));
  }
  // The read adds the missing trailing backslash; a value already ending in one is kept as it is.
  EXPECT_EQ(GetCommonStartMenuFolder(), L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\");
  EXPECT_EQ(GetCommonDesktopFolder(), L"C:\\Users\\Public\\Desktop\\");
  {
    auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kShellFoldersKey, KEY_SET_VALUE);
    ASSERT_TRUE(key);
    RegDeleteValueW(key->Handle(), L"Common Desktop");
  }
  // Without the value the shell itself names the folder.
  wchar_t shell[MAX_PATH] = {};
  // SHGetFolderPathW gives the path without a trailing backslash, which GetCommonDesktopFolder is
  // expected to add.
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, shell), S_OK);
  EXPECT_EQ(GetCommonDesktopFolder(), std::wstring(shell) + L"\\");
}

}  // namespace
