// The period processing timed on a month of 2,000 staff, over one and four
// years of punch history, and of 10,000 staff. The working folders are made
// once by the data generator, in a process of their own, so that the peak
// memory reported here is the processing's alone; it is the process's peak,
// so a case's own is read by running it alone (--benchmark_filter).

#include "datastore/schema.h"
#include "dbf/date.h"
#include "dbf/table.h"
#include "processing/period.h"
#include "schedules/rosters.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of `persons` staff with `historyDays` of punches before December
// 2026.
fs::path folder(int persons, int historyDays) {
  return benchdata::generatedFolder("p" + std::to_string(persons) + "-h" + std::to_string(historyDays), persons,
                                    historyDays);
}

void processMonth(benchmark::State& state) {
  const int persons = static_cast<int>(state.range(0));
  const int history = static_cast<int>(state.range(1));
  const fs::path work = folder(persons, history);
  datastore::registerStandardIndexes();
  const fs::path temp = work / "temp";
  fs::create_directories(temp);
  processing::PeriodRequest request;
  request.first = *dbf::Date::fromYmd(2026, 12, 1);
  request.last = *dbf::Date::fromYmd(2026, 12, 31);
  processing::PeriodSummary summary;
  for (auto _ : state) summary = processing::processPeriod(work, temp, request);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["punches"] = static_cast<double>(summary.punches);
  state.counters["day_rows"] = static_cast<double>(summary.dayRows);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The roster work table of the month, as the roster programming window
// builds it on opening, out of the folder's whole roster history.
void rosterWorkTable(benchmark::State& state) {
  const fs::path work = folder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  datastore::registerStandardIndexes();
  schedules::RosterWork roster(work);
  for (auto _ : state) roster.rebuild(*dbf::Date::fromYmd(2026, 12, 1), *dbf::Date::fromYmd(2026, 12, 31));
  state.counters["rows"] = static_cast<double>(dbf::Table::readHeader(roster.tablePath()).recordCount);
  state.counters["history_rows"] = static_cast<double>(dbf::Table::readHeader(work / "tareos.dbf").recordCount);
}

} // namespace

// staff, days of history before the month
BENCHMARK(processMonth)
    ->Args({2000, 365})
    ->Args({2000, 1460})
    ->Args({10000, 365})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(rosterWorkTable)->Args({2000, 365})->Args({2000, 1460})->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
