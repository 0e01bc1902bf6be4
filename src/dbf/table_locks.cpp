// Stations sharing a table: the open lock, the whole-table lock around
// appends and index changes, and what is read again when another station
// may have changed the table meanwhile.
#include "dbf/bytes.h"
#include "dbf/table_impl.h"

#include <algorithm>
#include <thread>

namespace fs = std::filesystem;

namespace dbf {

using bytes::getU32;

[[noreturn]] void inUse(const fs::path& path) {
  const auto p = path.string();
  throw Error(ErrorKind::InUse, p, "La tabla " + p + " está siendo usada por otro puesto");
}

void indexUnusable(const fs::path& index, const std::string& why) {
  const auto p = index.string();
  throw Error(ErrorKind::BadFile, p, "El índice " + p + " no se puede usar: " + why);
}

bool waitForLock(File& file, std::uint64_t offset) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  auto pause = std::chrono::microseconds(50);
  while (!file.tryLock(offset, true)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

// A table about to be replaced must not be open anywhere: the lock taken
// here keeps it so until the new file is in place.
File holdForReplacing(const fs::path& target) {
  if (!fs::exists(target)) return {};
  File f(target, File::Mode::ReadWrite); // a write lock needs a writable handle
  if (!f.tryLock(kOpenLock, true)) inUse(target);
  return f;
}

// Takes the whole-table lock and reads again what other stations may have
// changed while it was free.
bool Table::Impl::acquireLock() {
  if (lockHeld) return true;
  if (!waitForLock(file, kTableLock)) return false;
  lockHeld = true;
  try {
    reconcile();
  } catch (...) {
    releaseLock();
    throw;
  }
  return true;
}

void Table::Impl::releaseLock() {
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
void Table::Impl::reconcile() {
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

void Table::Impl::refreshIndexes() {
  for (auto& ix : indexes)
    if (ix.file->refresh()) rebuildIndex(ix); // left half-updated by a station that stopped
  cursor = {};
}

// A station reading a shared table sees the records and index entries
// others added since it last looked. A look costs one small read: the header
// page of the controlling index, which every update marks before it starts
// and counts when it ends, or in record order the record count. The count is
// read after the index, so that entries another station added never point
// past the records we know of (it writes its records and count first).
// Whether a file was renamed into place by another station's rebuild takes a
// look at the folder as well: every index and the count are checked that way
// under the table lock, and otherwise at most once per kReplacementLook.
void Table::Impl::refreshForReading() {
  if (mode != OpenMode::Shared || lockHeld) return;
  const auto now = std::chrono::steady_clock::now();
  const bool thorough = now >= nextThoroughLook;
  if (thorough) nextThoroughLook = now + kReplacementLook;
  OpenIndex* const ordering = controlling();
  bool countMayDiffer = thorough || !ordering;
  for (auto& ix : indexes) {
    if (!thorough && &ix != ordering) continue;
    const std::uint64_t seen = ix.file->generation();
    if (ix.file->refresh(thorough)) rebuildOwed(ix);
    if (ix.file->generation() != seen) countMayDiffer = true;
  }
  if (!countMayDiffer) return;
  recount();
}

void Table::Impl::recount() {
  // Our own appends are counted already, those still to be written too.
  if (lockHeld || !tail.empty() || (dirty && fresh)) return;
  char b[4];
  file.readExactly(4, b, sizeof b);
  if (const std::uint32_t onDisk = getU32(b); onDisk != header.recordCount) {
    header.recordCount = onDisk;
    cacheCount = 0;
  }
}

bool Table::Impl::withTableLock(const std::function<void()>& work) {
  if (mode == OpenMode::Exclusive || lockHeld) {
    work();
    return true;
  }
  if (!readOnly) {
    if (!acquireLock()) return false;
    try {
      work();
    } catch (...) {
      try {
        releaseLock();
      } catch (...) {}
      throw;
    }
    releaseLock();
    return true;
  }
  // A handle opened to read cannot hold a write lock: one that can is
  // taken for the moment. A station that may not write the table cannot
  // have it, and leaves the work to one that can.
  File locking;
  try {
    locking = File(path, File::Mode::ReadWrite);
  } catch (const Error&) {
    return false;
  }
  if (!waitForLock(locking, kTableLock)) return false;
  // Under the lock the count on disk is the truth: a rebuild takes the keys
  // of every record it counts.
  recount();
  work(); // closing the handle lets the lock go, whatever happens
  return true;
}

void Table::Impl::rebuildOwed(OpenIndex& ix) {
  // Marked by a station updating it now, which holds the table lock, or
  // by one that stopped half-way: only under that lock can it be told, and
  // a writer rebuilds it there as it takes the lock.
  const bool rebuilt = withTableLock([&] {
    if (ix.file->refresh()) renewIndex(ix);
  });
  if (!rebuilt) {
    if (!readOnly) inUse(path);
    indexUnusable(ix.path, "quedó a medio actualizar y no se puede construir de nuevo mientras otro puesto "
                           "tiene la tabla bloqueada");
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

} // namespace dbf
