#pragma once

#include "capture/workcopy.h"

#include "dbf/table.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Writing an adjustment window's changed punches and notes back into the
// punch and note tables of the working folder. The attendance window, the
// control-punch window and the punch generation all end in this.
namespace capture {

struct ConsolidateOptions {
  // The operator's code; its first eight characters mark each written punch.
  std::string operatorCode;
  // Which punches the rows stand for: a row is matched only with a stored
  // punch of its own kind, so a control punch at the same second as an
  // attendance punch is never overwritten or deleted by it. Control rows
  // also write their punch type.
  bool controlPunches = false;
  // Whether the note table takes part (the generation has no notes).
  bool notes = true;
  // A row read from no stored punch (`PunchRow::stored` empty): with 0, it
  // stands for the live punch of its code, date and time, which it
  // overwrites, or is appended (the generation's rows, which carry no
  // origin); otherwise it is a punch made in the window, which must still
  // keep more than that many seconds from every live punch of its person
  // and kind.
  int insertGapSeconds = 0;
  // The punch records the window read (sorted): only another punch comes
  // too close to one made in the window.
  std::vector<std::uint32_t> readPunches;
};

struct ConsolidateResult {
  std::size_t overwritten = 0, appended = 0, deleted = 0;
  std::size_t notesWritten = 0, notesDeleted = 0;
};

// Another station holds one of the tables; nothing was written.
class TableInUse : public std::runtime_error {
public:
  explicit TableInUse(std::string table)
      : std::runtime_error("La tabla " + table + " esta en uso"), table_(std::move(table)) {}
  const std::string& table() const noexcept { return table_; }

private:
  std::string table_;
};

// Another station changed the person's punches or notes since the window
// read them; nothing was written. `punches` names each punch concerned,
// "dd/mm/yyyy HH:MM:SS", in date and time order.
class ChangedElsewhere : public std::runtime_error {
public:
  explicit ChangedElsewhere(std::vector<std::string> punches);
  const std::vector<std::string>& punches() const noexcept { return punches_; }

private:
  std::vector<std::string> punches_;
};

// Extra records to write with a consolidation, in one change with it (the
// generation's own table, its rows marked consolidated).
struct CompanionWrites {
  dbf::Table* table = nullptr;                                // open exclusively
  std::vector<std::pair<std::uint32_t, std::string>> records; // number, stored bytes with the mark
};

// Writes `punches` (the rows changed in the window) into `asiste` and
// `notes` into `incidencia`, as one change that reaches the disk whole or
// not at all (dbf::ChangeSet), together with `companion`.
// A punch read from the table is written onto the record it was read from,
// which must still hold the bytes read; an annulled one deletes it. A punch
// made in the window is appended (an annulled one: nothing), or, for rows
// without origin under `insertGapSeconds` 0, matched by key as described
// there. A note "X" overwrites the note it was read as (which must still
// be as read) or is appended where no live note of its punch exists; "A"
// deletes the note it was read as; any other mark is left out. Both tables
// are opened exclusive before anything is read for the checks; when either
// is held elsewhere TableInUse names it, and when any check fails
// ChangedElsewhere names the punches; either way nothing is written.
ConsolidateResult consolidate(const std::filesystem::path& workFolder, const std::vector<PunchRow>& punches,
                              const std::vector<NoteRow>& notes, const ConsolidateOptions& options,
                              const CompanionWrites& companion = {});

// An adjustment window's consolidation: the copy's changed rows and notes,
// of its kind, under the operator's code.
ConsolidateResult consolidate(const std::filesystem::path& workFolder, const WorkCopy& copy,
                              std::string_view operatorCode);

} // namespace capture
