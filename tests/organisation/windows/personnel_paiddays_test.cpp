/*
 * Runs the paid-days process of the personnel window for one person over the fixture's whole
 * period, and compares the lines it stores with the fixture's expected lines for that person.
 */
#include "organisation/windows/tpersonal.h"

#include "../../processing/paiddays_fixture.h"
#include "support/scripted_test.h"
#include "support/work_folder.h"

#include <QProgressBar>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace paiddaystest;

namespace {

class PersonnelPaidDays : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;

  void SetUp() override { build(dir.path()); }

  static QDate date(dbf::Date d) { return QDate(d.year(), d.month(), d.day()); }
};

TEST_F(PersonnelPaidDays, TheSelectionGivesThePersonsComputedDays) {
  organisation::TPERSONAL w;
  ASSERT_TRUE(w.fiprocesar(QString(), QString(), QString(), QString(), date(firstDay()), date(lastDay()),
                           QStringLiteral("00000002"), QLatin1Char(' ')));
  std::vector<std::string> expected;
  for (const std::string& l : expectedLines(false))
    if (l.starts_with("00000002|")) expected.push_back(l);
  // Guards the comparison: with no expected line left by the filter, an empty result would match
  // as well.
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_THAT(storedLines(dir.cRoot() / "velmora" / "temp"), ::testing::ElementsAreArray(expected));
  EXPECT_EQ(w.oBarra->value(), 100);
}

} // namespace
