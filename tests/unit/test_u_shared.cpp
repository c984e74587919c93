#include <gtest/gtest.h>

#include <set>

#include "shared/u_shared.h"

namespace {

TEST(ClassroomPort, PortTable) {
  const std::pair<long long, int> cases[] = {
      {0, 55000}, {1, 55010}, {12, 55120}, {99, 55990}, {100, 55000}, {-1, 55000}, {1LL << 40, 55000},
  };
  for (const auto& [classroom, port] : cases) EXPECT_EQ(ClassroomPort(classroom), port) << classroom;
}

TEST(ClassroomPort, DefaultPortBeforeAnyClassroomIsRead) { EXPECT_EQ(Port, 55000); }

TEST(RandomKeyText, EightUpperCaseHexDigitsAndFreshEachTime) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 200; ++i) {
    const std::wstring key = RandomKeyText();
    ASSERT_EQ(key.size(), 8u);
    for (wchar_t c : key) EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')) << key;
    seen.insert(key);
  }
  EXPECT_GT(seen.size(), 195u);
}

}  // namespace
