/*
 * Feeds tables of punches to numberShiftDays and checks the shift-day and order it gives each one.
 * A case goes through runCases, which builds the ShiftPunch list, answers roster questions from
 * the case's own map and schedule questions from one fixed table, then compares the returned marks
 * one for one. In the expectations, tareo is "S" where a roster row gave the code and " " where
 * the punch's own code stood. The order, tordenac, counts from 1 within a shift-day, and 0 marks a
 * morning punch that closes a night whose start is not among the punches.
 */
#include "datastore/shiftdays.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace datastore;

namespace datastore {
// A punch's marks as the table shows them, for the messages of a failed walk.
void PrintTo(const ShiftMark& m, std::ostream* os) {
  *os << "{tipo \"" << m.tipo << "\", tareo \"" << m.tareo << "\", tordenac " << m.tordenac << '}';
}
} // namespace datastore

namespace {

// Dereferences the optional from fromYmd without testing it, so only real calendar dates may be
// passed.
dbf::Date ymd(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

// 9 March 2026 is a Monday; 14 March a Saturday.
dbf::Date mar(int d) { return ymd(2026, 3, d); }

// Builds a type "N" schedule, whose one set of times holds for every weekday. The second pair goes
// into ingreso3 and salida3, and "00:00" in both means there is no second pair.
ShiftSchedule sameEveryDay(std::string e1, std::string x1, std::string e2, std::string x2,
                           std::string cutoff) {
  ShiftSchedule s;
  s.thorario = "N";
  s.corteds = std::move(cutoff);
  s.ingreso1 = std::move(e1);
  s.salida1 = std::move(x1);
  s.ingreso3 = std::move(e2);
  s.salida3 = std::move(x2);
  return s;
}

// Weekdays 08:00-17:00, Saturday night 22:00-06:00, Sunday a rest day.
ShiftSchedule weekly() {
  ShiftSchedule s;
  s.thorario = "V";
  s.corteds = "09:00";
  // Times that would cross if the type-"N" columns were read by mistake.
  s.ingreso1 = "22:00";
  s.salida1 = "06:00";
  // Index 0 is Sunday and is left at its default, which makes it the rest day. A single pair is
  // written as entry first and exit last, with "00:00" in the two middle places.
  for (std::size_t d = 1; d <= 5; ++d) s.days[d] = {"08:00", "00:00", "00:00", "17:00"};
  s.days[6] = {"22:00", "00:00", "00:00", "06:00"};
  return s;
}

// Built once on the first call and then shared by all cases, so the reference stays valid. The
// cut-offs differ on purpose: 05:00, 08:00, 04:00, blank and 09:00 let a case show whose cut-off
// was applied.
const std::map<std::string, ShiftSchedule>& schedules() {
  static const std::map<std::string, ShiftSchedule> all = {
      {"D1", sameEveryDay("08:00", "13:00", "14:00", "18:00", "05:00")},
      {"N1", sameEveryDay("22:00", "06:00", "00:00", "00:00", "08:00")},
      {"T4", sameEveryDay("16:00", "00:00", "00:00", "00:00", "04:00")},
      {"NB", sameEveryDay("22:00", "06:00", "00:00", "00:00", "     ")},
      {"V1", weekly()},
  };
  return all;
}

// Codes missing from the table, such as "ZZ", "QQ" and "**", give nullopt, and several cases
// depend on that. The key is copied into a std::string because this map's default comparison
// cannot search by string_view.
std::optional<ShiftSchedule> findSchedule(std::string_view code) {
  const auto it = schedules().find(std::string(code));
  if (it == schedules().end()) return std::nullopt;
  return it->second;
}

// The default tipo lets a row name only its date and time, so a mark that comes back as "N1" from
// such a row must have got its code from the roster.
struct Punch {
  dbf::Date date;
  const char* time;
  const char* tipo = "D1";
};

// Needs one expected mark for each punch, in the same order, including punches the walk leaves
// alone. The roster is keyed by date, and a date without an entry has no roster row. The own field
// is the person's own schedule code, which decides the cut-off of hand-typed "**" nights.
struct Case {
  const char* name;
  dbf::Date first, last;
  std::vector<Punch> punches;
  std::vector<ShiftMark> expected;
  std::map<dbf::Date, RosterRow> roster = {};
  const char* own = "D1";
};

// What a punch holds before the walk, so that a punch left alone shows.
constexpr int staleOrder = 7;
// Must match what runCases puts into a punch before the call. The value 7 works as a sign because
// no case expects an order above 4.
ShiftMark untouched(const char* tipo = "D1") { return {tipo, "X", staleOrder}; }

// The code can be changed while the night times stay the same. The sixth text does not act as a
// cut-off: a "**" night built here still takes a punch at 11:59 when the own code is unknown.
RosterRow nightRoster(std::string code = "N1") {
  return {std::move(code), "22:00", "06:00", "00:00", "00:00", "08:00"};
}

// Reports failures with EXPECT and the case name, so one failing case does not keep the later ones
// from running.
void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::vector<ShiftPunch> punches;
    for (const auto& p : c.punches) punches.push_back({p.date, p.time, p.tipo, "X", staleOrder});
    // Keeps the arguments of each roster lookup, so that the person code handed on can be checked
    // after the walk.
    std::vector<std::pair<std::string, dbf::Date>> asked;
    const RosterLookup roster = [&](std::string_view person, dbf::Date date) {
      asked.emplace_back(std::string(person), date);
      const auto it = c.roster.find(date);
      // The found row is wrapped in an optional explicitly, because a bare RosterRow and nullopt
      // have no common type for the conditional.
      return it == c.roster.end() ? std::nullopt : std::optional<RosterRow>(it->second);
    };
    const auto marks =
        numberShiftDays(punches, c.first, c.last, "00001234", c.own, roster, findSchedule);
    // Compares length as well as content, so a dropped or added mark fails too.
    EXPECT_THAT(marks, testing::ElementsAreArray(c.expected)) << c.name;
    // Key looks at the person code only and ignores the date. Each also holds for an empty list,
    // so this does not require that a lookup took place.
    EXPECT_THAT(asked, testing::Each(testing::Key("00001234"))) << c.name;
  }
}

// Covers consecutive dates starting with the first one: 9 March with 2 days gives rows for the 9th
// and the 10th, and later dates stay unrostered.
std::map<dbf::Date, RosterRow> nightsFrom(dbf::Date first, int days, std::string code = "N1") {
  std::map<dbf::Date, RosterRow> rows;
  for (int i = 0; i < days; ++i) rows[first.addDays(i)] = nightRoster(code);
  return rows;
}

} // namespace

// The order restarts at 1 on each date when the shift does not cross midnight. In the last case
// the period starts on the 9th, so the walk begins on the 8th: the punch of the 7th keeps its old
// values, while those of the 8th are numbered 1 and 2.
TEST(ShiftDays, DayShiftsNeverTakeAnotherDatesPunches) {
  runCases({
      {"two pairs, then the next day",
       mar(9), mar(10),
       {{mar(9), "08:00:00"}, {mar(9), "13:00:00"}, {mar(9), "14:00:00"}, {mar(9), "18:00:00"},
        {mar(10), "08:02:00"}},
       {{"D1", " ", 1}, {"D1", " ", 2}, {"D1", " ", 3}, {"D1", " ", 4}, {"D1", " ", 1}}},
      {"one pair without a meal break is a day shift",
       mar(9), mar(10),
       {{mar(9), "08:00:00", "M1"}, {mar(9), "13:00:00", "M1"}, {mar(10), "07:00:00", "M1"}},
       {{"M1", " ", 1}, {"M1", " ", 2}, {"M1", " ", 1}}},
      {"a single punch",
       mar(9), mar(9),
       {{mar(9), "08:00:00"}},
       {{"D1", " ", 1}}},
      {"an unknown code never crosses",
       mar(9), mar(10),
       {{mar(9), "22:00:00", "ZZ"}, {mar(10), "06:00:00", "ZZ"}},
       {{"ZZ", " ", 1}, {"ZZ", " ", 1}}},
      {"punches before the day before the period are passed over",
       mar(9), mar(9),
       {{mar(7), "08:00:00"}, {mar(8), "08:00:00"}, {mar(8), "18:00:00"}, {mar(9), "08:00:00"}},
       {untouched(), {"D1", " ", 1}, {"D1", " ", 2}, {"D1", " ", 1}}},
  });
}

// The cut-off is compared in whole minutes and is inclusive: against 08:00, a punch at 08:00:30
// still joins the night as number 2, while 08:01:00 starts a new shift-day and the 22:00 punch
// after it becomes number 2. As plain text "7:59:00" would sort after "08:00", so the hour has to
// be padded first.
TEST(ShiftDays, NightShiftsTakeTheNextMorningUpToTheCutoff) {
  runCases({
      {"rostered nights, a punch after the cut-off starts the next night",
       mar(9), mar(11),
       {{mar(9), "22:00:00"}, {mar(10), "06:05:00"}, {mar(10), "22:01:00"},
        {mar(11), "06:00:00"}},
       {{"N1", "S", 1}, {"N1", "S", 2}, {"N1", "S", 1}, {"N1", "S", 2}},
       nightsFrom(mar(9), 3)},
      {"the first day's morning closes the night before it",
       mar(9), mar(10),
       {{mar(9), "06:00:00"}, {mar(9), "22:00:00"}, {mar(10), "06:00:00"}},
       {{"N1", "S", 0}, {"N1", "S", 1}, {"N1", "S", 2}},
       nightsFrom(mar(9), 2)},
      {"the first day's punch exactly at the cut-off closes the night before",
       mar(9), mar(10),
       {{mar(9), "08:00:00"}, {mar(9), "22:00:00"}},
       {{"N1", "S", 0}, {"N1", "S", 1}},
       nightsFrom(mar(9), 2)},
      {"scheduled night, exit before the cut-off",
       mar(9), mar(10),
       {{mar(9), "22:00:00", "N1"}, {mar(10), "07:59:59", "N1"}, {mar(10), "22:00:00", "N1"}},
       {{"N1", " ", 1}, {"N1", " ", 2}, {"N1", " ", 1}}},
      {"scheduled night, exit exactly at the cut-off joins the night",
       mar(9), mar(10),
       {{mar(9), "22:00:00", "N1"}, {mar(10), "08:00:30", "N1"}, {mar(10), "22:00:00", "N1"}},
       {{"N1", " ", 1}, {"N1", " ", 2}, {"N1", " ", 1}}},
      {"scheduled night, a punch after the cut-off starts a shift-day",
       mar(9), mar(10),
       {{mar(9), "22:00:00", "N1"}, {mar(10), "08:01:00", "N1"}, {mar(10), "22:00:00", "N1"}},
       {{"N1", " ", 1}, {"N1", " ", 1}, {"N1", " ", 2}}},
      {"an hour written with one digit is compared as two",
       mar(9), mar(10),
       {{mar(9), "22:00:00", "N1"}, {mar(10), "7:59:00", "N1"}},
       {{"N1", " ", 1}, {"N1", " ", 2}}},
      {"an exit at 00:00 belongs to the evening before",
       mar(9), mar(10),
       {{mar(9), "16:00:00", "T4"}, {mar(10), "00:00:30", "T4"}, {mar(10), "16:02:00", "T4"},
        {mar(11), "00:00:00", "T4"}},
       {{"T4", " ", 1}, {"T4", " ", 2}, {"T4", " ", 1}, {"T4", " ", 2}}},
      {"a blank cut-off takes no next-day punch",
       mar(9), mar(10),
       {{mar(9), "22:00:00", "NB"}, {mar(10), "00:30:00", "NB"}},
       {{"NB", " ", 1}, {"NB", " ", 1}}},
      {"a single night punch",
       mar(9), mar(9),
       {{mar(9), "22:00:00", "N1"}},
       {{"N1", " ", 1}}},
      {"a leave row on the next day is after every cut-off",
       mar(9), mar(10),
       {{mar(9), "22:00:00", "N1"}, {mar(10), "xx      ", "N1"}},
       {{"N1", " ", 1}, {"N1", " ", 1}}},
  });
}

TEST(ShiftDays, TheWalkStartsOnTheDayBeforeTheFirst) {
  // Only the 8th is a night. The 9th is a rest row with no times, so the morning punches of the
  // 9th can get "N1" only by joining the night before.
  std::map<dbf::Date, RosterRow> nightThenRest = nightsFrom(mar(8), 1);
  nightThenRest[mar(9)] = {"DS", "00:00", "00:00", "00:00", "00:00", "00:00"};
  // The first case numbers the 8th's own 06:00 as 0, then counts 22:00 as 1 and the three punches
  // of the 9th as 2, 3 and 4. In the last case the 8th is a day shift and takes nothing from the
  // 9th, so 05:00 is judged by the 9th's own night row and gets 0.
  runCases({
      {"a night begun the day before takes the first day's morning",
       mar(9), mar(9),
       {{mar(8), "06:00:00"}, {mar(8), "22:00:00"}, {mar(9), "02:00:00"}, {mar(9), "02:30:00"},
        {mar(9), "06:00:00"}},
       {{"N1", "S", 0}, {"N1", "S", 1}, {"N1", "S", 2}, {"N1", "S", 3}, {"N1", "S", 4}},
       nightThenRest},
      {"the same night before a first day that crosses itself",
       mar(9), mar(9),
       {{mar(8), "22:00:00"}, {mar(9), "06:00:00"}, {mar(9), "22:00:00"}, {mar(10), "06:00:00"}},
       {{"N1", "S", 1}, {"N1", "S", 2}, {"N1", "S", 1}, {"N1", "S", 2}},
       nightsFrom(mar(8), 3)},
      {"nothing the day before: the first morning still closes an unseen night",
       mar(9), mar(9),
       {{mar(9), "06:00:00"}, {mar(9), "22:00:00"}, {mar(10), "06:00:00"}},
       {{"N1", "S", 0}, {"N1", "S", 1}, {"N1", "S", 2}},
       nightsFrom(mar(8), 3)},
      {"a day shift the day before leaves the first morning to rule 4.1",
       mar(9), mar(9),
       {{mar(8), "08:00:00"}, {mar(8), "18:00:00"}, {mar(9), "05:00:00"}, {mar(9), "22:00:00"}},
       {{"D1", " ", 1}, {"D1", " ", 2}, {"N1", "S", 0}, {"N1", "S", 1}},
       nightsFrom(mar(9), 1)},
  });
}

// The roster is asked by date, so a row changes only the shift-day that starts on its date. In the
// second case the 9th becomes "D1" and no longer crosses, and the 10th, having no row, falls back
// to the captured "N1" and starts again at 1.
TEST(ShiftDays, RosterRowsOverrideTheCapturedSchedule) {
  std::map<dbf::Date, RosterRow> restDay = {
      {mar(8), {"DS", "00:00", "00:00", "00:00", "00:00", "00:00"}}};
  runCases({
      {"a rostered night overrides a day schedule",
       mar(9), mar(10),
       {{mar(9), "22:00:00"}, {mar(10), "06:00:00"}},
       {{"N1", "S", 1}, {"N1", "S", 2}},
       {{mar(9), nightRoster()}}},
      {"a rostered day shift keeps its date",
       mar(9), mar(10),
       {{mar(9), "22:00:00", "N1"}, {mar(10), "06:00:00", "N1"}},
       {{"D1", "S", 1}, {"N1", " ", 1}},
       {{mar(9), {"D1", "08:00", "13:00", "14:00", "18:00", "09:00"}}}},
      {"a rostered rest day worked",
       mar(8), mar(9),
       {{mar(8), "08:00:00"}, {mar(8), "12:00:00"}, {mar(9), "08:00:00"}},
       {{"DS", "S", 1}, {"DS", "S", 2}, {"D1", " ", 1}},
       restDay},
      {"a scheduled rest day worked",
       mar(8), mar(9),
       {{mar(8), "22:00:00", "V1"}, {mar(9), "06:00:00", "V1"}},
       {{"V1", " ", 1}, {"V1", " ", 1}}},
  });
}

// The code "**" borrows its cut-off from the person's own schedule: with "D1" that is 05:00, so
// 05:00 joins and 05:01 does not. If that cut-off is blank or the schedule is unknown, noon
// applies, again inclusively. "QQ" gets no such fallback, so its 06:00 punch starts a new
// shift-day.
TEST(ShiftDays, HandTypedRostersThatCrossTakeACutoff) {
  runCases({
      {"the person's own schedule gives the cut-off",
       mar(9), mar(10),
       {{mar(9), "22:00:00"}, {mar(10), "05:00:00"}, {mar(10), "05:01:00"}},
       {{"**", "S", 1}, {"**", "S", 2}, {"**", "S", 1}},
       nightsFrom(mar(9), 2, "**"), "D1"},
      {"an own schedule without a cut-off gives noon",
       mar(9), mar(10),
       {{mar(9), "22:00:00"}, {mar(10), "06:00:00"}, {mar(10), "12:00:00"},
        {mar(10), "12:01:00"}},
       {{"**", "S", 1}, {"**", "S", 2}, {"**", "S", 3}, {"**", "S", 1}},
       nightsFrom(mar(9), 2, "**"), "NB"},
      {"no own schedule gives noon",
       mar(9), mar(10),
       {{mar(9), "22:00:00"}, {mar(10), "11:59:00"}, {mar(10), "12:01:00"}},
       {{"**", "S", 1}, {"**", "S", 2}, {"**", "S", 1}},
       nightsFrom(mar(9), 2, "**"), "ZZ"},
      {"a hand-typed day shift takes no next-day punch",
       mar(9), mar(10),
       {{mar(9), "08:00:00"}, {mar(10), "06:00:00"}},
       {{"**", "S", 1}, {"D1", " ", 1}},
       {{mar(9), {"**", "08:00", "13:00", "14:00", "18:00", "09:00"}}}},
      {"another code the schedules lack has no cut-off",
       mar(9), mar(10),
       {{mar(9), "22:00:00"}, {mar(10), "06:00:00"}},
       {{"QQ", "S", 1}, {"QQ", "S", 1}},
       nightsFrom(mar(9), 2, "QQ")},
  });
}

// The schedule's times decide, not the punches. Friday the 13th is 08:00-17:00, so a 22:00 punch
// does not reach into Saturday. Saturday's 22:00-06:00 does cross, and 06:00 lies before the 09:00
// cut-off.
TEST(ShiftDays, WeeklySchedulesCrossOnTheirOwnWeekdays) {
  runCases({
      {"Friday's night does not cross",
       mar(13), mar(14),
       {{mar(13), "22:00:00", "V1"}, {mar(14), "05:00:00", "V1"}},
       {{"V1", " ", 1}, {"V1", " ", 1}}},
      {"Saturday's night crosses",
       mar(14), mar(15),
       {{mar(14), "22:00:00", "V1"}, {mar(15), "06:00:00", "V1"}},
       {{"V1", " ", 1}, {"V1", " ", 2}}},
  });
}

// After the last day the walk goes on for one more date, and only up to the cut-off. With "D1"
// (05:00), a punch at 04:00 opens a shift-day and the 08:00 after it is still counted, but if
// 08:00 comes first the walk ends there and the later punches keep their old values. Two days
// after, even 04:00 ends it.
TEST(ShiftDays, PeriodEndsMonthEndsAndYearEnds) {
  runCases({
      {"a night across a month end",
       ymd(2026, 3, 31), ymd(2026, 4, 1),
       {{ymd(2026, 3, 31), "22:00:00", "N1"}, {ymd(2026, 4, 1), "06:00:00", "N1"}},
       {{"N1", " ", 1}, {"N1", " ", 2}}},
      {"a night across February's end in a leap year",
       ymd(2028, 2, 28), ymd(2028, 3, 1),
       {{ymd(2028, 2, 28), "22:00:00", "N1"}, {ymd(2028, 2, 29), "06:00:00", "N1"},
        {ymd(2028, 2, 29), "22:00:00", "N1"}, {ymd(2028, 3, 1), "06:00:00", "N1"}},
       {{"N1", " ", 1}, {"N1", " ", 2}, {"N1", " ", 1}, {"N1", " ", 2}}},
      {"the last night of the period and year closes next year; the walk then stops",
       ymd(2026, 12, 31), ymd(2026, 12, 31),
       {{ymd(2026, 12, 31), "22:00:00", "N1"}, {ymd(2027, 1, 1), "06:00:00", "N1"},
        {ymd(2027, 1, 1), "22:00:00", "N1"}},
       {{"N1", " ", 1}, {"N1", " ", 2}, untouched("N1")}},
      {"the day after the period before the cut-off starts a shift-day",
       mar(9), mar(9),
       {{mar(9), "08:00:00"}, {mar(9), "18:00:00"}, {mar(10), "04:00:00"},
        {mar(10), "08:00:00"}},
       {{"D1", " ", 1}, {"D1", " ", 2}, {"D1", " ", 1}, {"D1", " ", 2}}},
      {"the day after the period after the cut-off stops the walk",
       mar(9), mar(9),
       {{mar(9), "08:00:00"}, {mar(10), "08:00:00"}, {mar(10), "09:00:00"}},
       {{"D1", " ", 1}, untouched(), untouched()}},
      {"two days after the period stops the walk",
       mar(9), mar(9),
       {{mar(9), "08:00:00"}, {mar(11), "04:00:00"}},
       {{"D1", " ", 1}, untouched()}},
  });
}

// Days of the period without punches must not produce marks of their own.
TEST(ShiftDays, NoPunchesGiveNoMarks) {
  const RosterLookup none = [](std::string_view, dbf::Date) {
    return std::optional<RosterRow>{};
  };
  EXPECT_TRUE(numberShiftDays({}, mar(9), mar(10), "1", "D1", none, findSchedule).empty());
}
