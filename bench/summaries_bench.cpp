// The condensed and weekly summaries' loads on a processed month of 1,000,
// 2,000 and 4,000 staff: the month of December 2026 that the data generator
// makes, processed once before the timing, as the summaries find it after
// "Procesar" of the period processing.

#include "datastore/schema.h"
#include "dbf/date.h"
#include "dbf/table.h"
#include "processing/period.h"
#include "reports/summaries.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Processed {
  fs::path work, temp;
};

// A generated folder of `persons` staff with the month processed, once per
// run of this program.
const Processed& processed(int persons) {
  static std::map<int, Processed> done;
  if (const auto found = done.find(persons); found != done.end()) return found->second;
  Processed p;
  p.work = benchdata::generatedFolder("p" + std::to_string(persons) + "-h0", persons, 0);
  p.temp = p.work / "temp";
  fs::create_directories(p.temp);
  datastore::registerStandardIndexes();
  processing::PeriodRequest request;
  request.first = *dbf::Date::fromYmd(2026, 12, 1);
  request.last = *dbf::Date::fromYmd(2026, 12, 31);
  processing::processPeriod(p.work, p.temp, request);
  return done.emplace(persons, p).first->second;
}

void condensedSummary(benchmark::State& state) {
  const Processed& p = processed(static_cast<int>(state.range(0)));
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto summary = reports::condensedSummary(p.temp / "preporte.dbf", [](int) {});
    rows = summary ? summary->rows.size() : 0;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["day_rows"] = static_cast<double>(dbf::Table::readHeader(p.temp / "preporte.dbf").recordCount);
}

void weeklySummary(benchmark::State& state) {
  const Processed& p = processed(static_cast<int>(state.range(0)));
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto summary = reports::weeklySummary(p.temp / "bppasist.dbf", p.temp / "preporte.dbf", p.work);
    rows = summary ? summary->rows.size() : 0;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["shift_days"] = static_cast<double>(dbf::Table::readHeader(p.temp / "bppasist.dbf").recordCount);
}

} // namespace

// staff
BENCHMARK(condensedSummary)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(weeklySummary)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
