#include "capture/consolidate.h"
#include "capture/workcopy.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/other_station.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using capture::WorkCopy;
using ::testing::ElementsAre;

dbf::Date day(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

// One punch as stored: code, date, time and what sets it apart.
struct Stored {
  const char* code;
  dbf::Date fecha;
  const char* hora;
  const char* control = "OK";
  const char* tipomarca = " ";
  bool deleted = false;
  const char* apellidos = "";
  const char* empresa = "00001";
  const char* grupo = "00002";
  bool lmodif = false;
};

class AdjustmentCopy : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  const dbf::Date first = day(2024, 3, 4), last = day(2024, 3, 10);
  const capture::RowOwner ana{"00000001", "11111111", "ANA PEREZ", "00001", "00002"};

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
  }

  void store(const std::vector<Stored>& rows) {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::shared("asiste"));
    for (const auto& r : rows) {
      t.append();
      t.setText("CODPERSONA", r.code);
      t.setText("CODSOC", "11111111"); // both test persons share it
      t.setDate("FECHA", r.fecha);
      t.setText("HORA", r.hora);
      t.setText("CONTROL", r.control);
      t.setText("TIPOMARCA", r.tipomarca);
      t.setText("APELLIDOS", r.apellidos);
      t.setText("AEMPRESA", r.empresa);
      t.setText("AGRUPO", r.grupo);
      t.setText("TIPO", "01");
      t.setLogical("LMODIF", r.lmodif);
      if (r.deleted) t.deleteRecord();
    }
  }

  void storeNote(const char* code, dbf::Date fecha, const char* hora, const char* text, const char* tipo = " ") {
    dbf::Table t = dbf::Table::open(dir / "incidencia.dbf", dbf::shared("incidencia"));
    t.append();
    t.setText("CODPERSONA", code);
    t.setText("CODSOC", "11111111");
    t.setDate("FECHA", fecha);
    t.setText("HORA", hora);
    t.setText("DESCRIPCIO", text);
    t.setText("TIPO", tipo);
  }

  // The live punches of the table: code, date, time, control, operator and
  // punch type.
  std::vector<std::string> punches() const {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (t.deleted()) continue;
      out.push_back(t.trimmedText("CODPERSONA") + " " + t.date("FECHA").dtos() + " " + t.text("HORA") + " " +
                    t.text("CONTROL") + " " + t.text("ESTADO") + " " + t.trimmedText("APELLIDOS") + " [" +
                    t.text("TIPOMARCA") + "]");
    }
    return out;
  }

  std::vector<std::string> notes() const {
    dbf::Table t = dbf::Table::open(dir / "incidencia.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (t.deleted()) continue;
      out.push_back(t.date("FECHA").dtos() + " " + t.text("HORA") + " " + t.trimmedText("DESCRIPCIO") + " " +
                    t.trimmedText("OPERADOR"));
    }
    return out;
  }

  WorkCopy open(const char* code = "00000001") { return WorkCopy::read(dir.path(), code, first, last); }

  capture::ConsolidateResult consolidate(const WorkCopy& copy, const char* op = "OPB") {
    return capture::consolidate(dir.path(), copy.changedPunches(), copy.changedNotes(), {op, false, true});
  }

  // Position in the copy of the punch at that date and time.
  static std::size_t rowOf(const WorkCopy& copy, dbf::Date d, const char* hora) {
    for (std::size_t i = 0; i < copy.punches().size(); ++i)
      if (copy.punches()[i].fecha == d && copy.punches()[i].hora == hora) return i;
    ADD_FAILURE() << "no punch at " << d.dtos() << " " << hora;
    return 0;
  }
};

TEST(AdjustmentKey, IsTheDateNumberTimesADayPlusTheSecondsRightAlignedInTwenty) {
  struct Case {
    dbf::Date fecha;
    const char* hora;
    const char* key;
  } cases[] = {
      {day(2024, 3, 5), "08:15:30", "       1748762381730"},   {day(2024, 3, 5), "xx      ", "       1748762352000"},
      {day(2024, 3, 5), "00:00:00", "       1748762352000"},   {day(2024, 3, 5), "23:59:59", "       1748762438399"},
      {day(1999, 12, 31), "12:00:00", "       1727242401600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture::keyText(c.fecha, c.hora), c.key) << c.hora;
    EXPECT_EQ(capture::keyText(c.fecha, c.hora).size(), 20u);
  }
  EXPECT_EQ(capture::secondsOfDay("xx      "), 0);
  EXPECT_EQ(capture::secondsOfDay("07:3x:00"), 0);
}

TEST_F(AdjustmentCopy, HoldsThePersonsLiveAttendancePunchesOfThePeriodAndTheDayAfter) {
  const testsupport::HideDeleted shown(false);
  store({
      {"00000001", day(2024, 3, 3), "23:00:00"}, // before the period
      {"00000001", day(2024, 3, 4), "08:00:00"},
      {"00000001", day(2024, 3, 11), "06:00:00"},                 // the day after: a night shift's end
      {"00000001", day(2024, 3, 12), "08:00:00"},                 // beyond
      {"00000001", day(2024, 3, 5), "08:00:00", "XX"},            // voided
      {"00000001", day(2024, 3, 5), "09:00:00", "OK", "M"},       // control punch
      {"00000001", day(2024, 3, 5), "10:00:00", "OK", " ", true}, // deleted
      {"00000002", day(2024, 3, 5), "08:00:00"},                  // same DNI, another person
  });
  storeNote("00000001", day(2024, 3, 4), "08:00:00", "TRAFICO");
  storeNote("00000002", day(2024, 3, 5), "08:00:00", "OTRA PERSONA");

  const WorkCopy copy = open();
  std::vector<std::string> got;
  for (const auto i : copy.listOrder())
    got.push_back(copy.punches()[i].fecha.dtos() + " " + copy.punches()[i].hora + " " +
                  copy.punches()[i].archivo.substr(0, 20));
  EXPECT_THAT(got, ElementsAre("20240304 08:00:00        1748762294400", "20240311 06:00:00        1748762892000"));
  ASSERT_EQ(copy.notes().size(), 1u);
  EXPECT_EQ(copy.notes()[0].descripcio.substr(0, 7), "TRAFICO");
  EXPECT_TRUE(copy.changedPunches().empty());

  const WorkCopy other = open("00000002");
  ASSERT_EQ(other.punches().size(), 1u);
  EXPECT_EQ(other.punches()[0].codpersona, "00000002");
  ASSERT_EQ(other.notes().size(), 1u);
  EXPECT_EQ(other.noteOf(day(2024, 3, 5), "08:00:00").substr(0, 12), "OTRA PERSONA");
}

TEST_F(AdjustmentCopy, DeletedPunchesStayOutWhateverTheSwitchSays) {
  store({{"00000001", day(2024, 3, 5), "10:00:00", "OK", " ", true}, {"00000001", day(2024, 3, 5), "12:00:00"}});
  for (const bool hide : {false, true}) {
    const testsupport::HideDeleted switched(hide);
    EXPECT_EQ(open().punches().size(), 1u) << hide;
  }
}

TEST_F(AdjustmentCopy, AnEmptyPeriodTakesAFirstPunchAndASingleRowIsListed) {
  WorkCopy copy = open();
  EXPECT_TRUE(copy.empty());
  EXPECT_TRUE(copy.tooClose(day(2024, 3, 5), "08:00:00").empty());
  const auto row = copy.insert(ana, "01", day(2024, 3, 5), "08:00:00", false, "");
  EXPECT_THAT(copy.listOrder(), ElementsAre(row));
  EXPECT_THAT(copy.tooClose(day(2024, 3, 5), "08:03:00"), ElementsAre(row));

  store({{"00000001", day(2024, 3, 6), "08:00:00"}});
  const WorkCopy one = open();
  EXPECT_EQ(one.listOrder().size(), 1u);
  EXPECT_FALSE(one.mixedCompanies());
}

TEST_F(AdjustmentCopy, NeighbouringRowsOfAnotherCompanyOrGroupAreToldApart) {
  struct Case {
    const char* empresa2;
    const char* grupo2;
    bool companies, groups;
  } cases[] = {
      {"00001", "00002", false, false},
      {"00009", "00002", true, false},
      {"00001", "00009", false, true},
      {"00009", "00009", true, true},
  };
  for (const auto& c : cases) {
    store({{"00000001", day(2024, 3, 5), "08:00:00"},
           {"00000001", day(2024, 3, 5), "17:00:00", "OK", " ", false, "", c.empresa2, c.grupo2}});
    const WorkCopy copy = open();
    EXPECT_EQ(copy.mixedCompanies(), c.companies) << c.empresa2 << c.grupo2;
    EXPECT_EQ(copy.mixedGroups(), c.groups) << c.empresa2 << c.grupo2;
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive("asiste"));
    t.zap();
  }
}

TEST_F(AdjustmentCopy, AnInsertWithinFourMinutesOfAnyRowIsRefusedOncePerRow) {
  store({
      {"00000001", day(2024, 3, 5), "12:00:00"},
      {"00000001", day(2024, 3, 6), "23:58:00"},
      {"00000001", day(2024, 3, 8), "10:00:00", "OK"},
      {"00000001", day(2024, 3, 9), "xx      "},
  });
  WorkCopy copy = open();
  copy.toggle(rowOf(copy, day(2024, 3, 8), "10:00:00")); // red rows still count
  struct Case {
    dbf::Date fecha;
    const char* hora;
    std::size_t refusals;
  } cases[] = {
      {day(2024, 3, 5), "12:04:00", 1}, {day(2024, 3, 5), "11:56:00", 1}, {day(2024, 3, 5), "12:04:01", 0},
      {day(2024, 3, 5), "11:55:59", 0}, {day(2024, 3, 7), "00:02:00", 1}, {day(2024, 3, 7), "00:02:01", 0},
      {day(2024, 3, 8), "10:03:00", 1}, {day(2024, 3, 9), "00:04:00", 1}, {day(2024, 3, 9), "00:04:01", 0},
      {day(2024, 3, 8), "23:57:00", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(copy.tooClose(c.fecha, c.hora).size(), c.refusals) << c.fecha.dtos() << " " << c.hora;

  copy.insert(ana, "01", day(2024, 3, 5), "12:02:00", false, "");
  EXPECT_EQ(copy.tooClose(day(2024, 3, 5), "12:01:00").size(), 2u);
}

TEST_F(AdjustmentCopy, TheWorkFilesMirrorTheCopyInTheirFolder) {
  store({{"00000001", day(2024, 3, 5), "17:00:00"}, {"00000001", day(2024, 3, 5), "08:00:00"}});
  WorkCopy copy = open();
  copy.insert(ana, "01", day(2024, 3, 5), "12:00:00", true, "cita medica");
  const auto temp = dir / "temp";
  copy.writeFiles(temp);

  dbf::Table t = dbf::Table::open(temp / "tasiste.dbf", dbf::exclusive("tasiste"));
  t.setIndexes({temp / "itasiste.ntx", temp / "itarchivo.ntx"});
  std::vector<std::string> order;
  for (t.goTop(); !t.eof(); t.skip()) order.push_back(t.text("HORA") + t.text("CONTROL") + t.text("ESTADO"));
  EXPECT_THAT(order, ElementsAre("08:00:00OK ", "12:00:00OKT", "17:00:00OK "));
  t.setOrder(2);
  EXPECT_TRUE(t.seek(capture::keyText(day(2024, 3, 5), "12:00:00")));
  EXPECT_EQ(t.text("INCIDENCIA"), "X");
  EXPECT_TRUE(t.logical("LMODIF"));
  EXPECT_EQ(t.trimmedText("NOMBRE"), "ANA PEREZ");

  dbf::Table n = dbf::Table::open(temp / "tincidencia.dbf", dbf::exclusive("tincidencia"));
  n.setIndexes({temp / "itincidencia.ntx"});
  ASSERT_TRUE(n.seek("2024030512:00:00"));
  EXPECT_EQ(n.trimmedText("DESCRIPCIO"), "CITA MEDICA");
  EXPECT_EQ(n.text("TIPO"), "X");
}

TEST_F(AdjustmentCopy, AnOperatorsSessionReachesTheTablesAsMade) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"},
         {"00000001", day(2024, 3, 5), "13:00:00"},
         {"00000001", day(2024, 3, 5), "17:30:00"}});
  storeNote("00000001", day(2024, 3, 5), "13:00:00", "SALIDA ALMUERZO");
  WorkCopy copy = open();
  copy.insert(ana, "01", day(2024, 3, 5), "13:45:00", true, "regreso tarde");
  copy.annul(rowOf(copy, day(2024, 3, 5), "13:00:00"));
  copy.toggle(rowOf(copy, day(2024, 3, 5), "17:30:00"));
  const auto result = consolidate(copy);

  EXPECT_EQ(result.appended, 1u);
  EXPECT_EQ(result.deleted, 1u);
  EXPECT_EQ(result.overwritten, 1u);
  EXPECT_THAT(punches(), ElementsAre("00000001 20240305 08:00:00 OK    [ ]", "00000001 20240305 17:30:00 XX   OPB [ ]",
                                     "00000001 20240305 13:45:00 OK T OPB [ ]"));
  EXPECT_THAT(notes(), ElementsAre("20240305 13:45:00 REGRESO TARDE OPB"));
}

TEST_F(AdjustmentCopy, AnnulmentsAndReinclusionsEndAsTheListShowsThem) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"}, {"00000001", day(2024, 3, 5), "13:00:00"}});
  storeNote("00000001", day(2024, 3, 5), "08:00:00", "TAXI", "X");
  WorkCopy copy = open();
  // Inserted, noted, then annulled: nothing of it may arrive.
  const auto added = copy.insert(ana, "01", day(2024, 3, 6), "08:00:00", false, "nueva");
  copy.annul(added);
  // Annulled then included again: kept, with its note untouched.
  const auto back = rowOf(copy, day(2024, 3, 5), "08:00:00");
  copy.annul(back);
  EXPECT_EQ(copy.punches()[back].acceso, "A");
  copy.toggle(back);
  EXPECT_EQ(copy.punches()[back].acceso, " ");
  EXPECT_EQ(copy.punches()[back].control, "OK");
  consolidate(copy);

  EXPECT_THAT(punches(),
              ElementsAre("00000001 20240305 08:00:00 OK   OPB [ ]", "00000001 20240305 13:00:00 OK    [ ]"));
  EXPECT_THAT(notes(), ElementsAre("20240305 08:00:00 TAXI "));
}

TEST_F(AdjustmentCopy, AnAnnulledPunchTakesItsNoteAndUnmarkedNotesAreNotWritten) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"}, {"00000001", day(2024, 3, 5), "13:00:00"}});
  storeNote("00000001", day(2024, 3, 5), "08:00:00", "TAXI");
  WorkCopy copy = open();
  copy.annul(rowOf(copy, day(2024, 3, 5), "08:00:00"));
  // A note of another mark, handed in as changed, still stays out.
  auto changed = copy.changedNotes();
  ASSERT_EQ(changed.size(), 1u);
  capture::NoteRow unmarked = changed[0];
  unmarked.hora = "13:00:00";
  unmarked.tipo = " ";
  changed.push_back(unmarked);
  const auto result = capture::consolidate(dir.path(), copy.changedPunches(), changed, {"OPB", false, true});

  EXPECT_EQ(result.notesDeleted, 1u);
  EXPECT_EQ(result.notesWritten, 0u);
  EXPECT_THAT(punches(), ElementsAre("00000001 20240305 13:00:00 OK    [ ]"));
  EXPECT_TRUE(notes().empty());
}

TEST_F(AdjustmentCopy, ANoteSavedOnAPunchIsWrittenUpperCaseWithTheOperator) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"}});
  WorkCopy copy = open();
  EXPECT_FALSE(copy.saveNote(0, "   ", "OPB", "11111111"));
  EXPECT_TRUE(copy.changedPunches().empty());
  EXPECT_TRUE(copy.saveNote(0, "olvido su tarjeta", "OPERADOR123", "11111111"));
  EXPECT_EQ(copy.noteOf(day(2024, 3, 5), "08:00:00").substr(0, 17), "OLVIDO SU TARJETA");
  EXPECT_EQ(copy.punches()[0].incidencia, "X");
  capture::consolidate(dir.path(), copy.changedPunches(), copy.changedNotes(), {"OPERADOR123", false, true});
  EXPECT_THAT(notes(), ElementsAre("20240305 08:00:00 OLVIDO SU TARJETA OPERADOR"));
  dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::shared());
  EXPECT_EQ(t.recCount(), 1u);
  EXPECT_EQ(t.text("INCIDENCIA"), "X");
  EXPECT_FALSE(t.logical("LMODIF"));
}

TEST_F(AdjustmentCopy, ANoteTableHeldElsewhereStopsTheWholeConsolidation) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"}});
  WorkCopy copy = open();
  copy.insert(ana, "01", day(2024, 3, 5), "17:00:00", false, "tarde");
  copy.annul(0);
  const auto before = punches();
  {
    const testsupport::TableHeldElsewhere held(dir / "incidencia.dbf");
    ASSERT_TRUE(held.held());
    try {
      consolidate(copy);
      FAIL() << "written over a held table";
    } catch (const capture::TableInUse& e) {
      EXPECT_EQ(e.table(), "incidencia");
    }
  }
  EXPECT_EQ(punches(), before);
  EXPECT_TRUE(notes().empty());
  // The same copy goes through once the table is free again.
  consolidate(copy);
  EXPECT_THAT(punches(), ElementsAre("00000001 20240305 17:00:00 OK   OPB [ ]"));
}

TEST_F(AdjustmentCopy, OnlyThisWindowsChangesAreWrittenAndOnlyOverAttendancePunches) {
  store({
      {"00000001", day(2024, 3, 5), "08:00:00", "OK", " ", false, "OPA", "00001", "00002", true},
      {"00000001", day(2024, 3, 5), "17:00:00", "OK", "M", false, "CTL"},
  });
  WorkCopy copy = open();
  copy.insert(ana, "01", day(2024, 3, 5), "17:00:00", false, "");
  const auto result = consolidate(copy);
  EXPECT_EQ(result.appended, 1u);
  EXPECT_EQ(result.overwritten, 0u);
  EXPECT_THAT(punches(),
              ElementsAre("00000001 20240305 08:00:00 OK   OPA [ ]", "00000001 20240305 17:00:00 OK   CTL [M]",
                          "00000001 20240305 17:00:00 OK   OPB [ ]"));

  // And the control side matches control punches only.
  WorkCopy control = open();
  capture::PunchRow row = capture::newPunchRow(ana, day(2024, 3, 5), "17:00:00");
  row.control = "XX";
  row.lmodif = true;
  capture::consolidate(dir.path(), {row}, {}, {"OPC", true, false});
  EXPECT_THAT(punches(),
              ElementsAre("00000001 20240305 08:00:00 OK   OPA [ ]", "00000001 20240305 17:00:00 XX   OPC [M]",
                          "00000001 20240305 17:00:00 OK   OPB [ ]"));
}

} // namespace
