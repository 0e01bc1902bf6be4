#pragma once

// Internal to the engine: the inside of a Table, shared by the files that
// implement it (table.cpp: opening, whole-table operations; table_header.cpp:
// the file header; table_builder.cpp: tables written whole; table_locks.cpp:
// stations sharing a table; table_cursor.cpp: navigation; table_record.cpp:
// the current record's values and writes; table_indexes.cpp: index files
// and the index range read; table_check.cpp: the consistency check). Not for
// use outside src/dbf.

#include "dbf/areas.h"
#include "dbf/blocks.h"
#include "dbf/error.h"
#include "dbf/expr.h"
#include "dbf/file.h"
#include "dbf/memo.h"
#include "dbf/ntx.h"
#include "dbf/table.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dbf {

inline constexpr std::uint8_t kVersionPlain = 0x03;
inline constexpr std::uint8_t kVersionMemo = 0x83;
inline constexpr char kHeaderEnd = 0x0D;
inline constexpr char kEndOfFile = 0x1A;
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = '*';
inline constexpr std::uint8_t kLanguageCp1252 = 0x03; // Windows ANSI, for readers that look

// Lock bytes far past any data: the open lock (shared or exclusive, held for
// as long as the table is open) and the whole-table lock around appends and
// index updates of a shared table.
inline constexpr std::uint64_t kOpenLock = 1'000'000'000'000ull;
inline constexpr std::uint64_t kTableLock = kOpenLock + 1;
// How long a whole-table lock is waited for before the caller hears the
// table is in use: other stations hold it for a record at a time.
inline constexpr auto kLockPatience = std::chrono::seconds(2);
// How often a station reading a shared table between locks asks whether
// another one renamed a rebuilt file into place: a change in place is seen
// at every look, a replacement at the first look after this long.
inline constexpr auto kReplacementLook = std::chrono::milliseconds(20);

// --- the file header (table_header.cpp) -------------------------------------

// Last-update date of the header: years since 1900, month, day.
void putToday(char* p);
bool needsMemo(const std::vector<Field>& fields);
// The header of a table of those fields holding `count` records.
std::string buildHeader(const std::vector<Field>& fields, std::uint32_t count);
// The header of an open table file, checked against the file's size.
TableHeader parseHeader(const File& file);
[[noreturn]] void badFile(const std::filesystem::path& path, const std::string& why);

// --- stations sharing a table (table_locks.cpp) -----------------------------

[[noreturn]] void inUse(const std::filesystem::path& path);
// An index this station cannot use as it stands, nor build again.
[[noreturn]] void indexUnusable(const std::filesystem::path& index, const std::string& why);
// Takes a write lock on one byte, waiting a moment for another holder.
bool waitForLock(File& file, std::uint64_t offset);
// A table about to be replaced must not be open anywhere: the lock taken
// here keeps it so until the new file is in place.
File holdForReplacing(const std::filesystem::path& target);

// --- names and the program-wide settings (table.cpp, table_indexes.cpp) -----

std::string lowerCase(std::string s);
std::filesystem::path withDefaultExtension(const std::filesystem::path& name);
std::filesystem::path withIndexExtension(const std::filesystem::path& name);
const StandardIndexProvider& standardIndexProvider();
// The standard index files already beside a table that was just replaced
// describe its old records: they are built again from the new ones.
void rebuildStandardIndexes(const std::filesystem::path& table);
// Marks the standard index files beside a table as owed a rebuild, on disk,
// before the table is replaced by a rename.
void markStandardIndexesOwed(const std::filesystem::path& table);

// Runs a step the error handler may have run again; false when it answered
// that the step gives its default result.
template <class F> bool retryable(F&& step, bool canDefault) {
  for (;;) {
    try {
      step();
      return true;
    } catch (const Error& e) {
      const auto& handler = stepErrorHandler();
      if (e.kind() == ErrorKind::InUse || !handler) throw;
      switch (handler(e, canDefault)) {
      case StepAnswer::Retry: continue;
      case StepAnswer::Default: return false;
      case StepAnswer::Raise: throw;
      }
    }
  }
}

// --- tables written whole (table_builder.cpp) -------------------------------

// Writes a table file in pieces at a scratch name; commit() puts it in place.
class TableBuilder {
public:
  // `withMemo` false: the table keeps the memo file it has (a pack).
  TableBuilder(const std::filesystem::path& target, const std::vector<Field>& fields, bool withMemo = true);
  TableBuilder(const TableBuilder&) = delete;
  TableBuilder& operator=(const TableBuilder&) = delete;
  ~TableBuilder();

  MemoFile& memo() { return memo_; }

  // One stored record, deletion mark first.
  void add(std::string_view record);

  // `memoFirst`: put the memo file in place before the table (a copy, where
  // the table's arrival says the pair is complete); otherwise after it (a
  // re-created table, whose empty records point at no memo text).
  // The new table file is locked for its owner before anyone can open it
  // under the table's name: exclusively (a rebuild of an open table) or not.
  void commit(bool memoFirst, bool exclusive = false);

  // The committed table file, still open (and locked, if asked).
  File release() { return std::move(file_); }

private:
  void spill();

  std::filesystem::path target_, scratch_, memoTarget_, memoScratch_;
  std::vector<Field> fields_;
  File file_;
  MemoFile memo_;
  std::string header_;
  std::string buffer_;
  std::uint16_t recordLength_ = 0;
  std::uint32_t count_ = 0;
  std::uint32_t written_ = 0;
  bool committed_ = false;
};

// --- the inside of a Table --------------------------------------------------

struct OpenIndex {
  std::filesystem::path path;
  std::unique_ptr<NtxFile> file;
  KeyExpression key;
  std::optional<Condition> condition;
  bool hidden = false; // kept current by the table itself, not in the open list

  bool holds(std::string_view record) const { return !condition || condition->evaluate(record); }
};

struct Table::Impl {
  std::filesystem::path path;
  std::string alias;
  OpenMode mode = OpenMode::Shared;
  bool readOnly = false;
  File file;
  MemoFile memo;
  TableHeader header;

  std::uint32_t recno = 0;
  bool eof = true;
  bool bof = true;
  std::string rec;
  std::string before; // the record as stored, while it has unwritten changes
  bool dirty = false;
  bool fresh = false; // appended, not yet in the file
  bool modified = false;
  bool found = false;

  std::vector<OpenIndex> indexes; // the open list first, then hidden ones
  int order = 0;                  // 1-based position in the open list; 0 record order
  std::string standardAlias;
  NtxFile::Cursor cursor; // where the current record stands in the order
  std::uint32_t cursorRecno = 0;
  AreaSlot area; // listed among the open work areas while open

  // Records appended while the table is ours alone (exclusive, or under the
  // table lock), written in one go when flushed: records first, then the
  // header count that makes them part of the table.
  std::string tail;
  std::uint32_t tailFirst = 0;
  std::string oldKey, newKey; // reused for every record written

  // Records read ahead during forward scans.
  std::string cache;
  std::uint32_t cacheFirst = 0;
  std::uint32_t cacheCount = 0;

  // Field numbers by stored name (the first of a repeated name).
  std::unordered_map<std::string, int> byName;

  bool lockHeld = false;
  int explicitLocks = 0;
  // When a reader next asks whether another station replaced a file.
  std::chrono::steady_clock::time_point nextThoroughLook{};
  std::uint64_t writtenBack = 0; // where the last startWriteback() ended

  std::uint32_t count() const { return header.recordCount; }
  // Records in the file itself; the rest wait in the tail.
  std::uint32_t written() const { return tail.empty() ? count() : tailFirst - 1; }
  bool inTail(std::uint32_t n) const {
    return !tail.empty() && n >= tailFirst && static_cast<std::size_t>(n - tailFirst) * recLen() < tail.size();
  }
  std::size_t recLen() const { return header.recordLength; }
  std::uint64_t offsetOf(std::uint32_t n) const {
    return header.headerLength + static_cast<std::uint64_t>(n - 1) * recLen();
  }
  // The stored records `first` to `last` of the file, in blocks.
  BlockReader blocks(std::uint32_t first, std::uint32_t last, std::size_t blockBytes = kReadAhead) const {
    return BlockReader(file, header.headerLength, recLen(), first, last, blockBytes);
  }
  bool shared() const { return mode == OpenMode::Shared && !readOnly; }

  // Opening (table.cpp)
  void openFiles();
  void readStructure();
  // Puts a rebuilt table file in place of ours and reopens it.
  void reopen(File rebuilt);
  std::vector<std::string> aliases() const;

  // The header's count and date (table_header.cpp)
  void writeHeaderCount();
  void touchDate();

  // Navigation (table_cursor.cpp)
  void load(std::uint32_t n, bool sequential);
  bool visible() const { return !hideDeleted() || rec[0] == kLive; }
  void phantom();
  void placeCursor(OpenIndex& ix);
  bool edge(int step);
  bool move(int step);
  bool settle(OpenIndex& ix, bool ok, int step);
  std::uint32_t seekVisible(std::uint32_t n, int step);
  // Takes the record count on disk for the one read before.
  void recount();
  void skipFrom(long n);
  bool seekFrom(std::string_view keyBytes, bool soft);
  std::vector<std::string> keysFrom(const std::vector<KeyBounds>& ranges);
  bool cached(std::uint32_t n) const { return cacheCount && n >= cacheFirst && n - cacheFirst < cacheCount; }

  // The current record (table_record.cpp)
  int lookup(std::string_view name) const;
  int resolve(const FieldRef& f) const;
  const Field& typed(const FieldRef& ref, FieldType type) const;
  std::string_view bytes(const Field& f) const {
    return std::string_view(rec).substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
  }
  void requireOpen() const;
  void requireWritable() const;
  void requireRecord() const;
  void requireExclusive(const char* what) const;
  void touch();
  void put(const Field& f, std::string_view value);
  [[noreturn]] void invalid(const Field& f, const std::string& why) const;
  void flushRecord();
  bool changes(const OpenIndex& ix) const;
  bool keysChange() const;
  void startAppend();
  void writeRecord();
  void writeTail();
  void flushAll();

  // Index files (table_indexes.cpp)
  bool openIndexHolds(const std::filesystem::path& p) const;
  NtxFile::KeyBlock allKeys(const KeyExpression& key, const Condition* condition);
  void build(const std::filesystem::path& where, const KeyExpression& key, const std::optional<Condition>& condition,
             bool unique);
  OpenIndex openIndex(const std::filesystem::path& where, bool hidden);
  void attachStandard();
  // A standard index of this table that it keeps current (opened for
  // writing)...
  bool isStandard(const std::filesystem::path& index) const;
  // ... or one of its standard index files, however it was opened.
  bool isStandardFile(const std::filesystem::path& index) const;
  void leaveOpenList(const std::filesystem::path& rebuilt);
  std::size_t openCount() const;
  OpenIndex* controlling() { return order > 0 ? &indexes[static_cast<std::size_t>(order - 1)] : nullptr; }
  void rebuildIndexes();
  void rebuildIndex(OpenIndex& ix);
  // The same, the file it had left open when the build fails.
  void renewIndex(OpenIndex& ix);
  NtxFile& indexForReading();
  void withinTable(const std::vector<std::uint32_t>& recnos);

  // Stations sharing the table (table_locks.cpp)
  bool acquireLock();
  void releaseLock();
  void reconcile();
  void refreshIndexes();
  void refreshForReading();
  // Runs `work` while no other station can change the table or its index
  // files: at once on a table that is ours alone or under the lock held
  // already, otherwise under the whole-table lock, taken for the moment
  // through a handle of its own by a station that opened the table only to
  // read. False, without running it, when the lock cannot be had.
  bool withTableLock(const std::function<void()>& work);
  // Builds again from the table an open index left half-updated by a
  // station that stopped, once nobody is updating it.
  void rebuildOwed(OpenIndex& ix);
  // A standard index that `e` says is damaged is built again from the
  // table; false when `e` is no such error or the lock cannot be had.
  bool repairDamaged(const Error& e);

  // Runs a read that goes through the open indexes. A standard index found
  // damaged on the way is built again from the table and the read runs
  // once more from the record it started on; damage found again, or where
  // the index cannot be rebuilt, is the error naming it.
  template <class F> decltype(auto) throughIndexes(F&& read) {
    const std::uint32_t atRecno = recno;
    const bool atEof = eof, atBof = bof, atFound = found;
    try {
      return read();
    } catch (const Error& e) {
      if (!repairDamaged(e)) throw;
    }
    recno = atRecno;
    eof = atEof;
    bof = atBof;
    found = atFound;
    if (!eof && recno >= 1 && recno <= count())
      load(recno, false);
    else
      rec.assign(recLen(), ' ');
    cursor = {};
    return read();
  }

  // Runs a change that touches what all stations share (the record count,
  // index pages, the memo file) under the table lock when the table is
  // shared and the caller does not hold it already.
  template <class F, class G = void (*)()> void underLock(F&& change, G&& refused = [] {}) {
    if (!shared() || lockHeld) {
      change();
      return;
    }
    if (!acquireLock()) {
      refused();
      inUse(path);
    }
    try {
      change();
    } catch (...) {
      try {
        releaseLock();
      } catch (...) {
      }
      throw;
    }
    releaseLock();
  }
};

} // namespace dbf
