/*
 * Checks the day-by-day views built from a person's punches, for attendance and for control
 * punches. The fixture writes a small folder of tables, a test stores punches in it, reads them
 * into a work copy and lets a DailyView build rows, which are mostly compared as one-line texts.
 * Other tests look at what a build leaves behind: the numbering in the copy, the tables in the
 * station's folder and the progress reports. The control tests reuse the same folder and differ in
 * the kind of punch stored and read. The order matters: punches must be stored before the copy is
 * read.
 */
#include "capture/dailyview.h"
#include "capture/workcopy.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "schedules/schedule.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using capture::ViewDay;
using capture::WorkCopy;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// December 2011: Monday the 5th to Sunday the 11th.
dbf::Date day(int d) { return *dbf::Date::fromYmd(2011, 12, d); }

// The personnel, roster and punch rows of the fixture share this code, and the copies and views
// are asked for it.
constexpr const char* kCode = "00000001";

// One punch as stored in the punch table.
struct Stored {
  // A day of December 2011, so 12 is the Monday after the fixture's week.
  int d;
  // Hours, minutes and seconds, or "xx" padded to eight characters for an event row, which has no
  // time of day.
  const char* hora;
  // The schedule code stored with the punch; a build may replace it in the copy by the code of the
  // shift-day.
  const char* tipo = "01";
  // The status letter, as "V" for a vacation; empty for an ordinary punch.
  const char* estado = "";
  // The order number already in the table, to show that a build does not go by old numbers.
  int orden = 0;
  // storeControl turns an empty value into "M"; a test that wants an attendance punch among
  // control punches gives a blank instead.
  const char* tipomarca = "";
};

// A view row in one line: date, schedule, expected entry, lateness, the
// marks shown, hours, "H/Ext" and the observation in quotes.
std::string line(const ViewDay& v) {
  std::string marks;
  // Empty mark fields are left out, so a day with two punches reads "[08:00 12:00]" whatever the
  // number of fields.
  for (const auto& m : v.marca)
    if (!m.empty()) marks += (marks.empty() ? "" : " ") + m;
  // Room for five characters, as in "05/12", and the closing zero.
  char date[6];
  std::snprintf(date, sizeof date, "%02d/%02d", v.fecha.day(), v.fecha.month());
  // The expected exit, the schedule's hours and the separate overtime blocks are not in this text;
  // tests that care about them look at the fields themselves.
  return std::string(date) + " " + v.dia + " ho=" + v.ho + " ent=" + v.entrada + " tard=" + v.tardanza + " [" +
         marks + "] horas=" + v.horas + " hext=" + v.horasextra + " obs='" + v.observaci + "'";
}

// A working folder for the week: a holiday on Thursday the 8th; the day
// schedule "01" (08:00-12:00, 13:00-17:00, Sunday off, cut-off 05:00); the
// night schedule "NO" (22:00-06:00, cut-off 08:00); the person 00000001 on
// "01", with a roster row without hours on Saturday the 10th and a night
// roster 22:00-06:00 on Tuesday the 6th.
class DailyViewTest : public ::testing::Test {
protected:
  // Declared before temp, whose initial value is made from it: members are initialised in the
  // order of their declaration.
  testsupport::TempDir dir;
  // Handed to each DailyView as the place for the tables it writes, apart from the folder's own
  // tables.
  fs::path temp = dir / "temp";
  // Both ends belong to the period, which gives seven days.
  const dbf::Date first = day(5), last = day(11);

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
    schedule("01", {"08:00", "12:00", "13:00", "17:00"}, "DO_", "05:00");
    // The two middle times stay at 00:00, as this shift has no break.
    schedule("NO", {"22:00", "00:00", "00:00", "06:00"}, "", "08:00");
    {
      // The block closes the exclusively opened table before anything else reads the folder.
      dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
      t.append();
      t.setText("CODPERSON", kCode);
      t.setText("NOMPERSON", "ANA PEREZ");
      t.setText("DNIPERSON", "40000001");
      t.setText("HORARIO", "01");
    }
    {
      dbf::Table t = dbf::Table::open(dir / "feriado.dbf", dbf::exclusive());
      t.append();
      t.setDate("FECHA", day(8));
      t.setText("TIPO", "Feriado");
    }
    // A roster row with blank hours is what makes this Saturday a programmed rest, " Desca. Prog."
    // in the empty week.
    roster(day(10), "", "", "", "01");
    roster(day(6), "22:00", "06:00", "08:00", "NO");
  }

  // Writes one schedule whose seven days all have the same four times; the rest days are given
  // apart, as text.
  void schedule(const std::string& code, schedules::DayTimes general, const std::string& rest,
                const std::string& cut) {
    schedules::Schedule s;
    s.code = code;
    s.type = 'N';
    s.general = general;
    s.rest = rest;
    s.cutOff = cut;
    s.week.fill(general);
    // The hours are derived from the week and the rest days, so the week must be filled before
    // this line.
    s.hours = schedules::weekHours(s.week, schedules::restDaysOf(rest));
    dbf::Table t = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
    t.append();
    schedules::writeSchedule(t, s, true);
  }

  // Sets the first entry and the last exit alone; the times of a break stay blank in the new
  // record.
  void roster(dbf::Date d, const char* ing1, const char* sal2, const char* horas, const char* horario) {
    dbf::Table t = dbf::Table::open(dir / "tareos.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSON", kCode);
    t.setDate("FECHA", d);
    t.setText("ING1", ing1);
    t.setText("SAL2", sal2);
    t.setText("HORAS", horas);
    t.setText("HORARIO", horario);
  }

  // Adds to the punches already stored, so a test that runs several cases in one folder must empty
  // the table between them.
  void store(const std::vector<Stored>& rows) {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
    for (const auto& r : rows) {
      t.append();
      t.setText("CODPERSONA", kCode);
      t.setText("CODSOC", "40000001");
      t.setDate("FECHA", day(r.d));
      t.setText("HORA", r.hora);
      t.setText("TIPO", r.tipo);
      t.setText("ESTADO", r.estado);
      t.setText("CONTROL", "OK");
      // The same two codes come back as EMPRESA and GRUPO in the shift-day rows that a later test
      // reads.
      t.setText("AEMPRESA", "00001");
      t.setText("AGRUPO", "00002");
      t.setNumber("TORDENAC", r.orden);
      t.setText("TIPOMARCA", r.tipomarca);
    }
  }

  // Asks for the fixture's week, yet the copy also holds punches of the 12th: the test that
  // excludes a punch of that Monday depends on it.
  WorkCopy copy() { return WorkCopy::read(dir.path(), kCode, first, last); }

  // Gives the first punch with that day and time, as an index into punches(). A time that was not
  // stored throws, so a slip in a test shows as an error and not as a wrong row.
  static std::size_t rowOf(const WorkCopy& c, int d, const char* hora) {
    for (std::size_t i = 0; i < c.punches().size(); ++i)
      if (c.punches()[i].fecha == day(d) && c.punches()[i].hora == hora) return i;
    throw std::runtime_error("no punch at " + std::to_string(d) + " " + hora);
  }

  // Returns a reference into the rows, which must outlive it. Passing a freshly built vector works
  // within a single expression, as the refresh test does.
  static const ViewDay& at(const std::vector<ViewDay>& rows, int d) {
    for (const auto& r : rows)
      if (r.fecha == day(d)) return r;
    throw std::runtime_error("no view row for the " + std::to_string(d));
  }
};

// The week without a punch, as an empty copy shows it.
const std::vector<std::string> kEmptyWeek = {
    "05/12 Lun ho= ent= tard= [] horas= hext= obs=' Falta '",
    "06/12 Mar ho= ent= tard= [] horas= hext= obs=' Falta '",
    "07/12 Mie ho= ent= tard= [] horas= hext= obs=' Falta '",
    "08/12 Jue ho= ent= tard= [] horas= hext= obs=' Feriado'",
    "09/12 Vie ho= ent= tard= [] horas= hext= obs=' Falta '",
    "10/12 Sab ho= ent= tard= [] horas= hext= obs=' Desca. Prog.'",
    "11/12 Dom ho= ent= tard= [] horas= hext= obs=' Descanso'",
};

// Each case names just the rows that differ from the empty week; the expected view is that week
// with these rows put in by date. So a case also proves that its punches leave the other days
// alone.
TEST_F(DailyViewTest, TheViewShowsEachDayAsTheProcessingStepsMakeIt) {
  struct Case {
    const char* name;
    std::vector<Stored> punches;
    std::size_t rows;                 // of the whole view
    std::vector<std::string> changed; // the rows that differ from the empty week, by date
  };
  // The hours follow from pairs of marks. 08:05 to 17:00 gives 08:55, with no break taken off.
  // Nine punches leave one without a partner, hence "**:**", while eleven are cut to ten: five
  // pairs of one hour, 05:00, though the row has room for eight marks. In the last case 06:00 to
  // 07:00 and 22:00 to 06:00 add up to 09:00, and the 05:00 punch of the 5th shows in no row.
  const Case cases[] = {
      {"an empty copy", {}, 7, {}},
      {"a worked Sunday: a rest day of the schedule, its hours at 100 % only",
       {{11, "08:00:00"}, {11, "12:00:00"}},
       7,
       {"11/12 Dom ho=01 ent= tard=00:00 [08:00 12:00] horas=04:00 hext=04:00 obs=' Descanso'"}},
      {"five minutes late on Monday; no 25/35 % split of the overtime",
       {{5, "08:05:00"}, {5, "17:00:00"}},
       7,
       {"05/12 Lun ho=01 ent=08:00 tard=00:05 [08:05 17:00] horas=08:55 hext= obs=''"}},
      {"a vacation event row alone",
       {{9, "xx      ", "", "V"}},
       7,
       {"09/12 Vie ho= ent= tard=00:00 [xx] horas=00:00 hext= obs=' Vac. '"}},
      {"an event row alone on a rest day of its schedule: nothing expected of the day, no lateness",
       {{11, "xx      ", "01", "V"}},
       7,
       {"11/12 Dom ho=01 ent= tard=00:00 [xx] horas=00:00 hext= obs=' Vac.  Descanso'"}},
      {"two punches in one minute of a rest day: no time worked, yet nothing expected and no lateness",
       {{11, "08:30:00"}, {11, "08:30:40"}},
       7,
       {"11/12 Dom ho=01 ent= tard=00:00 [08:30 08:30] horas=00:00 hext= obs=' Descanso'"}},
      {"an event row alone on a working day keeps what the day expected",
       {{7, "xx      ", "01", "P"}},
       7,
       {"07/12 Mie ho=01 ent=08:00 tard=00:00 [xx] horas=00:00 hext= obs=' Per C/Goce haber'"}},
      {"nine punches: eight shown, the ninth counted and left without its pair",
       {{7, "07:00:00"}, {7, "08:00:00"}, {7, "09:00:00"}, {7, "10:00:00"}, {7, "11:00:00"}, {7, "12:00:00"},
        {7, "13:00:00"}, {7, "14:00:00"}, {7, "15:00:00"}},
       7,
       {"07/12 Mie ho=01 ent=08:00 tard=00:00 [07:00 08:00 09:00 10:00 11:00 12:00 13:00 14:00] horas=**:** hext= "
        "obs=''"}},
      {"eleven punches: the first ten count",
       {{7, "07:00:00"}, {7, "08:00:00"}, {7, "09:00:00"}, {7, "10:00:00"}, {7, "11:00:00"}, {7, "12:00:00"},
        {7, "13:00:00"}, {7, "14:00:00"}, {7, "15:00:00"}, {7, "16:00:00"}, {7, "17:00:00"}},
       7,
       {"07/12 Mie ho=01 ent=08:00 tard=00:00 [07:00 08:00 09:00 10:00 11:00 12:00 13:00 14:00] horas=05:00 hext= "
        "obs=''"}},
      {"the night roster: one row on the 6th, the 7th its own",
       {{6, "22:00:00"}, {7, "06:00:00"}},
       7,
       {"06/12 Mar ho=NO ent=22:00 tard=00:00 [22:00 06:00] horas=08:00 hext= obs=''"}},
      {"a shift-day on the day after the period keeps its row",
       {{12, "04:30:00"}, {12, "06:00:00"}},
       8,
       {"12/12 Lun ho=01 ent=08:00 tard=00:00 [04:30 06:00] horas=01:30 hext= obs=''"}},
      {"an unknown schedule code expects nothing, whatever the day before expected",
       {{7, "08:00:00"}, {7, "17:00:00"}, {9, "08:30:00", "ZZ"}, {9, "17:00:00", "ZZ"}},
       7,
       {"07/12 Mie ho=01 ent=08:00 tard=00:00 [08:00 17:00] horas=09:00 hext= obs=''",
        "09/12 Vie ho=ZZ ent= tard=00:00 [08:30 17:00] horas=08:30 hext= obs=''"}},
      {"two shift-days starting on the 6th share its row and lose no day",
       {{5, "05:00:00", "NO"}, {6, "06:00:00"}, {6, "07:00:00"}, {6, "22:00:00"}, {7, "06:00:00"}},
       7,
       {"06/12 Mar ho=NO ent=22:00 tard=00:00 [06:00 07:00 22:00 06:00] horas=09:00 hext= obs=''"}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, as the cases share the same checks.
    SCOPED_TRACE(c.name);
    // Each case in a folder of its own punches.
    {
      dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
      // Empties the punches alone; schedules, roster and holiday stay as SetUp wrote them.
      t.zap();
    }
    store(c.punches);
    // Read anew for each case, after the punches are stored, since a build also writes its
    // numbering into the copy.
    WorkCopy work = copy();
    capture::DailyView view(dir.path(), temp);
    const std::vector<ViewDay> rows = view.build(work, kCode, first, last);
    std::vector<std::string> want = kEmptyWeek;
    // The first five characters, as in "11/12", decide which row is replaced. A date outside the
    // week is added at the end, which is the right place for the 12th but would not be for a day
    // before the 5th.
    for (const auto& w : c.changed) {
      bool replaced = false;
      for (auto& e : want)
        if (e.substr(0, 5) == w.substr(0, 5)) e = w, replaced = true;
      if (!replaced) want.push_back(w);
    }
    std::vector<std::string> got;
    for (const auto& r : rows) got.push_back(line(r));
    // Checked apart from the texts and without stopping, so the remaining cases still run after a
    // wrong count.
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_THAT(got, ElementsAreArray(want));
  }
}

TEST_F(DailyViewTest, AWorkedRestDayKeepsItsExpectedHoursAndPutsItsHoursAt100) {
  // Sunday's punches are stored before Saturday's; the checks below find both rows by date and not
  // by place.
  store({{11, "08:00:00"}, {11, "12:00:00"}, {10, "09:00:00"}, {10, "11:00:00"}});
  WorkCopy work = copy();
  capture::DailyView view(dir.path(), temp);
  const auto rows = view.build(work, kCode, first, last);
  const ViewDay& sunday = at(rows, 11);
  // 08:00 to 12:00 is four hours, and the whole of it stands at 100 %, so the 25 and 35 % blocks
  // stay empty.
  EXPECT_EQ(sunday.hed100, "04:00");
  EXPECT_EQ(sunday.horalab, "08:00"); // the schedule's day, not the hours worked
  EXPECT_EQ(sunday.salida, "17:00");
  EXPECT_EQ(sunday.hed25, "");
  EXPECT_EQ(sunday.hed35, "");
  // A worked programmed rest day: the same, its hours at 100 %.
  const ViewDay& saturday = at(rows, 10);
  EXPECT_EQ(saturday.observaci, " Desca. Prog.");
  // 09:00 to 11:00. Unlike Sunday, whose schedule still supplies hours and an exit, this day has a
  // roster row without hours, so the expected entry and the day's hours are empty.
  EXPECT_EQ(saturday.hed100, "02:00");
  EXPECT_EQ(saturday.horasextra, "02:00");
  EXPECT_EQ(saturday.tardanza, "00:00");
  EXPECT_EQ(saturday.entrada, "");
  EXPECT_EQ(saturday.horalab, "");
}

TEST_F(DailyViewTest, ExcludingMondaysFirstPunchLeavesSundayAsItWas) {
  // Monday's three punches all lie before the 05:00 cut-off of schedule "01", close to where one
  // day's punches end and the next day's begin. That makes them a test of whether a change on
  // Monday reaches back into Sunday.
  store({{11, "08:00:00"}, {11, "12:00:00"}, {12, "04:00:00"}, {12, "04:10:00"}, {12, "04:20:00"}});
  WorkCopy work = copy();
  capture::DailyView view(dir.path(), temp);
  const auto before = view.build(work, kCode, first, last);
  // The seven days and the 12th. It stops the test here if wrong, because rows 6 and 7 are read by
  // index below.
  ASSERT_EQ(before.size(), 8u);
  EXPECT_EQ(line(before[6]), "11/12 Dom ho=01 ent= tard=00:00 [08:00 12:00] horas=04:00 hext=04:00 obs=' Descanso'");
  EXPECT_EQ(line(before[7]), "12/12 Lun ho=01 ent=08:00 tard=00:00 [04:00 04:10 04:20] horas=**:** hext= obs=''");

  // toggle excludes a counted punch and includes an excluded one, so the same call further down
  // takes this one back.
  work.toggle(rowOf(work, 12, "04:00:00"));
  const auto after = view.build(work, kCode, first, last);
  ASSERT_EQ(after.size(), 8u);
  EXPECT_EQ(line(after[6]), line(before[6]));
  // Three marks had no complete pairs and gave "**:**"; without the first, 04:10 to 04:20 is a
  // pair of ten minutes.
  EXPECT_EQ(line(after[7]), "12/12 Lun ho=01 ent=08:00 tard=00:00 [04:10 04:20] horas=00:10 hext= obs=''");

  // Included again, it is Monday's first punch once more.
  work.toggle(rowOf(work, 12, "04:00:00"));
  const auto again = view.build(work, kCode, first, last);
  EXPECT_EQ(line(again[6]), line(before[6]));
  EXPECT_EQ(line(again[7]), line(before[7]));
}

TEST_F(DailyViewTest, TheNumberingIsWrittenIntoTheCopyWithoutMarkingRowsChanged) {
  store({{6, "22:00:00"},
         {7, "06:00:00"},
         {9, "08:00:00", "01", "", 4}, // orders left by an earlier build
         {9, "10:00:00", "01", "", 3},
         {9, "17:00:00", "01", "", 9}});
  WorkCopy work = copy();
  // The index is used again after later builds, so the test relies on a build leaving the punches
  // in their places and changing their fields alone.
  const std::size_t excluded = rowOf(work, 9, "10:00:00");
  work.toggle(excluded);
  capture::DailyView view(dir.path(), temp);
  view.build(work, kCode, first, last);

  // One text for each punch in list order: time, schedule code, roster mark, order number, and
  // "changed" when the copy counts the row as altered by the operator.
  const auto numbering = [&]() {
    std::vector<std::string> out;
    for (const auto i : work.listOrder()) {
      const auto& r = work.punches()[i];
      out.push_back(r.hora.substr(0, 5) + " " + r.tipo + " '" + r.tareo + "' " + std::to_string(r.tordenac) +
                    (work.changed(i) ? " changed" : ""));
    }
    return out;
  };
  // The stored orders 4, 3 and 9 of the 9th become 1, 0 and 2. The two night punches were stored
  // with "01" and now carry the roster's "NO", still without counting as changed; the one
  // "changed" comes from the toggle.
  EXPECT_THAT(numbering(), ElementsAre("22:00 NO 'S' 1",   // the roster's night
                                       "06:00 NO 'S' 2",   // its exit on the next morning
                                       "08:00 01 ' ' 1",   //
                                       "10:00 01 ' ' 0 changed", // excluded: no order
                                       "17:00 01 ' ' 2")); // the excluded punch takes no number

  // The operator's code on the second punch of a day is the shift-day's
  // again after the next build; on the first punch of a day without roster
  // row it becomes the whole shift-day's.
  work.changeSchedule(rowOf(work, 9, "17:00:00"), "ZZ");
  // The second punch gets "01" back because the first punch of the shift-day decides the code.
  view.build(work, kCode, first, last);
  EXPECT_EQ(work.punches()[rowOf(work, 9, "17:00:00")].tipo, "01");
  // Now the first punch has the new code, and the day has no roster row to overrule it, so the
  // code spreads to the 17:00 punch.
  work.changeSchedule(rowOf(work, 9, "08:00:00"), "ZZ");
  const auto rows = view.build(work, kCode, first, last);
  EXPECT_EQ(work.punches()[rowOf(work, 9, "08:00:00")].tipo, "ZZ");
  EXPECT_EQ(work.punches()[rowOf(work, 9, "17:00:00")].tipo, "ZZ");
  // An excluded punch is not part of the shift-day and so keeps its own code.
  EXPECT_EQ(work.punches()[excluded].tipo, "01");
  EXPECT_EQ(at(rows, 9).ho, "ZZ");
  // The build gave these two rows another code and an order, yet neither may count as the
  // operator's change.
  EXPECT_FALSE(work.changed(rowOf(work, 6, "22:00:00")));
  EXPECT_FALSE(work.changed(rowOf(work, 7, "06:00:00")));
}

TEST_F(DailyViewTest, TheViewAndTheShiftDaysAreWrittenIntoTheStationsFolder) {
  // Two day punches on Monday and a night that starts on Tuesday and ends on Wednesday morning:
  // four punches, but two shift-days.
  store({{5, "08:05:00"}, {5, "17:00:00"}, {6, "22:00:00"}, {7, "06:00:00"}});
  WorkCopy work = copy();
  capture::DailyView view(dir.path(), temp);
  // Each report is kept as done and total, to be checked once the build is over.
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  const auto rows =
      view.build(work, kCode, first, last, [&](std::size_t done, std::size_t total) { progress.push_back({done, total}); });

  dbf::Table t = dbf::Table::open(view.viewTable(), dbf::shared());
  std::vector<std::string> names;
  // Writes a field as name, type letter and width, as in "FECHA:D8"; the cast works because the
  // type's value is its letter.
  for (const auto& f : t.fields()) names.push_back(f.name + ":" + static_cast<char>(f.type) + std::to_string(f.width));
  EXPECT_THAT(names,
              ElementsAre("DIA:C3", "FECHA:D8", "HO:C2", "ENTRADA:C5", "MARCA1:C5", "MARCA2:C5", "MARCA3:C5",
                          "MARCA4:C5", "MARCA5:C5", "MARCA6:C5", "MARCA7:C5", "MARCA8:C5", "TARDANZA:C5", "HORAS:C5",
                          "ESTADO:C1", "DIASEXTRA:C1", "HORASEXTRA:C5", "HORALAB:C5", "SALIDA:C5", "HED25:C5",
                          "HED35:C5", "HED100:C5", "HEND25:C5", "HEND35:C5", "OBSERVACI:C30"));
  // With the index set, goTop and skip go by date, the order of the rows in memory, so the two
  // lists can be compared place by place.
  t.setIndexes({view.viewIndex()});
  EXPECT_EQ(t.indexExpression(), "dtos(tperiodo->fecha)");
  std::vector<std::string> stored;
  for (t.goTop(); !t.eof(); t.skip())
    stored.push_back(t.date("FECHA").dtos() + " " + t.trimmedText("MARCA1") + " " + t.trimmedText("TARDANZA") + " " +
                     t.trimmedText("HORALAB") + "|" + t.trimmedText("OBSERVACI"));
  // The same text from the returned rows. The observation is trimmed on both sides, since the
  // stored field is filled with blanks and the view's texts begin with one.
  std::vector<std::string> inMemory;
  for (const auto& r : rows)
    inMemory.push_back(r.fecha.dtos() + " " + r.marca[0] + " " + r.tardanza + " " + r.horalab + "|" +
                       dbf::trimmed(r.observaci));
  EXPECT_EQ(stored, inMemory);
  // In 08:05 against an expected 08:00 gives five minutes late; 08:00 at the end is the schedule's
  // day, and nothing follows the bar because the observation is empty.
  EXPECT_EQ(stored.front(), "20111205 08:05 00:05 08:00|");

  // This table has a row for each shift-day, not for each day of the period, so days without
  // punches are absent from it.
  dbf::Table b = dbf::Table::open(temp / "bpasiste.dbf", dbf::shared());
  b.setIndexes({temp / "ibpasist.ntx"});
  std::vector<std::string> shifts;
  for (b.goTop(); !b.eof(); b.skip())
    shifts.push_back(b.date("FECHAIN").dtos() + " " + b.text("CODPERSON") + " " + b.trimmedText("CODSOC") + " " +
                     b.trimmedText("HORARIO") + " " + b.trimmedText("MARCA1") + " " + b.trimmedText("MARCA2") + " " +
                     b.trimmedText("EMPRESA") + " " + b.trimmedText("GRUPO") + " " + b.trimmedText("DIA"));
  // The night is filed under the 6th, where it began, although its second mark is from the 7th.
  EXPECT_THAT(shifts, ElementsAre("20111205 00000001 40000001 01 08:05 17:00 00001 00002 Lun",
                                  "20111206 00000001 40000001 NO 22:00 06:00 00001 00002 Mar"));

  // The progress runs from nothing to all of it and never goes back.
  ASSERT_FALSE(progress.empty());
  // front and back need at least one report, which the check before this line makes sure of.
  EXPECT_EQ(progress.front().first, 0u);
  EXPECT_EQ(progress.back().first, progress.back().second);
  // Equal neighbours are allowed; a fall in the done count is not.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1].first, progress[i].first);

  // A period that cannot be built writes nothing.
  EXPECT_THROW(view.build(work, kCode, last, first), std::invalid_argument);
}

// The work copy stays the same throughout, so the change in the last line can come from the view's
// refresh alone.
TEST_F(DailyViewTest, ARefreshSeesRosterChangesMadeMeanwhile) {
  WorkCopy work = copy();
  capture::DailyView view(dir.path(), temp);
  EXPECT_EQ(at(view.build(work, kCode, first, last), 9).observaci, " Falta ");
  // Written behind the back of a view that has already built once.
  roster(day(9), "", "", "", "01"); // a programmed rest on Friday
  EXPECT_EQ(at(view.build(work, kCode, first, last), 9).observaci, " Falta "); // read when the window opened
  view.refresh();
  EXPECT_EQ(at(view.build(work, kCode, first, last), 9).observaci, " Desca. Prog.");
}

TEST(DailyViewEvaluation, AProgrammedRestDayGetsTheViewsTextAndItsHoursAt100Only) {
  processing::EvaluationData data;
  // Answers with a value that is present but blank, like a roster row without hours, for whatever
  // person and date is asked. The evaluation can so be tested without a folder.
  data.rosterHours = [](const std::string&, dbf::Date) { return std::optional<std::string_view>(""); };
  processing::DayRow row;
  // Starts as false, so that finding it true afterwards shows the call set it.
  bool rest = false;
  EXPECT_EQ(capture::FEVALUACION(day(10), kCode, "01", "03:00", row, data, &rest), " Desca. Prog.");
  EXPECT_TRUE(rest);
  // The three hours passed in as worked time arrive here whole.
  EXPECT_EQ(row.hed100, "03:00");
  EXPECT_EQ(row.horalab, "");
}

// The control-punch review's view, over the same folder: its punches are
// control punches ("M").
class ControlViewTest : public DailyViewTest {
protected:
  // Takes the rows by value because it fills in their kind before storing them. A row that already
  // names a kind keeps it, so a blank stays an attendance punch.
  void storeControl(std::vector<Stored> rows) {
    for (auto& r : rows)
      if (*r.tipomarca == '\0') r.tipomarca = "M";
    store(rows);
  }
  // Takes its own period, unlike copy(), because some control cases look at days after the
  // fixture's week.
  WorkCopy controlCopy(dbf::Date from, dbf::Date to) {
    return WorkCopy::read(dir.path(), kCode, from, to, capture::PunchKind::Control);
  }

  // A control view row in one line: date, schedule, marks, their count,
  // lateness, the overtime blocks, the status letter and the observation in
  // quotes, then "swap" when the day may become a swapped rest.
  static std::string line(const capture::ControlViewDay& v) {
    std::string marks;
    for (const auto& m : v.marca)
      if (!m.empty()) marks += (marks.empty() ? "" : " ") + m;
    char date[6];
    std::snprintf(date, sizeof date, "%02d/%02d", v.fecha.day(), v.fecha.month());
    return std::string(date) + " " + v.dia + " ho=" + v.ho + " [" + marks + "] n=" + v.horas + " tard=" + v.tardanza +
           " hed=" + v.hed25 + "/" + v.hed35 + " est=" + v.estado + " obs='" + v.observaci + "'" +
           (capture::swappableControlDay(v) ? " swap" : "");
  }
};

TEST_F(ControlViewTest, TheControlViewCountsMarksAndWordsEachDay) {
  // A day without a shift-day, as the view shows it after the last one: the
  // holiday on the 8th, Sunday a rest day of the person's schedule, any
  // other day blank and open to a swapped rest.
  const auto bare = [](int d) {
    char date[6];
    std::snprintf(date, sizeof date, "%02d/12", d);
    // What the days without marks have in common: empty schedule, count, lateness and overtime
    // blocks, and a blank status.
    const std::string head = std::string(date) + " " + processing::dayShort(day(d)) + " ho= [] n= tard= hed=/ est= ";
    if (d == 8) return head + "obs='FERIADO  '";
    // Weekday 0 is Sunday, the rest day of schedule "01"; within these periods that is the 11th.
    if (day(d).weekday() == 0) return head + "obs='DESCANSO    '";
    // Eight blanks here, but seven on a free day that comes before the last day of marks. This is
    // why such days appear among the changed rows of a case although nothing was punched on them.
    return head + "obs='        ' swap";
  };
  struct Case {
    std::string name;
    std::vector<Stored> punches; // control punches unless marked otherwise
    // The period as days of December. Two cases move it, to 9 to 14 and 11 to 14, so that the
    // Sunday lies between two days of marks or before the first one.
    int first = 5, last = 11;
    std::vector<std::string> changed; // the rows that differ from bare days, by date
  };
  // In these rows n is the number of marks, set to the right in three places, and not a time: four
  // punches give "  4". An event row counts as a mark too, so "xx" alone gives "  1". No worked
  // time is kept, hence overtime blocks of 00:00 even from 08:00 to 17:00. The Sunday text also
  // varies: four blanks follow "DESCANSO" on an unworked Sunday and two on a worked one.
  std::vector<Case> cases = {
      {"attendance punches are no control marks", {{5, "08:00:00", "01", "", 0, " "}}, 5, 11, {}},
      {"four marks give a count of four, and no worked time gives empty overtime blocks",
       {{5, "08:00:00"}, {5, "12:00:00"}, {5, "13:00:00"}, {5, "17:00:00"}},
       5,
       11,
       {"05/12 Lun ho=01 [08:00 12:00 13:00 17:00] n=  4 tard=00:00 hed=00:00/00:00 est= obs=''"}},
      {"a single mark; the holiday before it, the rest day after it",
       {{9, "08:00:00"}},
       5,
       11,
       {"05/12 Lun ho= [] n= tard= hed=/ est= obs='       ' swap",
        "06/12 Mar ho= [] n= tard= hed=/ est= obs='       ' swap",
        "07/12 Mie ho= [] n= tard= hed=/ est= obs='       ' swap",
        "09/12 Vie ho=01 [08:00] n=  1 tard=00:00 hed=00:00/00:00 est= obs=''"}},
      {"the holiday between two days of marks",
       {{7, "08:00:00"}, {7, "17:00:00"}, {9, "08:00:00"}},
       5,
       11,
       {"05/12 Lun ho= [] n= tard= hed=/ est= obs='       ' swap",
        "06/12 Mar ho= [] n= tard= hed=/ est= obs='       ' swap",
        "07/12 Mie ho=01 [08:00 17:00] n=  2 tard=00:00 hed=00:00/00:00 est= obs=''",
        "08/12 Jue ho= [] n= tard= hed=/ est= obs='FERIADO  '",
        "09/12 Vie ho=01 [08:00] n=  1 tard=00:00 hed=00:00/00:00 est= obs=''"}},
      {"a worked holiday and a worked rest day",
       {{8, "08:00:00"}, {8, "12:00:00"}, {11, "08:00:00"}, {11, "12:00:00"}},
       5,
       11,
       {"05/12 Lun ho= [] n= tard= hed=/ est= obs='       ' swap",
        "06/12 Mar ho= [] n= tard= hed=/ est= obs='       ' swap",
        "07/12 Mie ho= [] n= tard= hed=/ est= obs='       ' swap",
        "08/12 Jue ho=01 [08:00 12:00] n=  2 tard=00:00 hed=00:00/00:00 est= obs='FERIADO  '",
        "09/12 Vie ho= [] n= tard= hed=/ est= obs='       ' swap",
        "10/12 Sab ho= [] n= tard= hed=/ est= obs='       ' swap",
        "11/12 Dom ho=01 [08:00 12:00] n=  2 tard=00:00 hed=00:00/00:00 est= obs='DESCANSO  '"}},
      {"the rest day between two days of marks",
       {{9, "08:00:00"}, {13, "08:00:00"}},
       9,
       14,
       {"09/12 Vie ho=01 [08:00] n=  1 tard=00:00 hed=00:00/00:00 est= obs=''",
        "10/12 Sab ho= [] n= tard= hed=/ est= obs='       ' swap",
        "12/12 Lun ho= [] n= tard= hed=/ est= obs='       ' swap",
        "13/12 Mar ho=01 [08:00] n=  1 tard=00:00 hed=00:00/00:00 est= obs=''"}},
      {"the rest day before the first day of marks",
       {{13, "08:00:00"}},
       11,
       14,
       {"12/12 Lun ho= [] n= tard= hed=/ est= obs='       ' swap",
        "13/12 Mar ho=01 [08:00] n=  1 tard=00:00 hed=00:00/00:00 est= obs=''"}},
      {"a leave on a holiday",
       {{8, "08:00:00", "01", "V"}},
       5,
       11,
       {"05/12 Lun ho= [] n= tard= hed=/ est= obs='       ' swap",
        "06/12 Mar ho= [] n= tard= hed=/ est= obs='       ' swap",
        "07/12 Mie ho= [] n= tard= hed=/ est= obs='       ' swap",
        "08/12 Jue ho=01 [08:00] n=  1 tard=00:00 hed=00:00/00:00 est=V obs='VACACIONES '"}},
      {"\"R\" on a worked rest day",
       {{11, "08:00:00", "01", "R"}},
       5,
       11,
       {"05/12 Lun ho= [] n= tard= hed=/ est= obs='       ' swap",
        "06/12 Mar ho= [] n= tard= hed=/ est= obs='       ' swap",
        "07/12 Mie ho= [] n= tard= hed=/ est= obs='       ' swap",
        "08/12 Jue ho= [] n= tard= hed=/ est= obs='FERIADO  '",
        "09/12 Vie ho= [] n= tard= hed=/ est= obs='       ' swap",
        "10/12 Sab ho= [] n= tard= hed=/ est= obs='       ' swap",
        "11/12 Dom ho=01 [08:00] n=  1 tard=00:00 hed=00:00/00:00 est=R obs='.. '"}},
      {"the swapped rest the review records: an event row with \"A\"",
       {{9, "xx      ", "", "A"}},
       5,
       11,
       {"05/12 Lun ho= [] n= tard= hed=/ est= obs='       ' swap",
        "06/12 Mar ho= [] n= tard= hed=/ est= obs='       ' swap",
        "07/12 Mie ho= [] n= tard= hed=/ est= obs='       ' swap",
        "09/12 Vie ho= [xx] n=  1 tard=00:00 hed=00:00/00:00 est=A obs='DESCANSO PERMUTADO '"}},
  };
  // Each status letter on a worked Monday: the view's own upper-case
  // words, else the general status text.
  const std::pair<const char*, const char*> letters[] = {
      {"D", "DESCANSO MEDICO "},          {"A", "DESCANSO PERMUTADO "},       {"S", "SUSPENSION "},
      {"N", "DESCANSO PRE-NATAL"},        {"M", "DESCANSO POST-NATAL"},       {"V", "VACACIONES "},
      {"P", "PERMISO CON GOCE DE HABER"}, {"G", "PERMISO SIN GOCE DE HABER"}, {"L", "LIC. CON GOCE DE HABER"},
      {"H", "LIC. SIN GOCE DE HABER"},    {"C", "COMISION DE SERVICIO "},     {"R", ".. "},
      {"I", "Personal Especial "},        {"T", "Per/Hor"},                   {"E", "Permiso Esp."}};
  // Adds a case for each letter, with one punch at 08:00 on the 5th. The other days come after
  // that last mark, so they stay bare and one changed row is enough.
  for (const auto& [letter, text] : letters)
    cases.push_back({std::string("status ") + letter,
                     {{5, "08:00:00", "01", letter}},
                     5,
                     11,
                     {"05/12 Lun ho=01 [08:00] n=  1 tard=00:00 hed=00:00/00:00 est=" + std::string(letter) + " obs='" +
                      text + "'"}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
      // The cases share the fixture's folder, so the punches of the case before must go first.
      t.zap();
    }
    storeControl(c.punches);
    WorkCopy work = controlCopy(day(c.first), day(c.last));
    capture::DailyView view(dir.path(), temp);
    const auto rows = view.buildControl(work, kCode, day(c.first), day(c.last));
    std::vector<std::string> want;
    // One row is expected for each day of the period, taken from the case where it names that date
    // and otherwise bare. A changed row with a date outside the period would be passed over here,
    // not added.
    for (int d = c.first; d <= c.last; ++d) {
      want.push_back(bare(d));
      for (const auto& w : c.changed)
        if (w.substr(0, 5) == want.back().substr(0, 5)) want.back() = w;
    }
    std::vector<std::string> got;
    // Inside these tests the name means the fixture's line for control rows, which hides the free
    // function for attendance rows.
    for (const auto& r : rows) got.push_back(line(r));
    EXPECT_THAT(got, ElementsAreArray(want));
  }
}

TEST(ControlViewOvertime, TheBlocksComeFromTheWorkedTime) {
  // Time beyond eight hours goes to the first block up to two hours, and the rest to the second:
  // 11:30 leaves 03:30, split into 02:00 and 01:30. The cases stand at the edges: 07:59 and 08:00
  // leave nothing, 10:00 fills the first block exactly, and an empty time counts as none.
  const struct {
    const char* worked;
    const char* beyondEight;
    const char* hed25;
    const char* hed35;
  } cases[] = {
      {"11:30", "03:30", "02:00", "01:30"}, {"09:15", "01:15", "01:15", "00:00"}, {"", "00:00", "00:00", "00:00"},
      {"08:00", "00:00", "00:00", "00:00"}, {"10:00", "02:00", "02:00", "00:00"}, {"07:59", "00:00", "00:00", "00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.worked);
    const capture::ControlOvertime o = capture::controlOvertime(c.worked);
    EXPECT_EQ(o.chorasextr, c.beyondEight);
    EXPECT_EQ(o.hed25, c.hed25);
    EXPECT_EQ(o.hed35, c.hed35);
  }
}

TEST_F(ControlViewTest, OnlyTheControlPunchesThatCountAreNumberedAndTheViewIsItsOwnTable) {
  // The old orders 7, 5 and 3 are there to be replaced; the last row's blank kind keeps it out of
  // the control punches.
  storeControl({{5, "08:00:00", "01", "", 7},
                {5, "12:00:00", "01", "", 5},
                {5, "13:00:00"},
                {5, "17:00:00"},
                {6, "07:00:00", "01", "", 3, " "}}); // an attendance punch: not in the copy
  WorkCopy work = controlCopy(first, last);
  // Five rows were stored and four are read; the attendance punch is left out by the kind asked
  // for.
  ASSERT_EQ(work.punches().size(), 4u);
  // Excluded before the first build, so the numbering has to pass over it from the start.
  work.toggle(rowOf(work, 5, "12:00:00"));
  capture::DailyView view(dir.path(), temp);
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  const auto rows = view.buildControl(work, kCode, first, last,
                                      [&](std::size_t done, std::size_t total) { progress.push_back({done, total}); });

  // The excluded punch takes no order and shifts nothing; the numbering is
  // no change of the operator's.
  std::vector<std::string> numbering;
  // Time and order of each punch in list order, with "changed" where the copy counts an operator's
  // change.
  for (const auto i : work.listOrder())
    numbering.push_back(work.punches()[i].hora.substr(0, 5) + " " + std::to_string(work.punches()[i].tordenac) +
                        (work.changed(i) ? " changed" : ""));
  // 13:00 takes number 2, the place 12:00 would have had; the excluded punch has 0 and is marked
  // changed because of the toggle.
  EXPECT_THAT(numbering, ElementsAre("08:00 1", "12:00 0 changed", "13:00 2", "17:00 3"));
  ASSERT_EQ(rows.size(), 7u);
  // The marks close up after the exclusion, and the count falls to three.
  EXPECT_EQ(line(rows[0]), "05/12 Lun ho=01 [08:00 13:00 17:00] n=  3 tard=00:00 hed=00:00/00:00 est= obs=''");

  // The view's own table: its 23 fields in their order, by date.
  {
    // The table is closed at the end of this block, before the later builds write the same file
    // again.
    dbf::Table t = dbf::Table::open(view.viewTable(), dbf::shared());
    std::vector<std::string> names;
    for (const auto& f : t.fields()) names.push_back(f.name + ":" + static_cast<char>(f.type) + std::to_string(f.width));
    // Compared with the attendance view, HORALAB and SALIDA are missing and the observation is 25
    // wide instead of 30.
    EXPECT_THAT(names, ElementsAre("DIA:C3", "FECHA:D8", "HO:C2", "ENTRADA:C5", "MARCA1:C5", "MARCA2:C5", "MARCA3:C5",
                                   "MARCA4:C5", "MARCA5:C5", "MARCA6:C5", "MARCA7:C5", "MARCA8:C5", "TARDANZA:C5",
                                   "HORAS:C5", "ESTADO:C1", "DIASEXTRA:C1", "HORASEXTRA:C5", "HED25:C5", "HED35:C5",
                                   "HED100:C5", "HEND25:C5", "HEND35:C5", "OBSERVACI:C25"));
    t.setIndexes({view.viewIndex()});
    EXPECT_EQ(t.indexExpression(), "dtos(tperiodo->fecha)");
    std::vector<std::string> stored, inMemory;
    for (t.goTop(); !t.eof(); t.skip())
      stored.push_back(t.date("FECHA").dtos() + " " + t.text("HORAS") + " " + t.trimmedText("HED25") + "|" +
                       t.text("OBSERVACI"));
    for (const auto& r : rows) {
      // HORAS and the observation are read from the table at full width, so the texts in memory
      // are filled with blanks to 25 and 5 characters. Nothing is trimmed on these two, which also
      // checks the leading blanks of the count.
      std::string obs = r.observaci;
      obs.resize(25, ' ');
      std::string horas = r.horas;
      horas.resize(5, ' ');
      inMemory.push_back(r.fecha.dtos() + " " + horas + " " + r.hed25 + "|" + obs);
    }
    EXPECT_EQ(stored, inMemory);
  }

  // The shift-day rows keep the blocks of their (empty) worked time.
  {
    dbf::Table b = dbf::Table::open(temp / "bpasiste.dbf", dbf::shared());
    // The four punches are of one day and make one shift-day; the test stops here otherwise, since
    // record 1 is read next.
    ASSERT_EQ(b.recCount(), 1u);
    b.go(1);
    EXPECT_EQ(b.trimmedText("CHORASTRAB"), "");
    // The worked time is empty, but the overtime fields made from it hold 00:00 and are not blank.
    EXPECT_EQ(b.text("CHORASEXTR"), "00:00");
    EXPECT_EQ(b.text("BPHORAEXT1"), "00:00");
    EXPECT_EQ(b.text("BPHORAEXT2"), "00:00");
    // The third mark is the 17:00 punch, so the excluded 12:00 leaves no gap in this table either.
    EXPECT_EQ(b.trimmedText("MARCA3"), "17:00");
  }

  ASSERT_FALSE(progress.empty());
  // The first report comes before any work is done, and the last one has done equal to total.
  EXPECT_EQ(progress.front().first, 0u);
  EXPECT_EQ(progress.back().first, progress.back().second);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1].first, progress[i].first);

  // Included again, the punch is the day's second mark once more; the
  // attendance view then writes its own table in the same file.
  work.toggle(rowOf(work, 5, "12:00:00"));
  // All four punches count again, and the count keeps its three places.
  EXPECT_EQ(view.buildControl(work, kCode, first, last)[0].horas, "  4");
  WorkCopy attendance = copy();
  view.build(attendance, kCode, first, last);
  // 25 fields instead of 23 show that the attendance build replaced the control view's table and
  // did not write into its old structure.
  EXPECT_EQ(dbf::Table::open(view.viewTable(), dbf::shared()).fieldCount(), 25);
  // The period is given backwards, last day first, and must be refused as the attendance view
  // refuses it.
  EXPECT_THROW(view.buildControl(work, kCode, last, first), std::invalid_argument);
}

} // namespace
