/*
 * Tests two windows that generate punches, one from persons and their schedule and one from a
 * roster, and then put them into attendance. Procesar Seleccion fills the work table fasiste.dbf
 * and leaves asiste.dbf alone; a double click on Consolidar, after three questions, voids the
 * replaced punches and appends the generated ones. Both fixtures fill a fresh work folder, fix the
 * random variation at zero so that times are exact, and compare the punch table in record order.
 * Dialogs are queued before the click that raises them, and in the order they appear.
 */
#include "capture/windows/tprocesoespecial.h"
#include "capture/windows/tprocesotareos.h"

#include "capture/generate.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "processing/windows/tprocperiodo.h"
#include "shell/session.h"
#include "support/hide_deleted.h"
#include "support/other_station.h"
#include "support/scripted_test.h"
#include "support/table_rows.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/statustext.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// No variation: each punch at its scheduled time.
class NoVariation : public capture::VariationSource {
public:
  // Ignores the range asked for. With a real variation the exact times in the expected lists, such
  // as 08:00:00, could not be compared.
  double uniform(double, double) override { return 0.0; }
};

dbf::Date day(int d) { return *dbf::Date::fromYmd(2024, 3, d); } // Monday the 4th

// Fixture for the schedule window: four persons, one schedule and five punches on Monday 4 March
// 2024, chosen so that some must be replaced and others left alone.
class GenerationWindow : public testsupport::ScriptedTest {
protected:
  // Declared before work, which takes its path from it.
  testsupport::WorkFolder folder;
  fs::path work = folder.path();
  // Starts with deleted rows not hidden, so that finding the switch on in the first test is the
  // window's own doing.
  testsupport::HideDeleted keepSwitch{false};

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
    // This code turns up in APELLIDOS of the punches that consolidation voids or adds, which is
    // how the tests tell touched rows from untouched ones.
    shell::session().COPERADOR = "OPB";
    // Ana and Carlos share a DNI; Dora is not active.
    for (const testsupport::PersonRecord& p :
         {testsupport::PersonRecord{"00000001", "11111111", "ANA PEREZ"},
          testsupport::PersonRecord{"00000002", "22222222", "BETO RUIZ"},
          testsupport::PersonRecord{"00000003", "11111111", "CARLOS DIAZ"},
          testsupport::PersonRecord{"00000004", "44444444", "DORA LUNA", "01", "00001", "00002", "N"}})
      testsupport::appendPerson(work, p);
    // Two spans, 08:00 to 13:00 and 14:00 to 18:00, so a generated day has four punches and nine
    // hours.
    testsupport::appendSchedule(work, {"01", "08:00", "13:00", "14:00", "18:00", "DO_", "05:00"});
    // Ana's two ordinary punches are the ones replace mode voids. The three rows after them must
    // come through unchanged.
    store("00000001", "11111111", "08:01:00");
    store("00000001", "11111111", "18:03:00");
    store("00000001", "11111111", "10:00:00", "M"); // a control punch
    store("00000001", "11111111", "xx", " ", "V");  // a vacation row
    store("00000003", "11111111", "08:02:00");      // the same DNI, another person
  }

  // Appends one punch on 4 March with control OK and no operator. The defaults make an ordinary
  // punch; tipomarca M makes a control punch and estado V a vacation row.
  void store(const char* code, const char* dni, const char* hora, const char* tipomarca = " ",
             const char* estado = " ") {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared("asiste"));
    t.append();
    t.setText("CODPERSONA", code);
    t.setText("CODSOC", dni);
    t.setDate("FECHA", day(4));
    t.setText("HORA", hora);
    t.setText("CONTROL", "OK");
    t.setText("ESTADO", estado);
    t.setText("TIPOMARCA", tipomarca);
    t.setLogical("LMODIF", true);
  }

  // Every live punch: code, date, time, control, operator.
  std::vector<std::string> punches() const {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared());
    std::vector<std::string> out;
    // Goes by record number, so the result keeps the order of appending: the five stored rows
    // first, then the generated ones. HORA is not trimmed, which is why the vacation row shows
    // "xx" followed by seven spaces, and a row without an operator ends in a space.
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (!t.deleted())
        out.push_back(t.trimmedText("CODPERSONA") + " " + t.date("FECHA").dtos() + " " + t.text("HORA") + " " +
                      t.text("CONTROL") + " " + t.trimmedText("APELLIDOS"));
    }
    return out;
  }

  // Takes the count from the file header, which in a DBF includes rows marked as deleted.
  std::uint32_t generatedRows() const { return dbf::Table::readHeader(work / "fasiste.dbf").recordCount; }

  // Opens the window on the single day that has stored punches. The variation source is replaced
  // before anything is generated.
  std::unique_ptr<capture::Tprocesoespecial> window() {
    auto w = std::make_unique<capture::Tprocesoespecial>();
    w->setVariationSource(std::make_unique<NoVariation>());
    w->show();
    w->oFechainicial->setDate(QDate(2024, 3, 4));
    w->oFechaFinal->setDate(QDate(2024, 3, 4));
    return w;
  }

  // Rows are zero-based places in the list of active persons: 0 is Ana, 1 Beto and 2 Carlos.
  static void choose(capture::Tprocesoespecial& w, std::vector<int> rows) { w.aPersonal->selectGridRows(rows); }

  // Takes the frame type that both windows can be passed as, so the roster tests use it too. It
  // fits a run that asks nothing; when a question comes first, the test queues its own dialogs.
  void generate(capture::GenerationFrame& w) {
    scripted.dialogs().expectInformation(QStringLiteral("Proceso Finalizado "), QStringLiteral("Velmoralite "));
    testsupport::press(w.oHeader1, QStringLiteral("Procesar Seleccion"));
  }

  // Queues a Yes for the three questions and presses nothing. The count is matched as text padded
  // to six characters, so eleven rows are passed as "    11".
  void confirmConsolidation(const char* count) {
    scripted.dialogs()
        .answerQuestion(true, QStringLiteral("Esta seguro de Consolidar el Archivo de Proceso Temporal  ? "))
        .answerQuestion(
            true, QStringLiteral("Por Favor, Recuerde en caso de Error tendra que anular en forma individual  ? "))
        .answerQuestion(true, QStringLiteral("Hay ") + QString::fromLatin1(count) +
                                  QStringLiteral(" Realmente está seguro de efectuar el Proceso? "));
  }
};

TEST_F(GenerationWindow, ListsTheActivePersonsAndSetsTheWeekdays) {
  auto w = window();
  EXPECT_TRUE(dbf::hideDeleted());
  // Dora is left out as inactive, while Ana and Carlos both appear although they share a DNI.
  ASSERT_EQ(w->aPersonal->heldRowCount(), 3);
  EXPECT_EQ(w->aPersonal->row(2).value(1).toString(), QStringLiteral("CARLOS DIAZ"));
  EXPECT_EQ(w->aPersonal->row(0).value(6).toString(), QStringLiteral("01"));
  EXPECT_EQ(w->oFechainicial->displayFormat(), QStringLiteral("dd-MM-yyyy"));
  // Ticked by hand so that the first click can be seen to clear it. The button works as a toggle:
  // weekdays on and holidays off, then the reverse.
  w->oCheckFeriados->setChecked(true);
  w->oAsignado->click();
  for (QCheckBox* box : w->weekdayBoxes()) EXPECT_TRUE(box->isChecked());
  EXPECT_FALSE(w->oCheckFeriados->isChecked());
  w->oAsignado->click();
  for (QCheckBox* box : w->weekdayBoxes()) EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(w->oCheckFeriados->isChecked());
  w->oFiltrado->click();
  EXPECT_TRUE(w->aPersonal->filterRowVisible());
}

// Consolidates the same work table three times: refused while the punch table is held, carried
// out, and repeated without effect.
TEST_F(GenerationWindow, ReplaceModeIsConsolidatedOnceOntoAttendancePunches) {
  const auto before = punches();
  auto w = window();
  w->oAsignado->click(); // Monday to Sunday
  w->oRemplazar->click();
  choose(*w, {0, 1}); // Ana and Beto
  generate(*w);
  // 2 + 1 + 4 + 4 = 11. Ana's control punch and Carlos's punch under the same DNI are not taken
  // in.
  EXPECT_EQ(generatedRows(), 11u); // Ana's two punches and vacation row, four generated for each
  EXPECT_EQ(w->oResultado->text(), QStringLiteral("Marcas generadas: 8; marcas anuladas: 2"));

  // Another station holding the punch table: nothing is written.
  {
    // The hold lasts until the closing brace, so the second try below finds the table free.
    const testsupport::TableHeldElsewhere held(work / "asiste.dbf");
    ASSERT_TRUE(held.held());
    // The questions come before the table is found to be held, so they need answers in this
    // failing run as well.
    confirmConsolidation("    11");
    scripted.dialogs().expectInformation(QStringLiteral("asiste"), QStringLiteral("Aviso "));
    testsupport::press(w->oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  }
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(punches(), before);

  // A single click does nothing.
  testsupport::press(w->oHeader1, QStringLiteral("Consolidar"));
  confirmConsolidation("    11");
  scripted.dialogs().expectInformation(QStringLiteral("El proceso ha finalizado "), QStringLiteral("Aviso"));
  testsupport::press(w->oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  EXPECT_FALSE(w->isVisible());
  // The first five are the stored rows: Ana's two ordinary punches now have control XX and the
  // operator, and the other three are as before. The eight generated punches follow, four for each
  // person.
  const std::vector<std::string> after = {
      "00000001 20240304 08:01:00 XX OPB", "00000001 20240304 18:03:00 XX OPB", "00000001 20240304 10:00:00 OK ",
      "00000001 20240304 xx       OK ",    "00000003 20240304 08:02:00 OK ",    "00000001 20240304 08:00:00 OK OPB",
      "00000001 20240304 13:00:00 OK OPB", "00000001 20240304 14:00:00 OK OPB", "00000001 20240304 18:00:00 OK OPB",
      "00000002 20240304 08:00:00 OK OPB", "00000002 20240304 13:00:00 OK OPB", "00000002 20240304 14:00:00 OK OPB",
      "00000002 20240304 18:00:00 OK OPB"};
  EXPECT_EQ(punches(), after);

  // The same work table consolidated again writes nothing, not even the
  // operator's code.
  shell::session().COPERADOR = "OPC";
  auto again = window();
  // The work table keeps its 11 rows after consolidation, so the questions and the count are the
  // same as before.
  confirmConsolidation("    11");
  scripted.dialogs().expectInformation(QStringLiteral("El proceso ha finalizado "), QStringLiteral("Aviso"));
  testsupport::press(again->oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  EXPECT_EQ(punches(), after);
}

// With one row chosen the run ends with its usual notice, but the work table stays empty. This is
// why the other tests choose two persons.
TEST_F(GenerationWindow, OneSelectedPersonGeneratesNothing) {
  auto w = window();
  w->oAsignado->click();
  choose(*w, {0});
  generate(*w);
  EXPECT_EQ(generatedRows(), 0u);
}

TEST_F(GenerationWindow, ANoKeepsTheUnconsolidatedWorkTable) {
  auto w = window();
  w->oAsignado->click();
  choose(*w, {0, 1});
  generate(*w);
  ASSERT_EQ(generatedRows(), 11u);
  // Kept to show that the file is not written again, which an equal row count alone would not
  // prove.
  const auto written = fs::last_write_time(work / "fasiste.dbf");

  // A longer range, so that a run which went ahead would generate more days and change the count.
  w->oFechaFinal->setDate(QDate(2024, 3, 8));
  scripted.dialogs()
      .answerQuestion(false, QStringLiteral("Existe un Archivo de Proceso no Consolidado "))
      .expectInformation(QStringLiteral("Proceso Finalizado "), QStringLiteral("Velmoralite "));
  testsupport::press(w->oHeader1, QStringLiteral("Procesar Seleccion"));
  EXPECT_EQ(generatedRows(), 11u);
  EXPECT_EQ(fs::last_write_time(work / "fasiste.dbf"), written);

  // A No at consolidation writes nothing and still ends the window.
  scripted.dialogs()
      .answerQuestion(true, QStringLiteral("Esta seguro de Consolidar"))
      .answerQuestion(false, QStringLiteral("Por Favor, Recuerde"))
      .expectInformation(QStringLiteral("El proceso ha finalizado "), QStringLiteral("Aviso"));
  const auto before = punches();
  testsupport::press(w->oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  EXPECT_EQ(punches(), before);
}

// Passes the generated work table on to the period processing without consolidating it, and checks
// the daily report made from it.
TEST_F(GenerationWindow, ThePeriodProcessingReviewsTheGeneratedDays) {
  auto w = window();
  w->oFechaFinal->setDate(QDate(2024, 3, 5));
  w->oAsignado->click();
  // Otherwise Carlos's real 08:02 punch would compete with the generated 08:00 as his first of the
  // day.
  w->oRemplazar->click(); // Carlos's own punch voided
  choose(*w, {1, 2});
  generate(*w);

  processing::TProcPeriodo p;
  // A range with no punches in it: rows in the report can only come from the dates in the work
  // table.
  p.oFechai->setDate(QDate(2030, 1, 1)); // the generated punches' own dates hold
  p.oFechaf->setDate(QDate(2030, 1, 2));
  scripted.dialogs()
      .answerQuestion(true, QStringLiteral("El Archivo de Registros especiales existe "))
      .expectInformation(QStringLiteral("Proceso Finalizado"));
  p.oButton1->click();
  dbf::Table t = dbf::Table::open(folder.cRoot() / "velmora" / "temp" / "preporte.dbf", dbf::shared());
  std::vector<std::string> days;
  for (t.goTop(); !t.eof(); t.skip())
    days.push_back(t.trimmedText("CODIGO") + " " + t.date("FECHA").dtos() + " " + t.text("MARCA1") + " " +
                   t.text("MARCA4") + " " + t.text("HORAS"));
  // Sorted because the order of the report's rows is not what is tested.
  std::sort(days.begin(), days.end());
  // Two persons over two days. The nine hours are 5 for 08:00 to 13:00 plus 4 for 14:00 to 18:00.
  EXPECT_EQ(days,
            (std::vector<std::string>{"00000002 20240304 08:00 18:00 09:00", "00000002 20240305 08:00 18:00 09:00",
                                      "00000003 20240304 08:00 18:00 09:00", "00000003 20240305 08:00 18:00 09:00"}));
}

// Adds a roster to the same persons and punches, for the window that takes its persons and dates
// from temptareo.dbf.
class RosterGenerationWindow : public GenerationWindow {
protected:
  // Ana's day roster on Monday; Beto's night roster on Monday and Tuesday.
  void writeRoster() {
    // The file is created with the field list of the tareos table. It has to be written before the
    // window is built, since the window reads it on opening.
    dbf::Table::create(work / "temptareo.dbf", datastore::tableDef("tareos").fields);
    dbf::Table t = dbf::Table::open(work / "temptareo.dbf", dbf::exclusive("tareo"));
    for (const auto& [code, d, entry, exit] : std::vector<std::tuple<const char*, int, const char*, const char*>>{
             {"00000001", 4, "08:00", "18:00"}, {"00000002", 4, "22:00", "06:00"}, {"00000002", 5, "22:00", "06:00"}}) {
      t.append();
      t.setText("CODPERSON", code);
      t.setDate("FECHA", day(d));
      t.setText("ING1", entry);
      // Ana's day has a break, so the middle exit and entry are filled in. Beto's night uses ING1
      // and SAL2 alone, and gives two punches instead of four.
      if (std::string(code) == "00000001") {
        t.setText("SAL1", "13:00");
        t.setText("ING2", "14:00");
      }
      t.setText("SAL2", exit);
    }
  }

  // Sets no dates, unlike window(), because the roster supplies them.
  std::unique_ptr<capture::Tprocesotareos> rosterWindow() {
    auto w = std::make_unique<capture::Tprocesotareos>();
    w->setVariationSource(std::make_unique<NoVariation>());
    w->show();
    return w;
  }
};

TEST_F(RosterGenerationWindow, WithoutARosterTheWindowSaysSoAndCloses) {
  // Queued before the window is built, since opening it is what brings up the notice.
  scripted.dialogs().expectInformation(QStringLiteral("No existe archivo a procesar "), QStringLiteral("Aviso "));
  auto w = rosterWindow();
  // Lets the event loop run for a moment, so that a close put off until after opening can take
  // place.
  QTest::qWait(20);
  EXPECT_FALSE(w->isVisible());
}

// Beto has two roster rows but one grid row, and the dates run from the roster's first day to its
// last.
TEST_F(RosterGenerationWindow, ListsTheRosterPersonsOnceOverTheRostersDates) {
  writeRoster();
  auto w = rosterWindow();
  ASSERT_EQ(w->aPersonal->heldRowCount(), 2);
  EXPECT_EQ(w->aPersonal->row(0).value(1).toString(), QStringLiteral("ANA PEREZ"));
  EXPECT_EQ(w->aPersonal->row(1).value(1).toString(), QStringLiteral("BETO RUIZ"));
  EXPECT_EQ(w->aPersonal->row(1).value(3).toString(), QStringLiteral("00001"));
  EXPECT_EQ(w->oFechainicial->date(), QDate(2024, 3, 4));
  EXPECT_EQ(w->oFechaFinal->date(), QDate(2024, 3, 5));
  EXPECT_FALSE(w->oFechainicial->isEnabled());
  EXPECT_FALSE(w->oLunes->isVisible());
  EXPECT_EQ(w->oRemplazar->text(), QStringLiteral("Reemplazar segun  Tareo"));
  // A disabled field still accepts a date set from code. The click on the window then brings back
  // the roster's last day.
  w->oFechaFinal->setDate(QDate(2024, 3, 20));
  QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(w->oFechaFinal->date(), QDate(2024, 3, 5));
}

TEST_F(RosterGenerationWindow, ReplaceModeVoidsTheChosenPersonsPunchesAtConsolidation) {
  writeRoster();
  auto w = rosterWindow();
  w->oRemplazar->click();
  w->aPersonal->selectGridRows({0, 1});
  generate(*w);
  // Again 11, made up differently: Ana's two punches and vacation row, her four roster punches,
  // and two for each of Beto's two nights.
  confirmConsolidation("    11");
  scripted.dialogs().expectInformation(QStringLiteral("El proceso ha finalizado "), QStringLiteral("Aviso"));
  testsupport::press(w->oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  // Beto's 06:00 exit is earlier than his 22:00 entry, so it is dated the next day. The last one
  // falls on the 6th, a day after the range shown in the window. Carlos is not in the roster and
  // keeps his punch.
  EXPECT_EQ(punches(),
            (std::vector<std::string>{"00000001 20240304 08:01:00 XX OPB", "00000001 20240304 18:03:00 XX OPB",
                                      "00000001 20240304 10:00:00 OK ", "00000001 20240304 xx       OK ",
                                      "00000003 20240304 08:02:00 OK ", "00000001 20240304 08:00:00 OK OPB",
                                      "00000001 20240304 13:00:00 OK OPB", "00000001 20240304 14:00:00 OK OPB",
                                      "00000001 20240304 18:00:00 OK OPB", "00000002 20240304 22:00:00 OK OPB",
                                      "00000002 20240305 06:00:00 OK OPB", "00000002 20240305 22:00:00 OK OPB",
                                      "00000002 20240306 06:00:00 OK OPB"}));
}

} // namespace
