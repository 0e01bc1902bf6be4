/*
 * Tests the personnel window end to end: records go into DBF tables in a work folder, the window
 * is built on them and driven through its header bar, menu, grid and filter, and the outcome is
 * read from the widgets, the scripted dialogs, the files or the card's page items. Editor,
 * adjustment windows and roster preview are reached through process-wide hooks, so a test puts a
 * recorder there before it needs one, and the hook is emptied afterwards. Dialog answers are
 * queued before the click that needs them. Several tests rely on the record numbers that addStaff
 * produces.
 */
#include "organisation/windows/personcard.h"
#include "organisation/windows/tpersonal.h"

#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "organisation/personnelfile.h"
#include "platform/errorform.h"
#include "platform/errors.h"
#include "platform/errorsys.h"
#include "platform/scripted.h"
#include "shell/session.h"
#include "support/hide_deleted.h"
#include "support/other_station.h"
#include "support/run.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/tedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using organisation::AdjustmentHandOver;
using organisation::AdjustmentKind;
using organisation::TPERSONAL;
using testsupport::press;
using Fields = std::map<std::string, std::string>;

namespace {

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Goes through the rows the grid currently holds, in its current order, so the result reflects
// both sort and filter. The position may also be one without a heading, such as the record number.
QStringList column(const TPERSONAL& w, int position) {
  QStringList out;
  for (const int r : w.apersonal->heldRows()) out << w.apersonal->row(r).value(position).toString().trimmed();
  return out;
}

// The place in the view, counted from 0 at the top. selectedRow() instead gives the number that
// row() takes, and the two need not be equal in a sorted or filtered list.
int currentGridRow(const TPERSONAL& w) { return w.apersonal->currentIndex().row(); }

QString currentCode(const TPERSONAL& w) {
  const auto row = w.selectedRow();
  return row ? w.apersonal->row(*row).value(TPERSONAL::Code).toString() : QString();
}

// The click goes to the header's viewport, five pixels inside the left edge of the section at half
// the header's height. The position comes from the laid-out header, so callers show the window
// first.
void clickHeading(TPERSONAL& w, int section) {
  QHeaderView* header = w.apersonal->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
}

// Every test starts with freshly made, empty tables and with deleted records not hidden, so that a
// test can see the window switch the hiding on by itself.
class PersonnelWindow : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;
  testsupport::HideDeleted hide{false};

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
    // The session holds a drive path; under test drive C lies at dir.cRoot(), which is why
    // exported() looks for the file in velmora/export below that folder.
    shell::session().CEXPORT = "C:\\velmora\\export";
  }

  // The hooks outlive a test, and its recorders capture locals by reference, so a hook left in
  // place would write into variables that are gone. The roster hook is not among these; the test
  // that sets it empties it itself.
  void TearDown() override {
    organisation::setPersonnelEditor({});
    organisation::setAdjustmentWindow(AdjustmentKind::Attendance, {});
    organisation::setAdjustmentWindow(AdjustmentKind::ControlPunches, {});
    testsupport::ScriptedTest::TearDown();
  }

  // Memo and date fields need their own setters, everything else is text. Dates come as yyyymmdd
  // and must be valid, as the result of the conversion is dereferenced unchecked. The delete mark
  // is set last, on the same record, and the exclusive hold ends with the function.
  void add(const Fields& fields, bool deleted = false) {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.append();
    for (const auto& [name, value] : fields) {
      if (name == "ADIPERSON")
        t.setMemo(name, value);
      else if (name == "FECHANAC" || name == "FECHAING")
        t.setDate(name, *dbf::Date::fromDtos(value));
      else
        t.setText(name, value);
    }
    if (deleted) t.deleteRecord();
  }

  // Three persons listed, one deleted and one without a code.
  void addStaff() {
    // The order of these calls fixes the record numbers: 00000001 is record 1, 00000002 record 2,
    // the deleted one 3, the one without a code 4 and 00000003 record 5. Tests go to record 2 by
    // number to change ALVAREZ, so a further person belongs at the end.
    add({{"CODPERSON", "00000001"},
         {"NOMPERSON", "PEÑA ROJAS, JUAN"},
         {"DNIPERSON", "40000001"},
         {"FOTOCHECK", "F001"},
         {"GPEMPRESA", "00001"},
         {"GPGRUPO", "00001"},
         {"GPOPCIONAL", "00002"},
         {"HORARIO", "D1"},
         {"TIPOTRAB", "O"},
         {"DIRPERSON", "JR. CUSCO 123"},
         {"TELEFONO1", "01-4445566"},
         {"TELEFONO2", "987654321"},
         {"MAIL", "jpena@example.com"},
         {"CUSSPP", "584930JPRO"},
         {"AUTOGENERA", "AG-77"},
         {"CARGPERSON", "ALMACENERO"}});
    add({{"CODPERSON", "00000002"},
         {"NOMPERSON", "ALVAREZ DIAZ, ANA"},
         {"DNIPERSON", "40000002"},
         {"GPEMPRESA", "00001"},
         {"GPGRUPO", "00002"},
         {"HORARIO", "N2"},
         {"TIPOTRAB", "E"}});
    add({{"CODPERSON", "00000004"}, {"NOMPERSON", "BORRADO"}}, true);
    add({{"CODPERSON", ""}, {"NOMPERSON", "SIN CODIGO"}});
    add({{"CODPERSON", "00000003"},
         {"NOMPERSON", "QUISPE <&> MAMANI"},
         {"DNIPERSON", "40000003"},
         {"FOTOCHECK", "F003"},
         {"GPEMPRESA", "00002"},
         {"GPGRUPO", "00001"},
         {"HORARIO", "D1"},
         {"TIPOTRAB", "D"}});
  }

  void company(const std::string& code, const std::string& name) {
    dbf::Table t = dbf::Table::open(dir / "gpempres.dbf", dbf::exclusive());
    t.append();
    t.setText("GPEMPRESA", code);
    t.setText("GPRAZONSOC", name);
  }

  void punch(const std::string& code, const std::string& control, const std::string& access) {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSONA", code);
    t.setDate("FECHA", *dbf::Date::fromYmd(2026, 2, 10));
    t.setText("HORA", "08:00:00");
    t.setText("CONTROL", control);
    t.setText("ACCESO", access);
  }

  // Every record's code in stored order, a "*" after a deleted one.
  std::vector<std::string> stored() const {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::shared());
    std::vector<std::string> out;
    // Walks by record number rather than by skipping, because the window has switched the hiding
    // of deleted records on by then, and the marked ones have to appear in the result.
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
      t.go(r);
      out.push_back(trim(t.text("CODPERSON")) + (t.deleted() ? "*" : ""));
    }
    return out;
  }

  void photo(const std::string& name) {
    // The content is no picture; it is enough where a test looks only at the file name the window
    // chose.
    fs::create_directories(dir / "imagen");
    std::ofstream(dir / "imagen" / name) << "x";
  }

  std::string exported() const {
    // Read in binary so that the line ends and the closing control character arrive byte for byte.
    // A file that cannot be opened gives an empty string.
    std::ifstream in(dir.cRoot() / "velmora" / "export" / "Listado de Personal.xls", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
};

// --- the list and the details ---------------------------------------------------

TEST_F(PersonnelWindow, OpensOnTheLiveRecordsInCodeOrderWithTheFirstShown) {
  addStaff();
  photo("IMF00000001.bmp");
  TPERSONAL w;
  EXPECT_TRUE(dbf::hideDeleted()) << "the load switches the program-wide switch on";
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Mantenimiento de Personal"));
  // Five records are on file but three are listed: the deleted one and the one with a blank code
  // are left out.
  EXPECT_EQ(column(w, TPERSONAL::Code), (QStringList{"00000001", "00000002", "00000003"}));
  EXPECT_EQ(w.apersonal->headings(),
            (QStringList{"Codigo", "Nombre ", "DNI", "Fotocheck", "Local", "Grupo", "Opcion", "Ho", "Tipo"}));
  const std::vector<int> widths = {76, 275, 75, 75, 61, 61, 61, 42, 92};
  for (int c = 0; c < 9; ++c) {
    EXPECT_TRUE(w.apersonal->keepsWidth(c)) << c;
    EXPECT_EQ(w.apersonal->columnWidth(c), widths[static_cast<std::size_t>(c)]) << c;
  }
  const widgets::GridRow& first = w.apersonal->row(0);
  // Ten values stand behind nine headings: the last one is the record number in the table, kept
  // with the row without a heading of its own.
  ASSERT_EQ(first.size(), 10);
  // Shown without the blanks that pad them in the file.
  const QStringList values = {"00000001", "PEÑA ROJAS, JUAN", "40000001", "F001", "00001", "00001", "00002",
                              "D1",       "Obrero",           "1"};
  for (int p = 0; p < 10; ++p) EXPECT_EQ(first.value(p).toString(), values[p]) << p;
  // The file stores one letter, O, E or D, and the list shows the word for it.
  EXPECT_EQ(column(w, TPERSONAL::WorkerType), (QStringList{"Obrero", "Empleado", "Designado"}));
  EXPECT_EQ(column(w, TPERSONAL::RecordNumber), (QStringList{"1", "2", "5"}));

  EXPECT_EQ(currentCode(w), "00000001");
  EXPECT_EQ(w.oDireccion->text(), "JR. CUSCO 123");
  EXPECT_EQ(w.oTele1->text(), "01-4445566");
  EXPECT_EQ(w.oTele2->text(), "987654321");
  EXPECT_EQ(w.oMail->text(), "jpena@example.com");
  EXPECT_EQ(w.oDni->text(), "40000001");
  EXPECT_EQ(w.oFotocheck->text(), "F001");
  EXPECT_EQ(w.oCusspp->text(), "584930JPRO");
  EXPECT_EQ(w.oAutogen->text(), "AG-77");
  EXPECT_EQ(w.oCargo->text(), "ALMACENERO");
  EXPECT_TRUE(w.oDni->isReadOnly());
  EXPECT_EQ(fs::path(w.photoShown().toStdString()).filename(), "IMF00000001.bmp");

  // Choosing another person shows that one; without a photo, the logo.
  w.apersonal->setCurrentIndex(w.apersonal->model()->index(1, 0));
  EXPECT_EQ(w.oDni->text(), "40000002");
  EXPECT_EQ(w.oDireccion->text(), "");
  EXPECT_EQ(fs::path(w.photoShown().toStdString()).filename(), "logito.jpg");

  EXPECT_EQ(w.oOrden->text(), "Ordenado por");
  EXPECT_EQ(w.nProceso, 0);
  EXPECT_TRUE(w.LOFICIAL);
  EXPECT_TRUE(w.oAsistencia->isChecked());
  EXPECT_TRUE(w.o4m->isChecked());
  EXPECT_FALSE(w.oTipoProceso->isHidden());
  // The scripted clock stands at 2 March 2026: two days back is 28 February, and another 28 lead
  // to 31 January.
  EXPECT_EQ(w.ofechaini->date(), QDate(2026, 1, 31)); // the scripted clock's today less 30 days
  EXPECT_EQ(w.oFechafin->date(), QDate(2026, 3, 2));
  EXPECT_EQ(w.ofechaini->displayFormat(), "dd-MM-yyyy");
  EXPECT_EQ(organisation::FJALAFECHA(), QDate(2026, 1, 31));
  EXPECT_EQ(w.oBarra->orientation(), Qt::Vertical);
  EXPECT_TRUE(w.oStatusBar->findChild<QLabel*>()->text() == "Mantenimiento de los Datos de Personal ");
}

TEST_F(PersonnelWindow, TheBarsCarryTheirCaptionsTipsAndTheEntriesOfWindowsToCome) {
  TPERSONAL w;
  const std::vector<std::pair<QString, QString>> items = {
      {"Agregar", "Nuevo"},   {"Editar", "Editar"}, {"Anular", "Anular"}, {"FICHA", "Ficha"}, {"Revisar", "Revision"},
      {"Ajustar", "Ajustar"}, {"Listado", ""},      {"Exportar", ""},     {"SALIR", "Salir"}};
  ASSERT_EQ(w.oHeader1->count(), static_cast<int>(items.size()));
  for (int i = 0; i < w.oHeader1->count(); ++i) {
    EXPECT_EQ(w.oHeader1->caption(i), items[static_cast<std::size_t>(i)].first);
    EXPECT_EQ(w.oHeader1->itemToolTip(i), items[static_cast<std::size_t>(i)].second);
  }
  // Without the editor and the adjustment windows their entries wait,
  // disabled; the period analysis is the window's own.
  for (const char* waiting : {"Agregar", "Editar", "Ajustar"})
    EXPECT_FALSE(w.oHeader1->isItemEnabled(w.oHeader1->indexOf(QString::fromLatin1(waiting)))) << waiting;
  EXPECT_TRUE(w.oHeader1->isItemEnabled(w.oHeader1->indexOf(QStringLiteral("Revisar"))));
  EXPECT_FALSE(w.oNuevo->isEnabled());
  EXPECT_FALSE(w.oEditar->isEnabled());
  EXPECT_TRUE(w.oPeriodo->isEnabled());
  EXPECT_TRUE(w.oReorganizar->isEnabled());
  QStringList menus;
  for (QAction* a : w.oMenu->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"Archivo", "Reportes", "Salir"}));

  // The hooks come before the second window because its entries are tested as they stand after
  // construction. The editor stub is called there for the empty table and adds nothing, which
  // leaves the list empty.
  organisation::setPersonnelEditor([](QWidget*, const organisation::PersonnelEditorRequest&) {});
  organisation::setAdjustmentWindow(AdjustmentKind::Attendance, [](QWidget*, const AdjustmentHandOver&) {});
  TPERSONAL joined;
  for (const char* ready : {"Agregar", "Editar", "Ajustar"})
    EXPECT_TRUE(joined.oHeader1->isItemEnabled(joined.oHeader1->indexOf(QString::fromLatin1(ready)))) << ready;
  EXPECT_TRUE(joined.oNuevo->isEnabled());
}

// One window goes through all the cases, so each case starts from the order the one before it
// left, and reordering them changes the results. For the six headings that name an order, nColumna
// is the section plus one; sections 7 and 8 sort too, but leave the label as it was and nColumna
// at 6.
TEST_F(PersonnelWindow, EveryHeadingSortsEachSecondClickTheOtherWayAndSixNameTheOrder) {
  addStaff();
  TPERSONAL w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  struct Case {
    int section;
    QString label; // empty: the label stays
    int nColumna;
    QStringList codes;
  };
  // The tie in section 4 shows the stable sort: the badge order before it is 2, 1, 3; persons 2
  // and 1 share company 00001 and keep that order, and 3 with 00002 comes last. Section 5 then
  // gives 1, 3, 2, as 1 and 3 share group 00001.
  const std::vector<Case> cases = {
      {1, "Ordenado por Nombre ", 2, {"00000002", "00000001", "00000003"}},
      {1, "Ordenado por Nombre ", 2, {"00000003", "00000001", "00000002"}},
      {0, "Ordenado por Codigo ", 1, {"00000001", "00000002", "00000003"}},
      {0, "Ordenado por Codigo ", 1, {"00000003", "00000002", "00000001"}},
      {2, "Ordenado por DNI ", 3, {"00000001", "00000002", "00000003"}},
      {3, "Ordenado por Fotocheck ", 4, {"00000002", "00000001", "00000003"}},
      // Equal values keep the order the rows stood in.
      {4, "Ordenado por Empresa ", 5, {"00000002", "00000001", "00000003"}},
      {5, "Ordenado por Grupo ", 6, {"00000001", "00000003", "00000002"}},
      {7, "", 6, {"00000001", "00000003", "00000002"}},
      {8, "", 6, {"00000003", "00000002", "00000001"}}, // Designado, Empleado, Obrero
  };
  for (const auto& c : cases) {
    const QString before = w.oOrden->text();
    clickHeading(w, c.section);
    EXPECT_EQ(w.oOrden->text(), c.label.isEmpty() ? before : c.label) << c.section;
    EXPECT_EQ(w.nColumna, c.nColumna) << c.section;
    EXPECT_EQ(column(w, TPERSONAL::Code), c.codes) << c.section;
  }
}

// The filters of several columns are combined: rojas leaves person 1, whose group 00001 holds no
// 2, so the second text empties the list. Switching the filter off has to bring all three rows
// back.
TEST_F(PersonnelWindow, TheFilterKeepsRowsContainingEachTextInAnyCaseButNotByBadge) {
  addStaff();
  TPERSONAL w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_FALSE(w.apersonal->filterRowVisible());
  QTest::mouseClick(w.oActivar, Qt::LeftButton);
  EXPECT_TRUE(w.apersonal->filterRowVisible());
  EXPECT_EQ(w.apersonal->filterEditor(TPERSONAL::Fotocheck), nullptr) << "the badge column has no filter";
  QTest::keyClicks(w.apersonal->filterEditor(TPERSONAL::Name), "rojas");
  EXPECT_EQ(column(w, TPERSONAL::Code), QStringList{"00000001"});
  QTest::keyClicks(w.apersonal->filterEditor(TPERSONAL::Group), "2");
  EXPECT_TRUE(column(w, TPERSONAL::Code).isEmpty());
  QTest::mouseClick(w.oActivar, Qt::LeftButton);
  EXPECT_FALSE(w.apersonal->filterRowVisible());
  EXPECT_EQ(w.apersonal->heldRowCount(), 3);
}

// Starting values belong to the first showing only; if a later show event set them again, the
// chosen period and person would be lost. Each way back to the screen is tried on a window of its
// own.
TEST_F(PersonnelWindow, ARestoredWindowKeepsItsPeriodAndItsPerson) {
  addStaff();
  const struct {
    const char* name;
    std::function<void(TPERSONAL&)> again;
  } ways[] = {
      {"minimised and restored",
       [](TPERSONAL& w) {
         w.showMinimized();
         QApplication::processEvents();
         w.showNormal();
       }},
      {"hidden and shown",
       [](TPERSONAL& w) {
         w.hide();
         QApplication::processEvents();
         w.show();
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    TPERSONAL w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(currentCode(w), "00000001") << "the first showing selects the first row";
    w.ofechaini->setDate(QDate(2026, 2, 1));
    w.oFechafin->setDate(QDate(2026, 2, 28));
    w.apersonal->setCurrentIndex(w.apersonal->model()->index(2, 0));
    way.again(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.ofechaini->date(), QDate(2026, 2, 1));
    EXPECT_EQ(w.oFechafin->date(), QDate(2026, 2, 28));
    EXPECT_EQ(currentCode(w), "00000003");
    EXPECT_EQ(w.oDni->text(), "40000003");
  }
}

// --- delete ------------------------------------------------------------------------

TEST_F(PersonnelWindow, APersonWithEvenOnePunchOfAnyFlagIsNotDeleted) {
  // The three cases are a punch with both flags blank, one with only CONTROL filled and one with
  // only ACCESO filled; each must block the delete by itself.
  struct Case {
    const char* control;
    const char* access;
  };
  for (const Case c : {Case{"  ", " "}, Case{"XX", " "}, Case{"  ", "A"}}) {
    // A fresh folder for each case, and the one the window then works in, so the punch of one case
    // cannot block the delete in the next.
    testsupport::WorkFolder own;
    datastore::createMissingTables(own.path());
    {
      dbf::Table t = dbf::Table::open(own / "personal.dbf", dbf::exclusive());
      for (const char* code : {"00000012", "00000123"}) {
        t.append();
        t.setText("CODPERSON", code);
      }
      dbf::Table a = dbf::Table::open(own / "asiste.dbf", dbf::exclusive());
      a.append();
      a.setText("CODPERSONA", "00000123");
      a.setDate("FECHA", *dbf::Date::fromYmd(2025, 12, 1));
      a.setText("HORA", "07:58:00");
      a.setText("CONTROL", c.control);
      a.setText("ACCESO", c.access);
    }
    TPERSONAL w;
    w.apersonal->setCurrentIndex(w.apersonal->model()->index(1, 0));
    ASSERT_EQ(currentCode(w), "00000123");
    // Only the refusal is queued and no confirmation, because the punches are looked up before the
    // question would be asked.
    scripted.dialogs().expectMessage(platform::MessageKind::Warning,
                                     QStringLiteral("No se puede anular por tener registros "),
                                     QStringLiteral("Precaucion "));
    press(w.oHeader1, QStringLiteral("Anular"));
    dbf::Table t = dbf::Table::open(own / "personal.dbf", dbf::shared());
    t.go(2);
    EXPECT_FALSE(t.deleted()) << c.control << '/' << c.access;
    EXPECT_EQ(w.apersonal->heldRowCount(), 2);
  }
}

// Tries the no and the yes, the first through the header bar and the second through the menu. A
// delete only marks the record, so 00000003 stays in the file with its star, while the grid loses
// the row and moves from place 2 to the new last place 1.
TEST_F(PersonnelWindow, DeletingTheLastRowSelectsTheNewLastRow) {
  addStaff();
  TPERSONAL w;
  w.apersonal->setCurrentIndex(w.apersonal->model()->index(2, 0));
  ASSERT_EQ(currentCode(w), "00000003");
  scripted.dialogs().answerQuestion(false, QStringLiteral("Esta Ud. Seguro de Anular este registro?.."));
  press(w.oHeader1, QStringLiteral("Anular"));
  EXPECT_EQ(stored(), (std::vector<std::string>{"00000001", "00000002", "00000004*", "", "00000003"}));
  EXPECT_EQ(currentGridRow(w), 2);

  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta Ud. Seguro de Anular este registro?.."));
  w.oAnular->trigger();
  EXPECT_EQ(stored(), (std::vector<std::string>{"00000001", "00000002", "00000004*", "", "00000003*"}));
  EXPECT_EQ(column(w, TPERSONAL::Code), (QStringList{"00000001", "00000002"}));
  EXPECT_EQ(currentGridRow(w), 1);
  EXPECT_EQ(w.oDni->text(), "40000002");
}

TEST_F(PersonnelWindow, AFileHeldByAnotherStationStopsTheDeleteWithTheListAsItWas) {
  addStaff();
  TPERSONAL w;
  w.apersonal->setCurrentIndex(w.apersonal->model()->index(1, 0));
  const auto before = w.apersonal->rows();
  {
    // The delete is refused only after the yes, when the table turns out to be in use; the block
    // then ends the hold before stored() reads the file.
    const testsupport::TableHeldElsewhere other(dir / "personal.dbf");
    ASSERT_TRUE(other.held());
    scripted.dialogs().answerQuestion(true, QStringLiteral("Esta Ud. Seguro de Anular este registro?.."));
    scripted.dialogs().expectInformation(QStringLiteral("La tabla personal está siendo usada por otro puesto"),
                                         QStringLiteral("Aviso "));
    press(w.oHeader1, QStringLiteral("Anular"));
  }
  EXPECT_EQ(w.apersonal->rows(), before);
  EXPECT_EQ(currentGridRow(w), 1);
  EXPECT_EQ(stored(), (std::vector<std::string>{"00000001", "00000002", "00000004*", "", "00000003"}));
}

TEST_F(PersonnelWindow, DeletingTheOnlyPersonOpensTheEditorForTheFirstOneOnce) {
  add({{"CODPERSON", "00000009"}, {"NOMPERSON", "UNICO"}});
  std::vector<organisation::PersonnelEditorRequest> asked;
  // This editor returns without adding anyone. If the window opened it again for as long as the
  // list is empty, the user could not get out; the count of one shows that it asks once.
  organisation::setPersonnelEditor(
      [&](QWidget*, const organisation::PersonnelEditorRequest& r) { asked.push_back(r); });
  TPERSONAL w;
  EXPECT_TRUE(asked.empty());
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta Ud. Seguro de Anular este registro?.."));
  press(w.oHeader1, QStringLiteral("Anular"));
  ASSERT_EQ(asked.size(), 1u) << "an editor that adds nothing is not opened again";
  EXPECT_TRUE(asked[0].lagregar);
  EXPECT_EQ(asked[0].caption, QStringLiteral("Adicionar Personal"));
  EXPECT_EQ(w.apersonal->heldRowCount(), 0);
}

// --- the editor's round trips ------------------------------------------------------------

TEST_F(PersonnelWindow, AnEmptyFileOpensTheEditorAndAnAddLoadsTheListInCodeOrder) {
  std::vector<organisation::PersonnelEditorRequest> asked;
  organisation::setPersonnelEditor([&](QWidget*, const organisation::PersonnelEditorRequest& r) {
    // Stands in for an editor that saves: it adds 00000005 the first time and 00000001 the second,
    // then sets LAGREGADO, the sign by which the window learns that it has to load the list again.
    asked.push_back(r);
    add({{"CODPERSON", asked.size() == 1 ? "00000005" : "00000001"}, {"NOMPERSON", "NUEVO"}});
    shell::session().LAGREGADO = true;
  });
  TPERSONAL w;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(column(w, TPERSONAL::Code), QStringList{"00000005"});
  EXPECT_EQ(currentGridRow(w), 0);

  // Sorted downwards first, so the reload has something to undo: kept, the order would be
  // 00000005, 00000001, but an add brings the list back to code order.
  w.apersonal->sortBy(TPERSONAL::Code, Qt::DescendingOrder);
  w.oNuevo->trigger();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(asked[1].lagregar);
  EXPECT_EQ(column(w, TPERSONAL::Code), (QStringList{"00000001", "00000005"}));
  EXPECT_EQ(w.oOrden->text(), "Ordenado por ... ");

  // An editor left without saving keeps the list as it was.
  organisation::setPersonnelEditor([&](QWidget*, const organisation::PersonnelEditorRequest& r) {
    asked.push_back(r);
    // The record goes into the file but LAGREGADO is not set, so 00000007 must not show. The flag
    // reads false afterwards although the second add set it, which means the window clears it
    // itself.
    add({{"CODPERSON", "00000007"}});
  });
  press(w.oHeader1, QStringLiteral("Agregar"));
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_FALSE(shell::session().LAGREGADO);
  EXPECT_EQ(column(w, TPERSONAL::Code), (QStringList{"00000001", "00000005"}));
}

TEST_F(PersonnelWindow, AfterAnEditTheRowShowsTheSavedValuesInItsPlace) {
  addStaff();
  std::vector<organisation::PersonnelEditorRequest> asked;
  organisation::setPersonnelEditor([&](QWidget*, const organisation::PersonnelEditorRequest& r) {
    asked.push_back(r);
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    // Record 2 is ALVAREZ, first in the list by name. The new name would sort last, yet the row
    // stays where it was until the next sort.
    t.go(2);
    t.setText("NOMPERSON", "ZAVALA DIAZ, ANA");
    t.setText("TELEFONO1", "555-0101");
    t.setText("TIPOTRAB", "D");
  });
  TPERSONAL w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  clickHeading(w, 1); // by name: ALVAREZ, PEÑA, QUISPE
  w.apersonal->setCurrentIndex(w.apersonal->model()->index(0, 0));
  press(w.oHeader1, QStringLiteral("Editar"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].lagregar);
  EXPECT_EQ(asked[0].cCodperson, "00000002");
  EXPECT_EQ(asked[0].caption.trimmed(), QStringLiteral("Edicion de Datos de ALVAREZ DIAZ, ANA"));
  EXPECT_EQ(currentCode(w), "00000002");
  EXPECT_EQ(w.apersonal->row(*w.selectedRow()).value(TPERSONAL::Name).toString().trimmed(), "ZAVALA DIAZ, ANA");
  EXPECT_EQ(w.apersonal->row(*w.selectedRow()).value(TPERSONAL::WorkerType).toString(), "Designado");
  EXPECT_EQ(w.oTele1->text(), "555-0101");
}

TEST_F(PersonnelWindow, AnEditedRowKeepsItsPlaceAndItsSelectionInASortedOrFilteredList) {
  // Each case arranges the list, edits person 2 in it and then sorts or filters once more. Sorted
  // downwards by the new name the order is ZAVALA, QUISPE, PEÑA, so 2, 3, 1; with the old name it
  // would be 3, 1, 2. The filter goes from alv to alva, which ZAVALA does not contain, so that
  // list ends empty.
  const struct {
    const char* name;
    std::function<void(TPERSONAL&)> arrange;
    QStringList codes;                    // the list before and after the edit
    int gridRow;                          // of the edited person
    std::function<void(TPERSONAL&)> next; // the next sort or filter places the row by its new name
    QStringList codesAfterNext;
  } cases[] = {
      {"sorted by name",
       [](TPERSONAL& w) { clickHeading(w, 1); },
       {"00000002", "00000001", "00000003"},
       0,
       [](TPERSONAL& w) { clickHeading(w, 1); },
       {"00000002", "00000003", "00000001"}},
      {"filtered by name",
       [](TPERSONAL& w) {
         QTest::mouseClick(w.oActivar, Qt::LeftButton);
         QTest::keyClicks(w.apersonal->filterEditor(TPERSONAL::Name), "alv");
       },
       {"00000002"},
       0,
       [](TPERSONAL& w) { QTest::keyClicks(w.apersonal->filterEditor(TPERSONAL::Name), "a"); },
       {}},
  };
  addStaff();
  organisation::setPersonnelEditor([&](QWidget*, const organisation::PersonnelEditorRequest&) {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.go(2);
    t.setText("NOMPERSON", "ZAVALA DIAZ, ANA");
    t.setText("DNIPERSON", "40000022");
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPERSONAL w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    c.arrange(w);
    ASSERT_EQ(column(w, TPERSONAL::Code), c.codes);
    w.apersonal->setCurrentIndex(w.apersonal->model()->index(c.gridRow, 0));
    press(w.oHeader1, QStringLiteral("Editar"));
    EXPECT_EQ(column(w, TPERSONAL::Code), c.codes);
    EXPECT_EQ(currentGridRow(w), c.gridRow);
    EXPECT_EQ(currentCode(w), "00000002");
    EXPECT_EQ(w.apersonal->row(*w.selectedRow()).value(TPERSONAL::Name).toString().trimmed(), "ZAVALA DIAZ, ANA");
    EXPECT_EQ(w.oDni->text(), "40000022");
    c.next(w);
    EXPECT_EQ(column(w, TPERSONAL::Code), c.codesAfterNext);
    // The window is closed and the old name and DNI are put back, so the next case finds the staff
    // as addStaff left them.
    w.close();
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.go(2);
    t.setText("NOMPERSON", "ALVAREZ DIAZ, ANA");
    t.setText("DNIPERSON", "40000002");
  }
}

TEST_F(PersonnelWindow, AnEditedPersonNoLongerOnFileHasTheListLoadedAgain) {
  addStaff();
  organisation::setPersonnelEditor([&](QWidget*, const organisation::PersonnelEditorRequest&) {
    // Another station deletes the person meanwhile.
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    // Marks record 2, the very person being edited, so that the re-read after the editor finds
    // nobody. The list is loaded again and place 1 stays the current one, which now belongs to
    // 00000003.
    t.go(2);
    t.deleteRecord();
  });
  TPERSONAL w;
  w.apersonal->setCurrentIndex(w.apersonal->model()->index(1, 0));
  w.oEditar->trigger();
  EXPECT_EQ(column(w, TPERSONAL::Code), (QStringList{"00000001", "00000003"}));
  EXPECT_EQ(currentCode(w), "00000003");
  EXPECT_EQ(w.oDni->text(), "40000003");
}

// A working folder as the installer leaves it, without the personnel table:
// the error dialog names the table, "Ignore" ends the load there, and
// Error.log keeps that first error.
TEST_F(PersonnelWindow, AMissingPersonnelTableIsToldOnceAndTheLoadStopsThere) {
  std::vector<QString> errors;
  platform::ERRORSYS();
  platform::clearQuitRequest();
  platform::setErrorLanguage(QLocale::Spanish);
  // The answer is the option's number counted from 1, hence i + 1 for the entry with Ignorar. If
  // there is none the test fails, and 1 is returned only because a number is needed.
  platform::setChooser([&errors](const platform::TErrorForm& f) {
    errors.push_back(f.cMessage);
    for (int i = 0; i < f.aOptions.size(); ++i)
      if (f.aOptions[i].contains(QStringLiteral("Ignorar"))) return i + 1;
    ADD_FAILURE() << "the error offers no ignore";
    return 1;
  });
  // A destructor does the resetting because a failed ASSERT returns from the middle of the test,
  // and these handlers and the exit code belong to the whole process.
  struct Undo {
    ~Undo() {
      platform::setChooser({});
      platform::setErrorReporter({});
      dbf::setStepErrorHandler({});
      platform::setExitCode(0);
      platform::setErrorLanguage(std::nullopt);
    }
  } undo;
  // An empty list normally opens the editor for the first person; the counter shows that a missing
  // table is not taken for an empty one.
  int editors = 0;
  organisation::setPersonnelEditor([&](QWidget*, const organisation::PersonnelEditorRequest&) { ++editors; });
  fs::remove(dir / "personal.dbf");

  TPERSONAL w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("personal"), Qt::CaseInsensitive)) << errors[0].toStdString();
  EXPECT_EQ(editors, 0) << "no add is started on a table that is not there";
  EXPECT_EQ(w.apersonal->heldRowCount(), 0);
  QFile log(QString::fromStdString((dir / "Error.log").string()));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromLatin1(log.readAll()).contains(QStringLiteral("personal.dbf"), Qt::CaseInsensitive));
}

// --- the card ------------------------------------------------------------------------

organisation::PersonRecord cardPerson() {
  // DNI and telephones carry the trailing blanks of their file fields: the card prints them as
  // they are, and the expected texts below include the blanks.
  organisation::PersonRecord p;
  p.row.code = "00000001";
  p.row.name = "PEÑA ROJAS, JUAN";
  p.row.dni = "40000001 ";
  p.row.company = "00001";
  p.birth = *dbf::Date::fromYmd(1980, 7, 28);
  p.entry = *dbf::Date::fromYmd(2019, 3, 1);
  p.phone1 = "01-4445566  ";
  p.phone2 = "987654321   ";
  p.fax = "01-4445567  ";
  p.address = "JR. CUSCO 123";
  p.mail = "jpena@example.com";
  p.familyRef = "ROSA ROJAS (MADRE)";
  p.addressRef = "AV. GRAU 45";
  p.cusspp = "584930JPRO";
  p.autogen = "AG-77";
  p.post = "ALMACENERO";
  return p;
}

// Finds a text by the top left corner of its rectangle; pictures at the same point are passed
// over. The result is null when nothing stands there, and otherwise points into the page, so the
// page has to outlive it.
const widgets::PageItem* itemAt(const widgets::Page& page, double x, double y) {
  for (const auto& item : page.items)
    if (item.kind == widgets::PageItem::Kind::Text && item.rect.topLeft() == QPointF(x, y)) return &item;
  return nullptr;
}

TEST(PersonCard, EveryItemStandsAtItsPlaceInItsFont) {
  const organisation::CardCompany company{"INDUSTRIAS ANDINAS SAC", "20123456789", "AV. LOS OLIVOS 100"};
  QImage photo(20, 20, QImage::Format_RGB32);
  photo.fill(Qt::gray);
  const auto pages = organisation::personCardPages(cardPerson(), company, photo);
  ASSERT_EQ(pages.size(), 1u);
  const widgets::Page& page = pages[0];
  struct Expected {
    double x, y, width;
    QString text;
    double points;
    bool bold;
    Qt::Alignment alignment;
  };
  const Qt::Alignment left = Qt::AlignLeft;
  const Qt::Alignment centre = Qt::AlignHCenter;
  // After three centred header lines come pairs of a plain label and a bold value. The value sits
  // 50 below its label and the next label 100 below that value; only the heading of the notes
  // stands 150 below the last one.
  const std::vector<Expected> expected = {
      {35, 100, 2100, "INDUSTRIAS ANDINAS SAC" + QString(15, ' ') + "20123456789", 12, true, centre},
      {35, 150, 2100, "AV. LOS OLIVOS 100", 12, true, centre},
      {35, 200, 2100, "   FICHA DE PERSONAL  ", 14, true, centre},
      {750, 300, 1000, "Nombres  : ", 12, false, left},
      {750, 350, 1000, "PEÑA ROJAS, JUAN", 12, true, left},
      {750, 450, 1000, "DNI  : ", 12, false, left},
      {750, 500, 1000, "40000001 ", 12, true, left},
      {750, 600, 1000, "Fecha de Nacimiento  : ", 12, false, left},
      {750, 650, 1000, "28/07/1980", 12, true, left},
      {750, 750, 1000, "Fecha de Ingreso  : ", 12, false, left},
      {750, 800, 1000, "01/03/2019", 12, true, left},
      {150, 900, 2000, "Telefonos : ", 12, false, left},
      {180, 950, 2000, "01-4445566  " + QString(10, ' ') + "987654321   " + QString(10, ' ') + "01-4445567  ", 12, true,
       left},
      {150, 1050, 2000, "Direccion  : ", 12, false, left},
      {180, 1100, 2000, "JR. CUSCO 123", 12, true, left},
      {150, 1200, 2000, "Email : ", 12, false, left},
      {180, 1250, 2000, "jpena@example.com", 12, true, left},
      {150, 1350, 2000, "Referencia Familiar  : ", 12, false, left},
      {180, 1400, 2000, "ROSA ROJAS (MADRE)", 12, true, left},
      {150, 1500, 2000, "Direccion Referencial : ", 12, false, left},
      {180, 1550, 2000, "AV. GRAU 45", 12, true, left},
      {150, 1650, 2000, "Nros .  CCUSSP  y Autogenerado   : ", 12, false, left},
      {180, 1700, 2000, "584930JPRO" + QString(20, ' ') + "AG-77", 12, true, left},
      {150, 1800, 2000, "Cargo    : ", 12, false, left},
      {180, 1850, 2000, "ALMACENERO", 12, true, left},
      {150, 2000, 2000, "Datos Complementarios : ", 12, true, left},
  };
  for (const auto& e : expected) {
    const widgets::PageItem* item = itemAt(page, e.x, e.y);
    ASSERT_NE(item, nullptr) << e.x << ", " << e.y;
    EXPECT_EQ(item->text, e.text) << e.y;
    EXPECT_EQ(item->rect.width(), e.width) << e.y;
    ASSERT_TRUE(item->font.has_value()) << e.y;
    EXPECT_EQ(item->font->family, "Arial");
    EXPECT_EQ(item->font->points, e.points) << e.y;
    EXPECT_EQ(item->font->bold, e.bold) << e.y;
    EXPECT_EQ(item->alignment, e.alignment) << e.y;
  }
  EXPECT_EQ(page.count(widgets::PageItem::Role::Placed), static_cast<int>(expected.size()) + 1);
  const auto picture = std::find_if(page.items.begin(), page.items.end(), [](const widgets::PageItem& i) {
    return i.kind == widgets::PageItem::Kind::Picture;
  });
  ASSERT_NE(picture, page.items.end());
  // Given by two corners, the frame is 700 - 150 = 550 wide and 850 - 250 = 600 high; the image
  // itself is handed on with its 20 by 20 pixels unscaled.
  EXPECT_EQ(picture->rect, QRectF(QPointF(150, 250), QPointF(700, 850)));
  EXPECT_EQ(picture->image, photo);
}

TEST(PersonCard, NotesLongerThanTheSheetGoOnToTheNextAndNoneIsCut) {
  organisation::PersonRecord p = cardPerson();
  QStringList lines;
  for (int n = 1; n <= 40; ++n) lines << QStringLiteral("linea %1").arg(n);
  // One line of the notes far wider than the sheet.
  lines << QString(240, QLatin1Char('W'));
  p.notes = lines.join("\r\n").toStdString();
  const auto pages = organisation::personCardPages(p, {}, QImage());
  ASSERT_EQ(pages.size(), 2u);
  const QFontMetricsF fm(widgets::reportQFont({QStringLiteral("Arial"), 10, false}));
  QStringList printed;
  for (const auto& page : pages) {
    EXPECT_EQ(page.size, widgets::a4Sheet());
    for (const auto& item : page.items) {
      // The notes are the only texts set at 10 points, so the size picks them out from the labels
      // and values at 12 and 14.
      if (item.kind != widgets::PageItem::Kind::Text || !item.font || item.font->points != 10) continue;
      printed << item.text;
      // Nothing may reach into the lowest 100 of the sheet, and the measured width of a text has
      // to stay within the 2000 given to it.
      EXPECT_LE(item.rect.bottom(), page.size.height() - 100) << item.text.toStdString();
      EXPECT_LE(fm.horizontalAdvance(item.text), 2000) << item.text.toStdString();
      EXPECT_EQ(item.rect.left(), 150);
    }
  }
  // Forty short lines and at least two pieces of the long one. The short ones must come out
  // unchanged; the pieces joined must give back all 240 letters, so that a break loses none.
  ASSERT_GE(printed.size(), 42);
  EXPECT_EQ(printed.mid(0, 40), lines.mid(0, 40));
  EXPECT_EQ(printed.mid(40).join(QString()), QString(240, QLatin1Char('W')));
  const widgets::PageItem* first = itemAt(pages[0], 150, 2045);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, "linea 1");
  EXPECT_EQ(itemAt(pages[0], 150, 2090)->text, "linea 2");
  EXPECT_EQ(pages[1].items.front().rect.top(), 100);
  EXPECT_TRUE(std::none_of(pages[0].items.begin(), pages[0].items.end(), [](const widgets::PageItem& i) {
    return i.kind == widgets::PageItem::Kind::Picture;
  })) << "no photo, no picture";
}

TEST(PersonCard, ACompanyNotOnFileLeavesTheHeaderLinesBlank) {
  // A plain TEST without the fixture, so folder, indexes and tables are made here. The company
  // table is empty, and name and number turn into blanks: the first header line has 66, of which
  // 15 are the gap between the two values and 51 stand for the values themselves.
  testsupport::WorkFolder dir;
  datastore::registerStandardIndexes();
  datastore::createMissingTables(dir.path());
  const auto company = organisation::cardCompany(dir.path(), "00009");
  const auto pages = organisation::personCardPages(cardPerson(), company, QImage());
  EXPECT_EQ(itemAt(pages[0], 35, 100)->text, QString(66, ' '));
  EXPECT_EQ(itemAt(pages[0], 35, 150)->text, QString(50, ' '));
  EXPECT_EQ(itemAt(pages[0], 35, 200)->text, "   FICHA DE PERSONAL  ");
}

TEST_F(PersonnelWindow, TheCardShowsInAPreviewOfItsOwnAndPrintsItsPages) {
  addStaff();
  company("00001", "INDUSTRIAS ANDINAS SAC");
  {
    QStringList notes;
    for (int n = 1; n <= 40; ++n) notes << QStringLiteral("nota %1").arg(n);
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.go(1);
    t.setMemo("ADIPERSON", notes.join("\r\n").toStdString());
  }
  TPERSONAL w;
  const fs::path pdf = dir.root() / "ficha.pdf";
  // With a path given, the preview's pages also end up in that PDF; the second preview, at the end
  // of the test, does without one.
  scripted.dialogs().expectPreview(QString::fromStdString(pdf.string()));
  press(w.oHeader1, QStringLiteral("FICHA"));
  ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
  const auto& shown = scripted.dialogs().shown()[0];
  EXPECT_EQ(shown.title, QStringLiteral("FICHA DE PERSONAL "));
  EXPECT_EQ(shown.text, QStringLiteral("FICHA DE PERSONAL ")) << "the print job's name";
  ASSERT_EQ(shown.pages.size(), 2u);

  // What reaches paper.
  const auto text = testsupport::run({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const QStringList pages = QString::fromStdString(text.out).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), 2);
  for (const char* expected : {"INDUSTRIAS ANDINAS SAC", "FICHA DE PERSONAL", "PEÑA ROJAS, JUAN", "ALMACENERO",
                               "Datos Complementarios :", "nota 1"})
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8(expected))) << expected;
  EXPECT_TRUE(pages[1].contains("nota 40"));
  EXPECT_FALSE(pages[0].contains("nota 40"));

  scripted.dialogs().expectPreview();
  w.oFicha->trigger();
  EXPECT_EQ(scripted.dialogs().shown().size(), 2u);
}

// --- the printed and exported list ----------------------------------------------------------

TEST_F(PersonnelWindow, TheListPrintsTheRowsOfTheGridInItsOrderAndFilter) {
  addStaff();
  TPERSONAL w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  clickHeading(w, 1);
  clickHeading(w, 1); // by name, from Z to A
  QTest::mouseClick(w.oActivar, Qt::LeftButton);
  // Group 00001 holds persons 1 and 3, and by name downwards QUISPE comes before PEÑA, so the
  // print has to show 3 and then 1.
  w.apersonal->setFilterText(TPERSONAL::Group, "00001");
  w.apersonal->setCurrentIndex(w.apersonal->model()->index(0, 0));
  scripted.dialogs().expectPreview();
  press(w.oHeader1, QStringLiteral("Listado"));
  ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
  const auto& pages = scripted.dialogs().shown()[0].pages;
  ASSERT_EQ(pages.size(), 1u);
  const QStringList& lines = pages[0];
  ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[1], "LISTADO DE PERSONAL ");
  EXPECT_EQ(lines[2], "Codigo DNI  Nombre Fotocheck Emmpresa Grupo Cargo");
  EXPECT_EQ(lines[3], "00000003 40000003 QUISPE <&> MAMANI F003 00002 00001 Designado");
  EXPECT_EQ(lines[4], "00000001 40000001 PEÑA ROJAS, JUAN F001 00001 00001 Obrero");
  EXPECT_EQ(lines[5], "Page: 1");
  EXPECT_EQ(currentGridRow(w), 1) << "the list stands on its last row";
  EXPECT_EQ(currentCode(w), "00000001");
}

TEST_F(PersonnelWindow, TheExportWritesTheRowsOfTheGridInItsOrderAndFilter) {
  addStaff();
  TPERSONAL w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  clickHeading(w, 1);
  clickHeading(w, 1);
  QTest::mouseClick(w.oActivar, Qt::LeftButton);
  w.apersonal->setFilterText(TPERSONAL::Group, "00001");
  const fs::path file = dir.cRoot() / "velmora" / "export" / "Listado de Personal.xls";
  scripted.dialogs().expectInformation(QStringLiteral("Proceso finalizado "), QString::fromStdString(file.string()));
  press(w.oHeader1, QStringLiteral("Exportar"));

  // The opening of a cell, written before each value and once more at the row's end; cells are not
  // closed. In the expected text the values keep the padding of their fields, the less-than,
  // ampersand and greater-than signs are escaped, Ñ is the single byte D1 and the file ends with
  // byte 1A. The literal is split after the escape for D1, as the A that follows is a hex digit
  // and would be read into it.
  const std::string o = "<TH><p align=\"left\">";
  const std::string expected = "<FONT SIZE=10>\n\r<HTML>\n\r<BODY>\n\r<TABLE>\n\r"
                               "<TR>" +
                               o + "Codigo" + o + "Nombre" + o + "DNI" + o + "Fotocheck" + o + "Empresa" + o + "Grupo" +
                               o + "Opcion" + o + "Cod/Horario" + o + "Cargo" + o + "<TR>\n\r" + o + "00000003" + o +
                               "QUISPE &lt;&amp;&gt; MAMANI                                 " + o + "40000003 " + o +
                               "F003       " + o + "00002" + o + "00001" + o + "     " + o + "D1" + o + "Designado" +
                               o + "<TR>\n\r" + o + "00000001" + o +
                               "PE\xD1"
                               "A ROJAS, JUAN                                  " +
                               o + "40000001 " + o + "F001       " + o + "00001" + o + "00001" + o + "00002" + o +
                               "D1" + o + "Obrero" + o + "<TR>\n\r" + "\x1A";
  EXPECT_EQ(exported(), expected);
  EXPECT_EQ(currentCode(w), "00000001") << "the list stands on its last row";

  // Exported again, the file is replaced without a question.
  QTest::mouseClick(w.oActivar, Qt::LeftButton);
  scripted.dialogs().expectInformation(QStringLiteral("Proceso finalizado "));
  press(w.oHeader1, QStringLiteral("Exportar"));
  const std::string all = exported();
  // Each line of the file has one CR: four in the opening, one after the headings and one after
  // each of the three persons make 8. A file appended to instead of replaced would have more.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\r'), 8) << "the opening, the headings and the three persons";
}

TEST_F(PersonnelWindow, AnExportThatCannotBeWrittenSaysSoAndNeverThatItIsDone) {
  addStaff();
  // A file where the export folder should be.
  fs::create_directories(dir.cRoot() / "velmora");
  // A plain file named export takes the place of the folder, so nothing can be created below it
  // and the write has to fail.
  std::ofstream(dir.cRoot() / "velmora" / "export") << "x";
  TPERSONAL w;
  scripted.dialogs().expectInformation(QStringLiteral("No se pudo grabar Listado de Personal.xls"),
                                       QStringLiteral("Aviso "));
  press(w.oHeader1, QStringLiteral("Exportar"));
  for (const auto& s : scripted.dialogs().shown()) EXPECT_FALSE(s.text.contains("Proceso finalizado"));
}

// --- "Ajustar" --------------------------------------------------------------------------

TEST_F(PersonnelWindow, AjustarHandsThePersonAndThePeriodToTheChosenWindow) {
  addStaff();
  company("00001", "INDUSTRIAS ANDINAS SAC");
  std::vector<std::pair<AdjustmentKind, AdjustmentHandOver>> opened;
  // Each recorder keeps its own copy of kind, as the loop variable is gone when it is called,
  // while opened is shared by reference. That way the test can tell which of the two windows was
  // asked for.
  for (const AdjustmentKind kind : {AdjustmentKind::Attendance, AdjustmentKind::ControlPunches})
    organisation::setAdjustmentWindow(
        kind, [&opened, kind](QWidget*, const AdjustmentHandOver& h) { opened.emplace_back(kind, h); });
  TPERSONAL w;
  w.apersonal->setCurrentIndex(w.apersonal->model()->index(1, 0));
  w.ofechaini->setDate(QDate(2026, 2, 1));
  w.oFechafin->setDate(QDate(2026, 2, 28));
  const QString notice = QStringLiteral("Ingresando a Modo de ajuste de datos del Periodo ");
  scripted.dialogs().expectInformation(notice, QStringLiteral("Aviso "));
  press(w.oHeader1, QStringLiteral("Ajustar"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, AdjustmentKind::Attendance);
  const AdjustmentHandOver& a = opened[0].second;
  EXPECT_EQ(a.cCodperson, "00000002");
  EXPECT_EQ(a.cDniperson, "40000002");
  EXPECT_EQ(a.cEmpresa, "00001");
  EXPECT_EQ(a.dfechai, *dbf::Date::fromYmd(2026, 2, 1));
  EXPECT_EQ(a.dfechaf, *dbf::Date::fromYmd(2026, 2, 28));
  // Padded texts are compared after trim, because the hand-over keeps the blanks of the file. Only
  // company 00001 is on file and no group is, so a name that is not found arrives as five blanks.
  EXPECT_EQ(trim(a.cNombreper), "ALVAREZ DIAZ, ANA");
  EXPECT_EQ(a.cGrupo, "00002");
  EXPECT_EQ(a.cHorario, "N2");
  EXPECT_EQ(trim(a.cRazonSoc), "INDUSTRIAS ANDINAS SAC");
  EXPECT_EQ(a.cNomgrupo, "     ") << "a group not on file";
  EXPECT_EQ(a.caption, "Relacion de Asistencia de ALVAREZ DIAZ, ANA en el Periodo desde : 01/02/2026 al 28/02/2026");
  EXPECT_EQ(w.nProceso, 0);

  // The marked choice decides the window: attendance is on from the start, this one leads to the
  // punches. The period stays as set, while the person is now 3, whose company 00002 is not on
  // file.
  QTest::mouseClick(w.oMarcacion, Qt::LeftButton);
  w.apersonal->setCurrentIndex(w.apersonal->model()->index(2, 0));
  scripted.dialogs().expectInformation(notice, QStringLiteral("Aviso "));
  press(w.oHeader1, QStringLiteral("Ajustar"));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].first, AdjustmentKind::ControlPunches);
  EXPECT_EQ(opened[1].second.cRazonSoc, "     ") << "a company not on file";
  EXPECT_EQ(opened[1].second.cHorario, "D1");
  EXPECT_EQ(opened[1].second.caption,
            "Relacion de Marcaciones de QUISPE <&> MAMANI en el Periodo desde : 01/02/2026 al 28/02/2026");
}

TEST_F(PersonnelWindow, AjustarOpensOneWindowAtATimeAndWorksAgainAfterAFailure) {
  addStaff();
  const QString notice = QStringLiteral("Ingresando a Modo de ajuste de datos del Periodo ");
  int opened = 0;
  // Filled in after w is built, because the hook is set before the window and still needs it to
  // ask a second time.
  TPERSONAL* window = nullptr;
  organisation::setAdjustmentWindow(AdjustmentKind::Attendance, [&](QWidget*, const AdjustmentHandOver&) {
    ++opened;
    if (opened == 1) {
      // Asked again while the first is open: the notice, and nothing opens.
      scripted.dialogs().expectInformation(notice);
      window->call("fajustar");
      EXPECT_EQ(window->nProceso, 2);
    }
    if (opened == 2) throw std::runtime_error("la ventana de ajuste fallo");
  });
  TPERSONAL w;
  window = &w;
  scripted.dialogs().expectInformation(notice);
  press(w.oHeader1, QStringLiteral("Ajustar"));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(w.nProceso, 0);

  // The exception from the hook must not leave the click: its text is shown as a message, and
  // nProceso goes back to 0, or later requests would be turned away as if a window were still
  // open.
  scripted.dialogs().expectInformation(notice);
  scripted.dialogs().expectInformation(QStringLiteral("la ventana de ajuste fallo"));
  press(w.oHeader1, QStringLiteral("Ajustar"));
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(w.nProceso, 0) << "released after the failure";

  scripted.dialogs().expectInformation(notice);
  press(w.oHeader1, QStringLiteral("Ajustar"));
  EXPECT_EQ(opened, 3);

  // A filter that holds nobody: the notice, nothing opens, and "Ajustar"
  // still works once the filter is off.
  QTest::mouseClick(w.oActivar, Qt::LeftButton);
  w.apersonal->setFilterText(TPERSONAL::Name, "NADIE");
  scripted.dialogs().expectInformation(notice);
  press(w.oHeader1, QStringLiteral("Ajustar"));
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(w.nProceso, 0);
  QTest::mouseClick(w.oActivar, Qt::LeftButton);
  w.apersonal->setCurrentIndex(w.apersonal->model()->index(0, 0));
  scripted.dialogs().expectInformation(notice);
  press(w.oHeader1, QStringLiteral("Ajustar"));
  EXPECT_EQ(opened, 4);
}

// --- "Reorganizar" and the rest -----------------------------------------------------

TEST_F(PersonnelWindow, ReorganizarRebuildsTheIndexesAndListsEachPersonOnce) {
  addStaff();
  {
    // A record written past the indexes.
    dbf::OpenOptions bare = dbf::exclusive();
    // Without the standard indexes the append updates only the table. The window lists by index,
    // so it does not see 00000006 until the indexes are rebuilt.
    bare.standardIndexes = false;
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", bare);
    t.append();
    t.setText("CODPERSON", "00000006");
    t.setText("NOMPERSON", "FUERA DEL INDICE");
    t.setText("DNIPERSON", "40000006");
  }
  TPERSONAL w;
  EXPECT_EQ(column(w, TPERSONAL::Code), (QStringList{"00000001", "00000002", "00000003"}));
  QTest::mouseClick(w.oActivar, Qt::LeftButton);
  scripted.dialogs().expectInformation(QStringLiteral("Proceso Finalizado "), QStringLiteral("Aviso"));
  w.oReorganizar->trigger();
  EXPECT_EQ(column(w, TPERSONAL::Code), (QStringList{"00000001", "00000002", "00000003", "00000006"}));
  EXPECT_FALSE(w.oActivar->isChecked());
  EXPECT_FALSE(w.apersonal->filterRowVisible());
  dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::shared());
  // Looks the record up by DNI and then by name, to show that these two indexes were rebuilt as
  // well and not only the one the list uses.
  t.setIndexes({dir / "idocpers"});
  ASSERT_TRUE(t.seekExact("40000006"));
  EXPECT_EQ(trim(t.text("CODPERSON")), "00000006");
  t.setIndexes({dir / "inompers"});
  EXPECT_TRUE(t.seekExact("FUERA DEL INDICE"));
}

TEST_F(PersonnelWindow, ReorganizarStopsWhileAnotherStationHoldsTheFile) {
  addStaff();
  TPERSONAL w;
  const testsupport::TableHeldElsewhere other(dir / "personal.dbf");
  ASSERT_TRUE(other.held());
  scripted.dialogs().expectInformation(QStringLiteral("La tabla personal está siendo usada por otro puesto"),
                                       QStringLiteral("Aviso "));
  w.oReorganizar->trigger();
  EXPECT_EQ(w.apersonal->heldRowCount(), 3);
  EXPECT_TRUE(w.oReorganizar->isEnabled()) << "the window is given back";
}

TEST_F(PersonnelWindow, ADoubleClickOnAnyHeaderItemButAnularSaysItIsInProcess) {
  addStaff();
  // Stubs for both hooks enable the entries that would otherwise be waiting, so more of the bar is
  // covered. An entry that is still disabled is skipped.
  organisation::setPersonnelEditor([](QWidget*, const organisation::PersonnelEditorRequest&) {});
  organisation::setAdjustmentWindow(AdjustmentKind::Attendance, [](QWidget*, const AdjustmentHandOver&) {});
  TPERSONAL w;
  for (int i = 0; i < w.oHeader1->count(); ++i) {
    const QString caption = w.oHeader1->caption(i);
    if (!w.oHeader1->isItemEnabled(i)) continue;
    // Counted per item, since the list of shown dialogs grows over the loop. A double click on
    // Anular must show nothing at all, not even the question of a single click.
    const auto before = scripted.dialogs().shown().size();
    if (caption != QStringLiteral("Anular"))
      scripted.dialogs().expectInformation(QStringLiteral("En Proceso "), QStringLiteral("Aviso"));
    press(w.oHeader1, caption, testsupport::Press::DoubleClick);
    EXPECT_EQ(scripted.dialogs().shown().size(), before + (caption == QStringLiteral("Anular") ? 0u : 1u))
        << caption.toStdString();
  }
}

TEST_F(PersonnelWindow, SalirEmptiesTheListAndClosesTheWindow) {
  addStaff();
  // Both ways out, header item and menu entry, must do the same; each needs a new window, as the
  // first one is closed and emptied.
  for (const bool menu : {false, true}) {
    TPERSONAL w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    if (menu)
      w.oSalir->trigger();
    else
      press(w.oHeader1, QStringLiteral("SALIR"));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.apersonal->rows().size(), 0u);
  }
}

} // namespace

TEST_F(PersonnelWindow, PrepararTareoHandsTheSelectedPersonAndThePeriodToTheRosterPreview) {
  std::vector<organisation::RosterPreviewRequest> asked;
  organisation::setRosterPreview(
      [&](QWidget*, const organisation::RosterPreviewRequest& r) { asked.push_back(r); });
  // TearDown does not empty this hook, and the recorder refers to asked, so a local guard does it.
  // Being declared after asked, it is destroyed first, also when an ASSERT ends the test early.
  struct Unhook {
    ~Unhook() { organisation::setRosterPreview({}); }
  } unhook;
  {
    // Runs before addStaff, so there is nobody to select; with no editor hook set the empty window
    // stays empty.
    TPERSONAL empty;
    empty.call("fpreparartareo");
    EXPECT_TRUE(asked.empty()) << "an empty list opens nothing";
  }
  addStaff();
  TPERSONAL w;
  w.apersonal->setCurrentIndex(w.apersonal->model()->index(1, 0));
  w.ofechaini->setDate(QDate(2026, 2, 1));
  w.oFechafin->setDate(QDate(2026, 2, 28));
  w.call("fpreparartareo");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].cCodperson, "00000002");
  EXPECT_EQ(asked[0].cEmpresa, "00001");
  EXPECT_EQ(asked[0].cHorario, "N2");
  EXPECT_EQ(asked[0].dfechai, QDate(2026, 2, 1));
  EXPECT_EQ(asked[0].dfechaf, QDate(2026, 2, 28));
  EXPECT_EQ(asked[0].caption,
            QStringLiteral("Programacion de Tareo de ALVAREZ DIAZ, ANA en el Periodo desde : 01/02/2026 al 28/02/2026"));
}
