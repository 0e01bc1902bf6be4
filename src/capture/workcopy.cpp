/*
 * Holds one person's punches and notes in memory while a window edits them. read() fills the copy
 * from the work tables, the commands change rows and set their change flags, and changedPunches()
 * and changedNotes() hand out the flagged rows for writing back. Punches and notes are tied by
 * date and time, not by position. The lists beside punches_ and notes_ run in step with them, so
 * whatever adds a row must extend them all. Rows are not erased, so a row number stays good for
 * the life of the copy.
 */
#include "capture/workcopy.h"

#include "datastore/schema.h"
#include "dbf/file.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace capture {
namespace {

// Cut or padded to the field's width as the table stores it, so in-memory
// rows compare equal to what a read of the work file gives.
std::string fit(std::string_view text, std::size_t width) { return dbf::fitted(text, width); }

// Only ASCII letters are raised; bytes from 0x80 up, such as accented letters, pass through
// unchanged.
std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// An empty text counts as blank too, since all_of is true for an empty range.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// The date as yyyymmdd followed by the time makes text order equal time order. An "xx" time sorts
// after the digits, so an event row comes last on its day.
std::string listKey(const PunchRow& r) { return r.fecha.dtos() + r.hora; }

// Keys of the punch and note indexes: code, date, time.
std::string personKey(std::string_view code, dbf::Date d) { return fit(code, 8) + d.dtos(); }

// The current record as the file keeps it, its deletion mark first.
std::string storedRecord(const dbf::Table& t) {
  std::string out(1, t.deleted() ? '*' : ' ');
  out += t.recordView();
  return out;
}

// Leaves recno at 0 and stored empty; WorkCopy::read() sets them, and elsewhere an empty stored
// means the row was not read into a copy.
PunchRow punchFrom(const dbf::Table& t) {
  PunchRow r;
  r.codsoc = t.text("CODSOC");
  r.fecha = t.date("FECHA");
  r.nombre = t.text("NOMBRE");
  r.apellidos = t.text("APELLIDOS");
  r.hora = t.text("HORA");
  r.acceso = t.text("ACCESO");
  r.tipo = t.text("TIPO");
  r.estado = t.text("ESTADO");
  r.archivo = t.text("ARCHIVO");
  r.codpersona = t.text("CODPERSONA");
  r.aempresa = t.text("AEMPRESA");
  r.agrupo = t.text("AGRUPO");
  r.control = t.text("CONTROL");
  r.lmodif = t.logical("LMODIF");
  r.incidencia = t.text("INCIDENCIA");
  r.tareo = t.text("TAREO");
  r.equipo = t.text("EQUIPO");
  r.tipomarca = t.text("TIPOMARCA");
  r.tordenac = static_cast<int>(t.number("TORDENAC"));
  return r;
}

NoteRow noteFrom(const dbf::Table& t) {
  NoteRow n;
  n.codsoc = t.text("CODSOC");
  n.fecha = t.date("FECHA");
  n.operador = t.text("OPERADOR");
  n.hora = t.text("HORA");
  n.horaf = t.text("HORAF");
  n.tipo = t.text("TIPO");
  n.codpersona = t.text("CODPERSONA");
  n.descripcio = t.text("DESCRIPCIO");
  return n;
}

// recno and stored describe where the row came from and are not table fields, so they are not
// written.
void writePunch(dbf::Table& t, const PunchRow& r) {
  t.setText("CODSOC", r.codsoc);
  t.setDate("FECHA", r.fecha);
  t.setText("NOMBRE", r.nombre);
  t.setText("APELLIDOS", r.apellidos);
  t.setText("HORA", r.hora);
  t.setText("ACCESO", r.acceso);
  t.setText("TIPO", r.tipo);
  t.setText("ESTADO", r.estado);
  t.setText("ARCHIVO", r.archivo);
  t.setText("CODPERSONA", r.codpersona);
  t.setText("AEMPRESA", r.aempresa);
  t.setText("AGRUPO", r.agrupo);
  t.setText("CONTROL", r.control);
  t.setLogical("LMODIF", r.lmodif);
  t.setText("INCIDENCIA", r.incidencia);
  t.setText("TAREO", r.tareo);
  t.setText("EQUIPO", r.equipo);
  t.setText("TIPOMARCA", r.tipomarca);
  t.setNumber("TORDENAC", r.tordenac);
}

void writeNote(dbf::Table& t, const NoteRow& n) {
  t.setText("CODSOC", n.codsoc);
  t.setDate("FECHA", n.fecha);
  t.setText("OPERADOR", n.operador);
  t.setText("HORA", n.hora);
  t.setText("HORAF", n.horaf);
  t.setText("TIPO", n.tipo);
  t.setText("CODPERSONA", n.codpersona);
  t.setText("DESCRIPCIO", n.descripcio);
}

} // namespace

// Reads the digit pairs at positions 0, 3 and 6 and ignores what separates them: "08:30:15" gives
// 8*3600 + 30*60 + 15 = 30615. One short or non-digit pair makes the whole result 0, even if the
// others are good.
int secondsOfDay(std::string_view hora) {
  int pairs[3] = {0, 0, 0};
  for (int p = 0; p < 3; ++p) {
    const std::size_t at = static_cast<std::size_t>(p) * 3;
    if (at + 2 > hora.size()) return 0;
    const char a = hora[at], b = hora[at + 1];
    if (!std::isdigit(static_cast<unsigned char>(a)) || !std::isdigit(static_cast<unsigned char>(b))) return 0;
    pairs[p] = (a - '0') * 10 + (b - '0');
  }
  return pairs[0] * 3600 + pairs[1] * 60 + pairs[2];
}

long long keyValue(dbf::Date fecha, std::string_view hora) {
  // For 5 March 2024 at 08:00:00 this is 20240305 * 86400 + 28800 = 1748762380800, beyond 32 bits,
  // hence the LL constants. The value orders dates rightly but its differences are not elapsed
  // time across a month end.
  const long long ymd = fecha.empty() ? 0 : fecha.year() * 10000LL + fecha.month() * 100LL + fecha.day();
  return ymd * 86400 + secondsOfDay(hora);
}

std::string keyText(dbf::Date fecha, std::string_view hora) {
  char buf[32];
  // Right alignment keeps text order equal to number order, which an index on the text relies on;
  // the 13 digits of a present-day key get seven leading spaces.
  std::snprintf(buf, sizeof buf, "%20lld", keyValue(fecha, hora));
  return buf;
}

PunchRow readPunchRow(const dbf::Table& table) { return punchFrom(table); }
void writePunchRow(dbf::Table& table, const PunchRow& row) { writePunch(table, row); }

// Texts are fitted to their field widths here, so a new row compares equal to one read from the
// table. The control mark stays blank and lmodif false until the caller sets them.
PunchRow newPunchRow(const RowOwner& owner, dbf::Date fecha, std::string_view hora) {
  PunchRow r;
  r.codsoc = fit(owner.dni, 9);
  r.fecha = fecha;
  r.nombre = fit(owner.name, 30);
  r.apellidos = fit("", 8);
  r.hora = fit(hora, 8);
  r.acceso = " ";
  r.tipo = fit("", 2);
  r.estado = " ";
  r.archivo = fit(keyText(fecha, hora), 40);
  r.codpersona = fit(owner.code, 8);
  r.aempresa = fit(owner.company, 5);
  r.agrupo = fit(owner.group, 5);
  r.control = fit("", 2);
  r.incidencia = " ";
  r.tareo = " ";
  r.equipo = " ";
  r.tipomarca = " ";
  return r;
}

WorkCopy WorkCopy::read(const fs::path& work, std::string_view code, dbf::Date first, dbf::Date last) {
  return read(work, code, first, last, PunchKind::Attendance);
}

WorkCopy WorkCopy::read(const fs::path& work, std::string_view code, dbf::Date first, dbf::Date last, PunchKind kind) {
  WorkCopy copy;
  copy.kind_ = kind;
  const bool control = kind == PunchKind::Control;
  // Index keys are the code padded to 8 plus the date, so one range covers one person's days. The
  // upper end lies a day past the last date for notes of either kind, but for punches only when
  // they are attendance.
  const std::string low = personKey(code, first), high = personKey(code, last.addDays(1));
  const std::string punchHigh = control ? personKey(code, last) : high;
  {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared("asiste"));
    t.setIndexes({work / "iasiscod.ntx"});
    for (const auto n : t.keyRange(low, punchHigh)) {
      t.go(n);
      // The kind test keeps a row only when being an "M" row agrees with the kind asked for, so
      // one copy never mixes the two.
      if (t.deleted() || t.text("CONTROL") == "XX" || (t.text("TIPOMARCA") == "M") != control) continue;
      PunchRow r = punchFrom(t);
      r.recno = n;
      // Taken from the table and not from r, so the key text computed next does not alter the
      // picture of the stored record.
      r.stored = storedRecord(t);
      if (!control) r.archivo = fit(keyText(r.fecha, r.hora), 40);
      copy.openingAcceso_.push_back(r.acceso);
      copy.ownTipo_.push_back(r.tipo);
      copy.punches_.push_back(std::move(r));
      // A recomputed key text does not count as a change: the row is not handed to the
      // consolidation for that alone.
      copy.punchChanged_.push_back(false);
    }
  }
  dbf::Table t = dbf::Table::open(work / "incidencia.dbf", dbf::shared("incidencia"));
  t.setIndexes({work / "iaincidencia.ntx"});
  for (const auto n : t.keyRange(low, high)) {
    t.go(n);
    if (t.deleted()) continue;
    NoteRow note = noteFrom(t);
    note.recno = n;
    note.stored = storedRecord(t);
    copy.notes_.push_back(std::move(note));
    copy.noteChanged_.push_back(false);
    copy.noteBeforeAnnul_.emplace_back();
  }
  return copy;
}

std::vector<std::size_t> WorkCopy::listOrder() const {
  std::vector<std::size_t> order(punches_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort must be stable: rows with the same date and time keep their order in the copy.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return listKey(punches_[a]) < listKey(punches_[b]); });
  return order;
}

bool WorkCopy::mixedCompanies() const {
  const auto order = listOrder();
  // Starting at 1 makes an empty or one-row list false without a special case. Comparing
  // neighbours is enough, since any difference in the list shows up between some two of them.
  for (std::size_t i = 1; i < order.size(); ++i)
    if (punches_[order[i - 1]].aempresa != punches_[order[i]].aempresa) return true;
  return false;
}

bool WorkCopy::mixedGroups() const {
  const auto order = listOrder();
  for (std::size_t i = 1; i < order.size(); ++i)
    if (punches_[order[i - 1]].agrupo != punches_[order[i]].agrupo) return true;
  return false;
}

std::vector<std::size_t> WorkCopy::tooClose(dbf::Date fecha, std::string_view hora) const {
  // Real seconds apart, days counted as days: the key value would put the
  // last second of a month weeks away from the first of the next.
  const long long at = fecha.days() * 86400LL + secondsOfDay(hora);
  std::vector<std::size_t> out;
  for (const auto i : listOrder()) {
    const PunchRow& r = punches_[i];
    const long long other = r.fecha.days() * 86400LL + secondsOfDay(r.hora);
    // Exactly 240 seconds is still too close, 241 is not. 23:58:00 and 00:01:00 of the next day
    // are 180 apart and collide. An event row counts as midnight of its date.
    if (std::llabs(other - at) <= toleranceSeconds) out.push_back(i);
  }
  return out;
}

PunchRow WorkCopy::ownRow(const RowOwner& owner, dbf::Date fecha, std::string_view hora) const {
  PunchRow r = newPunchRow(owner, fecha, hora);
  if (kind_ == PunchKind::Control) {
    // A control punch keeps its kind when written back, and carries no key.
    r.tipomarca = "M";
    r.archivo = fit("", 40);
  }
  return r;
}

// Takes any new row and extends the four punch lists together. The blank opening state is what
// toggle() gives back if the row is annulled and then included again.
std::size_t WorkCopy::addPunch(PunchRow row) {
  punches_.push_back(std::move(row));
  punchChanged_.push_back(true);
  openingAcceso_.push_back(" ");
  ownTipo_.push_back(punches_.back().tipo);
  return punches_.size() - 1;
}

std::size_t WorkCopy::insert(const RowOwner& owner, std::string_view schedule, dbf::Date fecha, std::string_view hora,
                             bool permiso, std::string_view note) {
  PunchRow r = ownRow(owner, fecha, hora);
  r.control = "OK";
  // The leave mark exists for attendance only; on a control copy `permiso` has no effect.
  r.estado = permiso && kind_ == PunchKind::Attendance ? "T" : " ";
  r.lmodif = true;
  r.tipo = fit(schedule, 2);
  const bool noted = !blank(note);
  r.incidencia = noted ? "X" : " ";
  const std::size_t row = addPunch(std::move(r));
  if (noted) {
    // The row is read back from punches_ because r has been moved from. The reference stays good,
    // as only the note lists change below.
    const PunchRow& p = punches_[row];
    NoteRow n;
    n.codsoc = p.codsoc;
    n.fecha = p.fecha;
    n.operador = fit("", 8);
    n.hora = p.hora;
    n.horaf = fit("", 8);
    n.tipo = "X";
    n.codpersona = p.codpersona;
    n.descripcio = fit(upper(note), 40);
    if (const auto at = noteIndex(p.fecha, p.hora)) {
      // Still the stored note it was read as: written over it.
      n.recno = notes_[*at].recno;
      // The stored bytes must be taken before the next line replaces the old note; record number
      // and bytes let it be written back onto its own record.
      n.stored = std::move(notes_[*at].stored);
      notes_[*at] = std::move(n);
      noteChanged_[*at] = true;
      // The rewritten note is no longer an annulled one, so an old saved state must not come back
      // through toggle().
      noteBeforeAnnul_[*at].reset();
    } else {
      notes_.push_back(std::move(n));
      noteChanged_.push_back(true);
      noteBeforeAnnul_.emplace_back();
    }
  }
  return row;
}

// Works on the copy alone; a row number out of range throws from at() before anything is changed.
void WorkCopy::annul(std::size_t row) {
  PunchRow& r = punches_.at(row);
  // Read before acceso is overwritten. A second annul would otherwise save "A" as the note's
  // earlier state, and toggle() could not restore the real one.
  const bool wasAnnulled = r.acceso == "A";
  r.control = "XX";
  r.acceso = "A";
  r.lmodif = true;
  punchChanged_[row] = true;
  if (wasAnnulled) return; // the note already carries the mark and its state before
  if (const auto at = noteIndex(r.fecha, r.hora)) {
    // Keeps the change flag along with the type, so a note untouched before the annulment is again
    // unchanged after toggle().
    noteBeforeAnnul_[*at] = NoteBefore{notes_[*at].tipo, noteChanged_[*at]};
    notes_[*at].tipo = "A";
    noteChanged_[*at] = true;
  }
}

// A valid row becomes "XX" without "A", so it is excluded but not annulled. The row stays flagged
// as changed even when two toggles bring it back to where it began.
void WorkCopy::toggle(std::size_t row) {
  PunchRow& r = punches_.at(row);
  r.lmodif = true;
  punchChanged_[row] = true;
  if (r.control != "XX") {
    r.control = "XX";
    return;
  }
  r.control = "OK";
  if (r.acceso != "A") return;
  // Shown valid again, it must not be deleted at consolidation.
  r.acceso = openingAcceso_[row];
  // Only a note with a saved state is put back; one without it keeps its type and flag.
  if (const auto at = noteIndex(r.fecha, r.hora); at && noteBeforeAnnul_[*at]) {
    notes_[*at].tipo = noteBeforeAnnul_[*at]->tipo;
    noteChanged_[*at] = noteBeforeAnnul_[*at]->changed;
    noteBeforeAnnul_[*at].reset();
  }
}

bool WorkCopy::saveNote(std::size_t row, std::string_view text, std::string_view operatorCode, std::string_view dni) {
  // Checked first, so blank text neither clears an existing note nor flags the punch.
  if (blank(text)) return false;
  PunchRow& r = punches_.at(row);
  NoteRow n;
  n.codsoc = fit(dni, 9);
  n.fecha = r.fecha;
  n.operador = fit(operatorCode.substr(0, 8), 8);
  n.hora = r.hora;
  n.horaf = fit("", 8);
  n.tipo = "X";
  n.codpersona = r.codpersona;
  n.descripcio = fit(upper(text), 40);
  const auto at = noteIndex(r.fecha, r.hora);
  std::size_t i = 0;
  if (at) {
    i = *at;
    // Carried over from the old note, along with record number and stored bytes, before it is
    // replaced; only a new note has a blank HORAF.
    n.horaf = notes_[i].horaf;
    n.recno = notes_[i].recno;
    n.stored = std::move(notes_[i].stored);
    notes_[i] = std::move(n);
  } else {
    notes_.push_back(std::move(n));
    // The flag is false just to keep the lists in step; it is set for new and rewritten notes
    // alike below.
    noteChanged_.push_back(false);
    noteBeforeAnnul_.emplace_back();
    i = notes_.size() - 1;
  }
  noteChanged_[i] = true;
  if (r.acceso == "A") {
    // The punch stays annulled and its note goes with it, unless the punch
    // is included again: then the text just written is what survives.
    noteBeforeAnnul_[i] = NoteBefore{"X", true};
    notes_[i].tipo = "A";
  }
  // The punch now carries the note's mark: written back as it stands, its
  // change flag untouched, so the stored punch is not left without it.
  r.incidencia = "X";
  punchChanged_[row] = true;
  return true;
}

bool WorkCopy::holdsDate(dbf::Date fecha) const {
  return std::any_of(punches_.begin(), punches_.end(), [&](const PunchRow& r) { return r.fecha == fecha; });
}

namespace {
// Looks at the first two characters only, so the size test also makes the substr(2) in markEvent()
// valid.
bool eventTime(std::string_view hora) {
  return hora.size() >= 2 && (hora[0] == 'x' || hora[0] == 'X') && (hora[1] == 'x' || hora[1] == 'X');
}
} // namespace

bool WorkCopy::holdsEvent(dbf::Date fecha) const {
  return std::any_of(punches_.begin(), punches_.end(),
                     [&](const PunchRow& r) { return r.fecha == fecha && eventTime(r.hora); });
}

// An event row closes the whole day. Otherwise, with a gap of 60, a punch at 08:00:00 refuses
// 08:01:00 and accepts 08:01:01. Excluded and annulled rows count as well.
bool WorkCopy::acceptsGenerated(dbf::Date fecha, std::string_view hora, int gapSeconds) const {
  if (holdsEvent(fecha)) return false;
  const long long at = fecha.days() * 86400LL + secondsOfDay(hora);
  return std::none_of(punches_.begin(), punches_.end(), [&](const PunchRow& r) {
    return std::llabs(r.fecha.days() * 86400LL + secondsOfDay(r.hora) - at) <= gapSeconds;
  });
}

// Does not test the time itself; acceptsGenerated() is the check to run before it. Unlike
// insert(), it sets no leave mark and writes no note.
std::size_t WorkCopy::addGenerated(const RowOwner& owner, std::string_view schedule, dbf::Date fecha,
                                   std::string_view hora) {
  PunchRow r = ownRow(owner, fecha, hora);
  r.control = "OK";
  r.lmodif = true;
  r.tipo = fit(schedule, 2);
  return addPunch(std::move(r));
}

std::size_t WorkCopy::markEvent(const RowOwner& owner, dbf::Date fecha, std::string_view letter, bool* added) {
  for (std::size_t i = 0; i < punches_.size(); ++i) {
    PunchRow& r = punches_[i];
    // Reuses a row only when nothing but blanks follows the "xx". The first match takes the
    // letter, so marking a date twice replaces the letter and adds no second row.
    if (r.fecha != fecha || !eventTime(r.hora) || !blank(std::string_view(r.hora).substr(2))) continue;
    r.estado = fit(letter, 1);
    r.lmodif = true;
    punchChanged_[i] = true;
    if (added) *added = false;
    return i;
  }
  // Eight characters, the full width of the time field. Not being digits, they count as 0 seconds,
  // so the row's key text is that of midnight.
  PunchRow r = ownRow(owner, fecha, "xx      ");
  r.control = "OK";
  r.estado = fit(letter, 1);
  r.lmodif = true;
  if (added) *added = true;
  return addPunch(std::move(r));
}

void WorkCopy::changeSchedule(std::size_t row, std::string_view code) {
  PunchRow& r = punches_.at(row);
  r.tipo = fit(code, 2);
  // Must follow the operator's change: for a control punch changedPunches() hands out this code
  // and not the row's own.
  ownTipo_[row] = r.tipo;
  r.lmodif = true;
  punchChanged_[row] = true;
}

// Leaves ownTipo_ and the change flag alone, so numbering by itself sends nothing to the
// consolidation. An attendance row changed by another command does go out with the numbered
// values.
void WorkCopy::setNumbering(std::size_t row, std::string_view tipo, std::string_view tareo, int tordenac) {
  PunchRow& r = punches_.at(row);
  r.tipo = fit(tipo, 2);
  r.tareo = fit(tareo, 1);
  r.tordenac = tordenac;
}

std::string WorkCopy::noteOf(dbf::Date fecha, std::string_view hora) const {
  const auto at = noteIndex(fecha, hora);
  return at ? notes_[*at].descripcio : std::string();
}

std::optional<std::size_t> WorkCopy::noteIndex(dbf::Date fecha, std::string_view hora) const {
  // Padded to 8 like the stored times, or a shorter text would never match. With several notes at
  // one date and time, the first in the copy is found.
  const std::string want = fit(hora, 8);
  for (std::size_t i = 0; i < notes_.size(); ++i)
    if (notes_[i].fecha == fecha && notes_[i].hora == want) return i;
  return std::nullopt;
}

std::vector<PunchRow> WorkCopy::changedPunches() const {
  std::vector<PunchRow> out;
  for (std::size_t i = 0; i < punches_.size(); ++i)
    if (punchChanged_[i]) {
      out.push_back(punches_[i]);
      // A control punch is not numbered into a schedule: its type stays
      // the one it was stored or made with, whatever the view showed.
      if (kind_ == PunchKind::Control) out.back().tipo = ownTipo_[i];
    }
  return out;
}

// Rows made in the window have no stored bytes and are left out; annulled ones stay in. Sorting is
// needed because the rows were read in index order, not by record number.
std::vector<std::uint32_t> WorkCopy::readPunches() const {
  std::vector<std::uint32_t> out;
  for (const auto& r : punches_)
    if (!r.stored.empty()) out.push_back(r.recno);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<NoteRow> WorkCopy::changedNotes() const {
  std::vector<NoteRow> out;
  for (std::size_t i = 0; i < notes_.size(); ++i)
    if (noteChanged_[i]) out.push_back(notes_[i]);
  return out;
}

// Writes every row of the copy, changed or not and excluded ones too, in the order of the copy;
// date and time order comes from the indexes.
void WorkCopy::writeFiles(const fs::path& folder) const {
  const dbf::NoDurabilityWaits scratch; // the station's own work table
  fs::create_directories(folder);
  {
    dbf::Table::create(folder / "tasiste.dbf", datastore::tableDef("asiste").fields);
    dbf::Table t = dbf::Table::open(folder / "tasiste.dbf", dbf::exclusive("tasiste"));
    for (const auto& r : punches_) {
      t.append();
      writePunch(t, r);
    }
    // Control rows added here have a blank key text, so that index is made for attendance only.
    if (kind_ == PunchKind::Attendance) t.createIndex(folder / "itarchivo.ntx", "tasiste->archivo");
    t.createIndex(folder / "itasiste.ntx", "dtos(tasiste->fecha)+tasiste->hora");
  }
  dbf::Table::create(folder / "tincidencia.dbf", datastore::tableDef("incidencia").fields);
  // The punch table's scope has ended by now, so only one of the two work tables is held open at a
  // time.
  dbf::Table t = dbf::Table::open(folder / "tincidencia.dbf", dbf::exclusive("tincidencia"));
  for (const auto& n : notes_) {
    t.append();
    writeNote(t, n);
  }
  t.createIndex(folder / "itincidencia.ntx", "dtos(tincidencia->fecha)+tincidencia->hora");
}

} // namespace capture
