// The condensed and weekly summary windows over one small processed period:
// what their grids hold, the bytes of their three exports, their printouts,
// and the condensed summary's load.
#include "reports/windows/summarywindows.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "platform/textfile.h"
#include "processing/period.h"
#include "support/scripted_test.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Dereferenced without a test, so d must be a day that December has.
dbf::Date dec(int d) { return *dbf::Date::fromYmd(2026, 12, d); }

// The exports open cells but never close them, so this opener is the only thing that separates one
// text from the next.
const std::string TH = "<TH><p align=\"left\">";
// Line feed first, then carriage return: the reverse of the usual pair. Swapping them would break
// the byte comparisons below.
const std::string LE = "\n\r";

// A line of cells as the exports write it; `closing`: with the extra cell
// opener before "<TR>".
std::string cells(const std::vector<std::string>& texts, bool closing = true) {
  // Two texts a and b give TH a TH b TH <TR> LE with closing, and TH a TH b <TR> LE without. The
  // "<TR>" at the end opens the next line, which is why the expected files put one "<TR>" of their
  // own before the headings.
  std::string out;
  for (const auto& t : texts) out += TH + t;
  if (closing) out += TH;
  return out + "<TR>" + LE;
}

// Fills names up to the exports' fixed widths. The width counts characters before escaping: "PEÑA
// & <HIJOS>" has 14, so 16 blanks make 30 in the condensed files and 36 make 50 in the weekly one.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Each test calls period() before it builds a window, except the one about a missing period.
// Windows then read the files under place, and the exports land in a sibling folder of temp.
class SummaryWindows : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder place;
  // Derived from place, as is exports, so place has to be declared first.
  fs::path temp = place.cRoot() / "velmora" / "temp";
  fs::path exports = place.cRoot() / "velmora" / "export";

  struct Day {
    const char* code;
    int d;
    const char* horas;
    const char* tardanza;
    const char* hed25;
    const char* empresa;
    // Names of the logical fields to set to true. Fields not named here are left as append() made
    // them.
    std::vector<const char*> flags;
  };

  // Two persons over two days: the first with overtime and lateness and a
  // name that needs escaping, the second with unpaired punches on a day.
  void period() {
    fs::create_directories(temp);
    // The day records carry the hours, lateness and overtime that the summaries add up. All tables
    // written here are locals, closed when the function returns; one that stayed open exclusively
    // would stop a window from reading it.
    dbf::Table::create(temp / "preporte.dbf", processing::preporteFields());
    dbf::Table t = dbf::Table::open(temp / "preporte.dbf", dbf::exclusive());
    const std::vector<Day> days = {
        {"00000001", 1, "09:00", "00:01", "01:00", "00001", {"LABORADO", "REMUNERAB"}},
        {"00000001", 2, "09:05", "00:02", "01:05", "00001", {"LABORADO", "REMUNERAB"}},
        {"00000002", 1, "08:00", "00:00", "00:00", "00001", {"LABORADO"}},
        {"00000002", 2, "**:**", "00:00", "00:00", "00003", {"FALTA"}},
    };
    for (const auto& x : days) {
      const bool first = std::string(x.code) == "00000001";
      t.append();
      t.setText("CODIGO", x.code);
      t.setText("DNI", first ? "40000001" : "40000002");
      t.setText("NOMBRE", first ? "PEÑA & <HIJOS>" : "ROJAS ANA");
      t.setDate("FECHA", dec(x.d));
      t.setText("HORAS", x.horas);
      t.setText("HORALAB", "08:00");
      t.setText("TARDANZA", x.tardanza);
      t.setText("HED25", x.hed25);
      t.setText("HED35", "00:00");
      t.setText("HED100", "00:00");
      t.setText("EMPRESA", x.empresa);
      t.setText("GRUPO", "00002");
      for (const char* f : x.flags) t.setLogical(f, true);
    }
    dbf::Table::create(temp / "bppasist.dbf", datastore::tableDef("bpasiste").fields);
    dbf::Table b = dbf::Table::open(temp / "bppasist.dbf", dbf::exclusive());
    // Written with the later day first, so that a period taken from record order would come out
    // reversed. The tests expect 01/12 to 02/12.
    for (const int d : {2, 1}) {
      b.append();
      b.setText("CODSOC", "00000001");
      b.setDate("FECHAIN", dec(d));
    }
    dbf::Table::create(place / "personal.dbf", datastore::tableDef("personal").fields);
    dbf::Table p = dbf::Table::open(place / "personal.dbf", dbf::exclusive());
    // Descending codes, while the summaries are expected to list 00000001 first. Person 00000003
    // has no day records and must not appear in them.
    for (const char* code : {"00000003", "00000002", "00000001"}) {
      p.append();
      p.setText("CODPERSON", code);
      // The eighth character of the code is its last digit, so 00000002 gets 40000002, matching
      // the day records.
      p.setText("DNIPERSON", std::string("4000000") + code[7]);
      p.setText("NOMPERSON", code[7] == '1' ? "PEÑA & <HIJOS>" : "ROJAS ANA");
      p.setText("GPGRUPO", "00002");
      p.setText("GPEMPRESA", "00001");
    }
  }

  static void press(widgets::HeaderBar* bar, const char* caption) {
    // The caption must match the button exactly, as indexOf() finds the button by its text.
    bar->button(bar->indexOf(QString::fromUtf8(caption)))->click();
  }

  void process(reports::TListHorasEx& w) {
    // Queued before the click because the notice comes up while the click is still being handled.
    // Once the click returns, the load has ended.
    scripted.dialogs().expectInformation(QStringLiteral("Proceso Finalizado"), QStringLiteral("Aviso "));
    w.oButton1->click();
  }

  // Texts compared through this reader have no end-of-file byte, unlike those read by onDisk().
  std::string exported(const char* name) const { return platform::readTextFileBytes(exports / name); }
  // The file as it lies on disk, with its end-of-file byte.
  std::string onDisk(const char* name) const {
    std::ifstream in(exports / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static std::vector<QString> column(const widgets::ArrayGrid* g, int c) {
    // Reads the rows the grid currently holds, in its sort order, and not the full set it was
    // given.
    std::vector<QString> out;
    for (const int r : g->heldRows()) out.push_back(widgets::gridText(g->row(r)[c]));
    return out;
  }
};

// The status text after a load. It also heads both condensed exports and titles the printout, so
// those tests share it.
const std::string kStatus = "Reporte Condensado entre el 01/12/2026 al 02/12/2026";
// The name as the exports write it: one byte for Ñ, and entities for &, < and >. The break after
// \xD1 keeps the following A, itself a hex digit, out of the escape.
const std::string kName1 = "PE\xD1"
                           "A &amp; &lt;HIJOS&gt;";

} // namespace

TEST_F(SummaryWindows, TheCondensedSummaryLoadsOnProcesarAndWritesItsTwoExports) {
  period();
  reports::TListHorasEx w;
  w.show();
  EXPECT_TRUE(w.oAmensual->rows().empty()); // nothing before "Procesar"
  EXPECT_EQ(w.statusText(), QStringLiteral("Reporte Condensado por el Periodo"));
  EXPECT_EQ(w.oAmensual->gridModel()->headerData(10, Qt::Horizontal, Qt::ToolTipRole).toString(),
            QStringLiteral("Faltas injustificadas, Incluye Huelgas y Paros no autorizados"));

  process(w);
  EXPECT_EQ(w.statusText(), QString::fromStdString(kStatus));
  EXPECT_EQ(w.dfechaini, QDate(2026, 12, 1));
  EXPECT_EQ(w.dfechafin, QDate(2026, 12, 2));
  EXPECT_EQ(w.oProgressBar1->value(), 100);
  // The first person has 09:00 + 09:05 = 18:05. The second has a day of "**:**", and that one day
  // turns the whole total into "error" although the other day holds 08:00.
  EXPECT_EQ(column(w.oAmensual, 3), (std::vector<QString>{" 18:05", "error"}));

  scripted.dialogs().expectInformation(QStringLiteral("Proceso finalizado "),
                                       QString::fromStdString((exports / "Resumen Condensado Mensual.xls").string()));
  press(w.oHeader1, "Exportar");
  // The first nine cells, Codigo to Dias Trabajados. The programmed 16:00 is twice the 08:00 of
  // HORALAB, and both days are flagged LABORADO.
  std::vector<std::string> row1 = {
      "00000001", "40000001 ", kName1 + blanks(16), " 18:05 ", " 0:00 ", " 18:05 ", " 16:00 ", "  2", "  2"};
  // i is the one-based heading position, from Descansos (10) to Feriados (20). Position 18 is Dias
  // a Remunerar, which counts the two days flagged REMUNERAB.
  for (int i = 10; i <= 20; ++i) row1.push_back(i == 18 ? "  2" : "  0");
  // Overtime at 25% is 01:00 + 01:05 = 2:05, and the minutes late are 1 + 2 = 3. The last cell,
  // Horario, is empty.
  row1.insert(row1.end(), {"  2:05", "  0:00", "  0:00", " 1", "   3", " 00001 ", " 00002 ", ""});
  // For unpaired punches the three hour cells read "error", "revise" and "datos" in place of
  // figures. The programmed hours and the day counts are still worked out.
  std::vector<std::string> row2 = {
      "00000002", "40000002 ", "ROJAS ANA" + blanks(21), " error ", " revise ", " datos ", " 16:00 ", "  2", "  1"};
  // Position 11 is Faltas, from the FALTA flag of day 2. Position 18 stays 0 because neither day
  // is flagged REMUNERAB.
  for (int i = 10; i <= 20; ++i) row2.push_back(i == 11 ? "  1" : "  0");
  // The company is 00003, as on the person's second day. The first day and the personnel table
  // both have 00001.
  row2.insert(row2.end(), {"  0:00", "  0:00", "  0:00", " 0", "   0", " 00003 ", " 00002 ", ""});
  // Compared byte for byte, so a changed blank, heading or line end fails the test. The status
  // text directly follows "<TABLE>" here, while the payroll file has it after "<BODY>".
  const std::string full = "<FONT SIZE=8>" + LE + "<HTML>" + LE + "<BODY>" + LE + "<TABLE>" + kStatus + LE + "<TR>" +
                           cells({"Codigo",
                                  "DNI",
                                  "Nombre",
                                  "Horas Diurnas",
                                  "Horas Nocturnas",
                                  "Total Horas",
                                  "Total Horas Programadas",
                                  "Dias en el Periodo ",
                                  "Dias Trabajados",
                                  "Descansos",
                                  "Faltas ",
                                  "Permisos",
                                  "Descanso Medico",
                                  "Pre y Post Natal",
                                  "Licencia Sin Goce de Haber",
                                  "Suspensiones",
                                  "Vacaciones",
                                  "Dias a Remunerar",
                                  "Dias Comision",
                                  "Feriados",
                                  "Horas al 25%",
                                  "Horas al 35%",
                                  "Horas al 100%",
                                  "Nro.Tardanzas",
                                  "Min.Tardanza",
                                  "Empresa",
                                  "Grupo",
                                  "Horario"}) +
                           cells(row1) + cells(row2);
  // Read from disk as it is, to prove that the file ends with the byte 1A.
  EXPECT_EQ(onDisk("Resumen Condensado Mensual.xls"), full + "\x1A");

  scripted.dialogs().expectInformation(
      QStringLiteral("Proceso finalizado "),
      QString::fromStdString((exports / "Resumen Condensado para planilla.xls").string()));
  press(w.oHeader1, "Export/Planilla");
  // A choice of 15 columns without the extra cell opener. Overtime is given in whole minutes here:
  // 2:05 becomes 2 × 60 + 5 = 125, where the other export keeps hours and minutes.
  const std::string payroll = "<FONT SIZE=8>" + LE + "<HTML>" + LE + "<BODY>" + kStatus + LE + "<TABLE>" + LE + "<TR>" +
                              cells({"DNI", "Nombre", "Dias en el Periodo ", "Dias Trabajados", "Faltas ", "Permisos",
                                     "Descanso Medico", "Licencia Sin Goce de Haber", "Suspensiones", "Dias Comision",
                                     "Feriados", "Horas al 25%", "Horas al 35%", "Horas al 100%", "Min.Tardanza"},
                                    false) +
                              cells({"40000001 ", kName1 + blanks(16), "  2", "  2", "  0", "  0", "  0", "  0", "  0",
                                     "  0", "  0", "  125", "    0", "    0", "   3"},
                                    false) +
                              cells({"40000002 ", "ROJAS ANA" + blanks(21), "  2", "  1", "  1", "  0", "  0", "  0",
                                     "  0", "  0", "  0", "    0", "    0", "    0", "   0"},
                                    false);
  EXPECT_EQ(exported("Resumen Condensado para planilla.xls"), payroll);
}

TEST_F(SummaryWindows, BeforeAnyProcesarThePrintoutAndTheExportHoldTheHeadingsOnly) {
  period();
  reports::TListHorasEx w;
  scripted.dialogs().expectPreview();
  press(w.oHeader1, "Imprimir");
  const auto& pages = scripted.dialogs().shown().back().pages;
  // An empty report still prints one page, which carries the title.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages.front().contains(QStringLiteral("Reporte Condensado por el Periodo")));
  // The period's files exist, so zero rows shows that the window reads nothing until it is told to
  // process.
  EXPECT_EQ(widgets::makeReport(w.printLayout(), w.heldRows()).rowCount(), 0);

  scripted.dialogs().expectInformation(QStringLiteral("Proceso finalizado "));
  press(w.oHeader1, "Exportar");
  const std::string bytes = exported("Resumen Condensado Mensual.xls");
  const std::string opening =
      "<FONT SIZE=8>" + LE + "<HTML>" + LE + "<BODY>" + LE + "<TABLE>Reporte Condensado por el Periodo" + LE + "<TR>";
  EXPECT_EQ(bytes.substr(0, opening.size()), opening);
  // Nothing after the heading line.
  EXPECT_EQ(bytes.find(LE, opening.size()), bytes.size() - LE.size());
}

TEST_F(SummaryWindows, TheCondensedPrintoutIsTitledWithTheStatusTextOfTheMoment) {
  period();
  reports::TListHorasEx w;
  process(w);
  // Taken after process(), because the layout's title is the status text at this moment. Taken
  // earlier, it would still read "Reporte Condensado por el Periodo".
  const widgets::PrintLayout layout = w.printLayout();
  const widgets::ListingRows rows = w.heldRows();
  const widgets::Report report = widgets::makeReport(layout, rows);
  EXPECT_EQ(report.definition().columns.size(), 26u);
  EXPECT_EQ(report.definition().font.points, 6);
  EXPECT_TRUE(report.definition().font.bold);
  EXPECT_EQ(report.definition().rules, widgets::ReportRules::None);
  const widgets::Page page = report.page(0);
  EXPECT_EQ(page.texts(widgets::PageItem::Role::Title), QStringList{QString::fromStdString(kStatus)});
  const QStringList headings = page.texts(widgets::PageItem::Role::Heading);
  // Must hold before front() and back() are used.
  ASSERT_EQ(headings.size(), 26);
  EXPECT_EQ(headings.front(), QStringLiteral("Nro"));
  EXPECT_EQ(headings.back(), QStringLiteral("Mi/Tar"));
  // The running number, then the row's own cells.
  const QStringList texts = page.texts(widgets::PageItem::Role::Cell);
  // The cells come as one flat list of 26 to a row, so the first row starts at 0 and the second at
  // 26.
  EXPECT_EQ(texts.mid(0, 2), (QStringList{QStringLiteral("  1"), QStringLiteral("00000001")}));
  EXPECT_EQ(texts.mid(26, 2), (QStringList{QStringLiteral("  2"), QStringLiteral("00000002")}));
}

TEST_F(SummaryWindows, TheCondensedLoadTakesNoCommandAndTheWindowStaysOpenUntilItEnds) {
  period();
  reports::TListHorasEx w;
  w.show();
  // Proves that the callback ran. Without it, a load that never handled events would skip the
  // checks inside and the test would still pass.
  bool checked = false;
  // Runs as the load lets the window repaint.
  QTimer::singleShot(0, &w, [&] {
    checked = true;
    EXPECT_FALSE(w.oButton1->isEnabled());
    EXPECT_FALSE(w.oHeader1->isEnabled());
    EXPECT_FALSE(w.oFiltro->isEnabled());
    // close() returns false when the window refuses the request, as it must while rows are still
    // being loaded.
    EXPECT_FALSE(w.close());
  });
  process(w);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(w.isVisible());
  // The controls have to come back once the load is over, or the window could not be used a second
  // time.
  EXPECT_TRUE(w.oButton1->isEnabled());
  EXPECT_TRUE(w.oHeader1->isEnabled());
}

TEST_F(SummaryWindows, AjustarFitsAColumnTheOperatorNarrowedAgain) {
  period();
  reports::TListHorasEx w;
  w.resize(1200, 700);
  w.show();
  process(w);
  QHeaderView* header = w.oAmensual->horizontalHeader();
  // Column 2 holds the names. The width is read after the load, when the column has been fitted to
  // its contents.
  const int fitted = header->sectionSize(2);
  // Half the fitted width, but not under the header's minimum.
  const int narrowed = std::max(header->minimumSectionSize(), fitted / 2);
  // If the fitted width were already the minimum, nothing would be narrowed and the rest of the
  // test would prove nothing.
  ASSERT_LT(narrowed, fitted);
  // The resize takes place between a press and a release on the header, as in an operator's drag,
  // so that the grid can tell it from a resize of its own.
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  header->resizeSection(2, narrowed);
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(header->sectionSize(2), narrowed);
  w.resize(1250, 700); // the narrowed width stays as the window changes
  ASSERT_EQ(header->sectionSize(2), narrowed);
  press(w.oHeader1, "Ajustar");
  // The width measured at 1200 is expected again at 1250, so the fit depends on the contents and
  // not on the window.
  EXPECT_EQ(header->sectionSize(2), fitted);
}

TEST_F(SummaryWindows, TheWeeklySummaryLoadsWhenItOpensAndWritesItsExport) {
  period();
  reports::TListSemanal w;
  // The day headings start from the weekday of the period's first date. 1 December 2026 is a
  // Tuesday, so the week runs from Martes to Lunes.
  EXPECT_EQ(w.aTitulo.mid(2, 7),
            (QStringList{"Martes", "Miercoles", "Jueves", "Viernes", "Sabado", "Domingo", "Lunes"}));
  EXPECT_EQ(w.oSemana->headings(), w.aTitulo);
  EXPECT_EQ(w.dFechain, QDate(2026, 12, 1));
  EXPECT_EQ(w.dFechaFin, QDate(2026, 12, 2));
  // Minutes are padded with a blank here, so 18:05 reads " 18: 5". The second person's "**:**"
  // adds nothing and leaves 8: 0, where the condensed summary shows "error".
  EXPECT_EQ(column(w.oSemana, 9), (std::vector<QString>{" 18: 5", "  8: 0"}));

  scripted.dialogs().expectInformation(QStringLiteral("Proceso finalizado "),
                                       QString::fromStdString((exports / "Resumen de Marcas Semanales.xls").string()));
  press(w.oHeader1, "Exportar");
  // Seven days from the first date, although the processed period ends on 02/12. There is no blank
  // before "al". From here on the name hides the fixture's period(), which has already been
  // called.
  const std::string period = "Desde el 01/12/2026al 07/12/2026";
  // Days without a record read 00:00, while "**:**" is passed on as stored. The second person's
  // company is 00001 here, against 00003 in the condensed export.
  const std::string weekly = "<FONT SIZE=10>" + LE + "<HTML>" + LE + "<BODY>" + LE + "<TABLE>" + LE + "<TR>" +
                             cells({"DNI", "Nombre", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado", "Domingo",
                                    "Lunes", "Horas Trab", "Hor ext", "Periodo Semanal", "Grupo", "Empresa"}) +
                             cells({"40000001", kName1 + blanks(36), "09:00", "09:05", "00:00", "00:00", "00:00",
                                    "00:00", "00:00", " 18: 5", "--:--", period, "00002", "00001"}) +
                             cells({"40000002", "ROJAS ANA" + blanks(41), "08:00", "**:**", "00:00", "00:00", "00:00",
                                    "00:00", "00:00", "  8: 0", "--:--", period, "00002", "00001"});
  EXPECT_EQ(exported("Resumen de Marcas Semanales.xls"), weekly);
}

TEST_F(SummaryWindows, TheWeeklyPrintoutHasElevenRuledColumnsInTheGridsOrder) {
  period();
  reports::TListSemanal w;
  // Unsorted, 00000001 comes first. Ascending hours turn the two rows around, so the cells below
  // show that the printout follows the grid.
  w.oSemana->sortBy(9, Qt::AscendingOrder); // the smaller week first
  const widgets::ListingRows rows = w.heldRows();
  const widgets::Report report = widgets::makeReport(w.printLayout(), rows);
  EXPECT_EQ(report.definition().rules, widgets::ReportRules::All);
  EXPECT_EQ(report.definition().font.points, 8);
  EXPECT_TRUE(report.definition().font.bold);
  const widgets::Page page = report.page(0);
  EXPECT_EQ(page.texts(widgets::PageItem::Role::Title), QStringList{QStringLiteral("REPORTE SEMANAL DE ASISTENCIA")});
  // The printout stops after "Hor ext"; the period, group and company are left to the export.
  EXPECT_EQ(page.texts(widgets::PageItem::Role::Heading), w.aTitulo.mid(0, 11));
  const QStringList texts = page.texts(widgets::PageItem::Role::Cell);
  // Two rows of eleven cells, so the second row begins at 11 and index 10 is the last cell of the
  // first.
  ASSERT_EQ(texts.size(), 22);
  EXPECT_EQ(texts.at(0), QStringLiteral("40000002"));
  EXPECT_EQ(texts.at(11), QStringLiteral("40000001"));
  EXPECT_EQ(texts.at(10), QStringLiteral("--:--"));

  scripted.dialogs().expectPreview();
  press(w.oHeader1, "Imprimir");
  EXPECT_TRUE(
      scripted.dialogs().shown().back().pages.front().contains(QStringLiteral("REPORTE SEMANAL DE ASISTENCIA")));
}

TEST_F(SummaryWindows, WithoutAProcessedPeriodBothSaySoAndListNothing) {
  {
    // The weekly window shows its notice as soon as it opens. The block destroys it before the
    // condensed window is built.
    reports::TListSemanal w;
    w.show();
    EXPECT_TRUE(w.oSemana->rows().empty());
    const auto* notice = w.findChild<QLabel*>(QStringLiteral("oAvisoPeriodo"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
  }
  reports::TListHorasEx w;
  w.show();
  w.oButton1->click(); // no "Proceso Finalizado": nothing was loaded
  EXPECT_TRUE(w.oAmensual->rows().empty());
  const auto* notice = w.findChild<QLabel*>(QStringLiteral("oAvisoPeriodo"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(w.statusText(), QStringLiteral("Reporte Condensado por el Periodo"));
}

TEST_F(SummaryWindows, APersonnelTableHeldElsewhereStopsTheWeeklyLoadWithAnAviso) {
  period();
  // Kept open for the rest of the test, so the window cannot get at the personnel table.
  dbf::Table held = dbf::Table::open(place / "personal.dbf", dbf::exclusive());
  ASSERT_TRUE(held.isOpen());
  // Queued before the window exists, because the weekly load runs in its constructor.
  scripted.dialogs().expectInformation(QStringLiteral("personal"), QStringLiteral("Aviso "));
  reports::TListSemanal w;
  EXPECT_TRUE(w.oSemana->rows().empty());
  EXPECT_EQ(w.dFechain, QDate(2026, 12, 1)); // the headings were made before
}
