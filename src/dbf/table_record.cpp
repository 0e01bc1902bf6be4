// The current record: its values read and set through the field types,
// and its writes (appends batched while nobody else can look, every index
// brought up to each write).
#include "dbf/codepage.h"
#include "dbf/recordview.h"
#include "dbf/table_impl.h"
#include "dbf/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace dbf {

int Table::Impl::lookup(std::string_view name) const {
  if (name.size() > static_cast<std::size_t>(kMaxFieldNameLength)) return -1;
  std::string upper(name);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto it = byName.find(upper);
  return it == byName.end() ? -1 : it->second;
}

int Table::Impl::resolve(const FieldRef& f) const {
  int i = f.byName() ? lookup(f.name()) : f.index();
  if (i < 0 || i >= static_cast<int>(header.fields.size())) {
    const std::string what = f.byName() ? std::string(f.name()) : "#" + std::to_string(f.index());
    throw Error(ErrorKind::InvalidArgument, path.string(),
                "La tabla " + path.string() + " no tiene el campo " + what);
  }
  return i;
}

const Field& Table::Impl::typed(const FieldRef& ref, FieldType type) const {
  const Field& f = header.fields[static_cast<std::size_t>(resolve(ref))];
  if (f.type != type)
    throw Error(ErrorKind::InvalidArgument, path.string(),
                "El campo " + f.name + " de " + path.string() + " es de tipo " +
                    std::string(1, static_cast<char>(f.type)) + ", no " +
                    std::string(1, static_cast<char>(type)));
  return f;
}

void Table::Impl::requireOpen() const {
  if (!file.isOpen()) throw Error(ErrorKind::InvalidArgument, {}, "La tabla no está abierta");
}

void Table::Impl::requireWritable() const {
  requireOpen();
  if (readOnly)
    throw Error(ErrorKind::InvalidArgument, path.string(),
                "La tabla " + path.string() + " está abierta sólo para lectura");
}

void Table::Impl::requireRecord() const {
  requireWritable();
  if (eof)
    throw Error(ErrorKind::InvalidArgument, path.string(),
                "No hay registro actual en " + path.string() + " (fin de archivo)");
}

void Table::Impl::requireExclusive(const char* what) const {
  requireWritable();
  if (mode != OpenMode::Exclusive)
    throw Error(ErrorKind::InvalidArgument, path.string(),
                std::string(what) + " necesita la tabla " + path.string() + " abierta en exclusiva");
}

// About to change the current record: keep it as stored, for the indexes.
void Table::Impl::touch() {
  requireRecord();
  if (!dirty) before = rec;
  dirty = true;
}

void Table::Impl::put(const Field& f, std::string_view value) {
  touch();
  const auto w = static_cast<std::size_t>(f.width);
  const std::size_t n = std::min(w, value.size());
  char* at = rec.data() + f.offset;
  std::memcpy(at, value.data(), n);
  std::memset(at + n, ' ', w - n);
}

[[noreturn]] void Table::Impl::invalid(const Field& f, const std::string& why) const {
  throw Error(ErrorKind::InvalidValue, path.string(),
              "Campo " + f.name + " del registro " + std::to_string(recno) + " de " +
                  path.string() + ": " + why);
}

// Writes the current record; on a shared table, a write that moves index
// entries does so under the table lock, and one that cannot have it is
// dropped and reported rather than left to corrupt an index.
void Table::Impl::flushRecord() {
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
bool Table::Impl::changes(const OpenIndex& ix) const {
  const bool wasIn = ix.holds(before);
  if (wasIn != ix.holds(rec)) return true;
  return wasIn && ix.key.evaluate(before) != ix.key.evaluate(rec);
}

bool Table::Impl::keysChange() const {
  return std::any_of(indexes.begin(), indexes.end(), [&](const OpenIndex& ix) { return changes(ix); });
}

void Table::Impl::startAppend() {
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
void Table::Impl::writeRecord() {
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
    try {
      if (wasIn) ix.file->remove(oldKey, recno);
      if (isIn) ix.file->insert(newKey, recno);
    } catch (const Error& e) {
      // A standard index found damaged on the way is ours to build again
      // from the table, which holds this record already.
      if (e.kind() != ErrorKind::BadFile || !isStandard(ix.path)) throw;
      rebuildIndex(ix);
      cursor = {};
    }
  }
  dirty = false;
  fresh = false;
  modified = true;
}

// The appended records, then the header count that takes them in.
void Table::Impl::writeTail() {
  if (tail.empty()) return;
  tail.push_back(kEndOfFile);
  file.writeAt(offsetOf(tailFirst), tail.data(), tail.size());
  tail.clear();
  writeHeaderCount();
}

void Table::Impl::flushAll() {
  flushRecord();
  writeTail();
  for (auto& ix : indexes) ix.file->flush();
}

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

// --- values -----------------------------------------------------------------

std::string Table::text(FieldRef f) const {
  return cp1252::toUtf8(d_->bytes(field(f)));
}

// A blank is the same byte in both encodings, so the padding goes before the
// conversion rather than after it.
std::string Table::trimmedText(FieldRef f) const { return cp1252::toUtf8(trimmedView(d_->bytes(field(f)))); }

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

void Table::appendRecord(std::string_view fieldBytes) {
  auto& d = *d_;
  d.requireWritable();
  if (fieldBytes.size() != d.recLen() - 1)
    throw Error(ErrorKind::InvalidArgument, d.path.string(),
                "El registro dado no tiene el largo de los de " + d.path.string());
  d.flushRecord();
  const auto fill = [&] {
    d.startAppend();
    std::memcpy(d.rec.data() + 1, fieldBytes.data(), fieldBytes.size());
  };
  if (d.shared() && !d.lockHeld) {
    if (!d.acquireLock()) {
      d.phantom();
      inUse(d.path);
    }
    const std::uint32_t counted = d.count();
    std::uint64_t size = 0;
    try {
      size = d.file.size();
      fill();
      d.writeRecord();
      d.flushAll(); // under the lock, so that a failure is undone under it
      d.releaseLock();
    } catch (...) {
      // Nothing of it stays: not in the file, where a later flush would put
      // it without the lock, nor in the indexes, whose pages written so far
      // stay marked for a rebuild.
      d.tail.clear();
      d.header.recordCount = counted;
      for (auto& ix : d.indexes) ix.file->abandon();
      if (size > 0 && d.lockHeld) {
        try {
          const bool ended = size > d.offsetOf(counted + 1);
          d.file.truncate(size);
          if (ended) d.file.writeAt(d.offsetOf(counted + 1), &kEndOfFile, 1);
        } catch (...) {
          // The count on disk is what the table holds; what lies past it is
          // reconciled under the lock.
        }
      }
      d.phantom();
      try {
        d.releaseLock();
      } catch (...) {
      }
      throw;
    }
    return;
  }
  // Alone with the table, or holding its lock: written with its values when
  // it is left or flushed.
  fill();
}

void Table::appendRecords(std::string_view fieldBytes) {
  auto& d = *d_;
  d.requireWritable();
  const std::size_t width = d.recLen() - 1;
  if (width == 0 || fieldBytes.size() % width != 0)
    throw Error(ErrorKind::InvalidArgument, d.path.string(),
                "Los registros dados no tienen el largo de los de " + d.path.string());
  if (d.shared() && !d.lockHeld) {
    // Another station to reckon with: each record an append of its own,
    // under the lock for that moment.
    for (std::size_t at = 0; at < fieldBytes.size(); at += width) appendRecord(fieldBytes.substr(at, width));
    return;
  }
  // Alone with the table: the records go to the tail as they are, written
  // out a batch at a time, and their keys into each index together.
  d.flushRecord();
  if (fieldBytes.empty()) return;
  std::vector<NtxFile::KeyBlock> keys(d.indexes.size());
  if (!d.indexes.empty()) {
    const std::size_t records = fieldBytes.size() / width;
    std::string stored(1, kLive);
    std::string key;
    std::uint32_t recno = d.count();
    for (std::size_t at = 0; at < fieldBytes.size(); at += width) {
      ++recno;
      stored.replace(1, std::string::npos, fieldBytes.substr(at, width));
      for (std::size_t i = 0; i < d.indexes.size(); ++i) {
        const OpenIndex& ix = d.indexes[i];
        if (!ix.holds(stored)) continue;
        ix.key.evaluate(stored, key);
        if (keys[i].recnos.empty()) {
          keys[i].keys.reserve(records * key.size());
          keys[i].recnos.reserve(records);
        }
        keys[i].keys += std::string_view(key);
        keys[i].recnos.push_back(recno);
      }
    }
    // Under update on disk before the first record is: a stop after it
    // must leave them rebuilt, not trusted.
    for (std::size_t i = 0; i < d.indexes.size(); ++i)
      if (!keys[i].recnos.empty()) d.indexes[i].file->markDirty();
  }
  for (std::size_t at = 0; at < fieldBytes.size(); at += width) {
    if (d.tail.empty()) {
      d.tailFirst = d.count() + 1;
      d.tail.reserve(kReadAhead + d.recLen() + 1);
    }
    d.tail.push_back(kLive);
    d.tail.append(fieldBytes.substr(at, width));
    d.header.recordCount += 1;
    if (d.tail.size() >= kReadAhead) d.writeTail();
  }
  try {
    for (std::size_t i = 0; i < d.indexes.size(); ++i) {
      if (keys[i].recnos.empty()) continue;
      OpenIndex& ix = d.indexes[i];
      try {
        ix.file->insertBatch(keys[i]);
      } catch (const Error& e) {
        // A standard index found damaged on the way is ours to build again
        // from the table, which holds these records already.
        if (e.kind() != ErrorKind::BadFile || !d.isStandard(ix.path)) throw;
        d.rebuildIndex(ix);
      }
    }
  } catch (...) {
    // Every index of the batch is marked as under update on disk, those
    // whose keys never came in too: forgetting what they hold in memory
    // keeps a later flush from writing them back as clean, so the next
    // open builds them again with these records.
    for (std::size_t i = 0; i < d.indexes.size(); ++i)
      if (!keys[i].recnos.empty()) d.indexes[i].file->abandon();
    throw;
  }
  d.recno = d.count();
  d.load(d.recno, false);
  d.eof = d.bof = false;
  d.dirty = d.fresh = false;
  d.modified = true;
  d.cursor = {};
}

void Table::deleteRecord() {
  d_->touch();
  d_->rec[0] = kDeleted;
}

void Table::recall() {
  d_->touch();
  d_->rec[0] = kLive;
}

} // namespace dbf
