/*
 * Drives a small listing window from button press to result and checks what reaches the export
 * file, the print preview, a PDF and the message boxes. TListPrueba fills its grid when it is
 * made, and its header buttons call methods that hand a print or export layout to the code
 * inherited from ListingWindow. A test scripts the dialog it expects before pressing a button,
 * because the dialog comes up while the press is still running. Expected export bytes are put
 * together from kOpening and dataLine, and the grid's sort and filter decide which rows follow the
 * headings.
 */
#include "reports/windows/listing.h"

#include "platform/textfile.h"
#include "support/run.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

using reports::ExportLayout;
using reports::ListingWindow;
using widgets::PrintLayout;
using widgets::GridRow;

namespace {

// A listing as the listing windows build theirs: loaded when it is made,
// header buttons bound to its methods by name, a filter box, a status text.
class TListPrueba final : public ListingWindow {
  Q_OBJECT

public:
  // The form has to exist before the rows are loaded, since fcargar writes into the grid that
  // buildFrame has given its headings.
  TListPrueba() {
    CreateForm();
    fcargar();
  }

  // The methods are given as strings, so the compiler does not notice when one is renamed. Keep
  // these names and the Q_INVOKABLE methods below in step.
  void CreateForm() {
    buildFrame({"Dia", "Fecha", "DNI", "Nombres", "Atraso"}, QStringLiteral("Activar Filtrado Especial"), "fcambiar",
               QStringLiteral("Listado  de Tardanzas "), true);
    addHeaderButton(QStringLiteral("Imprimir"), "fimprimir");
    addHeaderButton(QStringLiteral("Exportar"), "fexportar");
    addHeaderButton(QStringLiteral("Salir"), "fsalir");
  }

  void fcargar() {
    // Each row holds six cells under five headings, so the last one has no heading in the grid.
    // The dates are real QDate values and stand out of order (7, 1 and 2 March), which gives a
    // sort by date something to change.
    grid()->setRows({
        {"Lun", QDate(2011, 3, 7), "40506070 ", "NÚÑEZ IBÁÑEZ JOSÉ", "00:12", "oculto 1"},
        {"Mar", QDate(2011, 3, 1), "10203040 ", "López & Hijos <Cañete>", "00:03", "oculto 2"},
        {"Mie", QDate(2011, 3, 2), "30405060 ", "PEÑA ROJAS ANA", "01:05", "oculto 3"},
    });
  }

  // Elements count from 1 here, so element 6 is the "oculto" cell, which the printout does show.
  // The width of 8 on element 3 drops the trailing blank of a DNI: "40506070 " prints as
  // "40506070".
  PrintLayout printLayout() const {
    PrintLayout p;
    p.title = QStringLiteral("REPORTE DE TARDANZAS REGISTRADAS");
    p.font = {QStringLiteral("Arial"), 8, true};
    p.rules = widgets::ReportRules::All;
    p.columns = {widgets::elementColumn("Dia", 1), widgets::elementColumn("Fecha ", 2),
                 widgets::elementColumn("DNI", 3, 8), widgets::elementColumn("Nombre", 4),
                 widgets::elementColumn("Tardanza", 5), widgets::elementColumn("Nota", 6)};
    return p;
  }

  ExportLayout exportLayout() const {
    ExportLayout e;
    e.headings = {"Dia", "Fecha", "DNI", "Nombre", "Tardanza"};
    // Elements 1 to 5 leave the sixth cell out of the file. The headings are matched to them by
    // position alone, so a change to the range needs the same change in the list above.
    e.cells = reports::elementCells(1, 5);
    return e;
  }

  // Q_INVOKABLE puts the method into Qt's meta-object, where a call by name can find it; a plain
  // member function would not be found.
  Q_INVOKABLE void fimprimir() {
    const widgets::MethodTrace trace;
    printListing(printLayout());
  }
  Q_INVOKABLE void fexportar() {
    const widgets::MethodTrace trace;
    exportListing(QStringLiteral("Listado de tardanzas.xls"), exportLayout());
  }
  Q_INVOKABLE void fsalir() {
    const widgets::MethodTrace trace;
    close();
  }
  Q_INVOKABLE void fcambiar() {
    const widgets::MethodTrace trace;
    followFilterBox();
  }
};

// Goes by the caption, so a test takes the same path through the name-bound methods as a user's
// click.
void press(ListingWindow& w, const QString& caption) { testsupport::press(w.header(), caption); }

class Listing : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;
  // Built from dir, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  std::filesystem::path exportDir = dir.cRoot() / "velmora" / "export";

  // The bytes come back without the end-of-file byte that closes the file on disk, so expected
  // texts leave it out.
  std::string exported() { return platform::readTextFileBytes(exportDir / "Listado de tardanzas.xls"); }
};

constexpr const char* kTH = "<TH><p align=\"left\">";

// Each cell is opened by kTH and never closed, and one more kTH stands before the row tag. The
// cells "a" and "b" give kTH a kTH b kTH <TR>, ended by line feed then carriage return, in that
// order.
std::string dataLine(std::initializer_list<std::string> cells) {
  std::string line;
  for (const auto& c : cells) line += kTH + c;
  return line + kTH + "<TR>\n\r";
}

// The heading line has the shape of a data line but with a <TR> in front, so dataLine alone cannot
// make it.
const std::string kOpening = std::string("<FONT SIZE=10>\n\r<HTML>\n\r<BODY>\n\r<TABLE>\n\r") + "<TR>" + kTH + "Dia" +
                             kTH + "Fecha" + kTH + "DNI" + kTH + "Nombre" + kTH + "Tardanza" + kTH + "<TR>\n\r";

} // namespace

TEST_F(Listing, ExportWritesTheGridRowsIntoTheExportFolderAndNamesTheFile) {
  TListPrueba w;
  ASSERT_FALSE(std::filesystem::exists(exportDir)); // made when first needed
  const QString path = QString::fromStdString((exportDir / "Listado de tardanzas.xls").string());
  // The first argument is the message's text and the second its title: the finished export carries
  // the full path as its title.
  scripted.dialogs().expectInformation("Proceso finalizado ", path);
  press(w, "Exportar");

  const std::string bytes = platform::readTextFileBytes(exportDir / "Listado de tardanzas.xls");
  // Accented letters are single bytes in the file, such as D1 for Ñ. The literals are split after
  // some escapes because a hex escape takes in every hex digit that follows: "\xD1EZ" would
  // swallow the E.
  const std::string expected = kOpening +                                                          //
                               dataLine({"Lun", "07/03/2011", "40506070 ", "N\xDA\xD1" "EZ IB\xC1\xD1" "EZ JOS\xC9", "00:12"}) +
                               dataLine({"Mar", "01/03/2011", "10203040 ", "L\xF3pez &amp; Hijos &lt;Ca\xF1" "ete&gt;", "00:03"}) +
                               dataLine({"Mie", "02/03/2011", "30405060 ", "PE\xD1" "A ROJAS ANA", "01:05"});
  EXPECT_EQ(bytes, expected);
  // On disk, one end-of-file byte after the text.
  std::ifstream raw(exportDir / "Listado de tardanzas.xls", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, expected + "\x1A");
}

TEST_F(Listing, SortAndFilterDecideWhatIsExportedAndInWhatOrder) {
  TListPrueba w;
  // Grid columns count from 0, unlike the elements of the layouts, so the date is column 1 here
  // and element 2 there.
  w.grid()->sortBy(1, Qt::AscendingOrder); // by date
  scripted.dialogs().expectInformation("Proceso finalizado ");
  press(w, "Exportar");
  EXPECT_EQ(exported(), kOpening + dataLine({"Mar", "01/03/2011", "10203040 ", "L\xF3pez &amp; Hijos &lt;Ca\xF1" "ete&gt;", "00:03"}) +
                            dataLine({"Mie", "02/03/2011", "30405060 ", "PE\xD1" "A ROJAS ANA", "01:05"}) +
                            dataLine({"Lun", "07/03/2011", "40506070 ", "N\xDA\xD1" "EZ IB\xC1\xD1" "EZ JOS\xC9", "00:12"}));

  // The filter box shows the filter row; a text in it narrows the rows.
  w.filterBox()->click();
  ASSERT_TRUE(w.grid()->filterRowVisible());
  // Matching ignores case: the small ñ is found in "NÚÑEZ", "Cañete" and "PEÑA" alike, so all
  // three rows stay.
  w.grid()->filterEditor(3)->setText(QStringLiteral("ñ"));
  scripted.dialogs().expectInformation("Proceso finalizado ");
  press(w, "Exportar");
  EXPECT_EQ(exported(), kOpening + dataLine({"Mar", "01/03/2011", "10203040 ", "L\xF3pez &amp; Hijos &lt;Ca\xF1" "ete&gt;", "00:03"}) +
                            dataLine({"Mie", "02/03/2011", "30405060 ", "PE\xD1" "A ROJAS ANA", "01:05"}) +
                            dataLine({"Lun", "07/03/2011", "40506070 ", "N\xDA\xD1" "EZ IB\xC1\xD1" "EZ JOS\xC9", "00:12"}));
  w.grid()->filterEditor(3)->setText(QStringLiteral("peña"));
  scripted.dialogs().expectInformation("Proceso finalizado ");
  press(w, "Exportar");
  EXPECT_EQ(exported(), kOpening + dataLine({"Mie", "02/03/2011", "30405060 ", "PE\xD1" "A ROJAS ANA", "01:05"}));

  // Nothing left: the opening and the headings.
  w.grid()->filterEditor(3)->setText(QStringLiteral("nadie"));
  scripted.dialogs().expectInformation("Proceso finalizado ");
  press(w, "Exportar");
  EXPECT_EQ(exported(), kOpening);

  // Unticking the box shows every row again, in the sorted order.
  w.filterBox()->click();
  // The editor still holds "nadie", so three held rows show that its text stops counting once the
  // box is unticked.
  EXPECT_EQ(w.grid()->heldRowCount(), 3);
}

TEST_F(Listing, SortAndFilterDecideWhatIsPrintedAndInWhatOrder) {
  TListPrueba w;
  // DNI descending gives Lun, Mie, Mar; the filter on the day then drops Lun, which leaves Mie
  // before Mar.
  w.grid()->sortBy(2, Qt::DescendingOrder); // by DNI
  w.filterBox()->click();
  w.grid()->filterEditor(0)->setText(QStringLiteral("m")); // "Mar", "Mie"
  scripted.dialogs().expectPreview();
  press(w, "Imprimir");
  ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
  const auto& pages = scripted.dialogs().shown()[0].pages;
  ASSERT_EQ(pages.size(), 1u);
  // The two blanks after "Fecha" are the heading's own trailing blank and the separator. The time
  // is a literal, so the test depends on a fixed clock.
  EXPECT_EQ(pages[0], (QStringList{"02/03/2026 08:30:00", "REPORTE DE TARDANZAS REGISTRADAS",
                                   "Dia Fecha  DNI Nombre Tardanza Nota",
                                   "Mie 02/03/2011 30405060 PEÑA ROJAS ANA 01:05 oculto 3",
                                   "Mar 01/03/2011 10203040 López & Hijos <Cañete> 00:03 oculto 2", "Page: 1"}));
}

TEST_F(Listing, APrintoutReachesPaperAsTheGridHoldsIt) {
  TListPrueba w;
  w.grid()->sortBy(3, Qt::AscendingOrder); // by name
  const auto pdf = dir / "tardanzas.pdf";
  scripted.dialogs().expectPreview(QString::fromStdString(pdf.string()));
  press(w, "Imprimir");
  // Needs the pdftotext program on the machine; the text is read back from the PDF itself rather
  // than from the preview's pages.
  const auto text = testsupport::run({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const QString out = QString::fromStdString(text.out);
  EXPECT_TRUE(out.contains("02/03/2026 08:30:00")) << text.out;
  EXPECT_TRUE(out.contains("REPORTE DE TARDANZAS REGISTRADAS"));
  EXPECT_TRUE(out.contains("Page: 1"));
  const auto lopez = out.indexOf(QStringLiteral("López & Hijos <Cañete>"));
  const auto nunez = out.indexOf(QStringLiteral("NÚÑEZ IBÁÑEZ JOSÉ"));
  const auto pena = out.indexOf(QStringLiteral("PEÑA ROJAS ANA"));
  // indexOf gives -1 for a missing text. With the first name known to be found, the two rising
  // comparisons also prove that the others are there.
  ASSERT_GE(lopez, 0);
  EXPECT_LT(lopez, nunez);
  EXPECT_LT(nunez, pena);
}

// A write that fails says so and never reports success.
TEST_F(Listing, AnExportThatCannotBeWrittenShowsAnAvisoAndNoCompletion) {
  TListPrueba w;
  // A file where the export folder should be: the folder cannot be made.
  std::filesystem::create_directories(dir.cRoot() / "velmora");
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // export starts.
  std::ofstream(dir.cRoot() / "velmora" / "export") << "x";
  scripted.dialogs().expectInformation("No se pudo grabar", "Aviso ");
  press(w, "Exportar");
  ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
  // The message names the folder that could not be made, not the export file.
  EXPECT_TRUE(scripted.dialogs().shown()[0].text.contains(QString::fromStdString((dir.cRoot() / "velmora" / "export").string())))
      << scripted.dialogs().shown()[0].text.toStdString();
}

TEST_F(Listing, AnExportFileThatCannotBeReplacedShowsAnAvisoNamingIt) {
  TListPrueba w;
  std::filesystem::create_directories(exportDir / "Listado de tardanzas.xls"); // a folder in the file's place
  const QString path = QString::fromStdString((exportDir / "Listado de tardanzas.xls").string());
  scripted.dialogs().expectInformation(path, "Aviso ");
  press(w, "Exportar");
}

TEST_F(Listing, TheCompletionMessageCanBeTheListingsOwn) {
  TListPrueba w;
  for (const auto kind : {platform::MessageKind::Information, platform::MessageKind::Plain}) {
    scripted.dialogs().expectMessage(kind, "Proceso Realizado ", "Listado de Tardanzas .xls");
    // Calls exportListing directly to pass a completion text, title and kind of its own. The
    // second round writes over the file left by the first, and the result gives the path written
    // even though the title names another file.
    const auto written =
        w.exportListing(QStringLiteral("Listado de tardanzas.xls"), w.exportLayout(),
                        {QStringLiteral("Proceso Realizado "), QStringLiteral("Listado de Tardanzas .xls"), kind});
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, exportDir / "Listado de tardanzas.xls");
  }
}

TEST_F(Listing, TheFrameHoldsItsControls) {
  TListPrueba w;
  EXPECT_EQ(w.filterBox()->text(), "Activar Filtrado Especial");
  EXPECT_EQ(w.statusText(), "Listado  de Tardanzas ");
  EXPECT_EQ(w.header()->count(), 3);
  // The grid's own headings: the last two are "Nombre" and "Tardanza" in the printout and the
  // export, so the three lists are kept separately.
  EXPECT_EQ(w.grid()->headings(), (QStringList{"Dia", "Fecha", "DNI", "Nombres", "Atraso"}));
  EXPECT_EQ(w.grid()->heldRowCount(), 3);
  EXPECT_TRUE(w.grid()->sortable());
}

#include "listing_test.moc"
