/*
 * Lays out listings from a ReportDefinition and checks the resulting pages as data: texts by role,
 * positions, rows, rules and page counts. Some tests go further and paint a page into an image or
 * write a PDF and read its text back. people() supplies the basic definition, which tests alter
 * before building a Report with a row count and a fixed print time. The last test does the same
 * for a PageDocument, whose pages are filled item by item.
 */
#include "widgets/report.h"

#include "platform/scripted.h"
#include "support/run.h"
#include "support/tempdir.h"

#include <QImage>
#include <QPainter>

#include <numeric>

#include <gtest/gtest.h>

using widgets::Page;
using widgets::PageItem;
using widgets::Report;
using widgets::ReportRules;
using widgets::ReportDefinition;
using Role = PageItem::Role;

namespace {

// Fixed so that the date line is known. The single-digit month, hour, minute and second also show
// that leading zeros are printed.
const QDateTime kPrinted(QDate(2011, 3, 7), QTime(9, 5, 3));

// A listing of people: a number, a name and a date column.
ReportDefinition people() {
  ReportDefinition definition;
  definition.title = QStringLiteral("REPORTE DE TARDANZAS REGISTRADAS");
  definition.font = {QStringLiteral("Arial"), 8, true};
  // Each column computes its text from a row index that starts at 0, so row 0 prints as number 1.
  // The date is 1 March plus r % 31 days, which never leaves March: row 31 starts again at the
  // 1st.
  definition.columns = {
      {QStringLiteral("Nro"), [](int r) { return QString::number(r + 1).rightJustified(3); }, Qt::AlignRight},
      {QStringLiteral("Nombre"), [](int r) { return QStringLiteral("Persona %1").arg(r + 1); }, Qt::AlignLeft},
      {QStringLiteral("Fecha "), [](int r) { return QDate(2011, 3, 1).addDays(r % 31).toString("dd/MM/yyyy"); },
       Qt::AlignLeft},
  };
  return definition;
}

// Returns the first item with the role and does not check that it is the only one. The reference
// points into page.items, so the page must outlive it. A missing role throws, which makes the test
// fail instead of comparing nothing.
const PageItem& only(const Page& page, Role role) {
  for (const auto& item : page.items)
    if (item.role == role) return item;
  throw std::runtime_error("no such item");
}

} // namespace

TEST(Report, EveryPageHasTheDateLineTheTitleTheHeadingsAndItsNumber) {
  const Report report(people(), 150, kPrinted);
  ASSERT_GT(report.linesPerPage(), 10);
  // Division rounded up: with 40 lines a page, 150 rows would give 189 / 40 = 4 pages. It is
  // computed because the lines that fit depend on the font's measurements.
  const int pages = (150 + report.linesPerPage() - 1) / report.linesPerPage();
  ASSERT_GE(pages, 2);
  EXPECT_EQ(report.pageCount(), pages);

  std::vector<int> printed;
  for (int i = 0; i < report.pageCount(); ++i) {
    const Page page = report.page(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(page.texts(Role::Header), QStringList{"07/03/2011 09:05:03"});
    EXPECT_EQ(page.texts(Role::Title), QStringList{"REPORTE DE TARDANZAS REGISTRADAS"});
    EXPECT_EQ(page.texts(Role::Heading), (QStringList{"Nro", "Nombre", "Fecha "}));
    EXPECT_EQ(page.texts(Role::Footer), QStringList{QStringLiteral("Page: %1").arg(i + 1)});
    // Gathers the rows of all pages in print order, to be compared as one sequence after the loop.
    for (int r : page.rows()) printed.push_back(r);

    // Top to bottom: the date line, the title, the headings, the rows, the
    // page number.
    const auto& header = only(page, Role::Header);
    const auto& title = only(page, Role::Title);
    const auto& heading = only(page, Role::Heading);
    const auto& footer = only(page, Role::Footer);
    EXPECT_LT(header.rect.top(), title.rect.top());
    // The added 1 allows the title's rectangle to touch that of the headings.
    EXPECT_LT(title.rect.bottom(), heading.rect.top() + 1);
    for (const auto& item : page.items) {
      if (item.role != Role::Cell) continue;
      EXPECT_GT(item.rect.top(), heading.rect.bottom());
      EXPECT_LT(item.rect.bottom(), footer.rect.top());
    }
    // The date line at the left, the title centred, the number at the right.
    EXPECT_EQ(header.alignment, Qt::AlignLeft);
    EXPECT_EQ(title.alignment, Qt::AlignHCenter);
    EXPECT_NEAR(title.rect.center().x(), page.size.width() / 2, 0.5);
    EXPECT_EQ(footer.alignment, Qt::AlignRight);
  }
  // Every row once, in order, pages full but the last.
  std::vector<int> expected(150);
  // The numbers 0 to 149. Equality with the printed rows shows that none is lost, repeated or
  // moved at a page break.
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(static_cast<int>(report.page(0).rows().size()), report.linesPerPage());
  EXPECT_EQ(report.page(1).texts(Role::Footer), QStringList{"Page: 2"});
}

TEST(Report, ColumnsStandSideBySideEachAsWideAsItsWidestText) {
  ReportDefinition definition = people();
  // Only the second row holds the long name, so the width cannot be right if just the first row or
  // the heading is measured.
  definition.columns[1].value = [](int r) { return r == 1 ? QStringLiteral("MARIA DEL CARMEN NUÑEZ IBAÑEZ") : QStringLiteral("ANA"); };
  const Report report(definition, 3, kPrinted);
  const Page page = report.page(0);
  ASSERT_EQ(report.columnLefts().size(), 3u);
  EXPECT_LT(report.columnLefts()[0], report.columnLefts()[1]);
  EXPECT_LT(report.columnLefts()[1], report.columnLefts()[2]);
  const QFontMetricsF fm(widgets::reportQFont(definition.font));
  EXPECT_GE(report.columnWidths()[1], fm.horizontalAdvance(QStringLiteral("MARIA DEL CARMEN NUÑEZ IBAÑEZ")));
  EXPECT_EQ(page.lines().at(3), QStringLiteral("  1 ANA 01/03/2011"));
  EXPECT_EQ(page.lines().at(4), QStringLiteral("  2 MARIA DEL CARMEN NUÑEZ IBAÑEZ 02/03/2011"));
  // A column gap widens every column by as much.
  definition.columnGap = 16;
  const Report gapped(definition, 3, kPrinted);
  EXPECT_NEAR(gapped.columnWidths()[0] - report.columnWidths()[0], 16, 0.01);
}

TEST(Report, AnEmptyListingPrintsOnePageWithoutRows) {
  const Report report(people(), 0, kPrinted);
  // Rounding up zero rows would give no page at all; a listing without rows still has one, with
  // its headings and number.
  EXPECT_EQ(report.pageCount(), 1);
  const Page page = report.page(0);
  EXPECT_TRUE(page.rows().empty());
  EXPECT_EQ(page.texts(Role::Heading).size(), 3);
  EXPECT_EQ(page.texts(Role::Footer), QStringList{"Page: 1"});
}

TEST(Report, RulesAsTheListingAsks) {
  struct Case {
    ReportRules rules;
    bool above;
    int expected; // rules on a page of 4 rows and 3 columns
  };
  // The double rule under the headings always; all rules add one under each
  // row and four verticals; vertical rules only the verticals.
  for (const Case c : {Case{ReportRules::None, false, 2}, Case{ReportRules::All, false, 2 + 4 + 4},
                       Case{ReportRules::Vertical, false, 2 + 4}, Case{ReportRules::None, true, 4}}) {
    ReportDefinition definition = people();
    definition.rules = c.rules;
    // The last case has no other rules but expects 4: the rule above the headings adds two to the
    // two below them. With all rules, 4 rows and the 4 edges of 3 columns bring the count to 10.
    definition.ruleAboveHeadings = c.above;
    EXPECT_EQ(Report(definition, 4, kPrinted).page(0).count(Role::Rule), c.expected)
        << static_cast<int>(c.rules) << " " << c.above;
  }
}

TEST(Report, GroupFootersFollowTheLastRowOfEachGroup) {
  // Three groups of two, one and two rows; the single-row group shows that a row can open and
  // close a group at once.
  const QStringList dni = {"111", "111", "222", "333", "333"};
  ReportDefinition definition = people();
  definition.groupKey = [&](int r) { return dni[r]; };
  // Any row of a group gives the same text, so the expectation does not depend on which of them is
  // passed in.
  definition.groupFooter = [&](int r) { return QStringLiteral("RESUMEN DNI : ") + dni[r]; };
  const Report report(definition, 5, kPrinted);
  const QStringList lines = report.page(0).lines();
  // Three lines above the rows, five rows, three group footers and the page number make 12. The
  // eight from index 3 on are the rows with their footers.
  ASSERT_EQ(lines.size(), 3 + 5 + 3 + 1);
  EXPECT_EQ(lines.mid(3, 8), (QStringList{"  1 Persona 1 01/03/2011", "  2 Persona 2 02/03/2011", "RESUMEN DNI : 111",
                                          "  3 Persona 3 03/03/2011", "RESUMEN DNI : 222", "  4 Persona 4 04/03/2011",
                                          "  5 Persona 5 05/03/2011", "RESUMEN DNI : 333"}));
}

TEST(Report, AListingWiderThanTheSheetTurnsItAndThenDrawsSmaller) {
  ReportDefinition definition = people();
  const Report narrow(definition, 2, kPrinted);
  EXPECT_EQ(narrow.orientation(), QPageLayout::Portrait);
  // The same definition keeps growing, from 3 columns to 13 and then 33, so each report is wider
  // than the one before.
  for (int i = 0; i < 10; ++i)
    definition.columns.push_back({QStringLiteral("Columna %1").arg(i), [](int) { return QStringLiteral("XXXXXXXXXXXXXXX"); }});
  const Report wide(definition, 2, kPrinted);
  EXPECT_EQ(wide.orientation(), QPageLayout::Landscape);
  for (int i = 0; i < 20; ++i)
    definition.columns.push_back({QStringLiteral("Otra %1").arg(i), [](int) { return QStringLiteral("XXXXXXXXXXXXXXX"); }});
  const Report wider(definition, 2, kPrinted);
  // Turning the sheet is no longer enough, so the page gets more dots across and everything on it
  // comes out smaller on the same paper.
  EXPECT_GT(wider.pageSize().width(), wide.pageSize().width());
  // The last column still ends inside the sheet.
  EXPECT_LT(wider.columnLefts().back() + wider.columnWidths().back(), wider.pageSize().width());
  // Width and height must grow by the same factor, or the drawing would be distorted when fitted
  // to the sheet.
  EXPECT_NEAR(wider.pageSize().width() / wider.pageSize().height(), wide.pageSize().width() / wide.pageSize().height(),
              1e-9);
}

TEST(Report, ThePagePictureIsDrawnOnlyWhenThereIsOne) {
  EXPECT_FALSE(widgets::reportPicture().has_value()); // the program holds none
  ReportDefinition definition = people();
  EXPECT_EQ(Report(definition, 1, kPrinted).page(0).count(Role::Picture), 0);

  QImage red(40, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  definition.picture = red;
  const Report report(definition, 1, kPrinted);
  const Page page = report.page(0);
  ASSERT_EQ(page.count(Role::Picture), 1);
  // Given by two corners, so the rectangle is 234 dots wide and 184 high, running from 66 to 300
  // across and from 66 to 250 down.
  EXPECT_EQ(only(page, Role::Picture).rect, QRectF(QPointF(66, 66), QPointF(300, 250)));
  // Drawn on a sheet at the report's own resolution it lands in that
  // rectangle of pixels.
  QImage sheet(static_cast<int>(page.size.width()), static_cast<int>(page.size.height()), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  {
    // The block ends the painter before the pixels are read.
    QPainter painter(&sheet);
    report.paintPage(painter, 0);
  }
  // Unscaled, the 40-pixel picture would end at 106, so red at 180 shows that it is stretched over
  // its rectangle. The next point lies 20 dots beyond the right edge.
  EXPECT_EQ(sheet.pixelColor(180, 150), QColor(Qt::red));
  EXPECT_EQ(sheet.pixelColor(320, 150), QColor(Qt::white));
}

// What reaches paper: a listing drawn into a PDF file and read back.
TEST(Report, APdfHoldsTheTextsOfEveryPage) {
  testsupport::TempDir dir;
  ReportDefinition definition = people();
  // The first row has accented letters, to see that they survive the way into the PDF and back.
  definition.columns[1].value = [](int r) {
    return r == 0 ? QStringLiteral("NÚÑEZ IBÁÑEZ, José") : QStringLiteral("Persona %1").arg(r + 1);
  };
  const Report report(definition, 120, kPrinted);
  // The checks below name rows expected on the first or second page, so they need exactly two
  // pages.
  ASSERT_EQ(report.pageCount(), 2) << "lines per page: " << report.linesPerPage();
  const QString pdf = QString::fromStdString((dir / "listado.pdf").string());
  ASSERT_TRUE(widgets::writeReportPdf(report, pdf));

  // -layout keeps the columns of a row on one line, and the final dash sends the text to standard
  // output.
  const auto text = testsupport::run({"pdftotext", "-layout", "-enc", "UTF-8", pdf.toStdString(), "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // pdftotext ends each page with a form feed, so the empty piece after the last one has to be
  // skipped.
  const QStringList pages = QString::fromStdString(text.out).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), 2);
  for (int i = 0; i < 2; ++i) {
    QStringList lines;
    for (const QString& l : pages[i].split(QLatin1Char('\n')))
      if (!l.trimmed().isEmpty()) lines << l.simplified();
    SCOPED_TRACE(pages[i].toStdString());
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "07/03/2011 09:05:03");
    EXPECT_EQ(lines[1], "REPORTE DE TARDANZAS REGISTRADAS");
    // simplified() has trimmed the line and reduced runs of spaces to one, which is why the
    // heading's trailing space is missing here.
    EXPECT_EQ(lines[2], "Nro Nombre Fecha");
    EXPECT_EQ(lines.back(), QStringLiteral("Page: %1").arg(i + 1));
  }
  EXPECT_TRUE(pages[0].contains(QStringLiteral("NÚÑEZ IBÁÑEZ, José")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Persona 50 ")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Persona 120")));
  EXPECT_FALSE(pages[0].contains(QStringLiteral("Persona 120")));
  // The space after the number matters: without it, Persona 2 would also match Persona 20.
  EXPECT_LT(pages[0].indexOf("Persona 2 "), pages[0].indexOf("Persona 3 "));
}

// A page its author lays out item by item: texts in fonts of their own and a
// picture of its own, at their places in dots of the sheet.
TEST(PageDocument, PlacedItemsKeepTheirPlacesFontsAndPictures) {
  Page page;
  page.number = 1;
  page.size = widgets::a4Sheet();
  PageItem big;
  big.role = Role::Placed;
  // Given as position and size, so the text's area ends at 1100 across and 180 down. The photo's
  // rectangle is given by two corners.
  big.rect = QRectF(100, 100, 1000, 80);
  big.text = QStringLiteral("GRANDE");
  big.font = widgets::ReportFont{QStringLiteral("Arial"), 14, true};
  page.items.push_back(big);
  PageItem photo;
  photo.kind = PageItem::Kind::Picture;
  photo.role = Role::Placed;
  photo.rect = QRectF(QPointF(150, 250), QPointF(700, 850));
  photo.image = QImage(10, 10, QImage::Format_RGB32);
  photo.image.fill(Qt::blue);
  page.items.push_back(photo);
  // A copy by value: removing the photo and changing the text leaves the first page as it was.
  Page second = page;
  second.number = 2;
  second.items.erase(second.items.begin() + 1);
  second.items.front().text = QStringLiteral("OTRA");

  const widgets::PageDocument document({page, second}, QStringLiteral("FICHA "));
  EXPECT_EQ(document.pageCount(), 2);
  EXPECT_EQ(document.orientation(), QPageLayout::Portrait);
  EXPECT_EQ(document.jobName(), QStringLiteral("FICHA "));
  // Only texts are listed, so the photo on the first page adds no entry.
  EXPECT_EQ(document.pageTexts(0), QStringList{"GRANDE"});
  EXPECT_EQ(document.pageTexts(1), QStringList{"OTRA"});

  // The image has one pixel for each dot of the sheet, so the item rectangles can be used directly
  // as pixel positions.
  QImage sheet(static_cast<int>(page.size.width()), static_cast<int>(page.size.height()), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  {
    QPainter painter(&sheet);
    document.paintPage(painter, 0);
  }
  EXPECT_EQ(sheet.pixelColor(400, 500), QColor(Qt::blue)) << "the photo fills its rectangle of dots";
  // This point is 20 dots to the right of the photo's edge at 700.
  EXPECT_EQ(sheet.pixelColor(720, 500), QColor(Qt::white));
  // The 14-point text is taller than the page's own 8 points would draw it.
  int top = sheet.height();
  int bottom = 0;
  // Scans just the text's rectangle, which ends well above the photo, for the highest and lowest
  // marked rows. If nothing was drawn, bottom minus top is negative and the expectation fails.
  for (int y = 100; y < 180; ++y)
    for (int x = 100; x < 1100; ++x)
      if (sheet.pixelColor(x, y) != QColor(Qt::white)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // At 300 dots an inch, 14 points are about 58 dots and 8 points about 33. Capitals take roughly
  // seven tenths of that, about 41 against 24, so 30 tells the two sizes apart.
  EXPECT_GT(bottom - top, 30) << "Arial 14 at 300 dots an inch: capitals some 40 dots high";
}
