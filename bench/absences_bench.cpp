// The quick absence summary's "Faltas " run over a month for 2,000 staff, in
// punch tables of about two and four million punches: the range's punches
// are found through the punch index person by person and copied into the
// station's work table, so the history's size should not show.

#include "datastore/schema.h"
#include "dbf/date.h"
#include "dbf/table.h"
#include "reports/absences.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

void absencesOfAMonth(benchmark::State& state) {
  const int history = static_cast<int>(state.range(0));
  const fs::path work = benchdata::generatedFolder("p2000-h" + std::to_string(history), 2000, history);
  datastore::registerStandardIndexes();
  const fs::path temp = work / "temp-faltas";
  fs::create_directories(temp);
  const dbf::Date first = *dbf::Date::fromYmd(2026, 12, 1), last = *dbf::Date::fromYmd(2026, 12, 31);
  std::size_t rows = 0, persons = 0;
  for (auto _ : state) {
    const auto summary = reports::absenceSummary(reports::AbsenceRun::Absences, first, last, work, temp);
    rows = summary->rows.size();
    persons = summary->persons;
    benchmark::DoNotOptimize(summary->rows.data());
  }
  state.counters["persons"] = static_cast<double>(persons);
  state.counters["absences"] = static_cast<double>(rows);
  state.counters["copied_punches"] = static_cast<double>(dbf::Table::readHeader(temp / "lasiste.dbf").recordCount);
  state.counters["asiste_rows"] = static_cast<double>(dbf::Table::readHeader(work / "asiste.dbf").recordCount);
}

} // namespace

// days of history before the month: about 2.0 and 3.8 million punches
BENCHMARK(absencesOfAMonth)->Arg(280)->Arg(560)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
