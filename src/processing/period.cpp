#include "processing/period.h"

#include "datastore/holidays.h"
#include "datastore/schema.h"
#include "datastore/shiftdays.h"
#include "datastore/timerules.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/file.h"
#include "dbf/ntx.h"
#include "dbf/paths.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "schedules/rosters.h"
#include "schedules/schedule.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace processing {

namespace {

using dbf::trimmed;

std::string left(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

// Runs work(i) for every i below n on the machine's cores. Persons are
// apart from each other, so their steps need no order. The progress is
// told from the caller's thread (which may paint with it); the first
// failure, of a worker or of the progress, stops the rest and is thrown.
template <class Work, class Tell> void forEachPerson(std::size_t n, const Work& work, const Tell& tell) {
  std::atomic<std::size_t> next{0}, finished{0};
  std::exception_ptr failure;
  std::mutex mutex; // guards failure, and the wake-up when the last worker ends
  std::condition_variable ended;
  const auto stop = [&](std::exception_ptr e) {
    const std::lock_guard lock(mutex);
    if (!failure) failure = e;
    next = n;
  };
  const auto count = static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(n, std::min(std::thread::hardware_concurrency(), 16u))));
  unsigned active = count;
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < count; ++w)
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < n; i = next++) {
        try {
          work(i);
        } catch (...) {
          stop(std::current_exception());
        }
        ++finished;
      }
      const std::lock_guard lock(mutex);
      if (--active == 0) ended.notify_one();
    });
  for (;;) {
    try {
      tell(finished.load(), n);
    } catch (...) {
      stop(std::current_exception());
    }
    std::unique_lock lock(mutex);
    if (ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return active == 0; })) break;
  }
  for (auto& t : workers) t.join();
  if (failure) std::rethrow_exception(failure);
  tell(n, n);
}

// The first n characters of a UTF-8 text (a character never cut in two).
std::string leftChars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < n; ++count) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(s.substr(0, i));
}

std::string text(const dbf::Table& t, std::string_view field) { return trimmed(t.text(field)); }

struct Person {
  std::string dni, name, option, schedule;
};

// A punch of the period's set: what orders it and where its stored bytes
// are. Its other fields are read by the worker that takes its person.
struct Punch {
  std::uint32_t recno = 0;   // in the table it was read from
  std::string code;          // CODPERSONA as stored (8 characters)
  dbf::Date fecha;
  std::string hora;          // as stored
  std::size_t record = 0; // where its stored bytes start in the set's record store
};

// The rest of a punch's fields, as one person's steps need them.
struct PunchDetail {
  std::string estado, control, codsoc, empresa, grupo;
};

// A shift-day row of `bppasist`.
struct ShiftRow {
  std::string code, codsoc, horario, estado, opcion, empresa, grupo, dia;
  dbf::Date fechain;
  std::array<std::string, 10> marks;
};

// Calls the progress function when the share moves.
class Meter {
public:
  explicit Meter(const Progress& p) : p_(p) {}
  void at(std::size_t done, std::size_t total) {
    if (!p_) return;
    const int v = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (v != last_) p_(last_ = v);
  }

private:
  const Progress& p_;
  int last_ = -1;
};

// A shared table read at once: under its lock nobody changes it meanwhile,
// and no step has to look for changes made by others.
struct ReadLock {
  dbf::Table& t;
  bool held;
  explicit ReadLock(dbf::Table& table) : t(table), held(table.lockAppend()) {}
  ~ReadLock() {
    if (held) t.unlockAppend();
  }
};

std::map<std::string, Person> readPersons(const fs::path& work) {
  std::map<std::string, Person> out;
  dbf::Table t = dbf::Table::open(dbf::tableFile(work, "personal"), dbf::shared());
  const ReadLock lock(t);
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    if (t.deleted()) continue;
    out.emplace(t.text("CODPERSON"), Person{text(t, "DNIPERSON"), leftChars(text(t, "NOMPERSON"), 30),
                                            text(t, "GPOPCIONAL"), text(t, "HORARIO")});
  }
  return out;
}

std::map<std::string, schedules::Schedule> readSchedules(const fs::path& work) {
  std::map<std::string, schedules::Schedule> out;
  for (auto& s : schedules::loadSchedules(work)) out.emplace(s.code, std::move(s));
  return out;
}

using RosterMap = std::map<std::pair<std::string, long>, datastore::RosterRow>;

// Roster rows by person (as stored) and date, of the given persons from
// `first` to the day after `last` (a night's roster may cross into it); all
// rows when no index can narrow the read.
RosterMap readRosters(const fs::path& file, const fs::path& index, const std::vector<std::string>& codes,
                      dbf::Date first, dbf::Date last) {
  RosterMap out;
  if (!dbf::findExisting(file)) return out;
  dbf::Table t = dbf::Table::open(file, dbf::shared());
  const std::vector<dbf::Field> fields = t.fields();
  const auto at = [&](std::string_view record, const char* name) -> std::string_view {
    const int i = dbf::findField(fields, name);
    if (i < 0) return {};
    const dbf::Field& fd = fields[static_cast<std::size_t>(i)];
    return record.substr(static_cast<std::size_t>(fd.offset), static_cast<std::size_t>(fd.width));
  };
  const ReadLock lock(t);
  const auto add = [&](std::uint32_t, std::string_view record) {
    if (record.empty() || record[0] == '*') return;
    const auto d = dbf::Date::fromDtos(at(record, "FECHA"));
    if (!d || d->empty()) return;
    out[{dbf::cp1252::toUtf8(at(record, "CODPERSON")), d->days()}] = {
        trimmed(at(record, "HORARIO")), trimmed(at(record, "ING1")), trimmed(at(record, "SAL1")),
        trimmed(at(record, "ING2")),    trimmed(at(record, "SAL2")), trimmed(at(record, "HORAS"))};
  };
  const auto ntx = dbf::findExisting(index);
  if (!ntx || first.empty() || last.empty()) {
    t.scan(1, t.recCount(), add);
    return out;
  }
  // The keys say which rows are the persons' days; the rows are read in
  // file order.
  std::vector<std::uint32_t> recnos;
  {
    dbf::NtxFile ix(*ntx, /*writable=*/false);
    const std::string from = first.dtos(), until = last.addDays(1).dtos();
    dbf::NtxFile::Cursor c;
    for (const auto& code : codes) {
      const auto key = dbf::cp1252::fromUtf8(code);
      if (!key) continue;
      for (bool in = ix.lowerBound(*key + from, 0, c); in; in = ix.next(c)) {
        const std::string_view k = ix.key(c);
        if (k.substr(0, key->size()) != *key || k.substr(key->size(), 8) > until) break;
        recnos.push_back(ix.recno(c));
      }
    }
  }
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
  return out;
}

datastore::ShiftSchedule shiftScheduleOf(const schedules::Schedule& s) {
  datastore::ShiftSchedule out;
  out.thorario = s.type == 'V' ? "V" : "N";
  out.corteds = s.cutOff;
  out.ingreso1 = s.general.entry;
  out.salida1 = s.general.mealOut;
  out.ingreso3 = s.general.mealIn;
  out.salida3 = s.general.exit;
  for (std::size_t d = 0; d < 7; ++d) {
    // Sunday first here, Monday first in the schedule.
    const auto& w = s.week[(d + 6) % 7];
    out.days[d] = {w.entry, w.mealOut, w.mealIn, w.exit};
  }
  return out;
}

// The punch table's fields, found once, and read straight from a stored
// record (the deletion mark first, as Table::scan gives it).
struct PunchFields {
  int code, fecha, hora, estado, control, codsoc, empresa, grupo, tipo, tareo, tordenac, tipomarca;
  std::vector<dbf::Field> fields;
  explicit PunchFields(const dbf::Table& t)
      : code(t.fieldIndex("CODPERSONA")), fecha(t.fieldIndex("FECHA")), hora(t.fieldIndex("HORA")),
        estado(t.fieldIndex("ESTADO")), control(t.fieldIndex("CONTROL")), codsoc(t.fieldIndex("CODSOC")),
        empresa(t.fieldIndex("AEMPRESA")), grupo(t.fieldIndex("AGRUPO")), tipo(t.fieldIndex("TIPO")),
        tareo(t.fieldIndex("TAREO")), tordenac(t.fieldIndex("TORDENAC")), tipomarca(t.fieldIndex("TIPOMARCA")),
        fields(t.fields()) {
    for (int f : {code, fecha, hora})
      if (f < 0) throw dbf::Error(dbf::ErrorKind::BadFile, t.path().string(), "La tabla " + t.path().string() + " no es de marcaciones");
  }
  // A field of a stored record; nothing for a field the table lacks.
  std::string_view at(std::string_view record, int f) const {
    if (f < 0) return {};
    const dbf::Field& fd = fields[static_cast<std::size_t>(f)];
    return record.substr(static_cast<std::size_t>(fd.offset), static_cast<std::size_t>(fd.width));
  }
  std::string trim(std::string_view record, int f) const { return trimmed(at(record, f)); }
};

// The stored bytes of every punch of a set, one record after the other: one
// block instead of a small allocation per punch.
struct RecordStore {
  std::string bytes;
  std::size_t length = 0; // of a stored record, without its deletion mark
  std::optional<PunchFields> columns; // of the table they were read from

  void describe(const dbf::Table& t) {
    columns.emplace(t);
    length = static_cast<std::size_t>(t.recordLength() - 1);
  }
};

// Whether a stored record is a punch of the set: whether the read wants it.
using Keep = std::function<bool(std::string_view record, const PunchFields&)>;

bool wanted(std::string_view record, const PunchFields& f, const Keep& keep) {
  return !record.empty() && record[0] != '*' && f.trim(record, f.control) != "XX" && keep(record, f);
}

// Takes the record's field bytes; its fields are read later (parsePunch),
// where the work can be shared out.
Punch punchOf(std::uint32_t recno, std::string_view record, RecordStore& store) {
  Punch p;
  p.recno = recno;
  p.record = store.bytes.size();
  store.bytes += record.substr(1);
  return p;
}

// A stored record of the set, without its deletion mark.
std::string_view storedRecord(const RecordStore& store, const Punch& p) {
  return std::string_view(store.bytes).substr(p.record, store.length);
}

// A field of a stored record of the set; nothing for a field the table lacks.
std::string_view storedField(const RecordStore& store, std::string_view rec, int i) {
  if (i < 0) return {};
  const dbf::Field& fd = store.columns->fields[static_cast<std::size_t>(i)];
  // Offsets count the deletion mark, which the stored record leaves out.
  return rec.substr(static_cast<std::size_t>(fd.offset - 1), static_cast<std::size_t>(fd.width));
}

void parsePunch(Punch& p, const RecordStore& store, const PunchFields& f) {
  const std::string_view rec = std::string_view(store.bytes).substr(p.record);
  p.code = dbf::cp1252::toUtf8(storedField(store, rec, f.code));
  p.fecha = dbf::Date::fromDtos(storedField(store, rec, f.fecha)).value_or(dbf::Date());
  p.hora = std::string(storedField(store, rec, f.hora));
}

datastore::ShiftPunch shiftPunchOf(const Punch& p, const RecordStore& store, const PunchFields& f) {
  const std::string_view rec = std::string_view(store.bytes).substr(p.record);
  return {p.fecha, trimmed(p.hora), trimmed(storedField(store, rec, f.tipo)), std::string(storedField(store, rec, f.tareo)),
          static_cast<int>(datastore::textValue(storedField(store, rec, f.tordenac)))};
}

PunchDetail detailOf(const Punch& p, const RecordStore& store, const PunchFields& f) {
  const std::string_view rec = std::string_view(store.bytes).substr(p.record);
  return {trimmed(storedField(store, rec, f.estado)), trimmed(storedField(store, rec, f.control)),
          dbf::cp1252::toUtf8(trimmed(storedField(store, rec, f.codsoc))), trimmed(storedField(store, rec, f.empresa)),
          trimmed(storedField(store, rec, f.grupo))};
}

void sortPunches(std::vector<Punch>& set) {
  const auto before = [](const Punch& a, const Punch& b) {
    if (a.code != b.code) return a.code < b.code;
    if (a.fecha != b.fecha) return a.fecha < b.fecha;
    return a.hora < b.hora;
  };
  if (std::is_sorted(set.begin(), set.end(), before)) return;
  // Punches are large: their positions are sorted, then each is moved once.
  std::vector<std::size_t> order(set.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return before(set[a], set[b]); });
  std::vector<Punch> sorted;
  sorted.reserve(set.size());
  for (std::size_t i : order) sorted.push_back(std::move(set[i]));
  set = std::move(sorted);
}

// Every punch of a (small) table that `keep` wants, in person, date and
// time order.
std::vector<Punch> readAllPunches(const fs::path& file, const Keep& keep, RecordStore& store) {
  std::vector<Punch> out;
  dbf::Table t = dbf::Table::open(file, dbf::shared());
  store.describe(t);
  const PunchFields& f = *store.columns;
  const ReadLock lock(t);
  t.scan(1, t.recCount(), [&](std::uint32_t n, std::string_view record) {
    if (wanted(record, f, keep)) out.push_back(punchOf(n, record, store));
  });
  for (auto& p : out) parsePunch(p, store, f);
  sortPunches(out);
  return out;
}

// The record numbers of the period's keys from `lo` up to (not including)
// `hi`, in key order: one person code after another, each from the first
// day of the period to the last. An empty bound is open.
std::vector<std::uint32_t> periodKeys(const fs::path& index, std::size_t width, const std::string& from,
                                      const std::string& to, const std::string& lo, const std::string& hi) {
  std::vector<std::uint32_t> recnos;
  dbf::NtxFile ix(index, /*writable=*/false);
  dbf::NtxFile::Cursor c;
  bool more = lo.empty() ? ix.first(c) : ix.lowerBound(lo, 0, c);
  while (more) {
    const std::string code(ix.key(c).substr(0, width));
    if (!hi.empty() && code >= hi) break;
    for (bool in = ix.lowerBound(code + from, 0, c); in; in = ix.next(c)) {
      const std::string_view key = ix.key(c);
      if (key.substr(0, width) != code || key.substr(width, 8) > to) break;
      recnos.push_back(ix.recno(c));
    }
    // On to the next person's first key: past every date this one can have.
    more = ix.lowerBound(code + "~", 0, c);
  }
  return recnos;
}

// The punches of the period, read by index range person by person, so that
// the years of punches before and after the period are never read. The
// persons on file split the codes into parts walked side by side (a code
// not on file is still in one of them).
std::vector<Punch> readPeriodPunches(const fs::path& work, dbf::Date first, dbf::Date last, const Keep& keep,
                                     const std::vector<std::string>& personCodes, RecordStore& store) {
  const fs::path table = dbf::tableFile(work, "asiste");
  const auto index = dbf::findExisting(work / "iasiscod.ntx");
  if (!index) return readAllPunches(table, [&](std::string_view record, const PunchFields& f) {
    const auto d = dbf::Date::fromDtos(f.at(record, f.fecha));
    return d && !d->empty() && *d >= first && *d <= last && keep(record, f);
  }, store);
  std::vector<Punch> out;
  dbf::Table t = dbf::Table::open(table, dbf::shared("asiste"));
  store.describe(t);
  const PunchFields& f = *store.columns;
  const ReadLock lock(t);
  // The keys alone say which records are the period's: the records are
  // then read in the order they lie in the file.
  const auto width = static_cast<std::size_t>(t.fields()[static_cast<std::size_t>(f.code)].width);
  std::vector<std::string> bounds{std::string()}; // where each part starts
  {
    constexpr std::size_t parts = 32;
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
  forEachPerson(
      bounds.size(),
      [&](std::size_t part) {
        partKeys[part] = periodKeys(*index, width, from, to, bounds[part],
                                    part + 1 < bounds.size() ? bounds[part + 1] : std::string());
      },
      [](std::size_t, std::size_t) {});
  std::vector<std::uint32_t> recnos;
  {
    std::size_t total = 0;
    for (const auto& k : partKeys) total += k.size();
    recnos.reserve(total);
    for (const auto& k : partKeys) recnos.insert(recnos.end(), k.begin(), k.end());
  }
  if (recnos.empty()) return out;
  // Each key's record as stored, deletion mark first.
  const std::size_t length = static_cast<std::size_t>(t.recordLength());
  const auto [low, high] = std::minmax_element(recnos.begin(), recnos.end());
  const std::uint32_t front = *low, back = *high;
  std::vector<std::size_t> at(recnos.size());
  if (static_cast<std::size_t>(back - front) < 4 * recnos.size()) {
    // Close together, as a period's downloads are: read in one piece.
    t.readRecords(front, back, store.bytes);
    for (std::size_t i = 0; i < recnos.size(); ++i) at[i] = static_cast<std::size_t>(recnos[i] - front) * length;
  } else {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byFile(recnos.size()); // recno, place
    for (std::size_t i = 0; i < recnos.size(); ++i) byFile[i] = {recnos[i], static_cast<std::uint32_t>(i)};
    std::sort(byFile.begin(), byFile.end());
    store.bytes.clear();
    store.bytes.reserve(recnos.size() * length);
    for (const auto& [n, place] : byFile)
      t.scan(n, n, [&, p = place](std::uint32_t, std::string_view record) {
        at[p] = store.bytes.size();
        store.bytes += record;
      });
  }
  // The punches are made in key order, in parts side by side: reading the
  // fields is the bulk of the work, and each punch is apart.
  const std::string_view bytes = store.bytes;
  constexpr std::size_t chunk = 4096;
  out.resize(recnos.size());
  std::vector<char> kept(recnos.size(), 0);
  forEachPerson(
      (recnos.size() + chunk - 1) / chunk,
      [&](std::size_t c) {
        for (std::size_t i = c * chunk; i < std::min(recnos.size(), (c + 1) * chunk); ++i) {
          const std::string_view record = bytes.substr(at[i], length);
          if (!wanted(record, f, keep)) continue;
          Punch& p = out[i];
          p.recno = recnos[i];
          p.record = at[i] + 1; // past the deletion mark
          parsePunch(p, store, f);
          kept[i] = 1;
        }
      },
      [](std::size_t, std::size_t) {});
  // The punches the read does not want leave no gap.
  std::size_t next = 0;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (kept[i]) {
      if (i != next) out[next] = std::move(out[i]);
      ++next;
    }
  out.resize(next);
  // Person, date and time order; equal keys keep their file order, as in
  // the index.
  sortPunches(out);
  return out;
}

// A result table built aside and put in place of the old one at the end of
// a run, with its index when it has one.
class Result {
public:
  Result(fs::path folder, std::string file, std::string alias, std::vector<dbf::FieldDef> fields)
      : folder_(std::move(folder)), file_(std::move(file)), alias_(std::move(alias)), fields_(std::move(fields)) {
    target_ = dbf::tableFile(folder_, file_);
    staged_ = folder_ / (file_ + "-proceso.dbf");
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() {
    table_.close();
    if (!placed_) {
      std::error_code ec;
      fs::remove(staged_, ec);
      if (!indexFile_.empty()) fs::remove(stagedIndex(), ec);
    }
  }

  // The old table is ours until the new one replaces it: a table another
  // station holds stops the run before anything is written.
  void hold() {
    if (!fs::exists(target_)) return;
    dbf::OpenOptions o = dbf::exclusive(alias_);
    o.readOnly = true;
    held_ = dbf::Table::open(target_, o);
  }
  dbf::Table& open() {
    dbf::Table::create(staged_, fields_);
    table_ = dbf::Table::open(staged_, dbf::exclusive(alias_));
    return table_;
  }
  void index(std::string file, std::string expression) {
    indexFile_ = std::move(file);
    table_.createIndex(stagedIndex(), expression);
  }
  // The index from keys already at hand, one per record in record order:
  // the table need not be read again.
  void index(std::string file, std::string expression, int keySize, const dbf::NtxFile::KeyBlock& keys) {
    indexFile_ = std::move(file);
    dbf::NtxFile::build(stagedIndex(), expression, keySize, 0, false, keys);
  }
  void place() {
    table_.close();
    if (held_.isOpen()) {
      held_.replaceBy(staged_);
      held_.close();
    } else {
      dbf::renameOver(staged_, target_);
    }
    if (!indexFile_.empty()) dbf::renameOver(stagedIndex(), folder_ / (indexFile_ + ".ntx"));
    placed_ = true;
  }

private:
  fs::path stagedIndex() const { return folder_ / (indexFile_ + "-proceso.ntx"); }

  fs::path folder_;
  std::string file_, alias_;
  std::vector<dbf::FieldDef> fields_;
  fs::path target_, staged_;
  std::string indexFile_;
  dbf::Table held_, table_;
  bool placed_ = false;
};

// Field by field in the stored order of the processed-period table.
void writeDayRow(dbf::RecordBuffer& rec, const DayRow& r) {
  rec.clear();
  int f = 0;
  const auto text = [&](const std::string& v) { rec.setText(f++, v); };
  const auto flag = [&](bool v) { rec.setLogical(f++, v); };
  text(r.codigo);
  text(r.dni);
  text(r.nombre);
  text(r.dia);
  rec.setDate(f++, r.fecha);
  text(r.ho);
  text(r.entrada);
  for (const auto& m : r.marca) text(m);
  for (const std::string* v : {&r.marcae, &r.salida, &r.tardanza, &r.demora, &r.antes, &r.horas, &r.estado,
                               &r.diasextra, &r.horasextra, &r.horalab, &r.hed25, &r.hed35, &r.hed100, &r.hend25,
                               &r.hend35})
    text(*v);
  for (bool v : {r.descanso, r.feriado, r.descmedi, r.vacacion, r.falta, r.permiso, r.natalidad, r.suspension,
                 r.persingoc, r.remunerab, r.comision, r.laborado})
    flag(v);
  text(r.observaci);
  text(r.empresa);
  text(r.grupo);
  flag(r.bploficial);
}

// What one person's steps leave for the three result tables: their
// records, one after the other, and the index keys of two of them.
struct PersonOutput {
  std::string jasiste, jasisteKeys, bppasist, bppasistKeys, preporte;
  std::size_t shiftDays = 0, dayRows = 0;
};

// Appends every person's records to a table opened for it alone.
void appendRecords(dbf::Table& t, const std::vector<PersonOutput>& outputs, std::string PersonOutput::*records) {
  for (const auto& o : outputs) t.appendRecords(o.*records);
}

// The keys of records laid end to end, numbered from the first record.
dbf::NtxFile::KeyBlock keyBlock(const std::vector<PersonOutput>& outputs, std::string PersonOutput::*keys,
                                std::size_t keySize) {
  dbf::NtxFile::KeyBlock block;
  std::size_t total = 0;
  for (const auto& o : outputs) total += (o.*keys).size();
  block.keys.reserve(total);
  for (const auto& o : outputs) block.keys += o.*keys;
  block.recnos.resize(keySize == 0 ? 0 : total / keySize);
  for (std::size_t i = 0; i < block.recnos.size(); ++i) block.recnos[i] = static_cast<std::uint32_t>(i + 1);
  return block;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The weekday's first three letters ("Lun" .. "Dom"), without touching the
// program-wide date settings, which the workers below may not share.
std::string dayShort(dbf::Date d) {
  static constexpr std::array<const char*, 7> names = {"Dom", "Lun", "Mar", "Mie", "Jue", "Vie", "Sab"};
  return d.empty() ? std::string() : names[static_cast<std::size_t>(d.weekday())];
}


} // namespace

bool generatedPunchesExist(const fs::path& workFolder) {
  return dbf::findExisting(workFolder / "fasiste.dbf").has_value();
}

const std::vector<dbf::FieldDef>& preporteFields() {
  static const std::vector<dbf::FieldDef> f = {
      {"CODIGO", 'C', 8, 0},     {"DNI", 'C', 9, 0},        {"NOMBRE", 'C', 30, 0},   {"DIA", 'C', 3, 0},
      {"FECHA", 'D', 8, 0},      {"HO", 'C', 2, 0},         {"ENTRADA", 'C', 5, 0},   {"MARCA1", 'C', 5, 0},
      {"MARCA2", 'C', 5, 0},     {"MARCA3", 'C', 5, 0},     {"MARCA4", 'C', 5, 0},    {"MARCA5", 'C', 5, 0},
      {"MARCA6", 'C', 5, 0},     {"MARCA7", 'C', 5, 0},     {"MARCA8", 'C', 5, 0},    {"MARCAE", 'C', 5, 0},
      {"SALIDA", 'C', 5, 0},     {"TARDANZA", 'C', 5, 0},   {"DEMORA", 'C', 5, 0},    {"ANTES", 'C', 5, 0},
      {"HORAS", 'C', 5, 0},      {"ESTADO", 'C', 1, 0},     {"DIASEXTRA", 'C', 1, 0}, {"HORASEXTRA", 'C', 5, 0},
      {"HORALAB", 'C', 5, 0},    {"HED25", 'C', 5, 0},      {"HED35", 'C', 5, 0},     {"HED100", 'C', 5, 0},
      {"HEND25", 'C', 5, 0},     {"HEND35", 'C', 5, 0},     {"DESCANSO", 'L', 1, 0},  {"FERIADO", 'L', 1, 0},
      {"DESCMEDI", 'L', 1, 0},   {"VACACION", 'L', 1, 0},   {"FALTA", 'L', 1, 0},     {"PERMISO", 'L', 1, 0},
      {"NATALIDAD", 'L', 1, 0},  {"SUSPENSION", 'L', 1, 0}, {"PERSINGOC", 'L', 1, 0}, {"REMUNERAB", 'L', 1, 0},
      {"COMISION", 'L', 1, 0},   {"LABORADO", 'L', 1, 0},   {"OBSERVACI", 'C', 25, 0}, {"EMPRESA", 'C', 5, 0},
      {"GRUPO", 'C', 5, 0},      {"BPLOFICIAL", 'L', 1, 0},
  };
  return f;
}

Expected expectedTimes(const std::optional<std::array<std::string, 3>>& roster, const schedules::Schedule* schedule,
                       dbf::Date date) {
  if (roster) return {(*roster)[0], (*roster)[1], (*roster)[2]};
  if (!schedule) return {};
  if (schedule->type != 'V') return {schedule->general.entry, schedule->general.exit, schedules::dayHours(schedule->general)};
  const auto d = static_cast<std::size_t>((date.weekday() + 6) % 7); // Monday first
  return {schedule->week[d].entry, schedule->week[d].exit, schedule->hours[d]};
}

void fillWorkedDay(DayRow& r, const std::vector<std::string>& allMarks, const Expected& expected) {
  std::vector<std::string> marks(allMarks.begin(), allMarks.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(allMarks.size(), 10)));
  for (std::size_t i = 0; i < 8; ++i) r.marca[i] = i < marks.size() ? marks[i] : std::string();
  const std::vector<std::string_view> views(marks.begin(), marks.end());
  r.horas = datastore::FCALCULAHORAS(views);
  if (trimmed(expected.entry).size() > 1) {
    r.entrada = expected.entry;
    r.salida = expected.exit;
    r.horalab = expected.hours;
  }
  const long long scheduled = static_cast<long long>(datastore::clockMinutes(expected.hours)) * 60;
  const long long worked = static_cast<long long>(datastore::clockMinutes(r.horas)) * 60;
  const long long extra = worked - scheduled;
  r.hed25 = datastore::FTIME(extra < 0 ? 0 : std::min<long long>(extra, 7200));
  r.hed35 = datastore::FTIME(extra > 7200 ? extra - 7200 : 0);
  r.tardanza = left(datastore::FCALCTARD(left(r.entrada, 5), left(r.marca[0], 5)), 5);
  r.demora = "00:00";
  r.antes = "00:00";
}

std::string FPEVALUACION(dbf::Date date, const std::string& code, const std::string& schedule,
                         const std::string& hours, DayRow& row, const EvaluationData& data) {
  std::string t;
  const bool holiday = data.holiday && data.holiday(date);
  if (holiday) t = " Feriado";
  const std::string* roster = data.rosterHours ? data.rosterHours(code, date) : nullptr;
  const bool rostered = roster != nullptr;
  if (rostered && trimmed(*roster).empty() && !holiday) {
    t = " Descanso Prog.";
    // Hours on a programmed rest day are overtime at 100 %, as on a
    // schedule's rest day.
    row.hed100 = hours;
    row.horalab = hours;
  }
  if (data.punches)
    data.punches(code, date, [&](const std::string& estado, const std::string& control) {
      if (control != "XX" && !estado.empty()) t += datastore::FCESTADO(estado);
    });
  bool rest = false;
  if (!rostered) {
    std::string restDays;
    const auto restOf = [&](const std::string& s) {
      const std::string* found = data.scheduleRest ? data.scheduleRest(s) : nullptr;
      return found ? *found : std::string();
    };
    const std::string* own = data.personSchedule ? data.personSchedule(code) : nullptr;
    if (!trimmed(schedule).empty())
      restDays = restOf(trimmed(schedule));
    else if (own && !own->empty())
      restDays = restOf(*own);
    if (datastore::FIDESCANSO(date, restDays)) {
      t += " Descanso";
      row.hed100 = hours;
      row.horalab = hours;
      rest = true;
    }
  }
  if (t.empty() && trimmed(hours).empty() && !rest) t = " Falta ";
  return t;
}

void classifyDay(DayRow& row, const std::string& o) {
  const std::string h = trimmed(row.horas);
  if (!h.empty() && h != "00:00") {
    if (contains(o, "esca")) {
      row.hed25.clear();
      row.hed35.clear();
      row.tardanza = "00:00";
      row.entrada.clear();
    }
    row.horasextra = datastore::FSUMHORA(row.hed25, row.hed35, row.hed100, "  ", "  ", "  ");
    row.remunerab = true;
    row.laborado = true;
    return;
  }
  struct Rule {
    const char* part;
    bool DayRow::*flag;
    bool DayRow::*second;
    bool paid;
  };
  static const std::array<Rule, 14> rules = {{
      {"esca", &DayRow::descanso, nullptr, true},
      {"medico", &DayRow::descmedi, nullptr, true},
      {"/Nat", &DayRow::natalidad, nullptr, true},
      {"Vac.", &DayRow::vacacion, nullptr, true},
      {"Fer", &DayRow::feriado, &DayRow::descanso, true},
      {"alta", &DayRow::falta, nullptr, false},
      {"Susp", &DayRow::suspension, nullptr, false},
      {"S/Goce", &DayRow::persingoc, nullptr, false},
      {"C/Goce", &DayRow::permiso, nullptr, true},
      {"Huelga", &DayRow::falta, nullptr, false},
      {"Com.", &DayRow::comision, nullptr, true},
      {"Onom", &DayRow::permiso, nullptr, true},
      {"Paro", &DayRow::permiso, nullptr, true},
      {"Perm", &DayRow::permiso, nullptr, true},
  }};
  for (const auto& r : rules) {
    if (!contains(o, r.part)) continue;
    row.*(r.flag) = true;
    if (r.second) row.*(r.second) = true;
    row.remunerab = r.paid;
    return;
  }
  row.remunerab = false;
}

PeriodSummary processPeriod(const fs::path& work, const fs::path& tempFolder, const PeriodRequest& request,
                            const Progress& progress) {
  if (!request.reviewGenerated && !request.first.empty() && !request.last.empty() && request.first > request.last)
    throw PeriodError("La fecha de inicio es posterior a la fecha final: no se proceso nada");
  if (!request.reviewGenerated && (request.first.empty() || request.last.empty()))
    throw PeriodError("Indique la fecha de inicio y la fecha final del periodo");

  const auto& asisteDef = datastore::tableDef("asiste");
  const auto& bpDef = datastore::tableDef("bpasiste");
  Result jasiste(work, "jasiste", "asiste", asisteDef.fields);
  Result bppasist(work, "bppasist", "bpasiste", bpDef.fields);
  Result preporte(tempFolder, "preporte", "reporte", preporteFields());
  jasiste.hold();
  bppasist.hold();
  preporte.hold();

  const auto persons = readPersons(work);
  std::vector<std::string> personCodes;
  personCodes.reserve(persons.size());
  for (const auto& entry : persons) personCodes.push_back(entry.first);
  const auto scheduleMap = readSchedules(work);

  // The rosters of the persons on file are read while the punches are.
  const fs::path rosterTable = dbf::tableFile(work, "tareos"), rosterIndex = work / "itareos.ntx";
  std::future<RosterMap> personRosters;
  if (!request.reviewGenerated)
    personRosters = std::async(std::launch::async, [&] {
      return readRosters(rosterTable, rosterIndex, personCodes, request.first, request.last);
    });

  // Step 1: the set.
  PeriodSummary summary;
  std::vector<Punch> set;
  RecordStore store;
  dbf::Date first = request.first, last = request.last;
  if (request.reviewGenerated) {
    set = readAllPunches(dbf::tableFile(work, "fasiste"), [](std::string_view, const PunchFields&) { return true; }, store);
    // The period spans the set's dates, whoever they belong to.
    first = last = dbf::Date();
    for (const auto& p : set) {
      if (p.fecha.empty()) continue;
      if (first.empty() || p.fecha < first) first = p.fecha;
      if (last.empty() || p.fecha > last) last = p.fecha;
    }
  } else {
    const std::string company = trimmed(request.company), group = trimmed(request.group),
                      option = trimmed(request.option);
    const std::string type(1, request.punchType == 'M' ? 'M' : ' ');
    set = readPeriodPunches(work, first, last, [&](std::string_view record, const PunchFields& f) {
      if (!company.empty() && f.trim(record, f.empresa) != company) return false;
      if (!group.empty() && f.trim(record, f.grupo) != group) return false;
      if (!option.empty()) {
        const auto person = persons.find(dbf::cp1252::toUtf8(f.at(record, f.code)));
        if (person == persons.end() || person->second.option != option) return false;
      }
      const std::string_view mark = f.tipomarca < 0 ? std::string_view(" ") : f.at(record, f.tipomarca);
      return mark == type;
    }, personCodes, store);
  }
  summary.first = first;
  summary.last = last;
  summary.punches = set.size();
  // The set's persons, each once, in code order (the set comes so sorted).
  std::vector<std::string> codes;
  for (const auto& p : set)
    if (codes.empty() || codes.back() != p.code) codes.push_back(p.code);
  RosterMap rosters;
  if (personRosters.valid()) {
    rosters = personRosters.get();
    std::vector<std::string> others; // codes of the set not on file
    for (const auto& code : codes)
      if (!persons.contains(code)) others.push_back(code);
    if (!others.empty()) rosters.merge(readRosters(rosterTable, rosterIndex, others, first, last));
  } else {
    rosters = readRosters(rosterTable, rosterIndex, codes, first, last);
  }

  Meter meter(progress);

  // What every person's steps look up: read once, shared, never changed.
  const RosterMap reviewRosters =
      request.reviewGenerated
          ? readRosters(schedules::RosterWork(work).tablePath(), work / "itemptareos.ntx", codes, first, last)
          : RosterMap();
  const RosterMap& numberingRosters = request.reviewGenerated ? reviewRosters : rosters;
  const datastore::RosterLookup rosterLookup = [&](std::string_view person, dbf::Date d) -> std::optional<datastore::RosterRow> {
    const auto found = numberingRosters.find({std::string(person), d.days()});
    if (found == numberingRosters.end()) return std::nullopt;
    return found->second;
  };
  std::map<std::string, datastore::ShiftSchedule> shiftSchedules;
  for (const auto& [code, sc] : scheduleMap) shiftSchedules.emplace(code, shiftScheduleOf(sc));
  const datastore::ScheduleLookup scheduleLookup = [&](std::string_view code) -> std::optional<datastore::ShiftSchedule> {
    const auto found = shiftSchedules.find(trimmed(code));
    if (found == shiftSchedules.end()) return std::nullopt;
    return found->second;
  };
  const datastore::HolidayCache holidays(work);
  EvaluationData evaluation;
  evaluation.holiday = [&](dbf::Date d) { return holidays.contains(d); };
  evaluation.rosterHours = [&](const std::string& person, dbf::Date d) -> const std::string* {
    const auto found = rosters.find({person, d.days()});
    return found == rosters.end() ? nullptr : &found->second.horas;
  };
  evaluation.scheduleRest = [&](const std::string& code) -> const std::string* {
    const auto found = scheduleMap.find(code);
    return found == scheduleMap.end() ? nullptr : &found->second.rest;
  };
  evaluation.personSchedule = [&](const std::string& person) -> const std::string* {
    const auto found = persons.find(person);
    return found == persons.end() ? nullptr : &found->second.schedule;
  };

  // Step 2 (FIPROCASISTE), for one person's punches set[i, j): their
  // shift-day numbering, and one row per shift-day with its first ten marks.
  struct Numbered {
    std::vector<datastore::ShiftMark> marks;
    std::vector<PunchDetail> details;
    std::vector<ShiftRow> shiftRows;
  };
  const PunchFields& columns = *store.columns;
  const auto FIPROCASISTE = [&](std::size_t i, std::size_t j) {
    Numbered out;
    std::vector<datastore::ShiftPunch> punches;
    punches.reserve(j - i);
    out.details.reserve(j - i);
    for (std::size_t k = i; k < j; ++k) {
      punches.push_back(shiftPunchOf(set[k], store, columns));
      out.details.push_back(detailOf(set[k], store, columns));
    }
    const auto person = persons.find(set[i].code);
    const std::string own = person == persons.end() ? std::string() : person->second.schedule;
    out.marks = datastore::numberShiftDays(punches, first, last, set[i].code, own, rosterLookup, scheduleLookup, "23:59");
    for (std::size_t k = i; k < j; ++k) {
      const Punch& p = set[k];
      const datastore::ShiftMark& mark = out.marks[k - i];
      const PunchDetail& detail = out.details[k - i];
      if (mark.tordenac == 1) {
        ShiftRow r;
        r.code = p.code;
        r.codsoc = detail.codsoc;
        r.fechain = p.fecha;
        r.horario = trimmed(mark.tipo);
        r.estado = detail.estado;
        r.opcion = person == persons.end() ? std::string() : person->second.option;
        r.empresa = detail.empresa;
        r.grupo = detail.grupo;
        r.dia = dayShort(p.fecha);
        r.marks[0] = left(p.hora, 5);
        out.shiftRows.push_back(std::move(r));
      } else if (mark.tordenac >= 2 && mark.tordenac <= 10 && !out.shiftRows.empty()) {
        out.shiftRows.back().marks[static_cast<std::size_t>(mark.tordenac - 1)] = left(p.hora, 5);
      }
    }
    return out;
  };

  // Steps 3 and 4 (fpreparafinal), for one person's numbered punches
  // set[i, j): one row per calendar day of the period, then each row's
  // observation and day flags.
  const std::size_t days =
      first.empty() || last.empty() || first > last ? 0 : static_cast<std::size_t>(last.days() - first.days() + 1);
  const auto fpreparafinal = [&](std::size_t i, std::size_t j, const Numbered& numbered) {
    std::vector<DayRow> rows;
    if (numbered.shiftRows.empty()) return rows;
    std::vector<const ShiftRow*> ordered;
    for (const auto& r : numbered.shiftRows) ordered.push_back(&r);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ShiftRow* a, const ShiftRow* b) { return a->fechain < b->fechain; });
    const std::string& code = set[i].code;
    // The person's punches are in date and time order: a day's punches are
    // a run of them, found by halving.
    EvaluationData data = evaluation;
    data.punches = [&](const std::string& person, dbf::Date d,
                       const std::function<void(const std::string&, const std::string&)>& each) {
      if (person != code) return; // only this person's punches are at hand
      const auto begin = set.begin() + static_cast<std::ptrdiff_t>(i), end = set.begin() + static_cast<std::ptrdiff_t>(j);
      const auto from = std::lower_bound(begin, end, d, [](const Punch& p, dbf::Date key) { return p.fecha < key; });
      for (auto it = from; it != end && it->fecha == d; ++it) {
        const PunchDetail& detail = numbered.details[static_cast<std::size_t>(it - begin)];
        each(detail.estado, detail.control);
      }
    };
    const auto emptyRow = [&](dbf::Date d, const std::string& empresa, const std::string& grupo) {
      DayRow r;
      r.codigo = trimmed(code);
      const auto person = persons.find(code);
      if (person != persons.end()) {
        r.dni = person->second.dni;
        r.nombre = person->second.name;
      }
      r.dia = dayShort(d);
      r.fecha = d;
      r.empresa = empresa;
      r.grupo = grupo;
      return r;
    };
    const auto dayRow = [&](const std::vector<const ShiftRow*>& shifts) {
      const ShiftRow& sh = *shifts.front();
      DayRow r = emptyRow(sh.fechain, sh.empresa, sh.grupo);
      r.ho = sh.horario;
      // Two shift-days that start on one date share its row: the second's
      // marks follow the first's.
      std::vector<std::string> marks;
      for (const ShiftRow* x : shifts)
        for (const auto& m : x->marks)
          if (!m.empty()) marks.push_back(m);
      r.estado = sh.estado;
      std::optional<std::array<std::string, 3>> roster;
      if (const auto found = rosters.find({sh.code, sh.fechain.days()}); found != rosters.end())
        roster = std::array<std::string, 3>{found->second.ing1, found->second.sal2, found->second.horas};
      const auto sched = scheduleMap.find(sh.horario);
      fillWorkedDay(r, marks, expectedTimes(roster, sched == scheduleMap.end() ? nullptr : &sched->second, sh.fechain));
      return r;
    };
    rows.reserve(days);
    const auto put = [&](DayRow r) {
      if (rows.size() < days) rows.push_back(std::move(r));
    };
    dbf::Date cursor = first;
    for (std::size_t k = 0; k < ordered.size();) {
      std::vector<const ShiftRow*> sameDay{ordered[k]};
      std::size_t next = k + 1;
      while (next < ordered.size() && ordered[next]->fechain == ordered[k]->fechain) sameDay.push_back(ordered[next++]);
      const ShiftRow& sh = *ordered[k];
      if (cursor > last || sh.fechain > last) break;
      for (; cursor < sh.fechain; cursor = cursor.addDays(1)) put(emptyRow(cursor, sh.empresa, sh.grupo));
      put(dayRow(sameDay));
      cursor = std::max(cursor, sh.fechain.addDays(1));
      k = next;
    }
    const ShiftRow& lastRow = *ordered.back();
    for (; cursor <= last; cursor = cursor.addDays(1)) put(emptyRow(cursor, lastRow.empresa, lastRow.grupo));
    // Step 4: observations and flags.
    for (DayRow& r : rows) {
      const std::string observation = FPEVALUACION(r.fecha, code, r.ho, r.horas, r, data);
      r.observaci = leftChars(observation, 25);
      classifyDay(r, observation);
    }
    return rows;
  };

  // The result tables' layouts. A punch table of the program's own
  // structure gives its records whole; another one field by field, by name.
  const std::vector<dbf::Field> jasisteFields = dbf::normalise(asisteDef.fields);
  const std::vector<dbf::Field> bpFields = dbf::normalise(bpDef.fields);
  const std::vector<dbf::Field> reportFields = dbf::normalise(preporteFields());
  const bool sameLayout = columns.fields == jasisteFields;
  std::vector<std::pair<int, std::pair<std::size_t, std::size_t>>> plan; // target field, source bytes
  if (!sameLayout)
    for (const auto& field : columns.fields)
      if (const int target = dbf::findField(jasisteFields, field.name); target >= 0)
        plan.push_back({target, {static_cast<std::size_t>(field.offset - 1), static_cast<std::size_t>(field.width)}});
  const auto fieldOf = [](const std::vector<dbf::Field>& fields, const char* name) {
    const int i = dbf::findField(fields, name);
    if (i < 0) throw std::logic_error(std::string("Falta el campo ") + name);
    return i;
  };
  const int jTipo = fieldOf(jasisteFields, "TIPO"), jTareo = fieldOf(jasisteFields, "TAREO"),
            jTordenac = fieldOf(jasisteFields, "TORDENAC");
  // The indexes' keys are their fields' stored bytes, taken as the records
  // are made.
  const std::array<int, 3> jKey = {fieldOf(jasisteFields, "CODPERSONA"), fieldOf(jasisteFields, "FECHA"),
                                   fieldOf(jasisteFields, "HORA")};
  const std::array<int, 2> bKey = {fieldOf(bpFields, "CODPERSON"), fieldOf(bpFields, "FECHAIN")};
  const auto keySize = [](const std::vector<dbf::Field>& fields, const auto& key) {
    std::size_t n = 0;
    for (int f : key) n += static_cast<std::size_t>(fields[static_cast<std::size_t>(f)].width);
    return n;
  };
  const std::size_t jKeySize = keySize(jasisteFields, jKey), bKeySize = keySize(bpFields, bKey);
  const int bCodsoc = fieldOf(bpFields, "CODSOC"), bHorario = fieldOf(bpFields, "HORARIO"),
            bEstado = fieldOf(bpFields, "ESTADO"), bOpcion = fieldOf(bpFields, "OPCION"),
            bEmpresa = fieldOf(bpFields, "EMPRESA"), bGrupo = fieldOf(bpFields, "GRUPO"), bDia = fieldOf(bpFields, "DIA"),
            bMarca1 = fieldOf(bpFields, "MARCA1");

  std::vector<std::pair<std::size_t, std::size_t>> slices; // each person's punches in the set
  for (std::size_t i = 0; i < set.size();) {
    std::size_t j = i;
    while (j < set.size() && set[j].code == set[i].code) ++j;
    slices.emplace_back(i, j);
    i = j;
  }
  // Persons are apart from each other: each one's steps, and the records
  // they give, are made by a worker of its own.
  std::vector<PersonOutput> outputs(slices.size());
  std::vector<datastore::ShiftMark> reviewMarks(request.reviewGenerated ? set.size() : 0);
  forEachPerson(
      slices.size(),
      [&](std::size_t sl) {
        const auto [i, j] = slices[sl];
        const Numbered numbered = FIPROCASISTE(i, j);
        PersonOutput& out = outputs[sl];
        dbf::RecordBuffer rec(jasisteFields);
        out.jasiste.reserve((j - i) * rec.bytes().size());
        out.jasisteKeys.reserve((j - i) * jKeySize);
        for (std::size_t k = i; k < j; ++k) {
          const std::string_view stored = storedRecord(store, set[k]);
          if (sameLayout) {
            rec.assign(stored);
          } else {
            rec.clear();
            for (const auto& [target, span] : plan) rec.setRaw(target, stored.substr(span.first, span.second));
          }
          const datastore::ShiftMark& mark = numbered.marks[k - i];
          rec.setText(jTipo, mark.tipo);
          rec.setText(jTareo, mark.tareo);
          rec.setNumber(jTordenac, mark.tordenac);
          out.jasiste += rec.bytes();
          for (int f : jKey) out.jasisteKeys += rec.field(f);
          if (request.reviewGenerated) reviewMarks[k] = mark;
        }
        dbf::RecordBuffer shift(bpFields);
        for (const auto& r : numbered.shiftRows) {
          shift.clear();
          shift.setText(bCodsoc, r.codsoc);
          shift.setText(bKey[0], r.code);
          shift.setDate(bKey[1], r.fechain);
          shift.setText(bHorario, r.horario);
          shift.setText(bEstado, r.estado);
          shift.setText(bOpcion, r.opcion);
          shift.setText(bEmpresa, r.empresa);
          shift.setText(bGrupo, r.grupo);
          shift.setText(bDia, r.dia);
          // MARCA1 to MARCA10 stand one after the other.
          for (int m = 0; m < 10; ++m) shift.setText(bMarca1 + m, r.marks[static_cast<std::size_t>(m)]);
          out.bppasist += shift.bytes();
          for (int f : bKey) out.bppasistKeys += shift.field(f);
        }
        out.shiftDays = numbered.shiftRows.size();
        const std::vector<DayRow> rows = fpreparafinal(i, j, numbered);
        dbf::RecordBuffer day(reportFields);
        out.preporte.reserve(rows.size() * day.bytes().size());
        for (const auto& r : rows) {
          writeDayRow(day, r);
          out.preporte += day.bytes();
        }
        out.dayRows = rows.size();
      },
      [&](std::size_t doneNow, std::size_t total) { meter.at(doneNow, total); });
  for (const auto& o : outputs) {
    summary.shiftDays += o.shiftDays;
    summary.dayRows += o.dayRows;
    if (o.shiftDays > 0) ++summary.persons;
  }

  // Writing: the three tables built aside, then put in place together. They
  // are opened and closed here (a failure there may ask the operator) and
  // filled side by side, each by a worker of its own.
  dbf::Table& jt = jasiste.open();
  dbf::Table& bt = bppasist.open();
  dbf::Table& pt = preporte.open();
  // Each is on disk before it is renamed into place: a machine that stops
  // after a rename never leaves a table the rename promised and the disk
  // does not hold. The indexes are built from their keys beside their
  // tables.
  forEachPerson(
      5,
      [&](std::size_t which) {
        switch (which) {
        case 0:
          appendRecords(jt, outputs, &PersonOutput::jasiste);
          jt.sync();
          break;
        case 1:
          jasiste.index("ijasiscod", "asiste->codpersona+dtos(asiste->fecha)+asiste->hora", static_cast<int>(jKeySize),
                        keyBlock(outputs, &PersonOutput::jasisteKeys, jKeySize));
          break;
        case 2:
          appendRecords(bt, outputs, &PersonOutput::bppasist);
          bt.sync();
          break;
        case 3:
          bppasist.index("ibpasist", "bpasiste->codperson+dtos(bpasiste->fechain)", static_cast<int>(bKeySize),
                         keyBlock(outputs, &PersonOutput::bppasistKeys, bKeySize));
          break;
        default:
          appendRecords(pt, outputs, &PersonOutput::preporte);
          pt.sync();
        }
      },
      [](std::size_t, std::size_t) {});
  if (request.reviewGenerated) {
    // The generated punches keep the numbering their review gave them.
    dbf::Table f = dbf::Table::open(dbf::tableFile(work, "fasiste"), dbf::exclusive("asiste"));
    for (std::size_t k = 0; k < set.size(); ++k) {
      f.go(set[k].recno);
      f.setText("TIPO", reviewMarks[k].tipo);
      f.setText("TAREO", reviewMarks[k].tareo);
      f.setNumber("TORDENAC", reviewMarks[k].tordenac);
    }
    // The first of the set in person, date and time order carries the mark
    // that tells the generated punches were reviewed.
    if (!set.empty()) {
      f.go(set.front().recno);
      f.setText("EQUIPO", "P");
    }
    f.flush();
  }
  // The work tables first (side by side: each waits on its own disk
  // writes), the processed period last.
  forEachPerson(
      2, [&](std::size_t which) { (which == 0 ? jasiste : bppasist).place(); }, [](std::size_t, std::size_t) {});
  preporte.place();
  return summary;
}

} // namespace processing
