/*
 * Writes small personal tables into a temporary directory and checks the map that readPersonnel
 * builds from them, keyed by person code. The fixture's write creates and fills the table, and
 * each test calls it once before reading. Between them the tests cover deleted records, repeated
 * codes and blank codes.
 */
#include "datastore/personnel.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

struct Row {
  const char* code;
  const char* name;
  bool deleted;
};

class PersonnelReader : public ::testing::Test {
protected:
  void write(std::initializer_list<Row> rows) {
    datastore::createTable(datastore::tableDef("personal"), dir.path());
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    for (const Row& r : rows) {
      t.append();
      t.setText("CODPERSON", r.code);
      t.setText("NOMPERSON", r.name);
      // The leading blank here and in GPEMPRESA lets a test see that values come back trimmed.
      t.setText("DNIPERSON", " 40123456");
      t.setText("GPEMPRESA", " 001");
      t.setText("GPGRUPO", "002");
      t.setText("GPOPCIONAL", "03");
      t.setText("HORARIO", "A1");
      t.setText("ACTIVO", r.deleted ? "N" : "S");
      if (r.deleted) t.deleteRecord();
    }
    t.close();
  }

  testsupport::TempDir dir;
};

TEST_F(PersonnelReader, KeepsDeletedPersonsWithTheirMarkAndALiveRecordOfTheCodeWins) {
  // For 00000007 the first live record, ÑAHUI ROSA, beats both the earlier deleted one and the
  // later live one; 00000009 has only deleted records, so its first stays.
  write({{"00000007", "BAJA", true},
         {"00000007", "  ÑAHUI ROSA", false},
         {"00000007", "OTRA", false},
         {"00000009", "SOLO BAJA", true},
         {"00000009", "OTRA BAJA", true}});
  // The result must be the same whether or not deleted records are hidden.
  for (const bool hidden : {false, true}) {
    testsupport::HideDeleted hide(hidden);
    const auto persons = datastore::readPersonnel(dir.path());
    ASSERT_EQ(persons.size(), 2u) << hidden;

    const auto& live = persons.at("00000007");
    EXPECT_FALSE(live.deleted);
    EXPECT_EQ(live.code, "00000007");
    EXPECT_EQ(live.name, "ÑAHUI ROSA");
    EXPECT_EQ(live.dni, "40123456");
    EXPECT_EQ(live.company, "001");
    EXPECT_EQ(live.group, "002");
    EXPECT_EQ(live.option, "03");
    EXPECT_EQ(live.schedule, "A1");
    EXPECT_TRUE(live.active);

    const auto& gone = persons.at("00000009");
    EXPECT_TRUE(gone.deleted);
    EXPECT_EQ(gone.name, "SOLO BAJA");
    EXPECT_FALSE(gone.active);
  }
}

TEST_F(PersonnelReader, KeepsABlankCodeUnderAnEmptyOne) {
  // Eight blanks and an empty code share the key "", where the first record stays, so three rows
  // give two persons.
  write({{"        ", "SIN CODIGO", false}, {"", "OTRO SIN CODIGO", false}, {"1", "UNO", false}});
  const auto persons = datastore::readPersonnel(dir.path());
  ASSERT_EQ(persons.size(), 2u);
  EXPECT_EQ(persons.at("").name, "SIN CODIGO");
  EXPECT_EQ(persons.at("1").name, "UNO");
}

} // namespace
