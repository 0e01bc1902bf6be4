// The download timed end to end: a clock log of punches read from an
// emulated clock through the clock component, made into rows, and stored
// into a punch table that already holds about two million punches. The
// working folder and the clock's log are made once by the data generator.

#include "capture/download.h"
#include "clockkeeper/clock.h"
#include "emulator.h"
#include "state.h"
#include "datastore/schema.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 2,000 staff with 300 days of history (about two million punches) and the
// first half of December's punches (about 100,000) on a clock.
fs::path folder() { return benchdata::generatedClockFolder("descarga", 2000, "2026-12-16", 300, 11); }

struct Release {
  void operator()(clockkeeper::Clock* c) const {
    if (c) c->release();
  }
};

std::unique_ptr<clockkeeper::Clock, Release> makeClock() {
  static void* handle = dlopen(CLOCKKEEPER_DRIVER_DIR "/clockkeeper.dll", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::cerr << "no se pudo cargar el componente: " << dlerror() << "\n";
    std::exit(1);
  }
  auto create = reinterpret_cast<ClockkeeperCreate>(dlsym(handle, clockkeeper::kCreateSymbol));
  char why[512] = {};
  std::unique_ptr<clockkeeper::Clock, Release> c(create(clockkeeper::kInterfaceVersion, clockkeeper::kProgId, why, sizeof why));
  if (!c) {
    std::cerr << "sin objeto: " << why << "\n";
    std::exit(1);
  }
  c->setTimeouts(20000, 60000);
  return c;
}

// Copies the tables a download writes, so that every run starts alike.
void restore(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const char* f : {"asiste.dbf", "iasiscod.ntx", "personal.dbf", "personal.dbt", "icodpers.ntx", "idocpers.ntx", "inompers.ntx"})
    fs::copy_file(from / f, to / f, fs::copy_options::overwrite_existing);
}

void download(benchmark::State& state) {
  const std::size_t wanted = static_cast<std::size_t>(state.range(0));
  const fs::path base = folder();
  datastore::registerStandardIndexes();
  clockemu::Emulator::Options o;
  o.state = clockemu::loadState(QString::fromStdString((base / "reloj.json").string()));
  if (o.state.log.size() > wanted) o.state.log.resize(wanted);
  const auto pid = static_cast<unsigned>(::getpid());
  o.address = QStringLiteral("127.99.%1.%2").arg((pid >> 8) & 255).arg(pid & 255);
  o.tft = true;
  o.saveDelayMs = 1000000;
  clockemu::Emulator clock(o);
  const fs::path work = base / "copia";
  std::size_t stored = 0;
  double storing = 0; // milliseconds, of all runs
  for (auto _ : state) {
    state.PauseTiming();
    restore(base / "trabajo", work);
    state.ResumeTiming();
    auto c = makeClock();
    if (!c->CONNECT_NET(o.address, 4370) || !c->READALLGLOGDATA(1)) state.SkipWithError("sin conexion");
    const auto persons = capture::readPersons(work);
    std::vector<capture::DownloadRow> rows;
    QString id;
    int verify = 0, inOut = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, workCode = 0;
    while (c->SSR_GETGENERALLOGDATA(1, id, verify, inOut, year, month, day, hour, minute, second, workCode))
      rows.push_back(capture::rowFromRecord(id.toStdString(), year, month, day, hour, minute, second, 1, false, persons));
    c->DISCONNECT();
    const auto before = std::chrono::steady_clock::now();
    stored = capture::storePunches(work, rows, 300).added;
    storing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
  }
  state.counters["punches"] = static_cast<double>(std::min(wanted, o.state.log.size()));
  state.counters["stored"] = static_cast<double>(stored);
  // The storing alone, apart from the clock's read.
  state.counters["storing_ms"] = storing / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(download)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
