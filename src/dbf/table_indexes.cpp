// Index files of a table: built from its records, opened and checked
// against its structure, kept current (the open list and the standard
// indexes the table attaches itself), rebuilt when left half-updated.
#include "dbf/paths.h"
#include "dbf/table_impl.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace dbf {

namespace {
StandardIndexProvider gStandardIndexes;
} // namespace

void setStandardIndexProvider(StandardIndexProvider provider) { gStandardIndexes = std::move(provider); }
const StandardIndexProvider& standardIndexProvider() { return gStandardIndexes; }

fs::path withIndexExtension(const fs::path& name) {
  fs::path p = name;
  if (!p.has_extension()) p += ".ntx";
  return p;
}

// The standard index files already beside a table that was just replaced
// describe its old records: they are built again from the new ones.
void rebuildStandardIndexes(const fs::path& table) {
  const auto& provide = standardIndexProvider();
  if (!provide) return;
  const auto standard = provide(lowerCase(table.stem().string()));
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

void markStandardIndexesOwed(const fs::path& table) {
  const auto& provide = standardIndexProvider();
  if (!provide) return;
  const auto standard = provide(lowerCase(table.stem().string()));
  if (!standard) return;
  for (const auto& s : standard->indexes)
    if (const auto where = findExisting(table.parent_path() / withIndexExtension(s.file)))
      NtxFile::markOwed(*where);
}

bool Table::Impl::openIndexHolds(const fs::path& p) const {
  return std::any_of(indexes.begin(), indexes.end(), [&](const OpenIndex& ix) { return ix.path == p; });
}

// Every key of the table, deleted records included.
NtxFile::KeyBlock Table::Impl::allKeys(const KeyExpression& key, const Condition* condition) {
  writeTail();
  NtxFile::KeyBlock out;
  out.keys.reserve(static_cast<std::size_t>(count()) * static_cast<std::size_t>(key.size()));
  out.recnos.reserve(count());
  std::string k1;
  blocks(1, count()).forEach([&](std::uint32_t n, std::string_view r) {
    if (condition && !condition->evaluate(r)) return;
    key.evaluate(r, k1);
    out.keys += std::string_view(k1);
    out.recnos.push_back(n);
  });
  return out;
}

void Table::Impl::build(const fs::path& where, const KeyExpression& key, const std::optional<Condition>& condition, bool unique) {
  const Condition* c = condition ? &*condition : nullptr;
  NtxFile::build(where, key.text(), key.size(), key.decimals(), unique, allKeys(key, c), c ? c->text() : "");
}

// Opens an index file of this table; one left half-updated is rebuilt.
OpenIndex Table::Impl::openIndex(const fs::path& where, bool hidden) {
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
    // table lock: only under that lock can we tell, and rebuild. A station
    // that opened the table to read builds it too, as a writer would.
    const bool settled = withTableLock([&] {
      if (NtxFile::readHeader(where).dirty) build(where, *key, condition, stored.unique);
    });
    if (!settled) {
      if (!readOnly) inUse(path);
      indexUnusable(where, "quedó a medio actualizar y no se puede construir de nuevo mientras otro puesto "
                           "tiene la tabla bloqueada");
    }
  }
  OpenIndex ix{where, std::make_unique<NtxFile>(where, !readOnly), std::move(*key), std::move(condition), hidden};
  return ix;
}

// Attaches the standard indexes of a table opened for writing.
void Table::Impl::attachStandard() {
  const auto& provide = standardIndexProvider();
  if (readOnly || !provide) return;
  const auto standard = provide(lowerCase(path.stem().string()));
  if (!standard) return;
  standardAlias = standard->alias;
  for (const auto& s : standard->indexes) {
    const auto present = findExisting(path.parent_path() / withIndexExtension(s.file));
    const fs::path where = present ? *present : path.parent_path() / withIndexExtension(s.file);
    if (openIndexHolds(where)) continue;
    // One that is missing (a stop while it was replaced) or whose header is
    // unreadable is built again from the table: its definition is ours.
    const auto rebuild = [&] {
      underLock([&] { build(where, KeyExpression(s.expression, header.fields, aliases()), std::nullopt, s.unique); });
    };
    if (!present) rebuild();
    try {
      indexes.push_back(openIndex(where, true));
    } catch (const Error& e) {
      if (e.kind() != ErrorKind::BadFile) throw;
      rebuild();
      indexes.push_back(openIndex(where, true));
    }
  }
}

bool Table::Impl::isStandard(const fs::path& index) const { return !readOnly && isStandardFile(index); }

bool Table::Impl::isStandardFile(const fs::path& index) const {
  const auto& provide = standardIndexProvider();
  if (!provide) return false;
  const auto standard = provide(lowerCase(path.stem().string()));
  return standard && std::any_of(standard->indexes.begin(), standard->indexes.end(), [&](const StandardIndex& s) {
           const auto p = findExisting(path.parent_path() / withIndexExtension(s.file));
           return p && *p == index;
         });
}

// Closes the open list; standard indexes stay open, hidden, to be kept
// current. `rebuilt`: a file about to be replaced, closed in any case.
void Table::Impl::leaveOpenList(const fs::path& rebuilt) {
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

std::size_t Table::Impl::openCount() const {
  return static_cast<std::size_t>(std::count_if(indexes.begin(), indexes.end(),
                                                [](const OpenIndex& ix) { return !ix.hidden; }));
}

// Builds every open index again from the table (after its records moved).
void Table::Impl::rebuildIndexes() {
  cursor = {};
  try {
    for (auto& ix : indexes) rebuildIndex(ix);
  } catch (...) {
    // One that could not be built stays on disk as it was marked, owed a
    // rebuild by the next open; this table no longer keeps it.
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(), [](const OpenIndex& ix) { return !ix.file; }),
                  indexes.end());
    order = 0;
    throw;
  }
}

void Table::Impl::rebuildIndex(OpenIndex& ix) {
  const bool unique = ix.file->header().unique;
  ix.file.reset();
  build(ix.path, ix.key, ix.condition, unique);
  ix.file = std::make_unique<NtxFile>(ix.path, !readOnly);
}

void Table::Impl::renewIndex(OpenIndex& ix) {
  build(ix.path, ix.key, ix.condition, ix.file->header().unique);
  ix.file = std::make_unique<NtxFile>(ix.path, !readOnly);
  cursor = {};
}

bool Table::Impl::repairDamaged(const Error& e) {
  if (e.kind() != ErrorKind::BadFile) return false;
  const auto named = [&](const OpenIndex& ix) { return ix.path.string() == e.path(); };
  const auto it = std::find_if(indexes.begin(), indexes.end(), named);
  // Only a standard index is the table's own to build again; any other is
  // a file a window made, and its damage the window's to hear of.
  if (it == indexes.end() || !isStandardFile(it->path)) return false;
  // Taking the lock may rebuild indexes and reopen them: found again after.
  try {
    return withTableLock([&] {
      const auto again = std::find_if(indexes.begin(), indexes.end(), named);
      if (again != indexes.end()) renewIndex(*again);
    });
  } catch (const Error&) {
    // What stopped the rebuild (a folder this station may not write) is
    // less telling than the damage itself, which names the index.
    return false;
  }
}

// --- the open list -----------------------------------------------------------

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

// --- the index range read ---------------------------------------------------

// The controlling index, brought up to what other stations wrote, for a
// read that moves nothing.
NtxFile& Table::Impl::indexForReading() {
  requireOpen();
  flushRecord();
  refreshForReading();
  OpenIndex* ix = controlling();
  if (!ix) throw Error(ErrorKind::InvalidArgument, path.string(), "La tabla " + path.string() + " no tiene un índice activo");
  return *ix->file;
}

// The record numbers a range read gave, every one a record of the table:
// an entry past the last is damage, which would otherwise leave its caller
// a record that is not there and hide the one it stands for.
void Table::Impl::withinTable(const std::vector<std::uint32_t>& recnos) {
  const auto last = std::max_element(recnos.begin(), recnos.end());
  if (last == recnos.end() || *last <= count()) return;
  if (mode == OpenMode::Shared) recount(); // others count their records before adding keys
  if (*last > count()) indexUnusable(controlling()->path, "una entrada apunta más allá del último registro");
}

std::vector<std::uint32_t> Table::keyRange(std::string_view low, std::string_view high) {
  return d_->throughIndexes([&] {
    std::vector<std::uint32_t> out;
    d_->indexForReading().range(low, high, out);
    d_->withinTable(out);
    return out;
  });
}

std::vector<std::uint32_t> Table::keyRanges(const std::vector<KeyBounds>& ranges) {
  return d_->throughIndexes([&] {
    NtxFile& ix = d_->indexForReading();
    std::vector<std::uint32_t> out;
    for (const auto& r : ranges) ix.range(r.low, r.high, out);
    d_->withinTable(out);
    return out;
  });
}

std::vector<std::string> Table::keyPrefixes(std::size_t width, std::string_view low, std::string_view high) {
  return d_->throughIndexes([&] { return d_->indexForReading().prefixes(width, low, high); });
}

} // namespace dbf
