/*
 * Checks the grid over real table files in a temporary directory: order of rows, deleted records,
 * the current record and how much is read. people() writes a table whose codes run against its
 * record numbers, so that natural and index order can be told apart, and columns() describes the
 * four fields shown. After the table, its index or the hiding of deleted records changes, the
 * tests call refresh() before looking at the rows again.
 */
#include "widgets/tablegrid.h"

#include "dbf/table.h"
#include "support/tempdir.h"

#include <QTest>

#include <atomic>

#include <gtest/gtest.h>

using widgets::TableColumn;
using widgets::TableGrid;

namespace {

// Sets the program-wide flag for one scope and puts the earlier value back, even when a failed
// ASSERT leaves the test early.
struct HideDeleted {
  explicit HideDeleted(bool on) : was_(dbf::hideDeleted()) { dbf::setHideDeleted(on); }
  ~HideDeleted() { dbf::setHideDeleted(was_); }
  bool was_;
};

dbf::Table people(const testsupport::TempDir& dir, int n) {
  const auto file = dir / "empresa.dbf";
  dbf::Table::create(file, {{"CODIGO", 'C', 6, 0}, {"NOMBRE", 'C', 20, 0}, {"ALTA", 'D', 8, 0}, {"TOTAL", 'N', 6, 2}});
  dbf::Table t = dbf::Table::open(file, dbf::exclusive());
  for (int i = 0; i < n; ++i) {
    t.append();
    // With n = 5, record 1 gets 000005 and record 5 gets 000001, so an index on CODIGO turns the
    // order round.
    t.setText("CODIGO", QString::number(n - i).rightJustified(6, '0').toStdString());
    t.setText("NOMBRE", i == 0 ? "COMPAÑÍA UNO" : "Empresa " + std::to_string(i));
    // The day stays within 1 to 28, valid in March however many records are made.
    t.setDate("ALTA", *dbf::Date::fromYmd(2011, 3, 1 + i % 28));
    // At most 99 * 1.5 = 148.50, which just fills the six characters of TOTAL.
    t.setNumber("TOTAL", (i % 100) * 1.5);
  }
  t.flush();
  return t;
}

std::vector<TableColumn> columns() {
  return {TableColumn::field("Codigo", "CODIGO"), TableColumn::field("Razon Social", "NOMBRE"),
          TableColumn::field("Alta", "ALTA"), TableColumn::field("Total", "TOTAL")};
}

} // namespace

TEST(TableGrid, ShowsTheRecordsInTheTablesOrderWithoutMovingIt) {
  testsupport::TempDir dir;
  dbf::Table t = people(dir, 5);
  t.go(3);
  TableGrid grid;
  grid.setTable(t, columns());
  auto* m = grid.tableModel();
  ASSERT_EQ(m->rowCount(), 5);
  // The field comes with its padding: 12 letters and 8 spaces make its width of 20.
  EXPECT_EQ(m->index(0, 1).data().toString(), "COMPAÑÍA UNO        ");
  EXPECT_EQ(m->index(1, 2).data().toString(), "02/03/2011");
  EXPECT_EQ(m->index(2, 3).data().toString(), "3.00");
  EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Razon Social");
  EXPECT_EQ(t.recNo(), 3u); // reading the grid leaves the table where it was

  // Under an index, the index's order.
  t.createIndex(dir / "icodigo.ntx", "CODIGO");
  grid.refresh();
  EXPECT_EQ(m->index(0, 0).data().toString(), "000001");
  EXPECT_EQ(m->recnoAt(0), 5u);
}

TEST(TableGrid, DeletedRecordsStayHiddenWhileTheProgramHidesThem) {
  testsupport::TempDir dir;
  dbf::Table t = people(dir, 4);
  t.go(2);
  t.deleteRecord();
  TableGrid grid;
  {
    const HideDeleted hide(false);
    grid.setTable(t, columns());
    EXPECT_EQ(grid.tableModel()->rowCount(), 4);
  }
  // Set after the grid already holds four rows, so the drop to three comes from refresh().
  const HideDeleted hide(true);
  grid.refresh();
  EXPECT_EQ(grid.tableModel()->rowCount(), 3);
  EXPECT_EQ(grid.tableModel()->rowOf(2), -1);
}

TEST(TableGrid, TheCurrentRowPutsTheTableOnItsRecord) {
  testsupport::TempDir dir;
  dbf::Table t = people(dir, 4);
  TableGrid grid;
  grid.setTable(t, columns());
  std::vector<std::uint32_t> seen;
  // Connected after setTable, so only signals from the selection on are collected. The two calls
  // below must give one between them.
  QObject::connect(&grid, &TableGrid::recordChanged, [&](std::uint32_t r) { seen.push_back(r); });
  ASSERT_TRUE(grid.selectRecno(3));
  EXPECT_EQ(grid.currentRecno(), 3u);
  grid.goToCurrent();
  EXPECT_EQ(t.recNo(), 3u);
  EXPECT_EQ(seen, std::vector<std::uint32_t>{3u});
}

TEST(TableGrid, ALargeTableOpensReadingOnlyWhatIsShown) {
  testsupport::TempDir dir;
  dbf::Table t = people(dir, 100000);
  std::atomic<int> reads = 0;
  std::vector<TableColumn> cols = columns();
  // Counts how often a cell of this column is worked out. `reads` is declared before the grid and
  // so outlives the function that refers to it.
  cols.push_back({"Leidos", [&](const dbf::Table&) { return QVariant(++reads); }});
  TableGrid grid;
  grid.setTable(t, cols);
  grid.resize(500, 300);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  EXPECT_EQ(grid.tableModel()->rowCount(), 100000);
  // Few rows fit in 300 pixels. The limit leaves room for repeated painting but fails if the rows
  // are read through.
  EXPECT_LT(reads.load(), 200);
  grid.scrollToBottom();
  QApplication::processEvents();
  EXPECT_EQ(grid.tableModel()->index(99999, 0).data().toString(), "000001");
  EXPECT_LT(reads.load(), 400);
}
