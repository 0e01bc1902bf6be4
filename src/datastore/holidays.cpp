/*
 * Tells holidays and counts a month's working days by matching dates, as dtos text, against the
 * holiday table. A single question seeks the index; a count asks a cache of the keys for each day.
 * FDIAINI stands apart: it reads a date by switching the shared date settings for the length of
 * the parse.
 */
#include "datastore/holidays.h"

#include "datastore/datesettings.h"
#include "datastore/timerules.h"
#include "dbf/paths.h"
#include "dbf/table.h"

#include <utility>

namespace datastore {

namespace {

constexpr const char* kTable = "feriado";
constexpr const char* kIndex = "iferiado";
constexpr const char* kDateField = "FECHA";

dbf::Table openHolidays(const std::filesystem::path& folder) {
  dbf::Table table = dbf::Table::open(folder / kTable, dbf::shared());
  table.setIndexes({folder / kIndex});
  return table;
}

} // namespace

bool FFERIADO(dbf::Date date) {
  dbf::Table table = openHolidays(dbf::workingFolder());
  const bool found = table.seek(date.dtos());
  table.close();
  return found;
}

HolidayCache::HolidayCache() : HolidayCache(dbf::workingFolder()) {}

HolidayCache::HolidayCache(std::filesystem::path folder) : folder_(std::move(folder)) { refresh(); }

void HolidayCache::refresh() {
  std::set<std::string, std::less<>> keys;
  dbf::Table table = openHolidays(folder_);
  // The key is read as the index stores it, so that the cache answers
  // exactly as a seek on the index would, hidden deleted rows included.
  for (table.goTop(); !table.eof(); table.skip()) keys.insert(table.raw(kDateField));
  table.close();
  // Replaced only once the whole pass is done, so a failed open leaves the earlier holidays in
  // place. A date entered twice is held once.
  keys_ = std::move(keys);
}

bool HolidayCache::contains(dbf::Date date) const { return keys_.contains(date.dtos()); }

int FDIASLAB(dbf::Date date, std::string_view rest) {
  if (date.empty()) return 0;
  const HolidayCache holidays;
  return FDIASLAB(date, rest, holidays);
}

int FDIASLAB(dbf::Date date, std::string_view rest, const HolidayCache& holidays) {
  if (date.empty()) return 0;
  const int days = FDIASUT(date);
  int working = 0;
  for (int d = 1; d <= days; ++d) {
    const dbf::Date day = *dbf::Date::fromYmd(date.year(), date.month(), d);
    // A 30-day month with 4 rest days and 2 holidays, one of them on a rest day, gives 30 - 5 =
    // 25.
    if (!FIDESCANSO(day, rest) && !holidays.contains(day)) ++working;
  }
  return working;
}

int FDIAINI(std::string_view text) {
  dateSettings().dayFirst = false;
  const auto date = textToDate(text);
  // Comes after the parse, which needs month first, and before the return, so that unreadable text
  // resets the settings too.
  FDIASEM({}); // the weekday routines leave the settings as FDIASEM does
  if (!date || date->empty()) return -1;
  return date->weekday();
}

} // namespace datastore
