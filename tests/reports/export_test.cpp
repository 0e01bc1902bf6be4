/*
 * Builds small spreadsheet listings and compares what bytes() returns with expected text written
 * out in full, line ends included. A listing starts from linesForm(), which puts each opening tag
 * on a line of its own, or from runForm(), which runs them together with a title. headings() and
 * row() then chain onto it, and bytes() gives the whole text. Further cases cover texts placed
 * inside the opening, a listing without rows, text that has no Windows-1252 form, and the escaping
 * of cell texts.
 */
#include "reports/export.h"

#include "dbf/error.h"

#include <gtest/gtest.h>

#include <string>

using reports::SpreadsheetExport;

namespace {

// LF comes before CR here. The pair is two bytes long, and the line loop further down relies on
// that when it steps past a line end.
constexpr const char* LE = "\n\r";
// Twenty characters long; the loop that counts openers steps by that number, so a change here has
// to be carried there.
constexpr const char* TH = "<TH><p align=\"left\">";

std::string cat(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out;
}

} // namespace

// The example the format is known by: two columns, one row.
TEST(SpreadsheetExport, LinesFormAsTheKnownExample) {
  auto e = SpreadsheetExport::linesForm();
  e.headings({"Dia", "Fecha"}).row({"Lun", "01/03/2011"});
  // The heading line starts with a TR tag and the data line does not, while both end with one
  // spare cell opener and a TR tag.
  const std::string expected = cat({"<FONT SIZE=10>", LE, "<HTML>", LE, "<BODY>", LE, "<TABLE>", LE,  //
                                    "<TR>", TH, "Dia", TH, "Fecha", TH, "<TR>", LE,                     //
                                    TH, "Lun", TH, "01/03/2011", TH, "<TR>", LE});
  EXPECT_EQ(e.bytes(), expected);
}

// Golden bytes: accented names in Windows-1252, a name holding '<' and '&',
// the run form's title row, blanks of fixed-width texts kept.
TEST(SpreadsheetExport, GoldenBytesOfASmallListingWithAccentsAndMarkup) {
  auto e = SpreadsheetExport::runForm("Reporte de Incidencias en el Personal ");
  e.headings({"Dia", "Fecha", "Nombre", "Incidencia"});
  // A hex escape takes in every hex digit that follows it, so the literals are split before "EZ";
  // unsplit, the E would become part of the number.
  e.row({"LUN", "07/03/2011", "NU\xC3\x91" "EZ IB\xC3\x81\xC3\x91" "EZ, Jos\xC3\xA9  ", "Lleg\xC3\xB3 tarde"});
  e.row({"MAR", "08/03/2011", "L\xC3\xB3pez & Hijos <Ca\xC3\xB1" "ete>", "a < b > c & d"});
  e.row({"MIE", "", "", ""});

  // Each two-byte UTF-8 letter comes out as one byte, C3 91 as D1 for instance. The empty texts of
  // the last row still get their openers, so that line has five like the others.
  const std::string golden =
      "<FONT SIZE=10> <HTML><BODY><TABLE><TR>Reporte de Incidencias en el Personal <TR>\n\r"
      "<TR><TH><p align=\"left\">Dia<TH><p align=\"left\">Fecha<TH><p align=\"left\">Nombre"
      "<TH><p align=\"left\">Incidencia<TH><p align=\"left\"><TR>\n\r"
      "<TH><p align=\"left\">LUN<TH><p align=\"left\">07/03/2011<TH><p align=\"left\">NU\xD1" "EZ IB\xC1\xD1" "EZ, Jos\xE9  "
      "<TH><p align=\"left\">Lleg\xF3 tarde<TH><p align=\"left\"><TR>\n\r"
      "<TH><p align=\"left\">MAR<TH><p align=\"left\">08/03/2011<TH><p align=\"left\">L\xF3pez &amp; Hijos &lt;Ca\xF1" "ete&gt;"
      "<TH><p align=\"left\">a &lt; b &gt; c &amp; d<TH><p align=\"left\"><TR>\n\r"
      "<TH><p align=\"left\">MIE<TH><p align=\"left\"><TH><p align=\"left\"><TH><p align=\"left\">"
      "<TH><p align=\"left\"><TR>\n\r";
  EXPECT_EQ(e.bytes(), golden);
  // No tag is ever closed.
  EXPECT_EQ(e.bytes().find("</"), std::string::npos);
}

TEST(SpreadsheetExport, EveryLineHasOneMoreCellOpenerThanColumns) {
  auto e = SpreadsheetExport::linesForm();
  e.headings({"a", "b", "c"}).row({"1", "2", "3"}).row({"4", "5", "6"});
  const std::string bytes = e.bytes();
  std::size_t start = 0;
  int tableLines = 0;
  // After the last pass start lies just behind the final line end, which is what lets the closing
  // check compare it with the size.
  for (std::size_t end; (end = bytes.find(LE, start)) != std::string::npos; start = end + 2) {
    const std::string line = bytes.substr(start, end - start);
    if (line.find("<TR>") == std::string::npos) continue; // the opening
    std::size_t openers = 0;
    for (std::size_t at = 0; (at = line.find(TH, at)) != std::string::npos; at += 20) ++openers;
    // Three columns and the spare opener make four, on the heading line as on the rows.
    EXPECT_EQ(openers, 4u) << line;
    ++tableLines;
  }
  EXPECT_EQ(tableLines, 3);
  EXPECT_EQ(start, bytes.size()); // the text ends with LF CR
}

TEST(SpreadsheetExport, CondensedAndPayrollVariants) {
  auto full = SpreadsheetExport::linesForm("8");
  full.tableText("Reporte Condensado entre el 01/03/2011 al 31/03/2011").headings({"Codigo"}).row({"00000001"});
  EXPECT_EQ(full.bytes(), cat({"<FONT SIZE=8>", LE, "<HTML>", LE, "<BODY>", LE,
                               "<TABLE>Reporte Condensado entre el 01/03/2011 al 31/03/2011", LE,  //
                               "<TR>", TH, "Codigo", TH, "<TR>", LE, TH, "00000001", TH, "<TR>", LE}));

  auto payroll = SpreadsheetExport::linesForm("8");
  // bodyText() lands right behind the BODY tag, on its line. withoutClosingCell() drops the spare
  // opener from the heading line as well as from the row.
  payroll.bodyText("Periodo").withoutClosingCell().headings({"DNI", "Nombre"}).row({"12345678", "Ana"});
  EXPECT_EQ(payroll.bytes(), cat({"<FONT SIZE=8>", LE, "<HTML>", LE, "<BODY>Periodo", LE, "<TABLE>", LE,  //
                                  "<TR>", TH, "DNI", TH, "Nombre", "<TR>", LE,                            //
                                  TH, "12345678", TH, "Ana", "<TR>", LE}));
}

TEST(SpreadsheetExport, AnEmptyListingHoldsTheOpeningAndTheHeadings) {
  auto run = SpreadsheetExport::runForm("Titulo ");
  run.headings({"Dia"});
  EXPECT_EQ(run.bytes(), cat({"<FONT SIZE=10> <HTML><BODY><TABLE><TR>Titulo <TR>", LE, "<TR>", TH, "Dia", TH, "<TR>", LE}));
  // Without even a heading line, the opening alone.
  EXPECT_EQ(SpreadsheetExport::linesForm().bytes(),
            cat({"<FONT SIZE=10>", LE, "<HTML>", LE, "<BODY>", LE, "<TABLE>", LE}));
}

TEST(SpreadsheetExport, TextWithoutAWindows1252FormIsRefusedNotMangled) {
  auto e = SpreadsheetExport::linesForm();
  // The row is added outside the try, so row() has to accept the text; the refusal is expected
  // from bytes().
  e.headings({"Nombre"}).row({"\xE4\xB8\xAD"}); // a CJK character
  try {
    (void)e.bytes();
    FAIL() << "the export was built";
  } catch (const dbf::Error& error) {
    EXPECT_EQ(error.kind(), dbf::ErrorKind::InvalidValue);
  }
}

TEST(EscapeCell, OnlyTheThreeMarkupCharactersChange) {
  // The ampersand of an entity already in the text is escaped as well, so the entity is shown as
  // typed.
  EXPECT_EQ(reports::escapeCell("<TR>&nbsp;\"'x"), "&lt;TR&gt;&amp;nbsp;\"'x");
  EXPECT_EQ(reports::escapeCell("  07:58  "), "  07:58  ");
}
