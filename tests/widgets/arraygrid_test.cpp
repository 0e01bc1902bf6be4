/*
 * Drives an ArrayGrid through its model, its header and real mouse clicks, and checks what it
 * shows, sorts, filters, selects and colours. Two row numberings run through the tests: a loaded
 * row is a position in the list given to setRows, a grid row is a position on screen after sorting
 * and filtering. loadedRow() turns the second into the first, and row() takes a loaded number.
 * Tests that click or measure geometry show the grid and wait until it is exposed, since positions
 * mean little before that.
 */
#include "widgets/arraygrid.h"

#include "window_events.h"

#include <QBrush>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using widgets::ArrayGrid;
using widgets::GridRow;

namespace {

// Day, date, name, minutes late (a number), and a hidden element.
std::vector<GridRow> sample() {
  // The values tell one kind of ordering from another: an empty date, an accented capital, a name
  // in lower case, and the number 3 twice.
  return {
      {"Lun", QDate(2011, 3, 7), "PEREZ ROJAS JUAN", 12, "x1"},
      {"Mar", QDate(2011, 3, 1), "ÁLVAREZ NUÑEZ ANA", 3, "x2"},
      {"Mie", QDate(2011, 2, 28), "perez diaz luis", 45, "x3"},
      {"Jue", QDate(), "QUISPE MAMANI ROSA", 3, "x4"},
  };
}

// The names from top to bottom as the grid shows them: heldRows() lists loaded numbers in shown
// order, leaving out the rows a filter drops.
QStringList names(const ArrayGrid& grid) {
  QStringList out;
  for (int r : grid.heldRows()) out << grid.row(r).value(2).toString();
  return out;
}

// Four headings over rows of five elements, so the last element stays with its row but gets no
// column.
struct Grid : ::testing::Test {
  ArrayGrid grid;
  void SetUp() override {
    grid.setHeadings({"Dia", "Fecha", "Nombre", "Atraso"});
    grid.setRows(sample());
  }
};

} // namespace

TEST_F(Grid, ShowsTheValuesAsTextsDatesAsDayMonthYear) {
  EXPECT_EQ(grid.model()->rowCount(), 4);
  EXPECT_EQ(grid.model()->columnCount(), 4); // the fifth element is not shown
  EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "07/03/2011");
  EXPECT_EQ(grid.model()->index(3, 1).data().toString(), "");
  EXPECT_EQ(grid.model()->index(0, 3).data().toString(), "12");
  EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), "Nombre");
  EXPECT_FALSE(grid.model()->headerData(0, Qt::Vertical).isValid()); // the record selector shows no numbers
  EXPECT_TRUE(grid.font().bold());
  EXPECT_EQ(names(grid), (QStringList{"PEREZ ROJAS JUAN", "ÁLVAREZ NUÑEZ ANA", "perez diaz luis", "QUISPE MAMANI ROSA"}));
}

TEST_F(Grid, AClickOnAHeadingSortsAscendingThenDescendingByValue) {
  grid.setSortable(true);
  grid.resize(600, 300);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  // The click goes to the header's viewport, the widget that receives a header view's mouse
  // events, at the middle of the section and away from its edges, where a press would resize it.
  auto clickHeading = [&](int column) {
    auto* header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 3);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  // As texts, 01/03/2011 would come before 28/02/2011; by value, 28 February comes first.
  clickHeading(1); // dates as dates, the empty one first
  EXPECT_EQ(names(grid), (QStringList{"QUISPE MAMANI ROSA", "perez diaz luis", "ÁLVAREZ NUÑEZ ANA", "PEREZ ROJAS JUAN"}));
  // The same heading again turns the order round, and the empty date goes last.
  clickHeading(1);
  EXPECT_EQ(names(grid), (QStringList{"PEREZ ROJAS JUAN", "ÁLVAREZ NUÑEZ ANA", "perez diaz luis", "QUISPE MAMANI ROSA"}));
  EXPECT_EQ(grid.sortOrder(), Qt::DescendingOrder);
  // A different heading starts ascending again. As texts, "12" would come before "3"; loaded rows
  // 1 and 3 both hold 3 and stay in that order.
  clickHeading(3); // numbers as numbers; equal values keep their order
  EXPECT_EQ(grid.sortOrder(), Qt::AscendingOrder);
  EXPECT_EQ(names(grid), (QStringList{"ÁLVAREZ NUÑEZ ANA", "QUISPE MAMANI ROSA", "PEREZ ROJAS JUAN", "perez diaz luis"}));
  // Without a sort the rows return to loaded order, with row 0 at the top.
  grid.clearSort();
  EXPECT_EQ(names(grid).first(), "PEREZ ROJAS JUAN");
}

TEST_F(Grid, AGridThatDoesNotSortKeepsItsOrderOnAClick) {
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  auto* header = grid.horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(2) + 5, 5));
  EXPECT_EQ(names(grid).first(), "PEREZ ROJAS JUAN");
  // -1 stands for no sorted column.
  EXPECT_EQ(grid.sortColumn(), -1);
}

TEST_F(Grid, TheFilterRowKeepsRowsHoldingEveryTextInUpperCase) {
  // The comparisons below are made on this column: 3 is below 10 as a number, though "3" comes
  // after "10" as a text.
  grid.setNumericColumn(3);
  grid.setFilterRowVisible(true);
  ASSERT_NE(grid.filterEditor(2), nullptr);
  struct Case {
    int column;
    QString text;
    QStringList kept;
  };
  // Letter case does not matter: "perez" finds a name in capitals and one in small letters. Dates
  // are matched as shown, so "/03/" drops 28/02/2011 and the empty date.
  const std::vector<Case> cases = {
      {2, "perez", {"PEREZ ROJAS JUAN", "perez diaz luis"}},
      {2, "ñez", {"ÁLVAREZ NUÑEZ ANA"}},
      {1, "/03/", {"PEREZ ROJAS JUAN", "ÁLVAREZ NUÑEZ ANA"}},
      {3, "<10", {"ÁLVAREZ NUÑEZ ANA", "QUISPE MAMANI ROSA"}},
      {3, ">12", {"perez diaz luis"}},
      {3, ">=12", {"PEREZ ROJAS JUAN", "perez diaz luis"}},
      {3, "=3", {"ÁLVAREZ NUÑEZ ANA", "QUISPE MAMANI ROSA"}},
      {3, "4", {"perez diaz luis"}}, // without a comparison: the text holds it
      {0, "zz", {}},
  };
  for (const auto& c : cases) {
    grid.setFilterText(c.column, c.text);
    EXPECT_EQ(names(grid), c.kept) << c.column << " " << c.text.toStdString();
    // Emptied before the next case, because filters on different columns add up.
    grid.setFilterText(c.column, {});
  }
  // Two texts: both must hold.
  grid.filterEditor(2)->setText("PEREZ");
  // PEREZ leaves loaded rows 0 and 2, both dated 2011; "<20" then drops row 2 with its 45.
  grid.filterEditor(1)->setText("2011");
  grid.filterEditor(3)->setText("<20");
  EXPECT_EQ(names(grid), QStringList{"PEREZ ROJAS JUAN"});
  // Switching the row off shows all again, and it comes back empty.
  grid.setFilterRowVisible(false);
  EXPECT_EQ(grid.heldRowCount(), 4);
  grid.setFilterRowVisible(true);
  EXPECT_EQ(grid.filterText(2), "");
  EXPECT_EQ(grid.heldRowCount(), 4);
}

TEST_F(Grid, AColumnWithoutAFilterBoxFiltersNothing) {
  grid.resize(400, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.setFilterRowVisible(true);
  QLineEdit* name = grid.filterEditor(2);
  ASSERT_NE(name, nullptr);
  name->setText("perez");
  ASSERT_EQ(grid.heldRowCount(), 2);
  // A text typed before the column lost its box no longer filters.
  grid.setFilterableColumn(2, false);
  // The grid no longer hands out the box, yet the next check still reads it through the old
  // pointer, so it has to be hidden and not destroyed on the spot.
  EXPECT_EQ(grid.filterEditor(2), nullptr);
  EXPECT_FALSE(name->isVisible());
  EXPECT_EQ(grid.heldRowCount(), 4);
  // Setting a text from code has no effect either on a column without a box.
  grid.setFilterText(2, "perez");
  EXPECT_EQ(grid.heldRowCount(), 4);
  EXPECT_TRUE(grid.filterEditor(0)->isVisible()) << "the other columns keep theirs";
  grid.setFilterText(0, "Lu");
  EXPECT_EQ(names(grid), QStringList{"PEREZ ROJAS JUAN"});
}

TEST_F(Grid, TheFilterBoxesStandUnderTheirHeadingsAndFollowThem) {
  grid.resize(300, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  auto* header = grid.horizontalHeader();
  // The height without the filter row, to show that the header grows to make room for the boxes.
  const int plain = header->height();
  grid.setFilterRowVisible(true);
  QApplication::processEvents();
  EXPECT_GT(header->height(), plain);
  for (int c = 0; c < 2; ++c) {
    QLineEdit* e = grid.filterEditor(c);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->x(), header->sectionViewportPosition(c));
    EXPECT_EQ(e->width(), header->sectionSize(c));
    // The box sits in the bottom strip of the header, below the heading's text.
    EXPECT_GE(e->y(), header->height() - e->height());
  }
  // Nothing is scrolled yet, so section 0 starts at 0 and a width of 150 puts the second box at x
  // = 150.
  header->resizeSection(0, 150);
  EXPECT_EQ(grid.filterEditor(1)->x(), 150);
  // Scrolling shifts the sections to the left, and the boxes have to move with them.
  grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
  QApplication::processEvents();
  EXPECT_EQ(grid.filterEditor(3)->x(), header->sectionViewportPosition(3));
}

TEST(ArrayGridFilter, EachFilterBoxIsNamedAfterItsHeadingAsTheHeadingsChange) {
  struct Step {
    QStringList headings;
    QStringList names;
  };
  // A trailing space in a heading is left out of the box's name: "Nombre " gives "Filtro de
  // Nombre".
  const std::vector<Step> steps = {
      {{QStringLiteral("Codigo"), QStringLiteral("Nombre ")},
       {QStringLiteral("Filtro de Codigo"), QStringLiteral("Filtro de Nombre")}},
      // As many columns as before: the boxes stay, their names change.
      {{QStringLiteral("Fecha "), QStringLiteral("Motivo")},
       {QStringLiteral("Filtro de Fecha"), QStringLiteral("Filtro de Motivo")}},
      {{QStringLiteral("Cod."), QStringLiteral("Tipo"), QStringLiteral("Entrada")},
       {QStringLiteral("Filtro de Cod."), QStringLiteral("Filtro de Tipo"), QStringLiteral("Filtro de Entrada")}},
  };
  // The filter row is never switched on here, so the boxes must exist once the headings are set,
  // including one for the column the last step adds.
  widgets::ArrayGrid grid;
  for (const Step& step : steps) {
    grid.setHeadings(step.headings);
    QStringList names;
    for (int c = 0; c < static_cast<int>(step.headings.size()); ++c) names << grid.filterEditor(c)->accessibleName();
    EXPECT_EQ(names, step.names) << step.headings.join(QLatin1Char('|')).toStdString();
  }
}

TEST_F(Grid, OneSelectedRowCountsAsNoSelection) {
  grid.sortBy(2, Qt::AscendingOrder);
  // Takes grid rows, not loaded ones.
  grid.selectGridRows({0});
  // selectedRows() reports even a single row; multiSelection() stays empty until there are two.
  EXPECT_EQ(grid.selectedRows().size(), 1u);
  EXPECT_TRUE(grid.multiSelection().empty());
  // A text sort compares characters as they stand: "PEREZ ROJAS" (0),
  // "QUISPE" (3), "perez diaz" (2), "ÁLVAREZ" (1).
  grid.selectGridRows({3, 1});
  // Grid row 1 is loaded row 3 and grid row 3 is loaded row 1, so the result follows the screen
  // and not the order of the argument.
  EXPECT_EQ(grid.multiSelection(), (std::vector<int>{3, 1})); // loaded rows, in grid order
}

TEST_F(Grid, ARowReplacedInPlaceKeepsTheCurrentRowAndTheSelection) {
  grid.sortBy(3, Qt::AscendingOrder); // 3 (1), 3 (3), 12 (0), 45 (2)
  // Grid row 1 is loaded row 3 here, the one replaced below.
  grid.setCurrentIndex(grid.model()->index(1, 0));
  grid.selectGridRows({1, 2});
  // Only the hidden element changes, so the sorted order stays and grid rows 1 and 2 are still
  // loaded rows 3 and 0.
  grid.setRow(3, {"Jue", QDate(), "QUISPE MAMANI ROSA", 3, "cambiado"});
  EXPECT_EQ(grid.row(3).value(4).toString(), "cambiado");
  EXPECT_EQ(grid.loadedRow(grid.currentIndex().row()), 3);
  EXPECT_EQ(grid.multiSelection(), (std::vector<int>{3, 0}));
  // A new value places the row again in the sorted grid, still current.
  grid.setRow(3, {"Jue", QDate(), "QUISPE MAMANI ROSA", 50, "cambiado"});
  // 50 is above 45, so the row moves from grid row 1 to the last one, 3.
  EXPECT_EQ(grid.model()->index(3, 3).data().toString(), "50");
  EXPECT_EQ(grid.loadedRow(grid.currentIndex().row()), 3);
  // Four rows are numbered 0 to 3, so 4 is the first number out of range.
  EXPECT_THROW(grid.setRow(4, {}), std::out_of_range);
}

TEST_F(Grid, RowsTakeTheColourTheWindowGivesThemAsTheyAreSortedAndReplaced) {
  const auto colour = [&](int gridRow) {
    return grid.model()->index(gridRow, 0).data(Qt::ForegroundRole).value<QBrush>().color();
  };
  EXPECT_FALSE(grid.model()->index(0, 0).data(Qt::ForegroundRole).isValid()); // the style's own
  // Red for more than ten minutes late; the others keep the style's colour.
  grid.setRowColour([](const GridRow& row) { return row.value(3).toInt() > 10 ? QColor(255, 0, 0) : QColor(); });
  EXPECT_EQ(colour(0), QColor(255, 0, 0));
  // An invalid colour from the function must give no value at all, so that the style's own colour
  // applies.
  EXPECT_FALSE(grid.model()->index(1, 2).data(Qt::ForegroundRole).isValid());
  grid.sortBy(3, Qt::AscendingOrder); // 3, 3, 12, 45
  EXPECT_FALSE(grid.model()->index(0, 0).data(Qt::ForegroundRole).isValid());
  // The last row is now the one with 45: the colour goes with the row's values, not with its
  // place.
  EXPECT_EQ(colour(3), QColor(255, 0, 0));
  // One minute late, in the place of a list that had red rows: no colour may be left over.
  grid.setRows({{"Vie", QDate(), "NUEVO", 1, ""}});
  EXPECT_FALSE(grid.model()->index(0, 0).data(Qt::ForegroundRole).isValid());
}

TEST(ArrayGridSize, AHundredThousandRowsOpenAndScroll) {
  std::vector<GridRow> rows;
  rows.reserve(100000);
  for (int i = 0; i < 100000; ++i)
    rows.push_back({QString::number(i), QDate(2011, 1, 1).addDays(i % 365), QStringLiteral("Persona %1").arg(i), i % 60});
  ArrayGrid grid;
  grid.setHeadings({"Nro", "Fecha", "Nombre", "Min"});
  grid.setRows(std::move(rows));
  grid.resize(600, 400);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  EXPECT_EQ(grid.heldRowCount(), 100000);
  grid.scrollToBottom();
  QApplication::processEvents();
  // The point just above the lower edge must fall on the last row, which shows that scrolling
  // reaches the end.
  EXPECT_EQ(grid.rowAt(grid.viewport()->height() - 2), 99999);
  grid.sortBy(3, Qt::DescendingOrder);
  // The minutes run from 0 to 59, so 59 leads a descending sort.
  EXPECT_EQ(grid.row(grid.loadedRow(0)).value(3).toInt(), 59);
  grid.setFilterRowVisible(true);
  grid.setFilterText(2, "Persona 9999");
  EXPECT_EQ(grid.heldRowCount(), 11); // 9999 and 99990..99999
}
