/*
 * Tests roster programming from day lists in memory to the tables on disk. Blank day lists are
 * given times, applied per person to the work table temptareo.dbf, consolidated into the roster
 * table tareos.dbf and laid out as a report grid. The fixture gives a test its own temporary
 * folder with indexed tables and three persons, and its helper reads the tables back from disk
 * rather than asking RosterWork. The tests call rebuild first, because it sets up the work table
 * for a period that the later steps read and change.
 */
#include "schedules/rosters.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using schedules::RosterDay;
using schedules::RosterGrid;
using schedules::RosterWork;

// The defaults make day(17) mean 17 December 2026. The result of fromYmd is dereferenced
// unchecked, so pass real calendar dates.
dbf::Date day(int d, int m = 12, int y = 2026) { return *dbf::Date::fromYmd(y, m, d); }

TEST(RosterDays, BlankDaysWeekdaysAndWorkingTime) {
  // Both ends count, also across a month's end: 30 November, 1 December and 2 December.
  const auto days = schedules::blankDays(day(30, 11), day(2));
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].date, day(30, 11));
  EXPECT_TRUE(days[2].blank());
  EXPECT_EQ(schedules::weekdayShort(day(17)), "Jue");
  EXPECT_EQ(schedules::weekdayShort(day(20)), "Dom");
  // A period that ends before it starts gives an empty list, not an error.
  EXPECT_TRUE(schedules::blankDays(day(2), day(1)).empty());
  // One minute is enough to count as working time. A zero total, the **:** of times that do not
  // pair and an empty text are not.
  for (const auto& [hours, working] : std::vector<std::pair<std::string, bool>>{
           {"08:00", true}, {"00:01", true}, {"00:00", false}, {"**:**", false}, {"", false}})
    EXPECT_EQ(schedules::hasWorkingTime(hours), working) << hours;
}

TEST(RosterDays, TimesGoToTheChosenRowsOnlyWhenTheyGiveWorkingTime) {
  auto days = schedules::blankDays(day(1), day(5));
  // The numbers in braces are zero-based positions in the list, so {1, 3} means 2 and 4 December.
  // The times pair to 5 + 3 = 8 hours.
  EXPECT_TRUE(schedules::assignTimes(days, {1, 3}, {"08:00", "13:00", "14:00", "17:00"}, "D1"));
  EXPECT_EQ(days[1].hours, "08:00");
  EXPECT_EQ(days[3].schedule, "D1");
  EXPECT_TRUE(days[2].blank());
  // A meal time left empty between entry and exit pairs to nothing.
  EXPECT_FALSE(schedules::assignTimes(days, {0}, {"08:00", "00:00", "14:00", "17:00"}, "**"));
  // A zero total is refused like an unpaired one. A refusal leaves the row as it was, which the
  // blank check on days[0] confirms.
  EXPECT_FALSE(schedules::assignTimes(days, {0}, {"00:00", "00:00", "00:00", "00:00"}, "**"));
  EXPECT_TRUE(days[0].blank());
  // Clearing takes the times but keeps the date, so positions in the list still match their days.
  schedules::clearDays(days, {1});
  EXPECT_TRUE(days[1].blank());
  EXPECT_EQ(days[1].date, day(2));
}

class Rosters : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // Initialised from dir.path(), so dir must stay declared above it: members are initialised in
  // order of declaration.
  RosterWork work{dir.path()};

  void SetUp() override {
    datastore::registerStandardIndexes();
    for (const char* t : {"tareos", "personal"}) {
      datastore::createTable(datastore::tableDef(t), dir.path());
      // The exclusive handle ends with each pass of the loop, which leaves the tables free to be
      // opened exclusively again below and in roster().
      dbf::Table table = dbf::Table::open(dir / (std::string(t) + ".dbf"), dbf::exclusive());
      datastore::buildStandardIndexes(table, datastore::tableDef(t));
    }
    dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    for (const auto& [code, name] : std::vector<std::pair<const char*, const char*>>{
             {"00000001", "ANA"}, {"00000002", "LUIS"}, {"00000003", "ROSA"}}) {
      p.append();
      p.setText("CODPERSON", code);
      p.setText("NOMPERSON", name);
    }
  }

  // Roster rows: person, date, hours, schedule, operator, mark.
  void roster(const std::vector<std::tuple<const char*, dbf::Date, const char*, const char*, bool>>& rows) {
    dbf::Table t = dbf::Table::open(dir / "tareos.dbf", dbf::exclusive());
    for (const auto& [code, date, hours, schedule, deleted] : rows) {
      t.append();
      t.setText("CODPERSON", code);
      t.setDate("FECHA", date);
      t.setText("HORAS", hours);
      t.setText("HORARIO", schedule);
      // A fixed operator on the stored rows shows later whether writing over a row keeps the
      // fields that programming does not own.
      t.setText("OPERADOR", "PEDRO");
      // Marks the row just appended; the record stays in the file, so readers have to skip it.
      if (deleted) t.deleteRecord();
    }
  }

  // person + date -> HORARIO|HORAS|ESTADO|OPERADOR of the live rows.
  std::map<std::string, std::string> table(const char* file) const {
    dbf::Table t = dbf::Table::open(dir / file, dbf::shared());
    std::map<std::string, std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (t.deleted()) continue;
      const std::string key = t.text("CODPERSON") + " " + t.date("FECHA").dtos();
      // A person has at most one live row per date. Without this check a second row would silently
      // replace the first in the map.
      EXPECT_EQ(out.count(key), 0u) << "two rows for " << key;
      std::string v;
      const char* sep = "";
      for (const char* f : {"HORARIO", "HORAS", "ESTADO", "OPERADOR"}) {
        // Padding is trimmed so that an empty field reads as nothing: a rest day comes out as
        // "|||".
        std::string x = t.text(f);
        while (!x.empty() && x.back() == ' ') x.pop_back();
        v += sep + x;
        sep = "|";
      }
      out[key] = v;
    }
    return out;
  }

  // December 2026 for one person: D1 up to the 14th, N2 nights from the 15th, and the Sundays (6,
  // 13, 20 and 27) left blank. Position d holds the date d + 1.
  static std::vector<RosterDay> month() {
    auto days = schedules::blankDays(day(1), day(31));
    for (int d = 0; d < 31; ++d) {
      const int weekday = days[static_cast<std::size_t>(d)].date.weekday();
      if (weekday == 0) continue; // Sundays rest
      if (d < 14)
        schedules::assignTimes(days, {d}, {"08:00", "13:00", "14:00", "17:00"}, "D1");
      else
        schedules::assignTimes(days, {d}, {"22:00", "02:00", "03:00", "06:00"}, "N2");
    }
    // With both meal times at 00:00 the day counts as one stretch, 10:00 to 15:30 = 05:30. It has
    // to follow the loop, which has already given position 9, the 10th, its D1 times.
    schedules::assignTimes(days, {9}, {"10:00", "00:00", "00:00", "15:30"}, "**"); // typed by hand
    return days;
  }
};

TEST_F(Rosters, TheWorkTableTakesTheLiveRowsOfThePeriod) {
  // Two of the five rows qualify: the 1st and the 31st, which also shows that both ends are
  // included. The others fall a day outside the period or are deleted.
  roster({{"00000001", day(30, 11), "08:00", "D1", false},
          {"00000001", day(1), "08:00", "D1", false},
          {"00000002", day(31), "07:00", "N2", false},
          {"00000002", day(15), "07:00", "N2", true},
          {"00000003", day(1, 1, 2027), "08:00", "D1", false}});
  work.rebuild(day(1), day(31));
  EXPECT_EQ(table("temptareo.dbf").size(), 2u);
  const auto range = work.range();
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, day(1));
  EXPECT_EQ(range->second, day(31));
  work.rebuild(day(2), day(1)); // a period that ends before it starts
  EXPECT_TRUE(table("temptareo.dbf").empty());
  // Without rows there is no range, so callers must test the result before using it.
  EXPECT_FALSE(work.range());
}

TEST_F(Rosters, TheWorkTableOfAPeriodHoldsWhatAFullScanOfYearsOfHistorySelects) {
  {
    // Three years of rows of five persons, in the order a roster table
    // fills: month by month, persons interleaved; some annulled, some
    // without a date, one person with two rows of a date, one code blank.
    dbf::Table t = dbf::Table::open(dir / "tareos.dbf", dbf::exclusive());
    const std::vector<std::string> codes{"00000001", "00000002", "00000010", "A1", ""};
    int serial = 0;
    for (dbf::Date d = day(1, 1, 2024); d <= day(31, 12, 2026); d = d.addDays(1))
      for (const auto& code : codes) {
        // The serial number runs on from day to day over five codes, so the skipped third moves
        // from person to person.
        if (++serial % 3 == 0) continue; // not everyone has every day
        t.append();
        t.setText("CODPERSON", code);
        if (serial % 97 != 0) t.setDate("FECHA", d);
        t.setText("HORAS", std::to_string(serial % 10) + "0:00");
        t.setText("OPERADOR", std::to_string(serial));
        // The mark is set before the doubled row is appended, so the second A1 row of a 15th stays
        // live whatever happens to the first.
        if (serial % 11 == 0) t.deleteRecord();
        if (code == "A1" && d.day() == 15) {
          t.append();
          t.setText("CODPERSON", code);
          t.setDate("FECHA", d);
          t.setText("OPERADOR", "TWICE");
        }
      }
  }
  // The reference answer: a plain scan in record order that keeps whole records, so the comparison
  // covers the fields and the row order as well as the number of rows.
  const auto selected = [&](dbf::Date first, dbf::Date last) {
    dbf::Table t = dbf::Table::open(dir / "tareos.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      const dbf::Date d = t.date("FECHA");
      // Rows without a date are excluded explicitly instead of relying on how an empty date
      // compares.
      if (!t.deleted() && !d.empty() && first <= d && d <= last) out.emplace_back(t.recordView());
    }
    return out;
  };
  // Deleted rows are not filtered here, so one left in the work table would show up as a
  // difference.
  const auto held = [&] {
    dbf::Table t = dbf::Table::open(work.tablePath(), dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      out.emplace_back(t.recordView());
    }
    return out;
  };
  for (const auto& [first, last] : std::vector<std::pair<dbf::Date, dbf::Date>>{
           {day(1, 6, 2025), day(30, 6, 2025)},   // a month amid the history
           {day(15, 12, 2024), day(15, 1, 2025)}, // across a year's end
           {day(15, 3, 2026), day(15, 3, 2026)},  // a single day with a doubled row
           {day(1, 1, 2024), day(31, 12, 2026)},  // the whole history
           {day(20, 12, 2026), day(10, 1, 2027)}, // running past the history's end
           {day(1, 1, 2030), day(31, 1, 2030)},   // after it
       }) {
    work.rebuild(first, last);
    const auto expected = selected(first, last);
    EXPECT_EQ(held(), expected) << first.dtos() << "-" << last.dtos();
    // Guards against two empty lists agreeing by accident: only the period in 2030, past the
    // history, may select nothing.
    EXPECT_EQ(expected.empty(), first.year() == 2030) << first.dtos();
  }
}

TEST_F(Rosters, ProgrammingConsolidatingAndWithdrawingAMonth) {
  // The first row lies in the period and will be written over; the second lies before it and must
  // survive consolidation.
  roster({{"00000002", day(5), "04:00", "XX", false}, {"00000003", day(20, 11), "08:00", "D1", false}});
  work.rebuild(day(1), day(31));
  const auto days = month();
  work.apply("00000001", days);
  work.apply("00000002", days);
  work.apply("00000002", days); // again: the same rows, written over
  auto temp = table("temptareo.dbf");
  // Two persons with 31 days each. Rest days get rows too, and neither the second apply nor the
  // stored row of 5 December adds one.
  EXPECT_EQ(temp.size(), 62u);
  EXPECT_EQ(temp["00000001 20261201"], "D1|08:00||");
  EXPECT_EQ(temp["00000001 20261206"], "|||"); // a Sunday: a programmed rest day
  EXPECT_EQ(temp["00000001 20261210"], "**|05:30||");
  EXPECT_EQ(temp["00000002 20261221"], "N2|07:00||");

  // The programming grid shows a person's stored days.
  const auto loaded = work.load("00000001", schedules::blankDays(day(9), day(11)));
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[1].schedule, "**");
  EXPECT_EQ(loaded[1].exit, "15:30");

  // The result counts rows written, new or overwritten, so a second run returns 62 again.
  EXPECT_EQ(work.consolidate(), 62u);
  const auto once = table("tareos.dbf");
  EXPECT_EQ(work.consolidate(), 62u);
  EXPECT_EQ(table("tareos.dbf"), once); // consolidating twice changes nothing
  EXPECT_EQ(once.size(), 63u);          // the November row of another person stays
  EXPECT_EQ(once.at("00000002 20261205"), "D1|08:00||PEDRO"); // written over, operator kept
  EXPECT_EQ(once.at("00000003 20261120"), "D1|08:00||PEDRO");

  // Withdrawal: the work rows go; the roster rows of the period are marked,
  // from the person's first row of the period on.
  EXPECT_EQ(work.withdraw("00000002"), 31u);
  EXPECT_TRUE(work.review("00000002").empty());
  EXPECT_EQ(table("temptareo.dbf").size(), 31u);
  // Withdrawal from the roster table is a separate step that sets ESTADO to X and keeps the rows.
  // There is no row on 30 November, so 1 to 10 December are marked, the blank Sunday included.
  EXPECT_EQ(work.markWithdrawn("00000002", day(30, 11), day(10)), 10u);
  const auto marked = table("tareos.dbf");
  // Eleven characters end just after the mark, which leaves the operator out of the comparison.
  EXPECT_EQ(marked.at("00000002 20261201").substr(0, 11), "D1|08:00|X|");
  EXPECT_EQ(marked.at("00000002 20261210").substr(0, 11), "**|05:30|X|");
  EXPECT_EQ(marked.at("00000002 20261211").substr(0, 10), "D1|08:00||");
  EXPECT_EQ(marked.at("00000001 20261201").substr(0, 10), "D1|08:00||");
}

TEST_F(Rosters, ReviewCoversTheWholeRangeEvenOfASingleDate) {
  work.rebuild(day(1), day(31));
  auto one = schedules::blankDays(day(7), day(7));
  schedules::assignTimes(one, {0}, {"08:00", "13:00", "14:00", "17:00"}, "D1");
  work.apply("00000001", one);
  auto review = work.review("00000001");
  // The range comes from the rows present, not from the rebuilt month, so one stored day gives one
  // day of review.
  ASSERT_EQ(review.size(), 1u);
  EXPECT_EQ(review[0].hours, "08:00");
  EXPECT_TRUE(work.review("00000003").empty());
  // Another person's row, even a blank one, widens the range for the first person too. The 8th,
  // for which nobody has a row, is still listed.
  work.apply("00000003", schedules::blankDays(day(9), day(9)));
  review = work.review("00000001");
  ASSERT_EQ(review.size(), 3u); // the 7th to the 9th
  EXPECT_TRUE(review[2].blank());
  EXPECT_EQ(review[2].date, day(9));
}

TEST_F(Rosters, TheReportGridHasAColumnPerDateAndARowPerPerson) {
  work.rebuild(day(1), day(31));
  auto days = schedules::blankDays(day(30), day(31));
  schedules::assignTimes(days, {0}, {"08:00", "13:00", "14:00", "17:00"}, "D1");
  work.apply("00000002", days);
  // Adds the 29th as a column and a row whose name stays empty. ANA and ROSA have no work rows and
  // so do not appear.
  work.apply("00000009", schedules::blankDays(day(29), day(29))); // nobody of that code on file
  const auto byCode = schedules::buildRosterGrid(dir.path(), RosterGrid::Kind::Schedules);
  EXPECT_EQ(byCode.dayTitles, (std::vector<std::string>{"29", "30", "31"}));
  ASSERT_EQ(byCode.rows.size(), 2u);
  EXPECT_EQ(byCode.rows[0].code, "00000002");
  EXPECT_EQ(byCode.rows[0].name, "LUIS");
  // A single space stands for a date without a row, an empty text for a row without a schedule.
  EXPECT_EQ(byCode.rows[0].cells, (std::vector<std::string>{" ", "D1", ""}));
  EXPECT_EQ(byCode.rows[1].name, "");
  const auto hours = schedules::buildRosterGrid(dir.path(), RosterGrid::Kind::Hours);
  // The kind of grid also sets the date format: day alone for schedules, day and month for hours,
  // the full date for times.
  EXPECT_EQ(hours.dayTitles[0], "29/12");
  EXPECT_EQ(hours.rows[0].cells[1], "08:00");
  const auto times = schedules::buildRosterGrid(dir.path(), RosterGrid::Kind::Times);
  EXPECT_EQ(times.dayTitles[2], "31/12/2026");
  EXPECT_EQ(times.rows[0].cells[1], "08:00-13:00--14:00-17:00");
  // Blank times keep their five characters each, so the columns of times stay aligned.
  EXPECT_EQ(times.rows[0].cells[2], "     -     --     -     ");
}

} // namespace
