// The entry/exit listing's load, its mark intervals and the grouped
// printout's footers, over small processed periods written here.
#include "reports/entrylisting.h"

#include "dbf/table.h"
#include "dbf/text.h"
#include "processing/period.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The day must be a real one of December, 1 to 31, because the result is dereferenced without a
// check.
dbf::Date dec(int d) { return *dbf::Date::fromYmd(2026, 12, d); }

// resize() cuts as well as pads: a text longer than width loses its end.
std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// The columns that grouping and totals depend on, in the order the brace lists below use. Columns
// not named here stay as append() leaves them.
struct Record {
  const char* code;
  const char* dni;
  const char* name;
  int day;
  const char* horas;
  const char* tardanza;
};

class EntryListing : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  fs::path preporte = dir / "preporte.dbf";

  // Creates the table anew and gives up its exclusive handle on return, so entryDays() can open
  // the file afterwards.
  void write(const std::vector<Record>& records) {
    dbf::Table::create(preporte, processing::preporteFields());
    dbf::Table t = dbf::Table::open(preporte, dbf::exclusive());
    for (const auto& r : records) {
      t.append();
      t.setText("CODIGO", r.code);
      t.setText("DNI", r.dni);
      t.setText("NOMBRE", r.name);
      t.setDate("FECHA", dec(r.day));
      t.setText("HORAS", r.horas);
      t.setText("TARDANZA", r.tardanza);
    }
  }
};

TEST_F(EntryListing, LoadsEveryRecordInStoredOrderWithItsTwentyFourElements) {
  dbf::Table::create(preporte, processing::preporteFields());
  {
    dbf::Table t = dbf::Table::open(preporte, dbf::exclusive());
    // Apart from 08:01, which both MARCA1 and HORAS hold, the values differ from one another, so a
    // column loaded into the wrong element shows up as a mismatch.
    const std::vector<std::pair<const char*, const char*>> values = {
        {"DIA", "Mie"},        {"DNI", "40000001"}, {"NOMBRE", "ROJAS ANA"}, {"ENTRADA", "08:00"},
        {"MARCA1", "08:01"},   {"MARCA2", "13:00"}, {"MARCA3", "14:00"},     {"MARCA4", "17:02"},
        {"EMPRESA", "00001"},  {"GRUPO", "00002"},  {"HORAS", "08:01"},      {"HED25", "00:02"},
        {"HED35", "00:03"},    {"HED100", "00:04"}, {"HORASEXTRA", "00:09"}, {"OBSERVACI", " Tarde"},
        {"TARDANZA", "00:01"}, {"HO", "H1"},        {"MARCA5", "18:00"},     {"MARCA6", "19:00"},
        {"MARCA7", "20:00"},   {"MARCA8", "21:00"}, {"CODIGO", "00000007"}};
    t.append();
    for (const auto& [field, value] : values) t.setText(field, value);
    t.setDate("FECHA", dec(2));
    // The higher code is stored first, so a load that sorted by code would fail the order checks
    // below.
    for (const char* code : {"00000009", "00000008"}) {
      t.append();
      t.setText("CODIGO", code);
    }
  }
  const auto days = reports::entryDays(preporte);
  ASSERT_TRUE(days);
  ASSERT_EQ(days->size(), 3u);
  const reports::EntryDay& d = days->front();
  EXPECT_EQ(d.fecha, dec(2));
  // Element numbers do not simply follow the marks: MARCA1 to MARCA4 are elements 6 to 9, while
  // MARCA5 to MARCA8 come after HO, at 20 to 23.
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "Mie"},    {2, "02/12/2026"}, {3, "40000001"}, {4, "ROJAS ANA"}, {5, "08:00"},  {6, "08:01"},
      {7, "13:00"},  {8, "14:00"},      {9, "17:02"},    {10, "00001"},    {11, "00002"}, {12, "08:01"},
      {13, "00:02"}, {14, "00:03"},     {15, "00:04"},   {16, "00:09"},    {17, "Tarde"}, {18, "00:01"},
      {19, "H1"},    {20, "18:00"},     {21, "19:00"},   {22, "20:00"},    {23, "21:00"}, {24, "00000007"}};
  for (const auto& [n, text] : expected) EXPECT_EQ(dbf::trimmed(d.element(n)), text) << n;
  // The stored texts stay as they are, leading blank and padding included.
  EXPECT_EQ(d.element(17).substr(0, 7), " Tarde ");
  EXPECT_EQ(d.element(4), padded("ROJAS ANA", 30));
  EXPECT_EQ((*days)[1].element(24), "00000009");
  EXPECT_EQ((*days)[2].element(24), "00000008");
  EXPECT_EQ((*days)[1].element(2), std::string(10, ' ')); // no date
}

TEST_F(EntryListing, ADeletedRecordIsNotADayOfThePeriod) {
  write({{"00000001", "40000001", "A", 1, "08:00", "00:00"}, {"00000001", "40000001", "A", 2, "08:00", "00:00"}});
  {
    dbf::Table t = dbf::Table::open(preporte, dbf::exclusive());
    // Record numbers start at 1, so this deletes 1 December and the day left must be the 2nd.
    t.go(1);
    t.deleteRecord();
  }
  const auto days = reports::entryDays(preporte);
  ASSERT_TRUE(days);
  ASSERT_EQ(days->size(), 1u);
  EXPECT_EQ(days->front().fecha, dec(2));
}

TEST(EntryListingIntervals, AreTheWorkedTimeOfTheTwoMarksBetweenParentheses) {
  // A second mark earlier than the first belongs to the next day: 22:00 to 06:00 is 360 - 1320 +
  // 1440 = 480 minutes, or 08:00. A missing second mark gives asterisks, but two missing marks
  // give zero.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"08:00", "13:00", "(05:00)"}, {"13:00", "14:00", "(01:00)"}, {"14:00", "17:00", "(03:00)"},
      {"07:58", "08:03", "(00:05)"}, {"22:00", "06:00", "(08:00)"}, {"16:00", "00:00", "(08:00)"},
      {"13:00", "     ", "(**:**)"}, {"     ", "     ", "(00:00)"}};
  for (const auto& [a, b, text] : cases) EXPECT_EQ(reports::markInterval(a, b), text) << a << " " << b;
}

TEST(EntryListingTotals, ShowHoursAndLatenessOrTheBlankMask) {
  // Both totals are in minutes: 125 is 2 hours and 5 minutes. Hours are padded with blanks to
  // three places and lateness with a zero to two, and both grow when the number is longer. With
  // zero hours the lateness is left out too, even when there is some.
  const std::vector<std::tuple<long long, long long, const char*>> cases = {
      {125, 5, "  2:05   / Tardanzas : 00:05"},
      {9 * 60, 0, "  9:00   / Tardanzas : 00:00"},
      {100 * 60 + 7, 125 * 60 + 30, "100:07   / Tardanzas : 125:30"}, // whole hours, never cut
      {1000 * 60, 0, "1000:00   / Tardanzas : 00:00"},
      {0, 45, "   :  "}, // no hours: the mask alone
  };
  for (const auto& [hours, late, text] : cases) EXPECT_EQ(reports::fsumahoras(hours, late), text) << hours;
}

TEST_F(EntryListing, EachPersonsRunOfRecordsEndsWithItsOwnFooter) {
  // Two persons sharing a DNI, then two without one, then one without hours.
  write({{"00000001", "40000001", "ANA", 1, "08:00", "00:05"},
         {"00000001", "40000001", "ANA", 2, "07:30", "00:10"},
         {"00000002", "40000001", "LUIS", 1, "04:00", "00:00"},
         {"00000003", "", "EVA", 1, "01:15", "01:00"},
         {"00000004", "", "RAUL", 1, "02:00", "00:20"},
         {"00000005", "40000005", "SOL", 1, "00:00", "00:30"},
         {"00000005", "40000005", "SOL", 2, "**:**", "00:00"}});
  const auto days = reports::entryDays(preporte);
  ASSERT_TRUE(days);
  const std::vector<std::string> footers = reports::groupFooters(*days);
  // There is one entry for each record, not for each person; it stays empty until the last record
  // of a person's run.
  ASSERT_EQ(footers.size(), 7u);
  const auto footer = [&](const char* dni, const char* name, const char* totals) {
    // The widths come from a loaded row, so the expected text follows the table's own field sizes.
    return "RESUMEN DNI : " + padded(dni, (*days)[0].element(3).size()) +
           "  / NOMBRE :" + padded(name, (*days)[0].element(4).size()) + "/   Total Horas : " + totals;
  };
  EXPECT_EQ(footers[0], "");
  // 08:00 and 07:30 make 480 + 450 = 930 minutes, or 15:30; the lateness is 5 + 10 = 15 minutes.
  EXPECT_EQ(footers[1], footer("40000001", "ANA", " 15:30   / Tardanzas : 00:15"));
  EXPECT_EQ(footers[2], footer("40000001", "LUIS", "  4:00   / Tardanzas : 00:00"));
  EXPECT_EQ(footers[3], footer("", "EVA", "  1:15   / Tardanzas : 01:00"));
  EXPECT_EQ(footers[4], footer("", "RAUL", "  2:00   / Tardanzas : 00:20"));
  EXPECT_EQ(footers[5], "");
  // Neither 00:00 nor the asterisks add any hours, so the mask appears and SOL's 30 minutes of
  // lateness are not printed.
  EXPECT_EQ(footers[6], footer("40000005", "SOL", "   :  "));
}

TEST(EntryListingModule, OffersTheProcessingsEvaluatorAndTheFixedLatenessTotal) {
  // Comparing addresses demands one shared definition; a separate copy that behaved the same would
  // fail.
  EXPECT_EQ(&reports::FPEVALUACION, &processing::FPEVALUACION);
  // The call takes no argument and no period is loaded here, so the text cannot depend on
  // processed rows.
  EXPECT_EQ(reports::FSUMATARDANZAS(), "12:15");
}

} // namespace
