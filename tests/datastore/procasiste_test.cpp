#include "datastore/procasiste.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

dbf::Date ymd(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

} // namespace

// The numbering done on the tables themselves: a night schedule, a day on the
// roster, punches read in key order and written back.
TEST(Procasiste, NumbersThePunchesOfTheTablesInPlace) {
  testsupport::TempDir dir;
  for (const char* t : {"asiste", "tareos", "horario"}) datastore::createTable(datastore::tableDef(t), dir.path());
  {
    auto h = dbf::Table::open(dir / "horario", dbf::exclusive());
    h.append();
    h.setText("CODHORARIO", "01");
    h.setText("THORARIO", "N");
    h.setText("INGRESO1", "22:00");
    h.setText("SALIDA1", "06:00");
    h.setText("CORTEDS", "12:00");
    h.append();
    h.setText("CODHORARIO", "02");
    h.setText("THORARIO", "N");
    h.setText("INGRESO1", "08:00");
    h.setText("SALIDA1", "17:00");
    h.createIndex(dir / "icodhora", "horario->codhorario");
  }
  {
    auto r = dbf::Table::open(dir / "tareos", dbf::exclusive("tareo"));
    r.append();
    r.setText("CODPERSON", "00000001");
    r.setDate("FECHA", ymd(2026, 3, 5));
    r.setText("HORARIO", "02");
    r.setText("ING1", "08:00");
    r.setText("SAL1", "17:00");
    r.createIndex(dir / "itareos", "tareo->codperson+dtos(tareo->fecha)");
  }
  struct Punch {
    dbf::Date date;
    const char* hora;
  };
  const std::vector<Punch> punches = {
      {ymd(2026, 3, 3), "22:01:00"}, {ymd(2026, 3, 4), "06:02:00"}, // a night on the schedule
      {ymd(2026, 3, 5), "08:03:00"}, {ymd(2026, 3, 5), "17:01:00"}, // a day shift on the roster
  };
  {
    auto a = dbf::Table::open(dir / "asiste", dbf::exclusive());
    // Written out of order: the key puts them in date and time order.
    for (auto it = punches.rbegin(); it != punches.rend(); ++it) {
      a.append();
      a.setText("CODPERSONA", "00000001");
      a.setDate("FECHA", it->date);
      a.setText("HORA", it->hora);
      a.setText("TIPO", "01");
    }
    a.createIndex(dir / "iasiscod", "asiste->codpersona+dtos(asiste->fecha)+asiste->hora");
  }

  auto a = dbf::Table::open(dir / "asiste", dbf::exclusive());
  a.setIndexes({dir / "iasiscod"});
  auto r = dbf::Table::open(dir / "tareos", dbf::shared("tareo"));
  r.setIndexes({dir / "itareos"});
  auto h = dbf::Table::open(dir / "horario");
  h.setIndexes({dir / "icodhora"});
  a.goTop();
  datastore::FPROCASISTE(ymd(2026, 3, 3), ymd(2026, 3, 5), "00000001", a, r, h, "01");

  // TIPO, TAREO and TORDENAC of each punch in key order.
  using Marks = std::tuple<std::string, std::string, double>;
  std::vector<Marks> marks;
  for (a.goTop(); !a.eof(); a.skip()) marks.emplace_back(a.text("TIPO"), a.text("TAREO"), a.number("TORDENAC"));
  EXPECT_THAT(marks,
              testing::ElementsAre(Marks{"01", " ", 1}, Marks{"01", " ", 2}, Marks{"02", "S", 1}, Marks{"02", "S", 2}));
  EXPECT_EQ(marks.size(), punches.size());
}
