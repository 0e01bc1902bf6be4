// "Procesar Seleccion" of the trusted-staff generation for 200 chosen
// persons over a month, in a punch table of about two million punches of
// 2,000 staff, and the "Consolidar" of its result. The persons' rows are
// read through the punch index by person, so the history's size should not
// show; the consolidation seeks each written row in the same index.

#include "capture/generate.h"
#include "capture/trusted.h"
#include "datastore/personnel.h"
#include "datastore/schema.h"
#include "dbf/date.h"
#include "dbf/table.h"
#include "schedules/schedule.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A private copy of the tables the generation reads and the consolidation
// writes: the shared benchmark folder must stay as made.
fs::path ownFolder() {
  const fs::path source = benchdata::generatedFolder("p2000-h280", 2000, 280);
  const fs::path own = benchdata::dataRoot() / "trusted-own";
  fs::remove_all(own);
  fs::create_directories(own);
  for (const auto& e : fs::directory_iterator(source))
    if (e.is_regular_file()) fs::copy_file(e.path(), own / e.path().filename());
  return own;
}

// Every tenth person of the personnel file, 200 in all.
std::vector<capture::TrustedPerson> chosen(const fs::path& work) {
  std::vector<capture::TrustedPerson> out;
  int n = 0;
  for (const auto& [code, p] : datastore::readPersonnel(work))
    if (!code.empty() && n++ % 10 == 0 && out.size() < 200)
      out.push_back({{p.code, p.dni, p.name, p.company, p.group}, p.schedule});
  return out;
}

capture::TrustedRequest december() {
  capture::TrustedRequest r;
  r.first = *dbf::Date::fromYmd(2026, 12, 1);
  r.last = *dbf::Date::fromYmd(2026, 12, 31);
  r.weekdays = {true, true, true, true, true, true, false};
  r.replacement = capture::Replacement::Replace;
  r.variation = 2;
  return r;
}

struct Setting {
  fs::path work;
  std::vector<capture::TrustedPerson> persons;
  std::vector<schedules::Schedule> schedules;
};

Setting& setting() {
  static Setting s = [] {
    datastore::registerStandardIndexes();
    Setting made;
    made.work = ownFolder();
    made.persons = chosen(made.work);
    made.schedules = schedules::loadSchedules(made.work);
    return made;
  }();
  return s;
}

void generate(benchmark::State& state) {
  Setting& s = setting();
  capture::RandomVariation source(7);
  capture::TrustedSummary summary;
  for (auto _ : state) summary = capture::generateForSchedules(s.work, s.persons, s.schedules, december(), source);
  state.counters["persons"] = static_cast<double>(s.persons.size());
  state.counters["stored"] = static_cast<double>(summary.stored);
  state.counters["generated"] = static_cast<double>(summary.generated);
  state.counters["voided"] = static_cast<double>(summary.voided);
  state.counters["asiste_rows"] = static_cast<double>(dbf::Table::readHeader(s.work / "asiste.dbf").recordCount);
}

void consolidate(benchmark::State& state) {
  Setting& s = setting();
  capture::RandomVariation source(7);
  capture::ConsolidateResult result;
  for (auto _ : state) {
    state.PauseTiming();
    // Each round consolidates a fresh generation: the one before is in
    // the punch table by then, its punches voided by this one.
    capture::generateForSchedules(s.work, s.persons, s.schedules, december(), source);
    state.ResumeTiming();
    capture::GeneratedTable table(s.work);
    result = table.consolidate("BENCH");
  }
  state.counters["overwritten"] = static_cast<double>(result.overwritten);
  state.counters["appended"] = static_cast<double>(result.appended);
  state.counters["asiste_rows"] = static_cast<double>(dbf::Table::readHeader(s.work / "asiste.dbf").recordCount);
}

} // namespace

BENCHMARK(generate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(consolidate)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
