#pragma once

// What the benchmarks of the clock windows share: a clock address of the
// run's own, a fresh working folder for each run, the clock component in
// the run's own registry, and the run itself.

#include "clockkeeper/clock.h"
#include "clockkeeper/registry.h"
#include "clocks/connsettings.h"
#include "datastore/schema.h"
#include "platform/workfolder.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace benchclock {

// A loopback address under 127.`net` told by the process id, so that two
// benchmarks running at once never reach each other's clock.
inline QString clockAddress(int net) {
  const auto pid = static_cast<unsigned>(::getpid());
  return QStringLiteral("127.%1.%2.%3").arg(net).arg((pid >> 8) & 255).arg(pid & 255);
}

// A fresh copy of the generated working folder `base`/trabajo as
// `base`/copia, the clock at `address` on slot 1, taken as the working
// folder: each run starts from what the generator made.
inline std::filesystem::path freshFolder(const std::filesystem::path& base, const QString& address) {
  namespace fs = std::filesystem;
  const fs::path work = base / "copia";
  fs::remove_all(work);
  fs::copy(base / "trabajo", work, fs::copy_options::recursive);
  clocks::writeSlotRecord(work, 1, true, address.toStdString(), false);
  platform::takeWorkingFolder(QString::fromStdString(work.string()));
  return work;
}

// The clock component recorded in the run's registry under `root`; false,
// said on the error stream, when it could not be.
inline bool recordComponent(const QByteArray& root) {
  QString why;
  if (clockkeeper::registry::record(QString::fromUtf8(root + "/componentes.ini"),
                                    QString::fromLatin1(clockkeeper::kProgId),
                                    QStringLiteral(CLOCKKEEPER_DRIVER_DIR "/clockkeeper.dll"), &why))
    return true;
  std::cerr << "no se pudo registrar el componente: " << why.toStdString() << "\n";
  return false;
}

// The whole run of a clock window benchmark: off-screen, with settings, the
// C: folder, the component registry and the "USB" sockets of the run's own,
// the component recorded there, then the benchmarks asked for. The exit
// status of the program.
inline int runWindowBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir own;
  if (!own.isValid()) {
    std::cerr << "no se pudo crear una carpeta temporal\n";
    return 1;
  }
  const QByteArray root = own.path().toUtf8();
  benchdata::ownFolders(root.toStdString());
  QApplication app(argc, argv);
  if (!recordComponent(root)) return 1;
  datastore::registerStandardIndexes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace benchclock
