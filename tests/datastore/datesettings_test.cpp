/*
 * Checks how dates turn into text and back under the shared date settings. The fixture copies
 * those settings before a test and restores them afterwards, so tests can change them in place.
 */
#include "datastore/datesettings.h"

#include <gtest/gtest.h>

using datastore::dateSettings;

namespace {

class DateSettingsTest : public ::testing::Test {
protected:
  datastore::DateSettings saved = dateSettings();
  void TearDown() override { dateSettings() = saved; }
};

dbf::Date ymd(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

} // namespace

TEST_F(DateSettingsTest, TheProgramStartsWithDayMonthYearAndTheCentury) {
  dateSettings() = {};
  EXPECT_EQ(datastore::dateToText(ymd(2026, 3, 9)), "03/09/26"); // before the start sets them
  datastore::setDayMonthYearWithCentury();
  EXPECT_EQ(datastore::dateToText(ymd(2026, 3, 9)), "09/03/2026");
  EXPECT_EQ(datastore::dateToText(dbf::Date()), "          ");
  EXPECT_EQ(datastore::textToDate("09/03/2026"), ymd(2026, 3, 9));
  EXPECT_EQ(datastore::textToDate("9-3-2026"), ymd(2026, 3, 9));
  EXPECT_EQ(datastore::textToDate("  /  /    "), dbf::Date());
  // A day February lacks, a missing year, letters, month 13 and a fourth part give no date,
  // whereas the blank text above gives the empty date.
  for (const char* bad : {"31/02/2026", "09/03", "aa/03/2026", "09/13/2026", "1/2/3/4"})
    EXPECT_FALSE(datastore::textToDate(bad)) << bad;
}

TEST_F(DateSettingsTest, TwoDigitYearsFollowTheEpoch) {
  datastore::setDayMonthYearWithCentury();
  struct Case {
    int epoch;
    const char* text;
    int year;
  } cases[] = {{1900, "01/01/49", 1949}, {1900, "01/01/50", 1950}, {1950, "01/01/49", 2049},
               {1950, "01/01/50", 1950}, {1980, "01/01/79", 2079}, {1980, "01/01/80", 1980}};
  for (const auto& c : cases) {
    // A two-digit year falls in the hundred years starting at the epoch: with 1950, 49 becomes
    // 2049 because 1949 is too early, and 50 stays 1950.
    dateSettings().epoch = c.epoch;
    EXPECT_EQ(datastore::textToDate(c.text), ymd(c.year, 1, 1)) << c.epoch << " " << c.text;
  }
}
