#pragma once

#include "dbf/date.h"
#include "dbf/field.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbf {

// The program-wide switch that hides deleted records from navigation. It is
// off when the program starts; copies and other operations that would lose
// data because of it do not consult it.
void setHideDeleted(bool on);
bool hideDeleted();

// The index files a table keeps current by itself whenever it is open for
// writing, so that no later seek misses a record written in between by a
// window that attached only some of them.
struct StandardIndex {
  std::string file;       // name without extension, beside the table
  std::string expression; // key expression as stored in the file
  bool unique = false;
};
struct StandardIndexes {
  std::string alias; // the alias the key expressions use
  std::vector<StandardIndex> indexes;
};
// Answers, for a table's file name without extension, its standard indexes.
using StandardIndexProvider = std::function<std::optional<StandardIndexes>(std::string_view)>;
void setStandardIndexProvider(StandardIndexProvider provider);

enum class OpenMode { Shared, Exclusive };

struct OpenOptions {
  std::string alias; // empty: the file's name without extension, lower case
  OpenMode mode = OpenMode::Shared;
  bool readOnly = false;
  // false: the standard index files are not attached on opening, for an
  // exclusive maintenance run that builds them all again itself (and may
  // meet files that no longer match the table).
  bool standardIndexes = true;
};

inline OpenOptions shared(std::string alias = {}) { return {std::move(alias), OpenMode::Shared, false}; }
inline OpenOptions exclusive(std::string alias = {}) { return {std::move(alias), OpenMode::Exclusive, false}; }

// A field named (without regard to case; the first of that name) or numbered
// from 0 in stored order.
class FieldRef {
public:
  FieldRef(int index) : index_(index) {}
  FieldRef(const char* name) : name_(name) {}
  FieldRef(std::string_view name) : name_(name) {}
  FieldRef(const std::string& name) : name_(name) {}

  bool byName() const { return index_ < 0; }
  int index() const { return index_; }
  std::string_view name() const { return name_; }

private:
  int index_ = -1;
  std::string_view name_;
};

struct TableHeader {
  std::uint8_t version = 0;
  std::uint32_t recordCount = 0;
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
  std::vector<Field> fields;
};

// One open table (a work area): a .dbf file, its .dbt memo file when it has
// memo fields, a current record and the navigation state of dBase.
//
// Text accessors speak UTF-8 and store Windows-1252, widths counted in
// Windows-1252 characters; raw accessors move the stored bytes untouched.
// Changes to the current record are written when the record is left, on
// flush() and on close. Records appended while no other station can look
// (an exclusive table, or under lockAppend()) are written in batches: at
// flush(), unlockAppend(), close, or when a batch fills.
class Table {
public:
  // Creates an empty table from a definition, replacing the .dbf and .dbt
  // of that name. A table with memo fields gets an empty .dbt beside it.
  static void create(const std::filesystem::path& name, const std::vector<FieldDef>& defs);

  // Opens by bare file name, found without regard to case; a name without an
  // extension means ".dbf". Positioned on the first record. A failure other
  // than the table being held elsewhere goes to the step error handler, which
  // may have the open tried again or give a table that is not open.
  static Table open(const std::filesystem::path& name, const OpenOptions& options = {});

  // Reads a table's header without opening it as a work area.
  static TableHeader readHeader(const std::filesystem::path& name);

  Table();
  Table(Table&&) noexcept;
  Table& operator=(Table&&) noexcept;
  ~Table();

  void close();
  bool isOpen() const;

  const std::filesystem::path& path() const;
  const std::string& alias() const;
  OpenMode mode() const;
  bool readOnly() const;

  // Structure
  const std::vector<Field>& fields() const;
  int fieldCount() const;
  int fieldIndex(std::string_view name) const; // -1 when absent
  const Field& field(FieldRef f) const;        // throws when absent
  int recordLength() const;
  int headerLength() const;
  bool hasMemo() const;

  // Navigation. recCount() counts deleted records too.
  std::uint32_t recCount() const;
  std::uint32_t recNo() const;
  bool eof() const;
  bool bof() const;
  bool deleted() const;
  void goTop();
  void goBottom();
  void skip(long n = 1);
  void go(std::uint32_t recno); // any record, deleted or not; out of range: end of file

  // Values of the current record; the end-of-file position reads as blanks.
  std::string text(FieldRef f) const; // stored text as UTF-8, padded to width
  std::string trimmedText(FieldRef f) const; // the same without the blanks around it
  std::string raw(FieldRef f) const;  // stored bytes
  // The stored bytes without a copy, valid until the record changes or is left.
  std::string_view rawView(FieldRef f) const;
  // Every field's stored bytes of the current record, one after the other
  // (the deletion mark left out), valid as rawView's.
  std::string_view recordView() const;
  double number(FieldRef f) const;    // N field; blank is 0
  Date date(FieldRef f) const;        // D field
  bool logical(FieldRef f) const;     // L field; blank or '?' is false
  std::string memo(FieldRef f) const; // M field as UTF-8; none is ""
  bool isBlank(FieldRef f) const;

  void setText(FieldRef f, std::string_view utf8); // cut to width
  void setRaw(FieldRef f, std::string_view bytes); // cut or blank-padded to width
  // Sets every field of the current record at once from bytes laid out as
  // recordView gives them (a record of a table of the same fields), cut or
  // blank-padded to the record's length. Memo fields take the block numbers
  // as they stand, so the source must share this table's memo file or have
  // none.
  void setRecord(std::string_view fieldBytes);
  void setNumber(FieldRef f, double value);        // does not fit: InvalidValue
  void setDate(FieldRef f, Date value);
  void setLogical(FieldRef f, bool value);
  void setMemo(FieldRef f, std::string_view utf8);
  void setBlank(FieldRef f);

  // Records. On a shared table, an append and any change that moves index
  // entries or adds memo text happen under the whole-table lock, taken for
  // the moment it needs (or held by lockAppend()); when another station
  // keeps it, the change is dropped and dbf::Error(InUse) says so.
  void append(); // a blank record, which becomes current
  // Records given as their field bytes laid end to end (recordLength() - 1
  // bytes each, no deletion mark), appended as append() and setRecord()
  // one by one would; the last becomes current.
  void appendRecords(std::string_view fieldBytes);
  // One record given whole (its field bytes, no deletion mark), numbered,
  // written, counted and entered in the indexes at once, under the table
  // lock on a shared table: a stop at any moment never leaves it counted
  // blank, as append() and its field writes one by one could. It becomes
  // current.
  void appendRecord(std::string_view fieldBytes);

  // The whole-table lock held across appends to a shared table (the punch
  // imports): waits a moment for another holder; false when it cannot be
  // had, leaving no current record. Exclusive tables need none.
  bool lockAppend();
  void unlockAppend(); // writes what is pending, then lets others in
  bool appendLocked() const;
  void deleteRecord();
  void recall();
  void pack(); // exclusive: drops deleted records for good
  void zap();  // exclusive: drops every record

  // Indexes. Names without an extension mean ".ntx"; relative names resolve
  // against the working folder. While an index controls the order,
  // navigation follows it. An index that a read finds left half-updated,
  // or a standard one it finds damaged, is built again from the table, even
  // by a station that opened the table only to read, and the read goes on;
  // where the table lock cannot be had for that, the read fails with
  // dbf::Error(BadFile) naming the index.
  //
  // Builds an index on every record (deleted ones too; with a condition, the
  // records meeting it) and makes it the only open index of the table and
  // the controlling one, positioned at the top.
  void createIndex(const std::filesystem::path& name, std::string_view expression, bool unique = false,
                   std::string_view condition = {});
  // Opens index files in place of the open ones; the first controls.
  void setIndexes(const std::vector<std::filesystem::path>& names);
  void addIndex(const std::filesystem::path& name);
  void closeIndexes();
  void setOrder(int n); // 0: record order; n: the n-th open index
  int order() const;
  int indexCount() const;
  std::string indexExpression(int n = 0) const; // 0: the controlling one; "" for none
  std::filesystem::path indexPath(int n = 0) const;
  void reindex(); // rebuilds every open index from the table
  // Positions on the first visible record whose key begins with `key`
  // (UTF-8 text, or a number for a numeric index). Not found: the end of
  // file, or with `soft` the next greater key. Needs a controlling index.
  bool seek(std::string_view key, bool soft = false);
  bool seek(double key, bool soft = false);
  bool seekRaw(std::string_view keyBytes, bool soft = false);
  // Positions on the first visible record whose whole key equals `key`
  // padded with blanks to the key's width: "D" finds "D " but never "D1".
  // A key longer than the index's keys finds nothing.
  bool seekExact(std::string_view key);
  bool found() const;

  // The index range read, on the controlling index: the numbers of the
  // records whose keys lie between `low` and `high`, both included, in key
  // order (equal keys in record order). Bounds are key bytes as stored (as
  // seekRaw takes them); a bound shorter than the keys compares with their
  // first bytes only, so that a prefix as both bounds gives every key that
  // begins with it. Every record counts, deleted or not, whatever the
  // hide-deleted switch says (the records' own marks tell them apart, as
  // scan() gives them). Nothing of the table moves.
  std::vector<std::uint32_t> keyRange(std::string_view low, std::string_view high);
  std::vector<std::uint32_t> keyPrefix(std::string_view prefix) { return keyRange(prefix, prefix); }
  // The same for several ranges at once: each range's records in turn, in
  // the order the ranges are given (one look for changes by other stations
  // for them all).
  struct KeyBounds {
    std::string low, high;
  };
  std::vector<std::uint32_t> keyRanges(const std::vector<KeyBounds>& ranges);
  // The keys themselves (key bytes as stored, one per record) of each range
  // in turn, for a caller that needs only what the key holds: no record is
  // read.
  std::vector<std::string> keysInRanges(const std::vector<KeyBounds>& ranges);
  // The first `width` bytes of the controlling index's keys, each once, from
  // `low` up to but not including `high` (empty: no bound), in key order: one
  // look per distinct beginning however many keys share it (the persons of
  // a punch index, whatever their years of punches).
  std::vector<std::string> keyPrefixes(std::size_t width, std::string_view low = {}, std::string_view high = {});

  // The engine's consistency check: the file holds the records its header
  // counts, every memo reference reaches a text of the memo file, and every
  // open index (the open list and the standard ones the table keeps) is a
  // well-formed tree holding exactly the keys of the records it should
  // hold, no other entry, none twice. What is wrong, one line each; empty
  // when nothing is.
  std::vector<std::string> check();

  // A new table with the same fields holding every record, deleted ones with
  // their marks, memo texts copied into the copy's own memo file.
  void copyTo(const std::filesystem::path& name);
  void copyStructureTo(const std::filesystem::path& name) const;

  // Puts the closed table `staged` (a .dbf, with its .dbt when it has memo
  // fields; same folder) in this exclusive table's place in one step, fields
  // and all, and reopens it still exclusive. The index files the table had
  // open are closed; the standard ones beside it are built again from the
  // new records; the table is left in record order on the first record.
  void replaceBy(const std::filesystem::path& staged);

  // Writes the current record and every pending index page.
  void flush();
  // flush(), then waits until the table, its memo texts and its open indexes
  // are on disk: a file about to be renamed into place is whole first, and
  // records appended are kept whatever stops the machine after. On a shared
  // table whose indexes changed, under the table lock for that moment:
  // dbf::Error(InUse) when another station keeps it.
  void sync();
  // flush(), then asks the system to start putting the records written
  // since the last call on disk, without waiting: a table filled at length
  // before its sync() has less to wait for then.
  void startWriteback();

  // Reads the stored records `first` to `last` (record numbers, both
  // included, cut to the table) in large blocks and gives each to `visit`
  // with its number and its bytes as stored (the deletion mark first),
  // whatever the hide-deleted switch says. Nothing else of the table moves.
  // Meant for a table nobody changes meanwhile: exclusive, or under
  // lockAppend().
  void scan(std::uint32_t first, std::uint32_t last,
            const std::function<void(std::uint32_t recno, std::string_view record)>& visit);
  // The same records in one piece, laid end to end as stored (deletion mark
  // first), in place of what `out` held; the same conditions as scan().
  void readRecords(std::uint32_t first, std::uint32_t last, std::string& out);
  // The same into `out`, which has room for recordsBetween(first, last)
  // records; a large read is made in pieces side by side. Returns how many.
  std::size_t readRecords(std::uint32_t first, std::uint32_t last, char* out);
  // How many records `first` to `last` are, cut to the table.
  std::size_t recordsBetween(std::uint32_t first, std::uint32_t last) const;

private:
  static Table openOnce(const std::filesystem::path& name, const OpenOptions& options);

  struct Impl;
  std::unique_ptr<Impl> d_;
};

} // namespace dbf
