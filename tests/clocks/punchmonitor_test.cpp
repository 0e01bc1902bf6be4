/*
 * Holds the punch monitor's text rules in place: which ids become an eight-digit personnel code,
 * how dates and times are padded, and what the code column shows for an unidentified user.
 */
#include "clocks/punchmonitor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using clocks::personnelCode;

TEST(PunchMonitor, OnlyIdsOfOneToEightDigitsNameAPersonnelCode) {
  // Blanks around an id are trimmed, one inside it refuses it, and 123456789 is refused rather
  // than cut to eight digits.
  const struct {
    const char* id;
    std::optional<std::string> code;
  } cases[] = {
      {"7", "00000007"},     {"0007", "00000007"},        {"12345678", "12345678"},    {" 12 ", "00000012"},
      {"0", "00000000"},     {"123456789", std::nullopt}, {"912345678", std::nullopt}, {"A7", std::nullopt},
      {"7A", std::nullopt},  {"-7", std::nullopt},        {"1 2", std::nullopt},       {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(personnelCode(c.id), c.code) << "id [" << c.id << "]";
}

TEST(PunchMonitor, DateAndTimeTextsAreZeroPadded) {
  EXPECT_EQ(clocks::punchDateText(2026, 3, 2), "02-03-2026");
  EXPECT_EQ(clocks::punchDateText(999, 12, 31), "31-12-0999");
  EXPECT_EQ(clocks::punchTimeText(0, 0, 5), "00:00:05");
  EXPECT_EQ(clocks::punchTimeText(23, 59, 59), "23:59:59");
}

TEST(PunchMonitor, TheCodeColumnPadsKnownIdsAndShowsOthersAsSent) {
  clocks::MonitoredPunch p;
  p.textIds = true;
  p.verify = 1;
  // The width pads but does not cut: 7 in five places gives 00007, while 1234567 keeps its seven
  // digits. Ids with letters are not padded.
  const struct {
    const char* id;
    std::size_t width;
    const char* code;
  } cases[] = {
      {"7", 8, "00000007"},          {"7", 5, "00007"}, {"1234567", 5, "1234567"},
      {"123456789", 8, "123456789"}, {"A7", 8, "A7"},   {"A7", 5, "A7"},
  };
  for (const auto& c : cases) {
    p.id = c.id;
    const auto row = clocks::monitorRow(p, clocks::unidentified(), c.width);
    EXPECT_EQ(row.code, c.code) << c.id << " in " << c.width;
    EXPECT_EQ(row.dni, " xxxxxxx ");
    EXPECT_EQ(row.name, "No Identificado ");
  }
}

} // namespace
