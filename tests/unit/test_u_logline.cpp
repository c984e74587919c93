/*
 * Checks that SetupLogLine writes the time as year-month-day hours:minutes:seconds, then a blank,
 * then the text. Each run of CR and LF is folded into one blank, and trailing ones are dropped.
 */
#include <gtest/gtest.h>

#include "setup/u_logline.h"

namespace {

TEST(SetupLogLine, TimeThenTheTextOnOneLine) {
  const LogTime time{2026, 1, 2, 3, 4, 5};
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"Copying a to b", L"2026-01-02 03:04:05 Copying a to b"},
      {L"Installation completed\r\n\r\nIf you use a firewall\r\n\r\n",
       L"2026-01-02 03:04:05 Installation completed If you use a firewall"},
      {L"one\ntwo\rthree", L"2026-01-02 03:04:05 one two three"},
      {L"", L"2026-01-02 03:04:05"},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(SetupLogLine(time, text), line);
}

}  // namespace
