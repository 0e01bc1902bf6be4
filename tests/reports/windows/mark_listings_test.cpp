// The control-mark listing over the shift-days of a processed period, and the
// quick absence summary's runs over a small working folder: their grids,
// counters, printouts and the golden bytes of their exports. Also what every
// listing of the processed period tells of the kind of punches it was run on.
#include "reports/windows/absencewindow.h"
#include "reports/windows/controlmarkwindow.h"
#include "reports/windows/entrywindow.h"
#include "reports/windows/periodlistingwindows.h"
#include "reports/windows/summarywindows.h"

#include "../absences_fixture.h"

#include "datastore/hidedeleted.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "platform/textfile.h"
#include "processing/period.h"
#include "support/scripted_test.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/pickers.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using absencetest::day;

namespace {

const std::string TH = "<TH><p align=\"left\">";
const std::string LE = "\n\r";

// Builds one table line: TH before each text, a closing TH with nothing after it, then the row tag
// and the reversed line end. An empty list would still give TH and the row tag.
std::string cells(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += TH + t;
  return out + TH + "<TR>" + LE;
}

// Fills up with blanks on the right to the width of a table field. A longer text would be cut,
// since resize works both ways.
std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// The caption is looked up as it stands, so the trailing blank of one such as "Faltas " belongs to
// it.
void press(widgets::HeaderBar* bar, const char* caption) { bar->button(bar->indexOf(QString::fromUtf8(caption)))->click(); }

// Walks the rows the grid holds at the moment, in its current order, so a sort shows in the
// result. Columns count from 0 and the texts are trimmed, which hides the padding of table fields;
// tests that care about blanks read gridText themselves.
std::vector<QString> column(const widgets::ArrayGrid* g, int c) {
  std::vector<QString> out;
  for (const int r : g->heldRows()) out.push_back(widgets::gridText(g->row(r)[c]).trimmed());
  return out;
}

// Gives each test a working folder of its own. The windows are made without a path, so what a test
// puts under this folder is what they find.
class MarkListings : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder place;
  // Like exports below, worked out from place, which therefore has to be declared first.
  fs::path temp = place.cRoot() / "velmora" / "temp";
  fs::path exports = place.cRoot() / "velmora" / "export";

  std::string exported(const char* name) const { return platform::readTextFileBytes(exports / name); }

  // Control punches of two persons who share a DNI, the first with a name
  // that needs escaping, processed as "Marcacion" (or not); or the same
  // punches of another type.
  void processed(char punchType, char storedType = 'M') {
    // The tables have to be made before they can be opened below. Each is then filled inside its
    // own block, so that its exclusive hold ends before processPeriod needs it.
    datastore::registerStandardIndexes();
    datastore::createMissingTables(place.path());
    {
      dbf::Table p = dbf::Table::open(place / "personal.dbf", dbf::exclusive());
      // Two codes with one DNI: a listing that looked names up by DNI would put both persons' rows
      // under the same name.
      for (const auto& [code, name] : {std::pair{"00000001", "PEÑA & <HIJOS>"}, std::pair{"00000002", "ROJAS ANA"}}) {
        p.append();
        p.setText("CODPERSON", code);
        p.setText("NOMPERSON", name);
        p.setText("DNIPERSON", "40000001");
      }
    }
    {
      dbf::Table t = dbf::Table::open(place / "asiste.dbf", dbf::exclusive());
      // Each call appends one punch. CODPERSONA tells the persons apart while CODSOC repeats their
      // shared DNI, and the stored type is the same for the whole table.
      const auto punch = [&](const char* code, int d, const char* hora, const char* estado) {
        t.append();
        t.setText("CODPERSONA", code);
        t.setText("CODSOC", "40000001");
        t.setDate("FECHA", day(d));
        t.setText("HORA", hora);
        t.setText("ESTADO", estado);
        t.setText("TIPOMARCA", std::string(1, storedType));
        t.setText("AEMPRESA", "00001");
        t.setText("AGRUPO", "00002");
      };
      // Seven punches make three shift-days: four for the first person on day 1, one on day 2, and
      // two for the second person on day 1.
      for (const char* h : {"08:00:00", "13:00:00", "14:00:00", "17:00:00"}) punch("00000001", 1, h, "");
      // The state "V" comes back in the listing as the remark "Vacaciones".
      punch("00000001", 2, "09:00:00", "V");
      punch("00000002", 1, "07:00:00", "");
      punch("00000002", 1, "19:00:00", "");
    }
    fs::create_directories(temp);
    // The type asked for here is separate from the one stored with the punches, so a test can run
    // a period that its punches do not match.
    processing::PeriodRequest r;
    r.punchType = punchType;
    r.first = day(1);
    r.last = day(2);
    processing::processPeriod(place.path(), temp, r);
  }

  // What each listing of the processed period tells beside its own status
  // text, which stays as it was, once loaded.
  void expectEveryListingTells(const QString& told) {
    // Holds functions rather than windows, so each window is made in its own turn, after the
    // period has been processed, and is gone before the next one opens.
    const std::pair<const char*, std::function<std::unique_ptr<reports::ListingWindow>()>> listings[] = {
        {"control marks", [] { return std::make_unique<reports::TListmarcas>(); }},
        {"entries and exits", [] { return std::make_unique<reports::TListIngreso>(); }},
        {"late days", [] { return std::make_unique<reports::TListTardanza>(); }},
        {"incomplete days", [] { return std::make_unique<reports::TListMarcErroneas>(); }},
        {"weekly summary", [] { return std::make_unique<reports::TListSemanal>(); }},
        {"condensed summary",
         [this] {
           auto w = std::make_unique<reports::TListHorasEx>();
           // This listing is loaded by its button, not by being made. The dialog is scripted first
           // because it comes up during the click.
           scripted.dialogs().expectInformation(QStringLiteral("Proceso Finalizado"), QStringLiteral("Aviso "));
           w->oButton1->click();
           return w;
         }},
    };
    for (const auto& [name, open] : listings) {
      SCOPED_TRACE(name);
      const auto w = open();
      // The label is looked up by object name and must exist even when there is nothing to tell;
      // it is then hidden and empty.
      const auto* kind = w->findChild<QLabel*>(QStringLiteral("oTipoPeriodo"));
      ASSERT_NE(kind, nullptr);
      // These windows are never shown, so isVisible would be false in either case. isHidden still
      // tells a label that was hidden from one that only waits for its window.
      EXPECT_EQ(kind->isHidden(), told.isEmpty());
      EXPECT_EQ(kind->text(), told);
      // The empty case is let through first, since every text contains the empty text and the
      // second half would then fail.
      EXPECT_TRUE(told.isEmpty() || !w->statusText().contains(told)) << w->statusText().toStdString();
    }
  }
};

TEST_F(MarkListings, TheControlMarkListingShowsTheShiftDaysOfARunOverControlPunches) {
  processed('M');
  reports::TListmarcas w;
  // Fifteen columns in the grid, the last of them the remarks; the printout and the export stop at
  // the fourteenth.
  EXPECT_EQ(w.omarcacion->headings().size(), 15);
  EXPECT_EQ(w.omarcacion->headings().at(11), QStringLiteral("nº Marcas"));
  EXPECT_EQ(w.omarcacion->headings().at(14), QStringLiteral("Observaciones"));
  EXPECT_EQ(w.statusText(), QStringLiteral("Reporte de Marcas de Control "));
  EXPECT_EQ(w.oActivar->text(), QStringLiteral("Activar Filtrado Especial"));
  // Rows go by person and then by date: both days of the first person come before the day of the
  // second.
  EXPECT_EQ(column(w.omarcacion, 1), (std::vector<QString>{"01/12/2026", "02/12/2026", "01/12/2026"}));
  // Each row under its own person's name, though they share the DNI.
  EXPECT_EQ(column(w.omarcacion, 3), (std::vector<QString>{"PEÑA & <HIJOS>", "PEÑA & <HIJOS>", "ROJAS ANA"}));
  EXPECT_EQ(column(w.omarcacion, 11), (std::vector<QString>{"4", "1", "2"}));
  EXPECT_EQ(column(w.omarcacion, 14), (std::vector<QString>{"", "Vacaciones", ""}));

  // The count sorts as a number.
  w.omarcacion->sortBy(11, Qt::AscendingOrder);
  EXPECT_EQ(column(w.omarcacion, 11), (std::vector<QString>{"1", "2", "4"}));
}

TEST_F(MarkListings, AfterAnAttendanceRunTheControlMarkListingIsEmpty) {
  // The stored punches are still of type 'M'; only the run asks for another type. The listing
  // therefore follows what was processed, not what the punch table holds.
  processed(' ');
  reports::TListmarcas w;
  EXPECT_TRUE(w.omarcacion->rows().empty());
  // Empty for want of matching punches is not the same as having no period: the notice label is
  // not even made here.
  EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("oAvisoPeriodo")), nullptr);
}

TEST_F(MarkListings, EveryListingOfAPeriodOfControlPunchesSaysSoBesideItsStatusText) {
  processed('M');
  expectEveryListingTells(QStringLiteral("Periodo procesado con Marcaciones de Control"));
}

TEST_F(MarkListings, ListingsOfAnAttendancePeriodTellNoKind) {
  // Both the run and the stored punches have the blank type, so the listings have rows to load and
  // still name no kind.
  processed(' ', ' ');
  expectEveryListingTells({});
}

TEST_F(MarkListings, WithoutAProcessedPeriodTheControlMarkListingSaysSo) {
  reports::TListmarcas w;
  // isVisible is true only once the window itself is on screen, so the notice could not be checked
  // without this.
  w.show();
  EXPECT_TRUE(w.omarcacion->rows().empty());
  const auto* notice = w.findChild<QLabel*>(QStringLiteral("oAvisoPeriodo"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
}

TEST_F(MarkListings, TheControlMarkPrintoutHasFourteenColumnsAndItsExportTheGoldenBytes) {
  processed('M');
  reports::TListmarcas w;
  // The report is made straight from the layout and the held rows, with no dialog, so its
  // definition and page texts can be read.
  const widgets::ListingRows rows = w.heldRows();
  const widgets::Report report = widgets::makeReport(w.printLayout(), rows);
  EXPECT_EQ(report.jobName(), QStringLiteral("Reporte Diario de Marcaciones de Control "));
  EXPECT_EQ(report.definition().columnGap, 16);
  EXPECT_FALSE(report.definition().font.bold);
  EXPECT_EQ(report.definition().font.points, 8);
  EXPECT_EQ(report.definition().rules, widgets::ReportRules::None);
  const widgets::Page page = report.page(0);
  EXPECT_EQ(page.texts(widgets::PageItem::Role::Title),
            QStringList{QStringLiteral("REPORTE DIARIO DE MARCACIONES DE ASISTENCIA")});
  const QStringList headings = page.texts(widgets::PageItem::Role::Heading);
  // Printout and export share the column order but not every heading: the count is "Nº Marcas" on
  // paper and "Total Marcas" in the file.
  ASSERT_EQ(headings.size(), 14);
  EXPECT_EQ(headings.at(11), QStringLiteral("Nº Marcas"));
  EXPECT_EQ(headings.at(13), QStringLiteral("Grupo"));

  scripted.dialogs().expectInformation(
      QStringLiteral("Proceso finalizado "),
      QString::fromStdString((exports / "Listado de Marcaciones de Control.xls").string()));
  press(w.oHeader1, "Exportar");
  // An hour column without a punch is written as five blanks, the width of "08:00", not as an
  // empty cell.
  const std::string blank5(5, ' ');
  // The padding is counted on the name before escaping: "PEÑA & <HIJOS>" has 14 characters and 36
  // blanks bring it to 50, though the escaped text is longer.
  const std::string name1 = "PE\xD1"
                            "A &amp; &lt;HIJOS&gt;" +
                            std::string(36, ' ');
  const std::string name2 = padded("ROJAS ANA", 50);
  // The opening stands on one line, parted by a blank, with the title as bare text between two row
  // tags. Entrada stays blank in every row, the first punch going to "Marca 1" without its
  // seconds, and the count is set right in five places: "    4".
  const std::string expected =
      "<FONT SIZE=10> <HTML><BODY><TABLE><TR>Reporte Diario de Marcaciones de Control <TR>" + LE + "<TR>" +
      cells({"Dia", "Fecha", "DNI", "Nombre", "Entrada", "Marca 1", "Marca 2", "Marca 3", "Marca 4", "Marca 5",
             "Marca 6", "Total Marcas", "Empresa", "Grupo"}) +
      cells({"Mar", "01/12/2026", "40000001 ", name1, blank5, "08:00", "13:00", "14:00", "17:00", blank5, blank5,
             "    4", "00001", "00002"}) +
      cells({"Mie", "02/12/2026", "40000001 ", name1, blank5, "09:00", blank5, blank5, blank5, blank5, blank5,
             "    1", "00001", "00002"}) +
      cells({"Mar", "01/12/2026", "40000001 ", name2, blank5, "07:00", "19:00", blank5, blank5, blank5, blank5,
             "    2", "00001", "00002"});
  EXPECT_EQ(exported("Listado de Marcaciones de Control.xls"), expected);
}

// Adds the absence data to the same working folder. No period is processed, as the window makes
// its own runs between two dates.
class AbsenceWindow : public MarkListings {
protected:
  // A member rather than a local of SetUp, so that it lasts through the test body and the window's
  // runs.
  datastore::HideDeleted hidden{true};

  // The base goes first, so the scripted surroundings are ready before the tables are built.
  void SetUp() override {
    MarkListings::SetUp();
    absencetest::build(place.path());
  }

  // Sets both dates within December 2026. The order is not checked, which lets a test ask for a
  // range that runs backwards.
  static void range(reports::Tfaltas& w, int first, int last) {
    w.oFechai->setDate(QDate(2026, 12, first));
    w.oFechaf->setDate(QDate(2026, 12, last));
  }
};

TEST_F(AbsenceWindow, OpensEmptyOnItsDatesAndEachRunFillsTheGridAndTheCounters) {
  reports::Tfaltas w;
  EXPECT_TRUE(w.otardanzas->rows().empty());
  EXPECT_EQ(w.otardanzas->headings(), (QStringList{"Dia", "Fecha", "Codigo", "Nombres", "Dni", "Observacion"}));
  EXPECT_EQ(w.oFechai->date(), QDate(2011, 11, 17));
  EXPECT_EQ(w.oFechaf->date(), QDate(2011, 11, 17));
  EXPECT_EQ(w.oFechai->displayFormat(), QStringLiteral("dd-MM-yyyy"));
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Fecha de Inicio :"));
  EXPECT_EQ(w.oLabel2->text(), QStringLiteral("Fecha Final :"));
  EXPECT_EQ(w.oLabel4->text(), QStringLiteral("Ausentes"));
  EXPECT_EQ(w.oActivar->text(), QStringLiteral(" Filtro especial"));
  EXPECT_EQ(w.statusText(), QStringLiteral("Listado  de Presencias o Ausencial de personal "));

  range(w, 1, 11);
  press(w.oHeader1, "Faltas ");
  // The codes are not in rising order: 00000003 comes ahead of 00000001.
  EXPECT_EQ(column(w.otardanzas, 2), (std::vector<QString>{"00000003", "00000001", "00000001", "00000001",
                                                           "00000001", "00000001"}));
  // Read without trimming, so the leading blank of the remark is checked too.
  EXPECT_EQ(widgets::gridText(w.otardanzas->rows().at(1)[5]), QStringLiteral(" Falta"));
  // Not the number of persons listed: the six rows name only two codes, yet the counter shows 3.
  // The other counter follows the rows.
  EXPECT_EQ(w.oPersonas->text(), QStringLiteral("3"));
  EXPECT_EQ(w.oDetalle->text(), QStringLiteral("6"));
  EXPECT_EQ(w.oDetalle->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_TRUE(w.oDetalle->isReadOnly());
  EXPECT_EQ(w.oLabel4->text(), QStringLiteral("Faltas "));
  EXPECT_EQ(w.oProgressBar1->value(), 100);

  press(w.oHeader1, "Faltas/Detalle");
  // Each run replaces the rows of the one before; had they been added to the 6 already there, this
  // would read 19.
  EXPECT_EQ(w.oDetalle->text(), QStringLiteral("13"));
  EXPECT_EQ(w.oLabel4->text(), QStringLiteral("Ausentes "));

  press(w.oHeader1, "Presencias");
  EXPECT_EQ(w.oDetalle->text(), QStringLiteral("10"));
  EXPECT_EQ(w.oLabel4->text(), QStringLiteral("Presentes "));
  // The first punch time rides along unseen: the grid shows six columns.
  EXPECT_EQ(w.otardanzas->rows().back().size(), 7);
  // The cell beyond the six headings keeps the seconds of the time.
  EXPECT_EQ(widgets::gridText(w.otardanzas->rows().back()[6]), QStringLiteral("07:58:12"));

  // A first date after the last lists nothing.
  range(w, 11, 1);
  // The ten rows of the last run have to go as well, so an empty range clears the grid and sets
  // the counter to 0.
  press(w.oHeader1, "Faltas ");
  EXPECT_TRUE(w.otardanzas->rows().empty());
  EXPECT_EQ(w.oDetalle->text(), QStringLiteral("0"));
}

TEST_F(AbsenceWindow, ARunTakesNoCommandAndTheWindowStaysOpenUntilItEnds) {
  reports::Tfaltas w;
  w.show();
  range(w, 1, 11);
  // Shows that the block below really ran. Without it, a run that never handled events would skip
  // those checks and still pass.
  bool checked = false;
  // Runs as the run lets the window repaint.
  QTimer::singleShot(0, &w, [&] {
    // Reached from inside the press further down, while the run is under way. Even close is
    // refused, since the run is still using the window.
    checked = true;
    EXPECT_FALSE(w.oHeader1->isEnabled());
    EXPECT_FALSE(w.oActivar->isEnabled());
    EXPECT_FALSE(w.oFechai->isEnabled());
    EXPECT_FALSE(w.otardanzas->isEnabled());
    EXPECT_FALSE(w.close());
  });
  // The click returns only when the run has ended, so the checks after it see the window given
  // back to the user.
  press(w.oHeader1, "Faltas/Detalle");
  EXPECT_TRUE(checked);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.oHeader1->isEnabled());
  EXPECT_TRUE(w.oFechai->isEnabled());
  EXPECT_TRUE(w.otardanzas->isEnabled());
  // The same 13 rows as an undisturbed run over these dates: the refused close did not cut it
  // short.
  EXPECT_EQ(w.otardanzas->rows().size(), 13u);
}

TEST_F(AbsenceWindow, ThePrintoutAndTheExportCarryTheSeventhColumn) {
  reports::Tfaltas w;
  // Two days and two persons present on both keep the expected file down to four rows.
  range(w, 9, 10);
  press(w.oHeader1, "Presencias");
  const widgets::ListingRows rows = w.heldRows();
  const widgets::Report report = widgets::makeReport(w.printLayout(), rows);
  EXPECT_TRUE(report.definition().font.bold);
  EXPECT_EQ(report.definition().font.points, 8);
  EXPECT_EQ(report.definition().rules, widgets::ReportRules::All);
  const widgets::Page page = report.page(0);
  EXPECT_EQ(page.texts(widgets::PageItem::Role::Title), QStringList{QStringLiteral("RESUMEN RAPIDO DE FALTAS")});
  EXPECT_EQ(page.texts(widgets::PageItem::Role::Heading),
            (QStringList{"Dia", "Fecha", "Codigo", "Nombres", "Dni", "Observacion", "Hora Ingreso"}));
  // The time that the grid leaves out is an ordinary column on paper, under "Hora Ingreso".
  EXPECT_TRUE(page.texts(widgets::PageItem::Role::Cell).contains(QStringLiteral("07:58:12")));

  // Its completion box has no icon and is titled with the file's name.
  scripted.dialogs().expectMessage(platform::MessageKind::Plain, QStringLiteral("Proceso Realizado "),
                                   QStringLiteral("Listado de Faltas.xls"));
  press(w.oHeader1, "Exportar");
  const std::string name1 = "PE\xD1"
                            "A &amp; &lt;HIJOS&gt;" +
                            std::string(36, ' ');
  const std::string name3 = padded("ROJAS ANA", 50);
  // Here each opening tag ends its own line and there is no title, unlike the control-mark export.
  // Person 00000003, with the lower DNI, comes first, each person's days run by date, and the
  // remark of a day present is a single blank.
  const std::string expected =
      "<FONT SIZE=10>" + LE + "<HTML>" + LE + "<BODY>" + LE + "<TABLE>" + LE + "<TR>" +
      cells({"Dia", "Fecha", "Codigo", "Nombres", "Dni", "Observacion", "Hora Ingreso"}) +
      cells({"Mie", "09/12/2026", "00000003", name3, "40000002 ", " ", "08:00:00"}) +
      cells({"Jue", "10/12/2026", "00000003", name3, "40000002 ", " ", "08:00:00"}) +
      cells({"Mie", "09/12/2026", "00000001", name1, "40000003 ", " ", "08:05:00"}) +
      cells({"Jue", "10/12/2026", "00000001", name1, "40000003 ", " ", "07:58:12"});
  EXPECT_EQ(exported("Listado de Faltas.xls"), expected);
}

TEST_F(AbsenceWindow, APunchTableHeldElsewhereStopsTheRunWithAnAviso) {
  // Stays open to the end of the test, so the run meets a table it cannot get.
  dbf::Table held = dbf::Table::open(place / "asiste.dbf", dbf::exclusive());
  // Without this hold the run would succeed and the test would prove nothing, so it stops here if
  // the table did not open.
  ASSERT_TRUE(held.isOpen());
  reports::Tfaltas w;
  range(w, 1, 11);
  // Only the table's name is asked for in the text.
  scripted.dialogs().expectInformation(QStringLiteral("asiste"), QStringLiteral("Aviso "));
  press(w.oHeader1, "Faltas ");
  EXPECT_TRUE(w.otardanzas->rows().empty());
  // A run that stops early must also give the header back, or the user could not try again.
  EXPECT_TRUE(w.oHeader1->isEnabled());
}

} // namespace
