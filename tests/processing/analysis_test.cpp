/*
 * Runs the attendance analysis over small tables and checks its rows, its printed text and the
 * work tables it leaves. Each test adds people, rosters and punches to the schedules made by
 * SetUp, then calls run, which reads the data folder and writes only its work tables to a separate
 * one. Expected values are hours and minutes as text, and report totals are read from fixed
 * columns, so a change of layout shows here as well as a change of calculation. Empty and
 * two-space cells are different results and are compared as such.
 */
#include "processing/analysis.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "schedules/schedule.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using processing::AnalysisKind;

namespace {

// The date must exist in the calendar, as the result is dereferenced unchecked. Most calls give
// only the day and mean December 2026.
dbf::Date day(int d, int m = 12, int y = 2026) { return *dbf::Date::fromYmd(y, m, d); }

// Splits at CR LF. What follows the last one is always added, so text ending in a line break gives
// a final empty string: "a\r\nb\r\n" becomes "a", "b" and "".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", from);
    out.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) return out;
    from = end + 2;
  }
}

// A working folder filled by each test with the rows it needs. December 2026:
// the 7th is a Monday.
class Analysis : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  fs::path temp = dir / "temp";

  void SetUp() override {
    // The indexes are registered before the tables are created, so that they are known when the
    // files are made.
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
    // D8: 08:00-12:00, 13:00-17:00, Saturday and Sunday off.
    schedule("D8", {"08:00", "12:00", "13:00", "17:00"}, "SA_DO_");
    // S1: one stretch without a meal break.
    schedule("S1", {"07:00", "00:00", "00:00", "16:00"}, "DO_");
    // RR: every day but Sunday a rest day.
    schedule("RR", {"08:00", "12:00", "13:00", "17:00"}, "LU_MA_MI_JU_VI_SA_");
  }

  // Adds a schedule with the same times on each weekday. The rest days are a string of two-letter
  // day codes, each followed by an underscore.
  void schedule(const std::string& code, schedules::DayTimes general, const std::string& rest,
                const std::string& cutOff = "05:00") {
    schedules::Schedule s;
    s.code = code;
    s.type = 'N';
    s.general = general;
    s.rest = rest;
    s.cutOff = cutOff;
    s.week.fill(general);
    // Worked out from the week and the rest days set above, so it has to come after both.
    s.hours = schedules::weekHours(s.week, schedules::restDaysOf(rest));
    // Opened for exclusive use and closed when the helper returns; the next helper and the
    // analysis can then open the file.
    dbf::Table t = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
    t.append();
    schedules::writeSchedule(t, s, true);
  }

  void person(const std::string& code, const std::string& name, const std::string& schedule,
              const std::string& dni = "") {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSON", code);
    t.setText("NOMPERSON", name);
    // Without a number of its own a person gets one from the code: 00000002 becomes 40000002.
    // Different codes thus give different numbers unless a test asks for a shared one.
    t.setText("DNIPERSON", dni.empty() ? "4" + code.substr(1) : dni);
    t.setText("HORARIO", schedule);
    t.setText("GPEMPRESA", "00001");
  }

  // A row with empty hours marks the day as a programmed rest day.
  void roster(const std::string& code, dbf::Date d, const std::string& horas) {
    dbf::Table t = dbf::Table::open(dir / "tareos.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSON", code);
    t.setDate("FECHA", d);
    t.setText("HORAS", horas);
  }

  // The two similar parameters go to different fields: type is the class of punch, blank for
  // attendance or M for a mark, and tipo is the schedule code.
  void punch(const std::string& code, dbf::Date d, const std::string& hora, const std::string& type = " ",
             bool deleted = false, const std::string& tipo = "") {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSONA", code);
    t.setDate("FECHA", d);
    t.setText("HORA", hora);
    t.setText("TIPOMARCA", type);
    t.setText("AEMPRESA", "00001");
    t.setText("TIPO", tipo);
    // Deleting comes last and only flags the record, so it stays in the table for the analysis to
    // pass over.
    if (deleted) t.deleteRecord();
  }

  // A worked day: the punches given, typed by the schedule.
  void worked(const std::string& code, dbf::Date d, std::vector<std::string> times, const std::string& tipo,
              const std::string& type = " ") {
    for (const auto& h : times) punch(code, d, h + ":00", type, false, tipo);
  }

  // Call it after all rows are in place, since the tables are read at once. The work tables in
  // temp remain for the test to open.
  processing::Analysis run(const std::string& code, dbf::Date first, dbf::Date last,
                           AnalysisKind kind = AnalysisKind::Attendance, int marks = 4) {
    return processing::analysePeriod(dir.path(), temp, {code, first, last, kind, marks});
  }

  // The reference points into the analysis given, which must outlive it. A missing day throws with
  // its date and does not return an empty row.
  static const processing::ReportRow& at(const processing::Analysis& a, dbf::Date d) {
    for (const auto& r : a.rows)
      if (r.fecha == d) return r;
    throw std::runtime_error("no row for " + d.dtos());
  }
};

TEST_F(Analysis, DayCasesFollowTheAnalysisRules) {
  person("00000001", "UNO", "D8");
  person("00000002", "DOS", "");
  person("00000003", "TRES", "S1");
  roster("00000001", day(9), "");                                          // a programmed rest day, worked
  worked("00000001", day(5), {"08:00", "13:00"}, "D8");                    // a Saturday: the schedule's rest day
  worked("00000001", day(9), {"09:10", "14:10"}, "D8");                    // the programmed rest day
  worked("00000001", day(10), {"08:20", "12:00", "13:00", "18:00"}, "D8"); // late, an hour over
  worked("00000002", day(10), {"09:30", "12:00"}, "");                     // nothing expected
  worked("00000003", day(10), {"07:00", "16:00"}, "S1");                   // no meal break
  const auto uno = run("00000001", day(1), day(13));
  struct Case {
    // Points at the local results, which therefore have to stay in scope until the loop ends.
    const processing::Analysis* analysis;
    dbf::Date date;
    const char *entrada, *tardanza, *horas, *horalab, *hed25, *hed35, *hed100, *horasextra, *observation;
  };
  const auto dos = run("00000002", day(10), day(10));
  const auto tres = run("00000003", day(10), day(10));
  // On the 10th UNO works 08:20 to 12:00 and 13:00 to 18:00, 3:40 + 5:00 = 8:40. Against 8:00
  // expected that leaves 0:40 overtime, though he stayed an hour longer, with 0:20 lateness shown
  // apart. DOS has no schedule, so all 2:30 are overtime: the first 2:00 at 25 % and the other
  // 0:30 at 35 %. Work on a rest day goes whole to the 100 % column.
  const Case cases[] = {
      {&uno, day(5), "", "00:00", "05:00", "08:00", "", "", "05:00", "05:00", " Descanso"},
      {&uno, day(9), "", "00:00", "05:00", "", "", "", "05:00", "05:00", " Desc. Prog."},
      {&uno, day(10), "08:00", "00:20", "08:40", "08:00", "00:40", "00:00", "", "00:40", ""},
      {&dos, day(10), "", "00:00", "02:30", "", "02:00", "00:30", "", "02:30", ""},
      {&tres, day(10), "07:00", "00:00", "09:00", "09:00", "00:00", "00:00", "", "  ", ""},
      {&uno, day(7), "", "", "", "", "", "", "", "", " Falta "},
      {&uno, day(6), "", "", "", "", "", "", "", "", " Descanso"},
  };
  for (const Case& c : cases) {
    const auto& r = at(*c.analysis, c.date);
    SCOPED_TRACE(c.date.dtos());
    EXPECT_EQ(r.entrada, c.entrada);
    EXPECT_EQ(r.tardanza, c.tardanza);
    EXPECT_EQ(r.horas, c.horas);
    EXPECT_EQ(r.horalab, c.horalab);
    EXPECT_EQ(r.hed25, c.hed25);
    EXPECT_EQ(r.hed35, c.hed35);
    EXPECT_EQ(r.hed100, c.hed100);
    EXPECT_EQ(r.horasextra, c.horasextra);
    EXPECT_EQ(r.observaci, c.observation);
  }
  // One row per day of the period, and nothing after its last day.
  EXPECT_EQ(uno.rows.size(), 13u);
  // The rest days add no lateness, and their hours count once, at 100 %.
  const auto text = lines(processing::attendanceReport(uno));
  const auto general =
      std::find_if(text.begin(), text.end(), [](const std::string& l) { return l.starts_with("Resumen General"); });
  ASSERT_NE(general, text.end());
  // Only the 10th is late. The 09:10 start on the programmed rest day must not add to it.
  EXPECT_EQ(general->substr(28, 5), "00:20");
  // In the 4-mark layout the expected hours start at 63.
  EXPECT_EQ(general->substr(71, 6), " 18:40"); // 5 + 5 + 8:40 worked
  EXPECT_EQ(general->substr(79, 6), " 10:40"); // 5 + 5 + 0:40 overtime
}

TEST_F(Analysis, NightsAtEitherEndOfThePeriodPairWithTheirNeighbourDays) {
  // N8: 22:00 to 06:00 across midnight, cut-off 09:00 (the fixture's own is 05:00).
  schedule("N8", {"22:00", "02:00", "03:00", "06:00"}, "DO_", "09:00");
  person("00000001", "NOCHE", "N8");
  // The 9th to the 11th: a night the day before whose morning is the first
  // day's, one within, and one on the last day out on the day after.
  for (const auto& [d, hora] : std::vector<std::pair<int, const char*>>{
           {8, "22:00:00"}, {9, "06:00:00"}, {10, "22:00:00"}, {11, "06:00:00"}, {11, "22:00:00"}, {12, "06:00:00"}})
    punch("00000001", day(d), hora, " ", false, "N8");
  // The 06:00 exits come before this schedule's cut-off of 09:00 but after the fixture's 05:00,
  // which is why N8 has a cut-off of its own.
  const auto a = run("00000001", day(9), day(11));
  ASSERT_EQ(a.rows.size(), 3u);
  // The morning punch of the 9th closes the night of the 8th, which lies outside the period, so
  // the 9th itself has no hours.
  EXPECT_EQ(at(a, day(9)).horas, "");
  EXPECT_EQ(at(a, day(10)).horas, "08:00");
  // The exit is on the 12th, after the period, and is still fetched to complete the night: 22:00
  // to 06:00 is 8:00.
  EXPECT_EQ(at(a, day(11)).horas, "08:00");
  // Counts the punches dated the 9th to the 11th: one, one and two. The two borrowed from the 8th
  // and 12th are left out.
  EXPECT_EQ(a.punches, 4u); // the period's own
  EXPECT_EQ(a.shiftDays, 2u);
}

TEST_F(Analysis, PeriodTotalsOfAHundredHoursShowTheirWholeHours) {
  person("00000001", "UNO", "RR");
  // Ten days of 10:00 each make 100:00. All ten are rest days in RR, so the overtime total is the
  // same figure.
  for (int d = 1; d <= 11; ++d)
    if (d != 6) worked("00000001", day(d), {"07:00", "17:00"}, "RR"); // not on the 6th, a Sunday
  const auto a = run("00000001", day(1), day(11));
  const auto text = lines(processing::attendanceReport(a));
  const auto general =
      std::find_if(text.begin(), text.end(), [](const std::string& l) { return l.starts_with("Resumen General"); });
  ASSERT_NE(general, text.end());
  // The column is six characters wide. Three-digit hours fill it, while shorter totals have a
  // leading space, as in " 18:40".
  EXPECT_EQ(general->substr(71, 6), "100:00"); // worked
  EXPECT_EQ(general->substr(79, 6), "100:00"); // overtime, all of it at 100 %
  EXPECT_THAT(*general, testing::EndsWith("100:00"));
  // The first row is Tuesday the 1st, one of the ten equal days.
  EXPECT_EQ(a.rows[0].hed100, "10:00");
}

TEST_F(Analysis, PersonsSharingADniEachGetTheirOwnMarksReport) {
  person("00000001", "PRIMERA PERSONA", "D8", "12345678");
  person("00000002", "SEGUNDA PERSONA", "D8", "12345678");
  worked("00000001", day(7), {"08:01", "12:02", "13:03"}, "D8", "M");
  worked("00000002", day(7), {"09:11", "18:12"}, "D8", "M");
  // Same person and same day as the marks above: if the blank type were counted, the result would
  // be 4 and not 2.
  worked("00000002", day(7), {"08:00", "17:00"}, "D8", " "); // attendance punches are no marks
  for (const auto& [code, name, other, count] :
       {std::tuple{"00000001", "PRIMERA PERSONA", "SEGUNDA PERSONA", "   3"},
        std::tuple{"00000002", "SEGUNDA PERSONA", "PRIMERA PERSONA", "   2"}}) {
    // The person is chosen by code. Choosing by the shared DNI would mix the two sets of marks.
    const auto a = run(code, day(7), day(7), AnalysisKind::Marks, 6);
    const std::string text = processing::marksReport(a);
    EXPECT_THAT(text, testing::HasSubstr(name));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr(other)));
    EXPECT_THAT(text, testing::HasSubstr(std::string(" Codigo : ") + code));
    ASSERT_EQ(a.rows.size(), 1u);
    // In a marks analysis this cell holds the number of marks, right-aligned in four places and
    // followed by a space.
    EXPECT_EQ(a.rows[0].horas, std::string(count) + " ");
  }
  const auto second = run("00000002", day(7), day(7), AnalysisKind::Marks, 6);
  // The first mark is 09:11, not the earlier attendance punch of 08:00, and after two marks the
  // third place is empty.
  EXPECT_EQ(second.rows[0].marca[0], "09:11");
  EXPECT_EQ(second.rows[0].marca[2], "");
}

TEST_F(Analysis, DeletedPunchesAreNeverTakenAndTheWorkTablesAreTheStations) {
  person("00000001", "UNO", "D8");
  person("00000002", "DOS", "D8");
  worked("00000001", day(7), {"08:00", "12:00"}, "D8");
  // If it were taken, the day would have three punches and not the two expected below.
  punch("00000001", day(7), "13:00:00", " ", true, "D8");
  punch("00000001", day(8), "08:00:00", " ", false, "D8"); // after the period
  worked("00000002", day(7), {"07:00"}, "D8");
  // The result must be the same whether or not the tables hide deleted records, so the analysis
  // has to leave them out by itself.
  for (const bool hide : {false, true}) {
    const testsupport::HideDeleted switched(hide);
    const auto a = run("00000001", day(7), day(7));
    EXPECT_EQ(a.punches, 2u);
    EXPECT_EQ(a.rows[0].horas, "04:00");
  }
  dbf::Table selected = dbf::Table::open(temp / "rasiste.dbf", dbf::shared("asiste"));
  // Still two records after two runs: each run starts the work table afresh and does not add to
  // the last one.
  EXPECT_EQ(selected.recCount(), 2u);
  selected.setIndexes({temp / "irasiscod.ntx"});
  // This index is ordered by code and then date, while the one for the shifts below has the date
  // first.
  ASSERT_TRUE(selected.seek("0000000120261207"));
  EXPECT_EQ(selected.number("TORDENAC"), 1);
  dbf::Table shifts = dbf::Table::open(temp / "bpasiste.dbf", dbf::shared("bpasiste"));
  ASSERT_EQ(shifts.recCount(), 1u);
  shifts.setIndexes({temp / "ibpasist.ntx"});
  ASSERT_TRUE(shifts.seek("2026120700000001"));
  EXPECT_EQ(shifts.trimmedText("MARCA2"), "12:00");
  dbf::Table report = dbf::Table::open(temp / "bpreport.dbf", dbf::shared("reporte"));
  EXPECT_EQ(report.recCount(), 1u);
  // Pins the field's position in the report table, so a field added or moved before it is noticed.
  EXPECT_EQ(report.fieldIndex("HORALAB"), 21);
  EXPECT_FALSE(fs::exists(dir / "rasiste.dbf"));
  EXPECT_FALSE(fs::exists(dir / "bpreport.dbf"));
}

TEST_F(Analysis, APersonNotOnFileIsRefused) {
  person("00000001", "UNO", "D8");
  EXPECT_THROW(run("00000009", day(7), day(8)), std::invalid_argument);
  // The person is looked up before any report table is made, so a refused run leaves none behind.
  EXPECT_FALSE(fs::exists(temp / "bpreport.dbf"));
}

// Nothing checks the period: one whose first day is after its last holds
// no day, even with punches on both of its dates and around them.
TEST_F(Analysis, AFirstDayAfterTheLastGivesAReportOfNoRows) {
  person("00000001", "UNO", "D8");
  for (int d = 6; d <= 9; ++d) worked("00000001", day(d), {"08:00", "12:00", "13:00", "17:00"}, "D8");
  for (const AnalysisKind kind : {AnalysisKind::Attendance, AnalysisKind::Marks}) {
    // The period is the 8th to the 7th. The punches on both days would appear if the two dates
    // were put in order or compared one at a time.
    const processing::Analysis a = run("00000001", day(8), day(7), kind);
    EXPECT_TRUE(a.rows.empty());
    EXPECT_EQ(a.punches, 0u);
    EXPECT_EQ(a.shiftDays, 0u);
    // The heading prints the two dates as they were given, in the same order.
    EXPECT_NE(processing::reportText(a).find("08/12/2026 AL  07/12/2026"), std::string::npos);
    dbf::Table report = dbf::Table::open(temp / "bpreport.dbf", dbf::shared("reporte"));
    // The report table is still created, with no records, so whatever opens it next finds a file.
    EXPECT_EQ(report.recCount(), 0u);
  }
}

TEST(AnalysisMarks, CountsTheMarksThatAreThere) {
  // Counts entries that are not empty, wherever the gaps are: 08:00, 12:00 and 17:00 give 3,
  // padded to four characters.
  EXPECT_EQ(processing::FNMARCAS({"08:00", "", "12:00", "", "", "", "", "17:00"}), "   3");
  EXPECT_EQ(processing::FNMARCAS({}), "   0");
  // The widths do not grow evenly: going from 4 to 6 marks adds 14 characters, from 6 to 8 only
  // 12. One cannot be worked out from another.
  EXPECT_EQ(processing::reportWidth(8), 154);
  EXPECT_EQ(processing::reportWidth(6), 142);
  EXPECT_EQ(processing::reportWidth(4), 128);
}

} // namespace
