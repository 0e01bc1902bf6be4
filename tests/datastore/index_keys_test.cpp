/*
 * Checks index keys from two sides: that key expressions bind to the table structures with the
 * expected length and type, and that the standard indexes follow the records. The first test needs
 * only field definitions and opens no table. The second writes through one index, then reads
 * through others, relying on a registration shared by the whole process that it clears at the end.
 */
#include "datastore/schema.h"
#include "dbf/expr.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
  const char* table; // structure
  const char* alias; // the alias the key is written against
  const char* expression;
  int size;
  bool numeric;
};

} // namespace

// The keys the windows build on the tables and their work copies bind to the
// structures they are built on, with the key length their seeks expect.
TEST(IndexKeys, EveryKeyTheProgramBuildsBindsToItsTable) {
  // Lengths add up from the parts: dtos() gives 8 characters and hora holds 8, so the third key is
  // 16 long, and codpersona brings the first to 24.
  const KeyCase cases[] = {
      {"asiste", "asiste", "asiste->codpersona+dtos(asiste->fecha)+hora", 24, false},
      {"asiste", "asiste", "asiste->codpersona+dtos(asiste->fecha)+asiste->hora", 24, false},
      {"asiste", "asiste", "dtos(asiste->fecha)+asiste->hora", 16, false},
      {"asiste", "tasiste", "dtos(tasiste->fecha)+tasiste->hora", 16, false},
      {"asiste", "tasiste", "tasiste->archivo", 40, false},
      {"asiste", "fasiste", "fasiste->codsoc+dtos(fasiste->fecha)+fasiste->hora", 25, false},
      {"incidencia", "tincidencia", "dtos(tincidencia->fecha)+tincidencia->hora", 16, false},
      {"hphuella", "hphuella", "val(hphuella->codhuella)", 10, true},
      {"freloj", "freloj", "freloj->fcodreloj", 2, false},
      {"bpasiste", "bpasiste", "dtos(bpasiste->fechain)+bpasiste->codsoc", 17, false},
      {"bpasiste", "bppasist", "dtos(bppasist->fechain)+bppasist->codsoc", 17, false},
      {"bpasiste", "bpasiste", "bpasiste->codperson+dtos(bpasiste->fechain)", 16, false},
      {"tareos", "ttareos", "ttareos->codperson+dtos(ttareos->fecha)", 16, false},
      {"tareos", "tareo", "dtos(tareo->fecha)", 8, false},
      {"horario", "horario", "ingreso1", 5, false},
  };
  for (const auto& c : cases) {
    const auto fields = dbf::normalise(datastore::tableDef(c.table).fields);
    // Both the alias and the table name are passed, since a key may be written against a work copy
    // such as tasiste while the fields come from asiste.
    const dbf::KeyExpression key(c.expression, fields, {c.alias, c.table});
    EXPECT_EQ(key.size(), c.size) << c.expression;
    EXPECT_EQ(key.numeric(), c.numeric) << c.expression;
  }
  const auto horario = dbf::normalise(datastore::tableDef("horario").fields);
  EXPECT_NO_THROW(dbf::Condition("thorario = \"N\"", horario, {"horario"}));
}

TEST(IndexKeys, RegisteredStandardIndexesStayCurrentForEveryWriter) {
  testsupport::TempDir dir;
  // Without this registration the append below would have only icodpers to update.
  datastore::registerStandardIndexes();
  const auto& personal = datastore::tableDef("personal");
  datastore::createTable(personal, dir.path());
  {
    auto t = dbf::Table::open(dir / "personal", dbf::exclusive());
    datastore::buildStandardIndexes(t, personal);
  }
  {
    // A window that keeps only the code index open adds a person.
    auto t = dbf::Table::open(dir / "personal");
    t.setIndexes({dir / "icodpers"});
    t.append();
    t.setText("codperson", "00000042");
    t.setText("dniperson", "40404040");
    t.setText("nomperson", "Núñez Peña, María");
  }
  auto t = dbf::Table::open(dir / "personal");
  // Neither of these indexes was attached during the append, so finding the new person through
  // them shows that the registration kept them current.
  t.setIndexes({dir / "idocpers", dir / "inompers"});
  EXPECT_TRUE(t.seek("40404040"));
  // Orders count from 1 in the list given to setIndexes, so 2 is inompers; the seek before it used
  // idocpers.
  t.setOrder(2);
  // Part of a key is enough: the stored name goes on after the surname.
  EXPECT_TRUE(t.seek("Núñez"));
  EXPECT_EQ(t.text("codperson"), "00000042");
  t.close();

  // Re-creating the table leaves no index describing the old records.
  datastore::createTable(personal, dir.path());
  t = dbf::Table::open(dir / "personal");
  t.setIndexes({dir / "idocpers"});
  EXPECT_FALSE(t.seek("40404040"));
  t.goTop();
  EXPECT_TRUE(t.eof());
  // Clears the provider so that tests run later in this process do not inherit it.
  dbf::setStandardIndexProvider({});
}
