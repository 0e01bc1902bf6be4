// A table as a work area: creation and opening, the program-wide switches,
// and the operations on the whole table (pack, zap, copies, replacement by
// a table built aside, block reads).
#include "dbf/changes.h"
#include "dbf/paths.h"
#include "dbf/staged.h"
#include "dbf/table_impl.h"
#include "dbf/text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <system_error>

namespace fs = std::filesystem;

namespace dbf {

namespace {
std::atomic<bool> gHideDeleted{false};
StepErrorHandler gStepHandler;
} // namespace

void setStepErrorHandler(StepErrorHandler handler) { gStepHandler = std::move(handler); }
const StepErrorHandler& stepErrorHandler() { return gStepHandler; }

void setHideDeleted(bool on) { gHideDeleted = on; }
bool hideDeleted() { return gHideDeleted; }

std::string lowerCase(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

fs::path withDefaultExtension(const fs::path& name) {
  fs::path p = name;
  if (!p.has_extension()) p += ".dbf";
  return p;
}

void Table::Impl::openFiles() {
  // An exclusive (write) lock needs a writable handle even to read.
  const bool writableHandle = !readOnly || mode == OpenMode::Exclusive;
  file = File(path, writableHandle ? File::Mode::ReadWrite : File::Mode::ReadOnly);
  if (!file.tryLock(kOpenLock, mode == OpenMode::Exclusive)) {
    file.close();
    inUse(path);
  }
  readStructure();
}

void Table::Impl::readStructure() {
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

// Puts a rebuilt table file in place of ours and reopens it.
void Table::Impl::reopen(File rebuilt) {
  file = std::move(rebuilt);
  memo.close();
  readStructure();
}

std::vector<std::string> Table::Impl::aliases() const {
  std::vector<std::string> a{alias, path.stem().string()};
  if (!standardAlias.empty()) a.push_back(standardAlias);
  return a;
}

// --- creation and opening --------------------------------------------------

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
  const fs::path folder = withDefaultExtension(name).parent_path();
  completePlacing(folder);
  d.path = requireExisting(withDefaultExtension(name));
  completeChanges(d.path);
  d.alias = options.alias;
  if (d.alias.empty()) {
    d.alias = withDefaultExtension(name).stem().string();
    for (auto& c : d.alias) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  d.mode = options.mode;
  d.readOnly = options.readOnly;
  d.openFiles();
  // After the table is held: a file of the folder that only looks like a
  // stopped run's is still never the one being opened.
  if (!options.readOnly) tidyFolder(folder);
  if (options.standardIndexes) d.attachStandard();
  t.goTop();
  d.area.claim([&d] {
    return AreaState{d.alias, d.recno, d.order,
                     d.order == 0 ? std::string() : d.indexes[static_cast<std::size_t>(d.order - 1)].key.text()};
  });
  return t;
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

// --- the whole table ----------------------------------------------------------

void Table::pack() {
  auto& d = *d_;
  d.requireExclusive("Empaquetar");
  d.flushAll();
  // The records move: until their indexes are rebuilt they must not be
  // trusted, even by the next open after a crash.
  for (auto& ix : d.indexes) ix.file->markOwed();
  {
    // Memo texts stay where they are: the kept records point at them still,
    // and the table file alone changes, in one rename.
    TableBuilder builder(d.path, d.header.fields, /*withMemo=*/false);
    d.blocks(1, d.count()).forEach([&](std::uint32_t, std::string_view r) {
      if (r[0] == kLive) builder.add(r);
    });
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
  for (auto& ix : d.indexes) ix.file->markOwed();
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
  std::string r;
  d.blocks(1, d.count()).forEach([&](std::uint32_t n, std::string_view stored) {
    r.assign(stored);
    for (const Field* f : memos) {
      // The copy gets the text itself: block numbers mean nothing in
      // another memo file.
      const auto at = static_cast<std::size_t>(f->offset);
      const std::string ref = trimmed(std::string_view(r).substr(at, 10));
      std::string field(10, ' ');
      std::uint32_t block = 0;
      const auto res = std::from_chars(ref.data(), ref.data() + ref.size(), block);
      if (!ref.empty() && (res.ec != std::errc() || res.ptr != ref.data() + ref.size())) {
        d.recno = n;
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
  });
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
    if (!d.readOnly) ix.file->markOwed();
  d.indexes.clear();
  markStandardIndexesOwed(d.path);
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

  if (const auto& provide = standardIndexProvider()) {
    if (const auto standard = provide(lowerCase(d.path.stem().string()))) {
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
  d.blocks(first, last, 4 * kReadAhead).forEach(visit);
}

void Table::readRecords(std::uint32_t first, std::uint32_t last, std::string& out) {
  out.clear();
  out.resize(recordsBetween(first, last) * static_cast<std::size_t>(recordLength()));
  readRecords(first, last, out.data());
}

std::size_t Table::recordsBetween(std::uint32_t first, std::uint32_t last) const {
  first = std::max<std::uint32_t>(first, 1);
  last = std::min(last, d_->count());
  return first > last ? 0 : static_cast<std::size_t>(last - first) + 1;
}

std::size_t Table::readRecords(std::uint32_t first, std::uint32_t last, char* out) {
  auto& d = *d_;
  d.requireOpen();
  d.flushRecord();
  d.writeTail();
  const std::size_t n = recordsBetween(first, last);
  if (n == 0) return 0;
  first = std::max<std::uint32_t>(first, 1);
  const std::size_t bytes = n * d.recLen();
  const std::uint64_t at = d.offsetOf(first);
  // A large read is shared out in pieces read side by side: several
  // requests in flight, and the reader's memory filled by several cores.
  constexpr std::size_t piece = 4 << 20;
  const std::size_t pieces = (bytes + piece - 1) / piece;
  // The count of cores is read from the system each time it is asked:
  // a read of one piece, the most common by far, does without it.
  const auto readers = pieces <= 1 ? pieces
                                   : static_cast<std::size_t>(std::min<std::size_t>(
                                         pieces, std::clamp(std::thread::hardware_concurrency(), 1u, 16u)));
  if (readers <= 1) {
    d.file.readExactly(at, out, bytes);
    return n;
  }
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failed;
  const auto read = [&] {
    for (std::size_t p = next++; p < pieces; p = next++) {
      const std::size_t from = p * piece, size = std::min(piece, bytes - from);
      try {
        d.file.readExactly(at + from, out + from, size);
      } catch (...) {
        const std::lock_guard lock(failed);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t r = 1; r < readers; ++r) threads.emplace_back(read);
  read();
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
  return n;
}

void Table::flush() {
  if (d_->file.isOpen()) retryable([&] { d_->flushAll(); }, true);
}

void Table::startWriteback() {
  auto& d = *d_;
  d.requireOpen();
  d.flushAll();
  const std::uint64_t end = d.offsetOf(d.count() + 1);
  if (end > d.writtenBack) d.file.startWriteback(d.writtenBack, end - d.writtenBack);
  d.writtenBack = end;
}

void Table::sync() {
  auto& d = *d_;
  d.requireOpen();
  d.flushAll();
  // The disk may keep any of these files without the others: the memo
  // texts go first, as the records point at them, and an index whose new
  // entries point at records not yet there goes marked as under update,
  // marked whole only once the records are.
  if (d.memo.isOpen()) d.memo.sync();
  const auto inOrder = [&] {
    for (auto& ix : d.indexes) ix.file->syncUnderUpdate();
    d.file.sync();
    for (auto& ix : d.indexes) ix.file->sync();
  };
  // Another station finding the mark rebuilds the index under the table
  // lock: it is set and taken off under that lock.
  if (std::none_of(d.indexes.begin(), d.indexes.end(), [](const OpenIndex& ix) { return ix.file->changedSinceSync(); }))
    inOrder();
  else if (!d.withTableLock(inOrder))
    inUse(d.path);
}

} // namespace dbf
