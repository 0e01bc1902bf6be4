/*
 * Tests the rules of a work schedule: rest days as text, the hours of a day and a week worked out
 * from clock times, and the record that stores them. The parts build on each other, since
 * weekHours takes the day times together with the rest days and its result goes into the record.
 * Rest days are indexed from Sunday, but the days of a week and their hours from Monday.
 */
#include "schedules/schedule.h"

#include "datastore/schema.h"
#include "datastore/timerules.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using schedules::DayTimes;
using schedules::RestDays;

// Takes positions 0 (Sunday) to 6 (Saturday). The braces start the array as all false, so days not
// named are working days.
RestDays restOn(std::initializer_list<int> sundayFirst) {
  RestDays r{};
  for (int d : sundayFirst) r[static_cast<std::size_t>(d)] = true;
  return r;
}

TEST(RestDays, TextsInTheirFixedOrderAndBack) {
  EXPECT_EQ(schedules::restDaysText(restOn({})), "");
  // The order of the text is fixed, whatever order the days are given in: Sunday comes first and
  // Saturday last.
  EXPECT_EQ(schedules::restDaysText(restOn({6, 0})), "DO_SA_");
  EXPECT_EQ(schedules::restDaysText(restOn({1, 3, 5})), "LU_MI_VI_");
  EXPECT_EQ(schedules::restDaysOf("DO_SA_"), restOn({0, 6}));
  EXPECT_EQ(schedules::restDaysOf("xxMA_yy"), restOn({2})); // a token anywhere counts
  EXPECT_EQ(schedules::restDaysOf(""), restOn({}));
  // Seven tokens need 21 characters; the field holds 20, which would lose
  // Saturday's underscore and make it a working day again.
  const RestDays all = restOn({0, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(schedules::restDaysText(all).size(), 21u);
  EXPECT_FALSE(schedules::restDaysFit(all));
  EXPECT_TRUE(schedules::restDaysFit(restOn({0, 1, 2, 3, 4, 5})));
  // Cut to 20 characters the text ends in "SA", which no longer matches the token "SA_".
  EXPECT_FALSE(schedules::restDaysOf(schedules::restDaysText(all).substr(0, 20))[6]);
}

TEST(DayHours, PairsTheFourTimesOrEntryToExitWithoutAMealBreak) {
  const std::vector<std::pair<DayTimes, std::string>> cases = {
      {{"08:00", "13:00", "14:00", "17:00"}, "08:00"},
      {{"08:00", "00:00", "00:00", "17:00"}, "09:00"}, // no meal break
      {{"08:00", "", "", "17:00"}, "09:00"},
      {{"08:00", "00:00", "14:00", "17:00"}, "**:**"}, // one meal time left empty
      {{"22:00", "02:00", "03:00", "06:00"}, "07:00"}, // across midnight
      {{"00:00", "00:00", "00:00", "00:00"}, "00:00"},
  };
  for (const auto& [day, expected] : cases)
    EXPECT_EQ(schedules::dayHours(day), expected) << day.entry << " " << day.mealOut << " " << day.mealIn << " " << day.exit;
}

TEST(DayHours, WeekAndWeeklyTotal) {
  std::array<DayTimes, 7> week;
  week.fill({"08:00", "13:00", "14:00", "17:00"});
  // Saturday and Sunday are 6 and 0 in the rest days but the last two places in the hours, because
  // the result starts on Monday.
  const auto hours = schedules::weekHours(week, restOn({0, 6}));
  EXPECT_EQ(hours, (std::array<std::string, 7>{"08:00", "08:00", "08:00", "08:00", "08:00", "00:00", "00:00"}));
  EXPECT_EQ(schedules::weeklyTotal(hours), "40:00");
  // 07:45 + 07:45 + 00:30 = 16:00; a day that does not pair adds nothing.
  EXPECT_EQ(schedules::weeklyTotal({"07:45", "07:45", "**:**", "00:30", "00:00", "00:00", "00:00"}), "16:00");
  // Six times 15:00 plus 10:30 is 100:30. Three digits do not fit the hours, so they become
  // asterisks while the minutes stay.
  EXPECT_EQ(schedules::weeklyTotal({"15:00", "15:00", "15:00", "15:00", "15:00", "15:00", "10:30"}), "**:30");
  EXPECT_EQ(schedules::weeklyTotal({"14:00", "14:00", "14:00", "14:00", "14:00", "14:00", "14:59"}), "98:59");
}

TEST(ScheduleRecord, WritesAndReadsBackEveryFieldItOwns) {
  testsupport::TempDir dir;
  datastore::createTable(datastore::tableDef("horario"), dir.path());
  schedules::Schedule s;
  s.code = "V1";
  s.type = 'V';
  s.general = {"08:00", "13:00", "14:00", "17:00"};
  s.tolerance = "08:10";
  s.lateForAbsent = "09:00";
  s.cutOff = "05:00";
  s.rest = "DO_";
  // A different entry time per day lets the check on week[3] notice a day stored in another's
  // place.
  for (std::size_t d = 0; d < 7; ++d) s.week[d] = {"0" + std::to_string(d) + ":00", "12:00", "13:00", "18:00"};
  s.hours = schedules::weekHours(s.week, schedules::restDaysOf(s.rest));
  {
    // The scope ends the exclusive handle before loadSchedules opens the same file.
    dbf::Table t = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
    t.append();
    t.setText("INGRESO2", "07:07"); // not the editor's: left alone
    schedules::writeSchedule(t, s, true);
  }
  const auto all = schedules::loadSchedules(dir.path());
  ASSERT_EQ(all.size(), 1u);
  const auto& r = all[0];
  EXPECT_EQ(r.code, "V1");
  EXPECT_EQ(r.type, 'V');
  EXPECT_EQ(r.general.exit, "17:00");
  EXPECT_EQ(r.tolerance, "08:10");
  EXPECT_EQ(r.lateForAbsent, "09:00");
  EXPECT_EQ(r.cutOff, "05:00");
  EXPECT_EQ(r.rest, "DO_");
  EXPECT_EQ(r.week[3].entry, "03:00");
  EXPECT_EQ(r.week[6].exit, "18:00");
  // Compared with the computed value, so this checks storage and not the arithmetic.
  EXPECT_EQ(r.hours[0], s.hours[0]);
  EXPECT_EQ(r.hours[6], "00:00"); // Sunday rests
  dbf::Table t = dbf::Table::open(dir / "horario.dbf", dbf::shared());
  EXPECT_EQ(t.text("INGRESO2"), "07:07");
}

} // namespace
