/*
 * Checks the holiday lookups, and the day counts that depend on them, against a small feriado
 * table in a temporary folder. The fixture builds the table and its index, then makes that folder
 * the working folder, where FFERIADO and a default HolidayCache look. FFERIADO reflects the table
 * as it stands at the call, while a cache answers from its last reading, so the tests compare the
 * two around changes. The FDIAINI tests need no table but do change the shared date settings.
 */
#include "datastore/holidays.h"

#include "datastore/datesettings.h"
#include "datastore/schema.h"
#include "dbf/areas.h"
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

using namespace datastore;

namespace {

dbf::Date ymd(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

// The holidays every test starts from. 1 January 2026 is a Thursday, 9 March
// a Monday, 15 March a Sunday.
const dbf::Date kHolidays[] = {ymd(2026, 1, 1), ymd(2026, 3, 9), ymd(2026, 3, 15), ymd(2026, 5, 1),
                               ymd(2026, 7, 28)};

class HolidayTable : public ::testing::Test {
protected:
  void SetUp() override {
    // The working folder outlives the fixture, so the old one is kept for TearDown; otherwise
    // later tests would look in a temporary folder that is gone.
    previous_ = dbf::workingFolder();
    createTable(tableDef("feriado"), dir_.path());
    {
      // The inner block ends this exclusive open before the tests open the table again.
      dbf::Table t = dbf::Table::open(dir_ / "feriado", dbf::exclusive());
      for (const dbf::Date d : kHolidays) {
        t.append();
        t.setDate("FECHA", d);
        t.setText("TIPO", "Feriado");
      }
      buildStandardIndexes(t, tableDef("feriado"));
    }
    dbf::setWorkingFolder(dir_.path());
  }

  void TearDown() override { dbf::setWorkingFolder(previous_); }

  void addHoliday(dbf::Date d) {
    dbf::Table t = dbf::Table::open(dir_ / "feriado", dbf::shared());
    // With iferiado attached before the append, the new date enters the index as well as the
    // table.
    t.setIndexes({dir_ / "iferiado"});
    t.append();
    t.setDate("FECHA", d);
  }

  void deleteHoliday(dbf::Date d) {
    dbf::Table t = dbf::Table::open(dir_ / "feriado", dbf::shared());
    t.setIndexes({dir_ / "iferiado"});
    // A failed assertion here returns from this helper only; the calling test carries on.
    ASSERT_TRUE(t.seek(d.dtos()));
    t.deleteRecord();
  }

  // Looks for the alias among the open areas, so a test can tell whether a lookup closed the table
  // it opened.
  bool holidayTableOpen() const {
    for (const auto& area : dbf::openAreas())
      if (area.state.alias == "feriado") return true;
    return false;
  }

  testsupport::TempDir dir_;
  std::filesystem::path previous_;
};

} // namespace

TEST_F(HolidayTable, FeriadoFindsExactlyTheDatesOfTheTable) {
  // Besides the holidays, the cases take days next to them, the same day in another year (1 May
  // 2027) and the empty date.
  struct Case {
    dbf::Date date;
    bool holiday;
  } cases[] = {
      {ymd(2026, 1, 1), true},    {ymd(2025, 12, 31), false}, {ymd(2026, 1, 2), false},
      {ymd(2026, 3, 9), true},    {ymd(2026, 3, 10), false},  {ymd(2026, 3, 15), true},
      {ymd(2026, 5, 1), true},    {ymd(2027, 5, 1), false},   {ymd(2026, 7, 28), true},
      {ymd(2026, 7, 29), false},  {ymd(2026, 12, 25), false}, {dbf::Date(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.dtos());
    EXPECT_EQ(FFERIADO(c.date), c.holiday);
    EXPECT_FALSE(holidayTableOpen());
  }
}

TEST_F(HolidayTable, FeriadoSeesEachChangeOfTheTable) {
  const dbf::Date added = ymd(2026, 12, 8);
  // Asking before the row exists makes an answer remembered from this call show up as a failure
  // after the append.
  EXPECT_FALSE(FFERIADO(added));
  addHoliday(added);
  EXPECT_TRUE(FFERIADO(added));
}

TEST_F(HolidayTable, MissingTableIsAFailedOpen) {
  // Only the table file goes; the index stays, and the open still has to fail with NotFound.
  std::filesystem::remove(dir_ / "feriado.dbf");
  try {
    FFERIADO(ymd(2026, 1, 1));
    FAIL() << "no error";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::NotFound);
  }
  EXPECT_THROW(HolidayCache{}, dbf::Error);
}

TEST_F(HolidayTable, CacheAnswersAsFeriadoForEveryDay) {
  const HolidayCache cache;
  EXPECT_EQ(cache.size(), std::size(kHolidays));
  EXPECT_FALSE(holidayTableOpen());
  int holidays = 0;
  // The span reaches a month past 2026 on both sides, so the count of 5 also shows that no holiday
  // repeats in a neighbouring year.
  for (dbf::Date d = ymd(2025, 12, 1); d <= ymd(2027, 1, 31); d = d.addDays(1)) {
    SCOPED_TRACE(d.dtos());
    EXPECT_EQ(cache.contains(d), FFERIADO(d));
    if (cache.contains(d)) ++holidays;
  }
  EXPECT_EQ(holidays, 5);
  EXPECT_FALSE(cache.contains(dbf::Date()));
}

TEST_F(HolidayTable, CacheAgreesWithFeriadoOnDeletedRows) {
  deleteHoliday(ymd(2026, 3, 9));
  for (const bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    // The setting must be in place before the cache is built, since the cache reads the rows then.
    // A deleted row still counts as a holiday while deleted rows are shown.
    testsupport::HideDeleted scoped(hide);
    const HolidayCache cache;
    EXPECT_EQ(cache.contains(ymd(2026, 3, 9)), FFERIADO(ymd(2026, 3, 9)));
    EXPECT_EQ(cache.contains(ymd(2026, 3, 9)), !hide);
    EXPECT_TRUE(cache.contains(ymd(2026, 3, 15)));
  }
}

TEST_F(HolidayTable, CacheKeepsItsReadingUntilRefreshed) {
  HolidayCache cache;
  const dbf::Date added = ymd(2026, 12, 8);
  addHoliday(added);
  EXPECT_FALSE(cache.contains(added));
  cache.refresh();
  EXPECT_TRUE(cache.contains(added));
  EXPECT_EQ(cache.size(), std::size(kHolidays) + 1);

  // Answers come from memory: the table is no longer needed.
  std::filesystem::remove(dir_ / "feriado.dbf");
  EXPECT_TRUE(cache.contains(ymd(2026, 7, 28)));
  // A refresh has to read the table again, so it fails where the lookup above still succeeds.
  EXPECT_THROW(cache.refresh(), dbf::Error);
}

TEST_F(HolidayTable, CacheReadsTheFolderItWasGiven) {
  testsupport::TempDir other;
  createTable(tableDef("feriado"), other.path());
  {
    dbf::Table t = dbf::Table::open(other / "feriado", dbf::exclusive());
    t.append();
    t.setDate("FECHA", ymd(2030, 6, 24));
    buildStandardIndexes(t, tableDef("feriado"));
  }
  // The working folder is still the fixture's, so finding 1 January 2026 here would mean the cache
  // had read the wrong table.
  const HolidayCache cache(other.path());
  EXPECT_EQ(cache.size(), 1U);
  EXPECT_TRUE(cache.contains(ymd(2030, 6, 24)));
  EXPECT_FALSE(cache.contains(ymd(2026, 1, 1)));
}

// March 2026 runs from Sunday 1 to Tuesday 31: five Sundays, four Saturdays.
TEST_F(HolidayTable, DiaslabCountsEachFreeDayOnce) {
  // The count is the days of the month less the rest days and the holidays, a day that is both
  // taken off once. For March with DO_, 31 less five Sundays is 26, and only Monday 9 comes off as
  // a holiday, giving 25. With SA_DO_ it is 31 - 9 - 1 = 21.
  struct Case {
    dbf::Date date;
    const char* rest;
    int working;
  } cases[] = {
      {ymd(2026, 3, 20), "", 29},       // the two holidays
      {ymd(2026, 3, 20), "DO_", 25},    // 15 March is both
      {ymd(2026, 3, 1), "SA_DO_", 21},  // any day of the month gives the month
      {ymd(2026, 3, 31), "do_sa_", 21}, // tokens in any order and case
      {ymd(2026, 3, 5), "DO", 29},      // a token without its third character
      {ymd(2026, 1, 10), "JU_", 26},    // 1 January is a Thursday and a holiday
      {ymd(2026, 1, 10), "LU_MA_MI_JU_VI_SA_DO_", 0},
      {ymd(2026, 2, 14), "DO_", 24},    // four Sundays
      {ymd(2000, 2, 1), "", 29},        // Gregorian leap year
      {ymd(2100, 2, 1), "", 28},
      {ymd(2026, 4, 1), "", 30},
      {ymd(2026, 5, 1), "", 30},
      {dbf::Date(), "DO_", 0},
  };
  const HolidayCache cache;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.dtos() + " " + c.rest);
    EXPECT_EQ(FDIASLAB(c.date, c.rest), c.working);
    // The form that takes a cache must give the same count as the one without.
    EXPECT_EQ(FDIASLAB(c.date, c.rest, cache), c.working);
  }
}

// Weekdays run from 0 for Sunday to 6 for Saturday, and text that is no month-first date gives -1.
TEST(HolidayWeekday, DiainiReadsMonthFirst) {
  struct Case {
    const char* text;
    int weekday;
  } cases[] = {
      {"03/08/2026", 0}, // 8 March 2026, a Sunday
      {"08/03/2026", 1}, // 3 August 2026, a Monday
      {"12/31/2026", 4}, {"01/01/2000", 6}, {"02/29/2000", 2},
      {"13/01/2026", -1}, {"02/30/2026", -1}, {"", -1}, {"  /  /    ", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Day-first settings before each call show that FDIAINI does not follow them: 13/01/2026 would
    // be 13 January under them, yet the result is -1.
    setDayMonthYearWithCentury();
    EXPECT_EQ(FDIAINI(c.text), c.weekday);
  }
}

TEST(HolidayWeekday, DiainiLeavesTheDateSettingsOfTheWeekdayRoutines) {
  for (const bool dayFirst : {false, true}) {
    SCOPED_TRACE(dayFirst);
    // Century off and epoch 1900 differ from what is expected after the call, so those values can
    // only come from FDIAINI itself.
    dateSettings() = DateSettings{dayFirst, false, 1900};
    EXPECT_EQ(FDIAINI("03/08/2026"), 0);
    EXPECT_TRUE(dateSettings().dayFirst);
    EXPECT_TRUE(dateSettings().century);
    EXPECT_EQ(dateSettings().epoch, 1950);
    EXPECT_EQ(dateToText(ymd(2026, 3, 8)), "08/03/2026");
  }
  setDayMonthYearWithCentury();
}
