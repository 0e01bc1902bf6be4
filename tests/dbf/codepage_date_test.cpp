#include "dbf/codepage.h"
#include "dbf/date.h"

#include <gtest/gtest.h>

namespace cp = dbf::cp1252;

TEST(Codepage, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const auto back = cp::fromUtf8(cp::toUtf8(all));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
}

TEST(Codepage, SpanishAndWindowsSpecificCharacters) {
  struct Case {
    const char* utf8;
    std::string bytes;
  } cases[] = {
      {"Onomástico", "Onom\xE1stico"},
      {"Peña Ñandú", "Pe\xF1" "a \xD1" "and\xFA"},
      {"€ “x” …", "\x80 \x93x\x94 \x85"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp::fromUtf8(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(cp::toUtf8(c.bytes), c.utf8);
    EXPECT_EQ(cp::length(c.utf8), c.bytes.size());
  }
}

TEST(Codepage, RefusesTextWithoutAWindows1252Form) {
  for (const char* s : {"漢字", "emoji 😀", "Ā", "\xC3", "\xC0\x80", "\xED\xA0\x80"}) {
    EXPECT_FALSE(cp::fromUtf8(s)) << s;
    EXPECT_FALSE(cp::length(s)) << s;
  }
}

TEST(Date, DtosAndBack) {
  const auto d = dbf::Date::fromYmd(2026, 3, 9);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->dtos(), "20260309");
  EXPECT_EQ(dbf::Date::fromDtos("20260309"), d);
  EXPECT_EQ(dbf::Date().dtos(), "        ");
  EXPECT_TRUE(dbf::Date::fromDtos("        ")->empty());
  EXPECT_TRUE(dbf::Date::fromDtos("00000000")->empty());
  for (const char* bad : {"20260230", "2026013", "2026-1-1", "20261301", "abcdefgh"})
    EXPECT_FALSE(dbf::Date::fromDtos(bad)) << bad;
}

TEST(Date, GregorianLeapYearsAndArithmetic) {
  EXPECT_EQ(dbf::daysInMonth(2000, 2), 29);
  EXPECT_EQ(dbf::daysInMonth(2004, 2), 29);
  EXPECT_EQ(dbf::daysInMonth(1900, 2), 28);
  EXPECT_EQ(dbf::daysInMonth(2100, 2), 28);
  EXPECT_EQ(dbf::daysInMonth(2026, 2), 28);
  EXPECT_FALSE(dbf::Date::fromYmd(2026, 2, 29));

  const auto d = *dbf::Date::fromYmd(2024, 2, 28);
  EXPECT_EQ(d.addDays(1), dbf::Date::fromYmd(2024, 2, 29));
  EXPECT_EQ(d.addDays(2), dbf::Date::fromYmd(2024, 3, 1));
  EXPECT_EQ(dbf::Date::fromDays(0), dbf::Date::fromYmd(1970, 1, 1));
  EXPECT_EQ(dbf::Date::fromYmd(1969, 12, 31)->days(), -1);
  EXPECT_EQ(dbf::Date::fromYmd(2026, 12, 17)->weekday(), 4); // a Thursday
  EXPECT_EQ(dbf::Date::fromYmd(1950, 1, 1)->weekday(), 0);   // a Sunday
  EXPECT_EQ(dbf::Date().weekday(), -1);
  EXPECT_LT(dbf::Date(), *dbf::Date::fromYmd(1, 1, 1));
}
