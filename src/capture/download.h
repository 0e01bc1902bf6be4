#pragma once

#include "dbf/date.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <unordered_map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Punches read from a clock: the rows the download window shows, the text
// copy of a clock's log written before the log is erased, and the storing of
// new punches of active staff into the punch table.
namespace capture {

// The personnel code a clock's user number stands for: one to eight digits,
// written with eight; any other user number matches nobody.
std::optional<std::string> personCode(std::string_view clockId);

// What a person contributes to a download row and to a stored punch.
struct PersonInfo {
  std::string code, dni, name, schedule, company, group;
  bool active = false;
  bool deleted = false; // marked deleted, not yet packed away
};
// Looked up once for every row of a clock's log: by hash, in no order.
using Persons = std::unordered_map<std::string, PersonInfo>;
// The persons of the working folder by personnel code, deleted ones too
// (a live record wins over a deleted one of the same code).
Persons readPersons(const std::filesystem::path& workFolder);
// The person a clock's user number stands for as the personnel table shows
// it now: none when nobody has that number, or when the person is marked
// deleted while deleted records are hidden.
const PersonInfo* findPerson(const Persons& persons, std::string_view clockId);

// One row of the download grid.
struct DownloadRow {
  std::string codigo; // the clock's user number as shown
  std::string dni;    // "  " when nobody has that number
  std::string fecha;  // yyyy-mm-dd
  std::string hora;   // hh:mm:ss
  std::string nombre; // as stored (50 characters), or "No Identificado"
  int slot = 0;
  bool control = false; // the slot's punches are control punches
  // The clock as an imported file names it (the first character of a USB
  // log's name, the two-digit clock of a monitoring export); empty for the
  // rows a clock gave.
  std::string rel;
  // "No": the slot right-aligned in ten characters.
  std::string no() const;
};

// A row from a log record: the user number (as the clock gave it) and the
// punch's date and time parts.
DownloadRow rowFromRecord(std::string_view userId, int year, int month, int day, int hour, int minute, int second,
                          int slot, bool control, const Persons& persons);
// A row from a record of the number branch: the user number and the time
// text "yyyy-mm-dd hh:mm:ss".
DownloadRow rowFromTimeText(long long userId, std::string_view time, int slot, bool control,
                            const Persons& persons);

// The memo line that shows the row read last.
std::string memoLine(const DownloadRow& row);

// The name of a log copy: slot digit, "bak", yyyymmdd, "-", hh, "-", mm,
// ".dat"; when a copy of that name already exists, a number follows the
// minute so that no earlier copy is ever replaced.
std::filesystem::path copyPath(const std::filesystem::path& folder, int slot, dbf::Date today, int hour, int minute);
// The copy's bytes (Windows-1252): one line per row and the end-of-file byte.
std::string copyText(const std::vector<DownloadRow>& rows);
// Writes the copy as a new file, makes it durable and reads it back; false
// (with the reason) when any of it failed, in which case no file is left.
bool writeCopy(const std::filesystem::path& file, const std::string& bytes, std::string* why = nullptr);

// Whether a clock's log may be erased once read. Only a clock that froze
// (took no punches since the read began), whose read succeeded and whose
// own count equals the records read may be cleared: anything else could
// erase a punch nobody has.
struct ClearCheck {
  bool frozen = false;       // ENABLEDEVICE(slot, false) answered true
  bool read = false;         // READALLGLOGDATA answered true
  std::optional<int> count;  // GETDEVICESTATUS(slot, 6): none when not had
  std::size_t records = 0;   // records walked after the read
  bool lost = false;         // the link went before the clear
};
// Empty when the log may be cleared; otherwise why it stays (Spanish, for
// the notice that tells the operator).
std::string whyLogStays(const ClearCheck& check);

// What a clear that failed or went unanswered really left on the clock,
// told by the log count read again afterwards (none: the clock could not be
// asked). The clock may have carried the clear out and only its answer was
// lost.
enum class ClearOutcome { Cleared, NotCleared, Unknown };
ClearOutcome afterFailedClear(std::optional<int> countAfter);

// What "Procesar" did.
struct StoreResult {
  std::size_t added = 0;
  std::size_t duplicates = 0;
  std::size_t unknown = 0;  // nobody of that number
  std::size_t deletedPersons = 0; // a person marked deleted while deleted records are hidden
  std::size_t inactive = 0;
  std::size_t invalid = 0;  // a date or time that is no real one
};

// How "Procesar" of a window reads its grid's rows.
struct StoreOptions {
  // Dates "dd/mm/yyyy" (the monitoring program's export) rather than
  // "yyyy-mm-dd".
  bool dayFirstDates = false;
  // What a punch's EQUIPO receives: the row's slot number, the clock its
  // file named (`rel`), or nothing.
  enum class Equipo { Slot, FileClock, Blank };
  Equipo equipo = Equipo::Slot;
};

// Appends to the punch table, under one table lock held for the whole run,
// the rows of active staff (persons marked deleted count as on file unless
// deleted records are hidden) that are not already there: the same person and
// date with a valid time less than `intervalSeconds` away, deleted punches
// included. Throws dbf::Error(InUse) without writing anything when the
// table is held elsewhere. `progress` is told of each row before it is
// taken: its number, counting from 1, and the number of rows.
StoreResult storePunches(const std::filesystem::path& workFolder, const std::vector<DownloadRow>& rows,
                         int intervalSeconds,
                         const std::function<void(std::size_t row, std::size_t count)>& progress = {},
                         const StoreOptions& options = {});

} // namespace capture
