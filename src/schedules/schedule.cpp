/*
 * Converts work schedules between table records and the Schedule struct, and computes their day
 * and week times. The records store rest days as a string of three-character tokens running Sunday
 * first, while the weekday columns run Monday first, so code that combines the two must shift the
 * index. The hours of a day come from datastore::FCALCULAHORAS; the functions here choose which
 * marks it gets and add up the results. Reading and writing work on the table's current record,
 * which the caller has to position beforehand.
 */
#include "schedules/schedule.h"

#include "datastore/schema.h"
#include "datastore/timerules.h"
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <algorithm>
#include <charconv>

namespace schedules {

namespace {

using dbf::trimmed;

// Midnight counts as no time at all, so a meal time of "00:00" is treated like a blank one.
bool emptyTime(std::string_view t) {
  const std::string s = trimmed(t);
  return s.empty() || s == "00:00";
}

int leadingNumber(std::string_view s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::string twoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

} // namespace

std::string restDaysText(const RestDays& rest) {
  std::string out;
  // Sunday and Wednesday give "DO_MI_", whatever order they were ticked in.
  for (std::size_t d = 0; d < rest.size(); ++d)
    if (rest[d]) out += kRestTokens[d];
  return out;
}

RestDays restDaysOf(std::string_view text) {
  RestDays rest{};
  for (std::size_t d = 0; d < rest.size(); ++d) rest[d] = text.find(kRestTokens[d]) != std::string_view::npos;
  return rest;
}

// Six tokens take 18 of the 20 characters; a seventh makes 21.
bool restDaysFit(const RestDays& rest) { return restDaysText(rest).size() <= kRestWidth; }

std::string dayHours(const DayTimes& day) {
  // Both meal times must be empty for the two-mark form. With just one of them empty the four
  // marks are passed on as they are.
  if (emptyTime(day.mealOut) && emptyTime(day.mealIn)) {
    const std::array<std::string_view, 2> marks = {day.entry, day.exit};
    return datastore::FCALCULAHORAS(marks);
  }
  const std::array<std::string_view, 4> marks = {day.entry, day.mealOut, day.mealIn, day.exit};
  return datastore::FCALCULAHORAS(marks);
}

std::string weeklyTotal(const std::array<std::string, 7>& days) {
  int hours = 0;
  int minutes = 0;
  for (const auto& d : days) {
    // A day that is too short or starred is left out of the total instead of spoiling it.
    if (d.size() < 5 || d.find('*') != std::string::npos) continue;
    hours += leadingNumber(std::string_view(d).substr(0, 2));
    minutes += leadingNumber(std::string_view(d).substr(3, 2));
  }
  // Minutes are carried after the loop: five days of "08:30" sum to 40 hours and 150 minutes,
  // which becomes "42:30".
  hours += minutes / 60;
  minutes %= 60;
  return (hours >= 100 ? std::string("**") : twoDigits(hours)) + ":" + twoDigits(minutes);
}

std::array<std::string, 7> weekHours(const std::array<DayTimes, 7>& week, const RestDays& rest) {
  std::array<std::string, 7> out;
  for (std::size_t d = 0; d < 7; ++d) {
    // Monday first here, Sunday first in the rest days.
    const bool resting = rest[(d + 1) % 7];
    out[d] = resting ? "00:00" : dayHours(week[d]);
  }
  return out;
}

const std::array<std::string_view, 7>& weekdayFields() {
  // These names are also the stem of three more columns per day: "LUNES" is the entry, "LUNES1" to
  // "LUNES3" the other times.
  static const std::array<std::string_view, 7> f = {"LUNES", "MARTES", "MIERCOLES", "JUEVES",
                                                    "VIERNES", "SABADO", "DOMINGO"};
  return f;
}

const std::array<std::string_view, 7>& dayHourFields() {
  static const std::array<std::string_view, 7> f = {"HORLUN", "HORMAR", "HORMIE", "HORJUE",
                                                    "HORVIE", "HORSAB", "HORDOM"};
  return f;
}

Schedule readSchedule(const dbf::Table& t) {
  Schedule s;
  s.code = t.trimmedText("CODHORARIO");
  // Any type other than "V", a blank one included, is read as 'N'.
  s.type = t.trimmedText("THORARIO") == "V" ? 'V' : 'N';
  s.general = {t.trimmedText("INGRESO1"), t.trimmedText("SALIDA1"), t.trimmedText("INGRESO3"),
               t.trimmedText("SALIDA3")};
  s.tolerance = t.trimmedText("TOLERANCI1");
  s.lateForAbsent = t.trimmedText("TOLERANCI2");
  s.cutOff = t.trimmedText("CORTEDS");
  s.rest = t.trimmedText("DESCANSO");
  for (std::size_t d = 0; d < 7; ++d) {
    const std::string base(weekdayFields()[d]);
    s.week[d] = {t.trimmedText(base), t.trimmedText(base + "1"), t.trimmedText(base + "2"), t.trimmedText(base + "3")};
    s.hours[d] = t.trimmedText(dayHourFields()[d]);
  }
  return s;
}

// With `withCode` false the record's code stays as it was, so an edit cannot move the schedule to
// another key.
void writeSchedule(dbf::Table& t, const Schedule& s, bool withCode) {
  if (withCode) t.setText("CODHORARIO", s.code);
  t.setText("DESCANSO", s.rest);
  t.setText("INGRESO1", s.general.entry);
  t.setText("TOLERANCI1", s.tolerance);
  t.setText("TOLERANCI2", s.lateForAbsent);
  t.setText("SALIDA1", s.general.mealOut);
  t.setText("INGRESO3", s.general.mealIn);
  t.setText("SALIDA3", s.general.exit);
  t.setText("THORARIO", s.type == 'V' ? "V" : "N");
  for (std::size_t d = 0; d < 7; ++d) {
    const std::string base(weekdayFields()[d]);
    t.setText(base, s.week[d].entry);
    t.setText(base + "1", s.week[d].mealOut);
    t.setText(base + "2", s.week[d].mealIn);
    t.setText(base + "3", s.week[d].exit);
  }
  t.setText("CORTEDS", s.cutOff);
  for (std::size_t d = 0; d < 7; ++d) t.setText(dayHourFields()[d], s.hours[d]);
}

void ensureCodeIndex(const std::filesystem::path& workFolder) {
  if (dbf::findExisting(workFolder / "icodhora.ntx")) return;
  try {
    // Building the index needs the table exclusively. When another user holds it, the InUse error
    // is swallowed and the function returns without an index; other errors go on to the caller.
    dbf::Table t = dbf::Table::open(workFolder / "horario.dbf", dbf::exclusive("horario"));
    datastore::buildStandardIndexes(t, datastore::tableDef("horario"));
  } catch (const dbf::Error& e) {
    if (e.kind() != dbf::ErrorKind::InUse) throw;
  }
}

std::vector<Schedule> loadSchedules(const std::filesystem::path& workFolder) {
  std::vector<Schedule> out;
  dbf::Table t = dbf::Table::open(workFolder / "horario.dbf", dbf::shared());
  for (t.goTop(); !t.eof(); t.skip())
    if (!t.deleted()) out.push_back(readSchedule(t));
  // Read in record order and sorted here, so no index is needed; schedules with equal codes keep
  // their record order.
  std::stable_sort(out.begin(), out.end(), [](const Schedule& a, const Schedule& b) { return a.code < b.code; });
  return out;
}

} // namespace schedules
