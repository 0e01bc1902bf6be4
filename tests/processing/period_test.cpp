/*
 * Runs processPeriod on small work folders and checks the tables it leaves. A test first writes
 * persons, rosters, holidays and punches through the fixture's helpers, then calls run(), then
 * reads back the report (preporte.dbf) and the shift-day rows (bppasist.dbf) from the temp folder
 * and the selected punches (jasiste.dbf) from the work folder. The helpers open their tables
 * exclusively and let go of them on return, so nothing is held when the run starts. Expected times
 * are small enough to add up by hand from the punches and the schedules D1, N2, S1 and E1.
 */
#include "processing/period.h"

#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "schedules/schedule.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using processing::PeriodRequest;

namespace {

// Defaults to December 2026, whose 1st is a Tuesday, so the 5th and 12th are Saturdays. The result
// is dereferenced unchecked: pass real calendar dates only.
dbf::Date day(int d, int m = 12, int y = 2026) { return *dbf::Date::fromYmd(y, m, d); }

// Strips the padding at the end and leaves leading spaces alone, because observation texts such as
// " Falta" begin with one and are compared with it.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string trimBoth(std::string s) {
  s = trim(std::move(s));
  // For an all-blank text the search returns npos, and substr would throw on that; the minimum
  // turns it into the text's size and so into an empty result.
  return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
}

using Row = std::map<std::string, std::string>;

// A working folder filled by each test with the rows it needs.
class Period : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // Built from dir, so the order of these two members matters.
  fs::path temp = dir / "temp";

  // The schedules go in last because writing one opens horario.dbf, which has to exist by then. D1
  // expects 5 + 3 = 8 hours, N2 4 + 3 = 7 and S1 9, the figures from which the tests reckon
  // overtime.
  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
    fs::create_directories(temp);
    // D1: 08:00-13:00, 14:00-17:00, Saturday and Sunday off, cut-off 05:00.
    schedule("D1", 'N', {"08:00", "13:00", "14:00", "17:00"}, "DO_SA_", "05:00");
    // N2: 22:00-02:00, 03:00-06:00 across midnight, Sunday off, cut-off 10:00.
    schedule("N2", 'N', {"22:00", "02:00", "03:00", "06:00"}, "DO_", "10:00");
    // S1: one stretch without a meal break.
    schedule("S1", 'N', {"07:00", "00:00", "00:00", "16:00"}, "DO_", "05:00");
  }

  // Gives all days of the week the same times and derives the weekly hours from them and the rest
  // days. No tolerance is set. A test may call it again for a schedule that SetUp does not
  // provide, as the E1 tests do.
  void schedule(const std::string& code, char type, schedules::DayTimes general, const std::string& rest,
                const std::string& cut) {
    schedules::Schedule s;
    s.code = code;
    s.type = type;
    s.general = general;
    s.rest = rest;
    s.cutOff = cut;
    s.week.fill(general);
    s.hours = schedules::weekHours(s.week, schedules::restDaysOf(rest));
    dbf::Table t = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
    t.append();
    schedules::writeSchedule(t, s, true);
  }

  // The DNI is the code with its first character replaced by 4, so 00000001 becomes 40000001;
  // codes must therefore not be empty. An empty schedule makes a person with no expected hours.
  void person(const std::string& code, const std::string& name, const std::string& schedule,
              const std::string& option = "") {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSON", code);
    t.setText("NOMPERSON", name);
    t.setText("DNIPERSON", "4" + code.substr(1));
    t.setText("HORARIO", schedule);
    t.setText("GPOPCIONAL", option);
  }

  // One roster day for one person, which takes precedence over the person's schedule in the tests
  // below. Blank times stand for a programmed rest, as the classification test expects; horario
  // names the schedule the times come from, or "**" for times typed by hand.
  void roster(const std::string& code, dbf::Date d, const std::string& ing1, const std::string& sal1,
              const std::string& ing2, const std::string& sal2, const std::string& horas, const std::string& horario) {
    dbf::Table t = dbf::Table::open(dir / "tareos.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSON", code);
    t.setDate("FECHA", d);
    for (const auto& [f, v] : std::vector<std::pair<const char*, std::string>>{
             {"ING1", ing1}, {"SAL1", sal1}, {"ING2", ing2}, {"SAL2", sal2}, {"HORAS", horas}, {"HORARIO", horario}})
      t.setText(f, v);
  }

  // Adds a single date for all persons; how it combines with a rest day or a leave mark is left to
  // the tests.
  void holiday(dbf::Date d) {
    dbf::Table t = dbf::Table::open(dir / "feriado.dbf", dbf::exclusive());
    t.append();
    t.setDate("FECHA", d);
    t.setText("TIPO", "Feriado");
  }

  // A punch with the defaults of an ordinary one, so that a test spells out only what it varies.
  // Estado carries a leave or commission letter, control "XX" annuls the punch, type "M" makes it
  // a control punch and tipo holds a schedule code. The fields are filled by position, so a new
  // one belongs at the end.
  struct P {
    std::string code;
    dbf::Date date;
    std::string hora;
    std::string estado = "";
    std::string control = "";
    std::string type = " ";
    std::string empresa = "00001";
    std::string grupo = "00001";
    std::string tipo = "";
  };
  // Appends in the order given and keeps what earlier calls wrote, so a test can add punches
  // between two runs. The file name lets the same helper fill the generated punches.
  void punches(const std::vector<P>& ps, const char* file = "asiste.dbf") {
    dbf::Table t = dbf::Table::open(dir / file, dbf::exclusive());
    for (const auto& p : ps) {
      t.append();
      t.setText("CODPERSONA", p.code);
      t.setDate("FECHA", p.date);
      t.setText("HORA", p.hora);
      t.setText("ESTADO", p.estado);
      t.setText("CONTROL", p.control);
      t.setText("TIPOMARCA", p.type);
      t.setText("AEMPRESA", p.empresa);
      t.setText("AGRUPO", p.grupo);
      t.setText("TIPO", p.tipo);
    }
  }

  // Overwrites the dates in the request with its own arguments. A test that wants the dates left
  // empty has to call processPeriod directly, as the one on generated punches does.
  processing::PeriodSummary run(dbf::Date first = day(1), dbf::Date last = day(31), PeriodRequest r = {}) {
    r.first = first;
    r.last = last;
    return processing::processPeriod(dir.path(), temp, r);
  }

  // Reads a table in physical record order, without an index, so the row positions in the tests
  // are the order in which the run wrote them. The table is closed again on return, which matters
  // because an open one makes the next run fail as in use.
  std::vector<Row> table(const fs::path& file) const {
    dbf::Table t = dbf::Table::open(file, dbf::shared());
    std::vector<Row> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      Row r;
      for (int f = 0; f < t.fieldCount(); ++f) {
        const auto& field = t.fields()[static_cast<std::size_t>(f)];
        // Numbers are stored right-aligned, so they lose their blanks on both sides and a 1
        // compares equal to "1". Texts keep their leading space, and logical fields become T or F
        // for flags().
        r[field.name] = field.type == dbf::FieldType::Logical ? (t.logical(f) ? "T" : "F")
                        : field.type == dbf::FieldType::Numeric ? trimBoth(t.text(f))
                                                                 : trim(t.text(f));
      }
      out.push_back(r);
    }
    return out;
  }
  std::vector<Row> report() const { return table(temp / "preporte.dbf"); }
  // The report row of a person and day.
  Row at(const std::vector<Row>& rows, const std::string& code, dbf::Date d) const {
    // Dates compare as YYYYMMDD text. When no row matches, the failure is recorded and an empty
    // row returned; asking that row for a field then throws and ends the test.
    for (const auto& r : rows)
      if (r.at("CODIGO") == code && r.at("FECHA") == d.dtos()) return r;
    ADD_FAILURE() << "no row for " << code << " " << d.dtos();
    return {};
  }
  // Joins the names of the flags that are set, in the order of this list and not in that of the
  // table's fields. A row with none gives an empty text, so a comparison also proves that no other
  // listed flag is set.
  static std::string flags(const Row& r) {
    std::string out;
    for (const char* f : {"DESCANSO", "FERIADO", "DESCMEDI", "VACACION", "FALTA", "PERMISO", "NATALIDAD",
                          "SUSPENSION", "PERSINGOC", "REMUNERAB", "COMISION", "LABORADO"})
      if (r.at(f) == "T") out += std::string(out.empty() ? "" : ",") + f;
    return out;
  }
};

TEST_F(Period, EveryCalendarDayOfAPersonWithPunchesGetsOneRow) {
  person("00000001", "ANA MUÑOZ", "D1");
  person("00000002", "SIN MARCAS", "D1");
  person("00000003", "ÑAHUI ÑAUPA DE LA PEÑA, MARÍA ÁNGELES", "D1"); // longer than the row's name
  punches({{"00000001", day(10), "08:00:00", "", "", " ", "00001", "00001", "D1"},
           {"00000001", day(10), "17:00:00", "", "", " ", "00007", "00003"}});
  punches({{"00000003", day(31), "08:00:00"}});
  const auto summary = run();
  // The second person has no punches and gets no rows, which leaves 2 x 31 = 62. They come by
  // person and then by day, so index 61 is the third person's last day.
  EXPECT_EQ(summary.persons, 2u);
  auto rows = report();
  ASSERT_EQ(rows.size(), 62u);
  EXPECT_EQ(rows[61].at("NOMBRE"), "ÑAHUI ÑAUPA DE LA PEÑA, MARÍA");
  // Keeps the first person's month, in which index n is day n + 1.
  rows.resize(31);
  std::vector<std::string> dates;
  for (const auto& row : rows) dates.push_back(row.at("FECHA"));
  std::vector<std::string> month;
  for (int d = 1; d <= 31; ++d) month.push_back(day(d).dtos());
  EXPECT_THAT(dates, testing::ElementsAreArray(month));
  // Two marks, 08:00 and 17:00, make nine hours: the schedule's meal break is not taken off when
  // it was not punched. One hour over the expected eight goes to the first overtime band.
  const auto tenth = rows[9];
  EXPECT_EQ(tenth.at("NOMBRE"), "ANA MUÑOZ");
  EXPECT_EQ(tenth.at("DIA"), "Jue");
  EXPECT_EQ(tenth.at("MARCA1"), "08:00");
  EXPECT_EQ(tenth.at("MARCA2"), "17:00");
  EXPECT_EQ(tenth.at("HORAS"), "09:00");
  EXPECT_EQ(tenth.at("ENTRADA"), "08:00");
  EXPECT_EQ(tenth.at("HORALAB"), "08:00");
  EXPECT_EQ(tenth.at("HED25"), "01:00");
  EXPECT_EQ(tenth.at("TARDANZA"), "00:00");
  // The two punches carry different companies, 00001 and 00007; the row shows the first one's. The
  // 31st, a day without punches, has 00001 as well.
  EXPECT_EQ(tenth.at("EMPRESA"), "00001");
  EXPECT_EQ(rows[3].at("MARCA1"), "");                  // a day without punches
  EXPECT_EQ(rows[3].at("OBSERVACI"), " Falta");         // a Friday: an absence
  EXPECT_EQ(flags(rows[3]), "FALTA");
  EXPECT_EQ(rows[4].at("OBSERVACI"), " Descanso");      // a Saturday
  EXPECT_EQ(flags(rows[4]), "DESCANSO,REMUNERAB");
  EXPECT_EQ(rows[30].at("DNI"), "40000001");
  EXPECT_EQ(rows[30].at("EMPRESA"), "00001");

  const auto shifts = table(temp / "bppasist.dbf");
  // One shift-day for each person with punches, against 31 report rows: days without punches exist
  // in the report alone.
  ASSERT_EQ(shifts.size(), 2u);
  EXPECT_EQ(shifts[0].at("MARCA2"), "17:00");
  EXPECT_EQ(shifts[0].at("DIA"), "Jue");
  EXPECT_EQ(table(dir / "jasiste.dbf").size(), 3u);
  // The work tables' indexes describe them.
  dbf::Table set = dbf::Table::open(dir / "jasiste.dbf", dbf::shared("asiste")); // as the listings open it
  set.setIndexes({dir / "ijasiscod.ntx"});
  // The key is the eight-character code followed by the date. The skip below then reaches the
  // later punch of the same day, so within a date the index has to run by time.
  ASSERT_TRUE(set.seek("0000000120261210"));
  EXPECT_EQ(trim(set.text("HORA")), "08:00:00");
  set.skip();
  EXPECT_EQ(trim(set.text("HORA")), "17:00:00");
  dbf::Table days = dbf::Table::open(temp / "bppasist.dbf", dbf::shared("bpasiste"));
  days.setIndexes({temp / "ibpasist.ntx"});
  EXPECT_TRUE(days.seek("0000000320261231"));
  // The shift-day rows are the station's, beside its processed period.
  EXPECT_FALSE(fs::exists(dir / "bppasist.dbf"));
  EXPECT_FALSE(fs::exists(dir / "ibpasist.ntx"));
}

TEST_F(Period, DaysAreClassifiedByWhatTheyHold) {
  person("00000001", "UNO", "D1");
  holiday(day(8));  // a Tuesday
  holiday(day(12)); // a Saturday
  // A Wednesday, on which D1 would expect work: without the roster row it would be an absence like
  // the 10th.
  roster("00000001", day(9), "", "", "", "", "", "");                       // programmed rest
  roster("00000001", day(11), "08:00", "13:00", "14:00", "17:00", "08:00", "D1");
  punches({{"00000001", day(1), "08:00:00"},
           {"00000001", day(1), "17:00:00"},
           {"00000001", day(2), "xx", "V"},                     // a leave mark: vacation
           {"00000001", day(3), "xx", "A"},                     // " Desc. Perm. "
           {"00000001", day(4), "xx", "T"},                     // " Per/Hor": no flag
           {"00000001", day(7), "xx", "U"},                     // a strike
           {"00000001", day(8), "xx", "V"},                     // holiday with a vacation mark
           {"00000001", day(15), "xx", "V", "XX"}});             // annulled
  run();
  const auto rows = report();
  struct Case {
    int d;
    const char* observation;
    const char* flags;
  };
  // Texts can add up while the flags take one side: the 8th reads " Feriado Vac." but is flagged
  // as vacation, and the holiday on Saturday the 12th is flagged as rest. On the 15th the annulled
  // mark counts for nothing, which leaves an absence.
  for (const Case& c : {Case{2, " Vac.", "VACACION,REMUNERAB"}, Case{3, " Desc. Perm.", "PERMISO,REMUNERAB"},
                        Case{4, " Per/Hor", ""}, Case{7, " Huelga N/A", "FALTA"},
                        Case{8, " Feriado Vac.", "VACACION,REMUNERAB"},
                        Case{9, " Descanso Prog.", "DESCANSO,REMUNERAB"}, Case{10, " Falta", "FALTA"},
                        Case{11, " Falta", "FALTA"}, // a rostered workday without punches
                        Case{12, " Feriado Descanso", "DESCANSO,REMUNERAB"},
                        Case{15, " Falta", "FALTA"}}) {
    const Row r = at(rows, "00000001", day(c.d));
    EXPECT_EQ(r.at("OBSERVACI"), trim(c.observation)) << c.d;
    EXPECT_EQ(flags(r), c.flags) << c.d;
  }
  // The leave mark's "xx" is no time, so the day has zero hours and not the "**:**" of an unpaired
  // punch.
  EXPECT_EQ(at(rows, "00000001", day(2)).at("HORAS"), "00:00");
}

TEST_F(Period, OvertimeLatenessAndRestDays) {
  person("00000001", "UNO", "D1");
  person("00000002", "DOS", "");   // no schedule and no roster
  person("00000003", "TRES", "S1"); // a day without a meal break
  // The 15th is a Tuesday, a workday of D1, so its rest can come from the roster alone.
  roster("00000001", day(15), "", "", "", "", "", "");
  punches({// expected 8 hours, worked 11, ten minutes late
           {"00000001", day(1), "08:10:00", "", "", " ", "00001", "00001", "D1"},
           {"00000001", day(1), "13:00:00"},
           {"00000001", day(1), "14:00:00"},
           {"00000001", day(1), "20:10:00"},
           // a Saturday, a rest day of the schedule: five hours
           {"00000001", day(5), "09:00:00", "", "", " ", "00001", "00001", "D1"},
           {"00000001", day(5), "14:00:00"},
           // a programmed rest day of the roster: five hours
           {"00000001", day(15), "09:00:00", "", "", " ", "00001", "00001", "D1"},
           {"00000001", day(15), "14:00:00"},
           {"00000002", day(1), "08:05:00"},
           {"00000002", day(1), "12:05:00"},
           {"00000003", day(1), "07:00:00", "", "", " ", "00001", "00001", "S1"},
           {"00000003", day(1), "16:30:00"}});
  run();
  const auto rows = report();
  const Row late = at(rows, "00000001", day(1));
  // 08:10 to 13:00 is 4:50 and 14:00 to 20:10 is 6:10, together 11:00. Of the three hours over
  // eight, the first two fill HED25 and the remaining one goes to HED35; the ten minutes late are
  // reported without lowering the overtime.
  EXPECT_EQ(late.at("HORAS"), "11:00");
  EXPECT_EQ(late.at("TARDANZA"), "00:10");
  EXPECT_EQ(late.at("HED25"), "02:00");
  EXPECT_EQ(late.at("HED35"), "01:00");
  EXPECT_EQ(late.at("HORASEXTRA"), "03:00");
  EXPECT_EQ(flags(late), "REMUNERAB,LABORADO");

  // Both kinds of rest day must come out alike. All five hours go to HED100, and the two lower
  // bands stay blank instead of showing 00:00, which is how a row tells "does not apply" from
  // "none". No entry is expected, so 09:00 is not late.
  for (int d : {5, 15}) {
    const Row rest = at(rows, "00000001", day(d));
    EXPECT_EQ(rest.at("HORAS"), "05:00") << d;
    EXPECT_EQ(rest.at("HED100"), "05:00") << d;
    EXPECT_EQ(rest.at("HORALAB"), "05:00") << d;
    EXPECT_EQ(rest.at("HED25"), "") << d;
    EXPECT_EQ(rest.at("HED35"), "") << d;
    EXPECT_EQ(rest.at("TARDANZA"), "00:00") << d;
    EXPECT_EQ(rest.at("ENTRADA"), "") << d;
    EXPECT_EQ(rest.at("HORASEXTRA"), "05:00") << d;
  }
  EXPECT_EQ(at(rows, "00000001", day(15)).at("OBSERVACI"), " Descanso Prog.");

  // With nothing expected, all the time worked is overtime: 08:05 to 12:05 is four hours, split
  // two and two between the bands.
  const Row free = at(rows, "00000002", day(1));
  EXPECT_EQ(free.at("ENTRADA"), "");
  EXPECT_EQ(free.at("TARDANZA"), "00:00"); // nobody is late without an expected entry
  EXPECT_EQ(free.at("HED25"), "02:00");
  EXPECT_EQ(free.at("HED35"), "02:00");

  const Row straight = at(rows, "00000003", day(1));
  // The 00:00 pair in S1 means that there is no break, so 07:00 to 16:00 expects nine hours. The
  // punches make 9:30, hence half an hour over.
  EXPECT_EQ(straight.at("HORALAB"), "09:00"); // entry to exit, no meal break
  EXPECT_EQ(straight.at("HED25"), "00:30");
}

TEST_F(Period, NightShiftsSpanMidnightAndMarksBeyondTenAreDropped) {
  person("00000001", "NOCHE", "N2");
  person("00000002", "MUCHAS", "D1");
  std::vector<P> ps = {// the night before the period: closes with order 0 on the first day
                       {"00000001", day(1), "06:00:00", "", "", " ", "00001", "00001", "N2"},
                       {"00000001", day(1), "22:00:00", "", "", " ", "00001", "00001", "N2"},
                       {"00000001", day(2), "02:00:00"},
                       {"00000001", day(2), "03:00:00"},
                       {"00000001", day(2), "06:30:00"}};
  // Builds eleven hourly punches: i from 0 to 4 gives 05:00 to 09:00, and i from 5 to 10 gives
  // 10:00 to 15:00. That is one more than the ten marks a shift-day keeps.
  for (int i = 0; i < 11; ++i)
    ps.push_back({"00000002", day(3), (i < 5 ? "0" : "1") + std::to_string(i < 5 ? 5 + i : i - 5) + ":00:00", "", "",
                  " ", "00001", "00001", "D1"});
  punches(ps);
  run(day(1), day(3));
  const auto rows = report();
  const Row night = at(rows, "00000001", day(1));
  EXPECT_EQ(night.at("MARCA1"), "22:00");
  EXPECT_EQ(night.at("MARCA4"), "06:30");
  // 22:00 to 02:00 is four hours and 03:00 to 06:30 three and a half: 7:30, half an hour above the
  // seven of N2. The punches of the 2nd count for the 1st because they fall before the 10:00
  // cut-off.
  EXPECT_EQ(night.at("HORAS"), "07:30");
  EXPECT_EQ(night.at("HED25"), "00:30");
  EXPECT_EQ(at(rows, "00000001", day(2)).at("MARCA1"), ""); // its morning belongs to the night before
  const Row many = at(rows, "00000002", day(3));
  EXPECT_EQ(many.at("MARCA8"), "12:00");
  const auto shifts = table(temp / "bppasist.dbf");
  // One night and one day. The 06:00 punch that closes the unseen night makes no shift-day of its
  // own, though it stays in the punch set with order 0, ahead of the 22:00 punch that has order 1.
  ASSERT_EQ(shifts.size(), 2u);
  // The tenth mark is 14:00; the punch at 15:00 has no place left.
  EXPECT_EQ(shifts[1].at("MARCA10"), "14:00");
  const auto set = table(dir / "jasiste.dbf");
  EXPECT_EQ(set[0].at("TORDENAC"), "0");
  EXPECT_EQ(set[1].at("TORDENAC"), "1");
}

TEST_F(Period, MonthEndNightsIncompleteDaysAndWorkedHolidays) {
  person("00000001", "NOCHE", "N2");
  person("00000002", "DIA", "D1");
  holiday(day(1));
  // The night starts on the last day of November and its other punches fall in December, so
  // pairing has to go by the calendar date and not by the day number.
  punches({{"00000001", day(30, 11), "21:55:00", "", "", " ", "00001", "00001", "N2"},
           {"00000001", day(1), "02:00:00"},
           {"00000001", day(1), "03:00:00"},
           {"00000001", day(1), "06:05:00"},
           // a worked holiday that is no rest day, and a day with a forgotten punch
           {"00000002", day(1), "08:00:00", "", "", " ", "00001", "00001", "D1"},
           {"00000002", day(1), "13:00:00"},
           {"00000002", day(1), "14:00:00"},
           {"00000002", day(1), "17:00:00"},
           {"00000002", day(2), "08:20:00", "", "", " ", "00001", "00001", "D1"},
           {"00000002", day(2), "13:00:00"},
           {"00000002", day(2), "17:00:00"}});
  run(day(30, 11), day(2));
  const auto rows = report();
  const Row night = at(rows, "00000001", day(30, 11));
  // 21:55 to 02:00 is 4:05 and 03:00 to 06:05 is 3:05, so 7:10 against seven expected. The five
  // minutes of early arrival count as time worked.
  EXPECT_EQ(night.at("HORAS"), "07:10");
  EXPECT_EQ(night.at("HED25"), "00:10");
  EXPECT_EQ(night.at("TARDANZA"), "00:00");
  EXPECT_EQ(at(rows, "00000001", day(1)).at("OBSERVACI"), " Feriado"); // its morning was the night's

  const Row holidayWorked = at(rows, "00000002", day(1));
  EXPECT_EQ(holidayWorked.at("OBSERVACI"), " Feriado");
  // HED100 belongs to rest days. A holiday that falls on a workday keeps the ordinary reckoning:
  // eight hours worked against eight expected leaves 00:00 in the first band, and HED100 stays
  // blank.
  EXPECT_EQ(holidayWorked.at("HED100"), "");
  EXPECT_EQ(holidayWorked.at("HED25"), "00:00");
  EXPECT_EQ(flags(holidayWorked), "REMUNERAB,LABORADO");

  const Row incomplete = at(rows, "00000002", day(2));
  // Three marks cannot be paired, so the hours show "**:**" and no overtime is derived from them.
  // Lateness needs just the first mark and is still 08:20 less 08:00.
  EXPECT_EQ(incomplete.at("HORAS"), "**:**");
  EXPECT_EQ(incomplete.at("TARDANZA"), "00:20");
  EXPECT_EQ(incomplete.at("HED25"), "00:00");
  EXPECT_EQ(incomplete.at("HED35"), "00:00");
  EXPECT_EQ(flags(incomplete), "REMUNERAB,LABORADO"); // it counts as worked
}

TEST_F(Period, LongObservationsAreClassifiedWhole) {
  person("00000001", "UNO", "D1");
  // A worked Saturday (a rest day) with two commission punches: the text
  // passes 25 characters before " Descanso".
  punches({{"00000001", day(5), "09:00:00", "C", "", " ", "00001", "00001", "D1"},
           {"00000001", day(5), "14:00:00", "C"}});
  run(day(5), day(5));
  const Row r = report().at(0);
  // " Com. Servicio" has 14 characters, so two of them make 28 and the field keeps the first 25.
  // The word for the rest day is lost from the stored text, yet the five hours must still reach
  // HED100: the day has to be classified before the text is cut.
  EXPECT_EQ(r.at("OBSERVACI"), " Com. Servicio Com. Servi");
  EXPECT_EQ(r.at("HED25"), "");
  EXPECT_EQ(r.at("HED100"), "05:00");
  EXPECT_EQ(r.at("HORASEXTRA"), "05:00"); // counted once
}

TEST_F(Period, TwoShiftDaysStartingOnOneDateShareItsRow) {
  person("00000001", "NOCHE", "N2");
  // The 05:00 punch closes a night from before the period. The 06:00 punch of the 2nd thus has no
  // open night to close and becomes a shift-day by itself, on the date on which the next night
  // also starts.
  punches({{"00000001", day(1), "05:00:00", "", "", " ", "00001", "00001", "N2"},
           {"00000001", day(2), "06:00:00", "", "", " ", "00001", "00001", "N2"},
           {"00000001", day(2), "22:00:00", "", "", " ", "00001", "00001", "N2"},
           {"00000001", day(3), "06:00:00"}});
  run(day(1), day(3));
  const auto rows = report();
  // Still one row for each of the three days: the marks of both shift-days are put one after the
  // other in the row of the 2nd, and the 3rd has a row without a shift-day of its own.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].at("FECHA"), day(2).dtos());
  EXPECT_EQ(rows[1].at("MARCA1"), "06:00");
  EXPECT_EQ(rows[1].at("MARCA2"), "22:00");
  EXPECT_EQ(rows[1].at("MARCA3"), "06:00");
  EXPECT_EQ(rows[2].at("FECHA"), day(3).dtos());
  EXPECT_EQ(table(temp / "bppasist.dbf").size(), 2u);
}

TEST_F(Period, TheSharedRowOfTwoShiftDaysSumsTheirOwnHours) {
  person("00000001", "NOCHE", "N2");
  punches({{"00000001", day(1), "05:00:00", "", "", " ", "00001", "00001", "N2"},
           {"00000001", day(2), "06:00:00", "", "", " ", "00001", "00001", "N2"},
           {"00000001", day(2), "09:00:00"},
           {"00000001", day(2), "22:00:00", "", "", " ", "00001", "00001", "N2"},
           {"00000001", day(3), "06:00:00"}});
  run(day(1), day(3));
  // The first day's 05:00 closes the night before; 06:00-09:00 and the
  // night from 22:00 are two shift-days that both begin on the second day.
  const Row shared = at(report(), "00000001", day(2));
  std::vector<std::string> marks;
  for (const char* f : {"MARCA1", "MARCA2", "MARCA3", "MARCA4", "MARCA5"}) marks.push_back(shared.at(f));
  EXPECT_EQ(marks, (std::vector<std::string>{"06:00", "09:00", "22:00", "06:00", ""}));
  // The thirteen hours between 09:00 and 22:00 belong to neither shift-day and are not counted.
  EXPECT_EQ(shared.at("HORAS"), "11:00"); // 3 hours and a whole night of 8
  // Four hours over the schedule's seven, reckoned from the sum.
  EXPECT_EQ(shared.at("HED25"), "02:00");
  EXPECT_EQ(shared.at("HED35"), "02:00");
}

TEST_F(Period, AShiftEndingAtMidnightClosesWithItsNextDayExit) {
  // A split evening 12:30-16:30 / 17:00-00:00, typed into the roster for
  // one person and held by the schedule of another; both leave at 00:00:30.
  schedule("E1", 'N', {"12:30", "16:30", "17:00", "00:00"}, "", "05:00");
  person("00000001", "TAREO", "D1");
  person("00000002", "HORARIO", "E1");
  // Rostered over D1, whose own times would not reach midnight.
  roster("00000001", day(2), "12:30", "16:30", "17:00", "00:00", "11:00", "**");
  for (const auto& [code, tipo] : std::vector<std::pair<std::string, std::string>>{{"00000001", "D1"}, {"00000002", "E1"}})
    punches({{code, day(2), "12:30:00", "", "", " ", "00001", "00001", tipo},
             {code, day(2), "16:30:00", "", "", " ", "00001", "00001", tipo},
             {code, day(2), "17:00:00", "", "", " ", "00001", "00001", tipo},
             {code, day(3), "00:00:30", "", "", " ", "00001", "00001", tipo}});
  run(day(1), day(4));
  const auto rows = report();
  for (const char* code : {"00000001", "00000002"}) {
    const Row evening = at(rows, code, day(2));
    // The mark drops the seconds, so 00:00:30 shows as 00:00.
    EXPECT_EQ(evening.at("MARCA4"), "00:00") << code;
    EXPECT_EQ(evening.at("HORAS"), "11:00") << code;
    EXPECT_EQ(at(rows, code, day(3)).at("MARCA1"), "") << code; // no row of marks of its own
  }
}

TEST_F(Period, NightsAtEitherEndOfThePeriodPairWithTheirNeighbourDays) {
  // The period is 2 to 4 December; the 1st and the 5th are its neighbours.
  schedule("E1", 'N', {"12:30", "16:30", "17:00", "00:00"}, "", "05:00");
  // One situation at the edge of the period. Days missing from want are not compared mark by mark,
  // but they must still have exactly one row. periodPunches counts the punches dated inside the
  // period, so an exit on the 5th that closes a night of the 4th is used for the hours and yet
  // left out of the count.
  struct Case {
    const char* name;
    const char* schedule;
    std::vector<P> punches;
    std::vector<std::tuple<int, std::string, std::string, std::string>> rosters; // day, ing1, sal1, horario
    char punchType = ' ';
    // Per day of the period: first and last mark, hours.
    std::map<int, std::array<std::string, 3>> want;
    std::size_t periodPunches;
  };
  // Hides the fixture's at() inside this test and makes a punch instead. Code and tipo stay empty
  // here; the loop below fills them in for each case.
  const auto at = [](int d, const char* hora, const char* type = " ") {
    return P{"", day(d), hora, "", "", type, "00001", "00001", ""};
  };
  const std::vector<Case> cases = {
      {"a night on the last day, its exit before the cut-off on the day after", "N2",
       {at(4, "22:00:00"), at(5, "06:00:00")}, {}, ' ', {{4, {"22:00", "06:00", "08:00"}}}, 1},
      {"the same exit after the cut-off stays out: a real odd punch", "N2",
       {at(4, "22:00:00"), at(5, "10:30:00")}, {}, ' ', {{4, {"22:00", "22:00", "**:**"}}}, 1},
      {"a rostered night the day before and a programmed rest on the first day", "D1",
       {at(1, "22:00:00"), at(2, "02:00:00"), at(2, "02:30:00"), at(2, "06:00:00"), at(3, "08:00:00"),
        at(3, "17:00:00")},
       {{1, "22:00", "06:00", "N2"}, {2, "00:00", "00:00", "DS"}}, ' ',
       {{2, {"", "", ""}}, {3, {"08:00", "17:00", "09:00"}}}, 5},
      {"the same night before a first day that crosses itself", "N2",
       {at(1, "22:00:00"), at(2, "06:00:00"), at(2, "22:00:00"), at(3, "06:00:00")}, {}, ' ',
       {{2, {"22:00", "06:00", "08:00"}}, {3, {"", "", ""}}}, 3},
      {"nothing the day before: the first morning still closes an unseen night", "N2",
       {at(2, "06:00:00"), at(2, "22:00:00"), at(3, "06:00:00")}, {}, ' ', {{2, {"22:00", "06:00", "08:00"}}}, 3},
      {"a day worker's neighbour days are no rows", "D1",
       {at(1, "08:00:00"), at(1, "17:00:00"), at(3, "08:00:00"), at(3, "17:00:00"), at(5, "08:00:00"),
        at(5, "17:00:00")},
       {}, ' ', {{2, {"", "", ""}}, {3, {"08:00", "17:00", "09:00"}}, {4, {"", "", ""}}}, 2},
      {"a split evening ending 00:00 on the last day, out at 00:00:30", "E1",
       {at(4, "12:30:00"), at(4, "16:30:00"), at(4, "17:00:00"), at(5, "00:00:30")}, {}, ' ',
       {{4, {"12:30", "00:00", "11:00"}}}, 3},
      {"control punches on the neighbour days", "D1",
       {at(1, "10:00:00", "M"), at(3, "10:00:00", "M"), at(3, "11:00:00", "M"), at(5, "10:00:00", "M")}, {}, 'M',
       {{3, {"10:00", "11:00", "01:00"}}}, 2},
  };
  // All cases run in the same folder and their rows pile up, so each gets a new person and the
  // checks look at that person alone. The code is seven characters plus one digit, which holds for
  // up to ten cases.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string code = "0000010" + std::to_string(n++);
    person(code, "PERSONA", c.schedule);
    std::vector<P> ps = c.punches;
    for (P& p : ps) {
      p.code = code;
      p.tipo = c.schedule;
    }
    punches(ps);
    for (const auto& [d, ing1, sal1, horario] : c.rosters) roster(code, day(d), ing1, sal1, "00:00", "00:00", "", horario);
    PeriodRequest r;
    r.punchType = c.punchType;
    const auto summary = run(day(2), day(4), r);
    // This compares totals over all persons so far, as the set also holds punches of the earlier
    // cases.
    EXPECT_EQ(summary.punches, table(dir / "jasiste.dbf").size());
    std::map<std::string, int> days; // report rows per date
    for (const Row& row : report()) {
      if (row.at("CODIGO") != code) continue;
      ++days[row.at("FECHA")];
      // Characters six and seven of YYYYMMDD are the day of the month.
      const int d = std::stoi(row.at("FECHA").substr(6));
      const auto want = c.want.find(d);
      if (want == c.want.end()) continue;
      std::string lastMark;
      // Finds the last filled mark among the eight of the report row. With a single punch it
      // equals the first, as in the case with "22:00" twice and "**:**" for the hours.
      for (int m = 1; m <= 8; ++m)
        if (!row.at("MARCA" + std::to_string(m)).empty()) lastMark = row.at("MARCA" + std::to_string(m));
      EXPECT_EQ(row.at("MARCA1"), want->second[0]) << d;
      EXPECT_EQ(row.at("MARCA1").empty() ? "" : lastMark, want->second[1]) << d;
      EXPECT_EQ(row.at("HORAS"), want->second[2]) << d;
    }
    // Neighbour days must add no row, and days without marks must not lose theirs.
    EXPECT_EQ(days, (std::map<std::string, int>{{day(2).dtos(), 1}, {day(3).dtos(), 1}, {day(4).dtos(), 1}}));
    // No shift-day or punch of a neighbour day in the period's tables.
    for (const Row& shift : table(temp / "bppasist.dbf"))
      if (shift.at("CODPERSON") == code) {
        // Rows and punches of the 1st and the 5th are needed while pairing, but must not remain in
        // what the run leaves behind.
        EXPECT_GE(shift.at("FECHAIN"), day(2).dtos());
        EXPECT_LE(shift.at("FECHAIN"), day(4).dtos());
      }
    std::size_t inSet = 0;
    for (const Row& punch : table(dir / "jasiste.dbf"))
      if (punch.at("CODPERSONA") == code) {
        ++inSet;
        EXPECT_GE(punch.at("FECHA"), day(2).dtos());
        EXPECT_LE(punch.at("FECHA"), day(4).dtos());
      }
    EXPECT_EQ(inSet, c.periodPunches);
  }
}

TEST_F(Period, FiltersAndPunchTypeChooseThePunches) {
  person("00000001", "UNO", "D1", "OPC01");
  person("00000002", "DOS", "D1", "OPC02");
  // Each punch differs from the first in one respect that a filter can catch: type M on the 2nd,
  // another company on the 3rd, another person and group in the last.
  punches({{"00000001", day(1), "08:00:00", "", "", " ", "00001", "00001"},
           {"00000001", day(2), "08:00:00", "", "", "M", "00001", "00001"},
           {"00000001", day(3), "08:00:00", "", "", " ", "00002", "00001"},
           {"00000002", day(1), "08:00:00", "", "", " ", "00001", "00009"}});
  struct Case {
    PeriodRequest r;
    // A person with any selected punch gets rows for all three days, so the days that were really
    // chosen are recognised by their first mark.
    std::vector<std::string> days; // CODIGO+date of the rows with a first mark
  };
  const auto request = [](std::string c, std::string g, std::string o, char type) {
    PeriodRequest r;
    r.company = std::move(c);
    r.group = std::move(g);
    r.option = std::move(o);
    r.punchType = type;
    return r;
  };
  // A blank company, group or option lets everything through, but a blank punch type does not: it
  // leaves out the M punch of the 2nd, and 'M' takes that one alone.
  for (const Case& c : {Case{request("", "", "", ' '), {"00000001 20261201", "00000001 20261203", "00000002 20261201"}},
                        Case{request("", "", "", 'M'), {"00000001 20261202"}},
                        Case{request("00001", "", "", ' '), {"00000001 20261201", "00000002 20261201"}},
                        Case{request("", "00009", "", ' '), {"00000002 20261201"}},
                        Case{request("", "", "OPC01", ' '), {"00000001 20261201", "00000001 20261203"}}}) {
    run(day(1), day(3), c.r);
    std::vector<std::string> marked;
    for (const auto& r : report())
      if (!r.at("MARCA1").empty()) marked.push_back(r.at("CODIGO") + " " + r.at("FECHA"));
    EXPECT_EQ(marked, c.days) << c.r.company << "|" << c.r.group << "|" << c.r.option << "|" << c.r.punchType;
  }
}

TEST_F(Period, GeneratedPunchesAreReviewedOverTheirOwnDates) {
  person("00000001", "UNO", "D1");
  person("00000002", "DOS", "D1");
  datastore::createTable(datastore::tableDef("asiste"), dir.path()); // the real punches: none
  // Copied while still empty, so the generated punches get the same structure as the real ones.
  fs::copy_file(dir / "asiste.dbf", dir / "fasiste.dbf");
  // Person 00000002 is written first on purpose: record order and person order then differ, which
  // the last check relies on.
  punches({{"00000002", day(3), "08:00:00"},
           {"00000002", day(3), "17:00:00"},
           {"00000001", day(5), "08:00:00"},
           {"00000001", day(6), "08:00:00", "", "XX"}},
          "fasiste.dbf");
  EXPECT_TRUE(processing::generatedPunchesExist(dir.path()));
  PeriodRequest r;
  // The dates stay empty, so the period has to come from the punches. It runs from the 3rd to the
  // 5th, because the annulled punch of the 6th does not stretch it.
  r.reviewGenerated = true;
  r.company = "99999"; // no filter applies to them
  const auto summary = processing::processPeriod(dir.path(), temp, r);
  EXPECT_EQ(summary.first, day(3));
  EXPECT_EQ(summary.last, day(5));
  EXPECT_EQ(summary.punches, 3u);
  const auto rows = report();
  // Two persons over three days.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(at(rows, "00000002", day(3)).at("HORAS"), "09:00");
  const auto generated = table(dir / "fasiste.dbf");
  // The numbering is written back into fasiste.dbf itself, and not just into the set made from it.
  EXPECT_EQ(generated[0].at("TORDENAC"), "1");
  EXPECT_EQ(generated[1].at("TORDENAC"), "2");
  // Besides the numbering, only the first of the set in person, date and
  // time order is marked.
  std::vector<std::string> marks;
  for (const auto& g : generated) marks.push_back(g.at("EQUIPO"));
  // The third record is the earliest of person 00000001, who comes before 00000002 in the set, so
  // it bears the mark although it was not written first.
  EXPECT_EQ(marks, (std::vector<std::string>{"", "", "P", ""}));
}

TEST_F(Period, AFailedRunReplacesNothing) {
  person("00000001", "UNO", "D1");
  punches({{"00000001", day(1), "08:00:00"}, {"00000001", day(1), "17:00:00"}});
  run(day(1), day(2));
  const auto before = report();
  ASSERT_EQ(before.size(), 2u);
  // Changes what a new run would report, so a table that was replaced after all would differ from
  // the copy taken before.
  punches({{"00000001", day(2), "08:00:00"}});

  // Unlike computePaidDays, which returns no rows for a reversed period, this one throws and keeps
  // the earlier report.
  EXPECT_THROW(run(day(5), day(1)), processing::PeriodError);
  EXPECT_EQ(report(), before);

  const auto shiftsBefore = table(temp / "bppasist.dbf");
  PeriodRequest r;
  r.first = day(1);
  r.last = day(2);
  // Breaks off from inside the progress callback at half way or later, when work has been done but
  // must not yet show. The exception has to reach the caller unchanged, and neither table in the
  // temp folder may differ.
  EXPECT_THROW(processing::processPeriod(dir.path(), temp, r, [](int percent) {
                 if (percent >= 50) throw std::runtime_error("corte de luz");
               }),
               std::runtime_error);
  EXPECT_EQ(report(), before);
  EXPECT_EQ(table(temp / "bppasist.dbf"), shiftsBefore);

  dbf::Table listing = dbf::Table::open(temp / "preporte.dbf", dbf::shared()); // a listing has it open
  try {
    // The open listing has to stop the run with InUse. Its try block fails the test if the call
    // returns normally.
    run(day(1), day(2));
    ADD_FAILURE() << "the run went on";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::InUse);
  }
  listing.close();
  EXPECT_EQ(report(), before);
  // Still the two punches of the first run: the set in the work folder must not get ahead of the
  // report.
  EXPECT_EQ(table(dir / "jasiste.dbf").size(), 2u);
  // No half-finished table may stay behind in the work folder after the failures.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find("-proceso"), std::string::npos) << e.path();
  // With the listing closed the same request succeeds and shows the added punch, so the earlier
  // failures left nothing that blocks a later run.
  run(day(1), day(2));
  EXPECT_EQ(at(report(), "00000001", day(2)).at("MARCA1"), "08:00");
}

// A punch table of an older structure (fields in another order, some
// missing, one of its own) still gives its punches by field name.
TEST_F(Period, APunchTableOfAnOlderStructureGivesItsFieldsByName) {
  person("00000001", "UNO", "D1");
  // Takes the place of the table that SetUp created. Control, punch type, company and schedule
  // code are missing, and NOTA has no counterpart in the punches the helper writes.
  dbf::Table::create(dir / "asiste.dbf", {{"HORA", 'C', 8, 0}, {"NOTA", 'C', 10, 0}, {"CODPERSONA", 'C', 8, 0},
                                          {"FECHA", 'D', 8, 0}, {"ESTADO", 'C', 2, 0}});
  {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive("asiste"));
    // Written latest first, so the order found in the set below must come from sorting and not
    // from the record order.
    for (const char* hora : {"17:00:00", "08:00:00"}) {
      t.append();
      t.setText("HORA", hora);
      t.setText("NOTA", "antigua");
      t.setText("CODPERSONA", "00000001");
      t.setDate("FECHA", day(3));
    }
  }
  const auto summary = run(day(1), day(3));
  // A missing control or type field must not shut a punch out: both are selected.
  EXPECT_EQ(summary.punches, 2u);
  const auto set = table(dir / "jasiste.dbf");
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0].at("HORA"), "08:00:00");
  EXPECT_EQ(set[0].at("CODPERSONA"), "00000001");
  EXPECT_EQ(set[0].at("FECHA"), day(3).dtos());
  // The order number is worked out by the run, since the old table has no field for it.
  EXPECT_EQ(set[1].at("TORDENAC"), "2");
  dbf::Table indexed = dbf::Table::open(dir / "jasiste.dbf", dbf::shared("asiste"));
  indexed.setIndexes({dir / "ijasiscod.ntx"});
  // The set has to have the current layout for its index to work: the key finds the day by code
  // and date, and the first punch there is the 08:00 one.
  ASSERT_TRUE(indexed.seek("0000000120261203"));
  EXPECT_EQ(trim(indexed.text("HORA")), "08:00:00");
  EXPECT_EQ(at(report(), "00000001", day(3)).at("HORAS"), "09:00");
}

} // namespace
