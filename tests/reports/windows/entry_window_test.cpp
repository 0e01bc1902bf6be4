// The entry/exit listing over a small processed period: its grid, the two
// dated layouts' printouts and export bytes, and the grouped printout.
#include "reports/windows/entrywindow.h"

#include "dbf/table.h"
#include "platform/scripted.h"
#include "platform/textfile.h"
#include "processing/period.h"
#include "support/scripted_test.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include <QCheckBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string TH = "<TH><p align=\"left\">";
const std::string LE = "\n\r";

// One line of an export after its first tag: n texts give n + 1 openers, the last one empty. A
// data line is exactly this; a heading line has a TR tag in front, which the opening text in the
// export test supplies.
std::string cells(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += TH + t;
  return out + TH + "<TR>" + LE;
}

// Works on bytes and would also cut a longer text. A letter such as Ñ takes two bytes in UTF-8, so
// a caller adds one to the width for each.
std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// One day row of the processed period.
struct Day {
  // The times are the stored texts, so "**:**" can stand for hours as well. marks may be empty or
  // shorter than a full day.
  const char* code;
  const char* dni;
  const char* name;
  int day;
  std::vector<const char*> marks; // MARCA1 on
  const char* horas;
  const char* tardanza;
  const char* extra; // HORASEXTRA
};

// Fixture for the listing window. A test first writes the processed period with period() or
// twoPersons() and then constructs the window, which loads its rows at that point. place has to
// come before temp and exports, because both paths are initialised from it.
class EntryWindow : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder place;
  fs::path temp = place.cRoot() / "velmora" / "temp";
  fs::path exports = place.cRoot() / "velmora" / "export";

  // Replaces the processed period with the given days, one record each in the order given. That
  // stored order is what the unsorted grid and the grouped printout are checked against.
  void period(const std::vector<Day>& days) {
    fs::create_directories(temp);
    dbf::Table::create(temp / "preporte.dbf", processing::preporteFields());
    dbf::Table t = dbf::Table::open(temp / "preporte.dbf", dbf::exclusive());
    for (const auto& d : days) {
      t.append();
      t.setText("CODIGO", d.code);
      t.setText("DNI", d.dni);
      t.setText("NOMBRE", d.name);
      // Right for the two dates in use, 01/12/2026 being a Tuesday and 02/12/2026 a Wednesday;
      // another day needs its own name.
      t.setText("DIA", d.day % 2 ? "Mar" : "Mie");
      t.setDate("FECHA", *dbf::Date::fromYmd(2026, 12, d.day));
      t.setText("ENTRADA", "08:00");
      // Marks are numbered from 1, so marks[0] goes to MARCA1. Fields beyond the last given mark
      // are not set here.
      for (std::size_t m = 0; m < d.marks.size(); ++m) t.setText("MARCA" + std::to_string(m + 1), d.marks[m]);
      t.setText("EMPRESA", "00001");
      t.setText("GRUPO", "00002");
      t.setText("HORAS", d.horas);
      t.setText("TARDANZA", d.tardanza);
      t.setText("HED25", "00:00");
      t.setText("HED35", "00:00");
      t.setText("HED100", "00:00");
      t.setText("HORASEXTRA", d.extra);
      // The leading blank is there to be checked: the export keeps it, the printout drops it.
      t.setText("OBSERVACI", " Tarde");
    }
  }

  // Two persons over two days, the second with its first day late.
  void twoPersons() {
    // The figures the tests below count on: the first person has 8:00 + 10:00 = 18:00 hours and
    // two hours of overtime on the second day; the second person has 7:50, ten minutes late, and a
    // day whose hours are "**:**", which adds nothing to a total.
    period(
        {{"00000001", "40000001", "PEÑA & <HIJOS>", 1, {"08:00", "13:00", "14:00", "17:00"}, "08:00", "00:00", "00:00"},
         {"00000001", "40000001", "PEÑA & <HIJOS>", 2, {"08:00", "13:00", "14:00", "19:00"}, "10:00", "00:00", "02:00"},
         {"00000002", "40000002", "ROJAS ANA", 1, {"08:10", "12:00", "13:00", "17:00"}, "07:50", "00:10", "00:00"},
         {"00000002", "40000002", "ROJAS ANA", 2, {"07:55", "13:00"}, "**:**", "00:00", "00:00"}});
  }

  // click() runs the button's action before it returns, so a test has to plan the dialogs it
  // expects before calling this.
  static void press(widgets::HeaderBar* bar, const char* caption) {
    bar->button(bar->indexOf(QString::fromUtf8(caption)))->click();
  }

  // Read as bytes, since the exports are Windows-1252 with LF CR line ends and are compared
  // exactly.
  std::string exported(const char* name) const { return platform::readTextFileBytes(exports / name); }

  // The texts of one column of the grid, as it shows them.
  static std::vector<QString> column(const reports::TListIngreso& w, int c) {
    std::vector<QString> out;
    // heldRows() gives the row numbers left by the filter, in sorted order, so the result follows
    // what the grid shows and not the stored order.
    for (const int r : w.omarcacion->heldRows()) out.push_back(widgets::gridText(w.omarcacion->row(r)[c]));
    return out;
  }
};

// The cells of one printed row of a page, by row number.
QStringList printedRow(const widgets::Page& page, int row) {
  QStringList out;
  for (const auto& item : page.items)
    if (item.role == widgets::PageItem::Role::Cell && item.row == row) out.append(item.text);
  return out;
}

TEST_F(EntryWindow, LoadsEveryDayRowIntoASortableGridOfSeventeenColumns) {
  twoPersons();
  reports::TListIngreso w;
  EXPECT_EQ(w.omarcacion->headings().size(), 17);
  EXPECT_EQ(w.omarcacion->headings()[11], QStringLiteral("H/Trab."));
  EXPECT_EQ(w.omarcacion->headings()[13], QStringLiteral("H 35% "));
  EXPECT_EQ(w.statusText(), QStringLiteral("Reporte de Marcas de Ingresos y Salidas"));
  EXPECT_EQ(w.oActivar->text(), QStringLiteral("Activar Filtrado Especial"));
  ASSERT_EQ(w.omarcacion->rows().size(), 4u);
  // A row holds more values than the 17 columns have headings for; the last of the 24, index 23,
  // is the person's code.
  EXPECT_EQ(w.omarcacion->rows()[0].size(), 24);
  EXPECT_EQ(column(w, 1), (std::vector<QString>{"01/12/2026", "02/12/2026", "01/12/2026", "02/12/2026"}));
  EXPECT_EQ(widgets::gridText(w.omarcacion->rows()[3][23]), QStringLiteral("00000002"));

  // A click on the heading sorts; the filter row narrows.
  QTest::mouseClick(w.omarcacion->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(w.omarcacion->horizontalHeader()->sectionViewportPosition(11) + 5, 5));
  // The click fell on section 11, the hours worked. They sort as text, and an asterisk comes
  // before the digits, so "**:**" leads.
  EXPECT_EQ(column(w, 11), (std::vector<QString>{"**:**", "07:50", "08:00", "10:00"}));
  w.oActivar->click();
  EXPECT_TRUE(w.omarcacion->filterRowVisible());
  // Column 3 is the name, so the two rows of ROJAS ANA remain out of four.
  w.omarcacion->setFilterText(3, QStringLiteral("ROJAS"));
  EXPECT_EQ(w.omarcacion->heldRowCount(), 2);
}

TEST_F(EntryWindow, TheIntervalLayoutPrintsTheTimeBetweenMarksAndBothLayoutsTheOvertime) {
  twoPersons();
  reports::TListIngreso w;
  const widgets::ListingRows rows = w.heldRows();
  const widgets::Report two = widgets::makeReport(w.printLayout2(), rows);
  const widgets::Page page2 = two.page(0);
  EXPECT_EQ(page2.texts(widgets::PageItem::Role::Title),
            QStringList{QStringLiteral("REPORTE 2 DIARIO DE MARCACIONES DE ASISTENCIA")});
  EXPECT_EQ(two.jobName(), QStringLiteral("Reporte 2 Diario de Marcaciones de Asistencia "));
  EXPECT_EQ(two.definition().columnGap, 16);
  EXPECT_FALSE(two.definition().font.bold);
  EXPECT_EQ(two.definition().font.points, 8);
  const QStringList headings2 = page2.texts(widgets::PageItem::Role::Heading);
  ASSERT_EQ(headings2.size(), 16);
  EXPECT_EQ(headings2[7], QStringLiteral("Tiempo"));
  EXPECT_EQ(headings2[10], QStringLiteral("Refrig"));
  EXPECT_EQ(headings2[15], QStringLiteral("H. Extr"));
  const QStringList first = printedRow(page2, 0);
  ASSERT_EQ(first.size(), 16);
  // Each interval is the difference of two neighbouring marks: 08:00 to 13:00 is five hours, 13:00
  // to 14:00 the one-hour break, 14:00 to 17:00 three hours.
  EXPECT_EQ(first[7], QStringLiteral("(05:00)"));
  EXPECT_EQ(first[10], QStringLiteral("(01:00)"));
  EXPECT_EQ(first[13], QStringLiteral("(03:00)"));
  // Printed row 1 is the first person's second day, the one with two hours of overtime.
  EXPECT_EQ(printedRow(page2, 1)[15], QStringLiteral("02:00"));

  const widgets::Report one = widgets::makeReport(w.printLayout1(), rows);
  const widgets::Page page1 = one.page(0);
  EXPECT_EQ(one.jobName(), QStringLiteral("Reporte 1 Diario de Marcaciones de Asistencia "));
  const QStringList headings1 = page1.texts(widgets::PageItem::Role::Heading);
  // One heading more than the interval layout: this one ends with the observation, so the overtime
  // keeps index 15 but is no longer last.
  ASSERT_EQ(headings1.size(), 17);
  EXPECT_EQ(headings1[15], QStringLiteral("H. Extr"));
  const QStringList second = printedRow(page1, 1);
  EXPECT_EQ(second[15], QStringLiteral("02:00"));
  EXPECT_EQ(second[1], QStringLiteral("02/12/2026"));
  EXPECT_EQ(second[3].trimmed(), QStringLiteral("PEÑA & <HIJOS>"));
  EXPECT_EQ(second[16], QStringLiteral("Tarde")); // the observation without its blanks
}

TEST_F(EntryWindow, BothExportsWriteTheFilteredRowsInTheGridsOrder) {
  twoPersons();
  reports::TListIngreso w;
  w.oActivar->click();
  // Leaves the first day of each person, two rows of four.
  w.omarcacion->setFilterText(1, QStringLiteral("01/12"));
  w.omarcacion->sortBy(3, Qt::DescendingOrder); // ROJAS first

  const std::string name1 = padded("PEÑA & <HIJOS>", 31); // 30 characters, Ñ counted once
  // The name as exported: Ñ as the single byte D1, the markup characters escaped, and 16 blanks to
  // fill 14 characters up to 30. The blanks are counted before escaping. The literal is split
  // because the A would otherwise be read as part of the hex number.
  const std::string escaped1 = "PE\xD1"
                               "A &amp; &lt;HIJOS&gt;" +
                               std::string(16, ' ');
  const std::string name2 = padded("ROJAS ANA", 30);
  // Ends with the TR tag that starts the heading line, so cells() can follow directly.
  const std::string opening =
      "<FONT SIZE=10> <HTML><BODY><TABLE><TR>Reporte Diario de Marcaciones de Asistencia <TR>" + LE + "<TR>";
  const std::string obs = padded(" Tarde", 25);

  // Planned before the press, because the message appears while the button's action runs. Its text
  // is the full path of the file written.
  scripted.dialogs().expectInformation(QStringLiteral("Proceso finalizado "),
                                       QString::fromStdString((exports / "Listado de marcas de Ingreso.xls").string()));
  press(w.oHeader1, "Exporta/Modo1");
  // ROJAS comes first because of the descending sort, although stored second. The DNI is nine
  // characters wide, so an eight-digit one keeps a blank behind it.
  const std::string layout1 = opening +
                              cells({"Dia", "Fecha", "DNI", "Nombre", "Entrada", "Ingreso", "Salida", "Ingreso",
                                     "Salida", "Empresa", "Grupo", "Total Horas Trabajadas", "Horas al 25 %",
                                     "Horas al 35%", "Horas al 100%", "Total Horas Extras", "Observaciones"}) +
                              cells({"Mar", "01/12/2026", "40000002 ", name2, "08:00", "08:10", "12:00", "13:00",
                                     "17:00", "00001", "00002", "07:50", "00:00", "00:00", "00:00", "00:00", obs}) +
                              cells({"Mar", "01/12/2026", "40000001 ", escaped1, "08:00", "08:00", "13:00", "14:00",
                                     "17:00", "00001", "00002", "08:00", "00:00", "00:00", "00:00", "00:00", obs});
  EXPECT_EQ(exported("Listado de marcas de Ingreso.xls"), layout1);

  scripted.dialogs().expectInformation(
      QStringLiteral("Proceso finalizado "),
      QString::fromStdString((exports / "Listado de marcas de Ingreso con Intervalos.xls").string()));
  press(w.oHeader1, "Exporta/Modo2");
  // The marks on either side of an interval are written around it, so the break's start and end
  // each appear twice. For ROJAS, 08:10 to 12:00 gives (03:50), then (01:00) and (04:00). This
  // layout has no company, group or observation cells.
  const std::string layout2 =
      opening +
      cells({"Dia", "Fecha", "DNI", "Nombre", "Entrada", "Ingreso", "Salida Refrig.", "Tiempro Transcurrido",
             "Salida Refrigerio", "Retorno de Refrigerio", "Tiempo en refrigerio", "Retorno Refrigerio",
             "Salida de Trabajo", "Tiempo Transcurrido", "Total Horas Trabajadas", "Total Horas Extras"}) +
      cells({"Mar", "01/12/2026", "40000002 ", name2, "08:00", "08:10", "12:00", "(03:50)", "12:00", "13:00", "(01:00)",
             "13:00", "17:00", "(04:00)", "07:50", "00:00"}) +
      cells({"Mar", "01/12/2026", "40000001 ", escaped1, "08:00", "08:00", "13:00", "(05:00)", "13:00", "14:00",
             "(01:00)", "14:00", "17:00", "(03:00)", "08:00", "00:00"});
  EXPECT_EQ(exported("Listado de marcas de Ingreso con Intervalos.xls"), layout2);
}

// The grouped printout's footers, page by page.
QStringList footers(const widgets::Report& report) {
  // Goes through the pages in order, so the footers come out in the order of the groups even when
  // they spread over several pages.
  QStringList out;
  for (int p = 0; p < report.pageCount(); ++p) out += report.page(p).texts(widgets::PageItem::Role::GroupFooter);
  return out;
}

TEST_F(EntryWindow, TheGroupedPrintoutEndsEachPersonWithTheTotalsOfItsRows) {
  // Two persons sharing a DNI, two without one, and one without hours.
  period({{"00000001", "40000001", "ANA", 1, {"08:00", "12:00"}, "04:00", "00:05", "00:00"},
          {"00000001", "40000001", "ANA", 2, {"08:00", "13:30"}, "05:30", "00:10", "00:00"},
          {"00000002", "40000001", "LUIS", 1, {"08:00", "10:00"}, "02:00", "00:00", "00:00"},
          {"00000003", "", "EVA", 1, {"08:00", "09:15"}, "01:15", "01:00", "00:00"},
          {"00000004", "", "RAUL", 1, {"08:00", "09:00"}, "01:00", "00:20", "00:00"},
          {"00000005", "40000005", "SOL", 1, {}, "00:00", "00:30", "00:00"}});
  reports::TListIngreso w;
  const auto rows = w.specialRows();
  ASSERT_TRUE(rows);
  widgets::ListingRows printed;
  // The listing holds pointers into rows, so rows must stay alive and unchanged for as long as the
  // report is used.
  for (const auto& r : *rows) printed.push_back(&r);
  const widgets::Report report = widgets::makeReport(reports::TListIngreso::specialLayout(), printed);
  EXPECT_TRUE(report.definition().ruleAboveHeadings);
  EXPECT_FALSE(report.definition().picture);
  EXPECT_EQ(report.jobName(), QStringLiteral("Reporte 3 Diario de Marcaciones de Asistencia "));
  const widgets::Page page = report.page(0);
  EXPECT_EQ(page.texts(widgets::PageItem::Role::Title),
            QStringList{QStringLiteral("REPORTE 3 DIARIO DE MARCACIONES DE ASISTENCIA")});
  EXPECT_EQ(page.count(widgets::PageItem::Role::Picture), 0);
  EXPECT_EQ(page.texts(widgets::PageItem::Role::Heading).size(), 16);
  // Builds the expected footer with the DNI padded to 9 and the name to 30. totals is the text
  // from the hours on, because a person without hours has no lateness part.
  const auto footer = [](const char* dni, const char* name, const char* totals) {
    return QString::fromStdString("RESUMEN DNI : " + padded(dni, 9) + "  / NOMBRE :" + padded(name, 30) +
                                  "/   Total Horas : " + totals);
  };
  // ANA's two days give 4:00 + 5:30 = 9:30 and 5 + 10 = 15 minutes late. LUIS has the same DNI and
  // still gets a footer of his own, as do EVA and RAUL, who have none, so groups do not follow the
  // DNI. SOL's hours are zero: the total is blank and her 30 minutes late are not shown.
  EXPECT_EQ(footers(report),
            (QStringList{footer("40000001", "ANA", "  9:30   / Tardanzas : 00:15"),
                         footer("40000001", "LUIS", "  2:00   / Tardanzas : 00:00"),
                         footer("", "EVA", "  1:15   / Tardanzas : 01:00"),
                         footer("", "RAUL", "  1:00   / Tardanzas : 00:20"), footer("40000005", "SOL", "   :  ")}));
}

TEST_F(EntryWindow, WithAFilterOnTheGroupedPrintoutPrintsEveryRecordAndTotalsWhatItPrints) {
  twoPersons();
  reports::TListIngreso w;
  w.oActivar->click();
  // The filter and the sort change what the grid holds; the checks below show that neither reaches
  // specialRows().
  w.omarcacion->setFilterText(1, QStringLiteral("02/12"));
  w.omarcacion->sortBy(3, Qt::DescendingOrder);
  ASSERT_EQ(w.omarcacion->heldRowCount(), 2);

  const auto rows = w.specialRows();
  ASSERT_TRUE(rows);
  widgets::ListingRows printed;
  for (const auto& r : *rows) printed.push_back(&r);
  const widgets::Report report = widgets::makeReport(reports::TListIngreso::specialLayout(), printed);
  // The checks below read page 0 only, so all records have to be on it.
  ASSERT_EQ(report.pageCount(), 1);
  const widgets::Page page = report.page(0);
  // Every record, in stored order, whatever the grid holds.
  EXPECT_EQ(page.rows(), (std::vector<int>{0, 1, 2, 3}));
  // The totals are worked out again from the printed cells and compared with known figures, which
  // ties the footers to the rows actually on the page.
  std::map<int, long long> minutes; // per group, of the printed rows' hours
  int group = 0;
  for (const int r : page.rows()) {
    const QString horas = printedRow(page, r)[10];
    // The text is HH:MM, so two characters from either end give hours and minutes. A "**:**" day
    // is left out of the sum.
    if (horas != QStringLiteral("**:**")) minutes[group] += horas.left(2).toInt() * 60 + horas.right(2).toInt();
    // Rows 0 and 1 are the first person's, so the group changes after row 1.
    if (r == 1) ++group;
  }
  EXPECT_EQ(minutes[0], 18 * 60);
  // The second person's other day has no usable hours, which leaves 7:50 alone.
  EXPECT_EQ(minutes[1], 7 * 60 + 50);
  const QStringList f = footers(report);
  ASSERT_EQ(f.size(), 2);
  EXPECT_TRUE(f[0].endsWith(QStringLiteral(" 18:00   / Tardanzas : 00:00"))) << f[0].toStdString();
  EXPECT_TRUE(f[1].endsWith(QStringLiteral("  7:50   / Tardanzas : 00:10"))) << f[1].toStdString();
}

TEST_F(EntryWindow, EspecialShowsTheGroupedPrintoutInThePreview) {
  twoPersons();
  reports::TListIngreso w;
  // Has to come before the press, since the preview opens during the click.
  scripted.dialogs().expectPreview();
  press(w.oHeader1, "Especial");
  // An assertion and not an expectation, because back() on an empty list is undefined.
  ASSERT_FALSE(scripted.dialogs().shown().empty());
  const auto& shown = scripted.dialogs().shown().back();
  EXPECT_EQ(shown.title, QStringLiteral("Reporte 3 Diario de Marcaciones de Asistencia "));
  ASSERT_EQ(shown.pages.size(), 1u);
  // simplified() reduces each run of blanks to one, on the expected side too, so this compares the
  // wording and figures; the exact padding is covered by the footer test above.
  QStringList summaries;
  for (const QString& line : shown.pages[0])
    if (line.startsWith(QStringLiteral("RESUMEN DNI : "))) summaries.append(line.simplified());
  EXPECT_EQ(summaries, (QStringList{QStringLiteral("RESUMEN DNI : 40000001 / NOMBRE :PEÑA & <HIJOS> /   Total "
                                                   "Horas : 18:00 / Tardanzas : 00:00")
                                        .simplified(),
                                    QStringLiteral("RESUMEN DNI : 40000002 / NOMBRE :ROJAS ANA / Total Horas : "
                                                   "7:50 / Tardanzas : 00:10")}));
}

TEST_F(EntryWindow, WithoutAProcessedPeriodTheGridIsEmptyAndEspecialPrintsNothing) {
  // No period was written, so there is no preporte.dbf, and the window has to open with an empty
  // grid all the same.
  reports::TListIngreso w;
  EXPECT_TRUE(w.omarcacion->rows().empty());
  press(w.oHeader1, "Especial"); // no preview: the script plans none
  // No rows object at all, as opposed to an empty one, which the other tests rule out before they
  // dereference it.
  EXPECT_FALSE(w.specialRows());
  EXPECT_TRUE(scripted.dialogs().shown().empty());
}

} // namespace
