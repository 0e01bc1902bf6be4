/*
 * Checks how punches are generated for a person from a weekly schedule or from a roster, and what
 * happens to the rows already stored. The first tests work in memory: stored rows go into a
 * TrustedGeneration, are voided where the case asks for it, and then the generation runs and its
 * rows are compared with the case. The TrustedTables tests go through tables in a temporary folder
 * instead. Both kinds of row end up in the same list, where "PROCESO " in apellidos marks a stored
 * one and blanks a generated one. Generated times vary at random, so they are matched by nearness
 * to the scheduled time.
 */
#include "capture/trusted.h"

#include "capture/office_schedule.h"
#include "capture/workcopy.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "schedules/schedule.h"
#include "support/other_station.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using capture::Replacement;
using capture::TrustedGeneration;
using capture::TrustedRequest;

// Dereferences the result of fromYmd unchecked, so pass real calendar dates.
dbf::Date day(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

// Monday 04/03/2024; Wednesday 06/03 a holiday.
const dbf::Date kMonday = day(2024, 3, 4), kTuesday = day(2024, 3, 5), kHoliday = day(2024, 3, 6);
bool holiday(dbf::Date d) { return d == kHoliday; }

// The checks below repeat these codes: a generated row must carry 00000001, and 11111111 padded to
// nine characters.
const capture::TrustedPerson ana{{"00000001", "11111111", "ANA PEREZ", "00001", "00002"}, "01"};

using testsupport::office;

// Monday comes first in the flags, so this is Monday to Friday. The variation of 2 is what the 120
// seconds in near() allow for, and lateMinutes 5 puts the late limit for an 08:00 entry at
// 08:05:00. The cases switch on the other options one at a time.
TrustedRequest weekdays(dbf::Date first, dbf::Date last) {
  TrustedRequest r;
  r.first = first;
  r.last = last;
  r.weekdays = {true, true, true, true, true, false, false};
  r.variation = 2;
  r.lateMinutes = 5;
  return r;
}

// The rows go in with lmodif set, yet the cases expect 0 for a row left alone and 1 for a changed
// one. A generation that kept the incoming flag would therefore fail.
capture::PunchRow stored(dbf::Date d, const char* hora, const char* estado = " ", const char* control = "OK") {
  capture::PunchRow r = capture::newPunchRow(ana.owner, d, hora);
  r.estado = estado;
  r.control = control;
  r.lmodif = true; // as every consolidation leaves it
  return r;
}

// What the generation holds: the stored rows "HH:MM:SS CONTROL changed" and
// the generated ones as their date and the scheduled time they lie near.
struct Outcome {
  std::vector<std::string> storedRows;
  std::vector<std::pair<dbf::Date, std::string>> generated;
};

// The scheduled "HH:MM" among `times` a generated punch lies within 120
// seconds of; empty when none.
std::string near(const std::string& hora, const std::vector<std::string>& times) {
  // For example 08:01:30 against "08:00" is 28890 - 28800 = 90 seconds, a match. The first match
  // wins, so scheduled times in one case should lie more than four minutes apart.
  for (const auto& t : times)
    if (std::abs(capture::secondsOfDay(hora) - capture::secondsOfDay(t + ":00")) <= 120) return t;
  // A punch near no wanted time keeps its full HH:MM:SS, which can't equal an HH:MM, so the
  // comparison fails and shows the real time.
  return hora;
}

TEST(TrustedGeneration, ScheduleDaysTimesAndRules) {
  schedules::Schedule night = office();
  // The exit is earlier than the entry, which makes this a shift over midnight; "00:00" and ""
  // both stand for a time not set.
  night.general = {"22:00", "00:00", "", "06:00"};
  schedules::Schedule blanks = office();
  blanks.general = {"08:00", "00:00", "", "17:00"};

  // wantStored is compared in the order of the generation's rows, and want holds date and time
  // together so that an exit on the wrong day fails.
  struct Case {
    const char* name;
    schedules::Schedule schedule;
    TrustedRequest request;
    std::vector<capture::PunchRow> rows;
    std::vector<std::string> wantStored;
    std::vector<std::pair<dbf::Date, std::string>> want;
  };
  const auto all = [](dbf::Date d) {
    return std::vector<std::pair<dbf::Date, std::string>>{{d, "08:00"}, {d, "13:00"}, {d, "14:00"}, {d, "18:00"}};
  };
  std::vector<Case> cases;
  cases.push_back({"four times on a Monday", office(), weekdays(kMonday, kMonday), {}, {}, all(kMonday)});
  cases.push_back({"a night exit goes to the next day",
                   night,
                   weekdays(kMonday, kMonday),
                   {},
                   {},
                   {{kMonday, "22:00"}, {kTuesday, "06:00"}}});
  cases.push_back({"00:00 and a blank time add nothing",
                   blanks,
                   weekdays(kMonday, kMonday),
                   {},
                   {},
                   {{kMonday, "08:00"}, {kMonday, "17:00"}}});
  cases.push_back({"a holiday is left out", office(), weekdays(kHoliday, kHoliday), {}, {}, {}});
  {
    // Same day as the case before; the option alone turns nothing into all four times.
    Case c{
        "a holiday is marked with Feriados y Descansos", office(), weekdays(kHoliday, kHoliday), {}, {}, all(kHoliday)};
    c.request.restAndHolidays = true;
    cases.push_back(c);
  }
  {
    // 10/03/2024 is a Sunday, whose flag is false in weekdays(). The rest and holiday option
    // doesn't stand in for the weekday's own flag.
    Case c{"a Sunday box unchecked gives nothing", office(), weekdays(day(2024, 3, 10), day(2024, 3, 10)), {}, {}, {}};
    c.request.restAndHolidays = true;
    cases.push_back(c);
  }
  {
    Case c{"attendance: a punch after the cut-off", office(),          weekdays(kMonday, kMonday),
           {stored(kMonday, "07:58:00")},           {"07:58:00 OK 0"}, all(kMonday)};
    c.request.onlyWithAttendance = true;
    cases.push_back(c);
  }
  {
    // The cut-off is 05:00, 300 minutes. 05:00:59 is still minute 300 and so not after it: the
    // seconds must not count.
    Case c{"attendance: only a punch at the cut-off",
           office(),
           weekdays(kMonday, kMonday),
           {stored(kMonday, "05:00:59")},
           {"05:00:59 OK 0"},
           {}};
    c.request.onlyWithAttendance = true;
    cases.push_back(c);
  }
  {
    // An event row sorts after every time and is never after the cut-off.
    Case c{"attendance: an event row alone", office(),          weekdays(kMonday, kMonday),
           {stored(kMonday, "xx", "V")},     {"xx       OK 0"}, {}};
    c.request.onlyWithAttendance = true;
    cases.push_back(c);
  }
  {
    // The day is stopped because the V row at 04:00 comes before the punch at 08:01. The next case
    // turns the order round, 08:01 and then 09:00, and gets all four times.
    Case c{"a leave mark before the later punch stops the day",
           office(),
           weekdays(kMonday, kMonday),
           {stored(kMonday, "04:00:00", "V"), stored(kMonday, "08:01:00")},
           {"04:00:00 OK 0", "08:01:00 OK 0"},
           {}};
    c.request.leaveMarksStop = true;
    c.request.replacement = Replacement::Replace; // no punch voided then
    cases.push_back(c);
  }
  {
    Case c{"a leave mark after the later punch does not",
           office(),
           weekdays(kMonday, kMonday),
           {stored(kMonday, "08:01:00"), stored(kMonday, "09:00:00", "V")},
           {"08:01:00 OK 0", "09:00:00 OK 0"},
           all(kMonday)};
    c.request.leaveMarksStop = true;
    cases.push_back(c);
  }
  {
    // One second under the limit: 08:04:59 is before 08:05:00, so the punch isn't late enough to
    // keep. Both punches turn XX with the changed flag, and the four times are generated.
    Case c{"late by 4:59 is voided and replaced",
           office(),
           weekdays(kMonday, kMonday),
           {stored(kMonday, "08:04:59"), stored(kMonday, "18:02:00")},
           {"08:04:59 XX 1", "18:02:00 XX 1"},
           all(kMonday)};
    c.request.replacement = Replacement::KeepLate;
    cases.push_back(c);
  }
  {
    // The limit itself counts as late. 08:05:00 stays with a blank control and takes the place of
    // the 08:00 entry, so three times are generated. The event row isn't voided, and the row that
    // was XX already keeps flag 0 because nothing changed in it.
    Case c{"late by 5:00 stays and no entry is generated",
           office(),
           weekdays(kMonday, kMonday),
           {stored(kMonday, "08:05:00"), stored(kMonday, "xx", "V"), stored(kMonday, "18:02:00", " ", "XX")},
           {"08:05:00    1", "xx       OK 0", "18:02:00 XX 0"},
           {{kMonday, "13:00"}, {kMonday, "14:00"}, {kMonday, "18:00"}}};
    c.request.replacement = Replacement::KeepLate;
    cases.push_back(c);
  }

  {
    // The search for the first punch includes rows already XX: 08:30:00 gets a blank control and
    // flag 1, while 18:02:00 is voided as usual.
    Case c{"a late first punch voided before becomes the day's entry again",
           office(),
           weekdays(kMonday, kMonday),
           {stored(kMonday, "08:30:00", " ", "XX"), stored(kMonday, "18:02:00")},
           {"08:30:00    1", "18:02:00 XX 1"},
           {{kMonday, "13:00"}, {kMonday, "14:00"}, {kMonday, "18:00"}}};
    c.request.replacement = Replacement::KeepLate;
    cases.push_back(c);
  }

  // A fixed seed repeats the same draws on each run. The cases share the source, so adding one
  // shifts the draws of those after it; near() makes that harmless.
  capture::RandomVariation source(20240304);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrustedGeneration g;
    for (auto& r : c.rows) g.addStored(r);
    // Voiding has to come before the generation, which may then give the late first punch back.
    // Cases with leaveMarksStop skip this step even when they ask for a replacement.
    if (c.request.replacement != Replacement::None && !c.request.leaveMarksStop) g.voidPunches();
    g.generateFromSchedule(ana, &c.schedule, c.request, holiday, source);

    Outcome got;
    std::vector<std::string> times;
    for (const auto& [d, t] : c.want) times.push_back(t);
    for (const auto& r : g.rows()) {
      if (r.apellidos == "PROCESO ") {
        got.storedRows.push_back(r.hora + " " + r.control + " " + (r.lmodif ? "1" : "0"));
        continue;
      }
      EXPECT_EQ(r.control, "OK");
      EXPECT_TRUE(r.lmodif);
      EXPECT_EQ(r.tipo, "01");
      EXPECT_EQ(r.codpersona, "00000001");
      EXPECT_EQ(r.codsoc, "11111111 ");
      EXPECT_EQ(r.apellidos, "        ");
      EXPECT_EQ(r.hora.size(), 8u);
      got.generated.emplace_back(r.fecha, near(r.hora, times));
    }
    EXPECT_EQ(got.storedRows, c.wantStored);
    EXPECT_EQ(got.generated, c.want);
    // The counter must agree with the generated rows and leave out the stored ones.
    EXPECT_EQ(g.generated(), c.want.size());
  }
}

// For type V the cut-off is the entry less 60 minutes: 08:30 gives 450. 00:30 would give -30, so
// it becomes kBeforeEveryTime. Other types use the schedule's own cut-off, 05:00 or 300 for
// office().
TEST(TrustedGeneration, AVScheduleCutsOffAnHourBeforeItsEntry) {
  schedules::Schedule v = office();
  v.type = 'V';
  EXPECT_EQ(capture::cutOffMinutes(v, "08:30"), 7 * 60 + 30);
  EXPECT_EQ(capture::cutOffMinutes(v, "00:30"), capture::kBeforeEveryTime);
  EXPECT_EQ(capture::cutOffMinutes(office(), "08:30"), 5 * 60);

  // Monday's own columns, Tuesday's blank: Tuesday gets nothing.
  v.week[0] = {"09:00", "", "", "15:00"};
  TrustedGeneration g;
  g.addStored(stored(kMonday, "08:01:00")); // after 08:00, the cut-off
  TrustedRequest r = weekdays(kMonday, kTuesday);
  r.onlyWithAttendance = true;
  capture::RandomVariation source(7);
  EXPECT_EQ(g.generateFromSchedule(ana, &v, r, holiday, source), 2u);
  // A person without a schedule gets nothing; the null pointer is a valid argument here.
  EXPECT_EQ(g.generateFromSchedule(ana, nullptr, r, holiday, source), 0u);
}

TEST(TrustedGeneration, RosterRowsTimesSchedulesAndRules) {
  // This local hides the helper day() for the rest of the test, so the dates are derived from
  // kMonday and kHoliday.
  schedules::Schedule day = office(); // "01": 08:00, rest on Saturdays and Sundays
  schedules::Schedule night = office();
  night.code = "02";
  night.general.entry = "22:00";
  night.rest = "";
  night.cutOff = "20:00";
  schedules::Schedule second = office(); // the same entry, later in the table
  second.code = "03";
  // The order matters: "01" and "03" share the 08:00 entry and the cases expect "01", the first
  // match.
  const std::vector<schedules::Schedule> table = {day, night, second};
  const dbf::Date saturday = kMonday.addDays(5);

  // The first of the six times is the entry that picks the schedule, the last is the exit.
  struct Case {
    const char* name;
    dbf::Date day;
    std::array<std::string, 6> times;
    TrustedRequest request;
    std::vector<capture::PunchRow> rows;
    std::vector<std::string> want; // "yyyymmdd HH:MM schedule"
  };
  const auto onDay = [](dbf::Date d) {
    TrustedRequest r = weekdays(d, d);
    r.weekdays = {}; // never looked at
    return r;
  };
  std::vector<Case> cases;
  cases.push_back({"a day roster and its 00:00 and blank times",
                   kMonday,
                   {"08:00", "12:00", "13:00", "00:00", "", "18:00"},
                   onDay(kMonday),
                   {},
                   {"20240304 08:00 01", "20240304 12:00 01", "20240304 13:00 01", "20240304 18:00 01"}});
  cases.push_back({"a night roster's exit goes to the next day",
                   kMonday,
                   {"22:00", "00:00", "00:00", "00:00", "00:00", "06:00"},
                   onDay(kMonday),
                   {},
                   {"20240304 22:00 02", "20240305 06:00 02"}});
  cases.push_back({"no schedule with that entry: ZZ, no rest days",
                   saturday,
                   {"09:00", "", "", "", "", "15:00"},
                   onDay(saturday),
                   {},
                   {"20240309 09:00 ZZ", "20240309 15:00 ZZ"}});
  cases.push_back({"a rest day of the schedule found gets nothing",
                   saturday,
                   {"08:00", "", "", "", "", "17:00"},
                   onDay(saturday),
                   {},
                   {}});
  cases.push_back({"a holiday gets nothing", kHoliday, {"09:00", "", "", "", "", "15:00"}, onDay(kHoliday), {}, {}});
  {
    Case c{"a holiday with Feriados y Descansos",     kHoliday, {"09:00", "", "", "", "", "15:00"}, onDay(kHoliday), {},
           {"20240306 09:00 ZZ", "20240306 15:00 ZZ"}};
    c.request.restAndHolidays = true;
    cases.push_back(c);
  }
  {
    // The 22:00 entry finds schedule "02" with its 20:00 cut-off. 19:59 is too early to count as
    // attendance, while 21:58 in the next case is enough.
    Case c{"attendance before the cut-off only", kMonday, {"22:00", "", "", "", "", "06:00"}, onDay(kMonday),
           {stored(kMonday, "19:59:00")},        {}};
    c.request.onlyWithAttendance = true;
    cases.push_back(c);
  }
  {
    Case c{"attendance after the cut-off",     kMonday,
           {"22:00", "", "", "", "", "06:00"}, onDay(kMonday),
           {stored(kMonday, "21:58:00")},      {"20240304 22:00 02", "20240305 06:00 02"}};
    c.request.onlyWithAttendance = true;
    cases.push_back(c);
  }
  {
    Case c{"late first punch kept",
           kMonday,
           {"08:00", "", "", "", "", "17:00"},
           onDay(kMonday),
           {stored(kMonday, "08:06:00")},
           {"20240304 17:00 01"}};
    c.request.replacement = Replacement::KeepLate;
    cases.push_back(c);
  }

  capture::RandomVariation source(58);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrustedGeneration g;
    for (auto& r : c.rows) g.addStored(r);
    if (c.request.replacement != Replacement::None) g.voidPunches();
    g.generateFromRoster(ana, c.day, c.times, table, c.request, holiday, source);
    std::vector<std::string> times;
    // In "20240304 08:00 01" the time starts at position 9 and is five characters long.
    for (const auto& w : c.want) times.push_back(w.substr(9, 5));
    std::vector<std::string> got;
    for (const auto& r : g.rows())
      if (r.apellidos != "PROCESO ") got.push_back(r.fecha.dtos() + " " + near(r.hora, times) + " " + r.tipo);
    EXPECT_EQ(got, c.want);
  }
}

// The punch table of a folder with two persons sharing a DNI.
class TrustedTables : public ::testing::Test {
protected:
  // Declared before work, which is built from its path.
  testsupport::TempDir dir;
  fs::path work = dir.path();

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
    put("00000001", "08:01:00", " ");
    put("00000001", "10:00:00", "M"); // a control punch
    put("00000002", "08:02:00", " "); // another person, the same DNI
  }

  // Opens the table for one row and lets it go on return, so that the code under test finds it
  // free.
  void put(const char* code, const char* hora, const char* tipomarca) {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared("asiste"));
    t.append();
    t.setText("CODPERSONA", code);
    t.setText("CODSOC", "11111111");
    t.setDate("FECHA", kMonday);
    t.setText("HORA", hora);
    t.setText("CONTROL", "OK");
    t.setText("TIPOMARCA", tipomarca);
  }
};

// Of the three rows on that Monday one is left: 10:00 is a control punch, and 08:02 belongs to the
// other code although the DNI is the same.
TEST_F(TrustedTables, ThePersonsAttendanceRowsAreFoundByCode) {
  const TrustedGeneration g = TrustedGeneration::read(work, {"00000001"}, kMonday, kMonday);
  ASSERT_EQ(g.rows().size(), 1u);
  EXPECT_EQ(g.rows()[0].hora, "08:01:00");
  EXPECT_EQ(g.rows()[0].apellidos, "PROCESO ");
}

// With one person nothing is generated and the stored 08:01 isn't copied either, but the table is
// still created.
TEST_F(TrustedTables, OneSelectedPersonLeavesTheWorkTableEmpty) {
  capture::RandomVariation source(1);
  const auto s = capture::generateForSchedules(work, {ana}, {office()}, weekdays(kMonday, kMonday), source);
  EXPECT_EQ(s.generated, 0u);
  ASSERT_TRUE(capture::GeneratedTable::exists(work));
  EXPECT_EQ(capture::GeneratedTable(work).recordCount(), 0u);
}

TEST_F(TrustedTables, AWorkTableHeldElsewhereIsNotReplaced) {
  capture::RandomVariation source(1);
  capture::TrustedPerson bob = ana;
  bob.owner.code = "00000002";
  capture::generateForSchedules(work, {ana, bob}, {office()}, weekdays(kMonday, kMonday), source);
  const auto before = capture::GeneratedTable(work).recordCount();
  // Each person has one stored attendance row and four office times: 2 x (1 + 4) = 10. The control
  // punch isn't among them.
  ASSERT_EQ(before, 10u); // two stored, eight generated
  const testsupport::TableHeldElsewhere held(work / "fasiste.dbf");
  ASSERT_TRUE(held.held());
  // Two days instead of one, so a table replaced in spite of the hold would show another count
  // than before.
  TrustedRequest r = weekdays(kMonday, kTuesday);
  EXPECT_THROW(capture::generateForSchedules(work, {ana, bob}, {office()}, r, source), capture::TableInUse);
  EXPECT_EQ(dbf::Table::readHeader(work / "fasiste.dbf").recordCount, before);
}

} // namespace
