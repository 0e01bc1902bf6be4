#pragma once

#include "dbf/date.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {
class Table;
}

// The private copy of one person's punches and notes over a period that the
// attendance adjustment window works on. Nothing here touches the punch or
// note table: every command changes the copy only, and the consolidation
// (consolidate.h) writes back what this copy says it changed.
namespace capture {

// A punch as the punch table stores it; texts padded to their field width.
struct PunchRow {
  std::string codsoc; // DNI, as stored
  dbf::Date fecha;
  std::string nombre;
  std::string apellidos; // operator who consolidated it
  std::string hora;      // "HH:MM:SS", or "xx" and six blanks for an event day
  std::string acceso;    // "A": annulled
  std::string tipo;      // schedule code
  std::string estado;
  std::string archivo; // key text
  std::string codpersona;
  std::string aempresa;
  std::string agrupo;
  std::string control; // "OK" or "XX"
  bool lmodif = false;
  std::string incidencia; // "X": a note belongs to it
  std::string tareo;
  std::string equipo;
  std::string tipomarca; // " " attendance, "M" control
  int tordenac = 0;
  // Where the row was read from: its record in the punch table and that
  // record's stored bytes then, deletion mark first, so that a
  // consolidation writes only onto what the window saw. None for a row
  // made here.
  std::uint32_t recno = 0;
  std::string stored;
};

// A note as the note table stores it.
struct NoteRow {
  std::string codsoc;
  dbf::Date fecha;
  std::string operador;
  std::string hora;
  std::string horaf;
  std::string tipo; // "X" written here, "A" its punch was annulled
  std::string codpersona;
  std::string descripcio;
  // As for a punch: the note's record and its bytes when read.
  std::uint32_t recno = 0;
  std::string stored;
};

// Seconds of the day of a punch time; a time whose pairs are not all digits
// (the "xx" of an event day) counts as midnight.
int secondsOfDay(std::string_view hora);
// yyyymmdd read as a number, times 86400, plus the seconds of the day.
long long keyValue(dbf::Date fecha, std::string_view hora);
// The key value as decimal digits right-aligned in 20 characters.
std::string keyText(dbf::Date fecha, std::string_view hora);

// The punch of a table of the punch table's structure at its current
// record, texts as stored; and a row written into the current record.
PunchRow readPunchRow(const dbf::Table& table);
void writePunchRow(dbf::Table& table, const PunchRow& row);

// Who a row the window appends belongs to.
struct RowOwner {
  std::string code; // personnel code
  std::string dni;
  std::string name;
  std::string company;
  std::string group;
};
// A new row with the fields every appended row carries (owner, date, time,
// blank operator and key text); the caller sets what its operation writes.
PunchRow newPunchRow(const RowOwner& owner, dbf::Date fecha, std::string_view hora);

// Which punches a copy holds: the attendance window's or the control-punch
// window's. They differ in the rows read, the key text and the punch type of
// the rows the window adds.
enum class PunchKind { Attendance, Control };

class WorkCopy {
public:
  // The closest an inserted punch may lie to any row of the copy.
  static constexpr int toleranceSeconds = 240;

  WorkCopy() = default;
  // The person's live attendance rows (neither voided nor control punches)
  // and notes from `first` to the day after `last`, found by personnel code
  // through the punch and note indexes of the working folder, whatever the
  // hide-deleted switch says: a deleted row is never copied. The key text
  // of every punch is computed anew.
  static WorkCopy read(const std::filesystem::path& workFolder, std::string_view code, dbf::Date first, dbf::Date last);
  // The same for either kind. Control punches ("M") are read from `first`
  // to `last` only, keep their key text as stored, and every row added to
  // their copy is a control punch without key text; the notes are read as
  // for attendance.
  static WorkCopy read(const std::filesystem::path& workFolder, std::string_view code, dbf::Date first, dbf::Date last,
                       PunchKind kind);
  PunchKind kind() const { return kind_; }

  const std::vector<PunchRow>& punches() const { return punches_; }
  const std::vector<NoteRow>& notes() const { return notes_; }
  bool empty() const { return punches_.empty(); }

  // Positions in punches() in date and time order (the list the operator
  // sees); rows of the same key keep their order in the copy.
  std::vector<std::size_t> listOrder() const;
  // Whether two rows next to each other in the list carry different
  // companies, or different groups: the person's rows were made under
  // another assignment and the operator is warned.
  bool mixedCompanies() const;
  bool mixedGroups() const;

  // The rows, whatever their state, within the tolerance of a punch at that
  // date and time, in list order; an insert is refused while there is any.
  std::vector<std::size_t> tooClose(dbf::Date fecha, std::string_view hora) const;

  // Appends the operator's punch (valid, changed here, a leave when
  // `permiso`) and, when `note` is not blank, its note; returns its row.
  // The caller has already run tooClose().
  std::size_t insert(const RowOwner& owner, std::string_view schedule, dbf::Date fecha, std::string_view hora,
                     bool permiso, std::string_view note);
  // Voids the row and marks it to be deleted from the punch table, and its
  // note with it.
  void annul(std::size_t row);
  // Excludes a valid row, or includes again an excluded or annulled one;
  // including an annulled row takes back the annulment and its note's mark.
  void toggle(std::size_t row);
  // Writes (or rewrites) the note of a row, upper case, up to 40
  // characters. Blank text writes nothing and returns false.
  bool saveNote(std::size_t row, std::string_view text, std::string_view operatorCode, std::string_view dni);
  // The note text of the punch at that date and time; empty when none.
  std::string noteOf(dbf::Date fecha, std::string_view hora) const;

  // FVALIFECHA: whether the copy holds a row of that date, whatever its
  // state.
  bool holdsDate(dbf::Date fecha) const;
  // Whether the copy holds an event row (a time beginning "xx", either case)
  // of that date.
  bool holdsEvent(dbf::Date fecha) const;
  // fvalidamarca: whether a generated punch may go in at that date and time: no event row
  // that day and no row, whatever its state, `gapSeconds` or less away in
  // real time (both ends refused), across midnight and month ends alike.
  bool acceptsGenerated(dbf::Date fecha, std::string_view hora, int gapSeconds) const;
  // fagregamarca: appends a generated punch (valid, changed here, the schedule code given)
  // and returns its row.
  std::size_t addGenerated(const RowOwner& owner, std::string_view schedule, dbf::Date fecha,
                           std::string_view hora);
  // fagregamarcaesp: puts the event letter on the date: onto its event row when it has one,
  // else onto a new event row ("xx" time, blank schedule). Returns the row;
  // `added` says which.
  std::size_t markEvent(const RowOwner& owner, dbf::Date fecha, std::string_view letter, bool* added = nullptr);
  // CambiarHorario: the operator's schedule code for a row.
  void changeSchedule(std::size_t row, std::string_view code);
  // What the daily view's shift-day numbering gives a row: its schedule,
  // roster flag and order. Not the operator's change: the row is not marked
  // changed by it.
  void setNumbering(std::size_t row, std::string_view tipo, std::string_view tareo, int tordenac);

  // The rows and notes changed in this copy since it was read: all that a
  // consolidation may write.
  std::vector<PunchRow> changedPunches() const;
  std::vector<NoteRow> changedNotes() const;
  bool changed(std::size_t row) const { return punchChanged_.at(row); }
  // The punch records the copy was read from, in order.
  std::vector<std::uint32_t> readPunches() const;

  // Writes the copy as the work files "tasiste.dbf" (indexes "itasiste" on
  // date and time and, for attendance, "itarchivo" on the key text) and
  // "tincidencia.dbf"
  // (index "itincidencia"), replacing those of the folder, which is made
  // when missing.
  void writeFiles(const std::filesystem::path& folder) const;

private:
  std::optional<std::size_t> noteIndex(dbf::Date fecha, std::string_view hora) const;
  // A new row of this copy's kind.
  PunchRow ownRow(const RowOwner& owner, dbf::Date fecha, std::string_view hora) const;

  PunchKind kind_ = PunchKind::Attendance;
  std::size_t addPunch(PunchRow row);

  std::vector<PunchRow> punches_;
  std::vector<bool> punchChanged_;
  std::vector<std::string> openingAcceso_; // blank for rows added here
  // The schedule code a row was read or made with, or the operator's
  // change: what a control punch keeps when the view numbers the copy.
  std::vector<std::string> ownTipo_;

  std::vector<NoteRow> notes_;
  std::vector<bool> noteChanged_;
  // A note's state before its punch was annulled, given back when the punch
  // is included again.
  struct NoteBefore {
    std::string tipo;
    bool changed = false;
  };
  std::vector<std::optional<NoteBefore>> noteBeforeAnnul_;
};

} // namespace capture
