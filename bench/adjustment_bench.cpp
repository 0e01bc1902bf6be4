// The attendance adjustment window's opening work for one person over a
// month: the person's punches and notes copied into the station's work
// tables, in punch tables of about two and four million punches of 2,000
// staff. The rows are found through the indexes, so the history's size
// should not show.

#include "capture/workcopy.h"
#include "datastore/schema.h"
#include "dbf/date.h"
#include "dbf/table.h"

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

void openAdjustment(benchmark::State& state) {
  const int history = static_cast<int>(state.range(0));
  const fs::path work = benchdata::generatedFolder("p2000-h" + std::to_string(history), 2000, history);
  datastore::registerStandardIndexes();
  const fs::path temp = work / "temp-ajuste";
  fs::create_directories(temp);
  const std::string code = middlePerson(work);
  const dbf::Date first = *dbf::Date::fromYmd(2026, 12, 1);
  const dbf::Date last = *dbf::Date::fromYmd(2026, 12, 31);
  std::size_t punches = 0;
  for (auto _ : state) {
    const capture::WorkCopy copy = capture::WorkCopy::read(work, code, first, last);
    copy.writeFiles(temp);
    punches = copy.punches().size();
  }
  state.counters["person_punches"] = static_cast<double>(punches);
  state.counters["asiste_rows"] = static_cast<double>(dbf::Table::readHeader(work / "asiste.dbf").recordCount);
}

} // namespace

// days of history before the month: about 2.0 and 3.8 million punches
BENCHMARK(openAdjustment)->Arg(280)->Arg(560)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
