/*
 * Writes one record, closes the table and reads the padded value back, spelling file and field
 * names differently.
 */
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

TEST(Smoke, CreateAppendRead) {
  testsupport::TempDir dir;
  dbf::Table::create(dir / "t.dbf", {{"name", 'c', 10, 0}});
  auto t = dbf::Table::open(dir / "t");
  t.append();
  t.setText("NAME", "hola");
  t.close();
  auto u = dbf::Table::open(dir / "T.DBF");
  EXPECT_EQ(u.text("name"), "hola      ");
}
