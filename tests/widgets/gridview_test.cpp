/*
 * Tests how grid columns get their widths: fitted to the heading and the rows on the screen, with
 * the last column filling what is left. The general cases run over both an ArrayGrid and a
 * TableGrid holding the same texts, each built behind a Filled that can also replace its rows. The
 * helpers measure a shown view from outside, using Qt's own size hints as the reference, so a grid
 * must be on the screen before they mean anything. Further cases cover dragged, fixed and limited
 * widths, scrolling, and how many texts are read while rows are removed.
 */
#include "widgets/arraygrid.h"
#include "widgets/gridview.h"
#include "widgets/tablegrid.h"

#include "dbf/table.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using widgets::ArrayGrid;
using widgets::GridRow;
using widgets::GridView;
using widgets::TableColumn;
using widgets::TableGrid;

namespace {

// The third heading is longer than the times under it, so there the heading decides the width; in
// the names column the rows do.
const QStringList kHeadings = {"Codigo", "Nombre", "Hora de Llegada", "DNI", "No"};

// Names longer than any fixed column would hold, and a few short rows.
std::vector<QStringList> longNames() {
  return {{"00000101", "ZÚÑIGA VALDERRAMA, MARIA DEL ROSARIO", "08:00", "40123456", "1"},
          {"00000102", "QUISPE MAMANI, LUIS", "07:58", "41234567", "2"},
          {"00000103", "TORRES ÑAHUI DE LA CRUZ, ROSA ELENA", "08:15", "42345678", "3"},
          {"00000104", "LI, WU", "", "4", "4"}};
}

// A failed ASSERT leaves only this function, not the test that called it, so callers wrap the call
// in ASSERT_NO_FATAL_FAILURE.
void showAt(QWidget& grid, int width, int height) {
  grid.resize(width, height);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  QApplication::processEvents(); // the scroll bars settle
}

// The rows of the view that are on the screen.
std::vector<int> rowsOnScreen(const QTableView& view) {
  std::vector<int> rows;
  const int bottom = view.viewport()->height() - 1;
  // rowAt(0) is -1 when no row lies at the top, as in an empty view, hence the max. A row counts
  // as soon as its top is inside the viewport, so one cut off at the bottom edge is included.
  for (int row = std::max(0, view.rowAt(0)); row < view.model()->rowCount(); ++row) {
    if (view.rowViewportPosition(row) > bottom) break;
    rows.push_back(row);
  }
  return rows;
}

// The width Qt's own view needs to show a text uncut in the font and the
// wrapping of `view`, grid line included.
int neededWidth(const QTableView& view, const QString& text) {
  // Measured in a plain QTableView with a one-cell model, so that nothing the tested view does to
  // its own hints can hide a cut text. The grid line is added because a column's width includes it
  // and the size hint does not.
  QStandardItemModel one(1, 1);
  one.setItem(0, 0, new QStandardItem(text));
  QTableView reference;
  reference.setFont(view.font());
  reference.setWordWrap(view.wordWrap());
  reference.setModel(&one);
  return reference.sizeHintForIndex(one.index(0, 0)).width() + (view.showGrid() ? 1 : 0);
}

// Every text on the screen and every heading fits its column as the view
// draws it.
::testing::AssertionResult nothingCut(const QTableView& view) {
  // Returns at the first cut text, naming it and the width it got. Rows off the screen are not
  // checked, so a test that scrolls has to call this again.
  const QHeaderView* header = view.horizontalHeader();
  const QFontMetricsF headings(header->font());
  // The header style leaves this margin on both sides of the heading.
  const int headingMargin = 2 * view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (int c = 0; c < view.model()->columnCount(); ++c) {
    const QString heading = view.model()->headerData(c, Qt::Horizontal).toString();
    if (header->sectionSize(c) < headings.horizontalAdvance(heading) + headingMargin)
      return ::testing::AssertionFailure() << "heading \"" << heading.toStdString() << "\" is cut: "
                                           << header->sectionSize(c);
    for (const int r : rowsOnScreen(view)) {
      const QModelIndex index = view.model()->index(r, c);
      QString text = index.data().toString();
      while (text.endsWith(QLatin1Char(' '))) text.chop(1); // the blanks that pad a field show nothing
      if (view.columnWidth(c) < neededWidth(view, text))
        return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" is cut: " << view.columnWidth(c);
      // And the cell draws no more than that.
      if (view.columnWidth(c) < view.sizeHintForIndex(index).width() + (view.showGrid() ? 1 : 0))
        return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" is drawn cut: " << view.columnWidth(c);
    }
  }
  return ::testing::AssertionSuccess();
}

int rightEdge(const QTableView& view) {
  const int last = view.model()->columnCount() - 1;
  // In viewport coordinates, so the result equals the viewport's width exactly when the last
  // column ends at the grid's right edge with no sideways scrolling.
  return view.columnViewportPosition(last) + view.columnWidth(last);
}

// The grid kinds of the program, filled with the same rows.
struct Filled {
  std::function<void(const std::vector<QStringList>&)> reload; // goes after the view
  std::unique_ptr<QTableView> view;
};

Filled arrayGrid(const std::vector<QStringList>& rows) {
  auto grid = std::make_unique<ArrayGrid>();
  grid->setHeadings(kHeadings);
  // The raw pointer stays good for `reload` after the return, because moving the unique_ptr leaves
  // the grid itself where it is.
  ArrayGrid* g = grid.get();
  auto reload = [g](const std::vector<QStringList>& texts) {
    std::vector<GridRow> out;
    // Each row must bring five texts, in the order of kHeadings.
    for (const auto& t : texts) out.push_back({t[0], t[1], t[2], t[3], t[4]});
    g->setRows(std::move(out));
  };
  reload(rows);
  return {reload, std::move(grid)};
}

// The folder is declared before the table, so the table is destroyed first and its file is no
// longer held when the folder goes.
struct TableFixture {
  testsupport::TempDir dir;
  dbf::Table table;

  TableFixture() {
    dbf::Table::create(dir / "gente.dbf", {{"CODIGO", 'C', 8, 0},
                                           {"NOMBRE", 'C', 50, 0},
                                           {"LLEGADA", 'C', 5, 0},
                                           {"DNI", 'C', 8, 0},
                                           {"NRO", 'C', 3, 0}});
    // Zap traditionally needs exclusive use in xBase, and fill() zaps on each reload.
    table = dbf::Table::open(dir / "gente.dbf", dbf::exclusive());
  }
  // Replaces the whole contents: the old records are zapped, then one record is appended per row
  // and its fields set by position, text i going to field i.
  void fill(const std::vector<QStringList>& rows) {
    table.zap();
    for (const auto& r : rows) {
      table.append();
      for (int i = 0; i < 5; ++i) table.setText(table.fields().at(static_cast<std::size_t>(i)).name, r[i].toStdString());
    }
    table.flush();
  }
};

Filled tableGrid(const std::vector<QStringList>& rows) {
  auto fixture = std::make_shared<TableFixture>();
  fixture->fill(rows);
  auto grid = std::make_unique<TableGrid>();
  std::vector<TableColumn> columns;
  // Heading i goes with field i, which holds only while kHeadings and the field list in
  // TableFixture keep the same order.
  for (int i = 0; i < 5; ++i)
    columns.push_back(TableColumn::field(kHeadings[i], fixture->table.fields().at(static_cast<std::size_t>(i)).name));
  grid->setTable(fixture->table, columns);
  TableGrid* g = grid.get();
  // Capturing the fixture keeps the table and its folder alive as long as `reload`. Filled
  // destroys its members in reverse order, the view before `reload`, so the grid is gone before
  // its table.
  auto reload = [g, fixture](const std::vector<QStringList>& texts) {
    fixture->fill(texts);
    g->refresh();
  };
  return {reload, std::move(grid)};
}

// Pairs a name for the failure trace with the function that builds the grid; a new grid kind joins
// the shared cases by a new entry in kKinds.
struct Kind {
  const char* name;
  Filled (*make)(const std::vector<QStringList>&);
};

const Kind kKinds[] = {{"array grid", arrayGrid}, {"table grid", tableGrid}};

} // namespace

TEST(GridColumns, EveryColumnShowsItsHeadingAndRowsAndTheLastFillsTheGrid) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Filled grid = kind.make(longNames());
    ASSERT_NO_FATAL_FAILURE(showAt(*grid.view, 1000, 300));
    EXPECT_TRUE(nothingCut(*grid.view));
    // Together with the scroll bar's maximum of 0, this says the columns fill the viewport
    // exactly, neither short of it nor beyond it.
    EXPECT_EQ(rightEdge(*grid.view), grid.view->viewport()->width());
    EXPECT_EQ(grid.view->horizontalScrollBar()->maximum(), 0);
    // The short columns stay short: the names have the room.
    EXPECT_LT(grid.view->columnWidth(0), grid.view->columnWidth(1));

    // Too narrow for all of it: nothing is cut, the grid scrolls sideways.
    grid.view->resize(350, 300);
    QApplication::processEvents();
    EXPECT_TRUE(nothingCut(*grid.view));
    EXPECT_GT(grid.view->horizontalScrollBar()->maximum(), 0);

    // Other rows are measured afresh: the names column narrows to them.
    grid.view->resize(1000, 300);
    // Read with the long names still loaded, as the width to compare with once the only name is
    // "ANA".
    const int wide = grid.view->columnWidth(1);
    grid.reload({{"1", "ANA", "08:00", "1", "1"}});
    QApplication::processEvents();
    EXPECT_TRUE(nothingCut(*grid.view));
    EXPECT_LT(grid.view->columnWidth(1), wide);
    EXPECT_EQ(rightEdge(*grid.view), grid.view->viewport()->width());
  }
}

TEST(GridColumns, AWidthTheOperatorDragsStaysAndTheLastColumnTakesUpTheRest) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Filled grid = kind.make(longNames());
    ASSERT_NO_FATAL_FAILURE(showAt(*grid.view, 900, 300));
    QHeaderView* header = grid.view->horizontalHeader();
    QWidget* handleArea = header->viewport();
    // The last pixel of the names column, where the header takes a press as the start of a resize.
    // The mouse then goes 80 pixels left to narrow the column.
    const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(handleArea, Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(handleArea, QPoint(edge - 80, y));
    QTest::mouseRelease(handleArea, Qt::LeftButton, {}, QPoint(edge - 80, y));
    const int dragged = grid.view->columnWidth(1);
    ASSERT_LT(dragged, header->sectionSizeHint(1) + 300); // the drag took effect
    EXPECT_EQ(rightEdge(*grid.view), grid.view->viewport()->width());

    // The second name is longer than those before it, so a column still fitted to its contents
    // would change here. The resize that follows gives the layout a second occasion to undo the
    // drag.
    grid.reload({{"1", "ANA", "08:00", "1", "1"}, {"2", "UN NOMBRE MUCHO MAS LARGO QUE LOS DEMAS, SIN DUDA", "", "", ""}});
    grid.view->resize(1100, 320);
    QApplication::processEvents();
    EXPECT_EQ(grid.view->columnWidth(1), dragged);
    EXPECT_EQ(rightEdge(*grid.view), grid.view->viewport()->width());
  }
}

TEST(GridColumns, AWidthTheWindowFixesIsKeptWhateverTheContents) {
  QStandardItemModel rows(0, 3);
  rows.setHorizontalHeaderLabels({"Ho", "Nombre", "Tipo"});
  rows.appendRow({new QStandardItem("NOCTURNO LARGO"), new QStandardItem("ANA"), new QStandardItem("Obrero")});
  GridView view;
  view.setModel(&rows);
  // Set before the view is shown, so the first fitting must already respect it. The texts in this
  // column are far longer than 42 pixels can show.
  view.setFixedColumnWidth(0, 42);
  ASSERT_NO_FATAL_FAILURE(showAt(view, 600, 200));
  EXPECT_EQ(view.columnWidth(0), 42);
  // A new, longer row is the occasion on which a fitted column would be measured again.
  rows.appendRow({new QStandardItem("OTRO MAS LARGO AUN"), new QStandardItem("LUIS"), new QStandardItem("Empleado")});
  QApplication::processEvents();
  EXPECT_EQ(view.columnWidth(0), 42);
  EXPECT_EQ(rightEdge(view), view.viewport()->width());
}

TEST(GridColumns, ALongTextWidensItsColumnOnlyUpToTheLimit) {
  QStandardItemModel rows(0, 2);
  rows.setHorizontalHeaderLabels({"Observacion", "Fin"});
  // Two hundred W's need much more than the 600 pixels of the view, so the width must stop exactly
  // at the limit.
  rows.appendRow({new QStandardItem(QString(200, QLatin1Char('W'))), new QStandardItem("x")});
  GridView view;
  view.setModel(&rows);
  ASSERT_NO_FATAL_FAILURE(showAt(view, 600, 200));
  EXPECT_EQ(view.columnWidth(0), view.fittedWidthLimit());
}

TEST(GridColumns, RowsScrolledIntoViewWidenTheirColumnsAndScrollingBackKeepsThem) {
  std::vector<QStringList> rows;
  for (int i = 0; i < 200; ++i) rows.push_back({QString::number(i), "ANA", "08:00", "1", "1"});
  // Only the last of 200 rows is long, far below what 250 pixels show, so the first fitting cannot
  // have seen it.
  rows.back()[1] = "ZÚÑIGA VALDERRAMA, MARIA DEL ROSARIO";
  Filled grid = arrayGrid(rows);
  ASSERT_NO_FATAL_FAILURE(showAt(*grid.view, 900, 250));
  const int before = grid.view->columnWidth(1);
  grid.view->scrollToBottom();
  QApplication::processEvents();
  EXPECT_TRUE(nothingCut(*grid.view));
  const int after = grid.view->columnWidth(1);
  EXPECT_GT(after, before);
  grid.view->scrollToTop();
  QApplication::processEvents();
  // Back at the top only "ANA" is in view, yet the width gained at the bottom stays.
  EXPECT_EQ(grid.view->columnWidth(1), after);
}

namespace {

// Rows numbered from 0, that count how often a text is asked for.
class CountedRows final : public QAbstractTableModel {
public:
  explicit CountedRows(int rows) : rows_(rows) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
  QVariant data(const QModelIndex& index, int role) const override {
    // Requests for other roles, such as font or alignment, return before the counter, so `reads`
    // counts texts alone.
    if (role != Qt::DisplayRole) return {};
    ++reads;
    return QStringLiteral("Fila %1").arg(index.row());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QStringLiteral("Columna %1").arg(section);
  }
  void removeFromEnd(int count) {
    // Qt takes the first and last row inclusive: removing 9000 of 100000 announces rows 91000 to
    // 99999. The count must lie between 1 and the rows left, and rows_ may change only between the
    // begin and end calls.
    beginRemoveRows({}, rows_ - count, rows_ - 1);
    rows_ -= count;
    endRemoveRows();
  }

  // Mutable because data() is const and still has to count.
  mutable long reads = 0;

private:
  int rows_;
};

} // namespace

TEST(GridColumns, OnlyTheRowsInViewAreReadWhenRowsGoAway) {
  CountedRows rows(100000);
  GridView view;
  view.setModel(&rows);
  ASSERT_NO_FATAL_FAILURE(showAt(view, 600, 300));
  view.scrollToBottom();
  QApplication::processEvents();
  // The rows that fit, plus two for those partly visible at the top and bottom.
  const int inView = view.viewport()->height() / view.verticalHeader()->defaultSectionSize() + 2;
  // The reads made by showing and scrolling do not count, only those caused by the removals.
  rows.reads = 0;
  // The view stands at the bottom, so each batch takes away the very rows it shows. Ten batches
  // leave 10000 rows.
  for (int batch = 0; batch < 10; ++batch) rows.removeFromEnd(9000); // a filter taking rows away
  QApplication::processEvents();
  // Room for twenty readings of the visible cells. With 12 rows in view that is 20 * 12 * 3 = 720
  // reads, while reading the remaining 10000 rows just once would take 30000. The check comes
  // before nothingCut(), which reads texts itself.
  EXPECT_LT(rows.reads, 20L * inView * rows.columnCount());
  EXPECT_TRUE(nothingCut(view));
}
