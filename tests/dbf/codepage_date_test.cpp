/*
 * Checks the conversions between UTF-8 and Windows-1252, the calendar arithmetic of dbf::Date, and
 * the fitting of text to fixed-width fields. Conversions and date parsing return optionals, so
 * refused input is told apart from a valid but empty result. The tests share no state; the longest
 * walks the whole date range against a calendar kept by hand.
 */
#include "dbf/codepage.h"
#include "dbf/date.h"
#include "dbf/text.h"

#include <gtest/gtest.h>

namespace cp = dbf::cp1252;

// Windows-1252 leaves five byte values unassigned, 0x81 among them; they too must come back
// unchanged.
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
    // Some literals are split because a hex escape takes in every hex digit after it: "\xF1a"
    // would be read as one escape.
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
    // Length counts Windows-1252 bytes: "Peña Ñandú" is 10, though its UTF-8 form takes 13.
    EXPECT_EQ(cp::length(c.utf8), c.bytes.size());
  }
}

TEST(Codepage, RefusesTextWithoutAWindows1252Form) {
  // The last three are malformed UTF-8: a cut-off sequence, an overlong zero and a surrogate. One
  // bad character refuses the whole text, "emoji " included.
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
  // The optional holds an empty date here, whereas the malformed texts below give no value at all.
  EXPECT_TRUE(dbf::Date::fromDtos("        ")->empty());
  EXPECT_TRUE(dbf::Date::fromDtos("00000000")->empty());
  for (const char* bad : {"20260230", "2026013", "2026-1-1", "20261301", "abcdefgh"})
    EXPECT_FALSE(dbf::Date::fromDtos(bad)) << bad;
}

TEST(Date, GregorianLeapYearsAndArithmetic) {
  EXPECT_EQ(dbf::daysInMonth(2000, 2), 29);
  EXPECT_EQ(dbf::daysInMonth(2004, 2), 29);
  // Century years are leap only when divisible by 400, so 2000 has a 29 February and 1900 does
  // not.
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

TEST(Date, EveryDayOfTheRangeFollowsTheOneBefore) {
  // From 0001-01-01 to 9999-12-31: each day is the day before plus one, its
  // parts walk the calendar by hand, and its weekday moves on by one.
  dbf::Date before = *dbf::Date::fromYmd(1, 1, 1);
  EXPECT_EQ(before.days(), -719162);
  EXPECT_EQ(before.weekday(), 1); // a Monday
  int y = 1, m = 1, d = 1;
  for (long n = before.days() + 1; n <= dbf::Date::fromYmd(9999, 12, 31)->days(); ++n) {
    // Carries by hand: after 2026-02-28, d becomes 29, exceeds 28, and the date turns to 1 March.
    if (++d > dbf::daysInMonth(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
    const dbf::Date day = dbf::Date::fromDays(n);
    // ASSERT stops at the first wrong day; EXPECT could report millions.
    ASSERT_EQ(day, dbf::Date::fromYmd(y, m, d)) << n;
    ASSERT_EQ(day.days(), n);
    ASSERT_EQ(day.weekday(), (before.weekday() + 1) % 7) << day.dtos();
    ASSERT_LT(before.dtos(), day.dtos());
    before = day;
  }
  EXPECT_EQ(y, 9999);
}

namespace {

TEST(StoredText, IsFittedToItsFieldByCharactersNeverSplittingOne) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* want;
  };
  // Widths count characters, so a fitted text may hold more bytes than its width.
  const Case cases[] = {
      {"ABC", 5, "ABC  "},       {"ABCDEF", 3, "ABC"},     {"", 2, "  "},
      {"\xC3\x91" "ANDU", 3, "\xC3\x91" "AN"}, // Ñ is one character of two bytes
      {"PE\xC3\x91" "A", 3, "PE\xC3\x91"},     {"PE\xC3\x91", 4, "PE\xC3\x91 "},
      {"AB", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dbf::fitted(c.text, c.width), c.want) << c.text << " " << c.width;
}

TEST(StoredText, ANumberIsDigitsAloneAndNotEmpty) {
  EXPECT_TRUE(dbf::allDigits("0"));
  EXPECT_TRUE(dbf::allDigits("00000007"));
  for (const char* no : {"", " 7", "7 ", "12a", "-1", "Ù£"}) EXPECT_FALSE(dbf::allDigits(no)) << no;
}

} // namespace
