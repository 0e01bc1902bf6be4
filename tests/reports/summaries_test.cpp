// The condensed and weekly summaries over small processed periods: their
// texts and widths, the person runs and the week windows.
#include "reports/summaries.h"

#include "datastore/hidedeleted.h"
#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "processing/period.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Counts on past the end of the month: dec(1) is Tuesday 01/12/2026, dec(31) the last of December
// and dec(64) 02/02/2027. The weekday of dec(1) matters to the cases that check rotated headings.
dbf::Date dec(int d) { return dbf::Date::fromYmd(2026, 12, 1)->addDays(d - 1); }

// One processed day of a person.
struct Rec {
  // The times are kept as texts because the table stores them so, which lets a case use a blank or
  // "**:**". Each entry of flags names a logical field that Folders::period sets to true.
  std::string code;
  dbf::Date fecha;
  std::string horas, tardanza, hed25, empresa;
  std::vector<std::string> flags;
};

// An ordinary worked day: not late, no HED25 time, company 00001. Cases change single fields
// afterwards, so a new default here reaches all of them.
Rec rec(const std::string& code, int d, const std::string& horas) {
  Rec r;
  r.code = code;
  r.fecha = dec(d);
  r.horas = horas;
  r.tardanza = "00:00";
  r.hed25 = "00:00";
  r.empresa = "00001";
  r.flags = {"LABORADO"};
  return r;
}

// Days `from` to `to` of one person, each of `horas`.
std::vector<Rec> days(const std::string& code, int from, int to, const std::string& horas) {
  std::vector<Rec> out;
  for (int d = from; d <= to; ++d) out.push_back(rec(code, d, horas));
  return out;
}

// Appends in argument order and keeps each list's own order. That order becomes the record order
// in the table, on which the person runs depend.
template <class... More> std::vector<Rec> joined(std::vector<Rec> a, const More&... more) {
  (a.insert(a.end(), more.begin(), more.end()), ...);
  return a;
}

// The tables of one test in a temporary folder: the personnel file under work, the processed
// period and the shift days under temp. dir has to stay the first member, since work and temp are
// initialised from it. The constructor writes the personnel file only; a test calls period() and
// shiftDays() before it asks for a summary.
struct Folders {
  testsupport::TempDir dir;
  fs::path work = dir.path();
  fs::path temp = dir / "temp";

  Folders() {
    fs::create_directories(temp);
    dbf::Table::create(work / "personal.dbf", datastore::tableDef("personal").fields);
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    // Out of code order on file: the summary lists them by code.
    for (const char* code : {"00000002", "00000001", "00000003"}) {
      p.append();
      p.setText("CODPERSON", code);
      // Index 7 is the last digit of the code, so person 00000002 gets DNI 40000002 and a name
      // ending in 2.
      p.setText("DNIPERSON", std::string("4000000") + code[7]);
      p.setText("NOMPERSON", std::string("PEÑA ") + code[7]);
      p.setText("GPGRUPO", "00002");
      p.setText("GPEMPRESA", "00001");
    }
  }

  // Writes the records in the order given. The names differ from those in personal.dbf ("PEÑA
  // 00000001" against "PEÑA 1"), so a test can tell which table a name came from.
  void period(const std::vector<Rec>& recs) const {
    dbf::Table::create(temp / "preporte.dbf", processing::preporteFields());
    dbf::Table t = dbf::Table::open(temp / "preporte.dbf", dbf::exclusive());
    for (const auto& r : recs) {
      t.append();
      t.setText("CODIGO", r.code);
      // substr(7) would throw on an empty code, so a blank one gets the digit 0 and DNI 40000000.
      t.setText("DNI", "4000000" + (r.code.empty() ? std::string("0") : r.code.substr(7)));
      t.setText("NOMBRE", "PEÑA " + r.code);
      t.setDate("FECHA", r.fecha);
      t.setText("HORAS", r.horas);
      t.setText("HORALAB", "08:00");
      t.setText("TARDANZA", r.tardanza);
      t.setText("HED25", r.hed25);
      t.setText("EMPRESA", r.empresa);
      t.setText("GRUPO", "00002");
      for (const auto& f : r.flags) t.setLogical(f, true);
    }
  }

  // Every row carries the same person; only FECHAIN varies. The weekly cases use these rows for
  // their dates, not for who is listed.
  void shiftDays(const std::vector<dbf::Date>& dates) const {
    dbf::Table::create(temp / "bppasist.dbf", datastore::tableDef("bpasiste").fields);
    dbf::Table t = dbf::Table::open(temp / "bppasist.dbf", dbf::exclusive());
    for (const auto& d : dates) {
      t.append();
      t.setText("CODPERSON", "00000001");
      t.setText("CODSOC", "00000001");
      t.setDate("FECHAIN", d);
    }
  }
};

std::vector<dbf::Date> decDays(int from, int to) {
  std::vector<dbf::Date> out;
  for (int d = from; d <= to; ++d) out.push_back(dec(d));
  return out;
}

struct Results {
  reports::CondensedSummary condensed;
  reports::WeeklySummary weekly;
};

// Element numbers count from 1, as in the expected texts, so element 21 is index 20. at() throws
// std::out_of_range for a missing one, which the case loop turns into a failure.
std::string el(const reports::SummaryRow& row, int n) { return row.at(static_cast<std::size_t>(n - 1)); }

std::string els(const reports::SummaryRow& row, std::initializer_list<int> ns) {
  std::string out;
  for (const int n : ns) out += (out.empty() ? "" : "|") + el(row, n);
  return out;
}

} // namespace

TEST(Summaries, TextsAndWidthsOfTheirRows) {
  // One line of the table of cases: period fills preporte.dbf, shifts fills bppasist.dbf, and got
  // picks the text to compare out of both summaries.
  struct Case {
    std::string what;
    std::vector<Rec> period;
    std::vector<dbf::Date> shifts; // the shift-day rows' dates
    std::function<std::string(const Results&)> got;
    std::string expected;
  };
  const auto firstRow = [](int n) { return [n](const Results& r) { return el(r.condensed.rows.at(0), n); }; };
  const auto weekRow = [](std::size_t i, std::initializer_list<int> ns) {
    return [i, ns](const Results& r) { return els(r.weekly.rows.at(i), ns); };
  };
  // One minute and two minutes late lie on either side of the limit for a late day.
  Rec late1 = rec("00000001", 1, "08:00"), late2 = rec("00000001", 2, "08:00");
  late1.tardanza = "00:01";
  late2.tardanza = "00:02";
  // 60 and 65 minutes of HED25 add up to the 125 that two cases expect, once as "  2:05" and once
  // as "  125".
  Rec ot1 = rec("00000001", 1, "09:00"), ot2 = rec("00000001", 2, "09:05");
  ot1.hed25 = "01:00";
  ot2.hed25 = "01:05";
  Rec lastCompany = rec("00000001", 2, "08:00");
  lastCompany.empresa = "00007";
  const std::vector<Rec> month = days("00000001", 1, 31, "08:00");
  // A week of six days of eight hours and a seventh of the given time.
  const auto week = [](const std::string& seventh) {
    // Six days of eight hours make 48:00 exactly, so the seventh day's time is the part above 48:
    // "01:15" gives 49:15 in total and 1:15 above.
    return joined(days("00000001", 1, 6, "08:00"), std::vector<Rec>{rec("00000001", 7, seventh)});
  };
  Rec blank = rec("00000001", 3, "");

  // The window cases show how shift dates are cut into weeks. The 1st to the 31st give four
  // windows, the last from the 22nd to the 28th, so the three days left over add none; five days
  // alone still give one.
  const std::vector<Case> cases = {
      {"125 minutes of HED25 are a long-time text", {ot1, ot2}, {}, firstRow(21), "  2:05"},
      {"and 125 minutes in the payroll file",
       {ot1, ot2},
       {},
       [](const Results& r) { return reports::FMINUTOS(el(r.condensed.rows.at(0), 21)); },
       "  125"},
      {"one minute late counts in the minutes, not as a late day",
       {late1},
       {},
       [](const Results& r) {
         // Element 24 counts late days and element 25 adds up late minutes, so a single minute
         // shows in the second alone.
         return els(r.condensed.rows.at(0), {24, 25});
       },
       " 0|   1"},
      {"two minutes late count as both",
       {late1, late2},
       {},
       [](const Results& r) {
         // The minutes are 1 + 2 = 3, but only the two-minute day counts as late.
         return els(r.condensed.rows.at(0), {24, 25});
       },
       " 1|   3"},
      {"a \"**:**\" day makes the hours an error and leaves the rest",
       {rec("00000001", 1, "08:00"), rec("00000001", 2, "**:**")},
       {},
       [](const Results& r) {
         // The three hour elements become words, while 16:00 and both day counts still take in the
         // day whose hours are "**:**".
         return els(r.condensed.rows.at(0), {4, 5, 6, 7, 8, 9});
       },
       "error|revise|datos| 16:00|  2|  2"},
      {"the hours add up as long times, night hours none",
       {rec("00000001", 1, "08:00"), rec("00000001", 2, "07:35")},
       {},
       [](const Results& r) {
         return els(r.condensed.rows.at(0), {4, 5, 6});
       },
       " 15:35|  0:00| 15:35"},
      {"a run with a blank code adds no row",
       joined(days("", 1, 2, "08:00"), days("00000001", 1, 2, "08:00")),
       {},
       [](const Results& r) { return std::to_string(r.condensed.rows.size()) + el(r.condensed.rows.at(0), 1); },
       "100000001"},
      {"company and group are the last row's",
       {rec("00000001", 1, "08:00"), lastCompany},
       {},
       [](const Results& r) {
         return els(r.condensed.rows.at(0), {26, 27, 28});
       },
       "00007|00002|"},
      {"the period is the first and the last record's",
       month,
       {},
       [](const Results& r) { return r.condensed.status + "|" + el(r.condensed.rows.at(0), 8); },
       "Reporte Condensado entre el 01/12/2026 al 31/12/2026| 31"},
      {"a week of 48:00 has none above 48", week("00:00"), decDays(1, 7), weekRow(0, {10, 11}), " 48: 0|--:--"},
      {"a week of 48:30 has 30 minutes above 48", week("00:30"), decDays(1, 7), weekRow(0, {10, 11}), " 48:30| 0:30"},
      {"a week of 49:15", week("01:15"), decDays(1, 7), weekRow(0, {10, 11}), " 49:15| 1:15"},
      {"a Wednesday start rotates the headings", days("00000001", 2, 8, "08:00"), decDays(2, 8),
       [](const Results& r) {
         // Indexes 2 to 8 are the seven day columns, elements 3 to 9 in the numbering of el().
         // 02/12/2026 is a Wednesday, so the row of names starts there.
         std::string h;
         for (std::size_t i = 2; i < 9; ++i) h += r.weekly.headings.at(i) + ",";
         return h;
       },
       "Miercoles,Jueves,Viernes,Sabado,Domingo,Lunes,Martes,"},
      {"shift dates from the 1st to the 31st give four windows", month, decDays(1, 31),
       [](const Results& r) { return std::to_string(r.weekly.rows.size()) + "|" + el(r.weekly.rows.back(), 12); },
       "4|Desde el 22/12/2026al 28/12/2026"},
      {"shift dates over five days give one window", days("00000001", 1, 5, "08:00"), decDays(1, 5),
       [](const Results& r) {
         // Element 7 is the fifth day. The sixth and seventh have no processed row and read 00:00,
         // and the total is 5 x 8 = 40 hours.
         return std::to_string(r.weekly.rows.size()) + "|" + els(r.weekly.rows.at(0), {7, 8, 9, 10});
       },
       "1|08:00|00:00|00:00| 40: 0"},
      {"a day without a processed row is 00:00, a blank one blank",
       {rec("00000001", 1, "08:00"), blank},
       decDays(1, 7),
       weekRow(0, {3, 4, 5, 10}),
       "08:00|00:00|     |  8: 0"},
      {"the week row names the person on file",
       {rec("00000001", 1, "08:00")},
       decDays(1, 7),
       [](const Results& r) {
         // The name is the one in personal.dbf, not the longer one in the processed row. Its six
         // characters and 44 blanks make a field of fifty.
         return std::to_string(r.weekly.rows.size()) + "|" + els(r.weekly.rows.at(0), {1, 13, 14}) + "|" +
                reports::weeklyDni(el(r.weekly.rows.at(0), 1)) + "|" + reports::weeklyName(el(r.weekly.rows.at(0), 2));
       },
       "1|S1 40000001 |00002|00001|40000001|PEÑA 1" + std::string(44, ' ')},
      {"the tenth window's label shows an asterisk",
       days("00000001", 64, 64, "08:00"),
       {dec(1), dec(70)},
       [](const Results& r) {
         // dec(1) to dec(70) is ten full weeks, and the tenth runs from dec(64) to dec(70).
         return els(r.weekly.rows.back(), {1, 12});
       },
       "S* 40000001 |Desde el 02/02/2027al 08/02/2027"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folders f;
    f.period(c.period);
    // Cases that look at the condensed summary alone list no shift dates; one date is put in for
    // them, because both summaries are built for every case.
    f.shiftDays(c.shifts.empty() ? std::vector<dbf::Date>{dec(1)} : c.shifts);
    Results r;
    const auto condensed = reports::condensedSummary(f.temp / "preporte.dbf");
    ASSERT_TRUE(condensed);
    r.condensed = *condensed;
    const auto weekly = reports::weeklySummary(f.temp / "bppasist.dbf", f.temp / "preporte.dbf", f.work);
    ASSERT_TRUE(weekly);
    r.weekly = *weekly;
    // The widths are asserted before any element is read by number, since the element numbers in
    // the cases mean nothing in a row of another width.
    for (const auto& row : r.condensed.rows) ASSERT_EQ(row.size(), 28u);
    for (const auto& row : r.weekly.rows) ASSERT_EQ(row.size(), 14u);
    // A missing row or element fails its own case and lets the remaining ones run.
    try {
      EXPECT_EQ(c.got(r), c.expected);
    } catch (const std::out_of_range&) {
      ADD_FAILURE() << "the row asked for is not there";
    }
  }
}

TEST(Summaries, FormatsOfTheirOwn) {
  struct Case {
    std::string got, expected;
  };
  // Long times pad the hours with blanks and the minutes with a zero, whereas week totals pad both
  // with blanks: 125 minutes are "  2:05", but 45 hours 5 minutes are " 45: 5". Hours above 48
  // take 48 * 60 off first, so 160 hours leave 112, and exactly 48 gives dashes. The DNI and name
  // start after the three characters of the week label, and lengths count characters, not bytes,
  // as the Ñ cases show.
  const Case cases[] = {
      {reports::longTimeText(0), "  0:00"},
      {reports::longTimeText(125), "  2:05"},
      {reports::longTimeText(60 * 1000 + 5), "1000:05"}, // wider rather than cut
      {reports::FMINUTOS("  2:05"), "  125"},
      {reports::FMINUTOS("  0:00"), "    0"},
      {reports::FMINUTOS("1000:05"), "60005"},
      {reports::FCTEXTO("  00001 "), " 00001 "},
      {reports::FCTEXTO("error"), " error "},
      {reports::weekTotalText(45, 5), " 45: 5"},
      {reports::hoursAbove48Text(48 * 60), "--:--"},
      {reports::hoursAbove48Text(48 * 60 + 1), " 0: 1"},
      {reports::hoursAbove48Text(160 * 60), "112: 0"},
      {reports::weekLabel(9), "S9 "},
      {reports::weekLabel(10), "S* "},
      {reports::weeklyDni("S1 40000001 "), "40000001"},
      {reports::weeklyDni("S1 123456789"), "12345678"}, // cut at eight, as every listing cuts it
      {reports::weeklyDni("S1 ÑÑÑÑÑÑÑÑÑ"), "ÑÑÑÑÑÑÑÑ"},
      {reports::weeklyName("S1 ÑU"), "ÑU"},
      {reports::summaryDate(dbf::Date()), "          "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Summaries, AnEmptyPeriodGivesBlankDatesAndNoRows) {
  Folders f;
  f.period({});
  f.shiftDays({});
  std::vector<int> seen;
  const auto condensed = reports::condensedSummary(f.temp / "preporte.dbf", [&](int p) { seen.push_back(p); });
  ASSERT_TRUE(condensed);
  EXPECT_TRUE(condensed->rows.empty());
  // Ten blanks, the width of a written date, so the status line keeps its length without a period.
  const std::string blankDate(10, ' ');
  EXPECT_EQ(condensed->status, "Reporte Condensado entre el " + blankDate + " al " + blankDate);
  // With no records the progress is reported once, as 0, and never reaches 100.
  EXPECT_EQ(seen, std::vector<int>{0});
  const auto weekly = reports::weeklySummary(f.temp / "bppasist.dbf", f.temp / "preporte.dbf", f.work);
  ASSERT_TRUE(weekly);
  EXPECT_TRUE(weekly->rows.empty());
  EXPECT_TRUE(weekly->first.empty());
  // Without a first date the day columns start at Domingo.
  EXPECT_EQ(weekly->headings,
            (std::vector<std::string>{"DNI", "Nombre", "Domingo", "Lunes", "Martes", "Miercoles", "Jueves", "Viernes",
                                      "Sabado", "Horas Trab", "Hor ext", "Semana ", "Grupo", "Empresa"}));
}

TEST(Summaries, TheCondensedLoadReportsItsProgressUpToTheWhole) {
  Folders f;
  f.period(joined(days("00000001", 1, 3, "08:00"), days("00000002", 1, 3, "08:00")));
  std::vector<int> seen;
  const auto condensed = reports::condensedSummary(f.temp / "preporte.dbf", [&](int p) { seen.push_back(p); });
  ASSERT_TRUE(condensed);
  EXPECT_EQ(condensed->rows.size(), 2u);
  // One report before the first record and one after each of the six, as whole percentages rounded
  // down: 1 of 6 is 16, 4 of 6 is 66.
  EXPECT_EQ(seen, (std::vector<int>{0, 16, 33, 50, 66, 83, 100}));
}

TEST(Summaries, AMissingTableIsAnError) {
  Folders f;
  // The shift days exist but the processed period does not, so both summaries have to fail on
  // preporte.dbf.
  f.shiftDays({dec(1)});
  EXPECT_THROW((void)reports::condensedSummary(f.temp / "preporte.dbf"), dbf::Error);
  EXPECT_THROW((void)reports::weeklySummary(f.temp / "bppasist.dbf", f.temp / "preporte.dbf", f.work), dbf::Error);
}

TEST(Summaries, AWeekListsAPersonMarkedDeletedOnlyWhileDeletedRecordsShow) {
  Folders f;
  // The processed rows belong to 00000002 while the shift rows carry 00000001; the one row
  // expected when deleted records show is therefore due to the processed rows.
  f.period(days("00000002", 1, 2, "08:00"));
  f.shiftDays(decDays(1, 7));
  {
    // The inner block ends this exclusive table's lifetime before weeklySummary works on the same
    // folder.
    dbf::Table p = dbf::Table::open(f.work / "personal.dbf", dbf::exclusive());
    p.goTop(); // "00000002", the first on file
    p.deleteRecord();
  }
  for (const bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "hidden" : "shown");
    // Held in a named variable so that the setting lasts through the weeklySummary call and ends
    // with each pass of the loop.
    const datastore::HideDeleted switched(hide);
    const auto weekly = reports::weeklySummary(f.temp / "bppasist.dbf", f.temp / "preporte.dbf", f.work);
    ASSERT_TRUE(weekly);
    EXPECT_EQ(weekly->rows.size(), hide ? 0u : 1u);
  }
}
