#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dbf {

class Table;

// Record writes to one or several tables that reach the disk as one: after
// a stop at any instant, a power loss included, the tables hold all of them
// or none.
//
// The writes are gathered first. apply() then writes them down whole in a
// change list beside each table ("<table>.chg"), made durable and locked by
// this run for as long as it lives; only then are they written into the
// tables (through the tables' open indexes), the tables made durable, and
// the lists removed. The next open of any of those tables, on any station,
// finishes a list whose run is gone: every list of the set still there, it
// writes the records again (the same bytes over the same numbers, so twice
// is once) and builds their indexes again; one missing means the set never
// got all its lists, or had already been written whole before its lists
// went, and the rest are dropped.
class ChangeSet {
public:
  // The record `recno` of `table` becomes `record`, its stored bytes with
  // the deletion mark first. `recno` is one of the table's records or, for
  // a new record, the number nextRecord() gives. The table must be open
  // exclusively for writing, and stay so until apply() returns.
  void put(Table& table, std::uint32_t recno, std::string record);
  // The number the next new record of `table` takes in this set.
  std::uint32_t nextRecord(const Table& table) const;
  std::uint32_t append(Table& table, std::string record);

  bool empty() const;

  // Writes the set as described above. A failure before the lists are all
  // in place writes nothing into the tables; a failure after leaves the
  // lists for the next open to finish, once this run lets the tables go.
  void apply();

private:
  struct Entry {
    Table* table = nullptr;
    std::vector<std::pair<std::uint32_t, std::string>> records;
    std::uint32_t next = 0; // the number of the next new record
  };
  Entry& entryOf(Table& table);
  std::vector<Entry> entries_;
};

// Finishes, or drops, the change list a stopped run left beside `table`
// (the table's file, as found). Nothing when there is none. When the run
// that wrote it is still going, or another station is finishing it, the
// table is in use: dbf::Error(InUse). Every open calls it.
void completeChanges(const std::filesystem::path& table);

} // namespace dbf
