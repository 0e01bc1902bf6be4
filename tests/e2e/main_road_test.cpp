/*
 * Takes one generated week through the program's own windows: a data folder and an emulated clock
 * are built from a single request, the clock's log is imported and stored, the period is
 * processed, and two listings are compared with the facts the generator reported. The stages share
 * the working folder and each builds on the one before, so their order is fixed. Expected dialogs
 * are scripted ahead of the click that raises them.
 */
#include "capture/windows/timportarreloji.h"
#include "processing/windows/tprocperiodo.h"
#include "reports/windows/periodlistingwindows.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "gendata.h"
#include "platform/scripted.h"
#include "platform/settings.h"
#include "platform/textfile.h"
#include "platform/workfolder.h"
#include "road.h"
#include "support/clock_env.h"
#include "support/run.h"
#include "support/scripted_test.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>


namespace fs = std::filesystem;

namespace {

using clocktest::qs;
using road::cell;
using road::press;

// The main road: punches come from the clock, the period is processed, the
// listings show the late day and the forgotten punch.
class MainRoad : public testsupport::ScriptedTest {
protected:
  // Declared first because `work` is initialised from it; members go in reverse order, so the
  // emulator is gone before this environment is.
  clocktest::ClockEnv world;
  fs::path work = world.work;
  gendata::Result facts;
  std::unique_ptr<clockemu::Emulator> clock;

  void SetUp() override {
    world.registerBuiltComponent();
    gendata::Request request = gendata::handfulRequest(work);
    request.clockState = world.dir / "reloj.json";
    // The same address is given to the emulator below; with two different ones the download would
    // look for a clock that isn't there.
    request.clockAddress = clocktest::address(0).toStdString();
    request.cipherKey = platform::Settings().cipherKey().toStdString();
    request.adminPassword = "prueba-de-punta-a-punta";
    request.overwrite = true; // the folder holds the shipped clock settings
    facts = gendata::build(request);
    // The test takes front() of both lists and expects exactly one late row. A failed ASSERT here
    // also keeps the test body from running.
    ASSERT_EQ(facts.late.size(), 1u);
    ASSERT_EQ(facts.forgotten.size(), 1u);

    clockemu::Emulator::Options o;
    // The emulator starts from the file build() has just written, so it can't be created any
    // earlier.
    o.stateFile = qs(request.clockState);
    o.address = clocktest::address(0);
    o.usbFolder = qs(world.dir / "usb");
    clock = std::make_unique<clockemu::Emulator>(o);
    // With an empty log the row count would match at zero and prove nothing.
    ASSERT_GT(clock->state().log.size(), 0u);

    datastore::registerStandardIndexes();
  }
};

TEST_F(MainRoad, DownloadProcessAndListTheLateDayAndTheForgottenPunch) {
  // Counted now, since the import empties the log when oBorrar is checked.
  const std::size_t onClock = clock->state().log.size();
  {
    // "Descargar": the clock's log into the grid, copied and cleared, then stored.
    capture::Timportarreloji w;
    w.setClockTimeouts(5000, 5000);
    w.oBorrar->setChecked(true);
    press(w.oHeader1, "Importar");
    EXPECT_EQ(w.oRegistro->rows().size(), onClock);
    EXPECT_TRUE(clock->state().log.empty());
    scripted.dialogs().expectInformation(QStringLiteral("Se han generado las Marcas de Asistencia"));
    press(w.oHeader1, "Procesar");
    EXPECT_TRUE(w.lprocesado);
  }
  {
    // "Preparar Periodo de Control" over the generated week.
    processing::TProcPeriodo w;
    // Monday to Sunday, the week holding both planted facts.
    w.oFechai->setDate(QDate(2024, 3, 4));
    w.oFechaf->setDate(QDate(2024, 3, 10));
    scripted.dialogs().expectInformation(QStringLiteral("Proceso Finalizado"), QStringLiteral("Aviso "));
    w.oButton1->click();
  }
  const gendata::LateArrival& late = facts.late.front();
  const gendata::ForgottenPunch& forgotten = facts.forgotten.front();
  const auto lateDate = QDate(late.date.year(), late.date.month(), late.date.day()).toString(QStringLiteral("dd/MM/yyyy"));
  {
    reports::TListTardanza w;
    ASSERT_EQ(w.otardanzas->heldRowCount(), 1) << "only the one late arrival";
    EXPECT_EQ(cell(w.otardanzas, 0, 1), lateDate);
    EXPECT_EQ(cell(w.otardanzas, 0, 4), QString::fromStdString(late.expected));
    // The listing shows no seconds: "08:23:40" is compared as "08:23".
    EXPECT_EQ(cell(w.otardanzas, 0, 5), QString::fromStdString(late.arrival.substr(0, 5)));
    // Minutes padded to two digits, 23 giving "00:23"; this form holds only for a lateness under
    // one hour.
    EXPECT_EQ(cell(w.otardanzas, 0, 6), QStringLiteral("00:%1").arg(late.minutes, 2, 10, QLatin1Char('0')));

    const QString pdf = qs(world.dir / "tardanzas.pdf");
    scripted.dialogs().expectPreview(pdf);
    press(w.header(), "Imprimir");
    const auto text = testsupport::run({"pdftotext", "-layout", pdf.toStdString(), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("REPORTE DE TARDANZAS REGISTRADAS"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(lateDate.toStdString()), std::string::npos) << text.out;

    scripted.dialogs().expectMessage(platform::MessageKind::Plain, QStringLiteral("Proceso Realizado "));
    press(w.header(), "Exportar");
    const std::string xls =
        platform::readTextFileBytes(world.root / "velmora" / "export" / "Listado de tardanzas.xls");
    EXPECT_NE(xls.find(lateDate.toStdString()), std::string::npos);
  }
  {
    reports::TListMarcErroneas w;
    const auto forgottenDate =
        QDate(forgotten.date.year(), forgotten.date.month(), forgotten.date.day()).toString(QStringLiteral("dd/MM/yyyy"));
    bool listed = false;
    // Other days may be listed too, so the row is looked up by date, and `listed` fails the test
    // when none matches.
    for (int r = 0; r < w.oErroneas->heldRowCount(); ++r)
      if (cell(w.oErroneas, r, 1) == forgottenDate) {
        listed = true;
        // An odd number of punches can't be paired into hours, and the total shows this text
        // instead.
        EXPECT_EQ(cell(w.oErroneas, r, 11), QStringLiteral("**:**"));
      }
    EXPECT_TRUE(listed) << "the forgotten punch's day";
  }
}

} // namespace
