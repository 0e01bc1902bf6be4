/*
 * Tests how clocks are registered under a two-character code, using the general code table
 * functions with the table descriptions that the clocks module supplies. Rows are appended through
 * clockTable and read back in code order through clockListTable. The second test is one running
 * story: each check counts on the rows added before it, including one written straight to
 * freloj.dbf.
 */
#include "clocks/clockregistry.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(ClockRegistry, TheNextCodeIsTheGreatestPlusOneInTwoDigits) {
  // After 99 the next number, 100, does not fit two digits, so the result is empty. A1 does not
  // begin with a digit and counts as 0, which gives 01.
  const struct {
    const char* greatest;
    const char* next;
  } cases[] = {{"", "01"}, {"01", "02"}, {"09", "10"}, {"98", "99"}, {"99", ""}, {"A1", "01"}, {" 7", "08"}};
  for (const auto& c : cases)
    EXPECT_EQ(organisation::nextCode(c.greatest, clocks::kClockCodeWidth), c.next) << '"' << c.greatest << '"';
}

TEST(ClockRegistry, SuggestionsAndLookUpsWorkOnTheTwoCharacterKey) {
  testsupport::TempDir dir;
  testsupport::HideDeleted hide{false};
  datastore::registerStandardIndexes();
  datastore::createMissingTables(dir.path());
  const auto& table = clocks::clockTable();
  EXPECT_TRUE(organisation::loadCodes(dir.path(), clocks::clockListTable()).empty());
  EXPECT_TRUE(fs::exists(dir / "ifreloj.ntx"));
  EXPECT_EQ(organisation::suggestCode(dir.path(), table), "01");

  // Appended out of order on purpose of the checks below: 01 comes first in the loaded list but
  // has record number 3.
  for (const char* code : {"03", "09", "01"}) {
    organisation::CodeRecord r{code, {"RELOJ " + std::string(code), "10.0.0." + std::string(code)}, 0};
    ASSERT_EQ(organisation::appendCode(dir.path(), table, r), organisation::Outcome::Done);
  }
  const auto rows = organisation::loadCodes(dir.path(), clocks::clockListTable());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].code, "01");
  EXPECT_EQ(rows[0].texts, (std::vector<std::string>{"RELOJ 01", "10.0.0.01"}));
  EXPECT_EQ(rows[0].recno, 3u);
  // The greatest code, 09, sets the suggestion. The gap at 02 is not filled.
  EXPECT_EQ(organisation::suggestCode(dir.path(), table), "10");
  EXPECT_TRUE(organisation::isRegistered(dir.path(), table, "09"));
  EXPECT_FALSE(organisation::isRegistered(dir.path(), table, "02"));
  organisation::CodeRecord again{"03", {"OTRO", ""}, 0};
  EXPECT_EQ(organisation::appendCode(dir.path(), table, again), organisation::Outcome::Registered);

  // A clock another station adds after the list was loaded is found all the
  // same, and its code is not taken twice.
  {
    // The block closes this table before the look-ups that follow open it for themselves.
    dbf::Table t = dbf::Table::open(dir / "freloj.dbf", dbf::shared());
    t.append();
    t.setText("FCODRELOJ", "05");
  }
  EXPECT_TRUE(organisation::isRegistered(dir.path(), table, "05"));
  organisation::CodeRecord taken{"05", {"MIO", ""}, 0};
  EXPECT_EQ(organisation::appendCode(dir.path(), table, taken), organisation::Outcome::Registered);
  // Code 05 lies below the greatest, 09, so the suggestion stays as it was.
  EXPECT_EQ(organisation::suggestCode(dir.path(), table), "10");
}

} // namespace
