// The control-mark listing's rows over the shift-days that the period
// processing leaves: those of a run over control punches, with their marks
// counted and their status text, under their own person's name.
#include "reports/controlmarks.h"
#include "reports/periodlistings.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "processing/period.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

dbf::Date day(int d) { return *dbf::Date::fromYmd(2026, 12, d); }

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class ControlMarks : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  fs::path temp = dir / "temp";

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
    fs::create_directories(temp);
    // Two persons who share a DNI.
    person("00000001", "UNO", "40000001");
    person("00000002", "DOS", "40000001");
    // Control punches: five on the 1st (the first on leave with pay), nine
    // on the 2nd; the second person's two on the 1st. Attendance on the 3rd.
    for (const char* h : {"08:00:00", "10:00:00", "12:00:00", "15:00:00", "17:00:00"})
      punch("00000001", "40000001", 1, h, std::string(h) == "08:00:00" ? "P" : "", "M");
    for (int h = 8; h <= 16; ++h) punch("00000001", "40000001", 2, (h < 10 ? "0" : "") + std::to_string(h) + ":00:00", "", "M");
    punch("00000002", "40000001", 1, "07:00:00", "", "M");
    punch("00000002", "40000001", 1, "19:00:00", "", "M");
    punch("00000001", "40000001", 3, "08:00:00", "", " ");
    punch("00000001", "40000001", 3, "17:00:00", "", " ");
  }

  void person(const std::string& code, const std::string& name, const std::string& dni) {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSON", code);
    t.setText("NOMPERSON", name);
    t.setText("DNIPERSON", dni);
  }

  void punch(const std::string& code, const std::string& dni, int d, const std::string& hora,
             const std::string& estado, const std::string& type) {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSONA", code);
    t.setText("CODSOC", dni);
    t.setDate("FECHA", day(d));
    t.setText("HORA", hora);
    t.setText("ESTADO", estado);
    t.setText("TIPOMARCA", type);
    t.setText("AEMPRESA", "00001");
    t.setText("AGRUPO", "00002");
  }

  std::vector<reports::ControlMarkDay> processedWith(char punchType) {
    processing::PeriodRequest r;
    r.punchType = punchType;
    r.first = day(1);
    r.last = day(3);
    processing::processPeriod(dir.path(), temp, r);
    auto days = reports::controlMarkDays(temp / "bppasist.dbf", dir.path());
    EXPECT_TRUE(days.has_value());
    return days ? *days : std::vector<reports::ControlMarkDay>{};
  }
};

// Elements 1 to 15, blanks at the end dropped, joined by "|".
std::string elements(const reports::ControlMarkDay& d) {
  std::string out;
  for (int n = 1; n <= reports::kControlMarkElements; ++n) out += (n > 1 ? "|" : "") + trimmed(d.element(n));
  return out;
}

TEST_F(ControlMarks, ARunOverControlPunchesListsItsShiftDaysWithTheirMarkCountsAndStatus) {
  const auto days = processedWith('M');
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(elements(days[0]),
            "Mar|01/12/2026|40000001|UNO||08:00|10:00|12:00|15:00|17:00||5|00001|00002|Permiso Goce Haber");
  // Of nine punches the row keeps eight marks, and the listing shows six.
  EXPECT_EQ(elements(days[1]), "Mie|02/12/2026|40000001|UNO||08:00|09:00|10:00|11:00|12:00|13:00|8|00001|00002|");
  EXPECT_EQ(days[1].marks, 8);
  // The DNI another person shares shows this row's own person.
  EXPECT_EQ(elements(days[2]), "Mar|01/12/2026|40000001|DOS||07:00|19:00|||||2|00001|00002|");
  EXPECT_EQ(days[2].fechain, day(1));
  // The texts keep their stored widths.
  EXPECT_EQ(days[0].element(3), "40000001 ");
  EXPECT_EQ(days[0].element(4).size(), 50u);
}

TEST_F(ControlMarks, AnAttendanceRunLeavesNothingToList) {
  EXPECT_TRUE(processedWith(' ').empty());
  // Its shift-day is there all the same, without the control type.
  dbf::Table t = dbf::Table::open(temp / "bppasist.dbf", dbf::shared());
  EXPECT_EQ(t.recCount(), 1u);
}

TEST_F(ControlMarks, ThePeriodIsOneOfControlPunchesWhenItsShiftDaysCarryTheControlType) {
  const fs::path bppasist = temp / "bppasist.dbf";
  EXPECT_FALSE(reports::controlPunchPeriod(bppasist)); // nothing processed yet
  processedWith('M');
  EXPECT_TRUE(reports::controlPunchPeriod(bppasist));
  {
    // A deleted row says nothing of the run.
    dbf::Table t = dbf::Table::open(bppasist, dbf::exclusive());
    t.go(1);
    t.setText("BPTREPORTE", " ");
    t.deleteRecord();
  }
  EXPECT_TRUE(reports::controlPunchPeriod(bppasist));
  processedWith(' ');
  EXPECT_FALSE(reports::controlPunchPeriod(bppasist));
}

} // namespace
