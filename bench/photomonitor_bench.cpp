// The photo monitoring's "Procesar" on a photo register of a year (and of two
// years) of two photos a working day for 2,000 staff: 1,000,000 and
// 2,000,000 rows. A day's list and a month's are timed, first as the list
// is read (the register and the personnel file), then as the window's button
// gives it to the person (the grid filled and the first photo shown). The
// time should not grow with the register: only the range is read.
//
// The staff and their punches come from the data generator; the register
// is written once beside a copy of them and kept for later runs.

#include "clocks/photomonitor.h"
#include "clocks/windows/fmonitorfotos.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "platform/workfolder.h"
#include "widgets/arraygrid.h"
#include "widgets/pickers.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kStaff = 2000;

// The working days the register covers, from 01/01/2025 on: Monday to Friday.
std::vector<dbf::Date> workingDays(std::size_t count) {
  std::vector<dbf::Date> days;
  for (dbf::Date d = *dbf::Date::fromYmd(2025, 1, 1); days.size() < count; d = d.addDays(1))
    if (d.weekday() >= 1 && d.weekday() <= 5) days.push_back(d);
  return days;
}

std::string field(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The generated staff with a register of `rows` photos: each working day
// every active person's entry and exit, in the order a clock names them.
fs::path folderWith(std::size_t rows) {
  const fs::path staff = benchdata::generatedFolder("fotos-staff-p2000", kStaff, 0);
  const fs::path f = benchdata::dataRoot() / ("fotos-r" + std::to_string(rows));
  if (fs::exists(f / "listo")) return f;
  fs::remove_all(f);
  fs::copy(staff, f, fs::copy_options::recursive);
  fs::remove(f / "listo");

  std::vector<std::string> codes;
  {
    dbf::Table p = dbf::Table::open(f / "personal.dbf", dbf::shared());
    // The active staff only: those who punch.
    for (p.goTop(); !p.eof(); p.skip())
      if (!p.deleted() && p.trimmedText("ACTIVO") == "S") codes.push_back(p.trimmedText("CODPERSON"));
  }
  const std::size_t perDay = codes.size() * 2;
  const auto days = workingDays((rows + perDay - 1) / perDay);
  const auto& def = datastore::tableDef("monitorf");
  datastore::createTable(def, f);
  dbf::OpenOptions o = dbf::exclusive(std::string(def.alias));
  o.standardIndexes = false;
  dbf::Table t = dbf::Table::open(f / "monitorf.dbf", o);
  std::string block;
  std::size_t written = 0;
  for (const dbf::Date& day : days) {
    for (int shift = 0; shift < 2 && written < rows; ++shift) {
      for (std::size_t k = 0; k < codes.size() && written < rows; ++k, ++written) {
        const int seconds = (shift == 0 ? 7 * 3600 + 40 * 60 : 17 * 3600) + static_cast<int>(k * 37 % 1800);
        char time[32], stamp[32];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        std::snprintf(stamp, sizeof stamp, "%02d%02d%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        const std::string number = std::to_string(std::stoi(codes[k]));
        block += day.dtos();
        block += field(time, 8);
        block += field(codes[k], 8);
        block += field(day.dtos() + stamp + "-" + number + ".jpg", 40);
      }
      if (block.size() > (64u << 20)) {
        t.appendRecords(block);
        block.clear();
      }
    }
  }
  if (!block.empty()) t.appendRecords(block);
  datastore::buildStandardIndexes(t, def);
  t.close();
  std::ofstream(f / "listo") << "ok\n";
  return f;
}

// A Tuesday and its month, inside both registers.
const dbf::Date kDay = *dbf::Date::fromYmd(2025, 6, 17);
const dbf::Date kMonthFrom = *dbf::Date::fromYmd(2025, 6, 1);
const dbf::Date kMonthTo = *dbf::Date::fromYmd(2025, 6, 30);

dbf::Date rangeStart(const benchmark::State& state) { return state.range(1) == 1 ? kDay : kMonthFrom; }
dbf::Date rangeEnd(const benchmark::State& state) { return state.range(1) == 1 ? kDay : kMonthTo; }

void listRange(benchmark::State& state) {
  const fs::path work = folderWith(static_cast<std::size_t>(state.range(0)));
  platform::takeWorkingFolder(QString::fromStdString(work.string()));
  std::size_t listed = 0;
  for (auto _ : state) {
    const auto rows = clocks::registeredPhotos(work, rangeStart(state), rangeEnd(state));
    listed = rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["photos"] = static_cast<double>(listed);
}

QDate qdate(dbf::Date d) { return QDate(d.year(), d.month(), d.day()); }

void pressProcesar(benchmark::State& state) {
  const fs::path work = folderWith(static_cast<std::size_t>(state.range(0)));
  platform::takeWorkingFolder(QString::fromStdString(work.string()));
  platform::ScriptedServices scripted;
  clocks::fmonitorfotos w;
  w.show();
  w.oFechai->setDate(qdate(rangeStart(state)));
  w.oFechaf->setDate(qdate(rangeEnd(state)));
  int listed = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    w.oButton1->click();
    QCoreApplication::processEvents();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    listed = w.oMonitor->model()->rowCount();
  }
  if (!scripted.dialogs().shown().empty()) state.SkipWithError("the window asked something");
  state.counters["photos"] = listed;
}

} // namespace

// {rows of the register, days listed: 1 a day, 30 a month}
BENCHMARK(listRange)
    ->Args({1000000, 1})
    ->Args({2000000, 1})
    ->Args({1000000, 30})
    ->Args({2000000, 30})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(pressProcesar)
    ->Args({1000000, 1})
    ->Args({2000000, 1})
    ->Args({1000000, 30})
    ->Args({2000000, 30})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir own;
  if (!own.isValid()) {
    std::cerr << "no se pudo crear una carpeta temporal\n";
    return 1;
  }
  const QByteArray root = own.path().toUtf8();
  qputenv("VELMORA_CONFIG", root + "/velmoralite.ini");
  qputenv("VELMORA_C_ROOT", root + "/c");
  QApplication app(argc, argv);
  datastore::registerStandardIndexes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
