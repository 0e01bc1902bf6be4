// The punch table at the size a large site reaches in a month, timed through
// the operations the program leans on: the clock import (appends with the
// standard index kept current), sequential reads, a reindex and lookups of
// one punch. shapelib reads the same file as the yardstick for the scan.

#include "datastore/schema.h"
#include "dbf/date.h"
#include "dbf/table.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRecords = 1'000'000;
constexpr int kPersons = 2'000;
constexpr int kDays = 31; // March 2024
constexpr int kClocks = 8;
constexpr int kSeeks = 100'000;

using Clock = std::chrono::steady_clock;

// One folder for the whole run, removed at exit, so that repeated runs never
// read a table a previous (perhaps different) build left behind.
class Workspace {
public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

const fs::path& workspace() {
  static const Workspace w;
  return w.path();
}

struct Person {
  std::string code; // 8 digits
  std::string dni;  // 8 digits, leading zeros kept
  std::string name; // UTF-8, accents included
  std::string company;
  std::string group;
  int clock = 0;
  char punchKind = 'H';
};

struct Punch {
  std::uint16_t person = 0;
  std::uint8_t day = 0;   // from 0
  std::uint8_t order = 0; // of the person's punches that day, from 1
  std::array<char, 8> hora{};
};

struct Month {
  std::vector<Person> persons;
  std::vector<dbf::Date> dates;
  std::vector<std::string> importFiles; // [day * kClocks + clock]
  std::vector<Punch> punches;           // in the order a clock import writes them
};

std::string digits8(std::uint64_t n) {
  std::string s(8, '0');
  for (std::size_t i = 8; i-- > 0; n /= 10) s[i] = static_cast<char>('0' + n % 10);
  return s;
}

std::array<char, 8> clockTime(std::uint32_t second) {
  const std::uint32_t h = second / 3600;
  const std::uint32_t m = second / 60 % 60;
  const std::uint32_t s = second % 60;
  const auto d = [](std::uint32_t v) { return static_cast<char>('0' + v); };
  return {d(h / 10), d(h % 10), ':', d(m / 10), d(m % 10), ':', d(s / 10), d(s % 10)};
}

// Distinct 8-digit numbers at or above `low`.
std::vector<std::uint64_t> distinctNumbers(std::mt19937_64& rng, std::uint64_t low) {
  std::vector<std::uint64_t> out;
  while (out.size() < static_cast<std::size_t>(kPersons)) {
    out.push_back(low + rng() % (100'000'000 - low));
    if (out.size() == static_cast<std::size_t>(kPersons)) {
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    }
  }
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

Month makeMonth() {
  // A fixed seed: every run and every build times the very same table.
  std::mt19937_64 rng(20240301);
  const auto below = [&rng](std::uint64_t n) { return rng() % n; };

  static constexpr std::array<std::string_view, 20> kSurnames = {
      "NÚÑEZ",  "PÉREZ",    "GONZÁLEZ",  "MUÑOZ",     "ÁLVAREZ",   "JIMÉNEZ",  "RODRÍGUEZ",
      "FERNÁNDEZ", "LÓPEZ", "MARTÍNEZ",  "SÁNCHEZ",   "GÓMEZ",     "DÍAZ",     "HERNÁNDEZ",
      "RAMÍREZ", "GUTIÉRREZ", "CASTAÑEDA", "IBÁÑEZ",  "QUIÑONES",  "ORDÓÑEZ"};
  static constexpr std::array<std::string_view, 20> kGivenNames = {
      "JOSÉ",  "MARÍA", "JESÚS",  "ÁNGEL", "RAÚL",  "INÉS",  "SOFÍA",  "RUBÉN",   "MÓNICA", "ADRIÁN",
      "LUCÍA", "HÉCTOR", "BEATRIZ", "ÓSCAR", "NOEMÍ", "IVÁN", "ROCÍO", "JOAQUÍN", "ELENA",  "CARMEN"};
  // Shift starts, in seconds of the day; the last one ends late at night.
  static constexpr std::array<std::uint32_t, 6> kShiftStarts = {6 * 3600, 7 * 3600, 8 * 3600,
                                                                8 * 3600 + 1800, 9 * 3600, 13 * 3600};

  Month m;
  const auto codes = distinctNumbers(rng, 10'000'000);
  const auto dnis = distinctNumbers(rng, 1'000'000);
  std::vector<std::uint32_t> shift;
  for (int p = 0; p < kPersons; ++p) {
    Person person;
    person.code = digits8(codes[static_cast<std::size_t>(p)]);
    person.dni = digits8(dnis[static_cast<std::size_t>(p)]);
    person.name = std::string(kSurnames[below(kSurnames.size())]) + " " +
                  std::string(kSurnames[below(kSurnames.size())]) + ", " +
                  std::string(kGivenNames[below(kGivenNames.size())]);
    person.company = digits8(static_cast<std::uint64_t>(1 + p % 4)).substr(3);
    person.group = "G";
    person.group += digits8(static_cast<std::uint64_t>(1 + p % 40)).substr(4);
    person.clock = static_cast<int>(below(kClocks));
    person.punchKind = below(4) == 0 ? 'T' : 'H'; // card or fingerprint
    m.persons.push_back(std::move(person));
    shift.push_back(kShiftStarts[below(kShiftStarts.size())]);
  }

  for (int d = 0; d < kDays; ++d) {
    m.dates.push_back(*dbf::Date::fromYmd(2024, 3, d + 1));
    for (int c = 0; c < kClocks; ++c)
      m.importFiles.push_back("C:\\RELOJ\\MARCAS\\R" + std::to_string(c + 1) + "_" + m.dates.back().dtos() + ".TXT");
  }

  // Sixteen or seventeen punches a person-day, spread from a little before
  // the shift to well after it, and exactly kRecords in all.
  constexpr std::uint64_t personDays = static_cast<std::uint64_t>(kDays) * kPersons;
  constexpr std::uint32_t kWindow = 11 * 3600;
  m.punches.reserve(kRecords);
  std::vector<std::pair<std::uint32_t, Punch>> day;
  for (int d = 0; d < kDays; ++d) {
    day.clear();
    for (int p = 0; p < kPersons; ++p) {
      const std::uint64_t i = static_cast<std::uint64_t>(d) * kPersons + static_cast<std::uint64_t>(p);
      const auto count = static_cast<std::uint32_t>((i + 1) * kRecords / personDays - i * kRecords / personDays);
      const std::uint32_t from = shift[static_cast<std::size_t>(p)] - 1200;
      const std::uint32_t slot = kWindow / count;
      for (std::uint32_t k = 0; k < count; ++k) {
        const auto second = static_cast<std::uint32_t>(from + k * slot + below(slot));
        day.emplace_back(second, Punch{static_cast<std::uint16_t>(p), static_cast<std::uint8_t>(d),
                                       static_cast<std::uint8_t>(k + 1), clockTime(second)});
      }
    }
    // A clock's log runs in time order, mixing everyone's punches.
    std::stable_sort(day.begin(), day.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& e : day) m.punches.push_back(e.second);
  }
  if (m.punches.size() != kRecords) throw std::logic_error("punch count");
  return m;
}

const Month& month() {
  static const Month m = makeMonth();
  return m;
}

const datastore::TableDef& asiste() { return datastore::tableDef("asiste"); }
std::string_view indexKey() { return asiste().indexes.at(0).key; }
std::string_view indexFile() { return asiste().indexes.at(0).file; }

// Field numbers looked up once: a name would be searched again on every call.
struct AsisteFields {
  explicit AsisteFields(const dbf::Table& t)
      : codsoc(t.fieldIndex("CODSOC")), fecha(t.fieldIndex("FECHA")), nombre(t.fieldIndex("NOMBRE")),
        apellidos(t.fieldIndex("APELLIDOS")), hora(t.fieldIndex("HORA")), acceso(t.fieldIndex("ACCESO")),
        tipo(t.fieldIndex("TIPO")), estado(t.fieldIndex("ESTADO")), archivo(t.fieldIndex("ARCHIVO")),
        codpersona(t.fieldIndex("CODPERSONA")), aempresa(t.fieldIndex("AEMPRESA")),
        agrupo(t.fieldIndex("AGRUPO")), control(t.fieldIndex("CONTROL")), lmodif(t.fieldIndex("LMODIF")),
        tareo(t.fieldIndex("TAREO")), equipo(t.fieldIndex("EQUIPO")), tipomarca(t.fieldIndex("TIPOMARCA")),
        tordenac(t.fieldIndex("TORDENAC")) {}
  int codsoc, fecha, nombre, apellidos, hora, acceso, tipo, estado, archivo, codpersona, aempresa, agrupo,
      control, lmodif, tareo, equipo, tipomarca, tordenac;
};

// An empty punch table, open as the import opens it, with its standard index
// already attached so that every append keeps it current.
dbf::Table emptyAsiste(const fs::path& folder) {
  fs::create_directories(folder);
  datastore::createTable(asiste(), folder);
  dbf::Table t = dbf::Table::open(folder / "asiste", dbf::exclusive(std::string(asiste().alias)));
  t.createIndex(folder / indexFile(), indexKey());
  return t;
}

void appendMonth(dbf::Table& t) {
  const Month& m = month();
  const AsisteFields f(t);
  for (const Punch& p : m.punches) {
    const Person& who = m.persons[p.person];
    t.append();
    t.setText(f.codsoc, "001");
    t.setDate(f.fecha, m.dates[p.day]);
    t.setText(f.nombre, who.name);
    // APELLIDOS is eight wide, as a DNI is; this is what fills it here.
    t.setText(f.apellidos, who.dni);
    t.setText(f.hora, std::string_view(p.hora.data(), p.hora.size()));
    t.setText(f.acceso, p.order % 2 == 1 ? "E" : "S");
    t.setText(f.tipo, "01");
    t.setText(f.estado, "A");
    t.setText(f.archivo, m.importFiles[static_cast<std::size_t>(p.day * kClocks + who.clock)]);
    t.setText(f.codpersona, who.code);
    t.setText(f.aempresa, who.company);
    t.setText(f.agrupo, who.group);
    t.setText(f.control, "00");
    t.setLogical(f.lmodif, false);
    t.setText(f.tareo, "N");
    t.setText(f.equipo, std::string(1, static_cast<char>('1' + who.clock)));
    t.setText(f.tipomarca, std::string_view(&who.punchKind, 1));
    t.setNumber(f.tordenac, p.order);
  }
  t.flush();
}

// The table every reading benchmark uses: written by the append benchmark when
// it runs first, otherwise here, once.
fs::path fixtureFolder() { return workspace() / "month"; }
bool gFixtureReady = false;

void ensureFixture() {
  if (gFixtureReady) return;
  dbf::Table t = emptyAsiste(fixtureFolder());
  appendMonth(t);
  t.close();
  gFixtureReady = true;
}

dbf::OpenOptions readOnly() { return {std::string(asiste().alias), dbf::OpenMode::Shared, true}; }

std::uint64_t consume(std::string_view s) {
  return s.empty() ? 0 : static_cast<unsigned char>(s.front()) + static_cast<unsigned char>(s.back()) + s.size();
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// --- appends ----------------------------------------------------------------

void BM_Append(benchmark::State& state) {
  month(); // generated before anything is timed
  for (auto _ : state) {
    state.PauseTiming();
    const bool intoFixture = !gFixtureReady;
    const fs::path folder = intoFixture ? fixtureFolder() : workspace() / "append";
    dbf::Table t = emptyAsiste(folder);
    state.ResumeTiming();

    appendMonth(t);

    state.PauseTiming();
    if (t.recCount() != kRecords) state.SkipWithError("the table does not hold every record appended");
    t.close();
    if (intoFixture) {
      gFixtureReady = true;
    } else {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
}

// --- sequential scans -------------------------------------------------------

double gOurScanSeconds = 0; // per full scan, for the comparison with shapelib

// One pass over every record, reading the three fields of the punch key the
// cheapest way the engine offers (stored bytes, no conversion).
std::uint64_t scanRaw(dbf::Table& t, const AsisteFields& f, std::uint32_t& records) {
  std::uint64_t sum = 0;
  records = 0;
  for (t.goTop(); !t.eof(); t.skip()) {
    const std::string_view cod = t.rawView(f.codpersona);
    const std::string_view fecha = t.rawView(f.fecha);
    const std::string_view hora = t.rawView(f.hora);
    sum += consume(cod) + consume(fecha) + consume(hora);
    ++records;
  }
  return sum;
}

void BM_ScanRaw(benchmark::State& state) {
  ensureFixture();
  dbf::Table t = dbf::Table::open(fixtureFolder() / "asiste", readOnly());
  const AsisteFields f(t);
  Clock::duration spent{};
  for (auto _ : state) {
    const auto start = Clock::now();
    std::uint32_t records = 0;
    benchmark::DoNotOptimize(scanRaw(t, f, records));
    spent += Clock::now() - start;
    if (records != kRecords) {
      state.SkipWithError("the scan did not visit every record");
      break;
    }
  }
  gOurScanSeconds = seconds(spent) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
}

// The same scan through the accessors that give program values (UTF-8 text,
// a calendar date), for what that conversion costs on top.
void BM_ScanTyped(benchmark::State& state) {
  ensureFixture();
  dbf::Table t = dbf::Table::open(fixtureFolder() / "asiste", readOnly());
  const AsisteFields f(t);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    std::uint32_t records = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
      const std::string cod = t.text(f.codpersona);
      const dbf::Date fecha = t.date(f.fecha);
      const std::string hora = t.text(f.hora);
      sum += consume(cod) + static_cast<std::uint64_t>(fecha.day()) + consume(hora);
      ++records;
    }
    benchmark::DoNotOptimize(sum);
    if (records != kRecords) {
      state.SkipWithError("the scan did not visit every record");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
}

struct ShapelibFile {
  explicit ShapelibFile(const fs::path& p) : h(DBFOpen(p.c_str(), "rb")) {
    if (!h) throw std::runtime_error("shapelib cannot open " + p.string());
  }
  ShapelibFile(const ShapelibFile&) = delete;
  ShapelibFile& operator=(const ShapelibFile&) = delete;
  ~ShapelibFile() { DBFClose(h); }
  DBFHandle h;
};

void BM_ScanShapelib(benchmark::State& state) {
  ensureFixture();
  if (gOurScanSeconds == 0) {
    // Ours was filtered out of this run: time one pass of it, untimed here.
    dbf::Table t = dbf::Table::open(fixtureFolder() / "asiste", readOnly());
    const AsisteFields f(t);
    std::uint32_t records = 0;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(scanRaw(t, f, records));
    gOurScanSeconds = seconds(Clock::now() - start);
  }
  const ShapelibFile peer(fixtureFolder() / "asiste.dbf");
  const int cod = DBFGetFieldIndex(peer.h, "CODPERSONA");
  const int fecha = DBFGetFieldIndex(peer.h, "FECHA");
  const int hora = DBFGetFieldIndex(peer.h, "HORA");
  Clock::duration spent{};
  for (auto _ : state) {
    const auto start = Clock::now();
    std::uint64_t sum = 0;
    const int n = DBFGetRecordCount(peer.h);
    for (int i = 0; i < n; ++i) {
      // Each answer lives in a buffer the next call reuses: read it at once.
      sum += consume(DBFReadStringAttribute(peer.h, i, cod));
      sum += consume(DBFReadStringAttribute(peer.h, i, fecha));
      sum += consume(DBFReadStringAttribute(peer.h, i, hora));
    }
    benchmark::DoNotOptimize(sum);
    spent += Clock::now() - start;
    if (n != static_cast<int>(kRecords)) {
      state.SkipWithError("shapelib does not see every record");
      break;
    }
  }
  const double theirs = seconds(spent) / static_cast<double>(state.iterations());
  state.counters["ours_over_shapelib"] = theirs > 0 ? gOurScanSeconds / theirs : 0.0;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
}

// --- index ------------------------------------------------------------------

void BM_IndexBuild(benchmark::State& state) {
  ensureFixture();
  dbf::Table t = dbf::Table::open(fixtureFolder() / "asiste", dbf::exclusive(std::string(asiste().alias)));
  for (auto _ : state) t.createIndex(fixtureFolder() / indexFile(), indexKey());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
}

// Whole keys of punches the table holds, in no useful order.
std::vector<std::string> seekKeys() {
  const Month& m = month();
  std::mt19937_64 rng(7);
  std::vector<std::string> keys;
  keys.reserve(kSeeks);
  for (int i = 0; i < kSeeks; ++i) {
    const Punch& p = m.punches[rng() % m.punches.size()];
    keys.push_back(m.persons[p.person].code + m.dates[p.day].dtos() + std::string(p.hora.data(), p.hora.size()));
  }
  return keys;
}

// Argument 0: the table open exclusive; 1: shared, as stations open it, where
// every seek first looks whether another station changed the table or index.
void BM_Seek(benchmark::State& state) {
  ensureFixture();
  const std::vector<std::string> keys = seekKeys();
  dbf::OpenOptions options = dbf::exclusive(std::string(asiste().alias));
  if (state.range(0) == 1) options.mode = dbf::OpenMode::Shared;
  dbf::Table t = dbf::Table::open(fixtureFolder() / "asiste", options);
  t.setIndexes({fixtureFolder() / indexFile()});
  std::size_t i = 0;
  for (auto _ : state) {
    if (!t.seekRaw(keys[i])) {
      state.SkipWithError("a key of an existing record was not found");
      break;
    }
    i = i + 1 == keys.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// A walk over every record of the table open for writing, as a window's
// listing goes. Argument 0: exclusive or shared (1), where each step may
// look for changes by other stations; argument 1: by skip() (0) or by go()
// to ever later record numbers (1).
void BM_Walk(benchmark::State& state) {
  ensureFixture();
  dbf::OpenOptions options = dbf::exclusive(std::string(asiste().alias));
  if (state.range(0) == 1) options.mode = dbf::OpenMode::Shared;
  dbf::Table t = dbf::Table::open(fixtureFolder() / "asiste", options);
  const AsisteFields f(t);
  const bool byNumber = state.range(1) == 1;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    std::uint32_t records = 0;
    if (byNumber) {
      for (std::uint32_t n = 1; n <= kRecords; ++n, ++records) {
        t.go(n);
        sum += consume(t.rawView(f.codpersona));
      }
    } else {
      for (t.goTop(); !t.eof(); t.skip(), ++records) sum += consume(t.rawView(f.codpersona));
    }
    benchmark::DoNotOptimize(sum);
    if (records != kRecords) {
      state.SkipWithError("the walk did not visit every record");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
}

} // namespace

BENCHMARK(BM_Append)->Name("append_1M/iasiscod_attached")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ScanRaw)->Name("scan_1M/raw")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScanShapelib)->Name("scan_1M/shapelib")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScanTyped)->Name("scan_1M/text_date")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_IndexBuild)->Name("index_build_1M/iasiscod")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Seek)
    ->Name("seek/iasiscod")
    ->ArgName("shared")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kSeeks)
    ->UseRealTime();
BENCHMARK(BM_Walk)
    ->Name("walk_1M")
    ->ArgNames({"shared", "by_go"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK_MAIN();
