#pragma once

#include "dbf/date.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {
class Table;
struct Field;
} // namespace dbf

namespace datastore {

struct TableDef;

// What the maintenance runs tell their window while they work. Every call
// is made on the thread doing the work; an exception thrown from one stops
// the run like any other failure, with every table wholly old or wholly new.
class RevisionProgress {
public:
  virtual ~RevisionProgress() = default;
  virtual void started(const std::filesystem::path& backupFolder) { (void)backupFolder; }
  virtual void tablesDone(int done, int total) { (void)done, (void)total; }
  virtual void examining(std::string_view table) { (void)table; }
  virtual void updating(std::string_view table) { (void)table; }
  virtual void reindexed(int done, int total) { (void)done, (void)total; }
  // Share of the current table's records done, 0 to 100.
  virtual void records(int percent) { (void)percent; }
};

// What a run did besides its tables, for the window's status line.
struct RevisionReport {
  std::filesystem::path backupFolder;
  std::size_t duplicatesRemoved = 0;
  std::size_t valuesLost = 0; // numbers that did not fit their new field
  std::size_t orphanTemplates = 0;
};

// The backup folder of a revision on `today`: back<yyyymmdd>hora inside the
// working folder, or, when a run of that day already made it, the same name
// followed by 2, 3 ... so that no earlier backup is ever overwritten.
std::filesystem::path backupFolderFor(const std::filesystem::path& workFolder, dbf::Date today);

// A personnel code of one to eight digits (blanks around it ignored) written
// as eight digits with leading zeros; a blank code gives "00000000"; any
// other code is kept as it stands.
std::string normalisedPersonCode(std::string_view code);

// A punch time "HH:MM" gets ":00"; "H:MM:SS" gets its leading zero; any
// other text is kept as it stands.
std::string normalisedPunchTime(std::string_view time);

// Appends to `to` every record of `from` (deleted ones keep their marks),
// fields taken by name: the n-th field of a name takes the n-th field of
// that name in the source, values converted to the new type and width
// (text cut; a number that does not fit is left empty and counted in the
// result); a field the source lacks stays empty.
std::size_t carryRecords(dbf::Table& from, dbf::Table& to, RevisionProgress* progress = nullptr);

// The table revision over the persistent tables of `workFolder`: creates
// those missing, copies every existing one to the backup folder byte for
// byte and rebuilds it in the current structure, normalises personnel
// codes and punch times, removes duplicate punches, gives the pay-modality
// table its default record, packs and re-indexes, and removes the
// fingerprint records of persons no longer on file. Every table is built
// aside and put in place whole. Throws dbf::Error on failure (InUse when a
// table is open elsewhere, checked before anything is written).
RevisionReport reviseTables(const std::filesystem::path& workFolder, dbf::Date today, RevisionProgress& progress);

// The tables the re-indexing packs and indexes, in its order, each with the
// text its window shows while it works on it.
struct ReindexStep {
  std::string_view file;
  std::string_view label;
};
const std::vector<ReindexStep>& reindexSteps();

// Packs one table and builds every standard index file of it, opened
// exclusively; index files that no longer match the table are replaced.
void packAndIndex(const std::filesystem::path& workFolder, const TableDef& def);

} // namespace datastore
