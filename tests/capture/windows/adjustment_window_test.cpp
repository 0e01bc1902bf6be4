#include "capture/windows/tingresysali.h"

#include "capture/workcopy.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "organisation/personnelfile.h"
#include "platform/scripted.h"
#include "shell/session.h"
#include "support/other_station.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/pickers.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

dbf::Date day(int d) { return *dbf::Date::fromYmd(2024, 3, d); }

class AdjustmentWindow : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder folder;
  fs::path work = folder.path();
  organisation::AdjustmentHandOver handOver;

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
    shell::session().COPERADOR = "OPB";
    {
      dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
      p.append();
      p.setText("CODPERSON", "00000001");
      p.setText("DNIPERSON", "11111111");
      p.setText("NOMPERSON", "ANA PEREZ");
      p.setText("HORARIO", "01");
      p.setText("GPEMPRESA", "00001");
      p.setText("GPGRUPO", "00002");
      p.setText("ACTIVO", "S");
    }
    {
      dbf::Table h = dbf::Table::open(work / "horario.dbf", dbf::exclusive());
      h.append();
      h.setText("CODHORARIO", "01");
      h.setText("THORARIO", "N");
      h.setText("INGRESO1", "07:30");
      h.setText("SALIDA1", "12:00");
      h.setText("INGRESO3", "12:45");
      h.setText("SALIDA3", "16:15");
    }
    handOver.cCodperson = "00000001";
    handOver.cDniperson = "11111111";
    handOver.cEmpresa = "00001";
    handOver.cGrupo = "00002";
    handOver.cNombreper = "ANA PEREZ";
    handOver.cHorario = "01";
    handOver.cRazonSoc = "EMPRESA";
    handOver.cNomgrupo = "GRUPO";
    handOver.dfechai = day(4);
    handOver.dfechaf = day(10);
    handOver.caption = "Relacion de Asistencia de ANA PEREZ en el Periodo desde : 04/03/2024 al 10/03/2024";
  }

  void store(dbf::Date fecha, const char* hora, const char* empresa = "00001") {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared("asiste"));
    t.append();
    t.setText("CODPERSONA", "00000001");
    t.setText("CODSOC", "11111111");
    t.setDate("FECHA", fecha);
    t.setText("HORA", hora);
    t.setText("CONTROL", "OK");
    t.setText("AEMPRESA", empresa);
    t.setText("AGRUPO", "00002");
  }

  std::vector<std::string> punches() const {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (!t.deleted())
        out.push_back(t.date("FECHA").dtos() + " " + t.text("HORA") + " " + t.text("CONTROL") + " " + t.text("ESTADO") +
                      " " + t.trimmedText("APELLIDOS"));
    }
    return out;
  }

  std::vector<std::string> notes() const {
    dbf::Table t = dbf::Table::open(work / "incidencia.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (!t.deleted()) out.push_back(t.text("HORA") + " " + t.trimmedText("DESCRIPCIO"));
    }
    return out;
  }

  // The list as shown: time and state, in order.
  static std::vector<std::string> listed(const capture::TIngresysali& w) {
    std::vector<std::string> out;
    for (const int r : w.aAsiste->heldRows())
      out.push_back(w.aAsiste->row(r).value(2).toString().toStdString() + " " +
                    w.aAsiste->row(r).value(4).toString().toStdString());
    return out;
  }

  static void select(capture::TIngresysali& w, const char* hora) {
    for (const int r : w.aAsiste->heldRows())
      if (w.aAsiste->row(r).value(2).toString() == QLatin1String(hora)) {
        w.aAsiste->selectGridRows({r});
        return;
      }
    ADD_FAILURE() << "no listed punch " << hora;
  }

  void insertAt(capture::TIngresysali& w, int d, QTime at) {
    w.oDatePicker1->setDate(QDate(2024, 3, d));
    w.oTimePicker1->setTime(at);
    QTest::mouseClick(w.oButton1, Qt::LeftButton);
  }

  void exclude(capture::TIngresysali& w, const char* hora) {
    select(w, hora);
    const int r = w.aAsiste->selectedRows().front();
    w.aAsiste->doubleClicked(w.aAsiste->model()->index(r, 4));
  }
};

TEST_F(AdjustmentWindow, AnEmptyPeriodAsksAndNoClosesTheWindow) {
  scripted.dialogs().answerQuestion(false, QStringLiteral("No Hay datos en el Periodo"));
  capture::TIngresysali w(handOver);
  w.show();
  QTest::qWait(20);
  EXPECT_FALSE(w.opened());
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(fs::exists(folder.cRoot() / "velmora" / "temp" / "tasiste.dbf"));
}

TEST_F(AdjustmentWindow, AnEmptyPeriodKeptOpenTakesAFirstPunchWithTheScheduleTimes) {
  scripted.dialogs().answerQuestion(true, QStringLiteral("No Hay datos en el Periodo"));
  capture::TIngresysali w(handOver);
  w.show();
  ASSERT_TRUE(w.opened());
  EXPECT_EQ(w.windowTitle().toStdString(), handOver.caption);
  EXPECT_EQ(w.oTing1->time(), QTime(7, 30));
  EXPECT_EQ(w.oTsal2->time(), QTime(16, 15));
  EXPECT_FALSE(w.oHeader1->isItemEnabled(w.oHeader1->indexOf(QStringLiteral("Ajustar Horario"))));
  testsupport::press(w.oHeader1, QStringLiteral("Insertar Marca"));
  EXPECT_EQ(w.mode(), capture::TIngresysali::Mode::Insert);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Ingresar esta nueva Marcacion "));
  insertAt(w, 5, QTime(8, 1));
  EXPECT_EQ(listed(w), std::vector<std::string>{"08:01:00 OK"});
}

TEST_F(AdjustmentWindow, OpeningWarnsOfPunchesUnderTwoCompanies) {
  store(day(5), "08:00:00");
  store(day(5), "17:00:00", "00009");
  scripted.dialogs().expectMessage(platform::MessageKind::Warning,
                                   QStringLiteral(" Datos de Registro de Asistencia estan en mas de una Empresa "),
                                   QStringLiteral(" AVISO "));
  capture::TIngresysali w(handOver);
  w.show();
  EXPECT_EQ(listed(w), (std::vector<std::string>{"08:00:00 OK", "17:00:00 OK"}));
}

TEST_F(AdjustmentWindow, AnInsertNearListedPunchesIsRefusedOncePerPunch) {
  store(day(5), "08:00:00");
  store(day(5), "08:03:00");
  capture::TIngresysali w(handOver);
  w.show();
  scripted.dialogs()
      .answerQuestion(true, QStringLiteral("Desea Ingresar"))
      .expectInformation(QStringLiteral("La Marca esta dentro de los 4 minutos de Tolerancia"),
                         QStringLiteral("Corrija la Marca "))
      .expectInformation(QStringLiteral("La Marca esta dentro de los 4 minutos de Tolerancia"),
                         QStringLiteral("Corrija la Marca "));
  insertAt(w, 5, QTime(8, 2));
  EXPECT_EQ(w.workCopy().punches().size(), 2u);
  // A date outside the period is told, and stays as chosen.
  scripted.dialogs().expectInformation(QStringLiteral("No se puede trabajar fuera de los parametros de Fecha "),
                                       QStringLiteral("Aviso Velmora "));
  w.oDatePicker1->setDate(QDate(2024, 3, 20));
  EXPECT_EQ(w.oDatePicker1->date(), QDate(2024, 3, 20));
}

TEST_F(AdjustmentWindow, ASessionIsConsolidatedAsTheOperatorLeftIt) {
  store(day(5), "08:00:00");
  store(day(5), "13:00:00");
  store(day(5), "17:30:00");
  capture::TIngresysali w(handOver);
  w.show();
  testsupport::press(w.oHeader1, QStringLiteral("Insertar Marca"));
  w.oIncidencia->setText(QStringLiteral("CITA MEDICA"));
  w.oPermiso->setChecked(true);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Ingresar"));
  insertAt(w, 5, QTime(14, 0));
  select(w, "13:00:00");
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Anular esta Marca "));
  testsupport::press(w.oHeader1, QStringLiteral("Anular Marca"), testsupport::Press::DoubleClick);
  exclude(w, "17:30:00");
  EXPECT_EQ(listed(w), (std::vector<std::string>{"08:00:00 OK", "13:00:00 XX", "14:00:00 OK", "17:30:00 XX"}));

  for (int r = 0; r < 4; ++r) {
    const auto colour = w.aAsiste->model()->index(r, 2).data(Qt::ForegroundRole).value<QBrush>().color();
    EXPECT_EQ(colour == QColor(255, 0, 0), r == 1 || r == 3) << r;
  }

  // A No keeps the window and its work.
  scripted.dialogs().answerQuestion(false, QStringLiteral("Desea Consolidar el Periodo Trabajado ? "));
  testsupport::press(w.oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(punches().size(), 3u);

  // Another station holding the notes stops it before any write.
  {
    const testsupport::TableHeldElsewhere held(work / "incidencia.dbf");
    ASSERT_TRUE(held.held());
    scripted.dialogs()
        .answerQuestion(true, QStringLiteral("Desea Consolidar el Periodo Trabajado ? "))
        .expectInformation(QStringLiteral("incidencia"), QStringLiteral("Aviso "));
    testsupport::press(w.oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  }
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(punches(), (std::vector<std::string>{"20240305 08:00:00 OK   ", "20240305 13:00:00 OK   ",
                                                 "20240305 17:30:00 OK   "}));
  EXPECT_TRUE(notes().empty());

  scripted.dialogs()
      .answerQuestion(true, QStringLiteral("Desea Consolidar el Periodo Trabajado ? "))
      .expectInformation(QStringLiteral("El proceso ha finalizado "), QStringLiteral("Aviso"));
  testsupport::press(w.oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(punches(), (std::vector<std::string>{"20240305 08:00:00 OK   ", "20240305 17:30:00 XX   OPB",
                                                 "20240305 14:00:00 OK T OPB"}));
  EXPECT_EQ(notes(), std::vector<std::string>{"14:00:00 CITA MEDICA"});
}

TEST_F(AdjustmentWindow, ANoteIsShownAndSavedForTheSelectedPunch) {
  store(day(5), "08:00:00");
  store(day(5), "17:00:00");
  capture::TIngresysali w(handOver);
  w.show();
  select(w, "17:00:00");
  w.oIncidencia->setText(QStringLiteral("OLVIDO TARJETA"));
  QTest::mouseClick(w.oGrabainc, Qt::LeftButton);
  select(w, "08:00:00");
  QTest::mouseClick(w.aAsiste->viewport(), Qt::LeftButton, {},
                    w.aAsiste->visualRect(w.aAsiste->model()->index(0, 2)).center());
  EXPECT_TRUE(w.oIncidencia->text().isEmpty());
  EXPECT_EQ(w.oDatePicker1->date(), QDate(2024, 3, 5));
  EXPECT_EQ(w.oTimePicker1->time(), QTime(8, 0));
  QTest::mouseClick(w.aAsiste->viewport(), Qt::LeftButton, {},
                    w.aAsiste->visualRect(w.aAsiste->model()->index(1, 2)).center());
  EXPECT_EQ(w.oIncidencia->text(), QStringLiteral("OLVIDO TARJETA"));
}

TEST_F(AdjustmentWindow, OpenedFromThePersonnelWindowItRunsModallyUntilSalida) {
  store(day(5), "08:00:00");
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<capture::TIngresysali*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    seen = w->isModal() && w->opened() && w->aAsiste->heldRowCount() == 1;
    testsupport::press(w->oHeader1, QStringLiteral("Salida"));
  });
  capture::openAdjustmentWindow(nullptr, handOver);
  EXPECT_TRUE(seen);
  EXPECT_EQ(punches().size(), 1u);
}

} // namespace
