#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {
class Table;
}

namespace schedules {

// Weekdays as the rest-day text orders them: Sunday first.
inline constexpr std::array<std::string_view, 7> kRestTokens = {"DO_", "LU_", "MA_", "MI_", "JU_", "VI_", "SA_"};
// The rest-day field's width: six tokens fit, seven do not.
inline constexpr std::size_t kRestWidth = 20;

using RestDays = std::array<bool, 7>; // Sunday first, true: a rest day

// The rest-day text of the ticked weekdays, tokens in their fixed order;
// empty when there is none.
std::string restDaysText(const RestDays& rest);
// The weekdays whose token occurs anywhere in a rest-day text.
RestDays restDaysOf(std::string_view text);
// Whether the text fits the field; seven rest days do not.
bool restDaysFit(const RestDays& rest);

// The four times of a schedule day: entry, leave for the meal break, back
// from it, exit ("HH:MM").
struct DayTimes {
  std::string entry, mealOut, mealIn, exit;
};

// A working day's scheduled time "HH:MM", or "**:**" when its times do not
// pair. A day whose meal times are both empty ("00:00" counts as empty) has
// its time from entry to exit.
std::string dayHours(const DayTimes& day);

// The weekly total of seven day times: the hours with two digits ("**" from
// 100 hours) and the minutes; a "**:**" day adds nothing.
std::string weeklyTotal(const std::array<std::string, 7>& days);

// The day times of a week for a set of rest days: rest days "00:00", the
// others from their own four times. `week` and the result run Monday first,
// as the weekday columns do.
std::array<std::string, 7> weekHours(const std::array<DayTimes, 7>& week, const RestDays& rest);

// A schedule as its record holds it. Weekday arrays run Monday first.
struct Schedule {
  std::string code;
  char type = 'N'; // 'N' the same every working day, 'V' its own times per weekday
  DayTimes general;
  std::string tolerance;     // TOLERANCI1
  std::string lateForAbsent; // TOLERANCI2
  std::string cutOff;        // CORTEDS
  std::string rest;          // DESCANSO as stored
  std::array<DayTimes, 7> week;
  std::array<std::string, 7> hours; // HORLUN .. HORDOM
};

// The weekday column names, Monday first ("LUNES" .. "DOMINGO"), and the
// day-time columns ("HORLUN" .. "HORDOM").
const std::array<std::string_view, 7>& weekdayFields();
const std::array<std::string_view, 7>& dayHourFields();

// The current record of a schedule table.
Schedule readSchedule(const dbf::Table& horario);
// Writes the fields a schedule editor owns into the current record; the
// code only when `withCode` (a new schedule).
void writeSchedule(dbf::Table& horario, const Schedule& s, bool withCode);

// Makes sure the schedule table's code index exists (the windows seek by
// code); a table held elsewhere is left as it is.
void ensureCodeIndex(const std::filesystem::path& workFolder);

// Every live schedule of the working folder's table, in code order.
std::vector<Schedule> loadSchedules(const std::filesystem::path& workFolder);

} // namespace schedules
