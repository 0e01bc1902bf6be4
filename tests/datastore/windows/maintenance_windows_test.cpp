/*
 * Drives the two maintenance windows, factualizardatos and TIndexArchivos, through their header
 * buttons and menu, then judges them by labels, progress bars and the files left in a scratch
 * folder. Dialogs are scripted before the press that starts a job, since the job and its dialogs
 * run inside that press. A fixed clock makes the dated backup name predictable. Tests that need
 * existing tables create them first, and the two painting tests add thousands of punches and
 * sample the window from a self-renewing event while the job runs.
 */
#include "datastore/windows/factualizardatos.h"
#include "datastore/windows/tindexarchivos.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

namespace fs = std::filesystem;

using testsupport::press;

namespace {

class MaintenanceWindows : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;

  void SetUp() override {
    datastore::registerStandardIndexes();
    // The date becomes part of the backup folder's name, back20261217hora, so the checks on
    // CDIRRESPALDO depend on this value.
    scripted.clock().set(QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
  }
};

// Counts the passes a long job gives the event loop (each keepPainted is
// one) by what the window shows at each: an event that posts itself again
// is delivered once a pass.
class LoopPasses : public QObject {
public:
  // Posting here lets sampling start with the next pass. The callback reads the window by
  // reference, so this object is declared after the window: it is then destroyed first, and Qt
  // drops its pending event with it.
  explicit LoopPasses(std::function<QString()> shown) : shown_(std::move(shown)) { post(); }
  qsizetype while_(const QString& shown) const { return seen_.count(shown); }

protected:
  void customEvent(QEvent*) override {
    seen_ << shown_();
    post();
  }

private:
  // The event queue owns the event and deletes it after delivery, so each round needs a new one.
  void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
  std::function<QString()> shown_;
  QStringList seen_;
};

// Punches enough for several of the engine's reads of the table.
void fillPunches(const fs::path& work) {
  // The table closes when this function returns, so the exclusive hold is gone before a window
  // needs the file.
  dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::exclusive());
  for (int n = 0; n < 6000; ++n) {
    t.append();
    // Codes repeat every 500 records: n = 0 and n = 500 both give 10000000, so each of the 500
    // codes gets 12 punches.
    t.setText("CODPERSONA", std::to_string(10000000 + n % 500));
    t.setText("HORA", "08:00:00");
  }
}

TEST_F(MaintenanceWindows, RevisionRunsFromTheHeaderAndTheMenuAndSaysSoTwice) {
  datastore::factualizardatos w;
  EXPECT_EQ(w.oMenu1->actions().at(1)->text(), QStringLiteral("Salir"));
  scripted.dialogs()
      .expectInformation(QStringLiteral("Proceso Finalizado "), QStringLiteral("Aviso "))
      .expectInformation(QStringLiteral("Proceso finalizado "), QStringLiteral("Aviso "));
  press(w.oHeader1, QStringLiteral("Procesar"));
  for (const auto& def : datastore::persistentTables())
    EXPECT_TRUE(fs::exists(dir / (std::string(def.file) + ".dbf"))) << def.file;
  EXPECT_EQ(w.CDIRRESPALDO, QString::fromStdString((dir / "back20261217hora").string()));
  EXPECT_EQ(w.cTextoprogresbar1->text(), QStringLiteral("Revision de Archivos ")); // no table existed
  EXPECT_EQ(w.oProgressBar1->value(), 15);
  EXPECT_EQ(w.oProgressBar2->value(), 13);
  EXPECT_TRUE(w.oHeader1->isEnabled());

  // Again from the menu: every table now exists and is examined. As each
  // is done, the labels keep their captions and the status line names it.
  QStringList told;
  // Sender and receiver share a thread, so the lambda runs directly inside each value change and
  // reads the labels in mid-job, not as they stand at the end.
  QObject::connect(w.oProgressBar1, &QProgressBar::valueChanged, w.oProgressBar1, [&] {
    told << w.oStatusText->text();
    EXPECT_EQ(w.oLabel2->text(), QStringLiteral("Revisando Archivo "));
    EXPECT_EQ(w.oLabel3->text(), QStringLiteral("Actualizando Archivo "));
  });
  scripted.dialogs()
      .expectInformation(QStringLiteral("Proceso Finalizado "), QStringLiteral("Aviso "))
      .expectInformation(QStringLiteral("Proceso finalizado "), QStringLiteral("Aviso "));
  w.oMenu1->actions().at(0)->trigger();
  // The clock still shows the same day, so the second run's name would equal the first's without
  // the added 2.
  EXPECT_EQ(w.CDIRRESPALDO, QString::fromStdString((dir / "back20261217hora2").string()));
  EXPECT_EQ(w.cTextoprogresbar1->text(), QStringLiteral("Revisando Archivo"));
  for (const char* table : {"asiste", "personal", "horario"})
    EXPECT_TRUE(told.contains(QStringLiteral("Actualizando Archivo ") + QLatin1String(table))) << table;
}

TEST_F(MaintenanceWindows, RevisionStopsWithoutSuccessWhenATableIsHeldElsewhere) {
  datastore::createTable(datastore::tableDef("personal"), dir.path());
  // This handle must stay open until the test ends, as it is what the run stumbles on.
  dbf::Table other = dbf::Table::open(dir / "personal.dbf", dbf::shared());
  datastore::factualizardatos w;
  scripted.dialogs().expectInformation(QStringLiteral("personal"), QStringLiteral("Aviso "));
  press(w.oHeader1, QStringLiteral("Procesar"));
  // The missing asiste.dbf shows that the run ended at the held table instead of skipping it and
  // creating the rest.
  EXPECT_FALSE(fs::exists(dir / "asiste.dbf"));
  EXPECT_TRUE(w.oHeader1->isEnabled());
  // "Finalizar " still closes the window.
  w.show();
  // Without the show() above, the window would be invisible already and the next check would hold
  // whatever the press did.
  press(w.oHeader1, QStringLiteral("Finalizar "));
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MaintenanceWindows, ReindexingFinishesInItsLabelAndThenCloses) {
  for (const auto& def : datastore::persistentTables()) datastore::createTable(def, dir.path());
  datastore::TIndexArchivos w;
  w.show();
  EXPECT_TRUE(w.oLabel1->isHidden());
  press(w.oHeader1, QStringLiteral("Procesar"));
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Proceso Finalizado "));
  EXPECT_FALSE(w.oLabel1->isHidden());
  EXPECT_TRUE(w.oLabel2->isHidden());
  for (const char* index : {"icodpers", "idocpers", "inompers", "iasiscod", "ifcodreloj", "iferiado"})
    EXPECT_TRUE(fs::exists(dir / (std::string(index) + ".ntx"))) << index;
  EXPECT_FALSE(fs::exists(dir / "icodhuella.ntx")); // the fingerprint table is not its business
  press(w.oHeader1, QStringLiteral("Salir"));
  EXPECT_FALSE(w.isVisible());
}

// The pack and indexes of a large punch table take seconds with no step of
// their own to show: the window is painted through them all the same.
TEST_F(MaintenanceWindows, ReindexingKeepsTheWindowPaintedThroughThePunchTable) {
  for (const auto& def : datastore::persistentTables()) datastore::createTable(def, dir.path());
  fillPunches(dir.path());
  datastore::TIndexArchivos w;
  w.show();
  const LoopPasses passes([&] { return w.oLabel2->text(); });
  press(w.oHeader1, QStringLiteral("Procesar"));
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Proceso Finalizado "));
  EXPECT_GE(passes.while_(QStringLiteral("Trabajando archivo de Asistencia ")), 5);
}

TEST_F(MaintenanceWindows, RevisionKeepsTheWindowPaintedWhileItPacksThePunchTable) {
  for (const auto& def : datastore::persistentTables()) datastore::createTable(def, dir.path());
  fillPunches(dir.path());
  datastore::factualizardatos w;
  w.show();
  // The punch table is the second the revision packs and indexes.
  const LoopPasses passes([&] {
    // Both bars together single out the punch table's turn. With the second bar at 1 or 3 the
    // sample is an empty string, which the count for "asiste" passes over.
    return w.oProgressBar1->value() == w.oProgressBar1->maximum() && w.oProgressBar2->value() == 2
               ? QStringLiteral("asiste")
               : QString();
  });
  scripted.dialogs()
      .expectInformation(QStringLiteral("Proceso Finalizado "), QStringLiteral("Aviso "))
      .expectInformation(QStringLiteral("Proceso finalizado "), QStringLiteral("Aviso "));
  press(w.oHeader1, QStringLiteral("Procesar"));
  EXPECT_GE(passes.while_(QStringLiteral("asiste")), 5);
}

TEST_F(MaintenanceWindows, ReindexingFailureIsToldAndSalirStillCloses) {
  datastore::TIndexArchivos w;
  w.show();
  // No table was created in the folder, so the job fails on the first one it needs and names it.
  scripted.dialogs().expectInformation(QStringLiteral("personal"), QStringLiteral("Aviso "));
  press(w.oHeader1, QStringLiteral("Procesar"));
  EXPECT_TRUE(w.oLabel1->isHidden());
  // A visible oLabel2 makes Salir refuse to close, so a failed job has to hide it again.
  EXPECT_TRUE(w.oLabel2->isHidden());
  press(w.oHeader1, QStringLiteral("Salir"));
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MaintenanceWindows, SalirWaitsWhileTheWorkIsUnderWay) {
  datastore::TIndexArchivos w;
  w.show();
  // Showing this label is all it takes to look busy; no job is running here.
  w.oLabel2->show();
  scripted.dialogs().expectInformation(QStringLiteral("Trabajo en Proceso "), QStringLiteral("Favor espere "));
  press(w.oHeader1, QStringLiteral("Salir"));
  EXPECT_TRUE(w.isVisible());
}

} // namespace
