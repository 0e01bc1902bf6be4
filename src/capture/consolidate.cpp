/*
 * Writes edited punches and notes back into the punch and note tables as one set of changes. The
 * tables it needs are opened exclusively first, then each row is compared with what the table
 * holds now and either queued as a new record image or listed as a conflict. Rows that carry the
 * bytes they were read from are found by record number, the others by a search through the index.
 * A single conflict ends the run with ChangedElsewhere before the queued changes are applied, so
 * either the whole set goes forward or none of it does.
 */
#include "capture/consolidate.h"

#include "dbf/changes.h"
#include "dbf/error.h"
#include "dbf/recordview.h"
#include "dbf/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace fs = std::filesystem;

namespace capture {
namespace {

// A table held by another user may come back not open or raise an InUse error; both leave here as
// TableInUse, so the caller has one case to handle. Other errors pass through unchanged. The index
// is attached at once because the searches by key below depend on it.
dbf::Table openHeld(const fs::path& file, const char* alias, const fs::path& index) {
  try {
    dbf::Table t = dbf::Table::open(file, dbf::exclusive(alias));
    if (!t.isOpen()) throw TableInUse(alias);
    t.setIndexes({index});
    return t;
  } catch (const dbf::Error& e) {
    if (e.kind() == dbf::ErrorKind::InUse) throw TableInUse(alias);
    throw;
  }
}

// Deletion mark first, then the fields: the layout a row's stored bytes must share, since the two
// are compared whole and the mark is cut off with substr(1).
std::string storedRecord(const dbf::Table& t) {
  std::string out(1, t.deleted() ? '*' : ' ');
  out += t.recordView();
  return out;
}

bool controlPunch(const dbf::Table& t) { return t.text("TIPOMARCA") == "M"; }

// An hour beginning with "xx", in either case, is no time of day, so it cannot be measured in
// seconds.
bool eventTime(std::string_view hora) {
  return hora.size() >= 2 && (hora[0] == 'x' || hora[0] == 'X') && (hora[1] == 'x' || hora[1] == 'X');
}

// The live record of that key; for punches, of the wanted kind only.
std::optional<std::uint32_t> findLive(dbf::Table& t, const std::string& key, std::optional<bool> control) {
  for (const auto n : t.keyPrefix(key)) {
    t.go(n);
    if (t.deleted()) continue;
    if (control && controlPunch(t) != *control) continue;
    return n;
  }
  return std::nullopt;
}

// Fixed widths keep the parts aligned with the index key: code 10000005 on 1 December 2026 at
// 08:00:00 gives "100000052026120108:00:00".
std::string rowKey(std::string_view code, dbf::Date d, std::string_view hora) {
  return dbf::fitted(code, 8) + d.dtos() + dbf::fitted(hora, 8);
}

std::string shown(dbf::Date d, std::string_view hora) {
  char date[16] = "";
  if (!d.empty()) std::snprintf(date, sizeof date, "%02d/%02d/%04d", d.day(), d.month(), d.year());
  return std::string(date) + " " + dbf::trimmed(hora);
}

// A record made from the one stored (or a blank one), with the fields a
// consolidation writes set from the row.
class PunchImage {
public:
  // Field positions are looked up once, in the order of kNames, and reused for each row.
  explicit PunchImage(const dbf::Table& t) : buf_(t.fields()) {
    for (const char* name : kNames) at_.push_back(buf_.fieldIndex(name));
  }
  std::string of(const PunchRow& r, std::string_view base, const std::string& operatorCode, bool control) {
    // With a base, the fields not set below keep their stored values; without one they start
    // blank. The buffer is shared between rows, so it must be reset here either way.
    if (base.empty())
      buf_.clear();
    else
      buf_.assign(base.substr(1));
    // The setters follow kNames one by one. A name added or moved there needs its setter at the
    // same place here, or values land in the wrong fields.
    std::size_t i = 0;
    buf_.setText(at_[i++], r.nombre);
    buf_.setDate(at_[i++], r.fecha);
    buf_.setText(at_[i++], r.tipo);
    buf_.setText(at_[i++], r.estado);
    buf_.setText(at_[i++], r.codpersona);
    buf_.setText(at_[i++], r.codsoc);
    buf_.setText(at_[i++], r.aempresa);
    buf_.setText(at_[i++], r.agrupo);
    buf_.setText(at_[i++], r.control);
    buf_.setText(at_[i++], r.hora);
    buf_.setText(at_[i++], r.archivo);
    buf_.setLogical(at_[i++], r.lmodif);
    buf_.setText(at_[i++], r.acceso);
    buf_.setText(at_[i++], r.incidencia);
    // The operator's code is kept in APELLIDOS, the fifteenth name of the list.
    buf_.setText(at_[i++], operatorCode);
    // For other punches TIPOMARCA is left as the base had it.
    if (control) buf_.setText(at_[i], "M");
    return std::string(buf_.view().stored());
  }

private:
  static constexpr const char* kNames[] = {"NOMBRE",   "FECHA",      "TIPO",      "ESTADO",   "CODPERSONA", "CODSOC",
                                           "AEMPRESA", "AGRUPO",     "CONTROL",   "HORA",     "ARCHIVO",    "LMODIF",
                                           "ACCESO",   "INCIDENCIA", "APELLIDOS", "TIPOMARCA"};
  dbf::RecordBuffer buf_;
  std::vector<int> at_;
};

std::string noteImage(const dbf::Table& t, const NoteRow& n, std::string_view base, const std::string& operatorCode) {
  dbf::RecordBuffer buf(t.fields());
  if (!base.empty()) buf.assign(base.substr(1));
  buf.setText(buf.fieldIndex("DESCRIPCIO"), n.descripcio);
  buf.setDate(buf.fieldIndex("FECHA"), n.fecha);
  buf.setText(buf.fieldIndex("CODPERSONA"), n.codpersona);
  buf.setText(buf.fieldIndex("CODSOC"), n.codsoc);
  buf.setText(buf.fieldIndex("HORA"), n.hora);
  buf.setText(buf.fieldIndex("OPERADOR"), operatorCode);
  return std::string(buf.view().stored());
}

// The text must not be empty, as its first byte is overwritten.
std::string deletedImage(std::string stored) {
  stored[0] = '*';
  return stored;
}

// Whether the stored record is still the one read.
bool unchanged(dbf::Table& t, std::uint32_t recno, const std::string& stored) {
  // The table may have become shorter since the row was read, so the number is checked before
  // moving to it. The comparison includes the deletion mark, so a record deleted meanwhile counts
  // as changed.
  if (recno == 0 || recno > t.recCount()) return false;
  t.go(recno);
  return storedRecord(t) == stored;
}

// Whether a punch made in the window meets a live punch of its person and
// kind that the window did not read: another station's, made since.
bool crowded(dbf::Table& asiste, const PunchRow& r, const ConsolidateOptions& options) {
  const std::string code = dbf::fitted(r.codpersona, 8);
  const std::string low = code + r.fecha.addDays(-1).dtos(), high = code + r.fecha.addDays(1).dtos();
  // Seconds counted across days, so midnight is no break: 23:59:50 and 00:00:20 of the next day
  // are 30 seconds apart.
  const long long at = r.fecha.days() * 86400LL + secondsOfDay(r.hora);
  const bool event = eventTime(r.hora);
  for (const auto n : asiste.keyRange(low, high)) {
    // The binary search needs readPunches in ascending order; out of order, the window's own
    // punches could pass for another station's.
    if (std::binary_search(options.readPunches.begin(), options.readPunches.end(), n)) continue;
    asiste.go(n);
    if (asiste.deleted() || controlPunch(asiste) != options.controlPunches) continue;
    const dbf::Date d = asiste.date("FECHA");
    const std::string hora = asiste.text("HORA");
    // An event clashes only with another event of the same date, never with a timed punch.
    if (event || eventTime(hora)) {
      if (event && eventTime(hora) && d == r.fecha) return true;
      continue;
    }
    // The limit itself counts as a clash: with a gap of 60, punches 60 seconds apart meet and 61
    // do not.
    if (std::llabs(d.days() * 86400LL + secondsOfDay(hora) - at) <= options.insertGapSeconds) return true;
  }
  return false;
}

} // namespace

ChangedElsewhere::ChangedElsewhere(std::vector<std::string> punches)
    : std::runtime_error("Otra estacion cambio las marcas de esta persona"), punches_(std::move(punches)) {}

ConsolidateResult consolidate(const fs::path& work, const std::vector<PunchRow>& punches,
                              const std::vector<NoteRow>& notes, const ConsolidateOptions& options,
                              const CompanionWrites& companion) {
  ConsolidateResult result;
  // Both tables before anything is looked at: what is checked stays so
  // until it is written, and a note table held elsewhere must not leave
  // punches marked with notes that never arrive.
  dbf::Table asiste = openHeld(work / "asiste.dbf", "asiste", work / "iasiscod.ntx");
  dbf::Table incidencia;
  if (options.notes) incidencia = openHeld(work / "incidencia.dbf", "incidencia", work / "iaincidencia.ntx");
  const std::string operatorCode = dbf::fitted(options.operatorCode, 8);

  dbf::ChangeSet changes;
  std::vector<std::pair<dbf::Date, std::string>> conflicts;
  const auto conflict = [&](dbf::Date d, const std::string& hora) { conflicts.emplace_back(d, hora); };

  PunchImage image(asiste);
  for (const auto& r : punches) {
    // The row came from the table, so it may replace or delete its record only while that record
    // still holds the same bytes.
    if (!r.stored.empty()) {
      if (!unchanged(asiste, r.recno, r.stored)) {
        conflict(r.fecha, r.hora);
        continue;
      }
      if (r.acceso == "A") {
        changes.put(asiste, r.recno, deletedImage(r.stored));
        ++result.deleted;
      } else {
        changes.put(asiste, r.recno, image.of(r, r.stored, operatorCode, options.controlPunches));
        ++result.overwritten;
      }
      continue;
    }
    if (options.insertGapSeconds > 0) {
      if (r.acceso == "A") continue; // made and annulled in the window
      if (crowded(asiste, r, options)) {
        conflict(r.fecha, r.hora);
        continue;
      }
      changes.append(asiste, image.of(r, {}, operatorCode, options.controlPunches));
      ++result.appended;
      continue;
    }
    // With no gap set, a live punch of the same key and kind is overwritten rather than reported
    // as a conflict.
    const auto found = findLive(asiste, rowKey(r.codpersona, r.fecha, r.hora), options.controlPunches);
    if (r.acceso == "A") {
      if (found) {
        asiste.go(*found);
        changes.put(asiste, *found, deletedImage(storedRecord(asiste)));
        ++result.deleted;
      }
      continue;
    }
    if (found) {
      asiste.go(*found);
      changes.put(asiste, *found, image.of(r, storedRecord(asiste), operatorCode, options.controlPunches));
      ++result.overwritten;
    } else {
      changes.append(asiste, image.of(r, {}, operatorCode, options.controlPunches));
      ++result.appended;
    }
  }

  if (options.notes) {
    for (const auto& n : notes) {
      // Only notes marked "X" (write) or "A" (delete) are acted on.
      if (n.tipo != "X" && n.tipo != "A") continue;
      if (!n.stored.empty()) {
        if (!unchanged(incidencia, n.recno, n.stored)) {
          conflict(n.fecha, n.hora);
          continue;
        }
        if (n.tipo == "A") {
          changes.put(incidencia, n.recno, deletedImage(n.stored));
          ++result.notesDeleted;
        } else {
          changes.put(incidencia, n.recno, noteImage(incidencia, n, n.stored, operatorCode));
          ++result.notesWritten;
        }
        continue;
      }
      if (n.tipo == "A") continue; // a note that was never stored
      if (findLive(incidencia, rowKey(n.codpersona, n.fecha, n.hora), std::nullopt)) {
        // Another station wrote a note on that punch meanwhile.
        conflict(n.fecha, n.hora);
        continue;
      }
      changes.append(incidencia, noteImage(incidencia, n, {}, operatorCode));
      ++result.notesWritten;
    }
  }

  if (!conflicts.empty()) {
    // Sorting by day and hour brings equal entries together, so the comparison with the last name
    // is enough to list a punch once when both it and its note conflict.
    std::sort(conflicts.begin(), conflicts.end(), [](const auto& a, const auto& b) {
      return std::pair(a.first.days(), a.second) < std::pair(b.first.days(), b.second);
    });
    std::vector<std::string> names;
    for (const auto& [d, hora] : conflicts) {
      std::string name = shown(d, hora);
      if (names.empty() || names.back() != name) names.push_back(std::move(name));
    }
    throw ChangedElsewhere(std::move(names));
  }

  // The companion's records join the same change set, so a conflict above holds them back too.
  if (companion.table)
    for (const auto& [recno, bytes] : companion.records) changes.put(*companion.table, recno, bytes);
  changes.apply();
  return result;
}

// Takes the options from the work copy: its tolerance becomes the insert gap, and the punches it
// read are exempt from the clash test.
ConsolidateResult consolidate(const fs::path& work, const WorkCopy& copy, std::string_view operatorCode) {
  ConsolidateOptions options;
  options.operatorCode = std::string(operatorCode);
  options.controlPunches = copy.kind() == PunchKind::Control;
  options.notes = true;
  options.insertGapSeconds = WorkCopy::toleranceSeconds;
  options.readPunches = copy.readPunches();
  return consolidate(work, copy.changedPunches(), copy.changedNotes(), options);
}

} // namespace capture
