#include "dbf/changes.h"

#include "dbf/error.h"
#include "dbf/file.h"
#include "dbf/paths.h"
#include "dbf/table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace dbf {

namespace {

constexpr std::string_view kFormat = "velmora-cambios 1\n";
// The run writing a list holds this byte of it locked from before the list
// takes its name until it is removed: seen on every station sharing the
// folder, and gone with the run however it ends.
constexpr std::uint64_t kListLock = 0;

fs::path listOf(const fs::path& table) {
  fs::path p = table;
  p.replace_extension(".chg");
  return p;
}

// Names are kept relative to the list's folder: another station may reach
// the same folder under another path.
std::string relativeTo(const fs::path& folder, const fs::path& file) {
  return fs::absolute(file).lexically_normal().lexically_relative(fs::absolute(folder).lexically_normal()).string();
}

fs::path resolved(const fs::path& folder, const std::string& relative) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(folder) / relative, ec);
  return ec ? (fs::absolute(folder) / relative).lexically_normal() : p;
}

struct ListedTable {
  fs::path path;
  std::string alias; // the one its indexes' keys name
  std::size_t recordLength = 0;
  std::vector<fs::path> indexes;
  bool operator==(const ListedTable&) const = default;
};
struct ListedRecord {
  std::size_t table = 0;
  std::uint32_t recno = 0;
  std::string bytes;
  bool operator==(const ListedRecord&) const = default;
};
struct List {
  std::vector<ListedTable> tables;
  std::vector<ListedRecord> records;
  bool operator==(const List&) const = default;
};

std::string encode(const List& list, const fs::path& folder) {
  std::string out(kFormat);
  out += "run " + runMark() + "\n";
  out += "tablas " + std::to_string(list.tables.size()) + "\n";
  for (const auto& t : list.tables) {
    out += relativeTo(folder, t.path) + "\t" + t.alias + "\t" + std::to_string(t.recordLength) + "\t" +
           std::to_string(t.indexes.size());
    for (const auto& ix : t.indexes) out += "\t" + relativeTo(folder, ix);
    out += "\n";
  }
  out += "registros " + std::to_string(list.records.size()) + "\n";
  for (const auto& r : list.records) {
    out += std::to_string(r.table) + " " + std::to_string(r.recno) + "\n";
    out += r.bytes;
    out += "\n";
  }
  out += "fin\n";
  return out;
}

// A reader of a list's text that gives up at the first thing out of place:
// a list cut short, or not one at all, is no list.
class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}
  std::optional<std::string_view> line() {
    const auto eol = text_.find('\n', at_);
    if (eol == std::string_view::npos) return std::nullopt;
    const auto out = text_.substr(at_, eol - at_);
    at_ = eol + 1;
    return out;
  }
  std::optional<std::string_view> bytes(std::size_t n) {
    if (text_.size() - at_ < n + 1 || text_[at_ + n] != '\n') return std::nullopt;
    const auto out = text_.substr(at_, n);
    at_ += n + 1;
    return out;
  }
  bool atEnd() const { return at_ == text_.size(); }

private:
  std::string_view text_;
  std::size_t at_ = 0;
};

template <typename N> std::optional<N> number(std::string_view s) {
  N v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<std::string_view> fields(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    const auto next = line.find(sep, at);
    out.push_back(line.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return out;
    at = next + 1;
  }
}

std::optional<std::size_t> counted(std::optional<std::string_view> line, std::string_view word) {
  if (!line || line->substr(0, word.size() + 1) != std::string(word) + " ") return std::nullopt;
  return number<std::size_t>(line->substr(word.size() + 1));
}

std::optional<List> decode(std::string_view text, const fs::path& folder) {
  Reader in(text);
  if (text.substr(0, kFormat.size()) != kFormat) return std::nullopt;
  in.line();
  const auto run = in.line();
  if (!run || run->substr(0, 4) != "run ") return std::nullopt;
  const auto tables = counted(in.line(), "tablas");
  if (!tables || *tables == 0) return std::nullopt;
  List list;
  for (std::size_t i = 0; i < *tables; ++i) {
    const auto line = in.line();
    if (!line) return std::nullopt;
    const auto parts = fields(*line, '\t');
    if (parts.size() < 4 || parts[1].empty()) return std::nullopt;
    ListedTable t;
    t.path = resolved(folder, std::string(parts[0]));
    t.alias = std::string(parts[1]);
    const auto length = number<std::size_t>(parts[2]);
    const auto indexes = number<std::size_t>(parts[3]);
    if (!length || *length == 0 || !indexes || parts.size() != 4 + *indexes) return std::nullopt;
    t.recordLength = *length;
    for (std::size_t k = 0; k < *indexes; ++k) t.indexes.push_back(resolved(folder, std::string(parts[4 + k])));
    list.tables.push_back(std::move(t));
  }
  const auto records = counted(in.line(), "registros");
  if (!records) return std::nullopt;
  for (std::size_t i = 0; i < *records; ++i) {
    const auto head = in.line();
    if (!head) return std::nullopt;
    const auto parts = fields(*head, ' ');
    if (parts.size() != 2) return std::nullopt;
    const auto table = number<std::size_t>(parts[0]);
    const auto recno = number<std::uint32_t>(parts[1]);
    if (!table || *table >= list.tables.size() || !recno || *recno == 0) return std::nullopt;
    const auto bytes = in.bytes(list.tables[*table].recordLength);
    if (!bytes) return std::nullopt;
    list.records.push_back({*table, *recno, std::string(*bytes)});
  }
  const auto end = in.line();
  if (!end || *end != "fin" || !in.atEnd()) return std::nullopt;
  return list;
}

// The set's records are written down once, in the list beside its first
// table; the lists beside the others only point at it, with a digest of
// it, so that a large set costs its bytes once.
std::string digestOf(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull; // FNV-1a
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

std::string encodeReference(const fs::path& folder, const fs::path& full, std::string_view fullText) {
  return std::string(kFormat) + "run " + runMark() + "\nlista " + relativeTo(folder, full) + "\t" + digestOf(fullText) +
         "\nfin\n";
}

struct Reference {
  fs::path full;
  std::string digest;
};

std::optional<Reference> decodeReference(std::string_view text, const fs::path& folder) {
  Reader in(text);
  if (text.substr(0, kFormat.size()) != kFormat) return std::nullopt;
  in.line();
  const auto run = in.line();
  if (!run || run->substr(0, 4) != "run ") return std::nullopt;
  const auto to = in.line();
  if (!to || to->substr(0, 6) != "lista ") return std::nullopt;
  const auto parts = fields(to->substr(6), '\t');
  if (parts.size() != 2 || parts[0].empty() || parts[1].size() != 16) return std::nullopt;
  const auto end = in.line();
  if (!end || *end != "fin" || !in.atEnd()) return std::nullopt;
  return Reference{resolved(folder, std::string(parts[0])), std::string(parts[1])};
}

fs::path canonicalOf(const fs::path& p) { return resolved(p.parent_path(), p.filename().string()); }

// A list of the set taken for this station: open and locked. Not open
// when there is none; in use when its run, or another station finishing
// it, holds it.
File takeList(const fs::path& list, const fs::path& table) {
  File f;
  if (takeHeldFile(list, kListLock, f) == HeldFile::Held)
    throw Error(ErrorKind::InUse, table.string(), "La tabla " + table.string() + " esta en uso");
  return f;
}

// One record made to hold exactly its bytes: written again, it is the same.
void writeRecord(Table& t, std::uint32_t recno, std::string_view bytes) {
  const std::string_view fieldBytes = bytes.substr(1);
  if (recno > t.recCount()) {
    // New records come in their order; a gap (which a set never makes) is
    // filled with blank ones rather than numbering this one wrong.
    while (t.recCount() < recno) t.append();
    t.setRecord(fieldBytes);
  } else {
    t.go(recno);
    t.setRecord(fieldBytes);
  }
  if (bytes[0] == '*') {
    if (!t.deleted()) t.deleteRecord();
  } else if (t.deleted()) {
    t.recall();
  }
}

std::vector<fs::path> foldersOf(const std::vector<fs::path>& files) {
  std::vector<fs::path> out;
  for (const auto& f : files) {
    const fs::path folder = f.parent_path();
    if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
  }
  return out;
}

// Set while this thread finishes a stopped run's list: the tables it opens
// for that are the ones the list names, and must not look for it again.
thread_local bool tFinishing = false;

struct Finishing {
  Finishing() { tFinishing = true; }
  ~Finishing() { tFinishing = false; }
  Finishing(const Finishing&) = delete;
  Finishing& operator=(const Finishing&) = delete;
};

// A stopped run's records written again into its tables, then their
// indexes built again from them: the run may have stopped with a record
// written and its keys not, or (a power loss) with either made durable
// without the other.
void rewrite(const List& list) {
  const Finishing finishing;
  const auto held = [](const fs::path& path, const OpenOptions& options) {
    Table t = Table::open(path, options);
    if (!t.isOpen()) throw Error(ErrorKind::InUse, path.string(), "La tabla " + path.string() + " esta en uso");
    return t;
  };
  for (std::size_t i = 0; i < list.tables.size(); ++i) {
    const ListedTable& listed = list.tables[i];
    OpenOptions bare = exclusive(listed.alias);
    bare.standardIndexes = false;
    Table t = held(listed.path, bare);
    if (static_cast<std::size_t>(t.recordLength()) != listed.recordLength)
      throw Error(ErrorKind::BadFile, listed.path.string(),
                  "La lista de cambios de " + listed.path.string() + " no corresponde a su estructura");
    for (const auto& r : list.records)
      if (r.table == i) writeRecord(t, r.recno, r.bytes);
    t.sync();
    t.close();

    Table indexed = held(listed.path, exclusive(listed.alias));
    for (const auto& ix : listed.indexes)
      if (findExisting(ix)) indexed.addIndex(ix);
    indexed.reindex();
    indexed.sync();
  }
}

} // namespace

ChangeSet::Entry& ChangeSet::entryOf(Table& table) {
  for (auto& e : entries_)
    if (e.table == &table) return e;
  if (!table.isOpen() || table.mode() != OpenMode::Exclusive || table.readOnly())
    throw Error(ErrorKind::InvalidArgument, table.isOpen() ? table.path().string() : std::string(),
                "Los cambios de una tabla se escriben con la tabla abierta en exclusiva");
  entries_.push_back({&table, {}, table.recCount() + 1});
  return entries_.back();
}

void ChangeSet::put(Table& table, std::uint32_t recno, std::string record) {
  Entry& e = entryOf(table);
  if (record.size() != static_cast<std::size_t>(table.recordLength()) || (record[0] != ' ' && record[0] != '*'))
    throw Error(ErrorKind::InvalidArgument, table.path().string(),
                "El registro dado no tiene el largo de los de " + table.path().string());
  if (recno == 0 || recno > e.next)
    throw Error(ErrorKind::InvalidArgument, table.path().string(),
                "El registro " + std::to_string(recno) + " no es de " + table.path().string());
  if (recno == e.next) ++e.next;
  e.records.emplace_back(recno, std::move(record));
}

std::uint32_t ChangeSet::nextRecord(const Table& table) const {
  for (const auto& e : entries_)
    if (e.table == &table) return e.next;
  return table.recCount() + 1;
}

std::uint32_t ChangeSet::append(Table& table, std::string record) {
  const std::uint32_t n = nextRecord(table);
  put(table, n, std::move(record));
  return n;
}

bool ChangeSet::empty() const {
  return std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.records.empty(); });
}

void ChangeSet::apply() {
  if (empty()) return;
  List list;
  std::vector<fs::path> lists;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Table& t = *entries_[i].table;
    ListedTable listed{
        fs::absolute(t.path()).lexically_normal(), t.alias(), static_cast<std::size_t>(t.recordLength()), {}};
    for (int n = 1; n <= t.indexCount(); ++n) listed.indexes.push_back(fs::absolute(t.indexPath(n)).lexically_normal());
    lists.push_back(listOf(listed.path));
    list.tables.push_back(std::move(listed));
    for (const auto& [recno, bytes] : entries_[i].records) list.records.push_back({i, recno, bytes});
  }
  const std::vector<fs::path> folders = foldersOf(lists);

  // Every list durable under its own name before anything of the tables
  // changes: the last folder made durable is the point past which the set
  // is written whatever stops this run.
  std::vector<File> held;
  std::vector<fs::path> scratches, placed;
  try {
    const std::string full = encode(list, lists.front().parent_path());
    for (const auto& l : lists) {
      scratches.push_back(scratchPath(l));
      File f(scratches.back(), File::Mode::ReadWrite);
      if (!f.tryLock(kListLock, true))
        throw Error(ErrorKind::Io, scratches.back().string(), "No se puede bloquear " + scratches.back().string());
      const std::string text = &l == &lists.front() ? full : encodeReference(l.parent_path(), lists.front(), full);
      f.writeAt(0, text.data(), text.size());
      f.sync();
      held.push_back(std::move(f));
    }
    for (std::size_t i = 0; i < lists.size(); ++i) {
      renameOver(scratches[i], lists[i], false);
      placed.push_back(lists[i]);
    }
    for (const auto& folder : folders) syncFolder(folder);
  } catch (...) {
    // Nothing was written into the tables: whatever list is left is one
    // the next open drops, its partners missing.
    for (std::size_t i = 0; i < scratches.size(); ++i) (void)removeFile(i < placed.size() ? placed[i] : scratches[i]);
    throw;
  }

  // A failure from here on leaves the lists: once this run lets its tables
  // go, the next open writes the set whole.
  for (auto& e : entries_)
    for (const auto& [recno, bytes] : e.records) writeRecord(*e.table, recno, bytes);
  for (auto& e : entries_) e.table->sync();

  for (const auto& l : lists) (void)removeFile(l);
  for (const auto& folder : folders) syncFolder(folder);
  entries_.clear();
}

void completeChanges(const fs::path& table) {
  if (tFinishing) return;
  const fs::path list = listOf(table);
  std::error_code ec;
  if (!fs::exists(list, ec)) return;

  std::vector<File> held;
  held.push_back(takeList(list, table));
  if (!held.back().isOpen()) return;
  std::vector<fs::path> done{list};
  const auto dropDone = [&] {
    for (const auto& l : done) (void)removeFile(l);
    for (const auto& folder : foldersOf(done)) syncFolder(folder);
  };

  // Entered by a table whose list only points at the set's records: those
  // are read where they were written down.
  fs::path fullPath = canonicalOf(list);
  std::string fullText = held.back().contents();
  if (const auto ref = decodeReference(fullText, list.parent_path())) {
    File full = takeList(ref->full, table);
    if (!full.isOpen()) {
      dropDone(); // the set never got its records down, or was written whole
      return;
    }
    fullText = full.contents();
    if (digestOf(fullText) != ref->digest) {
      dropDone(); // another set's list took that name since
      return;
    }
    fullPath = ref->full;
    done.push_back(fullPath);
    held.push_back(std::move(full));
  }
  const auto found = decode(fullText, fullPath.parent_path());
  bool whole = found.has_value();
  if (whole) {
    const fs::path self = canonicalOf(list);
    const std::string digest = digestOf(fullText);
    for (const auto& t : found->tables) {
      const fs::path other = canonicalOf(listOf(t.path));
      if (other == fullPath || other == self) continue;
      File f = takeList(other, t.path);
      if (!f.isOpen()) {
        whole = false;
        continue;
      }
      const auto ref = decodeReference(f.contents(), other.parent_path());
      // A list of another set (never while this one stands, but a list is
      // only ever removed by the run or the station it belongs to).
      if (!ref || ref->full != fullPath || ref->digest != digest) {
        whole = false;
        continue;
      }
      done.push_back(other);
      held.push_back(std::move(f));
    }
  }
  if (whole) rewrite(*found);
  dropDone();
}

} // namespace dbf
