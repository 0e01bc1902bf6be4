// The personnel window's period analysis timed for one person over a month,
// with the attendance report's text, in punch tables of about two and four
// million punches of 2,000 staff. The person's punches are found through
// the index, so the history's size should not show.

#include "datastore/schema.h"
#include "dbf/date.h"
#include "dbf/table.h"
#include "processing/analysis.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A person in the middle of the personnel file, neither the first nor the
// last key of the index.
std::string middlePerson(const fs::path& work) {
  dbf::Table t = dbf::Table::open(work / "personal.dbf", dbf::shared());
  t.go(t.recCount() / 2);
  return t.text("CODPERSON");
}

void analyseMonth(benchmark::State& state) {
  const int history = static_cast<int>(state.range(0));
  const fs::path work = benchdata::generatedFolder("p2000-h" + std::to_string(history), 2000, history);
  datastore::registerStandardIndexes();
  const fs::path temp = work / "temp-analisis";
  fs::create_directories(temp);
  processing::AnalysisRequest request;
  request.code = middlePerson(work);
  request.first = *dbf::Date::fromYmd(2026, 12, 1);
  request.last = *dbf::Date::fromYmd(2026, 12, 31);
  request.marksPerRow = 8;
  std::size_t punches = 0, length = 0;
  for (auto _ : state) {
    const processing::Analysis a = processing::analysePeriod(work, temp, request);
    const std::string text = processing::attendanceReport(a);
    punches = a.punches;
    length = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["person_punches"] = static_cast<double>(punches);
  state.counters["text_bytes"] = static_cast<double>(length);
  state.counters["asiste_rows"] = static_cast<double>(dbf::Table::readHeader(work / "asiste.dbf").recordCount);
}

} // namespace

// days of history before the month: about 2.0 and 3.8 million punches
BENCHMARK(analyseMonth)->Arg(280)->Arg(560)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
