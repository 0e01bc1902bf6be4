// The USB import timed end to end: a clock's USB attendance log read into
// rows and stored into a punch table that already holds about two million
// punches. The working folder and the clock's log are those the download's
// benchmark has the data generator make (2,000 staff, the first half of
// December on the clock); the log is written out as the clock writes it to
// a USB memory.

#include "capture/download.h"
#include "capture/importfiles.h"
#include "datastore/schema.h"
#include "dbf/date.h"
#include "dbf/table.h"
#include "state.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The download benchmark's folder, made here when that benchmark has not run.
fs::path folder() { return benchdata::generatedClockFolder("descarga", 2000, "2026-12-16", 300, 11); }

// The clock's first `lines` punches as a USB log: the user number
// right-aligned in nine characters, a tab, the date and time, the fields the
// import ignores. Past the end of the clock's log its punches come again
// sixteen days later, the second half of the month.
std::string usbLog(const fs::path& base, std::size_t lines) {
  const auto state = clockemu::loadState(QString::fromStdString((base / "reloj.json").string()));
  std::string out;
  out.reserve(lines * 40);
  char line[96];
  for (std::size_t i = 0; i < lines && !state.log.empty(); ++i) {
    const auto& r = state.log[i % state.log.size()];
    std::string time = r.time.toStdString();
    if (const auto later = static_cast<long>(16 * (i / state.log.size())); later > 0) {
      const auto day =
          dbf::Date::fromYmd(std::stoi(time.substr(0, 4)), std::stoi(time.substr(5, 2)), std::stoi(time.substr(8, 2)));
      const dbf::Date moved = day->addDays(later);
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", moved.year(), moved.month(), moved.day());
      time.replace(0, 10, date);
    }
    std::snprintf(line, sizeof line, "%9s\t%s\t1\t0\t1\t0\r\n", r.id.toStdString().c_str(), time.c_str());
    out += line;
  }
  out += '\x1A';
  return out;
}

void restore(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const char* f :
       {"asiste.dbf", "iasiscod.ntx", "personal.dbf", "personal.dbt", "icodpers.ntx", "idocpers.ntx", "inompers.ntx"})
    fs::copy_file(from / f, to / f, fs::copy_options::overwrite_existing);
}

void usbImport(benchmark::State& state) {
  const std::size_t wanted = static_cast<std::size_t>(state.range(0));
  const fs::path base = folder();
  datastore::registerStandardIndexes();
  const std::string bytes = usbLog(base, wanted);
  const fs::path work = base / "copia-usb";
  std::size_t rows = 0, stored = 0;
  double storing = 0; // milliseconds, of all runs
  for (auto _ : state) {
    state.PauseTiming();
    restore(base / "trabajo", work);
    state.ResumeTiming();
    const auto persons = capture::readPersons(work);
    const auto read = capture::readUsbLog(bytes, "1_attlog.dat", false, persons);
    const auto before = std::chrono::steady_clock::now();
    capture::StoreOptions options;
    options.equipo = capture::StoreOptions::Equipo::FileClock;
    stored = capture::storePunches(work, read.rows, 300, {}, options).added;
    storing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    rows = read.rows.size();
  }
  state.counters["lines"] = static_cast<double>(wanted);
  state.counters["on_file"] =
      static_cast<double>(dbf::Table::open(base / "trabajo" / "asiste.dbf", dbf::shared()).recCount());
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["stored"] = static_cast<double>(stored);
  // The storing alone, apart from the reading of the file and the staff.
  state.counters["storing_ms"] = storing / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(usbImport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
