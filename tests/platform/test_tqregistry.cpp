/*
 * Checks the RegistryKey wrapper against the real registry: where its keys land in the 32-bit and
 * 64-bit views, how Open and Create differ on missing paths, round trips of integers and strings,
 * which stored types each read accepts, and how moving passes a handle from one object to another.
 * Each case works under its own ScratchKey, whose Path() starts with a backslash. The two helpers
 * call the registry API directly, so a check made through them does not depend on the wrapper
 * under test.
 */
#include <gtest/gtest.h>

#include <climits>

#include "shared/tqregistry.h"
#include "tests/platform/platform_scratch.h"

namespace {

// KEY_WOW64_64KEY asks for the 64-bit view whatever this test program's own bitness; any open
// failure reads as missing.
bool KeyExistsIn64BitView(const std::wstring& relativePath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, relativePath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Stores bytes of any type and length, including ones RegistryKey would not write; a failed ASSERT
// returns from this helper only.
void SetRaw(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS) << name;
}

TEST(RegistryKey, SettingsLandInThe32BitView) {
  ScratchKey scratch(HKEY_LOCAL_MACHINE);
  const std::wstring relative = scratch.Path().substr(1);
  {
    auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, scratch.Path(), KEY_SET_VALUE);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->WriteInteger(L"Classroom", 7));
  }
  // A 64-bit program sees the 32-bit view of HKLM\Software under Wow6432Node.
  EXPECT_TRUE(KeyExistsIn64BitView(L"Software\\Wow6432Node\\" + relative.substr(std::wstring(L"Software\\").size())));
  EXPECT_FALSE(KeyExistsIn64BitView(relative));

  // The leading backslash is optional.
  for (const std::wstring& path : {scratch.Path(), relative}) {
    auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE);
    ASSERT_TRUE(key) << testing::PrintToString(path);
    EXPECT_EQ(key->ReadInteger(L"Classroom"), 7);
  }
}

TEST(RegistryKey, OpenDoesNotCreateButCreateMakesTheWholePath) {
  ScratchKey scratch;
  const std::wstring deep = scratch.Path() + L"\\Settings\\Window";
  EXPECT_FALSE(RegistryKey::Open(HKEY_CURRENT_USER, deep, KEY_READ));
  EXPECT_FALSE(RegistryKey::Open(HKEY_CURRENT_USER, scratch.Path(), KEY_READ));
  EXPECT_TRUE(RegistryKey::Create(HKEY_CURRENT_USER, deep, KEY_READ));
  EXPECT_TRUE(RegistryKey::Open(HKEY_CURRENT_USER, deep, KEY_READ));
  // Creating an existing key opens it with what it holds.
  {
    auto key = RegistryKey::Open(HKEY_CURRENT_USER, deep, KEY_SET_VALUE);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->WriteString(L"Left", L"10"));
  }
  // Create on an existing key keeps its values, so Left written through Open is still there.
  auto again = RegistryKey::Create(HKEY_CURRENT_USER, deep, KEY_QUERY_VALUE);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ReadString(L"Left"), L"10");
}

TEST(RegistryKey, WrittenValuesReadBack) {
  ScratchKey scratch;
  auto key = RegistryKey::Create(HKEY_CURRENT_USER, scratch.Path(), KEY_QUERY_VALUE | KEY_SET_VALUE);
  ASSERT_TRUE(key);
  for (const std::int32_t value : {0, -1, 55990, INT32_MIN, INT32_MAX}) {
    ASSERT_TRUE(key->WriteInteger(L"Number", value));
    EXPECT_EQ(key->ReadInteger(L"Number"), value);
  }
  for (const std::wstring value : {L"", L"http://intranet/", L"Učebna č. 3"}) {
    ASSERT_TRUE(key->WriteString(L"Text", value));
    EXPECT_EQ(key->ReadString(L"Text"), value);
  }
  EXPECT_TRUE(key->ValueExists(L"Text"));
  EXPECT_FALSE(key->ValueExists(L"Missing"));
}

// ReadInteger is expected to succeed only for a REG_DWORD of exactly four bytes, and ReadString
// only for REG_SZ or REG_EXPAND_SZ; the other types, sizes and the missing name read as nullopt.
TEST(RegistryKey, ReadsOnlyTheMatchingType) {
  ScratchKey scratch;
  auto key = RegistryKey::Create(HKEY_CURRENT_USER, scratch.Path(), KEY_QUERY_VALUE | KEY_SET_VALUE);
  ASSERT_TRUE(key);
  const HKEY h = key->Handle();
  const DWORD dword = 123;
  const ULONGLONG qword = 123;
  const wchar_t text[] = L"123";
  const wchar_t expandable[] = L"%SystemRoot%\\x";
  const wchar_t unterminated[] = {L'a', L'b'};
  const wchar_t multi[] = L"a\0b\0";
  SetRaw(h, L"Dword", REG_DWORD, &dword, sizeof dword);
  SetRaw(h, L"Qword", REG_QWORD, &qword, sizeof qword);
  SetRaw(h, L"BinaryOfFour", REG_BINARY, &dword, sizeof dword);
  // Only the first two bytes are stored, a DWORD too short to read.
  SetRaw(h, L"ShortDword", REG_DWORD, &dword, 2);
  SetRaw(h, L"Sz", REG_SZ, text, sizeof text);
  SetRaw(h, L"ExpandSz", REG_EXPAND_SZ, expandable, sizeof expandable);
  // Four bytes with no closing NUL; the read still yields the two characters.
  SetRaw(h, L"Unterminated", REG_SZ, unterminated, sizeof unterminated);
  SetRaw(h, L"MultiSz", REG_MULTI_SZ, multi, sizeof multi);

  const std::pair<const wchar_t*, std::optional<std::int32_t>> integers[] = {
      {L"Dword", 123},       {L"Qword", std::nullopt},   {L"BinaryOfFour", std::nullopt}, {L"ShortDword", std::nullopt},
      {L"Sz", std::nullopt}, {L"Missing", std::nullopt},
  };
  for (const auto& [name, expected] : integers) EXPECT_EQ(key->ReadInteger(name), expected) << name;

  const std::pair<const wchar_t*, std::optional<std::wstring>> strings[] = {
      {L"Sz", L"123"},          {L"ExpandSz", L"%SystemRoot%\\x"},  // as stored, not expanded
      {L"Unterminated", L"ab"}, {L"MultiSz", std::nullopt},        {L"Dword", std::nullopt}, {L"Missing", std::nullopt},
  };
  for (const auto& [name, expected] : strings) EXPECT_EQ(key->ReadString(name), expected) << name;
}

TEST(RegistryKey, MovingHandsOverTheHandle) {
  ScratchKey scratch;
  auto created = RegistryKey::Create(HKEY_CURRENT_USER, scratch.Path(), KEY_QUERY_VALUE | KEY_SET_VALUE);
  ASSERT_TRUE(created);
  const HKEY handle = created->Handle();
  RegistryKey moved = std::move(*created);
  // The moved-from object is left with a null handle.
  EXPECT_EQ(created->Handle(), nullptr);
  EXPECT_EQ(moved.Handle(), handle);
  EXPECT_TRUE(moved.WriteInteger(L"Classroom", 3));

  auto other = RegistryKey::Open(HKEY_CURRENT_USER, scratch.Path(), KEY_QUERY_VALUE);
  ASSERT_TRUE(other);
  // Move assignment puts other's handle into moved, which then reads through it.
  moved = std::move(*other);
  EXPECT_EQ(moved.ReadInteger(L"Classroom"), 3);
}

}  // namespace
