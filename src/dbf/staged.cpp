#include "dbf/staged.h"

#include "dbf/error.h"
#include "dbf/file.h"
#include "dbf/ntx.h"
#include "dbf/paths.h"
#include "dbf/table_impl.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dbf {

namespace {

// A name beside `target` of this process and call alone, with the given
// extension (the files of a staged table are tables and indexes too): an
// empty file claimed for this run until it is put in place or removed.
fs::path stagedName(const fs::path& target, std::string_view extension) {
  static std::atomic<unsigned> counter{0};
  const std::string mark = runMark();
  for (int tries = 0; tries < 100; ++tries) {
    fs::path p = target.parent_path() /
                 (target.stem().string() + "-" + mark + "-" + std::to_string(counter++) + std::string(extension));
    if (claimNewFile(p)) return p;
  }
  throw Error(ErrorKind::Io, target.string(), "No se puede crear un archivo de trabajo junto a " + target.string());
}

// A new empty table at a name claimed by stagedName: written in place,
// without waiting for the disk (finish() does, for the whole table).
void createAside(const fs::path& path, const std::vector<Field>& fields) {
  std::string header = buildHeader(fields, 0);
  header.push_back(kEndOfFile);
  File file(path, File::Mode::CreateNew);
  file.writeAt(0, header.data(), header.size());
  if (needsMemo(fields)) {
    // Named after the table, which nobody else's is: the name is free.
    const fs::path memo = companionPath(path, ".dbt");
    if (!claimNewFile(memo)) throw Error(ErrorKind::Io, memo.string(), "No se puede crear " + memo.string());
    MemoFile::create(memo);
  }
}

void removeQuietly(const fs::path& p) { (void)removeFile(p); }

// The renames that put several tables in place, written down in the
// folder of each before the first is taken: a run stopped among them is
// completed by the next open in any of those folders, so the tables are
// never left part of one run and part of the one before.
constexpr const char* kPlacingList = "placing.lst";
// The run placing its tables holds this byte of each of its lists locked
// until it has removed them. A process id would tell nothing of a run on
// another station of a network share; a lock is seen wherever the folder
// is, and goes with the run however it ends.
constexpr std::uint64_t kPlacingLock = 0;

// The list, locked before it takes its name and held until the caller lets
// the handle go. Its first line names the process that wrote it, for
// whoever looks into the folder.
File writePlacingList(const fs::path& folder, const std::vector<std::pair<fs::path, fs::path>>& renames) {
  std::string text = std::to_string(::getpid()) + "\n";
  for (const auto& [from, to] : renames) text += fs::absolute(from).string() + "\t" + fs::absolute(to).string() + "\n";
  const fs::path list = folder / kPlacingList;
  const fs::path scratch = scratchPath(list);
  File f;
  try {
    f = File(scratch, File::Mode::CreateNew);
    if (!f.tryLock(kPlacingLock, true))
      throw Error(ErrorKind::Io, scratch.string(), "No se puede bloquear " + scratch.string());
    f.writeAt(0, text.data(), text.size());
    f.sync();
    renameOver(scratch, list);
  } catch (...) {
    f.close();
    removeQuietly(scratch);
    throw;
  }
  return f;
}

// The placing list of `folder` taken for this process: open and locked,
// when it is there and nobody else holds it; a handle that is not open
// otherwise. `live` tells which: true when another run (or another
// station finishing a stopped one) holds it.
File takeList(const fs::path& folder, bool& live) {
  File f;
  live = takeHeldFile(folder / kPlacingList, kPlacingLock, f) == HeldFile::Held;
  return f;
}

} // namespace

void completePlacing(const fs::path& folder) {
  const fs::path list = folder / kPlacingList;
  std::error_code ec;
  if (!fs::exists(list, ec)) return;
  // A run still placing its tables finishes them itself.
  bool live = false;
  File mine = takeList(folder, live);
  if (!mine.isOpen()) return;
  const std::string text = mine.contents();
  const auto eol = text.find('\n');
  if (eol == std::string::npos) return;
  std::vector<std::pair<fs::path, fs::path>> renames;
  std::vector<fs::path> folders{folder};
  for (std::size_t at = eol + 1; at < text.size();) {
    const auto end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    renames.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    const fs::path to = renames.back().second.parent_path();
    if (std::find(folders.begin(), folders.end(), to) == folders.end()) folders.push_back(to);
  }
  // The run renames nothing until the list is in every folder: one missing
  // anywhere means the old tables all stand, and the list is dropped. Each
  // is taken as this folder's was: one held elsewhere is a live run's, or
  // another station's finishing this one, and left to it.
  std::vector<File> held;
  std::vector<fs::path> listed{folder};
  for (std::size_t i = 1; i < folders.size(); ++i) {
    File other = takeList(folders[i], live);
    if (live) return;
    if (!other.isOpen()) continue;
    try {
      if (other.contents() != text) continue;
    } catch (const Error&) {
      continue;
    }
    held.push_back(std::move(other));
    listed.push_back(folders[i]);
  }
  if (listed.size() == folders.size()) {
    for (const auto& [from, to] : renames)
      if (fs::exists(from, ec)) renameOver(from, to, false);
    for (const auto& f : folders) syncFolder(f);
  }
  // This run's list is done with wherever it is; the handles let go after.
  for (const auto& f : listed) removeQuietly(f / kPlacingList);
}

namespace {

// What the name of a file a run makes beside the tables tells of that run:
// `<name>.<run>-<n>.tmp` for a scratch file, `<stem>-<run>-<n>.<ext>` for
// the files of a staged table. <run> is runMark() (`4711x09af3c2e`); names
// of older versions carry the process id alone.
struct RunName {
  bool marked = false; // false: an older version's, `pid` its process
  long pid = 0;
};

std::optional<RunName> runNameOf(const std::string& name) {
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto hex = [](std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  };
  std::string_view n(name);
  char sep = '-';
  if (n.size() > 4 && n.substr(n.size() - 4) == ".tmp") {
    n.remove_suffix(4);
    sep = '.';
  } else {
    const auto dot = n.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto ext = n.substr(dot + 1);
    if (ext != "dbf" && ext != "dbt" && ext != "ntx") return std::nullopt;
    n = n.substr(0, dot);
  }
  const auto dash = n.rfind('-');
  if (dash == std::string_view::npos || !digits(n.substr(dash + 1))) return std::nullopt;
  n = n.substr(0, dash);
  const auto before = n.rfind(sep);
  if (before == std::string_view::npos || before == 0) return std::nullopt;
  const std::string_view run = n.substr(before + 1);
  const auto x = run.find('x');
  const std::string_view pid = run.substr(0, x);
  if (!digits(pid) || (x != std::string_view::npos && !hex(run.substr(x + 1)))) return std::nullopt;
  return RunName{x != std::string_view::npos, std::strtol(std::string(pid).c_str(), nullptr, 10)};
}

// Removes a run's file when no lock at all is held on it: its run claims it
// for as long as it lives, on whatever station, and an older version's run
// holds the tables it stages open. The lock is held through the removal,
// so that the file removed is the one found free.
void removeIfUnheld(const fs::path& p) {
  try {
    File f;
    bool exclusive = true;
    try {
      f = File(p, File::Mode::ReadWrite);
    } catch (const Error&) {
      // A read lock still meets every claim and exclusive open.
      f = File(p, File::Mode::ReadOnly);
      exclusive = false;
    }
    if (!f.tryLock(0, exclusive, 0) || f.replacedOnDisk()) return;
    removeQuietly(p);
  } catch (const Error&) {
    // Gone already, or not ours to tell: left as it is.
  }
}

} // namespace

void removeStoppedRunsFiles(const fs::path& folder) {
  completePlacing(folder);
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const auto run = runNameOf(it->path().filename().string());
    if (!run || !it->is_regular_file(ec)) continue;
    // An older version's file is kept, as it always was, while a process of
    // its id runs here; past that, as any other, while it is held.
    if (!run->marked &&
        (run->pid <= 0 || run->pid == ::getpid() || ::kill(static_cast<pid_t>(run->pid), 0) == 0 || errno == EPERM))
      continue;
    removeIfUnheld(it->path());
  }
}

void tidyFolder(const fs::path& folder) {
  static std::mutex mutex;
  static std::map<fs::path, fs::file_time_type> seen;
  const fs::path where = fs::absolute(folder.empty() ? fs::path(".") : folder);
  std::error_code ec;
  const auto changed = fs::last_write_time(where, ec);
  if (ec) return;
  {
    const std::lock_guard guard(mutex);
    const auto it = seen.find(where);
    if (it != seen.end() && it->second == changed) return;
    seen[where] = changed;
  }
  removeStoppedRunsFiles(folder);
}

struct StagedTable::Index {
  std::string file;
  std::string expression;
  fs::path target, staged;
  KeyExpression key;
  NtxFile::KeyBlock keys; // of the records appended by blocks, in record order
};

StagedTable::StagedTable(const fs::path& target, const std::vector<FieldDef>& fields, std::string alias)
    : target_(pathForWrite(target)), alias_(std::move(alias)), fields_(normalise(fields)) {
  for (const auto& f : fields_) width_ += static_cast<std::size_t>(f.width);
  removeStoppedRunsFiles(target_.parent_path());
  path_ = stagedName(target_, ".dbf");
  try {
    createAside(path_, fields_);
    table_ = Table::open(path_, exclusive(alias_));
    if (!table_.isOpen()) throw Error(ErrorKind::Io, path_.string(), "No se puede abrir la tabla " + path_.string());
  } catch (...) {
    table_.close();
    removeQuietly(path_);
    removeQuietly(companionPath(path_, ".dbt"));
    throw;
  }
}

StagedTable::~StagedTable() {
  if (placed_) return;
  try {
    table_.close();
  } catch (...) {}
  try {
    held_.close();
  } catch (...) {}
  removeQuietly(path_);
  removeQuietly(companionPath(path_, ".dbt"));
  for (const auto& ix : indexes_) removeQuietly(ix->staged);
}

void StagedTable::holdTarget() {
  if (!fs::exists(target_)) return;
  OpenOptions o = exclusive(alias_);
  o.readOnly = true;
  held_ = Table::open(target_, o);
}

void StagedTable::addIndex(std::string file, std::string_view expression) {
  if (appended_ > 0 || table_.recCount() > 0)
    throw Error(ErrorKind::InvalidArgument, path_.string(),
                "El índice " + file + " se declara después de los registros de " + path_.string());
  const fs::path named = target_.parent_path() / (file + ".ntx");
  const fs::path where = findExisting(named).value_or(named);
  std::vector<std::string> aliases{alias_, target_.stem().string()};
  KeyExpression key(expression, fields_, aliases);
  indexes_.push_back(std::make_unique<Index>(
      Index{std::move(file), std::string(expression), where, stagedName(where, ".ntx"), std::move(key), {}}));
}

Table& StagedTable::table() {
  reachedThroughTable_ = true;
  return table_;
}

StagedTable::Block::Block(const StagedTable& table) : table_(&table), keys_(table.indexes_.size()) {}

StagedTable::Block StagedTable::block() const { return Block(*this); }

void StagedTable::Block::add(std::string_view fieldBytes) {
  const std::size_t width = table_->width_;
  if (width == 0 || fieldBytes.size() % width != 0)
    throw Error(ErrorKind::InvalidArgument, table_->path_.string(),
                "Los registros dados no tienen el largo de los de " + table_->path_.string());
  bytes_ += fieldBytes;
  if (table_->indexes_.empty()) return;
  std::string key;
  for (std::size_t at = 0; at < fieldBytes.size(); at += width) {
    // Keys are taken from records as stored, deletion mark first.
    stored_.assign(1, ' ');
    stored_.append(fieldBytes.substr(at, width));
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      table_->indexes_[i]->key.evaluate(stored_, key);
      keys_[i] += key;
    }
  }
}

void StagedTable::Block::reserve(std::size_t records) {
  bytes_.reserve(records * table_->width_);
  for (std::size_t i = 0; i < keys_.size(); ++i)
    keys_[i].reserve(records * static_cast<std::size_t>(table_->indexes_[i]->key.size()));
}

std::size_t StagedTable::Block::records() const { return table_->width_ == 0 ? 0 : bytes_.size() / table_->width_; }

void StagedTable::Block::clear() {
  bytes_.clear();
  for (auto& k : keys_) k.clear();
}

void StagedTable::reserve(std::size_t records) {
  for (auto& ix : indexes_) ix->keys.keys.reserve(records * static_cast<std::size_t>(ix->key.size()));
}

void StagedTable::append(const Block& block) {
  if (block.table_ != this)
    throw Error(ErrorKind::InvalidArgument, path_.string(), "Registros de otra tabla para " + path_.string());
  if (block.bytes_.empty()) return;
  table_.appendRecords(block.bytes_);
  // What is written starts for the disk while the rest is made.
  unsentBytes_ += block.bytes_.size();
  if (unsentBytes_ >= kWritebackBytes) {
    table_.startWriteback();
    unsentBytes_ = 0;
  }
  const auto count = static_cast<std::uint32_t>(block.records());
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    auto& keys = indexes_[i]->keys;
    keys.keys += std::string_view(block.keys_[i]);
    // Their record numbers follow from their order: the block keeps none.
  }
  appended_ += count;
}

void StagedTable::append(std::string_view fieldBytes) {
  Block b = block();
  b.add(fieldBytes);
  append(b);
}

void StagedTable::finish() {
  if (finished_) return;
  if (reachedThroughTable_ || table_.recCount() != appended_) {
    // Records came through the table: their keys are its own.
    for (const auto& ix : indexes_) table_.createIndex(ix->staged, ix->expression);
    table_.sync();
  } else {
    // Each index is built from its keys while the table reaches the disk.
    std::vector<std::future<void>> builds;
    for (const auto& ix : indexes_)
      builds.push_back(std::async(std::launch::async, [&ix = *ix] {
        NtxFile::build(ix.staged, ix.expression, ix.key.size(), ix.key.decimals(), false, ix.keys, {},
                       /*inPlace=*/true);
        ix.keys = {};
      }));
    table_.sync();
    for (auto& b : builds) b.get();
  }
  table_.close();
  finished_ = true;
}

void StagedTable::place() {
  placeTable(nullptr);
  syncFolder(target_.parent_path());
}

void StagedTable::placeOver(Table& held) {
  placeTable(&held);
  syncFolder(target_.parent_path());
}

void StagedTable::placeTogether(const std::vector<StagedTable*>& tables) {
  // Finished side by side: each waits on its own disk writes.
  std::vector<std::future<void>> finishing;
  for (StagedTable* t : tables) finishing.push_back(std::async(std::launch::async, [t] { t->finish(); }));
  for (auto& f : finishing) f.get();
  std::vector<fs::path> folders;
  for (StagedTable* t : tables) {
    const fs::path folder = t->target_.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  std::vector<std::pair<fs::path, fs::path>> renames;
  for (StagedTable* t : tables) {
    t->markOwed();
    for (auto& r : t->renames()) renames.push_back(std::move(r));
  }
  // Held until every list is gone: a failure on the way lets them go, and
  // the next open finishes or drops what this run began.
  std::vector<File> lists;
  for (const auto& folder : folders) lists.push_back(writePlacingList(folder, renames));
  for (StagedTable* t : tables) t->placeTable(nullptr);
  for (const auto& folder : folders) {
    syncFolder(folder);
    removeQuietly(folder / kPlacingList);
  }
}

// The indexes beside the target describe its old records until the new
// ones are in place: marked so on disk first, whatever stops the renames.
void StagedTable::markOwed() {
  markStandardIndexesOwed(target_);
  for (const auto& ix : indexes_)
    if (fs::exists(ix->target)) NtxFile::markOwed(ix->target);
}

std::vector<std::pair<fs::path, fs::path>> StagedTable::renames() const {
  std::vector<std::pair<fs::path, fs::path>> out;
  if (const auto memo = findExisting(companionPath(path_, ".dbt")))
    out.emplace_back(*memo, companionPath(target_, ".dbt"));
  out.emplace_back(path_, target_);
  for (const auto& ix : indexes_) out.emplace_back(ix->staged, ix->target);
  return out;
}

// The renames; the folder's names are made durable by the caller.
void StagedTable::placeTable(Table* held) {
  finish();
  markOwed();
  if (held) {
    // The caller's table reopens on the new records, its standard indexes
    // built again.
    held->replaceBy(path_);
  } else {
    if (const auto memo = findExisting(companionPath(path_, ".dbt")))
      renameOver(*memo, companionPath(target_, ".dbt"), false);
    renameOver(path_, target_, false);
    held_.close();
    // Standard indexes beside the target describe the old records.
    rebuildStandardIndexes(target_);
  }
  for (const auto& ix : indexes_) renameOver(ix->staged, ix->target, false);
  placed_ = true;
}

} // namespace dbf
