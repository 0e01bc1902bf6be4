#include "dbf/staged.h"

#include "dbf/error.h"
#include "dbf/file.h"
#include "dbf/ntx.h"
#include "dbf/paths.h"

#include <atomic>
#include <future>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dbf {

namespace {

// A name beside `target` of this process and call alone, with the given
// extension: the files of a staged table are tables and indexes too.
fs::path stagedName(const fs::path& target, std::string_view extension) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() / (target.stem().string() + "-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + std::string(extension));
}

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

} // namespace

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
  path_ = stagedName(target_, ".dbf");
  Table::create(path_, fields);
  try {
    table_ = Table::open(path_, exclusive(alias_));
    if (!table_.isOpen())
      throw Error(ErrorKind::Io, path_.string(), "No se puede abrir la tabla " + path_.string());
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
  } catch (...) {
  }
  try {
    held_.close();
  } catch (...) {
  }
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

std::size_t StagedTable::Block::records() const {
  return table_->width_ == 0 ? 0 : bytes_.size() / table_->width_;
}

void StagedTable::Block::clear() {
  bytes_.clear();
  for (auto& k : keys_) k.clear();
}

void StagedTable::append(const Block& block) {
  if (block.table_ != this)
    throw Error(ErrorKind::InvalidArgument, path_.string(), "Registros de otra tabla para " + path_.string());
  if (block.bytes_.empty()) return;
  table_.appendRecords(block.bytes_);
  const auto count = static_cast<std::uint32_t>(block.records());
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    auto& keys = indexes_[i]->keys;
    keys.keys += block.keys_[i];
    for (std::uint32_t n = 1; n <= count; ++n) keys.recnos.push_back(appended_ + n);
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
        NtxFile::build(ix.staged, ix.expression, ix.key.size(), ix.key.decimals(), false, ix.keys);
        ix.keys = {};
      }));
    table_.sync();
    for (auto& b : builds) b.get();
  }
  table_.close();
  finished_ = true;
}

void StagedTable::place() { placeTable(nullptr); }

void StagedTable::placeOver(Table& held) { placeTable(&held); }

void StagedTable::placeTable(Table* held) {
  finish();
  if (!held && held_.isOpen()) held = &held_;
  if (held) {
    held->replaceBy(path_);
  } else {
    if (const auto memo = findExisting(companionPath(path_, ".dbt")))
      renameOver(*memo, companionPath(target_, ".dbt"));
    renameOver(path_, target_);
  }
  if (held == &held_) held_.close();
  for (const auto& ix : indexes_) renameOver(ix->staged, ix->target);
  placed_ = true;
}

} // namespace dbf
