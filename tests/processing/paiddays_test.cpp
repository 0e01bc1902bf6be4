/*
 * Checks computePaidDays against a week whose results were worked out by hand, plus bandValue on
 * its own. The shared build() fills a temporary work folder with schedules, persons and punches,
 * the computation writes its rows to the temp folder, and storedLines reads them back as text to
 * compare with expectedLines. Dates a request leaves empty are filled in by run(), so a case needs
 * to name just the filters it tries.
 */
#include "processing/paiddays.h"

#include "paiddays_fixture.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace paiddaystest;

namespace {

class PaidDays : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  fs::path temp = dir / "temp";

  void SetUp() override { build(dir.path()); }

  std::vector<processing::PaidDay> run(processing::PaidDaysRequest request = {}) {
    if (request.first.empty()) request.first = firstDay();
    if (request.last.empty()) request.last = lastDay();
    return processing::computePaidDays(dir.path(), temp, request);
  }
};

TEST_F(PaidDays, EveryFieldOfTheWeekIsAsWorkedOutByHand) {
  // Deleted punches stay out even when the switch shows them.
  testsupport::HideDeleted shown(false);
  const auto rows = run();
  EXPECT_THAT(storedLines(temp), ::testing::ElementsAreArray(expectedLines(false)));
  // Stops the test here when rows are missing, since the indexes below reach up to 6: six rows of
  // the first person, then the second person's Monday night.
  ASSERT_EQ(rows.size(), expectedRows().size());
  // The rows handed back are the rows written.
  EXPECT_EQ(rows[1].codsoc, "41111111");
  EXPECT_EQ(rows[6].codsoc, "42222222");
  EXPECT_EQ(rows[6].opcion, "OPC01");
  EXPECT_EQ(rows[0].dia, "Lun");
}

TEST_F(PaidDays, TheSelectionTakesWhatItsFiltersName) {
  struct Case {
    const char* what;
    processing::PaidDaysRequest request;
    std::vector<std::string> codes; // of the rows, in order
  };
  const std::string a = "00000001", b = "00000002", c = "00000003";
  std::vector<Case> cases;
  // Friday the 11th gives the first person no row. The requests are filled by position: company,
  // group, option, DNI, person, punch type, first and last day.
  cases.push_back({"blank filters pass all", {}, {a, a, a, a, a, a, b, b, c, c}});
  cases.push_back({"by person", {"", "", "", "", b, ' ', {}, {}}, {b, b}});
  cases.push_back({"by DNI", {"", "", "", "43333333", "", ' ', {}, {}}, {c, c}});
  cases.push_back({"by option", {"", "", "OPC01", "", "", ' ', {}, {}}, {b, b}});
  cases.push_back({"by company", {"00009", "", "", "", "", ' ', {}, {}}, {}});
  cases.push_back({"by group", {"", "00001", "", "", a, ' ', {}, {}}, {a, a, a, a, a, a}});
  // Finds the one row that Friday's 09:00 punch of type M makes.
  cases.push_back({"control punches", {"", "", "", "", "", 'M', {}, {}}, {a}});
  for (const Case& k : cases) {
    std::vector<std::string> codes;
    for (const auto& r : run(k.request)) codes.push_back(r.codperson);
    EXPECT_EQ(codes, k.codes) << k.what;
  }
}

TEST_F(PaidDays, APeriodThatEndsBeforeItStartsSelectsNothing) {
  run(); // an earlier run's rows are replaced
  EXPECT_TRUE(processing::computePaidDays(dir.path(), temp, {"", "", "", "", "", ' ', day(12), day(7)}).empty());
  EXPECT_TRUE(storedLines(temp).empty());
}

TEST(PaidDayValues, ABandIsWorthItsHoursAtEachFactor) {
  struct Case {
    double hourPay;
    const char* band;
    double night, factor, value;
  } cases[] = {
      {10, "02:00", 1, 1.25, 25},        {10, "00:45", 1, 1.35, 10.125}, {12.5, "01:20", 1.35, 1.25, 28.125},
      {0, "02:00", 1.35, 1.25, 0},       {10, "", 1, 2, 0},               {10, "00:00", 1, 2, 0},
      {10, "**:**", 1, 2, 0},
  };
  for (const auto& k : cases)
    EXPECT_DOUBLE_EQ(processing::bandValue(k.hourPay, k.band, k.night, k.factor), k.value) << k.band;
}

} // namespace
