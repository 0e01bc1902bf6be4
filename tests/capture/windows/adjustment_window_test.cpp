/*
 * Drives the attendance adjustment window, and the control window derived from it, through their
 * real widgets against tables in a temporary folder. A test stores punches in asiste.dbf, opens a
 * window on the hand-over data, works its buttons, pickers and grids, and compares the punch list,
 * the daily view and the tables. What the operator does stays in the window's work copy until
 * "Consolidar" writes it to asiste.dbf and incidencia.dbf, so many tests look at both sides.
 * Message boxes are scripted, and each answer has to be queued before the action that raises the
 * box.
 */
#include "capture/windows/tingresysali.h"
#include "capture/windows/tmarcaciones.h"

#include "capture/generate.h"
#include "capture/workcopy.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "organisation/personnelfile.h"
#include "platform/scripted.h"
#include "shell/session.h"
#include "support/other_station.h"
#include "support/scripted_test.h"
#include "support/table_rows.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/pickers.h"
#include "widgets/tablegrid.h"
#include "widgets/window_events.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A day of March 2024, when the 4th is a Monday; it must exist, as the result is dereferenced
// unchecked.
dbf::Date day(int d) { return *dbf::Date::fromYmd(2024, 3, d); }

// No variation: generated punches land on their times.
class NoVariation : public capture::VariationSource {
public:
  // Ignores the bounds and returns 0, so the tests can compare generated times to the second.
  double uniform(double, double) override { return 0; }
};

class AdjustmentWindow : public testsupport::ScriptedTest {
protected:
  // Has to stay before work, which takes its path when the fixture is built.
  testsupport::WorkFolder folder;
  fs::path work = folder.path();
  organisation::AdjustmentHandOver handOver;

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
    // This operator code is what the tests look for in APELLIDOS of each row a consolidation
    // writes.
    shell::session().COPERADOR = "OPB";
    testsupport::appendPerson(work, {"00000001", "11111111", "ANA PEREZ"});
    // These four times come back in the tests: the window's time pickers start from them, the
    // daily view shows 07:30 as the expected entry, and the special entry generates them.
    testsupport::appendSchedule(work, {"01", "07:30", "12:00", "12:45", "16:15"});
    handOver.cCodperson = "00000001";
    handOver.cDniperson = "11111111";
    handOver.cEmpresa = "00001";
    handOver.cGrupo = "00002";
    handOver.cNombreper = "ANA PEREZ";
    handOver.cHorario = "01";
    handOver.cRazonSoc = "EMPRESA";
    handOver.cNomgrupo = "GRUPO";
    // The period runs from Monday the 4th to Sunday the 10th, hence the seven rows expected in the
    // daily view.
    handOver.dfechai = day(4);
    handOver.dfechaf = day(10);
    handOver.caption = "Relacion de Asistencia de ANA PEREZ en el Periodo desde : 04/03/2024 al 10/03/2024";
  }

  // The index is attached before the append so that the new date is entered in it too. The
  // exclusive opening means this must run before a window holds the table.
  void addHoliday(dbf::Date d) {
    dbf::Table f = dbf::Table::open(work / "feriado.dbf", dbf::exclusive());
    f.setIndexes({work / "iferiado.ntx"});
    f.append();
    f.setDate("FECHA", d);
  }

  // Record 1 is the person SetUp appended. A code that no schedule has, such as "09", or a blank
  // one makes a person without a schedule.
  void setPersonSchedule(const char* code) {
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    p.go(1);
    p.setText("HORARIO", code);
  }

  // The punch table's live rows, each as `line` words it, in record order
  // or sorted.
  std::vector<std::string> rowsOfPunches(const std::function<std::string(const dbf::Table&)>& line,
                                         bool sorted) const {
    // Opened anew at each call, so the result is what the disk holds now and not what a window
    // keeps in its copy. Record numbers start at 1, and deleted records are passed over.
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (!t.deleted()) out.push_back(line(t));
    }
    // Sorting frees a test from the order in which rows were written; the unsorted form shows that
    // changed rows keep their record and new ones go to the end.
    if (sorted) std::sort(out.begin(), out.end());
    return out;
  }

  // The punch table's rows as "yyyymmdd HH:MM:SS TIPO ESTADO CONTROL".
  std::vector<std::string> stored() const {
    // The line starts with yyyymmdd and the time, so the text sort is also the order in time.
    return rowsOfPunches(
        [](const dbf::Table& t) {
          return t.date("FECHA").dtos() + " " + t.text("HORA") + " " + t.text("TIPO") + " " + t.text("ESTADO") + " " +
                 t.text("CONTROL");
        },
        true);
  }

  // The list as shown: date, time, schedule code and state.
  static std::vector<std::string> listedFull(const capture::TIngresysali& w) {
    std::vector<std::string> out;
    // heldRows gives the loaded row numbers in the order shown; row() takes such a number, not a
    // position on the screen.
    for (const int r : w.aAsiste->heldRows()) {
      const auto& row = w.aAsiste->row(r);
      out.push_back(row.value(1).toDate().toString(QStringLiteral("dd")).toStdString() + " " +
                    row.value(2).toString().toStdString() + " " + row.value(3).toString().toStdString() + " " +
                    row.value(4).toString().toStdString());
    }
    return out;
  }

  // "Procesar" of the date panel, answered Yes.
  void procesar(capture::TIngresysali& w) {
    // Queued before the click, because the click runs the question to its end before it returns.
    scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de iniciar el proceso?"));
    QTest::mouseClick(w.oButton2, Qt::LeftButton);
  }

  // A double click on the schedule's code in the schedule panel.
  static void chooseSchedule(capture::TIngresysali& w, const char* code) {
    // Two numberings meet here: at is the position in the grid, which the selection and the model
    // index take, and held[at] is the loaded row, which row() takes.
    const auto held = w.oAhorario->heldRows();
    for (int at = 0; at < static_cast<int>(held.size()); ++at)
      if (w.oAhorario->row(held[static_cast<std::size_t>(at)]).value(0).toString() == QLatin1String(code)) {
        w.oAhorario->selectGridRows({at});
        // Emits the signal itself instead of moving the mouse, so the row needn't be visible in
        // the panel.
        w.oAhorario->doubleClicked(w.oAhorario->model()->index(at, 0));
        return;
      }
    // Marks the test as failed but lets it run on, so later failures may follow from this one.
    ADD_FAILURE() << "no schedule " << code;
  }

  // For a consolidation that should succeed: the question is answered Yes and the closing notice
  // is expected after it. Refusals are scripted in the tests themselves, since their notices
  // differ.
  void consolidate(capture::TIngresysali& w) {
    scripted.dialogs()
        .answerQuestion(true, QStringLiteral("Desea Consolidar el Periodo Trabajado ? "))
        .expectInformation(QStringLiteral("El proceso ha finalizado "), QStringLiteral("Aviso"));
    testsupport::press(w.oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  }

  // A punch of either kind, as an earlier consolidation may have left it.
  void storeOfKind(dbf::Date fecha, const char* hora, const char* tipomarca, bool lmodif = false,
                   const char* apellidos = "", const char* empresa = "00001", const char* tipo = "01") {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared("asiste"));
    t.append();
    t.setText("TIPO", tipo);
    t.setText("CODPERSONA", "00000001");
    t.setText("CODSOC", "11111111");
    t.setDate("FECHA", fecha);
    t.setText("HORA", hora);
    t.setText("CONTROL", "OK");
    t.setText("AEMPRESA", empresa);
    t.setText("AGRUPO", "00002");
    t.setText("TIPOMARCA", tipomarca);
    t.setText("APELLIDOS", apellidos);
    t.setLogical("LMODIF", lmodif);
  }

  // The punch table's rows with their kind and operator.
  std::vector<std::string> storedWithKind() const {
    // The brackets keep a blank kind visible: attendance reads "[ ]" and control "[M]".
    return rowsOfPunches(
        [](const dbf::Table& t) {
          return t.date("FECHA").dtos() + " " + t.text("HORA") + " " + t.text("CONTROL") + " [" + t.text("TIPOMARCA") +
                 "] " + t.trimmedText("APELLIDOS");
        },
        true);
  }

  // An attendance punch.
  void store(dbf::Date fecha, const char* hora, const char* empresa = "00001", const char* tipo = "01") {
    storeOfKind(fecha, hora, " ", false, "", empresa, tipo);
  }

  std::vector<std::string> punches() const {
    // Kept in record order, so a test can tell a row changed in place from one appended.
    return rowsOfPunches(
        [](const dbf::Table& t) {
          return t.date("FECHA").dtos() + " " + t.text("HORA") + " " + t.text("CONTROL") + " " + t.text("ESTADO") + " " +
                 t.trimmedText("APELLIDOS");
        },
        false);
  }

  std::vector<std::string> notes() const { return notesIn(work / "incidencia.dbf"); }

  // The window's work file of notes, written at each change of its copy.
  std::vector<std::string> workNotes() const {
    // Lies under the folder's C root, apart from the shared tables in work, so a note can be seen
    // here before any consolidation.
    return notesIn(folder.cRoot() / "velmora" / "temp" / "tincidencia.dbf");
  }

  static std::vector<std::string> notesIn(const fs::path& table) {
    // The notes are read in record order, as "HH:MM:SS text" with the padding of the text removed.
    dbf::Table t = dbf::Table::open(table, dbf::shared());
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

  // Finds a punch by its time alone and takes the first one listed. With the same time on two days
  // it picks the earlier row, so tests that use it keep their times apart.
  static void select(capture::TIngresysali& w, const char* hora) {
    for (const int r : w.aAsiste->heldRows())
      if (w.aAsiste->row(r).value(2).toString() == QLatin1String(hora)) {
        w.aAsiste->selectGridRows({r});
        return;
      }
    ADD_FAILURE() << "no listed punch " << hora;
  }

  // The caller has to script what the click raises: the question and, near another punch, the
  // notices. The date comes first and may raise a notice by itself when it lies outside the
  // period.
  void insertAt(capture::TIngresysali& w, int d, QTime at) {
    w.oDatePicker1->setDate(QDate(2024, 3, d));
    w.oTimePicker1->setTime(at);
    QTest::mouseClick(w.oButton1, Qt::LeftButton);
  }

  // A double click on the state column turns OK into XX, and a second one turns it back.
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
  // Lets the event loop run for a moment, so that a close requested during the opening is carried
  // out before the checks.
  QTest::qWait(20);
  EXPECT_FALSE(w.opened());
  EXPECT_FALSE(w.isVisible());
  // The work table is made before the question is asked, so it is there even though the window
  // closed at once.
  EXPECT_TRUE(fs::exists(folder.cRoot() / "velmora" / "temp" / "tasiste.dbf"));
}

TEST_F(AdjustmentWindow, APeriodEndingBeforeItStartsIsToldAndTheWindowCloses) {
  // With a punch stored the period isn't empty, and the notice about the dates is the one this
  // test is about.
  store(day(6), "08:00:00");
  handOver.dfechai = day(6);
  handOver.dfechaf = day(5);
  scripted.dialogs().expectInformation(QStringLiteral("La Fecha Inicial es posterior a la Fecha Final "),
                                       QStringLiteral("Aviso "));
  capture::TIngresysali w(handOver);
  w.show();
  QTest::qWait(20);
  EXPECT_FALSE(w.opened());
  EXPECT_FALSE(w.isVisible());
}

TEST_F(AdjustmentWindow, AnEmptyPeriodKeptOpenTakesAFirstPunchWithTheScheduleTimes) {
  scripted.dialogs().answerQuestion(true, QStringLiteral("No Hay datos en el Periodo"));
  capture::TIngresysali w(handOver);
  w.show();
  ASSERT_TRUE(w.opened());
  EXPECT_EQ(w.windowTitle().toStdString(), handOver.caption);
  // Nothing is listed, so these times can come from the person's schedule "01" alone: its first
  // entry and its last exit.
  EXPECT_EQ(w.oTing1->time(), QTime(7, 30));
  EXPECT_EQ(w.oTsal2->time(), QTime(16, 15));
  EXPECT_TRUE(w.oHeader1->isItemEnabled(w.oHeader1->indexOf(QStringLiteral("Ajustar Horario"))));
  testsupport::press(w.oHeader1, QStringLiteral("Insertar Marca"));
  EXPECT_EQ(w.mode(), capture::TIngresysali::Mode::Insert);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Ingresar esta nueva Marcacion "));
  // The first punch goes in through the same question as later ones and is listed with seconds at
  // 00.
  insertAt(w, 5, QTime(8, 1));
  EXPECT_EQ(listed(w), std::vector<std::string>{"08:01:00 OK"});
}

TEST_F(AdjustmentWindow, OpeningWarnsOfPunchesUnderTwoCompanies) {
  // The same person and day under 00001 and 00009. The warning doesn't filter anything: both
  // punches are listed after it.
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
  // 08:02 is two minutes from 08:00 and one minute from 08:03, both within the four, so two
  // notices follow the Yes. The work copy still holds two punches afterwards.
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
  // The note and the permission are set before the insert because the new punch takes them along:
  // the table later shows T and the note on 14:00:00.
  w.oIncidencia->setText(QStringLiteral("CITA MEDICA"));
  w.oPermiso->setChecked(true);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Ingresar"));
  insertAt(w, 5, QTime(14, 0));
  select(w, "13:00:00");
  // Annulling and excluding look alike in the list, both XX, but part ways when consolidated. The
  // annulled 13:00 leaves the table, while the excluded 17:30 stays there as XX.
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Anular esta Marca "));
  testsupport::press(w.oHeader1, QStringLiteral("Anular Marca"), testsupport::Press::DoubleClick);
  exclude(w, "17:30:00");
  EXPECT_EQ(listed(w), (std::vector<std::string>{"08:00:00 OK", "13:00:00 XX", "14:00:00 OK", "17:30:00 XX"}));

  for (int r = 0; r < 4; ++r) {
    // Red goes with XX: rows 1 and 3 are 13:00 and 17:30. The comparison works both ways, so a
    // valid punch in red fails too.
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
    // Holds the notes table until the block ends. The consolidation after the block needs it free
    // again.
    const testsupport::TableHeldElsewhere held(work / "incidencia.dbf");
    ASSERT_TRUE(held.held());
    scripted.dialogs()
        .answerQuestion(true, QStringLiteral("Desea Consolidar el Periodo Trabajado ? "))
        .expectInformation(QStringLiteral("incidencia"), QStringLiteral("Aviso "));
    testsupport::press(w.oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  }
  EXPECT_TRUE(w.isVisible());
  // asiste.dbf itself was free here. The punches are unchanged because the hold on the notes is
  // noticed before the first of them is written.
  EXPECT_EQ(punches(), (std::vector<std::string>{"20240305 08:00:00 OK   ", "20240305 13:00:00 OK   ",
                                                 "20240305 17:30:00 OK   "}));
  EXPECT_TRUE(notes().empty());

  scripted.dialogs()
      .answerQuestion(true, QStringLiteral("Desea Consolidar el Periodo Trabajado ? "))
      .expectInformation(QStringLiteral("El proceso ha finalizado "), QStringLiteral("Aviso"));
  testsupport::press(w.oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  EXPECT_FALSE(w.isVisible());
  // In record order: 08:00 untouched and without an operator, 17:30 changed in its own record, and
  // the new 14:00 appended at the end. The annulled 13:00 is no longer among the live rows.
  EXPECT_EQ(punches(), (std::vector<std::string>{"20240305 08:00:00 OK   ", "20240305 17:30:00 XX   OPB",
                                                 "20240305 14:00:00 OK T OPB"}));
  EXPECT_EQ(notes(), std::vector<std::string>{"14:00:00 CITA MEDICA"});
}

TEST_F(AdjustmentWindow, APunchAnotherStationChangedMeanwhileStopsTheConsolidationAndKeepsTheWork) {
  store(day(5), "08:00:00");
  store(day(5), "17:00:00");
  capture::TIngresysali w(handOver);
  w.show();
  select(w, "08:00:00");
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Anular esta Marca "));
  testsupport::press(w.oHeader1, QStringLiteral("Anular Marca"), testsupport::Press::DoubleClick);
  ASSERT_EQ(listed(w), (std::vector<std::string>{"08:00:00 XX", "17:00:00 OK"}));

  // Another station marks the same punch as a leave meanwhile.
  {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared("asiste"));
    // Record 1 is the 08:00 punch, the one annulled in the window and not yet written.
    t.go(1);
    t.setText("ESTADO", "T");
  }
  // Taken after the other station's change, so the later comparison shows that its T survives.
  const auto theirs = punches();
  scripted.dialogs()
      .answerQuestion(true, QStringLiteral("Desea Consolidar el Periodo Trabajado ? "))
      .expectInformation(QStringLiteral("05/03/2024 08:00:00"), QStringLiteral("Aviso "));
  testsupport::press(w.oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  EXPECT_TRUE(w.isVisible());
  // The annulment is still in the list, so nothing has to be entered again after the refusal.
  EXPECT_EQ(listed(w), (std::vector<std::string>{"08:00:00 XX", "17:00:00 OK"}));
  EXPECT_EQ(punches(), theirs);
  EXPECT_EQ(punches().front(), "20240305 08:00:00 OK T ");
}

TEST_F(AdjustmentWindow, ANoteIsShownAndSavedForTheSelectedPunch) {
  store(day(5), "08:00:00");
  store(day(5), "17:00:00");
  capture::TIngresysali w(handOver);
  w.show();
  select(w, "17:00:00");
  w.oIncidencia->setText(QStringLiteral("OLVIDO TARJETA"));
  // The note goes to the selected punch, 17:00. Selecting by program doesn't count as a click, so
  // the clicks below are what must bring the notes and pickers up to date.
  QTest::mouseClick(w.oGrabainc, Qt::LeftButton);
  select(w, "08:00:00");
  QTest::mouseClick(w.aAsiste->viewport(), Qt::LeftButton, {},
                    w.aAsiste->visualRect(w.aAsiste->model()->index(0, 2)).center());
  // 08:00 has no note, so the field is emptied; otherwise the text for 17:00 could be saved on the
  // wrong punch.
  EXPECT_TRUE(w.oIncidencia->text().isEmpty());
  EXPECT_EQ(w.oDatePicker1->date(), QDate(2024, 3, 5));
  EXPECT_EQ(w.oTimePicker1->time(), QTime(8, 0));
  QTest::mouseClick(w.aAsiste->viewport(), Qt::LeftButton, {},
                    w.aAsiste->visualRect(w.aAsiste->model()->index(1, 2)).center());
  EXPECT_EQ(w.oIncidencia->text(), QStringLiteral("OLVIDO TARJETA"));
}

// What the operator did last before typing a note; none of them clicks the
// row the note then goes on.
enum class BeforeNote { Opening, Insert, Annulment, Exclusion };

// One way to reach the note field and the punch expected to take the note. The name also ends the
// test's name, so it must be made of letters and digits.
struct NoteCase {
  const char* name;
  BeforeNote before;
  bool byKeys;       // "Guardar Incidencia" reached with Tab and pressed with Space
  const char* punch; // the punch the list shows as current when the note is saved
};

// Makes a failure print the case's name instead of the bytes of the struct.
void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

class NoteOnTheCurrentPunch : public AdjustmentWindow, public ::testing::WithParamInterface<NoteCase> {};

// The list is filled again by an insert, an annulment or an exclusion, and the note must still go
// to the row shown as current. It is followed from the field to the work file and on to the notes
// table.
TEST_P(NoteOnTheCurrentPunch, IsSavedThereAndReachesTheNoteTable) {
  const NoteCase& c = GetParam();
  store(day(5), "08:00:00");
  store(day(5), "17:00:00");
  capture::TIngresysali w(handOver);
  // Active, so that focus moves as on a desktop when a button is pressed.
  ASSERT_TRUE(widgettests::showActive(w));
  // The centre of a cell in viewport coordinates, for real mouse clicks. It searches by time
  // because an insert moves the rows. When nothing is found the test is marked failed and a null
  // point returned.
  const auto cell = [&w](const char* hora, int column) {
    const auto held = w.aAsiste->heldRows();
    for (int at = 0; at < static_cast<int>(held.size()); ++at)
      if (w.aAsiste->row(held[static_cast<std::size_t>(at)]).value(2).toString() == QLatin1String(hora))
        return w.aAsiste->visualRect(w.aAsiste->model()->index(at, column)).center();
    ADD_FAILURE() << "no listed punch " << hora;
    return QPoint();
  };
  switch (c.before) {
  case BeforeNote::Opening: break;
  case BeforeNote::Insert:
    testsupport::press(w.oHeader1, QStringLiteral("Insertar Marca"));
    scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Ingresar"));
    // 12:00 lies between the two stored punches, so the new row goes into the middle of the list
    // and the old second row moves down.
    insertAt(w, 5, QTime(12, 0));
    break;
  case BeforeNote::Annulment:
    QTest::mouseClick(w.aAsiste->viewport(), Qt::LeftButton, {}, cell("17:00:00", 2));
    scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Anular esta Marca "));
    testsupport::press(w.oHeader1, QStringLiteral("Anular Marca"), testsupport::Press::DoubleClick);
    break;
  // A real double click on the state column, unlike exclude(), which selects the row and emits the
  // signal.
  case BeforeNote::Exclusion: QTest::mouseDClick(w.aAsiste->viewport(), Qt::LeftButton, {}, cell("17:00:00", 4)); break;
  }

  // Click and typing move the focus as an operator would. That matters here, because leaving the
  // list must not change which punch is current.
  QTest::mouseClick(w.oIncidencia, Qt::LeftButton);
  QTest::keyClicks(w.oIncidencia, QStringLiteral("OLVIDO TARJETA"));
  if (c.byKeys) {
    QTest::keyClick(w.oIncidencia, Qt::Key_Tab);
    // Tab from the note field has to land on the save button, or the Space below would go to
    // another widget.
    ASSERT_EQ(QApplication::focusWidget(), w.oGrabainc);
    QTest::keyClick(w.oGrabainc, Qt::Key_Space);
  } else {
    QTest::mouseClick(w.oGrabainc, Qt::LeftButton);
  }

  // Current row and selection have to point at the same punch. The current index counts positions
  // in the grid, so loadedRow turns it into the number selectedRows uses.
  const QModelIndex current = w.aAsiste->currentIndex();
  ASSERT_TRUE(current.isValid());
  EXPECT_EQ(current.siblingAtColumn(2).data().toString().toStdString(), c.punch);
  EXPECT_EQ(w.aAsiste->selectedRows(), std::vector<int>{w.aAsiste->loadedRow(current.row())});
  EXPECT_EQ(w.oIncidencia->text().trimmed(), QStringLiteral("OLVIDO TARJETA"));
  const std::vector<std::string> saved{std::string(c.punch) + " OLVIDO TARJETA"};
  // The note is in the work file as soon as it is saved; the consolidation then carries the same
  // line to incidencia.dbf.
  EXPECT_EQ(workNotes(), saved);
  consolidate(w);
  EXPECT_EQ(notes(), saved);
}

// After an insert or an annulment the list starts again at its first row, so 08:00 takes the note;
// after an exclusion the row stays current, so 17:00 does. The last case repeats the insert with
// the save made from the keyboard.
INSTANTIATE_TEST_SUITE_P(AfterEachRefill, NoteOnTheCurrentPunch,
                         ::testing::Values(NoteCase{"Opening", BeforeNote::Opening, false, "08:00:00"},
                                           NoteCase{"Insert", BeforeNote::Insert, false, "08:00:00"},
                                           NoteCase{"Annulment", BeforeNote::Annulment, false, "08:00:00"},
                                           NoteCase{"Exclusion", BeforeNote::Exclusion, false, "17:00:00"},
                                           NoteCase{"InsertThenKeys", BeforeNote::Insert, true, "08:00:00"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(AdjustmentWindow, ANoteWithNoPunchToGoOnIsToldAndStaysInTheField) {
  scripted.dialogs().answerQuestion(true, QStringLiteral("No Hay datos en el Periodo"));
  capture::TIngresysali w(handOver);
  ASSERT_TRUE(widgettests::showActive(w));
  QTest::keyClicks(w.oIncidencia, QStringLiteral("OLVIDO TARJETA"));
  // A click on the window's background saves where there is a punch, and
  // is no request worth a notice where there is none.
  ASSERT_EQ(w.childAt(2, 2), nullptr);
  // The child check above makes sure this click reaches the window itself and not a widget lying
  // at that point.
  QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(2, 2));
  scripted.dialogs().expectInformation(QStringLiteral("Seleccione la Marca de la Incidencia "),
                                       QStringLiteral("Aviso "));
  QTest::mouseClick(w.oGrabainc, Qt::LeftButton);
  // The refused note stays in the field, so the operator doesn't lose the text, and the work file
  // gets no row.
  EXPECT_EQ(w.oIncidencia->text().trimmed(), QStringLiteral("OLVIDO TARJETA"));
  EXPECT_TRUE(workNotes().empty());
}

TEST_F(AdjustmentWindow, OpenedFromThePersonnelWindowItRunsModallyUntilSalida) {
  store(day(5), "08:00:00");
  bool seen = false;
  // The opening keeps the window painted while it builds the view, so the
  // check waits for the window to have opened.
  QTimer poll;
  // openAdjustmentWindow doesn't return until the window closes, so the checks run from this timer
  // inside the modal loop. Without the press on "Salida" the test would hang.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* w = qobject_cast<capture::TIngresysali*>(QApplication::activeModalWidget());
    if (w == nullptr || !w->opened() || w->busy()) return;
    // Stopped before the press, so that another tick can't run these steps a second time while the
    // window closes.
    poll.stop();
    seen = w->isModal() && w->aAsiste->heldRowCount() == 1;
    testsupport::press(w->oHeader1, QStringLiteral("Salida"));
  });
  poll.start(5);
  capture::openAdjustmentWindow(nullptr, handOver);
  // Proves that the timer's checks ran and passed; a window that closed by itself would leave seen
  // false.
  EXPECT_TRUE(seen);
  // Leaving by "Salida" writes nothing: the stored punch is still the one row.
  EXPECT_EQ(punches().size(), 1u);
}

TEST_F(AdjustmentWindow, IngresoEspecialGeneratesTheChosenDaysFromTheGivenTimes) {
  addHoliday(day(6));
  store(day(5), "12:02:00");
  capture::TIngresysali w(handOver);
  // Set before the window is shown, so that no punch can be generated with random minutes.
  w.setVariationSource(std::make_unique<NoVariation>());
  w.show();
  ASSERT_TRUE(w.opened());
  EXPECT_FALSE(w.oGbloque->isVisibleTo(&w));

  testsupport::press(w.oHeader1, QStringLiteral("Ingreso Especial."));
  EXPECT_EQ(w.mode(), capture::TIngresysali::Mode::Generation);
  for (QWidget* shown : std::initializer_list<QWidget*>{w.oGbloque, w.oGrupMarcacion, w.oGrupofechas})
    EXPECT_TRUE(shown->isVisibleTo(&w) && shown->isEnabled());
  for (QWidget* hidden : std::initializer_list<QWidget*>{w.oGdatosinicio, w.oIngresomarca, w.oGLicencias, w.oGHorario,
                                                         w.oIncidencia, w.oGrabainc})
    EXPECT_FALSE(hidden->isVisibleTo(&w));
  // The start data stay in sight but can't be edited, which is why visible and enabled are checked
  // apart.
  EXPECT_TRUE(w.oGrDatosbloques->isVisibleTo(&w) && !w.oGrDatosbloques->isEnabled());
  EXPECT_EQ(w.oFechainicial->date(), QDate(2024, 3, 4));
  EXPECT_EQ(w.oFechafinal->date(), QDate(2024, 3, 10));
  EXPECT_EQ(w.oTolerancia->currentText(), QStringLiteral("5"));

  // Monday the 4th, Tuesday the 5th and Wednesday the 6th, one for each rule: a day without
  // punches, a day with one, and the holiday.
  for (QCheckBox* box : {w.oLunes, w.oMartes, w.oMiercoles}) box->setChecked(true);
  // 00:00 switches a time off. With the middle two gone, each day can receive 07:30 and 16:15.
  w.oTsal1->setTime(QTime(0, 0));
  w.oTing2->setTime(QTime(0, 0));

  // A No runs nothing.
  scripted.dialogs().answerQuestion(false, QStringLiteral("Esta seguro de iniciar el proceso?"));
  QTest::mouseClick(w.oButton2, Qt::LeftButton);
  EXPECT_EQ(w.workCopy().punches().size(), 1u);

  // Without "Ausencias " only Tuesday, which holds a punch; its 12:02 keeps
  // nothing out, 07:30 and 16:15 being far from it.
  procesar(w);
  EXPECT_EQ(listedFull(w), (std::vector<std::string>{"05 07:30:00 01 OK", "05 12:02:00 01 OK", "05 16:15:00 01 OK"}));

  // With it Monday too; Wednesday is a holiday. Tuesday's times are taken
  // again and refused as too close to themselves.
  w.oCcheckfaltas->setChecked(true);
  procesar(w);
  EXPECT_EQ(listedFull(w), (std::vector<std::string>{"04 07:30:00 01 OK", "04 16:15:00 01 OK", "05 07:30:00 01 OK",
                                                     "05 12:02:00 01 OK", "05 16:15:00 01 OK"}));
  // The range now starts on the 6th, and Wednesday's box is still set. With holidays allowed that
  // day adds its two times to the five listed: 7.
  w.oCheckferiados->setChecked(true);
  w.oFechainicial->setDate(QDate(2024, 3, 6));
  procesar(w);
  EXPECT_EQ(w.workCopy().punches().size(), 7u);

  // Leaves the generation: its panels go, and the insert panel is back but disabled until a punch
  // command is chosen.
  QTest::mouseClick(w.oButton3, Qt::LeftButton);
  EXPECT_EQ(w.mode(), capture::TIngresysali::Mode::Neutral);
  EXPECT_FALSE(w.oGrupofechas->isVisibleTo(&w));
  EXPECT_TRUE(w.oIngresomarca->isVisibleTo(&w) && !w.oIngresomarca->isEnabled());

  consolidate(w);
  // The generated rows reach the table with the code 01 and a blank state, like punches read from
  // a clock; the stored 12:02 is among them unchanged.
  EXPECT_EQ(stored(), (std::vector<std::string>{"20240304 07:30:00 01   OK", "20240304 16:15:00 01   OK",
                                                "20240305 07:30:00 01   OK", "20240305 12:02:00 01   OK",
                                                "20240305 16:15:00 01   OK", "20240306 07:30:00 01   OK",
                                                "20240306 16:15:00 01   OK"}));
}

TEST_F(AdjustmentWindow, IngresoEspecialWithoutTheSchedule) {
  // No schedule "09" was appended, so the person's code leads nowhere while the field still holds
  // it.
  setPersonSchedule("09");
  store(day(5), "12:00:00");
  capture::TIngresysali w(handOver);
  w.setVariationSource(std::make_unique<NoVariation>());
  w.show();
  testsupport::press(w.oHeader1, QStringLiteral("Ingreso Especial."));
  w.oMartes->setChecked(true);
  // As in the test before, 00:00 leaves out the two middle times.
  w.oTsal1->setTime(QTime(0, 0));
  w.oTing2->setTime(QTime(0, 0));

  // By schedule there is nothing to go on.
  w.lajustarh->setChecked(true);
  scripted.dialogs()
      .answerQuestion(true, QStringLiteral("Esta seguro de iniciar el proceso?"))
      .expectInformation(QStringLiteral("Horario No definido "), QStringLiteral(" Aviso "));
  QTest::mouseClick(w.oButton2, Qt::LeftButton);
  EXPECT_EQ(w.workCopy().punches().size(), 1u);

  // With the given times it goes on, the punches carrying the person's code.
  w.lajustarh->setChecked(false);
  scripted.dialogs()
      .answerQuestion(true, QStringLiteral("Esta seguro de iniciar el proceso?"))
      .expectInformation(QStringLiteral("Se trabajara con las Horas Indicadas "), QStringLiteral("Horario No definido "));
  QTest::mouseClick(w.oButton2, Qt::LeftButton);
  // The 12:00 punch was stored with 01 and is listed with 09 as well, so the whole day carries the
  // person's code.
  EXPECT_EQ(listedFull(w), (std::vector<std::string>{"05 07:30:00 09 OK", "05 12:00:00 09 OK", "05 16:15:00 09 OK"}));
}

TEST_F(AdjustmentWindow, LicenciasMarkEveryDayOfTheRangeOnce) {
  store(day(5), "08:00:00");
  capture::TIngresysali w(handOver);
  w.show();
  testsupport::press(w.oHeader1, QStringLiteral("Licencias y Otros"));
  EXPECT_EQ(w.mode(), capture::TIngresysali::Mode::Events);
  EXPECT_TRUE(w.oGLicencias->isVisibleTo(&w) && w.oGrupofechas->isVisibleTo(&w) && w.oGrabainc->isVisibleTo(&w));
  EXPECT_TRUE(w.oGdatosinicio->isVisibleTo(&w) && !w.oGdatosinicio->isEnabled());
  EXPECT_FALSE(w.oIngresomarca->isVisibleTo(&w));
  // Three days, the 6th to the 8th, none of them with a punch.
  w.oFechainicial->setDate(QDate(2024, 3, 6));
  w.oFechafinal->setDate(QDate(2024, 3, 8));

  // No option chosen writes nothing; the status line, not a message box,
  // says why.
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de iniciar el proceso?"));
  QTest::mouseClick(w.oButton2, Qt::LeftButton);
  EXPECT_EQ(w.workCopy().punches().size(), 1u);
  EXPECT_TRUE(w.oStatusBar1->currentMessage().contains(QStringLiteral("tipo de evento")));

  w.oDm->setChecked(true);
  procesar(w);
  // The options exclude one another: choosing this one clears the one before.
  w.oVac->setChecked(true);
  EXPECT_FALSE(w.oDm->isChecked());
  procesar(w);
  // Two runs over the same three days leave one row a day. An event has "xx" for its time and no
  // schedule code, which accounts for the run of blanks in each line.
  EXPECT_EQ(listedFull(w), (std::vector<std::string>{"05 08:00:00 01 OK", "06 xx          OK", "07 xx          OK",
                                                     "08 xx          OK"}));
  consolidate(w);
  EXPECT_EQ(stored(), (std::vector<std::string>{"20240305 08:00:00 01   OK", "20240306 xx          V OK",
                                                "20240307 xx          V OK", "20240308 xx          V OK"}));
}

TEST_F(AdjustmentWindow, AjustarHorarioGivesTheSelectedPunchesTheChosenCode) {
  // A second schedule to choose from; with "01" from SetUp the panel lists two.
  testsupport::appendSchedule(work, {"02", "09:00", "00:00", "00:00", "18:00"});
  store(day(5), "08:00:00");
  store(day(5), "13:00:00");
  store(day(5), "17:30:00");
  store(day(6), "08:00:00");
  capture::TIngresysali w(handOver);
  w.show();
  testsupport::press(w.oHeader1, QStringLiteral("Ajustar Horario"));
  EXPECT_EQ(w.mode(), capture::TIngresysali::Mode::Schedule);
  EXPECT_EQ(w.oAhorario->heldRowCount(), 2);
  // Several punches can be changed at once in this mode, so the list has to allow a wider
  // selection than the other modes do.
  EXPECT_EQ(w.aAsiste->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_FALSE(w.oGdatosinicio->isVisibleTo(&w));
  EXPECT_TRUE(w.oGHorario->isVisibleTo(&w) && w.oGrupMarcacion->isVisibleTo(&w));
  // Each opening of the panel lists the schedules again.
  testsupport::press(w.oHeader1, QStringLiteral("Ajustar Horario"));
  EXPECT_EQ(w.oAhorario->heldRowCount(), 4);

  w.aAsiste->selectGridRows({0, 1, 2});
  // For several punches the question speaks of those selected; for one punch, further down, it has
  // another text. Both are asked before anything changes.
  scripted.dialogs().answerQuestion(false, QStringLiteral("Desea Desea Cambiar el Horario a las Marcas Seleccionadas?"));
  chooseSchedule(w, "02");
  EXPECT_EQ(listedFull(w), (std::vector<std::string>{"05 08:00:00 01 OK", "05 13:00:00 01 OK", "05 17:30:00 01 OK",
                                                     "06 08:00:00 01 OK"}));
  w.aAsiste->selectGridRows({0, 1, 2});
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Desea Cambiar el Horario a las Marcas Seleccionadas?"));
  chooseSchedule(w, "02");
  EXPECT_EQ(listedFull(w), (std::vector<std::string>{"05 08:00:00 02 OK", "05 13:00:00 02 OK", "05 17:30:00 02 OK",
                                                     "06 08:00:00 01 OK"}));
  // One punch: its own question, and a No leaves it.
  w.aAsiste->selectGridRows({3});
  scripted.dialogs().answerQuestion(false, QStringLiteral("Desea Desea Cambiar el Presente Horario ?"));
  chooseSchedule(w, "02");
  // The three punches of the 5th and no more: the refused change on the 6th leaves no mark in the
  // work copy.
  EXPECT_EQ(w.workCopy().changedPunches().size(), 3u);

  // Changing to another mode gives the list its single selection back, since the punch commands
  // act on one row.
  testsupport::press(w.oHeader1, QStringLiteral("Insertar Marca"));
  EXPECT_EQ(w.aAsiste->selectionMode(), QAbstractItemView::SingleSelection);
  consolidate(w);
  EXPECT_EQ(stored(), (std::vector<std::string>{"20240305 08:00:00 02   OK", "20240305 13:00:00 02   OK",
                                                "20240305 17:30:00 02   OK", "20240306 08:00:00 01   OK"}));
}

// The daily view as shown: day, entry, Ing, Salida, hours and observation.
std::vector<std::string> viewRows(const capture::TIngresysali& w) {
  // Columns are read by number, so a column added to the view moves what the tests see. The day
  // comes from the date under UserRole, not from the displayed text.
  std::vector<std::string> out;
  const QAbstractItemModel* m = w.Dbfasiste->model();
  if (m == nullptr) return out;
  for (int r = 0; r < m->rowCount(); ++r) {
    std::string row = m->index(r, 1).data(Qt::UserRole).toDate().toString(QStringLiteral("dd")).toStdString();
    for (const int c : {2, 4, 5, 10})
      row += "|" + m->index(r, c).data().toString().trimmed().toStdString();
    std::string observation = m->index(r, m->columnCount() - 1).data().toString().toStdString();
    // Trailing blanks go but the leading one stays, which is why the tests look for " Falta". On a
    // text of blanks find_last_not_of returns npos, and npos + 1 is 0, so the whole text is
    // erased.
    observation.erase(observation.find_last_not_of(' ') + 1);
    row += "|" + observation;
    out.push_back(row);
  }
  return out;
}

// The day is padded to two digits, and the bar after it ends the match. A missing day gives "no
// row", which shows up in the failure.
std::string viewRow(const capture::TIngresysali& w, int d) {
  for (const auto& r : viewRows(w))
    if (r.starts_with((d < 10 ? "0" : "") + std::to_string(d) + "|")) return r;
  return "no row";
}

// Makes the day's row current as a program would, which is enough to set off the view's own
// handling of the move.
void selectViewDay(capture::TIngresysali& w, int d) {
  const QAbstractItemModel* m = w.Dbfasiste->model();
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, 1).data(Qt::UserRole).toDate().day() == d) {
      w.Dbfasiste->setCurrentIndex(m->index(r, 1));
      return;
    }
  ADD_FAILURE() << "no view row " << d;
}

TEST_F(AdjustmentWindow, TheDailyViewFollowsEveryCommand) {
  store(day(5), "07:30:00");
  store(day(5), "16:15:00");
  capture::TIngresysali w(handOver);
  w.setVariationSource(std::make_unique<NoVariation>());
  w.show();
  ASSERT_TRUE(w.opened());
  EXPECT_EQ(w.oGresumen->title(), QStringLiteral("Control Diario de Personal "));
  ASSERT_EQ(viewRows(w).size(), 7u);
  // From 07:30 to 16:15 is 8 h 45 min, hence 08:45. The check stops after 26 characters and leaves
  // the observation open.
  EXPECT_EQ(viewRow(w, 5).substr(0, 26), "05|07:30|07:30|16:15|08:45");
  EXPECT_EQ(viewRow(w, 6), "06||||| Falta");

  testsupport::press(w.oHeader1, QStringLiteral("Insertar Marca"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Ingresar"));
  insertAt(w, 6, QTime(7, 40));
  // The expected entry stays 07:30 beside the actual 07:40, and the day is no longer an absence.
  EXPECT_EQ(viewRow(w, 6).substr(0, 14), "06|07:30|07:40");

  select(w, "16:15:00");
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Anular esta Marca "));
  testsupport::press(w.oHeader1, QStringLiteral("Anular Marca"), testsupport::Press::DoubleClick);
  // Without its second punch the day has no exit and so no hours; both columns go blank rather
  // than to zero.
  EXPECT_EQ(viewRow(w, 5).substr(0, 16), "05|07:30|07:30||");

  // This takes away the last valid punch of the 5th, so the day turns into an absence although a
  // row is still listed. The second call brings the punch and the day back.
  exclude(w, "07:30:00");
  EXPECT_EQ(viewRow(w, 5), "05||||| Falta");
  exclude(w, "07:30:00");
  EXPECT_EQ(viewRow(w, 5).substr(0, 14), "05|07:30|07:30");

  testsupport::press(w.oHeader1, QStringLiteral("Licencias y Otros"));
  w.oFechainicial->setDate(QDate(2024, 3, 7));
  w.oFechafinal->setDate(QDate(2024, 3, 7));
  w.oVac->setChecked(true);
  procesar(w);
  EXPECT_NE(viewRow(w, 7).find("Vac"), std::string::npos) << viewRow(w, 7);

  testsupport::press(w.oHeader1, QStringLiteral("Ingreso Especial."));
  w.oFechainicial->setDate(QDate(2024, 3, 8));
  w.oFechafinal->setDate(QDate(2024, 3, 8));
  // The 8th is a Friday and has no punches, so it needs both its weekday box and the one for
  // absences.
  w.oViernes->setChecked(true);
  w.oCcheckfaltas->setChecked(true);
  procesar(w);
  // All four times are generated here, so Salida is 12:00, the day's first exit; on the 5th it was
  // 16:15 because that was the second punch.
  EXPECT_EQ(viewRow(w, 8).substr(0, 20), "08|07:30|07:30|12:00");
}

TEST_F(AdjustmentWindow, AScheduleCodeStaysOnlyOnTheFirstPunchOfADayWithoutRoster) {
  testsupport::appendSchedule(work, {"02", "09:00", "00:00", "00:00", "18:00"});
  // Four punches on each day: list rows 0 to 3 are the 5th and rows 4 to 7 the 6th.
  for (int d : {5, 6})
    for (const char* h : {"07:30:00", "12:00:00", "12:45:00", "16:15:00"}) store(day(d), h);
  capture::TIngresysali w(handOver);
  w.show();
  testsupport::press(w.oHeader1, QStringLiteral("Ajustar Horario"));
  // The second punch of the 5th: taken back by the shift-day's first punch.
  w.aAsiste->selectGridRows({1});
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Desea Cambiar el Presente Horario ?"));
  // The change is accepted and then undone: the first punch of the 5th still says 01 and sets the
  // code for its day.
  chooseSchedule(w, "02");
  EXPECT_EQ(listedFull(w)[1], "05 12:00:00 01 OK");
  // The first punch of the 6th: the whole shift-day follows it.
  w.aAsiste->selectGridRows({4});
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Desea Cambiar el Presente Horario ?"));
  chooseSchedule(w, "02");
  const auto rows = listedFull(w);
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 4, rows.end()),
            (std::vector<std::string>{"06 07:30:00 02 OK", "06 12:00:00 02 OK", "06 12:45:00 02 OK",
                                      "06 16:15:00 02 OK"}));
  // Its expected times are the new schedule's.
  EXPECT_EQ(viewRow(w, 6).substr(0, 8), "06|09:00");
  consolidate(w);
  // Only the punches the operator changed are written; the first with its new
  // code, the second with the code its shift-day gave it back.
  EXPECT_EQ(stored(), (std::vector<std::string>{"20240305 07:30:00 01   OK", "20240305 12:00:00 01   OK",
                                                "20240305 12:45:00 01   OK", "20240305 16:15:00 01   OK",
                                                "20240306 07:30:00 02   OK", "20240306 12:00:00 01   OK",
                                                "20240306 12:45:00 01   OK", "20240306 16:15:00 01   OK"}));
}

TEST_F(AdjustmentWindow, AnAbsenceBecomesASwappedRest) {
  // A blank code leaves the person without a schedule, and the two punches are stored with a blank
  // code to match.
  setPersonSchedule("  ");
  store(day(5), "07:30:00", "00001", "  ");
  store(day(5), "16:15:00", "00001", "  ");
  capture::TIngresysali w(handOver);
  w.show();
  selectViewDay(w, 6);
  ASSERT_NE(viewRow(w, 6).find(" Falta"), std::string::npos) << viewRow(w, 6);
  // A worked day is no absence: nothing is asked.
  selectViewDay(w, 5);
  // The current row is the 5th, which has punches. No answer is queued for this double click.
  w.Dbfasiste->doubleClicked(w.Dbfasiste->currentIndex());
  selectViewDay(w, 6);
  scripted.dialogs().answerQuestion(false, QStringLiteral("Desea Convertir el Estado de FALTA a DESCANSO PERMUTADO"));
  w.Dbfasiste->doubleClicked(w.Dbfasiste->currentIndex());
  EXPECT_NE(viewRow(w, 6).find(" Falta"), std::string::npos);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Convertir el Estado de FALTA a DESCANSO PERMUTADO"));
  w.Dbfasiste->doubleClicked(w.Dbfasiste->currentIndex());
  // The observation is the text after the last bar, so the other columns of the row don't matter
  // here.
  EXPECT_EQ(viewRow(w, 6).substr(viewRow(w, 6).rfind('|') + 1), " Desc. Perm.");
  EXPECT_EQ(listedFull(w).back(), "06 xx          OK");
  consolidate(w);
  // The swapped rest is stored as an event row on the 6th, time "xx", with state A.
  EXPECT_EQ(stored().back(), "20240306 xx          A OK");
}

TEST_F(AdjustmentWindow, GridsKeepToOneDayWithoutRunningHandlersForTheirOwnMoves) {
  store(day(5), "07:30:00");
  store(day(5), "16:15:00");
  // Listed here although the period ends on the 10th; the control window, tested further down,
  // leaves such a punch out.
  store(day(11), "07:31:00"); // the day after the period
  capture::TIngresysali w(handOver);
  w.show();
  // A click on the punch after the period moves the view and the pickers
  // there; the picker set by the program says nothing of the period.
  QTest::mouseClick(w.aAsiste->viewport(), Qt::LeftButton, {},
                    w.aAsiste->visualRect(w.aAsiste->model()->index(2, 2)).center());
  EXPECT_EQ(w.oDatePicker1->date(), QDate(2024, 3, 11));
  QTest::mouseClick(w.aAsiste->viewport(), Qt::LeftButton, {},
                    w.aAsiste->visualRect(w.aAsiste->model()->index(0, 2)).center());
  // The 5th is a Tuesday, "Mar". One click in the list was enough to bring the view back to the
  // day of that punch.
  EXPECT_EQ(w.Dbfasiste->currentIndex().data().toString().trimmed(), QStringLiteral("Mar"));
  // The view's day without punches takes the list back to the last day
  // with some, within ten days.
  selectViewDay(w, 9);
  // From the 9th the search goes back four days to the 5th and selects its first punch, row 0.
  // From the 4th there is no earlier day with punches, and the selection stays.
  EXPECT_EQ(w.aAsiste->selectedRows(), std::vector<int>{0});
  selectViewDay(w, 4);
  EXPECT_EQ(w.aAsiste->selectedRows(), std::vector<int>{0});
  // A right click gives the day to both dates of the range.
  selectViewDay(w, 7);
  // The position is arbitrary: the day taken is that of the current row, the 7th.
  w.Dbfasiste->customContextMenuRequested(QPoint(1, 1));
  EXPECT_EQ(w.oFechainicial->date(), QDate(2024, 3, 7));
  EXPECT_EQ(w.oFechafinal->date(), QDate(2024, 3, 7));
}

TEST_F(AdjustmentWindow, EnterInThePunchListTakesTheDailyViewToItsDayAndLeavesThePickers) {
  store(day(5), "07:30:00");
  store(day(7), "08:10:00");
  capture::TIngresysali w(handOver);
  w.show();
  select(w, "08:10:00");
  // What the operator set for an insert.
  w.oDatePicker1->setDate(QDate(2024, 3, 6));
  w.oTimePicker1->setTime(QTime(10, 45));
  // Makes sure the view isn't on Thursday yet; otherwise the check after Enter would prove
  // nothing.
  ASSERT_NE(w.Dbfasiste->currentIndex().data().toString().trimmed(), QStringLiteral("Jue"));
  QTest::keyClick(w.aAsiste, Qt::Key_Return);
  EXPECT_EQ(w.Dbfasiste->currentIndex().data().toString().trimmed(), QStringLiteral("Jue"));
  EXPECT_EQ(w.oDatePicker1->date(), QDate(2024, 3, 6));
  EXPECT_EQ(w.oTimePicker1->time(), QTime(10, 45));
}

// The roads both adjustment windows share, run with each window's options.
class SharedRoads : public AdjustmentWindow,
                    public ::testing::WithParamInterface<capture::TIngresysali::Kind> {
protected:
  bool control() const { return GetParam() == capture::TIngresysali::Kind::Control; }
  // The kind stored in TIPOMARCA by the window under test: "M" for control, a blank for
  // attendance. other() gives the one it must leave alone.
  const char* own() const { return control() ? "M" : " "; }
  const char* other() const { return control() ? " " : "M"; }
  // Returns the control window through its base class, so the test body is the same for both.
  std::unique_ptr<capture::TIngresysali> make() {
    if (control()) return std::make_unique<capture::Tmarcaciones>(handOver);
    return std::make_unique<capture::TIngresysali>(handOver);
  }
};

TEST_P(SharedRoads, OnlyTheWindowsOwnChangesReachItsOwnKindOfPunch) {
  // The flag left by an earlier consolidation must not pass for a change made now. If it did, the
  // row would be written again and OPA replaced by OPB.
  storeOfKind(day(5), "08:00:00", own(), true, "OPA"); // consolidated before, its flag still set
  storeOfKind(day(5), "12:00:00", own());
  storeOfKind(day(5), "17:00:00", other(), false, "OTRO");
  auto w = make();
  w->show();
  ASSERT_TRUE(w->opened());
  EXPECT_EQ(listed(*w), (std::vector<std::string>{"08:00:00 OK", "12:00:00 OK"}));

  // Annulled, then included again: kept.
  select(*w, "12:00:00");
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Anular esta Marca "));
  testsupport::press(w->oHeader1, QStringLiteral("Anular Marca"), testsupport::Press::DoubleClick);
  // Included again, the punch is OK as at the start, but it was touched in this session and so is
  // expected with OPB.
  exclude(*w, "12:00:00");
  // A punch at the same second as one of the other kind.
  testsupport::press(w->oHeader1, QStringLiteral("Insertar Marca"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Ingresar"));
  // The punch of the other kind at 17:00 isn't listed here, so it neither refuses the insert nor
  // is overwritten by it.
  insertAt(*w, 5, QTime(17, 0));
  EXPECT_EQ(listed(*w), (std::vector<std::string>{"08:00:00 OK", "12:00:00 OK", "17:00:00 OK"}));

  // The table as it stands before any write, to compare with after the refusal caused by the held
  // punch table.
  const auto before = storedWithKind();
  scripted.dialogs().answerQuestion(false, QStringLiteral("Desea Consolidar el Periodo Trabajado ? "));
  testsupport::press(w->oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  EXPECT_TRUE(w->isVisible());
  {
    const testsupport::TableHeldElsewhere held(work / "asiste.dbf");
    ASSERT_TRUE(held.held());
    scripted.dialogs()
        .answerQuestion(true, QStringLiteral("Desea Consolidar el Periodo Trabajado ? "))
        .expectInformation(QStringLiteral("asiste"), QStringLiteral("Aviso "));
    testsupport::press(w->oHeader1, QStringLiteral("Consolidar"), testsupport::Press::DoubleClick);
  }
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(storedWithKind(), before);

  consolidate(*w);
  EXPECT_FALSE(w->isVisible());
  const std::string k = std::string("[") + own() + "]", o = std::string("[") + other() + "]";
  std::vector<std::string> want{"20240305 08:00:00 OK " + k + " OPA", "20240305 12:00:00 OK " + k + " OPB",
                                "20240305 17:00:00 OK " + k + " OPB", "20240305 17:00:00 OK " + o + " OTRO"};
  // The rows are read sorted, and at 17:00 the kind in brackets decides the order. It differs
  // between the two windows, so the wanted rows are sorted in the same way.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(storedWithKind(), want);
}

INSTANTIATE_TEST_SUITE_P(BothWindows, SharedRoads,
                         ::testing::Values(capture::TIngresysali::Kind::Attendance,
                                           capture::TIngresysali::Kind::Control));

TEST_F(AdjustmentWindow, TheControlWindowReviewsControlPunchesOfThePeriodAlone) {
  storeOfKind(day(5), "08:00:00", "M");
  storeOfKind(day(5), "08:30:00", " ");
  storeOfKind(day(11), "07:00:00", "M"); // the day after the period: not the control window's
  handOver.caption = "Relacion de Marcaciones de ANA PEREZ en el Periodo desde : 04/03/2024 al 10/03/2024";
  {
    // In a block of its own, so that the first window is gone before the table is read and the
    // second one opened.
    capture::Tmarcaciones w(handOver);
    w.show();
    ASSERT_TRUE(w.opened());
    EXPECT_EQ(w.windowTitle().toStdString(), handOver.caption);
    EXPECT_EQ(listed(w), std::vector<std::string>{"08:00:00 OK"});
    // The punch commands alone.
    for (const char* absent : {"Licencias y Otros", "Ajustar Horario", "Ingreso Especial."})
      EXPECT_LT(w.oHeader1->indexOf(QString::fromLatin1(absent)), 0) << absent;
    // These widgets aren't built for the control window and their pointers are null, so code
    // shared by the two windows must test them before use.
    EXPECT_EQ(w.oPermiso, nullptr);
    EXPECT_EQ(w.oTolerancia, nullptr);
    EXPECT_EQ(w.oGLicencias, nullptr);
    EXPECT_EQ(w.oAhorario, nullptr);
    EXPECT_EQ(w.oBarra, nullptr);
    EXPECT_EQ(w.oGrabainc, nullptr);
    EXPECT_EQ(w.lajustarh->text(), QStringLiteral("Proc. Marcacion Segun Horario"));
    const QAbstractItemModel* m = w.Dbfasiste->model();
    ASSERT_NE(m, nullptr);
    QStringList headings;
    for (int c = 0; c < m->columnCount(); ++c) headings << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{"Dia", "Fecha ", "Ent.", "Marca 1", "Marca 2", "Marca 3", "Marca 4", "Marca 5",
                                     "Marca 6", "Nro Marcas", "Observacion"}));
    EXPECT_EQ(m->rowCount(), 7);

    exclude(w, "08:00:00");
    // The exclusion doesn't fill the list again, so the company name from the hand-over is still
    // shown; after the insert the fields hold the codes instead.
    EXPECT_EQ(w.oEmpresa->text(), QStringLiteral("EMPRESA"));
    // The refill shows the person's name and codes as the table has them.
    testsupport::press(w.oHeader1, QStringLiteral("Insertar Marca"));
    scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Ingresar"));
    insertAt(w, 6, QTime(9, 0));
    EXPECT_EQ(w.oEmpresa->text(), QStringLiteral("00001"));
    EXPECT_EQ(w.oGrupo->text(), QStringLiteral("00002"));
    consolidate(w);
  }
  // The excluded punch stays in the table as XX under the operator. The attendance punch at 08:30
  // and the one on the 11th keep their blank operator.
  EXPECT_EQ(storedWithKind(), (std::vector<std::string>{"20240305 08:00:00 XX [M] OPB", "20240305 08:30:00 OK [ ] ",
                                                        "20240306 09:00:00 OK [M] OPB",
                                                        "20240311 07:00:00 OK [M] "}));
  // The next opening lists what is left.
  capture::Tmarcaciones again(handOver);
  again.show();
  // 08:00 is XX now, 08:30 is of the other kind and the 11th lies after the period, so the
  // inserted punch is the one left to list.
  EXPECT_EQ(listed(again), std::vector<std::string>{"09:00:00 OK"});
}

TEST_F(AdjustmentWindow, TheControlWindowShowsItsViewAfterAFirstPunchAndSwapsABlankDay) {
  setPersonSchedule("  ");
  scripted.dialogs().answerQuestion(true, QStringLiteral("No Hay datos en el Periodo"));
  capture::Tmarcaciones w(handOver);
  w.show();
  ASSERT_TRUE(w.opened());
  // With no punch in the period there is no view at all. The next insert must create it, and code
  // that reads the model has to allow for null until then.
  EXPECT_EQ(w.Dbfasiste->model(), nullptr);
  testsupport::press(w.oHeader1, QStringLiteral("Insertar Marca"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Ingresar"));
  insertAt(w, 5, QTime(8, 0));
  ASSERT_NE(w.Dbfasiste->model(), nullptr);
  EXPECT_EQ(w.Dbfasiste->model()->rowCount(), 7);
  // Row 1 is the 5th, the second day of the period, and column 9 is "Nro Marcas", padded to three
  // characters.
  EXPECT_EQ(w.Dbfasiste->model()->index(1, 9).data().toString().toStdString(), "  1");

  // A worked day is not swapped; a blank one is.
  selectViewDay(w, 5);
  w.Dbfasiste->doubleClicked(w.Dbfasiste->currentIndex());
  selectViewDay(w, 6);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Convertir el Estado de FALTA a DESCANSO PERMUTADO"));
  w.Dbfasiste->doubleClicked(w.Dbfasiste->currentIndex());
  // The control window writes the observation in full, where the attendance window shows " Desc.
  // Perm.".
  EXPECT_EQ(viewRow(w, 6).substr(viewRow(w, 6).rfind('|') + 1), "DESCANSO PERMUTADO");
  EXPECT_EQ(listed(w), (std::vector<std::string>{"08:00:00 OK", "xx       OK"}));
  consolidate(w);
  // Both rows carry kind M: the event made by the swap belongs to the control window just as the
  // inserted punch does.
  EXPECT_EQ(storedWithKind(), (std::vector<std::string>{"20240305 08:00:00 OK [M] OPB", "20240306 xx       OK [M] OPB"}));
}

} // namespace

