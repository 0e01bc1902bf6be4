/*
 * Programs work rosters through a staging table: a period of the roster table is copied into
 * "temptareo.dbf", edited per person and date, and written back. rebuild() has to run first, since
 * it creates the work table and the index the per-person methods seek through; consolidate()
 * closes the cycle. A RosterWork keeps just the folder path and opens its tables anew in each
 * call, so the shared state lives on disk. The free functions edit a vector of days in memory that
 * apply() then stores, and buildRosterGrid() turns the work table into text cells.
 */
#include "schedules/rosters.h"

#include "datastore/personnel.h"
#include "datastore/schema.h"
#include "datastore/timerules.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace schedules {

namespace {

constexpr const char* kAlias = "ttareos";
// Code plus date as YYYYMMDD: one person's rows lie together in date order, and the seeks below
// build the same text from codeKey() and dtos().
constexpr const char* kKey = "ttareos->codperson+dtos(ttareos->fecha)";

using dbf::trimmed;

// Reads digits up to the first other character; text that starts with anything else, a blank
// included, gives 0.
int number(std::string_view s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// A personnel code as its key part: the field's whole width.
std::string codeKey(const std::string& person) {
  // A short code is filled with blanks ("123" gets five), otherwise the date behind it would start
  // too early in the key and no seek would match.
  std::string k = person.substr(0, 8);
  k.resize(8, ' ');
  return k;
}

RosterDay dayOf(const dbf::Table& t) {
  RosterDay d;
  d.date = t.date("FECHA");
  d.entry = t.trimmedText("ING1");
  d.mealOut = t.trimmedText("SAL1");
  d.mealIn = t.trimmedText("ING2");
  d.exit = t.trimmedText("SAL2");
  d.hours = t.trimmedText("HORAS");
  d.schedule = t.trimmedText("HORARIO");
  return d;
}

void writeDay(dbf::Table& t, const RosterDay& d) {
  const bool working = hasWorkingTime(d.hours);
  t.setText("ING1", working ? d.entry : "");
  t.setText("SAL1", working ? d.mealOut : "");
  t.setText("ING2", working ? d.mealIn : "");
  t.setText("SAL2", working ? d.exit : "");
  // The third pair is blanked even on a working day, so an overwritten row keeps no old marks
  // there.
  t.setText("ING3", "");
  t.setText("SAL3", "");
  t.setText("HORAS", working ? d.hours : "");
  t.setText("HORARIO", working ? d.schedule : "");
}

// Exactly five characters, so a missing time still takes its place in a grid cell.
std::string padded(const std::string& s) {
  std::string out = s.substr(0, 5);
  out.resize(5, ' ');
  return out;
}

} // namespace

std::string weekdayShort(dbf::Date date) { return datastore::FDIASEM(date).substr(0, 3); }

std::vector<RosterDay> blankDays(dbf::Date first, dbf::Date last) {
  std::vector<RosterDay> out;
  if (first.empty() || last.empty()) return out;
  for (dbf::Date d = first; d <= last; d = d.addDays(1)) out.push_back({d, {}, {}, {}, {}, {}, {}});
  return out;
}

bool hasWorkingTime(std::string_view hours) {
  if (hours.size() < 5 || hours.find('*') != std::string_view::npos) return false;
  // The sum is a test for non-zero, not a duration: "08:30" gives 38 and passes, "00:00" gives 0
  // and fails.
  return number(hours.substr(0, 2)) + number(hours.substr(3, 2)) > 0;
}

bool assignTimes(std::vector<RosterDay>& days, const std::vector<int>& rows, const DayTimes& times,
                 const std::string& code) {
  const std::string hours = dayHours(times);
  if (!hasWorkingTime(hours)) return false;
  for (int r : rows) {
    // Row numbers outside the vector are passed over. The result stays true even then, as it
    // judges the times and not the number of days changed.
    if (r < 0 || static_cast<std::size_t>(r) >= days.size()) continue;
    auto& d = days[static_cast<std::size_t>(r)];
    d.entry = times.entry;
    d.mealOut = times.mealOut;
    d.mealIn = times.mealIn;
    d.exit = times.exit;
    d.hours = hours;
    d.schedule = code;
  }
  return true;
}

void clearDays(std::vector<RosterDay>& days, const std::vector<int>& rows) {
  for (int r : rows)
    if (r >= 0 && static_cast<std::size_t>(r) < days.size()) {
      // The whole element is replaced, so the date is saved first; apply() needs it to build the
      // row's key.
      const dbf::Date date = days[static_cast<std::size_t>(r)].date;
      days[static_cast<std::size_t>(r)] = RosterDay{date, {}, {}, {}, {}, {}, {}};
    }
}

RosterWork::RosterWork(fs::path workFolder) : work_(std::move(workFolder)) {}

fs::path RosterWork::tablePath() const {
  const fs::path p = work_ / "temptareo.dbf";
  if (auto found = dbf::findExisting(p)) return *found;
  return p;
}

bool RosterWork::exists() const { return dbf::findExisting(work_ / "temptareo.dbf").has_value(); }

void RosterWork::rebuild(dbf::Date first, dbf::Date last) {
  const auto& def = datastore::tableDef("tareos");
  // Found once: each look lists the folders on the way.
  const fs::path table = tablePath();
  // The work table takes the roster's own field list, which is what lets row bytes be copied below
  // without converting single fields.
  dbf::Table::create(table, def.fields);
  dbf::Table to = dbf::Table::open(table, dbf::exclusive(kAlias));
  // Without a valid period the table stays empty but still gets its index at the end, so the other
  // methods can open both.
  if (!first.empty() && !last.empty() && first <= last) {
    dbf::Table from = dbf::Table::open(work_ / "tareos.dbf", dbf::shared(std::string(def.alias)));
    from.setIndexes({work_ / "itareos.ntx"});
    // The period of each person is one stretch of the person-and-date index:
    // the rows are found there, never by reading years of history.
    const auto codeWidth = static_cast<std::size_t>(from.field("CODPERSON").width);
    const std::string low = first.dtos(), high = last.dtos();
    std::vector<dbf::Table::KeyBounds> ranges;
    // For code "00000012" and January 2024 the bounds are "0000001220240101" and
    // "0000001220240131".
    for (auto& code : from.keyPrefixes(codeWidth)) ranges.push_back({code + low, code + high});
    std::vector<std::uint32_t> rows = from.keyRanges(ranges);
    // In the roster table's own order, as the rows were programmed; a
    // person's days lie side by side there and are read in one piece.
    std::sort(rows.begin(), rows.end());
    const auto length = static_cast<std::size_t>(from.recordLength());
    const auto dateAt = static_cast<std::size_t>(from.field("FECHA").offset);
    std::string run, batch;
    batch.reserve(rows.size() * (length - 1));
    for (std::size_t i = 0, j = 0; i < rows.size(); i = j) {
      // Neighbouring record numbers are joined into one read: rows 5, 6, 7 and 12 become the
      // stretches 5 to 7 and 12 to 12.
      for (j = i + 1; j < rows.size() && rows[j] == rows[j - 1] + 1;) ++j;
      from.readRecords(rows[i], rows[j - 1], run);
      for (std::size_t at = 0; at + length <= run.size(); at += length) {
        const std::string_view row(run.data() + at, length);
        // An annulled roster row is not part of any period.
        if (row[0] != ' ') continue;
        const std::string_view date = row.substr(dateAt, 8);
        if (date < low || date > high) continue; // a blank date sorts before any
        // The first byte of a DBF record is its deletion flag, so the fields start at byte 1 and
        // the batch holds fields alone.
        batch += row.substr(1);
      }
    }
    if (!batch.empty()) to.appendRecords(batch);
  }
  to.createIndex(work_ / "itemptareos.ntx", kKey);
}

std::optional<std::pair<dbf::Date, dbf::Date>> RosterWork::range() const {
  dbf::Table t = dbf::Table::open(tablePath(), dbf::shared(kAlias));
  std::optional<std::pair<dbf::Date, dbf::Date>> r;
  // Scans by record number, because the index leads with the person and its two ends would not
  // give the earliest and latest date overall.
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    if (t.deleted()) continue;
    const dbf::Date d = t.date("FECHA");
    if (d.empty()) continue;
    if (!r) r.emplace(d, d);
    r->first = std::min(r->first, d);
    r->second = std::max(r->second, d);
  }
  return r;
}

void RosterWork::apply(const std::string& person, const std::vector<RosterDay>& days) {
  dbf::Table t = dbf::Table::open(tablePath(), dbf::shared(kAlias));
  t.setIndexes({work_ / "itemptareos.ntx"});
  const std::string code = codeKey(person);
  for (const auto& d : days) {
    // A missing row is appended with its key fields; an existing one already has them. writeDay()
    // then fills the rest in both cases.
    if (!t.seek(code + d.date.dtos())) {
      t.append();
      t.setText("CODPERSON", person);
      t.setDate("FECHA", d.date);
    }
    writeDay(t, d);
  }
  t.flush();
}

std::vector<RosterDay> RosterWork::load(const std::string& person, const std::vector<RosterDay>& days) const {
  dbf::Table t = dbf::Table::open(tablePath(), dbf::shared(kAlias));
  t.setIndexes({work_ / "itemptareos.ntx"});
  std::vector<RosterDay> out;
  const std::string code = codeKey(person);
  // One result per requested day in the same order, so a row number means the same day in both
  // vectors.
  for (const auto& d : days) out.push_back(t.seek(code + d.date.dtos()) ? dayOf(t) : RosterDay{d.date, {}, {}, {}, {}, {}, {}});
  return out;
}

std::vector<RosterDay> RosterWork::review(const std::string& person) const {
  // The range covers the rows of everyone in the table, so dates on which this person has no row
  // come out as blank days.
  const auto r = range();
  if (!r) return {};
  dbf::Table t = dbf::Table::open(tablePath(), dbf::shared(kAlias));
  t.setIndexes({work_ / "itemptareos.ntx"});
  const std::string code = codeKey(person);
  // The code without a date is the leading part of the key, enough to find out whether the person
  // has a row at all.
  if (!t.seek(code)) return {};
  // A work table of a single date still shows that date.
  std::vector<RosterDay> out;
  for (dbf::Date d = r->first; d <= r->second; d = d.addDays(1))
    out.push_back(t.seek(code + d.dtos()) ? dayOf(t) : RosterDay{d, {}, {}, {}, {}, {}, {}});
  return out;
}

std::size_t RosterWork::withdraw(const std::string& person) {
  dbf::Table t = dbf::Table::open(tablePath(), dbf::exclusive(kAlias));
  t.setIndexes({work_ / "itemptareos.ntx"});
  const std::string code = codeKey(person);
  // Record numbers are gathered first and deleted afterwards, which keeps the index walk apart
  // from the changes. The pack comes last because it renumbers records.
  std::vector<std::uint32_t> rows;
  if (t.seek(code))
    for (; !t.eof() && t.raw("CODPERSON") == code; t.skip())
      if (!t.deleted()) rows.push_back(t.recNo());
  for (std::uint32_t n : rows) {
    t.go(n);
    t.deleteRecord();
  }
  t.pack();
  return rows.size();
}

// Works on the roster table itself, not the work table, and keeps the rows: they are flagged, not
// deleted.
std::size_t RosterWork::markWithdrawn(const std::string& person, dbf::Date first, dbf::Date last) {
  const auto& def = datastore::tableDef("tareos");
  dbf::Table t = dbf::Table::open(work_ / "tareos.dbf", dbf::exclusive(std::string(def.alias)));
  t.setIndexes({work_ / "itareos.ntx"});
  const std::string code = codeKey(person);
  std::size_t marked = 0;
  // From the person's first row of the period, whether or not it falls on
  // the period's first day.
  t.seek(code + first.dtos(), /*soft=*/true);
  for (; !t.eof(); t.skip()) {
    if (t.raw("CODPERSON") != code) break;
    const dbf::Date d = t.date("FECHA");
    // Dates rise within one person's keys, so the first later date ends the walk.
    if (d > last) break;
    if (t.deleted()) continue;
    t.setText("ESTADO", "X");
    ++marked;
  }
  t.flush();
  return marked;
}

std::size_t RosterWork::consolidate(const std::function<void(int percent)>& progress) {
  const auto& def = datastore::tableDef("tareos");
  dbf::Table from = dbf::Table::open(tablePath(), dbf::exclusive(kAlias));
  from.setIndexes({work_ / "itemptareos.ntx"});
  // Packed before counting, so that deleted rows do not enter the total and the percentage ends at
  // 100.
  from.pack();
  dbf::Table to = dbf::Table::open(work_ / "tareos.dbf", dbf::exclusive(std::string(def.alias)));
  to.setIndexes({work_ / "itareos.ntx"});
  const std::uint32_t total = from.recCount();
  std::size_t done = 0;
  if (progress) progress(0);
  for (from.goTop(); !from.eof(); from.skip()) {
    const std::string key = from.raw("CODPERSON") + from.date("FECHA").dtos();
    if (!to.seekRaw(key)) {
      to.append();
      to.setRaw("CODPERSON", from.rawView("CODPERSON"));
      to.setRaw("FECHA", from.rawView("FECHA"));
    }
    // Columns outside this list, ESTADO among them, keep their value in a roster row that already
    // existed.
    for (const char* f : {"ING1", "SAL1", "ING2", "SAL2", "ING3", "SAL3", "HORAS", "HORARIO"})
      to.setRaw(f, from.rawView(f));
    ++done;
    // The share is cut to a whole number: three rows report 33, 66 and 100.
    if (progress) progress(total == 0 ? 100 : static_cast<int>(done * 100 / total));
  }
  to.flush();
  return done;
}

RosterGrid buildRosterGrid(const fs::path& workFolder, RosterGrid::Kind kind) {
  RosterGrid grid;
  RosterWork work(workFolder);
  const auto r = work.range();
  // Sorted by code, then by day number, which gives the grid its row order. Should a person have
  // two rows of one date, the later record replaces the earlier.
  std::map<std::string, std::map<long, RosterDay>> byPerson;
  {
    dbf::Table t = dbf::Table::open(work.tablePath(), dbf::shared(kAlias));
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (t.deleted()) continue;
      const RosterDay d = dayOf(t);
      if (d.date.empty()) continue;
      byPerson[t.trimmedText("CODPERSON")][d.date.days()] = d;
    }
  }
  std::map<std::string, std::string> names;
  // Deleted persons show as the hide-deleted switch says.
  for (auto& [code, p] : datastore::readPersonnel(workFolder))
    if (!p.deleted || !dbf::hideDeleted()) names.emplace_hint(names.end(), code, std::move(p.name));
  if (!r) {
    for (const auto& [code, days] : byPerson) grid.rows.push_back({code, names.count(code) ? names[code] : "", {}});
    return grid;
  }
  // For 5 March 2024 the title is "05", "05/03" or "05/03/2024", depending on the kind.
  for (dbf::Date d = r->first; d <= r->second; d = d.addDays(1)) {
    const std::string dd = d.dtos();
    const std::string day = dd.substr(6, 2), month = dd.substr(4, 2), year = dd.substr(0, 4);
    switch (kind) {
    case RosterGrid::Kind::Schedules: grid.dayTitles.push_back(day); break;
    case RosterGrid::Kind::Hours: grid.dayTitles.push_back(day + "/" + month); break;
    case RosterGrid::Kind::Times: grid.dayTitles.push_back(day + "/" + month + "/" + year); break;
    }
  }
  for (const auto& [code, days] : byPerson) {
    RosterGrid::Row row{code, names.count(code) ? names[code] : "", {}};
    for (dbf::Date d = r->first; d <= r->second; d = d.addDays(1)) {
      const auto found = days.find(d.days());
      if (found == days.end()) {
        // A day without a row still takes a cell, or the later cells would slip under the wrong
        // day title.
        row.cells.emplace_back(" ");
        continue;
      }
      const RosterDay& v = found->second;
      switch (kind) {
      case RosterGrid::Kind::Schedules: row.cells.push_back(v.schedule); break;
      case RosterGrid::Kind::Hours: row.cells.push_back(v.hours); break;
      case RosterGrid::Kind::Times:
        // A full day reads "08:00-13:00--14:00-17:00"; without meal times the middle holds blanks
        // and the text keeps its 24 characters.
        row.cells.push_back(padded(v.entry) + "-" + padded(v.mealOut) + "--" + padded(v.mealIn) + "-" + padded(v.exit));
        break;
      }
    }
    grid.rows.push_back(std::move(row));
  }
  return grid;
}

} // namespace schedules
