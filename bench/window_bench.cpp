// Every window of the program opened and painted off-screen on generated
// working folders of 2,000 staff, over one and four years of punch history.
// A window is made by its factory with the main window as its owner, as a
// menu entry makes it, shown, and drawn whole into a picture; the time is
// that of the factory, the show and the drawing. The folders are made once
// by the data generator, in a process of its own.
//
// The dialogs are scripted, so that a window that asked something on
// opening would not wait for a person: such a window is reported as an
// error rather than timed.

#include "datastore/datesettings.h"
#include "datastore/schema.h"
#include "platform/scripted.h"
#include "platform/workfolder.h"
#include "schedules/rosters.h"
#include "shell/session.h"
#include "shell/windows/menuvelmora.h"
#include "velmoralite/windows.h"
#include "widgets/form.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of 2,000 staff with `historyDays` of punches before December
// 2026. Its own name, as opening windows writes work tables beside the data.
fs::path folder(int historyDays) {
  return benchdata::generatedFolder("win-p2000-h" + std::to_string(historyDays), 2000, historyDays);
}

// The main window of one working folder, logged in as the shipped
// administrator; the windows are opened over it. One at a time: taking a
// folder is program-wide.
class FolderSession {
public:
  static void use(int historyDays) {
    if (current() && current()->history_ == historyDays) return;
    current().reset();
    current() = std::make_unique<FolderSession>(historyDays);
  }
  // Before the application goes: the main window is a widget.
  static void end() { current().reset(); }
  static shell::Menuvelmora& window() { return *current()->window_; }

  explicit FolderSession(int historyDays) : history_(historyDays), work_(folder(historyDays)) {
    shell::session() = shell::Session{};
    platform::takeWorkingFolder(QString::fromStdString(work_.string()));
    const std::string dir = work_.string();
    window_ = std::make_unique<shell::Menuvelmora>([dir](QWidget*) {
      shell::session().COPERADOR = "ADMIN";
      shell::session().CDIRL = dir;
      shell::session().LINGRESO = true;
      return true;
    });
    if (!window_->open()) {
      std::cerr << "la ventana principal no abrio sobre " << dir << "\n";
      std::exit(1);
    }
    QCoreApplication::processEvents();
  }
  FolderSession(const FolderSession&) = delete;
  FolderSession& operator=(const FolderSession&) = delete;

private:
  static std::unique_ptr<FolderSession>& current() {
    static std::unique_ptr<FolderSession> session;
    return session;
  }
  int history_;
  fs::path work_;
  std::unique_ptr<shell::Menuvelmora> window_;
};

void openWindow(benchmark::State& state, const std::string& name, int historyDays) {
  FolderSession::use(historyDays);
  platform::ScriptedServices scripted;
  // Mid-period, so that the windows that start on the current month start
  // on the generated one.
  scripted.clock().set(QDateTime(QDate(2026, 12, 15), QTime(8, 30, 0)));
  const shell::WindowFactory make = shell::opener(name);
  const schedules::RosterWork rosterWork(platform::workingFolder());
  // The roster generation lists the roster work table, which the roster
  // programming makes; on a fresh folder it would only say there is nothing
  // to process, so the generated month's table is made first.
  if (name == "Tprocesotareos" && !rosterWork.exists())
    schedules::RosterWork(platform::workingFolder())
        .rebuild(*dbf::Date::fromYmd(2026, 12, 1), *dbf::Date::fromYmd(2026, 12, 31));
  double worst = 0;
  try {
    for (auto _ : state) {
      // The roster programming asks whether to keep the work table an
      // earlier opening left; "No" builds it again out of the history, as
      // the first opening does.
      if (name == "Ttareos" && rosterWork.exists())
        scripted.dialogs().answerQuestion(false, QStringLiteral("Programacion de Horarios"));
      const auto start = std::chrono::steady_clock::now();
      std::unique_ptr<widgets::TForm> form = make(&FolderSession::window());
      form->setCaption(QString::fromStdString(shell::session().CVERSION), QString::fromStdString(name));
      form->show();
      QCoreApplication::processEvents();
      const QPixmap picture = form->grab();
      benchmark::DoNotOptimize(picture.cacheKey());
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      state.SetIterationTime(took.count());
      worst = std::max(worst, took.count());
      // Hidden, not closed: some windows ask before they close.
      form->hide();
      form.reset();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  if (!scripted.dialogs().problems().isEmpty() || scripted.dialogs().pending() != 0)
    state.SkipWithError(scripted.dialogs().problems().join(QStringLiteral("; ")).toStdString().c_str());
  state.counters["worst_ms"] = worst * 1000.0;
}

// The off-screen platform says at every window shown that it cannot pass
// size hints on; nothing else it says is dropped.
QtMessageHandler earlierHandler = nullptr;

void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("propagateSizeHints"))) return;
  if (earlierHandler) earlierHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings, the C: folder, the component registry and the "USB" sockets of
  // the run's own, so that nothing the windows write lands in a person's.
  QTemporaryDir own;
  if (!own.isValid()) {
    std::cerr << "no se pudo crear una carpeta temporal\n";
    return 1;
  }
  const QByteArray root = own.path().toUtf8();
  benchdata::ownFolders(root.toStdString());
  qputenv("VELMORA_LOCK_FOLDER", root);

  earlierHandler = qInstallMessageHandler(quietOffscreen);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  shell::takeProgramVersion();
  datastore::setDayMonthYearWithCentury();
  datastore::registerStandardIndexes();
  program::registerProgramWindows();

  // Grouped by folder, so that each folder's main window is made once.
  for (const int history : {365, 1460})
    for (const std::string& name : shell::registeredWindows())
      benchmark::RegisterBenchmark((name + "/history_days:" + std::to_string(history)).c_str(),
                                   [name, history](benchmark::State& s) { openWindow(s, name, history); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(20);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FolderSession::end();
  return 0;
}
