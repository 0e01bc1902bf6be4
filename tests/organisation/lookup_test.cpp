/*
 * Checks the pick lists that lookupList builds from a list name: headings plus rows of text from
 * the matching table. The fixture creates the tables empty, and put fills just the fields a case
 * needs. The tests then cover row order, the dropping of incomplete or deleted records, and names
 * that have no list.
 */
#include "organisation/lookup.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The hide-deleted switch is left as it stands, since these tests set nothing about it.
class LookupLists : public ::testing::Test {
protected:
  testsupport::TempDir dir;

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
  }

  // Fields not named in values stay blank, which is how the incomplete records below are made.
  void put(const char* table, std::vector<std::pair<const char*, const char*>> values, bool deleted = false) {
    dbf::Table t = dbf::Table::open(dir / (std::string(table) + ".dbf"), dbf::exclusive());
    t.append();
    for (const auto& [field, value] : values) t.setText(field, value);
    if (deleted) t.deleteRecord();
  }
};

TEST_F(LookupLists, EachNameListsItsTableInStoredOrder) {
  // Stored as 00002 then 00001 on purpose: a list sorted by code would come back the other way
  // round.
  put("gpempres", {{"GPEMPRESA", "00002"}, {"GPRAZONSOC", "BETA SAC"}, {"GPERUC", "20100000002"}});
  put("gpempres", {{"GPEMPRESA", "00001"}, {"GPRAZONSOC", "ALFA SA"}, {"GPERUC", "20100000001"}});
  put("gpempres", {{"GPEMPRESA", "00003"}, {"GPRAZONSOC", "BORRADA"}}, true);
  const auto companies = organisation::lookupList(dir.path(), "EMPRESA");
  ASSERT_TRUE(companies);
  // The trailing blank is part of the expected heading, so the comparison must not trim.
  EXPECT_EQ(companies->headings, (std::vector<std::string>{"Codigo", "Razon social ", "R. U. C."}));
  ASSERT_EQ(companies->rows.size(), 2u);
  EXPECT_EQ(companies->rows[0][0], "00002");
  EXPECT_EQ(companies->rows[0][2], "20100000002");
  // Texts arrive padded to the field's width, so only the name's own length is compared.
  EXPECT_EQ(companies->rows[1][1].substr(0, 7), "ALFA SA");

  put("horario", {{"CODHORARIO", "D1"}, {"DESCANSO", "DO_"}, {"INGRESO1", "08:00"}, {"SALIDA3", "17:00"}});
  const auto schedules = organisation::lookupList(dir.path(), "HORARIOS");
  ASSERT_TRUE(schedules);
  EXPECT_EQ(schedules->headings.size(), 6u);
  ASSERT_EQ(schedules->rows.size(), 1u);
  EXPECT_EQ(schedules->rows[0][0], "D1");
  EXPECT_EQ(schedules->rows[0][2], "08:00");
  EXPECT_EQ(schedules->rows[0][5], "17:00");
}

// A record missing either its code or its description is left out; of the three groups stored,
// only 00001 has both.
TEST_F(LookupLists, GroupsAndOptionsNeedCodeAndDescription) {
  put("gpgrupo", {{"GPGRUPO", "00001"}, {"GPDESGRUP", "PLANTA"}});
  put("gpgrupo", {{"GPGRUPO", "00002"}});
  put("gpgrupo", {{"GPDESGRUP", "SIN CODIGO"}});
  put("gpopcion", {{"GPOPCION", "00001"}, {"GPDESOPC1", "CONTRATADO"}});
  put("gpopcion", {{"GPOPCION", "00002"}});
  const auto groups = organisation::lookupList(dir.path(), "GRUPOS");
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->rows.size(), 1u);
  EXPECT_EQ(groups->rows[0][0], "00001");
  EXPECT_EQ(groups->headings[1], "Descripcion   ");
  const auto options = organisation::lookupList(dir.path(), "OPCIONES");
  ASSERT_TRUE(options);
  ASSERT_EQ(options->rows.size(), 1u);
  EXPECT_EQ(options->headings[1], "Descripcion ");
}

// Names match exactly, case included. An unknown one gives an empty optional, which differs from a
// list without rows.
TEST_F(LookupLists, OtherNamesListNothing) {
  EXPECT_FALSE(organisation::lookupList(dir.path(), "PERSONAL"));
  EXPECT_FALSE(organisation::lookupList(dir.path(), "empresa"));
}

} // namespace
