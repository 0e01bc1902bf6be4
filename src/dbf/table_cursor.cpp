// Navigation: the current record in record order or in the order of the
// controlling index, dBase's end-of-file and beginning-of-file, and seeks.
#include "dbf/codepage.h"
#include "dbf/table_impl.h"

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace dbf {

void Table::Impl::load(std::uint32_t n, bool sequential) {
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

void Table::Impl::phantom() {
  recno = count() + 1;
  eof = true;
  rec.assign(recLen(), ' ');
}

// Puts the cursor of the controlling index on the current record.
void Table::Impl::placeCursor(OpenIndex& ix) {
  if (ix.file->current(cursor) && cursorRecno == recno) return;
  ix.file->lowerBound(ix.key.evaluate(rec), recno, cursor);
  cursorRecno = recno;
}

// The first (step +1) or last (-1) visible record in the current order.
bool Table::Impl::edge(int step) {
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
bool Table::Impl::move(int step) {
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
bool Table::Impl::settle(OpenIndex& ix, bool ok, int step) {
  while (ok) {
    const std::uint32_t n = ix.file->recno(cursor);
    // Past the last record, a shared table's index may hold what another
    // station appended since its count was read: it writes its records and
    // their count before their keys, so the count on disk covers them now.
    // Past that count it is damage that would otherwise hide the record the
    // entry stands for.
    if (n > count() && mode == OpenMode::Shared) recount();
    if (n > count()) indexUnusable(ix.path, "una entrada apunta más allá del último registro");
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
std::uint32_t Table::Impl::seekVisible(std::uint32_t n, int step) {
  while (n >= 1 && n <= count()) {
    load(n, step > 0);
    if (visible()) return n;
    n = step > 0 ? n + 1 : n - 1;
  }
  return 0;
}

// --- navigation -------------------------------------------------------------

std::uint32_t Table::recCount() const { return d_->count(); }
std::uint32_t Table::recNo() const { return d_->recno; }
bool Table::eof() const { return d_->eof; }
bool Table::bof() const { return d_->bof; }
bool Table::deleted() const { return !d_->eof && d_->rec[0] != kLive; }

void Table::goTop() {
  d_->requireOpen();
  d_->flushRecord();
  d_->throughIndexes([&] {
    d_->refreshForReading();
    if (!d_->edge(+1)) {
      d_->phantom();
      d_->bof = true;
    }
  });
}

void Table::goBottom() {
  d_->requireOpen();
  d_->flushRecord();
  d_->throughIndexes([&] {
    d_->refreshForReading();
    if (!d_->edge(-1)) {
      d_->phantom();
      d_->bof = true;
    }
  });
}

void Table::skip(long n) {
  d_->requireOpen();
  d_->flushRecord();
  d_->throughIndexes([&] { d_->skipFrom(n); });
}

void Table::Impl::skipFrom(long n) {
  auto& d = *this;
  if (n == 0) {
    if (!d.eof) d.load(d.recno, false);
    return;
  }
  d.bof = false;
  const int dir = n > 0 ? +1 : -1;
  // In index order every step may meet pages another station changed; in
  // record order the look waits until the records read ahead run out, as
  // only records beyond them can be new.
  if (d.controlling() || d.eof || !d.cached(dir > 0 ? d.recno + 1 : d.recno - 1)) d.refreshForReading();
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
  auto& d = *d_;
  d.requireOpen();
  d.flushRecord();
  if (!d.cached(recno)) d.refreshForReading();
  if (recno >= 1 && recno <= d.count()) {
    // A walk to ever later records is read ahead in blocks, as skip()'s is.
    const bool ahead = !d.eof && recno > d.recno && recno - d.recno < kReadAhead / d.recLen();
    d.load(recno, ahead);
    d.recno = recno;
    d.eof = d.bof = false;
  } else {
    d.phantom();
    d.bof = d.count() == 0;
  }
}

// --- seeks ------------------------------------------------------------------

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
  d_->requireOpen();
  d_->flushRecord();
  return d_->throughIndexes([&] { return d_->seekFrom(keyBytes, soft); });
}

bool Table::Impl::seekFrom(std::string_view keyBytes, bool soft) {
  auto& d = *this;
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

std::vector<std::string> Table::keysInRanges(const std::vector<KeyBounds>& ranges) {
  return d_->throughIndexes([&] { return d_->keysFrom(ranges); });
}

std::vector<std::string> Table::Impl::keysFrom(const std::vector<KeyBounds>& ranges) {
  NtxFile& ix = indexForReading();
  const auto ks = static_cast<std::size_t>(ix.keySize());
  std::vector<std::string> out;
  NtxFile::Cursor c;
  for (const auto& r : ranges) {
    const std::size_t n = std::min(ks, r.high.size());
    for (bool in = ix.lowerBound(r.low, 0, c); in; in = ix.next(c)) {
      const std::string_view k = ix.key(c);
      if (k.substr(0, n) > std::string_view(r.high).substr(0, n)) break;
      out.emplace_back(k);
    }
  }
  return out;
}
} // namespace dbf
