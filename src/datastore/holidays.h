#pragma once

#include "dbf/date.h"

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

// Holidays come from the holiday table `feriado` of the working folder, found
// through its index `iferiado` on the date. A missing table or index is a
// failed open (dbf::Error), reported by the caller like any other.
namespace datastore {

// Whether the holiday table holds the date. Opens the table shared, looks the
// date up and closes it again, so every call sees the table as it is now;
// loops over many days should use a HolidayCache instead. For the windows
// that ask about one day at a time: rosters, punch adjustment and
// generation.
bool FFERIADO(dbf::Date date);

// The holidays of one holiday table read in one pass, for computations that
// ask about thousands of days and must not open the table for each of them.
// It does not follow later changes to the table until refresh() is called.
class HolidayCache {
public:
  // Reads the holiday table of the folder (the working folder unless given).
  HolidayCache();
  explicit HolidayCache(std::filesystem::path folder);

  // Reads the table again, dropping what was read before.
  void refresh();

  bool contains(dbf::Date date) const;
  std::size_t size() const { return keys_.size(); }

private:
  std::filesystem::path folder_;
  std::set<std::string, std::less<>> keys_; // dates as the index keys them
};

// Working days of the date's month: its days less those that are rest days of
// the rest-day string or holidays, a day that is both counted once. 0 for the
// empty date.
int FDIASLAB(dbf::Date date, std::string_view rest);
int FDIASLAB(dbf::Date date, std::string_view rest, const HolidayCache& holidays);

// Weekday of a date written month first ("mm/dd/yyyy"): 0 Sunday .. 6
// Saturday, -1 when the text is blank or no date. Like FDIASEM, every call
// leaves the program-wide date settings at "dd/mm/yyyy" with epoch 1950.
// Nothing calls it: it is one of the calendar routines offered to every
// subsystem.
int FDIAINI(std::string_view text);

} // namespace datastore
