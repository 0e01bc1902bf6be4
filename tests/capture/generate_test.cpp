/*
 * Checks that a work copy gets the right generated punches and event rows, and that a varied time
 * stays on its own day. The generator tests build a copy, put in any earlier rows, run the
 * generator over a request made by weekdays(), and read the punches back from the same copy.
 * Earlier rows must go in before generating, because they decide which days and times are refused.
 * Random offsets are only held to a two-minute span; where exact seconds matter, a fixed source
 * takes their place.
 */
#include "capture/generate.h"
#include "capture/workcopy.h"

#include "schedules/schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using capture::GenerationRequest;
using capture::WorkCopy;

// Takes only dates that exist, since the result of fromYmd is dereferenced without a check.
dbf::Date day(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

// Always the same offset, held inside the range asked for.
class FixedVariation : public capture::VariationSource {
public:
  explicit FixedVariation(double offset) : offset_(offset) {}
  // The top of the range stays out of reach, so an offset of 120 asked for within -120 to 120
  // comes back just below 120, while -120 comes back as it is. The range must be wider than 1e-9,
  // as std::clamp needs its low bound not above its high one.
  double uniform(double low, double high) override { return std::clamp(offset_, low, high - 1e-9); }

private:
  double offset_;
};

const capture::RowOwner ana{"00000001", "11111111", "ANA PEREZ", "00001", "00002"};

// Counts seconds across days, so times on either side of midnight can be subtracted. The LL keeps
// the product out of int range trouble.
long long secondsAt(dbf::Date d, const std::string& hora) { return d.days() * 86400LL + capture::secondsOfDay(hora); }

// The generated rows of a copy as "dd/mm HH:MM:SS", in list order.
std::vector<std::pair<dbf::Date, std::string>> generated(const WorkCopy& copy) {
  std::vector<std::pair<dbf::Date, std::string>> out;
  for (const auto i : copy.listOrder())
    if (copy.changed(i)) out.emplace_back(copy.punches()[i].fecha, copy.punches()[i].hora);
  return out;
}

// Monday 04/03/2024 to Sunday 10/03/2024; Wednesday 06/03 a holiday.
const dbf::Date kMonday = day(2024, 3, 4), kSunday = day(2024, 3, 10), kHoliday = day(2024, 3, 6);
// Passed to the generator as its holiday test; only the Wednesday of the fixed week answers true.
bool holiday(dbf::Date d) { return d == kHoliday; }

// The base request, which each test then alters. The boxes run from Monday at 0 to Sunday at 6,
// the numbering of weekdayBox. With absences on, days without a row are filled too. bySchedule and
// restAndHolidays keep their defaults, and the cases that don't set them count on both being off.
GenerationRequest weekdays(dbf::Date first, dbf::Date last) {
  GenerationRequest r;
  r.first = first;
  r.last = last;
  r.weekdays = {true, true, true, true, true, false, false};
  r.absences = true;
  r.variation = 2;
  r.times = {"08:00", "13:00", "13:45", "17:30"};
  return r;
}

TEST(PunchGenerator, DaySelectionTimesAndVariation) {
  schedules::Schedule office;
  office.code = "01";
  office.rest = "SA_DO_";
  schedules::Schedule varied = office;
  varied.type = 'V';
  varied.week[0] = {"07:00", "", "", "15:00"}; // Monday: no meal break columns

  struct Case {
    const char* name;
    GenerationRequest request;
    const schedules::Schedule* schedule;
    std::vector<std::pair<dbf::Date, std::string>> existing; // rows already in the copy
    std::vector<std::pair<dbf::Date, std::string>> want;     // dates and "HH:MM" the punches lie near
  };
  const dbf::Date tue = kMonday.addDays(1), sat = kMonday.addDays(5);
  std::vector<Case> cases;
  {
    Case c{"four times on a weekday", weekdays(kMonday, kMonday), &office, {}, {}};
    c.want = {{kMonday, "08:00"}, {kMonday, "13:00"}, {kMonday, "13:45"}, {kMonday, "17:30"}};
    cases.push_back(c);
  }
  {
    Case c{"night times after the first go to the next day", weekdays(kMonday, kMonday), &office, {}, {}};
    // Only Monday is asked for, yet three punches belong to Tuesday: 02:00 is earlier than 22:00,
    // and 02:30 and 06:00 follow it onto the new day.
    c.request.times = {"22:00", "02:00", "02:30", "06:00"};
    c.want = {{kMonday, "22:00"}, {tue, "02:00"}, {tue, "02:30"}, {tue, "06:00"}};
    cases.push_back(c);
  }
  {
    Case c{"00:00 and a blank time add nothing", weekdays(kMonday, kMonday), &office, {}, {}};
    c.request.times = {"08:00", "00:00", "", "17:30"};
    c.want = {{kMonday, "08:00"}, {kMonday, "17:30"}};
    cases.push_back(c);
  }
  {
    Case c{"without absences only days holding a row", weekdays(kMonday, tue), &office, {}, {}};
    c.request.absences = false;
    c.request.times = {"08:00", "00:00", "00:00", "17:30"};
    // Tuesday's row lets the day be filled, and at 12:00:00 it is hours away from 08:00 and 17:30,
    // so the gap check refuses neither. Monday holds no row and is skipped.
    c.existing = {{tue, "12:00:00"}};
    c.want = {{tue, "08:00"}, {tue, "17:30"}};
    cases.push_back(c);
  }
  {
    Case c{"holidays and rest days left out", weekdays(kMonday, kSunday), &office, {}, {}};
    // Ticks Wednesday, Saturday and Sunday, so a ticked box alone does not bring in a holiday or
    // rest day. The wanted list stays empty and the count must be 0.
    c.request.weekdays = {false, false, true, false, false, true, true};
    c.request.times = {"08:00", "00:00", "00:00", "00:00"};
    cases.push_back(c); // Wednesday the holiday, Saturday and Sunday rest days
  }
  {
    Case c{"holidays and rest days when asked", weekdays(kMonday, kSunday), &office, {}, {}};
    c.request.weekdays = {false, false, true, false, false, true, true};
    c.request.restAndHolidays = true;
    c.request.times = {"08:00", "00:00", "00:00", "00:00"};
    c.want = {{kHoliday, "08:00"}, {sat, "08:00"}, {kSunday, "08:00"}};
    cases.push_back(c);
  }
  {
    Case c{"a reversed range does the first date alone", weekdays(tue, kMonday), &office, {}, {}};
    c.request.times = {"08:00", "00:00", "00:00", "00:00"};
    c.want = {{tue, "08:00"}};
    cases.push_back(c);
  }
  {
    Case c{"by schedule a V schedule's weekday columns", weekdays(kMonday, tue), &varied, {}, {}};
    // The request still carries the times from weekdays(), such as 13:00, and none of them may
    // appear once the schedule's columns are used.
    c.request.bySchedule = true;
    c.want = {{kMonday, "07:00"}, {kMonday, "15:00"}}; // Tuesday's columns are blank
    cases.push_back(c);
  }
  {
    Case c{"given times when not by schedule", weekdays(kMonday, kMonday), &varied, {}, {}};
    // The V schedule has 07:00 and 15:00 for this Monday; with bySchedule off they must give way
    // to the request's times.
    c.request.times = {"09:00", "00:00", "00:00", "18:00"};
    c.want = {{kMonday, "09:00"}, {kMonday, "18:00"}};
    cases.push_back(c);
  }

  // One source runs through all the cases, so the checks below accept a span around each time and
  // not exact seconds.
  capture::RandomVariation source(20111205);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkCopy copy;
    for (const auto& [d, h] : c.existing) copy.addGenerated(ana, "01", d, h);
    // The earlier rows were put in with addGenerated as well and can show up as changed, so they
    // are noted here and taken out of the result by date and time.
    const auto before = generated(copy);
    const int added =
        capture::generateIntoCopy(copy, ana, "01", c.schedule, c.request, holiday, source);
    auto rows = generated(copy);
    std::erase_if(rows, [&](const auto& r) { return std::find(before.begin(), before.end(), r) != before.end(); });
    // Stops the test on a mismatch, because the loop below uses one index for both lists. It also
    // means the wanted punches must be written in list order.
    ASSERT_EQ(rows.size(), c.want.size());
    EXPECT_EQ(added, static_cast<int>(c.want.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].first, c.want[i].first) << i;
      // A variation of 2 minutes allows 120 seconds either way: 08:01:58 for 08:00 is 118 off and
      // passes. Dates are compared on their own, so a punch that slipped to another day fails even
      // when it is seconds away.
      const long long off = secondsAt(rows[i].first, rows[i].second) - secondsAt(c.want[i].first, c.want[i].second + ":00");
      EXPECT_LE(std::llabs(off), 120) << rows[i].second;
    }
  }
}

TEST(PunchGenerator, EachPunchDrawsItsOwnVariation) {
  WorkCopy copy;
  GenerationRequest r = weekdays(kMonday, kMonday.addDays(4));
  capture::RandomVariation source(7);
  // Five weekdays less the holiday leave four days of four times, which makes 16. Without a
  // schedule there are no rest days to leave out.
  ASSERT_EQ(capture::generateIntoCopy(copy, ana, "01", nullptr, r, holiday, source), 16); // Wednesday a holiday
  // The offset of each punch from the time it was made for.
  std::set<long long> offsets;
  for (const auto& p : copy.punches()) {
    // Starts above any difference within one day, so the first time tried replaces it. The nearest
    // time is the right one because 13:00 and 13:45, the closest pair, lie 2700 seconds apart and
    // offsets reach 120 at most.
    long long best = 86400;
    for (const char* t : {"08:00:00", "13:00:00", "13:45:00", "17:30:00"}) {
      const long long off = capture::secondsOfDay(p.hora) - capture::secondsOfDay(t);
      if (std::llabs(off) < std::llabs(best)) best = off;
    }
    offsets.insert(best);
  }
  // Sixteen draws may coincide now and then, so 13 different offsets are enough. One draw per day,
  // or one per time column, could give no more than four.
  EXPECT_GT(offsets.size(), 12u);
  for (const auto& p : copy.punches()) {
    EXPECT_EQ(p.control, "OK");
    EXPECT_TRUE(p.lmodif);
    EXPECT_EQ(p.tipo, "01");
    EXPECT_EQ(p.codpersona, "00000001");
    // The key must be built from the varied time that was stored, not from the time asked for.
    EXPECT_EQ(p.archivo.substr(0, 20), capture::keyText(p.fecha, p.hora));
  }
}

TEST(PunchGenerator, GapAndEventChecks) {
  struct Case {
    const char* name;
    dbf::Date existingDay;
    const char* existing;
    dbf::Date genDay;
    const char* time;
    bool added;
  };
  const dbf::Date jan31 = day(2025, 1, 31), feb1 = day(2025, 2, 1);
  // The limit is 300 seconds, inclusive, in both directions. Across the month end, 23:58:00 to
  // 00:03 is 120 + 180 = 300 and is refused; one second earlier makes 301 and passes.
  const Case cases[] = {
      {"300 s refused", kMonday, "08:05:00", kMonday, "08:00", false},
      {"301 s accepted", kMonday, "08:05:01", kMonday, "08:00", true},
      {"300 s before refused", kMonday, "07:55:00", kMonday, "08:00", false},
      {"across a month end 300 s refused", jan31, "23:58:00", feb1, "00:03", false},
      {"across a month end 301 s accepted", jan31, "23:57:59", feb1, "00:03", true},
      {"an annulled row still counts", kMonday, "08:02:00", kMonday, "08:00", false},
  };
  // With no offset the gap is exactly the one written in the table.
  FixedVariation none(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkCopy copy;
    const auto row = copy.addGenerated(ana, "01", c.existingDay, c.existing);
    // The case's name decides this step, so the word "annulled" has to stay in it.
    if (std::string(c.name).find("annulled") != std::string::npos) copy.annul(row);
    GenerationRequest r = weekdays(c.genDay, c.genDay);
    // 1 February 2025 is a Saturday, which the boxes of weekdays() leave out.
    r.weekdays.fill(true);
    r.times = {c.time, "00:00", "00:00", "00:00"};
    EXPECT_EQ(capture::generateIntoCopy(copy, ana, "01", nullptr, r, holiday, none), c.added ? 1 : 0);
  }

  // A day holding an event row gets nothing, the next day does.
  WorkCopy copy;
  copy.markEvent(ana, kMonday, "V");
  GenerationRequest r = weekdays(kMonday, kMonday.addDays(1));
  // Two days of four times would give 8; the event row on Monday takes away its four.
  EXPECT_EQ(capture::generateIntoCopy(copy, ana, "01", nullptr, r, holiday, none), 4);
  for (const auto& p : copy.punches()) {
    if (p.hora != "xx      ") {
      EXPECT_EQ(p.fecha, kMonday.addDays(1));
    }
  }
}

TEST(PunchGenerator, VariedTimeStaysOnItsDay) {
  struct Case {
    const char* time;
    double offset;
    const char* want;
  };
  // The offset is added first, then the result is held within the day: 00:01 less 119.9 seconds
  // falls before midnight and becomes 00:00:00. Fractions are dropped, so 30.7 gives 30. 08:00
  // less half a second lands in second 59, which is stored as 58.
  const Case cases[] = {
      {"23:59", 119.9, "23:59:58"}, // the last second, its seconds scaled as every stored punch
      {"00:01", -119.9, "00:00:00"},
      {"08:00", -120, "07:58:00"},
      {"08:00", 30.7, "08:00:30"},
      {"08:00", -0.5, "07:59:58"},
  };
  for (const Case& c : cases) {
    FixedVariation source(c.offset);
    EXPECT_EQ(capture::variedTime(c.time, 2, source), c.want) << c.time << " " << c.offset;
  }
}

TEST(EventMarks, OneRowPerDayAndTheLetterChangedOnTheNextRun) {
  WorkCopy copy;
  copy.addGenerated(ana, "01", kMonday, "08:00:00");
  // Monday's ordinary punch does not stand in the way of an event row, so all three days get one
  // and the copy holds four rows.
  EXPECT_EQ(capture::markEvents(copy, ana, kMonday, kMonday.addDays(2), "V"), 3);
  ASSERT_EQ(copy.punches().size(), 4u);
  EXPECT_EQ(capture::markEvents(copy, ana, kMonday, kMonday.addDays(2), "D"), 0);
  // A blank letter neither adds nor clears anything: the loop below must still find the D of the
  // run before.
  EXPECT_EQ(capture::markEvents(copy, ana, kMonday, kMonday.addDays(2), ""), 0);
  ASSERT_EQ(copy.punches().size(), 4u);
  int events = 0;
  for (const auto& p : copy.punches()) {
    if (p.hora != "xx      ") continue;
    ++events;
    EXPECT_EQ(p.estado, "D");
    EXPECT_EQ(p.control, "OK");
    EXPECT_EQ(p.tipo, "  ");
    EXPECT_TRUE(p.lmodif);
    // An event row has no real time in hora, so its key is made with midnight.
    EXPECT_EQ(p.archivo.substr(0, 20), capture::keyText(p.fecha, "00:00:00"));
  }
  EXPECT_EQ(events, 3);
  // A reversed range marks its first day alone.
  EXPECT_EQ(capture::markEvents(copy, ana, kSunday, kMonday, "V"), 1);
}

TEST(PunchGenerator, WeekdayBoxes) {
  for (int i = 0; i < 7; ++i) EXPECT_EQ(capture::weekdayBox(kMonday.addDays(i)), i);
  // An empty date has no weekday, so the result must be checked before it is used as an index into
  // the boxes.
  EXPECT_EQ(capture::weekdayBox(dbf::Date()), -1);
}

} // namespace
