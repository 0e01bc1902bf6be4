/*
 * Reads and changes the holiday table in the same manner as the code tables, but with the date as
 * the key. Reading opens the table shared and changing opens it exclusively. loadHolidays builds
 * the index anew, and the other functions attach it by its path. The changing functions find their
 * record by date through locate and do not rely on a remembered record number.
 */
#include "organisation/holidaytable.h"

#include "datastore/schema.h"
#include "dbf/table.h"

namespace fs = std::filesystem;

namespace organisation {

namespace {

fs::path tablePath(const fs::path& folder) { return folder / "feriado.dbf"; }
fs::path indexPath(const fs::path& folder) { return folder / "iferiado"; }

dbf::Table openWithIndex(const fs::path& folder, dbf::OpenOptions options) {
  dbf::Table t = dbf::Table::open(tablePath(folder), options);
  t.setIndexes({indexPath(folder)});
  return t;
}

std::string rtrim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Positions on the first record of the date not marked deleted, whatever
// the program-wide switch says.
bool locate(dbf::Table& t, dbf::Date date) {
  // An empty date is refused before the search. dtos gives year, month and day as digits, so 1 May
  // 2024 is sought as "20240501", and the order of the texts is the order of the dates.
  if (date.empty() || !t.seek(date.dtos())) return false;
  for (; !t.eof() && t.date("FECHA") == date; t.skip())
    if (!t.deleted()) return true;
  return false;
}

} // namespace

std::vector<Holiday> loadHolidays(const fs::path& folder) {
  dbf::Table t = dbf::Table::open(tablePath(folder), dbf::shared());
  t.createIndex(indexPath(folder), datastore::tableDef("feriado").indexes.front().key);
  std::vector<Holiday> rows;
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    rows.push_back({t.date("FECHA"), rtrim(t.text("TIPO")), t.recNo()});
  }
  t.close();
  return rows;
}

bool holidayRegistered(const fs::path& folder, dbf::Date date) {
  // Answered without opening the table.
  if (date.empty()) return false;
  dbf::Table t = openWithIndex(folder, dbf::shared());
  const bool found = t.seek(date.dtos());
  t.close();
  return found;
}

Outcome appendHoliday(const fs::path& folder, Holiday& holiday) {
  dbf::Table t = openWithIndex(folder, dbf::exclusive());
  // Checked under the exclusive open, so no other station can add the date before the append.
  if (locate(t, holiday.date)) return Outcome::Registered;
  t.append();
  t.setDate("FECHA", holiday.date);
  t.setText("TIPO", holiday.reason);
  holiday.recno = t.recNo();
  t.close();
  return Outcome::Done;
}

Outcome updateHoliday(const fs::path& folder, const Holiday& holiday) {
  dbf::Table t = openWithIndex(folder, dbf::exclusive());
  // The record number in the holiday is not consulted, so one made stale by a pack does no harm.
  if (!locate(t, holiday.date)) return Outcome::NotFound;
  t.setText("TIPO", holiday.reason);
  t.close();
  return Outcome::Done;
}

Outcome deleteHoliday(const fs::path& folder, dbf::Date date) {
  dbf::Table t = openWithIndex(folder, dbf::exclusive());
  if (!locate(t, date)) return Outcome::NotFound;
  t.deleteRecord();
  // Drops all records marked deleted, not just this one, and may renumber those that remain.
  t.pack();
  t.close();
  return Outcome::Done;
}

} // namespace organisation
