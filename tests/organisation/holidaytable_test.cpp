/*
 * Checks that holidays are loaded, added, changed and deleted with their date as the key. The
 * fixture creates the feriado table and its indexes in a temporary folder, and its put helper
 * plants records directly, including deleted ones that the tested functions must step over. Tests
 * then compare the outcome returned with what the table really holds.
 */
#include "organisation/holidaytable.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using organisation::Holiday;
using organisation::Outcome;

namespace {

// Dereferences the result unchecked, so it must be given a date that exists.
dbf::Date day(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

class HolidayRecords : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // Off, so that skipping deleted records is the work of the functions and not of the switch.
  testsupport::HideDeleted hide{false};

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createTable(datastore::tableDef("feriado"), dir.path());
    dbf::Table t = dbf::Table::open(dir / "feriado.dbf", dbf::exclusive());
    datastore::buildStandardIndexes(t, datastore::tableDef("feriado"));
  }

  void put(dbf::Date date, const std::string& reason, bool deleted = false) {
    dbf::Table t = dbf::Table::open(dir / "feriado.dbf", dbf::exclusive());
    t.append();
    t.setDate("FECHA", date);
    t.setText("TIPO", reason);
    if (deleted) t.deleteRecord();
  }

  // Deleted records count too until a pack removes them, which is how the tests tell a mark from a
  // removal.
  std::uint32_t records() {
    return dbf::Table::open(dir / "feriado.dbf", dbf::shared()).recCount();
  }
};

TEST_F(HolidayRecords, LoadsLiveHolidaysInDateOrder) {
  put(day(2026, 12, 25), "NAVIDAD");
  put(day(2026, 1, 1), "AÑO NUEVO");
  put(day(2026, 5, 1), "BORRADO", true);
  // The load must rebuild the date index, since the records were stored out of date order.
  std::filesystem::remove(dir / "iferiado.ntx");
  const auto rows = organisation::loadHolidays(dir.path());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].date, day(2026, 1, 1));
  EXPECT_EQ(rows[0].reason, "AÑO NUEVO");
  EXPECT_EQ(rows[1].date, day(2026, 12, 25));
}

TEST_F(HolidayRecords, AddChangeAndDeleteByDate) {
  Holiday h{day(2026, 7, 28), "FIESTAS PATRIAS", 0};
  EXPECT_EQ(organisation::appendHoliday(dir.path(), h), Outcome::Done);
  EXPECT_TRUE(organisation::holidayRegistered(dir.path(), day(2026, 7, 28)));
  EXPECT_FALSE(organisation::holidayRegistered(dir.path(), day(2026, 7, 29)));
  Holiday twice{day(2026, 7, 28), "OTRO", 0};
  EXPECT_EQ(organisation::appendHoliday(dir.path(), twice), Outcome::Registered);
  EXPECT_EQ(records(), 1u);

  // The date picks the record and only the reason changes; the 0 shows that no record number is
  // needed.
  EXPECT_EQ(organisation::updateHoliday(dir.path(), {day(2026, 7, 28), "INDEPENDENCIA", 0}), Outcome::Done);
  EXPECT_EQ(organisation::updateHoliday(dir.path(), {day(2026, 7, 30), "NADA", 0}), Outcome::NotFound);
  const auto rows = organisation::loadHolidays(dir.path());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].reason, "INDEPENDENCIA");

  put(day(2026, 8, 30), "SANTA ROSA");
  // Unlike deleteCode, this takes no pack argument: two records go in and one is left.
  EXPECT_EQ(organisation::deleteHoliday(dir.path(), day(2026, 7, 28)), Outcome::Done);
  EXPECT_EQ(records(), 1u); // packed away at once
  EXPECT_EQ(organisation::deleteHoliday(dir.path(), day(2026, 7, 28)), Outcome::NotFound);
}

// Both records carry the same date and the deleted one comes first, so a search that stopped at
// the first match would change the wrong record or find nothing.
TEST_F(HolidayRecords, ADeletedDateDoesNotHideTheLiveOne) {
  put(day(2026, 6, 29), "VIEJO", true);
  put(day(2026, 6, 29), "SAN PEDRO");
  EXPECT_EQ(organisation::updateHoliday(dir.path(), {day(2026, 6, 29), "SAN PEDRO Y SAN PABLO", 0}), Outcome::Done);
  dbf::Table t = dbf::Table::open(dir / "feriado.dbf", dbf::shared());
  t.go(1);
  EXPECT_EQ(t.text("TIPO").substr(0, 5), "VIEJO");
  t.go(2);
  EXPECT_EQ(t.text("TIPO").substr(0, 21), "SAN PEDRO Y SAN PABLO");
}

} // namespace
