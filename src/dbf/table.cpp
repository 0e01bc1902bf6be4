#include "dbf/table.h"

#include "dbf/areas.h"
#include "dbf/codepage.h"
#include "dbf/bytes.h"
#include "dbf/error.h"
#include "dbf/expr.h"
#include "dbf/file.h"
#include "dbf/memo.h"
#include "dbf/ntx.h"
#include "dbf/paths.h"
#include "dbf/record.h"
#include "dbf/text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dbf {
namespace {

using bytes::getU16;
using bytes::getU32;
using bytes::putU16;
using bytes::putU32;

std::atomic<bool> gHideDeleted{false};

constexpr std::uint8_t kVersionPlain = 0x03;
constexpr std::uint8_t kVersionMemo = 0x83;
constexpr char kHeaderEnd = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr char kLive = ' ';
constexpr char kDeleted = '*';
constexpr std::uint8_t kLanguageCp1252 = 0x03; // Windows ANSI, for readers that look
constexpr std::size_t kReadAhead = 64 * 1024;

// Lock bytes far past any data: the open lock (shared or exclusive, held for
// as long as the table is open) and the whole-table lock around appends and
// index updates of a shared table.
constexpr std::uint64_t kOpenLock = 1'000'000'000'000ull;
constexpr std::uint64_t kTableLock = kOpenLock + 1;
// How long a whole-table lock is waited for before the caller hears the
// table is in use: other stations hold it for a record at a time.
constexpr auto kLockPatience = std::chrono::seconds(2);

[[noreturn]] void inUse(const fs::path& path) {
  const auto p = path.string();
  throw Error(ErrorKind::InUse, p, "La tabla " + p + " está siendo usada por otro puesto");
}

// A table about to be replaced must not be open anywhere: the lock taken
// here keeps it so until the new file is in place.
File holdForReplacing(const fs::path& target) {
  if (!fs::exists(target)) return {};
  File f(target, File::Mode::ReadWrite); // a write lock needs a writable handle
  if (!f.tryLock(kOpenLock, true)) inUse(target);
  return f;
}


// Last-update date of the header: years since 1900, month, day.
void putToday(char* p) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  p[0] = static_cast<char>(std::clamp(tm.tm_year, 0, 255));
  p[1] = static_cast<char>(tm.tm_mon + 1);
  p[2] = static_cast<char>(tm.tm_mday);
}

bool needsMemo(const std::vector<Field>& fields) {
  return std::any_of(fields.begin(), fields.end(),
                     [](const Field& f) { return f.type == FieldType::Memo; });
}

std::string buildHeader(const std::vector<Field>& fields, std::uint32_t count) {
  const std::size_t headerLength = 32 + 32 * fields.size() + 1;
  int recordLength = 1;
  for (const auto& f : fields) recordLength += f.width;
  std::string h(headerLength, '\0');
  h[0] = static_cast<char>(needsMemo(fields) ? kVersionMemo : kVersionPlain);
  putToday(&h[1]);
  putU32(&h[4], count);
  putU16(&h[8], static_cast<std::uint16_t>(headerLength));
  putU16(&h[10], static_cast<std::uint16_t>(recordLength));
  h[29] = static_cast<char>(kLanguageCp1252);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    char* d = &h[32 + 32 * i];
    std::memcpy(d, fields[i].name.data(), std::min<std::size_t>(fields[i].name.size(), 10));
    d[11] = static_cast<char>(fields[i].type);
    d[16] = static_cast<char>(fields[i].width);
    d[17] = static_cast<char>(fields[i].decimals);
  }
  h[headerLength - 1] = kHeaderEnd;
  return h;
}

[[noreturn]] void badFile(const fs::path& path, const std::string& why) {
  const auto p = path.string();
  throw Error(ErrorKind::BadFile, p, "La tabla " + p + " no se puede leer: " + why);
}

TableHeader parseHeader(const File& file) {
  const fs::path& path = file.path();
  const std::uint64_t size = file.size();
  if (size < 32) badFile(path, "le falta la cabecera");
  char fixed[32];
  file.readExactly(0, fixed, sizeof fixed);
  TableHeader h;
  h.version = static_cast<std::uint8_t>(fixed[0]);
  if (h.version != kVersionPlain && h.version != kVersionMemo) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", h.version);
    badFile(path, std::string("no es una tabla dBase III (versión ") + hex + ")");
  }
  h.recordCount = getU32(&fixed[4]);
  h.headerLength = getU16(&fixed[8]);
  h.recordLength = getU16(&fixed[10]);
  if (h.headerLength < 32 + 32 + 1 || h.headerLength > size)
    badFile(path, "la longitud de su cabecera (" + std::to_string(h.headerLength) + ") no es válida");
  std::string raw(h.headerLength, '\0');
  file.readExactly(0, raw.data(), raw.size());

  int offset = 1;
  std::size_t pos = 32;
  bool terminated = false;
  while (pos < raw.size()) {
    if (raw[pos] == kHeaderEnd) {
      terminated = true;
      break;
    }
    if (pos + 32 > raw.size()) break;
    const char* d = &raw[pos];
    Field f;
    for (int i = 0; i < 11 && d[i] != '\0'; ++i)
      f.name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(d[i]))));
    const auto n = static_cast<int>(h.fields.size()) + 1;
    if (f.name.empty()) badFile(path, "el campo " + std::to_string(n) + " no tiene nombre");
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(d[11])));
    const int width = static_cast<unsigned char>(d[16]);
    const int decimals = static_cast<unsigned char>(d[17]);
    const auto wrongWidth = [&] {
      badFile(path, "el campo " + f.name + " tiene un ancho (" + std::to_string(width) +
                        ") que su tipo no admite");
    };
    switch (type) {
    case 'C':
      f.type = FieldType::Character;
      if (width < 1) wrongWidth();
      break;
    case 'N':
      f.type = FieldType::Numeric;
      if (width < 1 || width > 20 || decimals >= width) wrongWidth();
      f.decimals = decimals;
      break;
    case 'D':
      f.type = FieldType::Date;
      if (width != 8) wrongWidth();
      break;
    case 'L':
      f.type = FieldType::Logical;
      if (width != 1) wrongWidth();
      break;
    case 'M':
      f.type = FieldType::Memo;
      if (width != 10) wrongWidth();
      break;
    default:
      badFile(path, "el campo " + f.name + " es de un tipo ('" + std::string(1, d[11]) +
                        "') que una tabla dBase III no tiene");
    }
    f.width = width;
    f.offset = offset;
    offset += width;
    h.fields.push_back(std::move(f));
    pos += 32;
  }
  if (!terminated) badFile(path, "su cabecera no termina donde indica su longitud");
  if (h.fields.empty()) badFile(path, "no tiene campos");
  if (offset != h.recordLength)
    badFile(path, "la longitud de registro de la cabecera (" + std::to_string(h.recordLength) +
                      ") no coincide con la de sus campos (" + std::to_string(offset) + ")");
  const std::uint64_t needed =
      h.headerLength + static_cast<std::uint64_t>(h.recordCount) * h.recordLength;
  if (needed > size)
    badFile(path, "el archivo es más corto de lo que indica su cabecera (" +
                      std::to_string(h.recordCount) + " registros)");
  return h;
}

std::string lowerCase(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

fs::path withDefaultExtension(const fs::path& name) {
  fs::path p = name;
  if (!p.has_extension()) p += ".dbf";
  return p;
}


// Writes a table file in pieces at a scratch name; commit() puts it in place.
class TableBuilder {
public:
  // `withMemo` false: the table keeps the memo file it has (a pack).
  TableBuilder(const fs::path& target, const std::vector<Field>& fields, bool withMemo = true)
      : target_(target), scratch_(scratchPath(target)), fields_(fields),
        file_(scratch_, File::Mode::CreateNew) {
    header_ = buildHeader(fields, 0);
    recordLength_ = getU16(&header_[10]);
    if (withMemo && needsMemo(fields)) {
      memoTarget_ = companionPath(target, ".dbt");
      memoScratch_ = scratchPath(memoTarget_);
      MemoFile::create(memoScratch_);
      memo_ = MemoFile(memoScratch_, true);
    }
    buffer_.reserve(kReadAhead + recordLength_);
  }
  TableBuilder(const TableBuilder&) = delete;
  TableBuilder& operator=(const TableBuilder&) = delete;
  ~TableBuilder() {
    if (!committed_) {
      std::error_code ec;
      file_.close();
      memo_.close();
      fs::remove(scratch_, ec);
      if (!memoScratch_.empty()) fs::remove(memoScratch_, ec);
    }
  }

  MemoFile& memo() { return memo_; }

  void add(std::string_view record) {
    buffer_.append(record);
    ++count_;
    if (buffer_.size() >= kReadAhead) spill();
  }

  // `memoFirst`: put the memo file in place before the table (a copy, where
  // the table's arrival says the pair is complete); otherwise after it (a
  // re-created table, whose empty records point at no memo text).
  // The new table file is locked for its owner before anyone can open it
  // under the table's name: exclusively (a rebuild of an open table) or not.
  void commit(bool memoFirst, bool exclusive = false) {
    spill();
    const char eof = kEndOfFile;
    file_.writeAt(header_.size() + static_cast<std::uint64_t>(count_) * recordLength_, &eof, 1);
    putU32(&header_[4], count_);
    file_.writeAt(0, header_.data(), header_.size());
    file_.sync();
    if (exclusive) file_.tryLock(kOpenLock, true);
    if (memo_.isOpen()) {
      memo_.sync();
      memo_.close();
    }
    if (memoFirst && !memoScratch_.empty()) renameOver(memoScratch_, memoTarget_);
    renameOver(scratch_, target_);
    if (!memoFirst && !memoScratch_.empty()) renameOver(memoScratch_, memoTarget_);
    committed_ = true;
  }

  // The committed table file, still open (and locked, if asked).
  File release() { return std::move(file_); }

private:
  void spill() {
    if (buffer_.empty()) return;
    file_.writeAt(header_.size() + static_cast<std::uint64_t>(written_) * recordLength_,
                  buffer_.data(), buffer_.size());
    written_ = count_;
    buffer_.clear();
  }

  fs::path target_, scratch_, memoTarget_, memoScratch_;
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

} // namespace

namespace {
StepErrorHandler gStepHandler;

// Runs a step the error handler may have run again; false when it answered
// that the step gives its default result.
template <class F>
bool retryable(F&& step, bool canDefault) {
  for (;;) {
    try {
      step();
      return true;
    } catch (const Error& e) {
      if (e.kind() == ErrorKind::InUse || !gStepHandler) throw;
      switch (gStepHandler(e, canDefault)) {
      case StepAnswer::Retry: continue;
      case StepAnswer::Default: return false;
      case StepAnswer::Raise: throw;
      }
    }
  }
}
} // namespace

void setStepErrorHandler(StepErrorHandler handler) { gStepHandler = std::move(handler); }
const StepErrorHandler& stepErrorHandler() { return gStepHandler; }

void setHideDeleted(bool on) { gHideDeleted = on; }
bool hideDeleted() { return gHideDeleted; }

namespace {
StandardIndexProvider gStandardIndexes;

fs::path withIndexExtension(const fs::path& name) {
  fs::path p = name;
  if (!p.has_extension()) p += ".ntx";
  return p;
}
} // namespace

void setStandardIndexProvider(StandardIndexProvider provider) { gStandardIndexes = std::move(provider); }

namespace {
struct OpenIndex {
  fs::path path;
  std::unique_ptr<NtxFile> file;
  KeyExpression key;
  std::optional<Condition> condition;
  bool hidden = false; // kept current by the table itself, not in the open list

  bool holds(std::string_view record) const { return !condition || condition->evaluate(record); }
};
} // namespace

struct Table::Impl {
  fs::path path;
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

  void openFiles() {
    // An exclusive (write) lock needs a writable handle even to read.
    const bool writableHandle = !readOnly || mode == OpenMode::Exclusive;
    file = File(path, writableHandle ? File::Mode::ReadWrite : File::Mode::ReadOnly);
    if (!file.tryLock(kOpenLock, mode == OpenMode::Exclusive)) {
      file.close();
      inUse(path);
    }
    readStructure();
  }

  void readStructure() {
    header = parseHeader(file);
    byName.clear();
    for (std::size_t i = 0; i < header.fields.size(); ++i) byName.emplace(header.fields[i].name, static_cast<int>(i));
    if (header.version == kVersionMemo || needsMemo(header.fields)) {
      const auto dbt = findExisting(companionPath(path, ".dbt"));
      if (!dbt) {
        auto expected = path;
        expected.replace_extension(".dbt");
        badFile(path, "le falta su archivo de memos " + expected.filename().string());
      }
      memo = MemoFile(*dbt, !readOnly);
    }
    cacheCount = 0;
  }

  void load(std::uint32_t n, bool sequential) {
    if (inTail(n)) {
      rec.assign(tail, static_cast<std::size_t>(n - tailFirst) * recLen(), recLen());
      return;
    }
    if (cacheCount && n >= cacheFirst && n < cacheFirst + cacheCount) {
      rec.assign(cache, static_cast<std::size_t>(n - cacheFirst) * recLen(), recLen());
      return;
    }
    if (sequential) {
      const std::uint32_t want = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kReadAhead / recLen()));
      const std::uint32_t k = std::min(want, written() - n + 1);
      cache.resize(static_cast<std::size_t>(k) * recLen());
      file.readExactly(offsetOf(n), cache.data(), cache.size());
      cacheFirst = n;
      cacheCount = k;
      rec.assign(cache, 0, recLen());
      return;
    }
    rec.resize(recLen());
    file.readExactly(offsetOf(n), rec.data(), rec.size());
  }

  bool visible() const { return !gHideDeleted || rec[0] == kLive; }

  void phantom() {
    recno = count() + 1;
    eof = true;
    rec.assign(recLen(), ' ');
  }

  // Writes the current record; on a shared table, a write that moves index
  // entries does so under the table lock, and one that cannot have it is
  // dropped and reported rather than left to corrupt an index.
  void flushRecord() {
    if (!dirty) return;
    if (shared() && !lockHeld && (fresh || keysChange())) {
      underLock([&] { writeRecord(); },
                [&] {
                  rec = before;
                  dirty = false;
                });
      return;
    }
    writeRecord();
  }

  // Whether writing the current record moves its entry in that index.
  bool changes(const OpenIndex& ix) const {
    const bool wasIn = ix.holds(before);
    if (wasIn != ix.holds(rec)) return true;
    return wasIn && ix.key.evaluate(before) != ix.key.evaluate(rec);
  }

  bool keysChange() const {
    return std::any_of(indexes.begin(), indexes.end(), [&](const OpenIndex& ix) { return changes(ix); });
  }

  void startAppend() {
    header.recordCount += 1;
    recno = count();
    rec.assign(recLen(), ' ');
    eof = bof = false;
    dirty = true;
    fresh = true;
    cursor = {};
  }

  // Writes the current record, then brings every index up to it. The indexes
  // it changes are marked as under update first: a crash right after the
  // record write must leave them rebuilt, not trusted.
  void writeRecord() {
    for (auto& ix : indexes)
      if (fresh ? ix.holds(rec) : changes(ix)) ix.file->markDirty();
    if (fresh) {
      if (tail.empty()) tailFirst = recno;
      tail += rec;
      if (tail.size() >= kReadAhead) writeTail();
    } else if (inTail(recno)) {
      tail.replace(static_cast<std::size_t>(recno - tailFirst) * recLen(), recLen(), rec);
    } else {
      file.writeAt(offsetOf(recno), rec.data(), rec.size());
    }
    if (cacheCount && recno >= cacheFirst && recno < cacheFirst + cacheCount)
      cache.replace(static_cast<std::size_t>(recno - cacheFirst) * recLen(), recLen(), rec);
    for (auto& ix : indexes) {
      const bool isIn = ix.holds(rec);
      const bool wasIn = !fresh && ix.holds(before);
      if (isIn) ix.key.evaluate(rec, newKey);
      if (wasIn) ix.key.evaluate(before, oldKey);
      if (isIn && wasIn && oldKey == newKey) continue;
      if (wasIn) ix.file->remove(oldKey, recno);
      if (isIn) ix.file->insert(newKey, recno);
    }
    dirty = false;
    fresh = false;
    modified = true;
  }

  // The appended records, then the header count that takes them in.
  void writeTail() {
    if (tail.empty()) return;
    tail.push_back(kEndOfFile);
    file.writeAt(offsetOf(tailFirst), tail.data(), tail.size());
    tail.clear();
    writeHeaderCount();
  }

  void flushAll() {
    flushRecord();
    writeTail();
    for (auto& ix : indexes) ix.file->flush();
  }

  std::vector<std::string> aliases() const {
    std::vector<std::string> a{alias, path.stem().string()};
    if (!standardAlias.empty()) a.push_back(standardAlias);
    return a;
  }

  bool openIndexHolds(const fs::path& p) const {
    return std::any_of(indexes.begin(), indexes.end(), [&](const OpenIndex& ix) { return ix.path == p; });
  }

  // Every key of the table, deleted records included.
  NtxFile::KeyBlock allKeys(const KeyExpression& key, const Condition* condition) {
    writeTail();
    NtxFile::KeyBlock out;
    out.keys.reserve(static_cast<std::size_t>(count()) * static_cast<std::size_t>(key.size()));
    out.recnos.reserve(count());
    std::string chunk;
    std::string k1;
    const std::size_t per = std::max<std::size_t>(1, kReadAhead / recLen());
    for (std::uint32_t n = 1; n <= count();) {
      const auto k = static_cast<std::uint32_t>(std::min<std::size_t>(per, count() - n + 1));
      chunk.resize(static_cast<std::size_t>(k) * recLen());
      file.readExactly(offsetOf(n), chunk.data(), chunk.size());
      for (std::uint32_t i = 0; i < k; ++i) {
        const auto r = std::string_view(chunk).substr(static_cast<std::size_t>(i) * recLen(), recLen());
        if (condition && !condition->evaluate(r)) continue;
        key.evaluate(r, k1);
        out.keys += k1;
        out.recnos.push_back(n + i);
      }
      n += k;
    }
    return out;
  }

  void build(const fs::path& where, const KeyExpression& key, const std::optional<Condition>& condition, bool unique) {
    const Condition* c = condition ? &*condition : nullptr;
    NtxFile::build(where, key.text(), key.size(), key.decimals(), unique, allKeys(key, c), c ? c->text() : "");
  }

  // Opens an index file of this table; one left half-updated is rebuilt.
  OpenIndex openIndex(const fs::path& where, bool hidden) {
    const NtxHeader stored = NtxFile::readHeader(where);
    std::optional<KeyExpression> key;
    std::optional<Condition> condition;
    try {
      key.emplace(stored.expression, header.fields, aliases());
      if (!stored.condition.empty()) condition.emplace(stored.condition, header.fields, aliases());
    } catch (const Error& e) {
      throw Error(ErrorKind::BadFile, where.string(),
                  "El índice " + where.string() + " no corresponde a la tabla " + path.string() + ": " + e.what());
    }
    if (key->size() != stored.keySize)
      throw Error(ErrorKind::BadFile, where.string(),
                  "El índice " + where.string() + " no corresponde a la tabla " + path.string() +
                      ": su clave mide " + std::to_string(stored.keySize) + " y la de la tabla " +
                      std::to_string(key->size()));
    if (stored.dirty) {
      // Left half-updated, or being updated by a station that holds the
      // table lock: only under that lock can we tell, and rebuild.
      const auto rebuildIfStillDirty = [&] {
        if (NtxFile::readHeader(where).dirty) build(where, *key, condition, stored.unique);
      };
      if (readOnly)
        waitUntilClean(where);
      else if (shared() && !lockHeld)
        underLock(rebuildIfStillDirty);
      else
        rebuildIfStillDirty();
    }
    OpenIndex ix{where, std::make_unique<NtxFile>(where, !readOnly), std::move(*key), std::move(condition), hidden};
    return ix;
  }

  // Attaches the standard indexes of a table opened for writing.
  void attachStandard() {
    if (readOnly || !gStandardIndexes) return;
    const auto standard = gStandardIndexes(lowerCase(path.stem().string()));
    if (!standard) return;
    standardAlias = standard->alias;
    for (const auto& s : standard->indexes) {
      const auto where = findExisting(path.parent_path() / withIndexExtension(s.file));
      if (!where || openIndexHolds(*where)) continue;
      indexes.push_back(openIndex(*where, true));
    }
  }

  bool isStandard(const fs::path& index) const {
    if (readOnly || !gStandardIndexes) return false;
    const auto standard = gStandardIndexes(lowerCase(path.stem().string()));
    return standard && std::any_of(standard->indexes.begin(), standard->indexes.end(), [&](const StandardIndex& s) {
             const auto p = findExisting(path.parent_path() / withIndexExtension(s.file));
             return p && *p == index;
           });
  }

  // Closes the open list; standard indexes stay open, hidden, to be kept
  // current. `rebuilt`: a file about to be replaced, closed in any case.
  void leaveOpenList(const fs::path& rebuilt) {
    std::vector<OpenIndex> kept;
    for (auto& ix : indexes) {
      if (ix.path == rebuilt) continue;
      if (ix.hidden || isStandard(ix.path)) {
        ix.file->flush();
        ix.hidden = true;
        kept.push_back(std::move(ix));
      }
    }
    indexes = std::move(kept);
    order = 0;
    cursor = {};
  }

  std::size_t openCount() const {
    return static_cast<std::size_t>(std::count_if(indexes.begin(), indexes.end(),
                                                  [](const OpenIndex& ix) { return !ix.hidden; }));
  }

  OpenIndex* controlling() { return order > 0 ? &indexes[static_cast<std::size_t>(order - 1)] : nullptr; }

  // Puts the cursor of the controlling index on the current record.
  void placeCursor(OpenIndex& ix) {
    if (ix.file->current(cursor) && cursorRecno == recno) return;
    ix.file->lowerBound(ix.key.evaluate(rec), recno, cursor);
    cursorRecno = recno;
  }

  // The first (step +1) or last (-1) visible record in the current order.
  bool edge(int step) {
    if (OpenIndex* ix = controlling()) {
      const bool ok = step > 0 ? ix->file->first(cursor) : ix->file->last(cursor);
      return settle(*ix, ok, step);
    }
    const std::uint32_t n = seekVisible(step > 0 ? 1 : count(), step);
    if (n == 0) return false;
    recno = n;
    eof = bof = false;
    return true;
  }

  // One visible record on from the current one; false at either end, with
  // the current record unchanged.
  bool move(int step) {
    if (OpenIndex* ix = controlling()) {
      const std::string saved = rec;
      placeCursor(*ix);
      // The cursor stands on the current record, or where its key would be.
      bool ok = true;
      if (ix->file->current(cursor) && cursor.valid() && ix->file->recno(cursor) == recno)
        ok = step > 0 ? ix->file->next(cursor) : ix->file->prev(cursor);
      else if (!cursor.valid())
        ok = step > 0 ? false : ix->file->last(cursor);
      else if (step < 0)
        ok = ix->file->prev(cursor);
      const std::uint32_t was = recno;
      if (settle(*ix, ok, step)) return true;
      recno = was;
      rec = saved;
      cursor = {};
      return false;
    }
    const std::uint32_t n = step > 0 ? seekVisible(recno + 1, +1) : seekVisible(recno - 1, -1);
    if (n == 0) {
      load(recno, false);
      return false;
    }
    recno = n;
    return true;
  }

  // From the cursor's entry on, in direction step, the first visible record.
  bool settle(OpenIndex& ix, bool ok, int step) {
    while (ok) {
      const std::uint32_t n = ix.file->recno(cursor);
      if (n >= 1 && n <= count()) {
        load(n, false);
        if (visible()) {
          recno = n;
          cursorRecno = n;
          eof = false;
          return true;
        }
      }
      ok = step > 0 ? ix.file->next(cursor) : ix.file->prev(cursor);
    }
    return false;
  }

  // The first visible record from n in direction step, or 0.
  std::uint32_t seekVisible(std::uint32_t n, int step) {
    while (n >= 1 && n <= count()) {
      load(n, step > 0);
      if (visible()) return n;
      n = step > 0 ? n + 1 : n - 1;
    }
    return 0;
  }

  // Field numbers by stored name (the first of a repeated name).
  std::unordered_map<std::string, int> byName;

  int lookup(std::string_view name) const {
    if (name.size() > static_cast<std::size_t>(kMaxFieldNameLength)) return -1;
    std::string upper(name);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto it = byName.find(upper);
    return it == byName.end() ? -1 : it->second;
  }

  int resolve(const FieldRef& f) const {
    int i = f.byName() ? lookup(f.name()) : f.index();
    if (i < 0 || i >= static_cast<int>(header.fields.size())) {
      const std::string what = f.byName() ? std::string(f.name()) : "#" + std::to_string(f.index());
      throw Error(ErrorKind::InvalidArgument, path.string(),
                  "La tabla " + path.string() + " no tiene el campo " + what);
    }
    return i;
  }

  const Field& typed(const FieldRef& ref, FieldType type) const {
    const Field& f = header.fields[static_cast<std::size_t>(resolve(ref))];
    if (f.type != type)
      throw Error(ErrorKind::InvalidArgument, path.string(),
                  "El campo " + f.name + " de " + path.string() + " es de tipo " +
                      std::string(1, static_cast<char>(f.type)) + ", no " +
                      std::string(1, static_cast<char>(type)));
    return f;
  }

  std::string_view bytes(const Field& f) const {
    return std::string_view(rec).substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
  }

  void requireOpen() const {
    if (!file.isOpen()) throw Error(ErrorKind::InvalidArgument, {}, "La tabla no está abierta");
  }

  void requireWritable() const {
    requireOpen();
    if (readOnly)
      throw Error(ErrorKind::InvalidArgument, path.string(),
                  "La tabla " + path.string() + " está abierta sólo para lectura");
  }

  void requireRecord() const {
    requireWritable();
    if (eof)
      throw Error(ErrorKind::InvalidArgument, path.string(),
                  "No hay registro actual en " + path.string() + " (fin de archivo)");
  }

  void requireExclusive(const char* what) const {
    requireWritable();
    if (mode != OpenMode::Exclusive)
      throw Error(ErrorKind::InvalidArgument, path.string(),
                  std::string(what) + " necesita la tabla " + path.string() + " abierta en exclusiva");
  }

  // About to change the current record: keep it as stored, for the indexes.
  void touch() {
    requireRecord();
    if (!dirty) before = rec;
    dirty = true;
  }

  void put(const Field& f, std::string_view value) {
    touch();
    const auto w = static_cast<std::size_t>(f.width);
    const std::size_t n = std::min(w, value.size());
    char* at = rec.data() + f.offset;
    std::memcpy(at, value.data(), n);
    std::memset(at + n, ' ', w - n);
  }

  // Builds every open index again from the table (after its records moved).
  void rebuildIndexes() {
    for (auto& ix : indexes) {
      const bool unique = ix.file->header().unique;
      ix.file.reset();
      build(ix.path, ix.key, ix.condition, unique);
      ix.file = std::make_unique<NtxFile>(ix.path, !readOnly);
    }
    cursor = {};
  }

  [[noreturn]] void invalid(const Field& f, const std::string& why) const {
    throw Error(ErrorKind::InvalidValue, path.string(),
                "Campo " + f.name + " del registro " + std::to_string(recno) + " de " +
                    path.string() + ": " + why);
  }

  void writeHeaderCount() {
    char b[7];
    putToday(b);
    putU32(&b[3], count());
    file.writeAt(1, b, sizeof b);
  }

  void touchDate() {
    char b[3];
    putToday(b);
    file.writeAt(1, b, sizeof b);
  }

  // Puts a rebuilt table file in place of ours and reopens it.
  void reopen(File rebuilt) {
    file = std::move(rebuilt);
    memo.close();
    readStructure();
  }

  // --- stations sharing the table ---

  bool lockHeld = false;
  int explicitLocks = 0;

  bool shared() const { return mode == OpenMode::Shared && !readOnly; }

  // Takes the whole-table lock and reads again what other stations may have
  // changed while it was free.
  bool acquireLock() {
    if (lockHeld) return true;
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    auto pause = std::chrono::microseconds(50);
    while (!file.tryLock(kTableLock, true)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(pause);
      pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
    lockHeld = true;
    try {
      reconcile();
    } catch (...) {
      releaseLock();
      throw;
    }
    return true;
  }

  void releaseLock() {
    if (!lockHeld) return;
    try {
      flushAll();
    } catch (...) {
      lockHeld = false;
      file.unlock(kTableLock);
      throw;
    }
    lockHeld = false;
    file.unlock(kTableLock);
  }

  // Under the table lock: the header count is the truth; bytes past the
  // counted records are an append that never completed.
  void reconcile() {
    char b[4];
    file.readExactly(4, b, sizeof b);
    const std::uint32_t onDisk = getU32(b);
    const std::uint64_t end = offsetOf(onDisk + 1);
    const std::uint64_t size = file.size();
    if (size < end) badFile(path, "el archivo es más corto de lo que indica su cabecera (" + std::to_string(onDisk) + " registros)");
    if (size > end + 1) {
      file.truncate(end);
      const char eofByte = kEndOfFile;
      file.writeAt(end, &eofByte, 1);
    }
    if (onDisk != header.recordCount) cacheCount = 0;
    header.recordCount = onDisk;
    refreshIndexes();
  }

  void refreshIndexes() {
    for (auto& ix : indexes)
      if (ix.file->refresh()) {
        // Left half-updated by a station that stopped: rebuild it.
        const bool unique = ix.file->header().unique;
        ix.file.reset();
        build(ix.path, ix.key, ix.condition, unique);
        ix.file = std::make_unique<NtxFile>(ix.path, !readOnly);
      }
    cursor = {};
  }

  // A station reading a shared table sees the records and index entries
  // others added since it last looked.
  void refreshForReading() {
    if (mode != OpenMode::Shared || lockHeld) return;
    char b[4];
    file.readExactly(4, b, sizeof b);
    const std::uint32_t onDisk = getU32(b);
    if (onDisk != header.recordCount && !(dirty && fresh)) {
      header.recordCount = onDisk;
      cacheCount = 0;
    }
    for (auto& ix : indexes)
      if (ix.file->refresh()) {
        if (readOnly) {
          waitUntilClean(ix.path);
          ix.file->refresh();
        } else if (acquireLock()) {
          releaseLock(); // rebuilt under the lock if it is still half-updated
        } else {
          inUse(path);
        }
      }
  }

  // A station that cannot write waits for the one updating an index to
  // finish with it.
  void waitUntilClean(const fs::path& index) const {
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (NtxFile::readHeader(index).dirty) {
      if (std::chrono::steady_clock::now() >= deadline)
        badFile(index, "el índice quedó a medio actualizar y esta tabla está abierta sólo para lectura");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Runs a change that touches what all stations share (the record count,
  // index pages, the memo file) under the table lock when the table is
  // shared and the caller does not hold it already.
  template <class F, class G = void (*)()>
  void underLock(F&& change, G&& refused = [] {}) {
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

// --- creation and opening --------------------------------------------------

namespace {

// The standard index files already beside a table that was just replaced
// describe its old records: they are built again from the new ones.
void rebuildStandardIndexes(const fs::path& table) {
  if (!gStandardIndexes) return;
  const auto standard = gStandardIndexes(lowerCase(table.stem().string()));
  if (!standard) return;
  std::vector<fs::path> present;
  for (const auto& s : standard->indexes)
    if (findExisting(table.parent_path() / withIndexExtension(s.file))) present.push_back(s.file);
  if (present.empty()) return;
  Table t = Table::open(table, exclusive(standard->alias));
  for (const auto& s : standard->indexes)
    if (std::find(present.begin(), present.end(), fs::path(s.file)) != present.end())
      t.createIndex(table.parent_path() / s.file, s.expression, s.unique);
}

} // namespace

void Table::create(const fs::path& name, const std::vector<FieldDef>& defs) {
  const auto fields = normalise(defs);
  const fs::path target = pathForWrite(withDefaultExtension(name));
  const File held = holdForReplacing(target);
  TableBuilder builder(target, fields);
  builder.commit(/*memoFirst=*/false, /*exclusive=*/true);
  if (!needsMemo(fields)) {
    // A memo file left from an earlier structure belongs to nothing now.
    if (auto old = findExisting(companionPath(target, ".dbt"))) {
      std::error_code ec;
      fs::remove(*old, ec);
    }
  }
  builder.release().close();
  rebuildStandardIndexes(target);
}

Table Table::open(const fs::path& name, const OpenOptions& options) {
  Table t;
  // A missing or unreadable file may be put right while the error handler
  // waits; a default result is a table that is not open.
  retryable([&] { t = openOnce(name, options); }, true);
  return t;
}

Table Table::openOnce(const fs::path& name, const OpenOptions& options) {
  Table t;
  auto& d = *t.d_;
  d.path = requireExisting(withDefaultExtension(name));
  d.alias = options.alias;
  if (d.alias.empty()) {
    d.alias = withDefaultExtension(name).stem().string();
    for (auto& c : d.alias) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  d.mode = options.mode;
  d.readOnly = options.readOnly;
  d.openFiles();
  if (options.standardIndexes) d.attachStandard();
  t.goTop();
  d.area.claim([&d] {
    return AreaState{d.alias, d.recno, d.order,
                     d.order == 0 ? std::string() : d.indexes[static_cast<std::size_t>(d.order - 1)].key.text()};
  });
  return t;
}

TableHeader Table::readHeader(const fs::path& name) {
  File f(requireExisting(withDefaultExtension(name)), File::Mode::ReadOnly);
  return parseHeader(f);
}

Table::Table() : d_(std::make_unique<Impl>()) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&& other) noexcept {
  if (this != &other) {
    try {
      close();
    } catch (...) {
    }
    d_ = std::move(other.d_);
  }
  return *this;
}
Table::~Table() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report; callers that care close() explicitly.
  }
}

void Table::close() {
  if (!d_ || !d_->file.isOpen()) return;
  d_->explicitLocks = 0;
  if (d_->lockHeld) d_->releaseLock();
  d_->flushAll();
  if (d_->modified) d_->touchDate();
  d_->indexes.clear();
  d_->order = 0;
  d_->file.close();
  d_->memo.close();
  d_->area.release();
}

bool Table::isOpen() const { return d_ && d_->file.isOpen(); }
const fs::path& Table::path() const { return d_->path; }
const std::string& Table::alias() const { return d_->alias; }
OpenMode Table::mode() const { return d_->mode; }
bool Table::readOnly() const { return d_->readOnly; }

// --- structure --------------------------------------------------------------

const std::vector<Field>& Table::fields() const { return d_->header.fields; }
int Table::fieldCount() const { return static_cast<int>(d_->header.fields.size()); }
int Table::fieldIndex(std::string_view name) const { return d_->lookup(name); }
const Field& Table::field(FieldRef f) const {
  return d_->header.fields[static_cast<std::size_t>(d_->resolve(f))];
}
int Table::recordLength() const { return d_->header.recordLength; }
int Table::headerLength() const { return d_->header.headerLength; }
bool Table::hasMemo() const { return d_->memo.isOpen(); }

// --- navigation -------------------------------------------------------------

std::uint32_t Table::recCount() const { return d_->count(); }
std::uint32_t Table::recNo() const { return d_->recno; }
bool Table::eof() const { return d_->eof; }
bool Table::bof() const { return d_->bof; }
bool Table::deleted() const { return !d_->eof && d_->rec[0] != kLive; }

void Table::goTop() {
  d_->requireOpen();
  d_->flushRecord();
  d_->refreshForReading();
  if (!d_->edge(+1)) {
    d_->phantom();
    d_->bof = true;
  }
}

void Table::goBottom() {
  d_->requireOpen();
  d_->flushRecord();
  d_->refreshForReading();
  if (!d_->edge(-1)) {
    d_->phantom();
    d_->bof = true;
  }
}

void Table::skip(long n) {
  d_->requireOpen();
  d_->flushRecord();
  auto& d = *d_;
  if (n == 0) {
    if (!d.eof) d.load(d.recno, false);
    return;
  }
  d.bof = false;
  const int dir = n > 0 ? +1 : -1;
  for (long i = 0; i < std::abs(n); ++i) {
    if (dir > 0 && d.eof) return;
    if (dir < 0 && d.eof) {
      if (!d.edge(-1)) {
        d.phantom();
        d.bof = true;
        return;
      }
      continue;
    }
    if (d.move(dir)) continue;
    if (dir > 0) {
      d.phantom();
    } else {
      // Before the first record: stay on the first visible one.
      if (!d.edge(+1)) d.phantom();
      d.bof = true;
    }
    return;
  }
}

void Table::go(std::uint32_t recno) {
  d_->requireOpen();
  d_->flushRecord();
  d_->refreshForReading();
  if (recno >= 1 && recno <= d_->count()) {
    d_->load(recno, false);
    d_->recno = recno;
    d_->eof = d_->bof = false;
  } else {
    d_->phantom();
    d_->bof = d_->count() == 0;
  }
}

// --- values -----------------------------------------------------------------

std::string Table::text(FieldRef f) const {
  return cp1252::toUtf8(d_->bytes(field(f)));
}

std::string Table::raw(FieldRef f) const { return std::string(d_->bytes(field(f))); }
std::string_view Table::rawView(FieldRef f) const { return d_->bytes(field(f)); }

std::string_view Table::recordView() const {
  const std::string& rec = d_->rec;
  return rec.empty() ? std::string_view() : std::string_view(rec).substr(1);
}

bool Table::isBlank(FieldRef f) const {
  return d_->bytes(field(f)).find_first_not_of(' ') == std::string_view::npos;
}

double Table::number(FieldRef ref) const {
  const Field& f = d_->typed(ref, FieldType::Numeric);
  std::string s = trimmed(d_->bytes(f));
  if (s.empty()) return 0;
  std::replace(s.begin(), s.end(), ',', '.');
  const char* b = s.data();
  const char* e = s.data() + s.size();
  if (*b == '+') ++b;
  double v = 0;
  const auto res = std::from_chars(b, e, v, std::chars_format::fixed);
  if (res.ec != std::errc() || res.ptr != e)
    d_->invalid(f, "el valor '" + s + "' no es un número");
  return v;
}

Date Table::date(FieldRef ref) const {
  const Field& f = d_->typed(ref, FieldType::Date);
  const auto v = Date::fromDtos(d_->bytes(f));
  if (!v) d_->invalid(f, "el valor '" + std::string(d_->bytes(f)) + "' no es una fecha");
  return *v;
}

bool Table::logical(FieldRef ref) const {
  const Field& f = d_->typed(ref, FieldType::Logical);
  const char c = d_->bytes(f)[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

std::string Table::memo(FieldRef ref) const {
  const Field& f = d_->typed(ref, FieldType::Memo);
  const std::string s = trimmed(d_->bytes(f));
  if (s.empty()) return {};
  std::uint32_t block = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), block);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size())
    d_->invalid(f, "la referencia de memo '" + s + "' no es un número de bloque");
  if (block == 0) return {};
  return cp1252::toUtf8(d_->memo.read(block));
}

void Table::setText(FieldRef ref, std::string_view utf8) {
  const Field& f = d_->typed(ref, FieldType::Character);
  // Plain ASCII is the same in both encodings.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    d_->put(f, utf8);
    return;
  }
  const auto bytes = cp1252::fromUtf8(utf8);
  if (!bytes)
    d_->invalid(f, "el texto tiene caracteres que la tabla no puede guardar (Windows-1252)");
  d_->put(f, *bytes);
}

void Table::setRaw(FieldRef ref, std::string_view bytes) { d_->put(field(ref), bytes); }

void Table::setRecord(std::string_view fieldBytes) {
  d_->touch();
  std::string& rec = d_->rec;
  const std::size_t room = rec.size() - 1;
  const std::size_t n = std::min(room, fieldBytes.size());
  std::memcpy(rec.data() + 1, fieldBytes.data(), n);
  std::memset(rec.data() + 1 + n, ' ', room - n);
}

void Table::setNumber(FieldRef ref, double value) {
  const Field& f = d_->typed(ref, FieldType::Numeric);
  const auto s = formatNumber(value, f.width, f.decimals);
  if (!s) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.*f", f.decimals, value);
    d_->invalid(f, std::string("el número ") + shown + " no cabe en N" + std::to_string(f.width) +
                       "." + std::to_string(f.decimals));
  }
  d_->put(f, *s);
}

void Table::setDate(FieldRef ref, Date value) {
  d_->put(d_->typed(ref, FieldType::Date), value.dtos());
}

void Table::setLogical(FieldRef ref, bool value) {
  d_->put(d_->typed(ref, FieldType::Logical), value ? "T" : "F");
}

void Table::setMemo(FieldRef ref, std::string_view utf8) {
  const Field& f = d_->typed(ref, FieldType::Memo);
  d_->requireRecord();
  const auto bytes = cp1252::fromUtf8(utf8);
  if (!bytes)
    d_->invalid(f, "el texto tiene caracteres que la tabla no puede guardar (Windows-1252)");
  if (bytes->empty()) {
    d_->put(f, "");
    return;
  }
  // The text is in the memo file before the record points at it; stations
  // sharing the table take turns at the memo file's end.
  std::uint32_t block = 0;
  d_->underLock([&] { block = d_->memo.write(*bytes); });
  char buf[16];
  std::snprintf(buf, sizeof buf, "%10u", block);
  d_->put(f, buf);
}

void Table::setBlank(FieldRef ref) { d_->put(field(ref), ""); }

// --- records ----------------------------------------------------------------

void Table::append() {
  auto& d = *d_;
  d.requireWritable();
  d.flushRecord();
  if (d.shared() && !d.lockHeld) {
    // Another station may append too: the blank record is numbered, written
    // and counted under the table lock, and its values follow as changes.
    if (!d.acquireLock()) {
      d.phantom();
      inUse(d.path);
    }
    try {
      d.startAppend();
      d.writeRecord();
      d.releaseLock();
    } catch (...) {
      d.phantom();
      try {
        d.releaseLock();
      } catch (...) {
      }
      throw;
    }
    return;
  }
  // Alone with the table: the new record reaches the file, the header count
  // and the indexes when it is left or flushed, with its values by then.
  d.startAppend();
}

void Table::appendRecords(std::string_view fieldBytes) {
  auto& d = *d_;
  d.requireWritable();
  const std::size_t width = d.recLen() - 1;
  if (width == 0 || fieldBytes.size() % width != 0)
    throw Error(ErrorKind::InvalidArgument, d.path.string(),
                "Los registros dados no tienen el largo de los de " + d.path.string());
  if (!d.indexes.empty() || (d.shared() && !d.lockHeld)) {
    // Keys to insert or another station to reckon with: one by one.
    for (std::size_t at = 0; at < fieldBytes.size(); at += width) {
      append();
      setRecord(fieldBytes.substr(at, width));
    }
    return;
  }
  d.flushRecord();
  for (std::size_t at = 0; at < fieldBytes.size(); at += width) {
    d.startAppend();
    std::memcpy(d.rec.data() + 1, fieldBytes.data() + at, width);
    d.writeRecord();
  }
}

bool Table::lockAppend() {
  auto& d = *d_;
  d.requireWritable();
  d.flushRecord();
  if (d.mode == OpenMode::Exclusive) return true;
  if (d.explicitLocks == 0 && !d.acquireLock()) {
    // No later field write may land on the record that happened to be
    // current: there is none.
    d.phantom();
    return false;
  }
  ++d.explicitLocks;
  return true;
}

void Table::unlockAppend() {
  auto& d = *d_;
  if (d.explicitLocks == 0) return;
  if (--d.explicitLocks == 0) d.releaseLock();
}

bool Table::appendLocked() const { return d_->mode == OpenMode::Exclusive || d_->explicitLocks > 0; }

void Table::deleteRecord() {
  d_->touch();
  d_->rec[0] = kDeleted;
}

void Table::recall() {
  d_->touch();
  d_->rec[0] = kLive;
}

void Table::pack() {
  auto& d = *d_;
  d.requireExclusive("Empaquetar");
  d.flushAll();
  // The records move: until their indexes are rebuilt they must not be
  // trusted, even by the next open after a crash.
  for (auto& ix : d.indexes) ix.file->markDirty();
  {
    // Memo texts stay where they are: the kept records point at them still,
    // and the table file alone changes, in one rename.
    TableBuilder builder(d.path, d.header.fields, /*withMemo=*/false);
    std::string chunk;
    const std::size_t per = std::max<std::size_t>(1, kReadAhead / d.recLen());
    for (std::uint32_t n = 1; n <= d.count();) {
      const auto k = static_cast<std::uint32_t>(std::min<std::size_t>(per, d.count() - n + 1));
      chunk.resize(static_cast<std::size_t>(k) * d.recLen());
      d.file.readExactly(d.offsetOf(n), chunk.data(), chunk.size());
      for (std::uint32_t i = 0; i < k; ++i) {
        const std::string_view r(chunk.data() + static_cast<std::size_t>(i) * d.recLen(), d.recLen());
        if (r[0] == kLive) builder.add(r);
      }
      n += k;
    }
    builder.commit(/*memoFirst=*/true, /*exclusive=*/true);
    d.reopen(builder.release());
  }
  d.rebuildIndexes();
  goTop();
}

void Table::zap() {
  auto& d = *d_;
  d.requireExclusive("Vaciar");
  d.flushAll();
  for (auto& ix : d.indexes) ix.file->markDirty();
  {
    TableBuilder builder(d.path, d.header.fields);
    builder.commit(/*memoFirst=*/false, /*exclusive=*/true);
    d.reopen(builder.release());
  }
  d.rebuildIndexes();
  goTop();
}

void Table::copyTo(const fs::path& name) {
  auto& d = *d_;
  d.requireOpen();
  d.flushRecord();
  d.writeTail();
  const fs::path target = pathForWrite(withDefaultExtension(name));
  std::error_code ec;
  if (fs::equivalent(target, d.path, ec))
    throw Error(ErrorKind::InvalidArgument, target.string(),
                "No se puede copiar la tabla " + d.path.string() + " sobre sí misma");
  const File held = holdForReplacing(target);
  TableBuilder builder(target, d.header.fields);
  std::vector<const Field*> memos;
  for (const auto& f : d.header.fields)
    if (f.type == FieldType::Memo) memos.push_back(&f);
  std::string chunk;
  std::string r;
  const std::size_t per = std::max<std::size_t>(1, kReadAhead / d.recLen());
  for (std::uint32_t n = 1; n <= d.count();) {
    const auto k = static_cast<std::uint32_t>(std::min<std::size_t>(per, d.count() - n + 1));
    chunk.resize(static_cast<std::size_t>(k) * d.recLen());
    d.file.readExactly(d.offsetOf(n), chunk.data(), chunk.size());
    for (std::uint32_t i = 0; i < k; ++i) {
      r.assign(chunk, static_cast<std::size_t>(i) * d.recLen(), d.recLen());
      for (const Field* f : memos) {
        // The copy gets the text itself: block numbers mean nothing in
        // another memo file.
        const auto at = static_cast<std::size_t>(f->offset);
        const std::string ref = trimmed(std::string_view(r).substr(at, 10));
        std::string field(10, ' ');
        std::uint32_t block = 0;
        const auto res = std::from_chars(ref.data(), ref.data() + ref.size(), block);
        if (!ref.empty() && (res.ec != std::errc() || res.ptr != ref.data() + ref.size())) {
          d.recno = n + i;
          d.invalid(*f, "la referencia de memo '" + ref + "' no es un número de bloque");
        }
        if (block != 0) {
          const std::string text = d.memo.read(block);
          if (!text.empty()) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%10u", builder.memo().write(text));
            field = buf;
          }
        }
        r.replace(at, 10, field);
      }
      builder.add(r);
    }
    n += k;
  }
  builder.commit(/*memoFirst=*/true, /*exclusive=*/true);
  if (memos.empty()) {
    if (auto old = findExisting(companionPath(target, ".dbt"))) fs::remove(*old, ec);
  }
  builder.release().close();
  rebuildStandardIndexes(target);
}

void Table::replaceBy(const fs::path& staged) {
  auto& d = *d_;
  d.requireOpen();
  if (d.mode != OpenMode::Exclusive)
    throw Error(ErrorKind::InvalidArgument, d.path.string(),
                "Reemplazar necesita la tabla " + d.path.string() + " abierta en exclusiva");
  const fs::path incomingPath = requireExisting(withDefaultExtension(staged));
  std::error_code ec;
  if (fs::equivalent(incomingPath, d.path, ec) || incomingPath.parent_path() != d.path.parent_path())
    throw Error(ErrorKind::InvalidArgument, incomingPath.string(),
                "La tabla " + incomingPath.string() + " no puede reemplazar a " + d.path.string());
  if (!d.readOnly) d.flushAll();
  // Until they are built again the old keys must not be trusted, even by
  // the next open after a crash.
  for (auto& ix : d.indexes)
    if (!d.readOnly) ix.file->markDirty();
  d.indexes.clear();
  d.order = 0;

  File incoming(incomingPath, File::Mode::ReadWrite);
  if (!incoming.tryLock(kOpenLock, true)) inUse(incomingPath);
  const TableHeader next = parseHeader(incoming);
  const auto incomingMemo = findExisting(companionPath(incomingPath, ".dbt"));
  const auto oldMemo = findExisting(companionPath(d.path, ".dbt"));
  if (needsMemo(next.fields)) {
    if (!incomingMemo)
      badFile(incomingPath, "le falta su archivo de memos");
    renameOver(*incomingMemo, oldMemo ? *oldMemo : companionPath(d.path, ".dbt"));
  }
  renameOver(incomingPath, d.path);
  if (!needsMemo(next.fields)) {
    if (oldMemo) fs::remove(*oldMemo, ec);
    if (incomingMemo) fs::remove(*incomingMemo, ec);
  }
  d.reopen(std::move(incoming));

  if (gStandardIndexes) {
    if (const auto standard = gStandardIndexes(lowerCase(d.path.stem().string()))) {
      d.standardAlias = standard->alias;
      for (const auto& s : standard->indexes) {
        const auto where = findExisting(d.path.parent_path() / withIndexExtension(s.file));
        if (!where) continue;
        d.build(*where, KeyExpression(s.expression, d.header.fields, d.aliases()), std::nullopt, s.unique);
      }
      if (!d.readOnly) d.attachStandard();
    }
  }
  goTop();
}

void Table::copyStructureTo(const fs::path& name) const {
  d_->requireOpen();
  std::vector<FieldDef> defs;
  for (const auto& f : d_->header.fields) defs.push_back(f.def());
  create(name, defs);
}

void Table::scan(std::uint32_t first, std::uint32_t last,
                 const std::function<void(std::uint32_t, std::string_view)>& visit) {
  auto& d = *d_;
  d.requireOpen();
  d.flushRecord();
  d.writeTail();
  first = std::max<std::uint32_t>(first, 1);
  last = std::min(last, d.count());
  if (first > last) return;
  const std::size_t len = d.recLen();
  const std::uint32_t per = static_cast<std::uint32_t>(std::max<std::size_t>(1, 4 * kReadAhead / len));
  std::string block;
  for (std::uint32_t n = first; n <= last;) {
    const std::uint32_t k = std::min(per, last - n + 1);
    block.resize(static_cast<std::size_t>(k) * len);
    d.file.readExactly(d.offsetOf(n), block.data(), block.size());
    for (std::uint32_t i = 0; i < k; ++i)
      visit(n + i, std::string_view(block).substr(static_cast<std::size_t>(i) * len, len));
    n += k;
  }
}

void Table::readRecords(std::uint32_t first, std::uint32_t last, std::string& out) {
  auto& d = *d_;
  d.requireOpen();
  d.flushRecord();
  d.writeTail();
  out.clear();
  first = std::max<std::uint32_t>(first, 1);
  last = std::min(last, d.count());
  if (first > last) return;
  out.resize(static_cast<std::size_t>(last - first + 1) * d.recLen());
  d.file.readExactly(d.offsetOf(first), out.data(), out.size());
}

void Table::flush() {
  if (d_->file.isOpen()) retryable([&] { d_->flushAll(); }, true);
}

void Table::sync() {
  auto& d = *d_;
  d.requireOpen();
  d.flushAll();
  d.file.sync();
  if (d.memo.isOpen()) d.memo.sync();
  for (auto& ix : d.indexes) ix.file->sync();
}

// --- indexes ----------------------------------------------------------------

void Table::createIndex(const fs::path& name, std::string_view expression, bool unique,
                        std::string_view condition) {
  auto& d = *d_;
  d.requireWritable();
  d.flushAll();
  KeyExpression key(expression, d.header.fields, d.aliases());
  std::optional<Condition> cond;
  if (!condition.empty()) cond.emplace(condition, d.header.fields, d.aliases());
  const fs::path where = pathForWrite(withIndexExtension(name));
  // The open list is replaced; an open handle of that file would keep the
  // old file, so it goes too.
  d.leaveOpenList(where);
  d.underLock([&] { d.build(where, key, cond, unique); });
  d.indexes.insert(d.indexes.begin(),
                   OpenIndex{where, std::make_unique<NtxFile>(where, true), std::move(key), std::move(cond), false});
  d.order = 1;
  d.cursor = {};
  goTop();
}

void Table::setIndexes(const std::vector<fs::path>& names) {
  closeIndexes();
  for (const auto& n : names) addIndex(n);
  if (!names.empty()) goTop();
}

void Table::addIndex(const fs::path& name) {
  auto& d = *d_;
  d.requireOpen();
  d.flushRecord();
  const fs::path where = requireExisting(withIndexExtension(name));
  const auto pos = static_cast<std::ptrdiff_t>(d.openCount());
  auto it = std::find_if(d.indexes.begin(), d.indexes.end(), [&](const OpenIndex& ix) { return ix.path == where; });
  if (it != d.indexes.end()) {
    if (!it->hidden) return; // already in the list
    OpenIndex ix = std::move(*it);
    d.indexes.erase(it);
    ix.hidden = false;
    d.indexes.insert(d.indexes.begin() + pos, std::move(ix));
  } else {
    d.indexes.insert(d.indexes.begin() + pos, d.openIndex(where, false));
  }
  if (d.order == 0) d.order = 1;
  d.cursor = {};
}

void Table::closeIndexes() {
  auto& d = *d_;
  d.requireOpen();
  d.flushAll();
  d.leaveOpenList({});
}

void Table::setOrder(int n) {
  auto& d = *d_;
  d.requireOpen();
  if (n < 0 || static_cast<std::size_t>(n) > d.openCount())
    throw Error(ErrorKind::InvalidArgument, d.path.string(),
                "La tabla " + d.path.string() + " no tiene abierto el índice " + std::to_string(n));
  d.flushRecord();
  d.order = n;
  d.cursor = {};
}

int Table::order() const { return d_->order; }
int Table::indexCount() const { return static_cast<int>(d_->openCount()); }

std::string Table::indexExpression(int n) const {
  const int i = n == 0 ? d_->order : n;
  if (i < 1 || static_cast<std::size_t>(i) > d_->openCount()) return {};
  return d_->indexes[static_cast<std::size_t>(i - 1)].key.text();
}

fs::path Table::indexPath(int n) const {
  const int i = n == 0 ? d_->order : n;
  if (i < 1 || static_cast<std::size_t>(i) > d_->openCount()) return {};
  return d_->indexes[static_cast<std::size_t>(i - 1)].path;
}

void Table::reindex() {
  auto& d = *d_;
  d.requireWritable();
  d.flushAll();
  d.rebuildIndexes();
  goTop();
}

bool Table::seek(std::string_view key, bool soft) {
  const auto bytes = cp1252::fromUtf8(key);
  if (!bytes)
    throw Error(ErrorKind::InvalidValue, d_->path.string(), "La clave buscada tiene caracteres que la tabla no puede guardar");
  return seekRaw(*bytes, soft);
}

bool Table::seek(double key, bool soft) {
  auto& d = *d_;
  OpenIndex* ix = d.controlling();
  if (!ix || !ix->key.numeric())
    throw Error(ErrorKind::InvalidArgument, d.path.string(), "La tabla " + d.path.string() + " no tiene un índice numérico activo");
  return seekRaw(encodeNumericKey(key, ix->key.size(), ix->key.decimals()), soft);
}

bool Table::seekRaw(std::string_view keyBytes, bool soft) {
  auto& d = *d_;
  d.requireOpen();
  d.flushRecord();
  d.refreshForReading();
  OpenIndex* ix = d.controlling();
  if (!ix)
    throw Error(ErrorKind::InvalidArgument, d.path.string(), "La tabla " + d.path.string() + " no tiene un índice activo");
  const std::string_view key = keyBytes.substr(0, static_cast<std::size_t>(ix->key.size()));
  const bool ok = ix->file->lowerBound(key, 0, d.cursor);
  d.bof = false;
  if (d.settle(*ix, ok, +1)) {
    d.found = d.rec.size() == d.recLen() && ix->file->key(d.cursor).substr(0, key.size()) == key;
    if (d.found || soft) return d.found;
  }
  d.found = false;
  d.phantom();
  return false;
}

bool Table::seekExact(std::string_view key) {
  auto bytes = cp1252::fromUtf8(key);
  if (!bytes)
    throw Error(ErrorKind::InvalidValue, d_->path.string(), "La clave buscada tiene caracteres que la tabla no puede guardar");
  auto& d = *d_;
  d.requireOpen();
  OpenIndex* ix = d.controlling();
  if (!ix)
    throw Error(ErrorKind::InvalidArgument, d.path.string(), "La tabla " + d.path.string() + " no tiene un índice activo");
  const auto width = static_cast<std::size_t>(ix->key.size());
  if (bytes->size() > width) {
    // No stored key can equal it; a prefix seek would find its first part.
    d.flushRecord();
    d.found = false;
    d.phantom();
    return false;
  }
  bytes->resize(width, ' ');
  return seekRaw(*bytes);
}

bool Table::found() const { return d_->found; }

} // namespace dbf
