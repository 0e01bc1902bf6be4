// The report type the period processing gives its shift-day rows: the
// control-mark listing lists the shift-days of a run over control punches.
#include "processing/period.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds a scratch data folder with one person, appends punches to its tables, runs the period
// processing and reads back the shift-day rows it wrote. Each row is reduced to a string of start
// date and report type, so a test compares the whole result, row order included. Tables must exist
// before punches are added, and punches before the run.
dbf::Date day(int d) { return *dbf::Date::fromYmd(2026, 12, d); }

class ReportType : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  fs::path temp = dir / "temp";

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
    fs::create_directories(temp);
    dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    p.append();
    p.setText("CODPERSON", "00000001");
    p.setText("NOMPERSON", "UNO");
  }

  void punch(const char* file, int d, const char* hora, const char* type) {
    // The table is local to the call, so the exclusive open does not outlast it.
    dbf::Table t = dbf::Table::open(dir / file, dbf::exclusive());
    t.append();
    t.setText("CODPERSONA", "00000001");
    t.setDate("FECHA", day(d));
    t.setText("HORA", hora);
    t.setText("TIPOMARCA", type);
  }

  // Each shift-day row's start date and report type.
  std::vector<std::string> shiftDays() const {
    dbf::Table t = dbf::Table::open(temp / "bppasist.dbf", dbf::shared());
    std::vector<std::string> out;
    // Record numbers start at 1, so the count itself is the last valid one.
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      // The raw field keeps its blank: a row of the 1st without a type reads "20261201[ ]".
      out.push_back(t.date("FECHAIN").dtos() + "[" + t.raw("BPTREPORTE") + "]");
    }
    return out;
  }
};

TEST_F(ReportType, ARunOverControlPunchesMarksItsShiftDaysAndAnAttendanceRunLeavesThemBlank) {
  // Attendance punches on the 1st, control punches on the 2nd and 3rd.
  punch("asiste.dbf", 1, "08:00:00", " ");
  punch("asiste.dbf", 1, "17:00:00", " ");
  punch("asiste.dbf", 2, "09:00:00", "M");
  punch("asiste.dbf", 3, "09:30:00", "M");
  punch("asiste.dbf", 3, "12:00:00", "M");
  struct Case {
    char punchType;
    std::vector<std::string> rows;
  };
  // Both runs share one temp folder, so the second also shows that the first run's two rows are
  // gone.
  for (const Case& c : {Case{'M', {"20261202[M]", "20261203[M]"}}, Case{' ', {"20261201[ ]"}}}) {
    processing::PeriodRequest r;
    r.punchType = c.punchType;
    r.first = day(1);
    r.last = day(3);
    processing::processPeriod(dir.path(), temp, r);
    EXPECT_EQ(shiftDays(), c.rows) << "'" << c.punchType << "'";
  }
}

TEST_F(ReportType, AReviewOfGeneratedPunchesIsNoControlRunWhateverTheTypeChosen) {
  // Copied while still empty, this gives the second punch table the same fields; the punch of the
  // 4th exists only there.
  fs::copy_file(dir / "asiste.dbf", dir / "fasiste.dbf");
  punch("fasiste.dbf", 4, "08:00:00", " ");
  processing::PeriodRequest r;
  r.reviewGenerated = true;
  r.punchType = 'M';
  processing::processPeriod(dir.path(), temp, r);
  EXPECT_EQ(shiftDays(), std::vector<std::string>{"20261204[ ]"});
}

} // namespace
