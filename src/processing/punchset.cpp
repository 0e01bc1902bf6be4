#include "processing/punchset.h"

#include "datastore/personnel.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "processing/parallel.h"
#include "schedules/schedule.h"

#include <algorithm>
#include <numeric>


namespace fs = std::filesystem;

namespace processing {

std::string leftChars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < n; ++count) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(s.substr(0, i));
}

namespace {

// A shared table read at once: under its lock nobody changes it meanwhile,
// and no step has to look for changes made by others.
struct ReadLock {
  dbf::Table& t;
  bool held;
  explicit ReadLock(dbf::Table& table) : t(table), held(table.lockAppend()) {}
  ~ReadLock() {
    if (held) t.unlockAppend();
  }
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;
};

constexpr std::size_t kCodeWidth = 8; // CODPERSON

// The characters of a UTF-8 text.
std::size_t chars(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Attaches the index a read is narrowed by; false when there is none, or
// when the file is not an index of this table, which is then read whole.
bool useIndex(dbf::Table& t, const std::optional<fs::path>& index) {
  if (!index) return false;
  try {
    t.setIndexes({*index});
    return true;
  } catch (const dbf::Error& e) {
    if (e.kind() != dbf::ErrorKind::BadFile) throw;
    return false;
  }
}

// Codes compare as the program's text (UTF-8), which is their stored
// (Windows-1252) order as long as they are plain ASCII.
bool codeLess(std::string_view a, std::string_view b) {
  const auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(a) && ascii(b)) return a < b;
  return dbf::cp1252::toUtf8(a) < dbf::cp1252::toUtf8(b);
}

// Person, date and time order; equal keys keep their order (the file's,
// as in the index).
void sortPunches(PunchSet& set) {
  auto& punches = set.punches;
  const auto before = [&](const Punch& a, const Punch& b) {
    const std::string_view ca = set.code(a), cb = set.code(b);
    if (ca != cb) return codeLess(ca, cb);
    if (a.fecha != b.fecha) return a.fecha < b.fecha;
    return set.hora(a) < set.hora(b);
  };
  // Read through the index they come sorted: the check is shared out.
  constexpr std::size_t chunk = 1 << 16;
  const std::size_t chunks = (punches.size() + chunk - 1) / chunk;
  std::vector<char> sorted(chunks, 0);
  forEachInParallel(chunks, [&](std::size_t c) {
    const auto from = punches.begin() + static_cast<std::ptrdiff_t>(c * chunk);
    // Each piece with the first punch of the next one.
    const auto to = punches.begin() + static_cast<std::ptrdiff_t>(std::min(punches.size(), (c + 1) * chunk + 1));
    sorted[c] = std::is_sorted(from, to, before) ? 1 : 0;
  });
  if (std::all_of(sorted.begin(), sorted.end(), [](char s) { return s != 0; })) return;
  std::stable_sort(punches.begin(), punches.end(), before);
}

// Whether a stored record is a punch of the set: whether the read wants it.
bool wanted(const dbf::RecordView& r, const PunchColumns& c, const Keep& keep) {
  return !r.stored().empty() && r.stored()[0] != '*' && r.trimmed(c.control) != "XX" && keep(r, c);
}

// Every punch of a (small) table that `keep` takes, in person, date and
// time order.
PunchSet readAllPunches(const fs::path& file, const Keep& keep) {
  PunchSet set;
  dbf::Table t = dbf::Table::open(file, dbf::shared());
  set.describe(t.fields(), static_cast<std::size_t>(t.recordLength()), t.path());
  const PunchColumns& c = set.columns();
  const ReadLock lock(t);
  std::string kept;
  t.scan(1, t.recCount(), [&](std::uint32_t n, std::string_view stored) {
    const dbf::RecordView r(set.fields(), stored);
    if (!wanted(r, c, keep)) return;
    set.punches.push_back({static_cast<std::uint32_t>(set.punches.size()), n, r.date(c.fecha).value_or(dbf::Date())});
    kept += stored;
  });
  std::copy(kept.begin(), kept.end(), set.makeRoom(set.punches.size()));
  sortPunches(set);
  return set;
}

} // namespace

PunchColumns::PunchColumns(const std::vector<dbf::Field>& fields, const fs::path& table) {
  const auto f = [&](const char* name) { return dbf::findField(fields, name); };
  code = f("CODPERSONA"), fecha = f("FECHA"), hora = f("HORA"), estado = f("ESTADO"), control = f("CONTROL"),
  codsoc = f("CODSOC"), empresa = f("AEMPRESA"), grupo = f("AGRUPO"), tipo = f("TIPO"), tareo = f("TAREO"),
  tordenac = f("TORDENAC"), tipomarca = f("TIPOMARCA");
  for (int i : {code, fecha, hora})
    if (i < 0)
      throw dbf::Error(dbf::ErrorKind::BadFile, table.string(), "La tabla " + table.string() + " no es de marcaciones");
}

void PunchSet::describe(const std::vector<dbf::Field>& fields, std::size_t recordLength, const fs::path& table) {
  fields_ = fields;
  length_ = recordLength;
  columns_.emplace(fields_, table);
}

char* PunchSet::makeRoom(std::size_t records) {
  store_ = dbf::ByteBlock(records * length_);
  return store_.data();
}

Persons readPersons(const fs::path& work) {
  Persons out;
  for (auto& [code, p] : datastore::readPersonnel(work)) {
    if (p.deleted) continue;
    // Punches and rosters name their person by the code as stored, padded to
    // the code's width.
    std::string stored = code;
    stored.append(kCodeWidth - std::min(kCodeWidth, chars(stored)), ' ');
    out.emplace_hint(out.end(), std::move(stored),
                     Person{std::move(p.dni), leftChars(p.name, 30), std::move(p.option), std::move(p.schedule)});
  }
  return out;
}

Schedules readSchedules(const fs::path& work) {
  Schedules out;
  for (auto& s : schedules::loadSchedules(work)) out.emplace(s.code, std::move(s));
  return out;
}

void Rosters::add(std::string_view person, long day, const std::array<std::string_view, 6>& fields) {
  // Persons come one after another: a person's rows mostly follow each other.
  if (persons_.empty() || persons_.back() != person) persons_.emplace_back(person);
  Row r;
  r.person = static_cast<std::uint32_t>(persons_.size() - 1);
  r.day = static_cast<std::int32_t>(day);
  r.text = static_cast<std::uint32_t>(texts_.size());
  for (std::size_t f = 0; f < 6; ++f) {
    const std::string_view v = fields[f].substr(0, 255);
    r.lengths[f] = static_cast<std::uint8_t>(v.size());
    texts_ += v;
  }
  rows_.push_back(r);
}

void Rosters::seal() {
  // Each person once, in code order; the rows by person, then date, then
  // as added.
  std::vector<std::string> names = persons_;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (auto& r : rows_) {
    const auto at = std::lower_bound(names.begin(), names.end(), persons_[r.person]);
    r.person = static_cast<std::uint32_t>(at - names.begin());
  }
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const Row& a, const Row& b) { return a.person != b.person ? a.person < b.person : a.day < b.day; });
  // Of two rows with one key, the one added last.
  std::vector<Row> kept;
  kept.reserve(rows_.size());
  for (const auto& r : rows_) {
    if (!kept.empty() && kept.back().person == r.person && kept.back().day == r.day)
      kept.back() = r;
    else
      kept.push_back(r);
  }
  rows_ = std::move(kept);
  persons_ = std::move(names);
  ranges_.assign(persons_.size(), {0, 0});
  for (std::size_t i = 0; i < rows_.size();) {
    std::size_t j = i;
    while (j < rows_.size() && rows_[j].person == rows_[i].person) ++j;
    ranges_[rows_[i].person] = {i, j};
    i = j;
  }
}

void Rosters::merge(Rosters&& other) {
  if (other.rows_.empty()) return;
  for (const auto& r : other.rows_) {
    std::array<std::string_view, 6> fields;
    std::size_t at = r.text;
    for (std::size_t f = 0; f < 6; ++f) {
      fields[f] = std::string_view(other.texts_).substr(at, r.lengths[f]);
      at += r.lengths[f];
    }
    add(other.persons_[r.person], r.day, fields);
  }
  seal();
}

Rosters::Person Rosters::of(std::string_view person) const {
  Person p;
  p.rosters_ = this;
  const auto at = std::lower_bound(persons_.begin(), persons_.end(), person);
  if (at != persons_.end() && *at == person) {
    const auto [b, e] = ranges_[static_cast<std::size_t>(at - persons_.begin())];
    p.begin_ = b;
    p.end_ = e;
  }
  return p;
}

std::optional<std::size_t> Rosters::Person::find(long day) const {
  if (!rosters_) return std::nullopt;
  const auto& rows = rosters_->rows_;
  const auto b = rows.begin() + static_cast<std::ptrdiff_t>(begin_), e = rows.begin() + static_cast<std::ptrdiff_t>(end_);
  const auto at = std::lower_bound(b, e, day, [](const Row& r, long d) { return r.day < d; });
  if (at == e || at->day != day) return std::nullopt;
  return static_cast<std::size_t>(at - rows.begin());
}

std::string_view Rosters::Person::text(std::size_t row, int field) const {
  const Row& r = rosters_->rows_[row];
  std::size_t at = r.text;
  for (int f = 0; f < field; ++f) at += r.lengths[static_cast<std::size_t>(f)];
  return std::string_view(rosters_->texts_).substr(at, r.lengths[static_cast<std::size_t>(field)]);
}

std::optional<datastore::RosterRow> Rosters::Person::row(long day) const {
  const auto at = find(day);
  if (!at) return std::nullopt;
  return datastore::RosterRow{std::string(text(*at, 0)), std::string(text(*at, 1)), std::string(text(*at, 2)),
                              std::string(text(*at, 3)), std::string(text(*at, 4)), std::string(text(*at, 5))};
}

std::optional<std::string_view> Rosters::Person::hours(long day) const {
  const auto at = find(day);
  if (!at) return std::nullopt;
  return text(*at, 5);
}

std::optional<std::array<std::string, 3>> Rosters::Person::expected(long day) const {
  const auto at = find(day);
  if (!at) return std::nullopt;
  return std::array<std::string, 3>{std::string(text(*at, 1)), std::string(text(*at, 4)), std::string(text(*at, 5))};
}

Rosters readRosters(const fs::path& file, const std::string& alias, const fs::path& index,
                    const std::vector<std::string>& codes, dbf::Date first, dbf::Date last) {
  Rosters out;
  if (!dbf::findExisting(file)) return out;
  dbf::Table t = dbf::Table::open(file, dbf::shared(alias));
  const std::vector<dbf::Field> fields = t.fields();
  const auto f = [&](const char* name) { return dbf::findField(fields, name); };
  const int code = f("CODPERSON"), fecha = f("FECHA"), horario = f("HORARIO"), ing1 = f("ING1"), sal1 = f("SAL1"),
            ing2 = f("ING2"), sal2 = f("SAL2"), horas = f("HORAS");
  const ReadLock lock(t);
  const auto add = [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(fields, stored);
    if (stored.empty() || r.deleted()) return;
    const auto d = r.date(fecha);
    if (!d || d->empty()) return;
    const auto trim = [&](int field) { return dbf::trimmedView(r.field(field)); };
    out.add(r.text(code), d->days(), {trim(horario), trim(ing1), trim(sal1), trim(ing2), trim(sal2), trim(horas)});
  };
  if (first.empty() || last.empty() || !useIndex(t, dbf::findExisting(index))) {
    t.scan(1, t.recCount(), add);
    out.seal();
    return out;
  }
  // The keys say which rows are the persons' days; the rows are read in
  // file order.
  const std::string from = first.dtos(), until = last.addDays(1).dtos();
  std::vector<dbf::Table::KeyBounds> ranges;
  for (const auto& c : codes)
    if (const auto key = dbf::cp1252::fromUtf8(c)) ranges.push_back({*key + from, *key + until});
  std::vector<std::uint32_t> recnos = t.keyRanges(ranges);
  std::sort(recnos.begin(), recnos.end());
  if (recnos.empty()) return out;
  if (static_cast<std::size_t>(recnos.back() - recnos.front()) < 4 * recnos.size()) {
    std::size_t next = 0;
    t.scan(recnos.front(), recnos.back(), [&](std::uint32_t n, std::string_view record) {
      if (next < recnos.size() && n == recnos[next]) {
        ++next;
        add(n, record);
      }
    });
  } else {
    for (std::uint32_t n : recnos) t.scan(n, n, add);
  }
  out.seal();
  return out;
}

PunchSet readGeneratedPunches(const fs::path& work) {
  return readAllPunches(dbf::tableFile(work, "fasiste"), [](const dbf::RecordView&, const PunchColumns&) { return true; });
}

PunchSet readPersonPunches(const fs::path& work, const std::string& code, dbf::Date first, dbf::Date last,
                           const Keep& keep) {
  const fs::path table = dbf::tableFile(work, "asiste");
  const auto inPeriod = [&](const dbf::RecordView& r, const PunchColumns& c) {
    const auto d = r.date(c.fecha);
    return r.text(c.code) == code && d && !d->empty() && *d >= first && *d <= last && keep(r, c);
  };
  const auto index = dbf::findExisting(work / "iasiscod.ntx");
  const auto key = dbf::cp1252::fromUtf8(code);
  if (!index || !key) return readAllPunches(table, inPeriod);
  PunchSet set;
  dbf::OpenOptions o = dbf::shared("asiste");
  o.readOnly = true;
  dbf::Table t = dbf::Table::open(table, o);
  set.describe(t.fields(), static_cast<std::size_t>(t.recordLength()), t.path());
  const PunchColumns& c = set.columns();
  if (!useIndex(t, index)) return readAllPunches(table, inPeriod);
  std::string low = *key;
  low.resize(static_cast<std::size_t>(t.fields()[static_cast<std::size_t>(c.code)].width), ' ');
  std::vector<std::uint32_t> recnos = t.keyRange(low + first.dtos(), low + last.dtos());
  std::sort(recnos.begin(), recnos.end());
  std::string kept;
  std::vector<Punch> punches;
  for (const std::uint32_t n : recnos)
    t.scan(n, n, [&](std::uint32_t at, std::string_view stored) {
      const dbf::RecordView r(set.fields(), stored);
      // The key may be older than the record another station rewrote: the
      // record itself decides.
      if (!wanted(r, c, inPeriod)) return;
      punches.push_back({static_cast<std::uint32_t>(punches.size()), at, r.date(c.fecha).value_or(dbf::Date())});
      kept += stored;
    });
  std::copy(kept.begin(), kept.end(), set.makeRoom(punches.size()));
  set.punches.assign(punches.begin(), punches.end());
  sortPunches(set);
  return set;
}

PunchSet readPeriodPunches(const fs::path& work, dbf::Date first, dbf::Date last, const Keep& keep,
                           const std::vector<std::string>& personCodes) {
  const fs::path table = dbf::tableFile(work, "asiste");
  const auto index = dbf::findExisting(work / "iasiscod.ntx");
  const auto inPeriod = [&](const dbf::RecordView& r, const PunchColumns& c) {
    const auto d = r.date(c.fecha);
    return d && !d->empty() && *d >= first && *d <= last && keep(r, c);
  };
  if (!index) return readAllPunches(table, inPeriod);
  PunchSet set;
  dbf::Table t = dbf::Table::open(table, dbf::shared("asiste"));
  set.describe(t.fields(), static_cast<std::size_t>(t.recordLength()), t.path());
  const PunchColumns& c = set.columns();
  const ReadLock lock(t);
  if (!useIndex(t, index)) return readAllPunches(table, inPeriod);

  // The keys alone say which records are the period's: one part of the
  // persons' codes after another, each person from the first day of the
  // period to the last. The records are then read in the order they lie in
  // the file.
  const auto width = static_cast<std::size_t>(t.fields()[static_cast<std::size_t>(c.code)].width);
  std::vector<std::string> bounds{std::string()}; // where each part starts
  {
    constexpr std::size_t parts = 16;
    const std::size_t step = std::max<std::size_t>(1, personCodes.size() / parts);
    for (std::size_t i = step; i < personCodes.size(); i += step) {
      auto key = dbf::cp1252::fromUtf8(personCodes[i]);
      if (!key) continue;
      key->resize(width, ' ');
      if (*key > bounds.back()) bounds.push_back(std::move(*key));
    }
  }
  std::vector<std::vector<std::uint32_t>> partKeys(bounds.size());
  const std::string from = first.dtos(), to = last.dtos();
  forEachInParallel(bounds.size(), [&](std::size_t part) {
    // Each part reads the index through a work area of its own; the table
    // stays locked by ours meanwhile.
    dbf::OpenOptions o = dbf::shared("asiste");
    o.readOnly = true;
    dbf::Table reader = dbf::Table::open(table, o);
    reader.setIndexes({*index});
    const std::string hi = part + 1 < bounds.size() ? bounds[part + 1] : std::string();
    std::vector<dbf::Table::KeyBounds> ranges;
    for (const auto& code : reader.keyPrefixes(width, bounds[part], hi)) ranges.push_back({code + from, code + to});
    partKeys[part] = reader.keyRanges(ranges);
  });
  dbf::PageVector<std::uint32_t> recnos;
  {
    std::size_t total = 0;
    for (const auto& k : partKeys) total += k.size();
    recnos.reserve(total);
    for (const auto& k : partKeys) recnos.insert(recnos.end(), k.begin(), k.end());
  }
  if (recnos.empty()) return set;
  // Each key's record as stored, deletion mark first: `at` says where in
  // the store.
  const std::size_t length = set.recordLength();
  const auto [low, high] = std::minmax_element(recnos.begin(), recnos.end());
  const std::uint32_t front = *low, back = *high;
  dbf::PageVector<std::uint32_t> at(recnos.size());
  if (static_cast<std::size_t>(back - front) < 4 * recnos.size()) {
    // Close together, as a period's downloads are: read in one piece,
    // in parts side by side.
    t.readRecords(front, back, set.makeRoom(t.recordsBetween(front, back)));
    for (std::size_t i = 0; i < recnos.size(); ++i) at[i] = recnos[i] - front;
  } else {
    dbf::PageVector<std::pair<std::uint32_t, std::uint32_t>> byFile(recnos.size()); // recno, place
    for (std::size_t i = 0; i < recnos.size(); ++i) byFile[i] = {recnos[i], static_cast<std::uint32_t>(i)};
    std::sort(byFile.begin(), byFile.end());
    char* store = set.makeRoom(recnos.size());
    std::uint32_t next = 0;
    for (const auto& [n, place] : byFile)
      t.scan(n, n, [&, p = place](std::uint32_t, std::string_view record) {
        std::copy(record.begin(), record.end(), store + static_cast<std::size_t>(next) * length);
        at[p] = next++;
      });
  }
  // The punches are made in key order, in parts side by side: reading the
  // fields is the bulk of the work, and each punch is apart.
  constexpr std::size_t chunk = 4096;
  set.punches.resize(recnos.size());
  dbf::PageVector<char> kept(recnos.size(), 0);
  forEachInParallel((recnos.size() + chunk - 1) / chunk, [&](std::size_t part) {
    for (std::size_t i = part * chunk; i < std::min(recnos.size(), (part + 1) * chunk); ++i) {
      const dbf::RecordView r(set.fields(), set.stored(at[i]));
      if (!wanted(r, c, keep)) continue;
      set.punches[i] = {at[i], recnos[i], r.date(c.fecha).value_or(dbf::Date())};
      kept[i] = 1;
    }
  });
  // The punches the read does not want leave no gap.
  std::size_t next = 0;
  for (std::size_t i = 0; i < set.punches.size(); ++i)
    if (kept[i]) set.punches[next++] = set.punches[i];
  set.punches.resize(next);
  sortPunches(set);
  return set;
}

std::vector<std::span<const Punch>> punchesByPerson(const PunchSet& set) {
  std::vector<std::span<const Punch>> out;
  const auto& all = set.punches;
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && set.code(all[j]) == set.code(all[i])) ++j;
    out.emplace_back(all.data() + i, j - i);
    i = j;
  }
  return out;
}

} // namespace processing
