// The card window timed on an emulated clock of generated staff (2,000
// persons, many with a card): its "Transferir" of every person and its
// "Leer Reloj" of what the clock holds for each, on a clock of text ids and
// on one of number ids. The staff and the clock's users come from the data
// generator, once; each run starts from a fresh copy of its working folder
// and a fresh clock. Only the pressed command is timed.

#include "clockkeeper/clock.h"
#include "clockkeeper/registry.h"
#include "clocks/cards.h"
#include "clocks/connsettings.h"
#include "clocks/windows/tregistrousuarios.h"
#include "datastore/schema.h"
#include "emulator.h"
#include "platform/scripted.h"
#include "platform/workfolder.h"
#include "state.h"
#include "widgets/headerbar.h"

#include "benchclock.h"
#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// `persons` staff and a clock state holding the active ones as users with
// their cards.
fs::path generated(int persons) {
  return benchdata::generatedClockFolder("tarjetas-p" + std::to_string(persons), persons, "2026-12-01", 0, 17);
}

QString clockAddress() { return benchclock::clockAddress(97); }

std::unique_ptr<clockemu::Emulator> startClock(const fs::path& base, bool tft) {
  clockemu::Emulator::Options o;
  o.state = clockemu::loadState(QString::fromStdString((base / "reloj.json").string()));
  o.state.log.clear();
  o.address = clockAddress();
  o.tft = tft;
  o.saveDelayMs = 1000000;
  return std::make_unique<clockemu::Emulator>(o);
}

void press(clocks::tRegistrousuarios& w, const char* caption) {
  w.oHeader1->button(w.oHeader1->indexOf(QString::fromLatin1(caption)))->click();
}

enum class Step { Transfer, Read };

void run(benchmark::State& state, Step step) {
  const int persons = static_cast<int>(state.range(0));
  const bool tft = state.range(1) != 0;
  const fs::path base = generated(persons);
  platform::ScriptedServices scripted;
  std::size_t listed = 0, cards = 0;
  for (auto _ : state) {
    const auto clock = startClock(base, tft);
    benchclock::freshFolder(base, clockAddress());
    clocks::tRegistrousuarios w;
    w.setClockTimeouts(20000, 60000);
    w.show();
    press(w, "Activar Lector");
    if (step == Step::Transfer)
      scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "),
                                       QStringLiteral("Aviso "));
    const auto start = std::chrono::steady_clock::now();
    press(w, step == Step::Transfer ? "Transferir" : "Leer Reloj");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    listed = w.persons().size();
    cards = 0;
    for (const auto& p : w.persons())
      if (clocks::transfersCard(p.card)) ++cards;
    if (!w.lconectado) state.SkipWithError("sin conexion");
  }
  if (!scripted.dialogs().problems().isEmpty() || scripted.dialogs().pending() != 0)
    state.SkipWithError(scripted.dialogs().problems().join(QStringLiteral("; ")).toStdString().c_str());
  state.counters["persons"] = static_cast<double>(listed);
  state.counters["cards_sent"] = static_cast<double>(cards);
}

void transferAll(benchmark::State& state) { run(state, Step::Transfer); }
void readClock(benchmark::State& state) { run(state, Step::Read); }

} // namespace

BENCHMARK(transferAll)
    ->ArgNames({"persons", "tft"})
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(readClock)
    ->ArgNames({"persons", "tft"})
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char** argv) { return benchclock::runWindowBenchmarks(argc, argv); }
