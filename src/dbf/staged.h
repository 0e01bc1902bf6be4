#pragma once

#include "dbf/expr.h"
#include "dbf/field.h"
#include "dbf/table.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbf {

// A table built aside and put in place of another whole: the results of a
// run, or a table rebuilt in a new structure.
//
// It is created empty beside the table it is to replace (the target), under
// a name of its own, and opened exclusively. It is filled record by record
// through table(), or by blocks of records (append), whose keys for the
// indexes declared with addIndex are taken as they are added; what blocks
// bring is sent on its way to the disk while the rest is made. finish()
// makes it durable: the table and its memo texts on disk, each index built
// from the keys gathered and on disk beside it. place() then renames the
// table over the target, then each index over the file of its name, and
// makes the folder's names durable; until it does, the target and its index
// files are untouched. A staged table destroyed before place() removes every
// file it made: a run that fails leaves the old table, its indexes and
// nothing else.
// Completes the placing of tables that a run stopped part-way through in
// `folder` (its names listed there before the first rename), so that they
// are all of that run; nothing when no run was stopped so, or when the run
// is still going, on this station or another. Every open calls it.
void completePlacing(const std::filesystem::path& folder);

// Removes from `folder` the files a run stopped part-way left there: its
// scratch files and the tables and indexes it staged (after completing the
// placing it may have begun). A run claims each such file for as long as it
// lives (claimNewFile), and the folder may be shared by several stations: a
// file is taken for a stopped run's only when nobody holds a lock on it,
// never by the process id in its name, which means nothing on another
// station. Those of older versions, which claim nothing, are kept besides
// while a process of their id runs here. A staged table calls it for its
// folder before it starts.
void removeStoppedRunsFiles(const std::filesystem::path& folder);

// The same for a writer opening a table of `folder`, so that no stopped
// run's files wait for the next run of the same operation: looked for only
// when the folder's entries changed since this process last looked.
void tidyFolder(const std::filesystem::path& folder);

class StagedTable {
public:
  // `target`: the table file to replace (its folder must exist; it need
  // not), as tableFile() gives it. `alias`: the alias the table opens under
  // and its index expressions use.
  StagedTable(const std::filesystem::path& target, const std::vector<FieldDef>& fields, std::string alias);
  StagedTable(const StagedTable&) = delete;
  StagedTable& operator=(const StagedTable&) = delete;
  ~StagedTable();

  const std::filesystem::path& target() const { return target_; }
  const std::vector<Field>& fields() const { return fields_; }

  // Takes the target for this run alone until place(): an exclusive open
  // that fails with dbf::Error(InUse) when another station has the table
  // open, before anything is written. Without a target, nothing to hold.
  void holdTarget();

  // An index to build with the table and put in place beside the target as
  // `file` (a name without extension, e.g. "ijasiscod"), keyed by
  // `expression` as Table::createIndex takes it. Declared before the first
  // record is added.
  void addIndex(std::string file, std::string_view expression);

  // The staged table itself, open exclusively, to fill or change record by
  // record. The indexes of a table reached this way are built from its
  // records when it is finished, not from keys gathered.
  Table& table();

  // Records made on any thread, with their keys for the staged table's
  // indexes taken as they are added; appended in their order by one thread.
  class Block {
  public:
    // Records given as their field bytes laid end to end (the deletion mark
    // left out: RecordBuffer::bytes, Table::appendRecords).
    void add(std::string_view fieldBytes);
    void reserve(std::size_t records); // room for that many, made once
    std::size_t records() const;
    void clear();

  private:
    friend class StagedTable;
    explicit Block(const StagedTable& table);
    const StagedTable* table_;
    std::string bytes_;
    std::vector<std::string> keys_; // per index, the keys laid end to end
    std::string stored_;            // one record with its mark, for its keys
  };
  Block block() const;
  // Room for the keys of about `records` records to come by blocks, made
  // once instead of growing.
  void reserve(std::size_t records);
  void append(const Block& block);
  // The same for records at hand on the appending thread.
  void append(std::string_view fieldBytes);

  // The table, its memo texts and its indexes on disk beside the target;
  // heavy, and safe to run for several staged tables side by side.
  void finish();
  // Puts the finished table (finishing it first when needed) in place of
  // the target (of the held one when there is one, which is closed then)
  // and each index over the file of its name.
  void place();
  // The same, over a table the caller holds open exclusively in the target's
  // place: it is left open on the new records (Table::replaceBy).
  void placeOver(Table& held);
  // Finishes several staged tables side by side, then puts them in place
  // in the order given, the names of each folder made durable once for
  // them all.
  static void placeTogether(const std::vector<StagedTable*>& tables);

private:
  struct Index;
  void placeTable(Table* held);
  void markOwed();
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renames() const;

  std::filesystem::path target_, path_;
  std::string alias_;
  std::vector<Field> fields_;
  std::size_t width_ = 0; // of a record's field bytes
  std::vector<std::unique_ptr<Index>> indexes_;
  Table table_, held_;
  std::uint32_t appended_ = 0; // records added by blocks
  std::size_t unsentBytes_ = 0; // appended since the disk was last asked to start writing
  static constexpr std::size_t kWritebackBytes = 4 << 20;
  bool reachedThroughTable_ = false, finished_ = false, placed_ = false;
};

} // namespace dbf
