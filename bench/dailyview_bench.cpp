// The attendance adjustment window's daily view rebuilt after a command, for
// one person with a month of punches in a working folder of 2,000 staff: the
// copy numbered again, the shift-day rows and the day rows computed, and the
// two work tables written into the station's folder. What the window reads
// when it opens (persons, schedules, holidays, the person's rosters) is read
// once before the runs, as the window does.

#include "capture/dailyview.h"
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

// A person in the middle of the personnel file.
std::string middlePerson(const fs::path& work) {
  dbf::Table t = dbf::Table::open(work / "personal.dbf", dbf::shared());
  t.go(t.recCount() / 2);
  return t.text("CODPERSON");
}

void rebuildDailyView(benchmark::State& state) {
  const fs::path work = benchdata::generatedFolder("p2000-h280", 2000, 280);
  datastore::registerStandardIndexes();
  const fs::path temp = work / "temp-vista";
  const std::string code = middlePerson(work);
  const dbf::Date first = *dbf::Date::fromYmd(2026, 12, 1);
  const dbf::Date last = *dbf::Date::fromYmd(2026, 12, 31);
  capture::WorkCopy copy = capture::WorkCopy::read(work, code, first, last);
  capture::DailyView view(work, temp);
  view.build(copy, code, first, last); // the opening's build
  std::size_t rows = 0;
  for (auto _ : state) rows = view.build(copy, code, first, last, [](std::size_t, std::size_t) {}).size();
  state.counters["person_punches"] = static_cast<double>(copy.punches().size());
  state.counters["view_rows"] = static_cast<double>(rows);
}

} // namespace

BENCHMARK(rebuildDailyView)->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
