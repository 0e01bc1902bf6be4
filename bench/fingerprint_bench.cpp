// The fingerprint window timed on an emulated clock of 1,000 and 2,000 users
// with two templates each (about 1.5 KB of template text per user): its
// "Conectar" (the users and their fingers listed), its "Cargar Datos" into a
// template table without templates, and its "Transferir" of every person
// with "Ambos ". The staff and the clock's users come from the data
// generator, once; each run starts from a fresh copy of its working folder.
// Only the pressed command is timed.

#include "clockkeeper/clock.h"
#include "clockkeeper/registry.h"
#include "clocks/connsettings.h"
#include "clocks/fingerprints.h"
#include "clocks/windows/tuserhuella.h"
#include "datastore/schema.h"
#include "emulator.h"
#include "platform/scripted.h"
#include "platform/workfolder.h"
#include "state.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include "benchclock.h"
#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QRadioButton>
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

// `persons` staff and a clock state holding them as users.
fs::path generated(int persons) {
  return benchdata::generatedClockFolder("huellas-p" + std::to_string(persons), persons, "2026-12-01", 0, 13);
}

// A template of about 750 characters, different for each user and finger.
QString templateText(const QString& user, int finger) {
  QByteArray seed = user.toUtf8() + '/' + QByteArray::number(finger);
  QByteArray text;
  while (text.size() < 750) {
    seed = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
    text += seed.toBase64();
  }
  return QString::fromLatin1(text.left(750));
}

QString clockAddress() { return benchclock::clockAddress(98); }

// The generated clock with two templates per user and no log.
std::unique_ptr<clockemu::Emulator> startClock(const fs::path& base) {
  clockemu::Emulator::Options o;
  o.state = clockemu::loadState(QString::fromStdString((base / "reloj.json").string()));
  o.state.log.clear();
  for (const auto& u : o.state.users)
    o.state.templates[u.id] = {{0, templateText(u.id, 0)}, {5, templateText(u.id, 5)}};
  o.address = clockAddress();
  o.tft = true;
  o.saveDelayMs = 1000000;
  return std::make_unique<clockemu::Emulator>(o);
}

void press(clocks::Tuserhuella& w, const char* caption) {
  w.oHeader1->button(w.oHeader1->indexOf(QString::fromLatin1(caption)))->click();
}

enum class Step { Connect, Load, Transfer };

void run(benchmark::State& state, Step step) {
  const int persons = static_cast<int>(state.range(0));
  const fs::path base = generated(persons);
  platform::ScriptedServices scripted;
  std::size_t users = 0, listed = 0;
  for (auto _ : state) {
    // Each run meets the clock as generated: a transfer adds the persons it
    // did not have.
    const auto clock = startClock(base);
    benchclock::freshFolder(base, clockAddress());
    clocks::Tuserhuella w;
    w.setClockTimeouts(20000, 60000);
    if (step != Step::Connect) press(w, "Conectar");
    if (step == Step::Transfer) {
      scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado"));
      press(w, "Cargar Datos");
      w.oAmbos->setChecked(true);
      w.apersonal->selectAll();
    }
    if (step == Step::Load)
      scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado"),
                                       QStringLiteral("No se puede Procesar"));
    if (step == Step::Transfer)
      scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "),
                                       QStringLiteral("Aviso "));
    const auto start = std::chrono::steady_clock::now();
    press(w, step == Step::Connect ? "Conectar" : step == Step::Load ? "Cargar Datos" : "Transferir");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    users = w.clockList().size();
    listed = w.personList().size();
    if (!w.lconectado) state.SkipWithError("sin conexion");
  }
  if (!scripted.dialogs().problems().isEmpty() || scripted.dialogs().pending() != 0)
    state.SkipWithError(scripted.dialogs().problems().join(QStringLiteral("; ")).toStdString().c_str());
  state.counters["clock_users"] = static_cast<double>(users);
  state.counters["persons"] = static_cast<double>(listed);
}

void connectClock(benchmark::State& state) { run(state, Step::Connect); }
void loadTemplates(benchmark::State& state) { run(state, Step::Load); }
void transferAll(benchmark::State& state) { run(state, Step::Transfer); }

} // namespace

BENCHMARK(connectClock)->Arg(1000)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(loadTemplates)->Arg(1000)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(transferAll)->Arg(1000)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return benchclock::runWindowBenchmarks(argc, argv); }
