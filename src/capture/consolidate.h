#pragma once

#include "capture/workcopy.h"

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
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

// Writes `punches` (the rows changed in the window) into `asiste`, found by
// code, date and time among the live punches of the same kind: an annulled
// row deletes the punch (none found: nothing), any other overwrites it or
// is appended. Then `notes`: "X" overwrites or appends the note of that
// code, date and time, "A" deletes it, any other mark is left out. Both
// tables are opened exclusive before the first write; when either is held
// elsewhere TableInUse names it and nothing is written.
ConsolidateResult consolidate(const std::filesystem::path& workFolder, const std::vector<PunchRow>& punches,
                              const std::vector<NoteRow>& notes, const ConsolidateOptions& options);

} // namespace capture
