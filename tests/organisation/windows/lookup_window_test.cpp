/*
 * Opens the busquedas window by table name and checks that OPCIONES lists the seeded gpopcion.dbf
 * records, while an unknown name yields neither rows nor headings. Enter or a double click on the
 * list closes the window.
 */
#include "organisation/windows/busquedas.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/work_folder.h"
#include "widgets/window_events.h"

#include <QTest>

#include <gtest/gtest.h>

using organisation::busquedas;

namespace {

class LookupWindow : public ::testing::Test {
protected:
  testsupport::WorkFolder dir;

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
    dbf::Table t = dbf::Table::open(dir / "gpopcion.dbf", dbf::exclusive());
    // The codes are out of order to tell stored order from sorted order, and the last has no
    // description.
    for (const auto& [code, text] : {std::pair{"00002", "PLANILLA"}, {"00001", "CONTRATO"}, {"00003", ""}}) {
      t.append();
      t.setText("GPOPCION", code);
      t.setText("GPDESOPC1", text);
    }
  }
};

TEST_F(LookupWindow, ListsTheNamedTableAndClosesOnEnterOrDoubleClick) {
  busquedas w("OPCIONES");
  EXPECT_EQ(w.windowTitle(), QStringLiteral("usquedas"));
  EXPECT_EQ(w.oLista->headings(), (QStringList{"Codigo", "Descripcion "}));
  // Three records but two rows: the one with a blank description is left out.
  ASSERT_EQ(w.oLista->heldRowCount(), 2);
  EXPECT_EQ(w.oLista->row(0).value(0).toString(), QStringLiteral("00002")); // stored order
  EXPECT_EQ(w.oLista->row(1).value(1).toString().trimmed(), QStringLiteral("CONTRATO"));

  ASSERT_TRUE(widgettests::showActive(w));
  QTest::keyClick(w.oLista, Qt::Key_Return);
  EXPECT_FALSE(w.isVisible());

  // Enter has closed the first window, so the double click needs another.
  busquedas again("OPCIONES");
  ASSERT_TRUE(widgettests::showActive(again));
  // visualRect gives viewport coordinates, which is why the double click goes to the viewport.
  const QRect first = again.oLista->visualRect(again.oLista->model()->index(0, 0));
  QTest::mouseDClick(again.oLista->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_FALSE(again.isVisible());
}

TEST_F(LookupWindow, AnUnknownTableLeavesTheListEmpty) {
  busquedas w("PERSONAL");
  EXPECT_EQ(w.oLista->heldRowCount(), 0);
  EXPECT_TRUE(w.oLista->headings().isEmpty());
}

} // namespace
