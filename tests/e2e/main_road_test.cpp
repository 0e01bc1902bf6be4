#include "capture/windows/timportarreloji.h"
#include "processing/windows/tprocperiodo.h"
#include "reports/windows/periodlistingwindows.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "emulator.h"
#include "gendata.h"
#include "platform/scripted.h"
#include "platform/settings.h"
#include "platform/textfile.h"
#include "platform/workfolder.h"
#include "support/run.h"
#include "support/scoped_env.h"
#include "support/scripted_test.h"
#include "support/tempdir.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

std::string address() {
  const auto pid = static_cast<unsigned>(::getpid());
  return "127." + std::to_string(230u + ((pid >> 16) & 15u)) + "." + std::to_string((pid >> 8) & 255) + "." +
         std::to_string(pid & 255);
}

const char* const kParts[] = {"commpro.dll", "comms.dll",    "plce.dll",        "tcpcomm.dll", "usbcomm.dll",
                              "rscomm.dll",  "rscagent.dll", "clockkeeper.dll", "clocksdk.dll"};

void press(widgets::HeaderBar* bar, const char* caption) {
  const int item = bar->indexOf(QString::fromLatin1(caption));
  ASSERT_GE(item, 0) << caption;
  bar->button(item)->click();
}

QString cell(const widgets::ArrayGrid* g, int heldRow, int column) {
  return widgets::gridText(g->row(g->heldRows().at(static_cast<std::size_t>(heldRow)))[column]);
}

// The main road: punches come from the clock, the period is processed, the
// listings show the late day and the forgotten punch.
class MainRoad : public testsupport::ScriptedTest {
protected:
  testsupport::TempDir dir;
  ScopedEnv env;
  ScopedCurrentFolder folder;
  fs::path work = dir / "trabajo";
  gendata::Result facts;
  std::unique_ptr<clockemu::Emulator> clock;

  void SetUp() override {
    const fs::path system32 = dir / "c" / "Windows" / "System32";
    fs::create_directories(system32);
    env.set("VELMORA_CONFIG", (dir / "velmoralite.ini").string().c_str())
        .set("VELMORA_C_ROOT", (dir / "c").string().c_str())
        .set("VELMORA_REGISTRY", (dir / "componentes.ini").string().c_str())
        .set("VELMORA_USB_FOLDER", (dir / "usb").string().c_str());
    for (const char* part : kParts) fs::copy_file(fs::path(CLOCKKEEPER_DRIVER_DIR) / part, system32 / part);
    fs::create_directories(work);
    QDir::setCurrent(qs(work));
    const auto registered = testsupport::run({REGSVR32_PROGRAM, "/s", "clockkeeper.dll"});
    ASSERT_EQ(registered.exitCode, 0) << registered.err;

    gendata::Request request = gendata::handfulRequest(work);
    request.clockState = dir / "reloj.json";
    request.clockAddress = address();
    request.cipherKey = platform::Settings().cipherKey().toStdString();
    request.adminPassword = "prueba-de-punta-a-punta";
    facts = gendata::build(request);
    ASSERT_EQ(facts.late.size(), 1u);
    ASSERT_EQ(facts.forgotten.size(), 1u);

    clockemu::Emulator::Options o;
    o.stateFile = qs(request.clockState);
    o.address = QString::fromStdString(address());
    o.usbFolder = qs(dir / "usb");
    clock = std::make_unique<clockemu::Emulator>(o);
    ASSERT_GT(clock->state().log.size(), 0u);

    datastore::registerStandardIndexes();
    platform::takeWorkingFolder(qs(work));
  }
};

TEST_F(MainRoad, DownloadProcessAndListTheLateDayAndTheForgottenPunch) {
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
    EXPECT_EQ(cell(w.otardanzas, 0, 5), QString::fromStdString(late.arrival.substr(0, 5)));
    EXPECT_EQ(cell(w.otardanzas, 0, 6), QStringLiteral("00:%1").arg(late.minutes, 2, 10, QLatin1Char('0')));

    const QString pdf = qs(dir / "tardanzas.pdf");
    scripted.dialogs().expectPreview(pdf);
    press(w.header(), "Imprimir");
    const auto text = testsupport::run({"pdftotext", "-layout", pdf.toStdString(), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("REPORTE DE TARDANZAS REGISTRADAS"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(lateDate.toStdString()), std::string::npos) << text.out;

    scripted.dialogs().expectInformation(QStringLiteral("Proceso Realizado "));
    press(w.header(), "Exportar");
    const std::string xls =
        platform::readTextFileBytes(dir / "c" / "velmora" / "export" / "Listado de tardanzas.xls");
    EXPECT_NE(xls.find(lateDate.toStdString()), std::string::npos);
  }
  {
    reports::TListMarcErroneas w;
    const auto forgottenDate =
        QDate(forgotten.date.year(), forgotten.date.month(), forgotten.date.day()).toString(QStringLiteral("dd/MM/yyyy"));
    bool listed = false;
    for (int r = 0; r < w.oErroneas->heldRowCount(); ++r)
      if (cell(w.oErroneas, r, 1) == forgottenDate) {
        listed = true;
        EXPECT_EQ(cell(w.oErroneas, r, 11), QStringLiteral("**:**"));
      }
    EXPECT_TRUE(listed) << "the forgotten punch's day";
  }
}

} // namespace
