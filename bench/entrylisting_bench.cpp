// The entry/exit listing on a processed month of 1,000 and 2,000 staff
// (31,000 and 62,000 day rows): the load of every day row, and the grouped
// printout's page model, from reading the period to the last page laid out.
// The period is written here as the processing leaves it, one row per person
// and day, so that only the listing is timed.

#include "dbf/date.h"
#include "dbf/table.h"
#include "processing/period.h"
#include "reports/entrylisting.h"
#include "reports/windows/entrywindow.h"
#include "widgets/gridprint.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Set by main before the benchmarks run; period() builds its file paths under it, so it must name
// an existing folder by then.
fs::path benchRoot;

// Minutes as "HH:MM": 485 gives "08:05". For counts of zero or more, the hours taken modulo 100
// keep the text at five characters, within the buffer.
std::string clock(int minutes) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", (minutes / 60) % 100, minutes % 60);
  return buf;
}

// A month of day rows for `staff` persons, made once per run of this program.
const fs::path& period(int staff) {
  // Google Benchmark may call a benchmark function several times while it settles the iteration
  // count, so the table is kept by staff number and written only on the first call. A std::map
  // does not move its elements on insertion, so the references handed out stay valid when the
  // other size is added.
  static std::map<int, fs::path> made;
  if (const auto found = made.find(staff); found != made.end()) return found->second;
  const fs::path file = benchRoot / ("preporte" + std::to_string(staff) + ".dbf");
  dbf::Table::create(file, processing::preporteFields());
  dbf::Table t = dbf::Table::open(file, dbf::exclusive());
  for (int p = 0; p < staff; ++p) {
    char code[16], dni[16];
    std::snprintf(code, sizeof code, "%08d", p + 1);
    std::snprintf(dni, sizeof dni, "%08d", 40000000 + p);
    const std::string name = "PERSONA NUMERO " + std::to_string(p + 1);
    for (int d = 1; d <= 31; ++d) {
      // Runs from 0 to 6 minutes, and the other columns follow from it. For p = 0 and d = 1 it is
      // 1: in at 08:01, out at 17:01, less the hour from 13:00 to 14:00, leaves 08:00 in HORAS,
      // with 00:01 late and 00:01 extra.
      const int late = (p + d) % 7;
      t.append();
      t.setText("CODIGO", code);
      t.setText("DNI", dni);
      t.setText("NOMBRE", name);
      t.setText("DIA", "Lun");
      t.setDate("FECHA", *dbf::Date::fromYmd(2026, 12, d));
      t.setText("ENTRADA", "08:00");
      t.setText("MARCA1", clock(8 * 60 + late));
      t.setText("MARCA2", "13:00");
      t.setText("MARCA3", "14:00");
      t.setText("MARCA4", clock(17 * 60 + d));
      t.setText("HORAS", clock(8 * 60 + d - late));
      t.setText("TARDANZA", clock(late));
      t.setText("HED25", clock(d));
      t.setText("HED35", "00:00");
      t.setText("HED100", "00:00");
      t.setText("HORASEXTRA", clock(d));
      t.setText("EMPRESA", "00001");
      t.setText("GRUPO", "00002");
      t.setText("OBSERVACI", late ? " Tarde" : "");
    }
  }
  // Ends the exclusive use before a benchmark reads the file.
  t.close();
  return made.emplace(staff, file).first->second;
}

void entryLoad(benchmark::State& state) {
  // Fetched ahead of the loop, so writing the table is not timed.
  const fs::path& file = period(static_cast<int>(state.range(0)));
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto days = reports::entryDays(file);
    rows = days ? days->size() : 0;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void groupedPageModel(benchmark::State& state) {
  const fs::path& file = period(static_cast<int>(state.range(0)));
  int pages = 0;
  int footers = 0;
  for (auto _ : state) {
    const auto rows = reports::TListIngreso::specialRows(file);
    if (!rows) {
      state.SkipWithError("no se pudo leer el periodo");
      return;
    }
    widgets::ListingRows printed;
    printed.reserve(rows->size());
    // These point into `rows`, which must therefore outlive `printed` and the use made of it.
    for (const auto& r : *rows) printed.push_back(&r);
    const widgets::Report report = widgets::makeReport(reports::TListIngreso::specialLayout(), printed);
    pages = report.pageCount();
    // Reset in each iteration, so that the counter shows one printout's footers and not a running
    // sum.
    footers = 0;
    // Asks for every page, so that the time covers all of them and not just the page count.
    for (int p = 0; p < pages; ++p) footers += report.page(p).count(widgets::PageItem::Role::GroupFooter);
    benchmark::DoNotOptimize(footers);
  }
  state.counters["pages"] = pages;
  state.counters["footers"] = footers;
}

} // namespace

// staff
BENCHMARK(entryLoad)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(groupedPageModel)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform when constructed; a value already in
  // the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir own;
  if (!own.isValid()) {
    std::cerr << "no se pudo crear una carpeta temporal\n";
    return 1;
  }
  // `own` deletes the folder when main returns, so it has to live until the benchmarks are done.
  benchRoot = own.path().toStdString();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
