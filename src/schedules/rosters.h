#pragma once

#include "dbf/date.h"
#include "schedules/schedule.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace schedules {

// One day of a roster as the programming grid and the roster rows hold it.
struct RosterDay {
  dbf::Date date;
  std::string entry, mealOut, mealIn, exit; // ING1, SAL1, ING2, SAL2
  std::string hours;                        // HORAS; blank: a programmed rest day
  std::string schedule;                     // HORARIO: a code, "**" typed by hand, blank
  bool blank() const { return entry.empty() && mealOut.empty() && mealIn.empty() && exit.empty() && hours.empty() && schedule.empty(); }
};

// The first three letters of the day's Spanish name ("Lun" .. "Dom").
std::string weekdayShort(dbf::Date date);

// One blank day per date from `first` to `last`, both included; none when
// `last` is earlier.
std::vector<RosterDay> blankDays(dbf::Date first, dbf::Date last);

// Whether a day time gives any working time: its hour part plus its minute
// part is more than zero ("**:**" and blank give none).
bool hasWorkingTime(std::string_view hours);

// Gives the days at `rows` the four times, their day time and the code;
// false, changing nothing, when the times give no working time.
bool assignTimes(std::vector<RosterDay>& days, const std::vector<int>& rows, const DayTimes& times,
                 const std::string& code);
// The days at `rows` lose their times, day time and code.
void clearDays(std::vector<RosterDay>& days, const std::vector<int>& rows);

// The roster work table "temptareo.dbf" of a working folder: the rows of a
// period taken from the roster table, programmed per person and date, and
// consolidated back.
class RosterWork {
public:
  explicit RosterWork(std::filesystem::path workFolder);

  std::filesystem::path tablePath() const;
  bool exists() const;

  // A new work table holding the live roster rows dated within the period
  // (none when `last` is earlier than `first`), with its index.
  void rebuild(dbf::Date first, dbf::Date last);

  // The first and last date of the work table's rows; none while it has no
  // row.
  std::optional<std::pair<dbf::Date, dbf::Date>> range() const;

  // Writes one row per day for the person: the day's values, or a blank
  // rest day when the day has no working time. A person's row of a date is
  // written over, never doubled.
  void apply(const std::string& person, const std::vector<RosterDay>& days);

  // The programming days with the person's stored values, blank where the
  // person has no row.
  std::vector<RosterDay> load(const std::string& person, const std::vector<RosterDay>& days) const;

  // The person's days over the work table's whole range: every date, blank
  // where the person has no row; nothing for a person without rows.
  std::vector<RosterDay> review(const std::string& person) const;

  // Deletes every row of the person; returns how many.
  std::size_t withdraw(const std::string& person);

  // Marks "X" in ESTADO on the person's roster rows dated within the
  // period; returns how many.
  std::size_t markWithdrawn(const std::string& person, dbf::Date first, dbf::Date last);

  // Writes every work row into the roster table: a row of the same person
  // and date is overwritten (its operator and mark kept), others are
  // appended. `progress` gets the share done, 0 to 100. Returns the rows
  // written.
  std::size_t consolidate(const std::function<void(int percent)>& progress = {});

private:
  std::filesystem::path work_;
};

// The person-by-day grid of the work table.
struct RosterGrid {
  enum class Kind { Schedules, Hours, Times };
  std::vector<std::string> dayTitles;
  struct Row {
    std::string code, name;
    std::vector<std::string> cells; // one per day title
  };
  std::vector<Row> rows;
};
RosterGrid buildRosterGrid(const std::filesystem::path& workFolder, RosterGrid::Kind kind);

// The day columns a printed roster grid holds at most.
inline constexpr std::size_t kPrintedDays = 35;

} // namespace schedules
