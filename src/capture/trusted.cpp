/*
 * Generates punches for chosen persons from their schedules or from roster rows, and holds them
 * beside the stored punches in a separate table, fasiste, until they are consolidated. A run loads
 * the stored rows into memory, may void them, adds punches day by day and writes the whole set as
 * a new table. Voiding has to come before adding, because a late entry that is kept takes its
 * voiding back. LMODIF links the two stages: the run sets it on rows it voids, restores or
 * generates, and the consolidation takes the rows that carry it.
 */
#include "capture/trusted.h"

#include "datastore/holidays.h"
#include "datastore/personnel.h"
#include "datastore/schema.h"
#include "datastore/timerules.h"
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "schedules/rosters.h"
#include "schedules/schedule.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace fs = std::filesystem;

namespace capture {

namespace {

const char* const kMark = "PROCESO "; // APELLIDOS of the rows taken, padded to the field

std::string padded(std::string_view text, std::size_t width) { return dbf::fitted(text, width); }
using dbf::trimmed;

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Whether a stored time holds hours and minutes; the "xx" of a leave or
// event row does not.
bool holdsTime(std::string_view hora) {
  // The length is tested first so that the indexing stays inside the text. Seconds are not looked
  // at, and neither is the range of the digits.
  return hora.size() >= 5 && digit(hora[0]) && digit(hora[1]) && hora[2] == ':' && digit(hora[3]) && digit(hora[4]);
}

// The code is trimmed so that a padded code from a table and a bare one from a caller give the
// same key.
std::string personDay(std::string_view code, dbf::Date day) { return trimmed(code) + '|' + day.dtos(); }

// The table of that name in the folder, whatever the case of its name.
fs::path tableIn(const fs::path& work, const char* file) {
  const fs::path wanted = work / file;
  return dbf::findExisting(wanted).value_or(wanted);
}

dbf::Table openExclusive(const fs::path& file, const char* alias, const char* table) {
  // A table held elsewhere can show as an InUse error or as a table that is not open; both become
  // TableInUse, and other errors pass on unchanged.
  try {
    dbf::Table t = dbf::Table::open(file, dbf::exclusive(alias));
    if (!t.isOpen()) throw TableInUse(table);
    return t;
  } catch (const dbf::Error& e) {
    if (e.kind() == dbf::ErrorKind::InUse) throw TableInUse(table);
    throw;
  }
}

// Stops before any work when another station holds the work table that the
// generation is to replace.
void requireReplaceable(const fs::path& work) {
  // The opened table is a temporary that ends with this statement, so no hold remains; writeTable
  // makes the check again before it creates the file.
  if (const auto existing = dbf::findExisting(work / "fasiste.dbf")) openExclusive(*existing, "tasiste", "fasiste");
}

} // namespace

// Gives the minute that attended() compares with: a punch must lie after it, not on it. For a "V"
// schedule this is an hour before the day's entry, so 08:30 gives 510 - 60 = 450, or 07:30. Other
// types use the schedule's own cut-off, or 0 when that holds no time.
int cutOffMinutes(const schedules::Schedule& schedule, std::string_view entry) {
  if (schedule.type == 'V') {
    // An entry in the first hour has no full hour before it on the same day: 00:30 would give -30.
    // It gets the fixed bound instead, as does an entry that holds no time.
    if (!holdsTime(entry) || entry.substr(0, 2) == "00") return kBeforeEveryTime;
    return datastore::clockMinutes(entry.substr(0, 5)) - 60;
  }
  return holdsTime(schedule.cutOff) ? datastore::clockMinutes(schedule.cutOff.substr(0, 5)) : 0;
}

TrustedGeneration TrustedGeneration::read(const fs::path& work, const std::vector<std::string>& codes, dbf::Date first,
                                          dbf::Date last) {
  TrustedGeneration g;
  if (codes.empty() || first.empty()) return g;
  // An empty or earlier end date becomes the first day, which matches the days that generationDays
  // gives for the same request.
  if (last.empty() || last < first) last = first;
  dbf::Table t = dbf::Table::open(tableIn(work, "asiste.dbf"), dbf::shared("asiste"));
  // keyRanges works on this index, so it must be set before the ranges are asked for.
  t.setIndexes({work / "iasiscod.ntx"});
  std::vector<dbf::Table::KeyBounds> ranges;
  std::set<std::string> seen;
  for (const auto& c : codes) {
    // The index key is the code in eight columns followed by the date, so a shorter code must be
    // padded for the date to line up in both bounds.
    const std::string code = padded(trimmed(c), 8);
    if (!seen.insert(code).second) continue;
    ranges.push_back({code + first.dtos(), code + last.dtos()});
  }
  // In the punch table's order, as a copy of the table would hold them.
  std::vector<std::uint32_t> recnos = t.keyRanges(ranges);
  std::sort(recnos.begin(), recnos.end());
  // unique drops only neighbouring repeats and therefore needs the sort before it; a record taken
  // twice would be written twice to the new table.
  recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
  for (const auto n : recnos) {
    t.go(n);
    // Rows with something in TIPOMARCA do not enter the generation, so they are neither voided nor
    // counted as attendance.
    if (t.deleted() || !t.isBlank("TIPOMARCA")) continue;
    g.addStored(readPunchRow(t));
  }
  return g;
}

void TrustedGeneration::addStored(PunchRow row) {
  row.apellidos = kMark;
  // Stored true by every consolidation: it says nothing of this generation.
  row.lmodif = false;
  append(std::move(row), Origin::Stored);
}

// rows_, origin_ and voidedHere_ run in parallel and must grow together. The index kept in
// byPersonDay_ is a position in all three, so rows must not be removed or reordered.
std::size_t TrustedGeneration::append(PunchRow row, Origin origin) {
  const std::size_t at = rows_.size();
  // The key is built before the row is moved from; after the move its code could no longer be
  // relied on.
  byPersonDay_[personDay(row.codpersona, row.fecha)].push_back(at);
  rows_.push_back(std::move(row));
  origin_.push_back(origin);
  voidedHere_.push_back(false);
  return at;
}

std::vector<std::size_t> TrustedGeneration::dayRows(std::string_view code, dbf::Date day) const {
  const auto found = byPersonDay_.find(personDay(code, day));
  if (found == byPersonDay_.end()) return {};
  std::vector<std::size_t> rows = found->second;
  // Sorts a copy of the index list, so rows_ keeps its order. Rows with the same time stay in the
  // order they were added, and generated rows are listed with the stored ones.
  std::stable_sort(rows.begin(), rows.end(),
                   [this](std::size_t a, std::size_t b) { return rows_[a].hora < rows_[b].hora; });
  return rows;
}

std::size_t TrustedGeneration::voidPunches() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    PunchRow& r = rows_[i];
    // A punch that was already "XX" when read is passed over, so it is neither counted as voided
    // by this run nor marked for consolidation.
    if (origin_[i] != Origin::Stored || !holdsTime(r.hora) || r.control == "XX") continue;
    r.control = "XX";
    r.lmodif = true;
    voidedHere_[i] = true;
    ++n;
  }
  return n;
}

// Counted afresh instead of keeping the result of voidPunches, since keepsLateEntry can make
// punches valid again: 10 voided and 2 taken back give 8. It is therefore meant to be read after
// the generation.
std::size_t TrustedGeneration::voided() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (voidedHere_[i] && rows_[i].control == "XX") ++n;
  return n;
}

bool TrustedGeneration::attended(std::string_view code, dbf::Date day, int cutOff, bool leaveMarks) const {
  for (const auto i : dayRows(code, day)) {
    const PunchRow& r = rows_[i];
    const std::string estado = trimmed(r.estado);
    if (leaveMarks && estado.size() == 1 && kLeaveMarks.find(estado[0]) != std::string_view::npos) return false;
    // With a cut-off of 450 a punch at 07:30 does not count and one at 07:31 does. `control` is
    // not looked at: voidPunches may already have run, and a voided punch still shows that the
    // person came.
    if (holdsTime(r.hora) && datastore::clockMinutes(std::string_view(r.hora).substr(0, 5)) > cutOff) return true;
  }
  return false;
}

// Decides on the first stored punch of the day alone and returns true when it is late enough to
// stand as the entry; the caller then generates no entry. False means that the scheduled entry is
// to be generated.
bool TrustedGeneration::keepsLateEntry(std::string_view code, dbf::Date day, std::string_view entry, int minutes) {
  // The person's own first punch of the day: what the clock recorded, not a
  // punch generated for the night before, nor a leave or event row.
  for (const auto i : dayRows(code, day)) {
    PunchRow& r = rows_[i];
    if (origin_[i] != Origin::Stored || !holdsTime(r.hora)) continue;
    const std::string scheduled = std::string(entry.substr(0, 5)) + ":00";
    // With an entry of 08:00 and 15 minutes the limit is 900 seconds: a punch at 08:15:00 is kept,
    // while one at 08:14:59 gives 899 and is not.
    if (datastore::FCALCULADIFERENCIA(r.fecha, day, r.hora, scheduled) < minutes * 60LL) return false;
    // The late punch is the day's entry: valid again, whoever voided it
    // (this run's replace mode or an earlier one), and written back.
    if (r.control == "XX") {
      r.control = padded("", 2);
      r.lmodif = true;
      voidedHere_[i] = false;
    }
    return true;
  }
  return false;
}

bool TrustedGeneration::addPunch(const TrustedPerson& person, dbf::Date fecha, std::string_view time,
                                 std::string_view scheduleCode, int variation, VariationSource& source) {
  // variedTime reads a blank or unreadable time as 00:00, so without this test such a time would
  // become a punch around midnight.
  if (!makesPunch(time)) return false;
  PunchRow r = newPunchRow(person.owner, fecha, variedTime(time, variation, source));
  r.archivo = padded("", 40);
  r.tipo = padded(scheduleCode, 2);
  r.control = "OK";
  // consolidate() picks rows by this flag; a generated row without it would stay in the work
  // table.
  r.lmodif = true;
  append(std::move(r), Origin::Generated);
  ++generated_;
  return true;
}

bool TrustedGeneration::dayMarked(std::string_view code, dbf::Date day, int cutOff, std::string_view rest,
                                  const TrustedRequest& request, const std::function<bool(dbf::Date)>& holiday) const {
  // Either option is enough to ask for attendance, so with leaveMarksStop alone a day without any
  // row is refused as well.
  if ((request.onlyWithAttendance || request.leaveMarksStop) && !attended(code, day, cutOff, request.leaveMarksStop))
    return false;
  // An empty holiday function is allowed and makes no day a holiday; the rest days are still
  // checked.
  if (!request.restAndHolidays && (datastore::FIDESCANSO(day, rest) || (holiday && holiday(day)))) return false;
  return true;
}

std::size_t TrustedGeneration::generateFromSchedule(const TrustedPerson& person, const schedules::Schedule* schedule,
                                                    const TrustedRequest& request,
                                                    const std::function<bool(dbf::Date)>& holiday,
                                                    VariationSource& source) {
  if (!schedule) return 0;
  // generated_ runs on over all persons, so the count for this one is the difference from here.
  const std::size_t before = generated_;
  for (const dbf::Date d : generationDays(request.first, request.last)) {
    const int box = weekdayBox(d);
    if (box < 0 || !request.weekdays[static_cast<std::size_t>(box)]) continue;
    // Only a "V" schedule has times by weekday; other types use the general times on every chosen
    // day.
    const schedules::DayTimes& day =
        schedule->type == 'V' ? schedule->week[static_cast<std::size_t>(box)] : schedule->general;
    const std::array<std::string, 4> times = {day.entry, day.mealOut, day.mealIn, day.exit};
    // Attendance, rest and holiday are judged once, on the day the shift begins, and hold also for
    // its times that fall on the next day.
    if (!dayMarked(person.owner.code, d, cutOffMinutes(*schedule, day.entry), schedule->rest, request, holiday))
      continue;
    for (const PlacedTime& p : placeTimes(d, times, true)) {
      // Only the entry can be spared. When a late 08:20 is kept for an 08:00 entry, the meal times
      // and the exit are still generated.
      if (p.number == 1 && request.replacement == Replacement::KeepLate &&
          keepsLateEntry(person.owner.code, d, p.time, request.lateMinutes))
        continue;
      addPunch(person, p.fecha, p.time, person.schedule, request.variation, source);
    }
  }
  return generated_ - before;
}

std::size_t TrustedGeneration::generateFromRoster(const TrustedPerson& person, dbf::Date day,
                                                  const std::array<std::string, 6>& given,
                                                  const std::vector<schedules::Schedule>& rosterSchedules,
                                                  const TrustedRequest& request,
                                                  const std::function<bool(dbf::Date)>& holiday,
                                                  VariationSource& source) {
  std::array<std::string, 6> times;
  // Blank times become "00:00", which makes no punch but holds its place, so the later times keep
  // their numbers.
  for (std::size_t i = 0; i < 6; ++i) times[i] = trimmed(given[i]).empty() ? "00:00" : trimmed(given[i]);
  // The schedule is found by its entry time alone. When two schedules share an entry the first in
  // the list wins, so the list's order matters.
  const auto found = std::find_if(rosterSchedules.begin(), rosterSchedules.end(),
                                  [&](const schedules::Schedule& s) { return trimmed(s.general.entry) == times[0]; });
  const schedules::Schedule* schedule = found == rosterSchedules.end() ? nullptr : &*found;
  // Without a matching schedule the punches carry "ZZ", no rest days are given and the cut-off is
  // 0.
  const std::string code = schedule ? schedule->code : "ZZ";
  const std::string rest = schedule ? schedule->rest : std::string();
  const int cutOff = schedule ? cutOffMinutes(*schedule, times[0]) : 0;
  if (!dayMarked(person.owner.code, day, cutOff, rest, request, holiday)) return 0;
  const std::size_t before = generated_;
  for (const PlacedTime& p : placeTimes(day, times, true)) {
    if (p.number == 1 && request.replacement == Replacement::KeepLate &&
        keepsLateEntry(person.owner.code, day, p.time, request.lateMinutes))
      continue;
    addPunch(person, p.fecha, p.time, code, request.variation, source);
  }
  return generated_ - before;
}

// Writes the rows in memory order, the stored ones before the generated ones, into a newly created
// table that takes the place of the last run's.
void TrustedGeneration::writeTable(const fs::path& work) const {
  requireReplaceable(work);
  const fs::path file = tableIn(work, "fasiste.dbf");
  dbf::Table::create(file, datastore::tableDef("asiste").fields);
  // Opened exclusively so that no other station reads or changes the table while it is being
  // filled.
  dbf::Table t = openExclusive(file, "tasiste", "fasiste");
  for (const auto& r : rows_) {
    t.append();
    writePunchRow(t, r);
  }
  // Built after the rows are in, so the index is made in one pass and covers them all.
  t.createIndex(work / "ifasiscod.ntx", "codsoc+dtos(fecha)+hora");
  t.close();
}

TrustedSummary generateForSchedules(const fs::path& work, const std::vector<TrustedPerson>& persons,
                                    const std::vector<schedules::Schedule>& schedules, const TrustedRequest& request,
                                    VariationSource& source, const std::function<void(int)>& progress) {
  // Checked before any reading, so that a run whose result could not be written stops at once.
  requireReplaceable(work);
  TrustedSummary summary;
  TrustedGeneration g;
  // With fewer than two persons nothing is read or generated, yet an empty table is still written,
  // so rows of an earlier run do not remain.
  if (persons.size() >= 2) {
    std::vector<std::string> codes;
    for (const auto& p : persons) codes.push_back(p.owner.code);
    g = TrustedGeneration::read(work, codes, request.first, request.last);
    summary.stored = g.rows().size();
    // Must come before the loop below, where keepsLateEntry may make a voided punch valid again.
    // With leaveMarksStop the stored punches stay valid whatever the replacement mode.
    if (request.replacement != Replacement::None && !request.leaveMarksStop) g.voidPunches();
    const datastore::HolidayCache holidays(work);
    const auto holiday = [&holidays](dbf::Date d) { return holidays.contains(d); };
    for (std::size_t i = 0; i < persons.size(); ++i) {
      const TrustedPerson& p = persons[i];
      // A schedule code that is not in the list gives a null schedule, for which nothing is
      // generated; the progress still moves on.
      const auto s = std::find_if(schedules.begin(), schedules.end(),
                                  [&](const schedules::Schedule& x) { return x.code == trimmed(p.schedule); });
      g.generateFromSchedule(p, s == schedules.end() ? nullptr : &*s, request, holiday, source);
      // The product is taken before the division, so three persons report 33, 66 and 100.
      if (progress) progress(static_cast<int>((i + 1) * 100 / persons.size()));
    }
  }
  g.writeTable(work);
  summary.generated = g.generated();
  summary.voided = g.voided();
  return summary;
}

std::vector<RosterRow> readRosterRows(const fs::path& work) {
  std::vector<RosterRow> rows;
  dbf::Table t = dbf::Table::open(schedules::RosterWork(work).tablePath(), dbf::shared("tareo"));
  // The order is that of the work times, entry and exit in turn, so times[0] is the first entry,
  // by which generateFromRoster finds the schedule.
  static constexpr std::array<const char*, 6> fields = {"ING1", "SAL1", "ING2", "SAL2", "ING3", "SAL3"};
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    if (t.deleted()) continue;
    RosterRow r;
    r.code = t.trimmedText("CODPERSON");
    r.fecha = t.date("FECHA");
    for (std::size_t i = 0; i < 6; ++i) r.times[i] = t.trimmedText(fields[i]);
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<schedules::Schedule> readRosterSchedules(const fs::path& work) {
  std::vector<schedules::Schedule> out;
  dbf::Table t = dbf::Table::open(tableIn(work, "horario.dbf"), dbf::shared("horario"));
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    // Only these schedules can match a roster row; they are kept in record order, which settles
    // ties between equal entry times.
    if (!t.deleted() && t.trimmedText("THORARIO") == "N") out.push_back(schedules::readSchedule(t));
  }
  return out;
}

TrustedSummary generateForRoster(const fs::path& work, const std::vector<TrustedPerson>& chosen,
                                 const TrustedRequest& request, VariationSource& source,
                                 const std::function<void(int)>& progress) {
  requireReplaceable(work);
  TrustedSummary summary;
  TrustedGeneration g;
  // `chosen` serves only to load the stored rows. The punches come from the roster rows below,
  // which are gone through even when fewer than two persons are chosen.
  if (chosen.size() >= 2) {
    std::vector<std::string> codes;
    for (const auto& p : chosen) codes.push_back(p.owner.code);
    g = TrustedGeneration::read(work, codes, request.first, request.last);
    summary.stored = g.rows().size();
    if (request.replacement != Replacement::None && !request.leaveMarksStop) g.voidPunches();
  }
  const std::vector<RosterRow> rows = readRosterRows(work);
  const datastore::PersonsOnFile persons = datastore::readPersonnel(work);
  const std::vector<schedules::Schedule> rosterSchedules = readRosterSchedules(work);
  const datastore::HolidayCache holidays(work);
  const auto holiday = [&holidays](dbf::Date d) { return holidays.contains(d); };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto found = persons.find(rows[i].code);
    // A roster row whose person is not on file, or is deleted there, generates nothing but still
    // counts in the progress.
    if (found != persons.end() && !found->second.deleted) {
      const datastore::PersonOnFile& p = found->second;
      // The schedule code set here is not used for roster punches: generateFromRoster gives them
      // the code of the schedule it matched, or "ZZ".
      const TrustedPerson person{{p.code, p.dni, p.name, p.company, p.group}, p.schedule};
      g.generateFromRoster(person, rows[i].fecha, rows[i].times, rosterSchedules, request, holiday, source);
    }
    if (progress) progress(static_cast<int>((i + 1) * 100 / rows.size()));
  }
  g.writeTable(work);
  summary.generated = g.generated();
  summary.voided = g.voided();
  return summary;
}

// The table stays open exclusively for as long as this object holds it, so no new generation can
// replace it meanwhile. The constructor throws TableInUse when another station has it; exists()
// tells beforehand whether there is a table.
GeneratedTable::GeneratedTable(const fs::path& work) : work_(work) {
  table_ = std::make_unique<dbf::Table>(openExclusive(tableIn(work, "fasiste.dbf"), "tasiste", "fasiste"));
}

GeneratedTable::~GeneratedTable() = default;

bool GeneratedTable::exists(const fs::path& work) { return dbf::findExisting(work / "fasiste.dbf").has_value(); }

std::uint32_t GeneratedTable::recordCount() const { return table_->recCount(); }

ConsolidateResult GeneratedTable::consolidate(std::string_view operatorCode) {
  dbf::Table& t = *table_;
  std::vector<PunchRow> rows;
  // The rows written are marked consolidated here in the same change as the
  // punches: a stop leaves both as they were or both done, never the
  // clocked punches voided without their replacements.
  CompanionWrites marked{&t, {}};
  dbf::RecordBuffer buf(t.fields());
  const int lmodif = buf.fieldIndex("LMODIF");
  // Deleted rows stay out whatever the hide-deleted switch says.
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    // Stored punches that the run left as they were have the flag off, so only voided, restored
    // and generated rows go on.
    if (t.deleted() || !t.logical("LMODIF")) continue;
    rows.push_back(readPunchRow(t));
    buf.assign(t.recordView());
    // The flag is cleared in the buffer's copy alone. The table's own record is not touched in
    // this loop; its new bytes travel with their record number in `marked`.
    buf.setLogical(lmodif, false);
    marked.records.emplace_back(n, std::string(buf.view().stored()));
  }
  ConsolidateOptions options;
  options.operatorCode = std::string(operatorCode);
  options.controlPunches = false;
  options.notes = false;
  // The namespace is needed because inside this method the bare name finds the member, which hides
  // the free function.
  return capture::consolidate(work_, rows, {}, options, marked);
}

} // namespace capture
