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

TEST(SetupNotice, TokenIsTheTickCountHalvedAndCheckValueFollowsIt) {
  EXPECT_EQ(NoticeToken(0), 0u);
  EXPECT_EQ(NoticeToken(2001), 1000u);
  EXPECT_EQ(NoticeToken(0xFFFFFFFFu), 2147483647u);  // the tick count wraps, the token stays below 2^31
  const std::pair<std::uint32_t, std::int32_t> cases[] = {
      {0, 0}, {1, 2147483632}, {1000, 2147468647}, {2147483647u, 0}, {2147483646u, 15},
  };
  for (const auto& [token, check] : cases) EXPECT_EQ(NoticeCheckValue(token), check) << token;
}

}  // namespace
