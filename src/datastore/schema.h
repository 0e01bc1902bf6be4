#pragma once

#include "dbf/field.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace dbf {
class Table;
}

namespace datastore {

// A standard index: its file name without extension and the key expression
// as the index file stores it, written against the table's standard alias.
struct IndexDef {
  std::string_view file;
  std::string_view key;
  bool unique = false;
};

// A persistent table as the program defines it. Field names are kept as the
// definition writes them, longer than ten characters where it does so;
// creation stores them cut, and every reader goes by the stored name.
struct TableDef {
  std::string_view file;  // bare file name, without ".dbf"
  std::string_view alias; // the alias every operation opens it under
  std::vector<dbf::FieldDef> fields;
  std::vector<IndexDef> indexes;
};

// The fifteen persistent tables, in the order the table revision takes them.
const std::vector<TableDef>& persistentTables();

// The definition of the table of that file name (lower case, no extension);
// std::out_of_range for a name that is not a persistent table.
const TableDef& tableDef(std::string_view file);

// Gives an empty pay-modality table its one default record and returns true;
// a table holding any record, deleted or not, is left alone (false). Nothing
// calls it: the table revision appends the default itself when no live
// record is left (appendBpmodalDefault).
bool ensureBpmodalDefault(dbf::Table& bpmodal);
// Appends the default pay-modality record, whatever the table holds.
void appendBpmodalDefault(dbf::Table& bpmodal);

// From now on every table of the schema opened for writing keeps its
// standard index files current, whichever of them its user attached.
void registerStandardIndexes();

// Builds the standard index files of a table, beside it; the last one built
// is left controlling.
void buildStandardIndexes(dbf::Table& table, const TableDef& def);

// Creates (replacing) `<folder>/<file>.dbf`, and its memo file when the table
// has memo fields, empty. Indexes are not built here.
void createTable(const TableDef& def, const std::filesystem::path& folder);

// Creates, with their standard indexes, the persistent tables the folder
// lacks (a new pay-modality table gets its default record); tables already
// there are left as they are. Returns how many were created.
int createMissingTables(const std::filesystem::path& folder);

} // namespace datastore
