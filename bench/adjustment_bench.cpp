// The attendance adjustment window's opening work for one person over a
// month: the person's punches and notes copied into the station's work
// tables, in punch tables of about two and four million punches of 2,000
// staff. The rows are found through the indexes, so the history's size
// should not show.

#include "capture/consolidate.h"
#include "capture/workcopy.h"
#include "datastore/schema.h"
#include "dbf/date.h"
#include "dbf/table.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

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

// "Consolidar" of the window after an ordinary correction of one person's
// month: two punches annulled, two added with a note, a note on a stored
// punch. Timed alone: the change list made durable, the records written
// and synced, the list dropped. The folder's punch and note tables are
// copied aside first, so that the other measurements keep their data.
void consolidateAdjustment(benchmark::State& state) {
  const int history = static_cast<int>(state.range(0));
  const fs::path generated = benchdata::generatedFolder("p2000-h" + std::to_string(history), 2000, history);
  datastore::registerStandardIndexes();
  const fs::path work = generated / "consolidacion";
  fs::create_directories(work);
  for (const char* f : {"asiste.dbf", "iasiscod.ntx", "incidencia.dbf", "iaincidencia.ntx"})
    fs::copy_file(generated / f, work / f, fs::copy_options::overwrite_existing);
  // The copies on disk before the clock starts: the first consolidation's
  // syncs would otherwise wait for the whole copy.
  ::sync();
  const std::string code = middlePerson(generated);
  const dbf::Date first = *dbf::Date::fromYmd(2026, 12, 1);
  const dbf::Date last = *dbf::Date::fromYmd(2026, 12, 31);
  const capture::RowOwner owner{code, "12345678", "PERSONA DE PRUEBA", "00001", "00001"};
  int round = 0;
  std::size_t written = 0;
  for (auto _ : state) {
    capture::WorkCopy copy = capture::WorkCopy::read(work, code, first, last);
    int annulled = 0;
    for (const auto i : copy.listOrder()) {
      if (annulled == 2) break;
      if (copy.punches()[i].hora.substr(0, 2) == "xx") continue;
      copy.annul(i);
      ++annulled;
    }
    const dbf::Date d = first.addDays(round % 28);
    for (const char* hour : {"02", "03"}) {
      char hora[16];
      std::snprintf(hora, sizeof hora, "%s:%02d:00", hour, (round * 5) % 60);
      if (copy.tooClose(d, hora).empty()) copy.insert(owner, "01", d, hora, false, "prueba");
    }
    const auto order = copy.listOrder();
    copy.saveNote(order.back(), "revisado", "BENCH", owner.dni);
    ++round;
    const auto start = std::chrono::steady_clock::now();
    const auto result = capture::consolidate(work, copy, "BENCH");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    written = result.overwritten + result.appended + result.deleted + result.notesWritten + result.notesDeleted;
  }
  state.counters["rows_written"] = static_cast<double>(written);
  fs::remove_all(work);
}

} // namespace

// days of history before the month: about 2.0 and 3.8 million punches
BENCHMARK(openAdjustment)->Arg(280)->Arg(560)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK(consolidateAdjustment)->Arg(280)->Arg(560)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
