/*
 * Checks how five-character codes are suggested, padded, looked up and stored for the company,
 * group and option tables. The first tests call the pure text functions; the CodeTables fixture
 * then builds the three tables with their indexes in a temporary folder and runs the table
 * functions on them. Records are planted and read back directly through dbf::Table, so a result
 * does not rest only on the functions under test. Each helper closes its table before the next
 * call opens it, which matters because the writes use exclusive opens.
 */
#include "organisation/codes.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using organisation::CodeRecord;
using organisation::Outcome;

namespace {

// The next code is the leading number of the greatest one plus one, padded with zeros to five
// digits: "12B  " is read as 12 and gives "00013". After 99999 the result is an empty string,
// since 100000 would need six digits.
TEST(NextCode, FollowsTheGreatestCodesNumericValue) {
  struct Case {
    const char* greatest;
    const char* next;
  };
  for (const Case& c : {Case{"", "00001"},          // empty table
                        Case{"     ", "00001"},     // a blank code
                        Case{"00009", "00010"},
                        Case{"00012", "00013"},
                        Case{"12B  ", "00013"},     // digits up to the first other character
                        Case{"  7  ", "00008"},     // leading blanks skipped
                        Case{"A0001", "00001"},     // begins with a letter: value 0
                        Case{"ZZZZZ", "00001"},
                        Case{"99998", "99999"},
                        Case{"99999", ""}}) {       // nothing fits five digits
    EXPECT_EQ(organisation::nextCode(c.greatest), c.next) << '"' << c.greatest << '"';
  }
}

// Reading stops at the first character that cannot continue the number, so "1.5.2" gives 1.5; text
// with no number at its start gives 0.
TEST(CodeValue, ReadsTheNumberAtTheStartOfTheText) {
  EXPECT_EQ(organisation::codeValue("00010"), 10);
  EXPECT_EQ(organisation::codeValue(" -3x"), -3);
  EXPECT_EQ(organisation::codeValue("1.5.2"), 1.5);
  EXPECT_EQ(organisation::codeValue("A12"), 0);
  EXPECT_EQ(organisation::codeValue(""), 0);
}

// "ÑA" is two characters but three bytes in UTF-8 and still gets three blanks; "ÑANDUS" loses its
// sixth character, not its sixth byte.
TEST(CodeKey, PadsAndCutsByCharactersNotBytes) {
  EXPECT_EQ(organisation::codeKey("AB"), "AB   ");
  EXPECT_EQ(organisation::codeKey("ÑA"), "ÑA   ");
  EXPECT_EQ(organisation::codeKey("ÑANDUS"), "ÑANDU");
  EXPECT_EQ(organisation::codeKey("ABCDÑ"), "ABCDÑ");
}

// Holds empty company, group and option tables with their indexes, made afresh for each test.
class CodeTables : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // With the switch off, deleted records stay visible, so the tests show which functions skip them
  // by themselves.
  testsupport::HideDeleted hide{false};

  void SetUp() override {
    datastore::registerStandardIndexes();
    for (const char* t : {"gpempres", "gpgrupo", "gpopcion"}) {
      datastore::createTable(datastore::tableDef(t), dir.path());
      dbf::Table table = dbf::Table::open(dir / (std::string(t) + ".dbf"), dbf::exclusive());
      datastore::buildStandardIndexes(table, datastore::tableDef(t));
    }
  }

  // Text goes into the first field of the table's description, whatever its name. The record is
  // appended before it is marked deleted, so a deleted one still takes up a record number.
  void put(const organisation::CodeTable& t, const std::string& code, const std::string& text = "X",
           bool deleted = false) {
    dbf::Table table = dbf::Table::open(dir / (std::string(t.file) + ".dbf"), dbf::exclusive());
    table.append();
    table.setText(t.codeField, code);
    table.setText(t.fields.front(), text);
    if (deleted) table.deleteRecord();
  }

  // Lists codes in stored order, not code order, with their padding kept and a "*" after a deleted
  // one. Record numbers start at 1.
  std::vector<std::string> codesInFile(const organisation::CodeTable& t, bool withDeleted) {
    dbf::Table table = dbf::Table::open(dir / (std::string(t.file) + ".dbf"), dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t r = 1; r <= table.recCount(); ++r) {
      table.go(r);
      if (withDeleted || !table.deleted()) out.push_back(table.text(t.codeField) + (table.deleted() ? "*" : ""));
    }
    return out;
  }
};

TEST_F(CodeTables, SuggestionsOverTheTable) {
  const auto& g = organisation::groups();
  EXPECT_EQ(organisation::suggestCode(dir.path(), g), "00001");
  for (int i = 1; i <= 9; ++i) put(g, "0000" + std::to_string(i));
  EXPECT_EQ(organisation::suggestCode(dir.path(), g), "00010");

  // Gaps are not filled: the greatest code decides.
  const auto& o = organisation::options();
  put(o, "00001");
  put(o, "00007");
  EXPECT_EQ(organisation::suggestCode(dir.path(), o), "00008");

  // A code beginning with a letter sorts last and has no value.
  const auto& c = organisation::companies();
  // "AB001" sorts after "00004" and so is the greatest code, but its value is 0, hence 00001.
  put(c, "00004");
  put(c, "AB001");
  EXPECT_EQ(organisation::suggestCode(dir.path(), c), "00001");
  // The letter code still sorts last, so 99999 does not end the suggestions. 00001 is offered
  // although it is now on file: a suggestion is no promise that the code is free, and appendCode
  // does that check.
  put(c, "99999");
  put(c, "00001");
  EXPECT_EQ(organisation::suggestCode(dir.path(), c), "00001");
}

// An empty string is the answer when no code is left, so callers must handle it.
TEST_F(CodeTables, NoSuggestionAfter99999) {
  put(organisation::options(), "99999");
  EXPECT_EQ(organisation::suggestCode(dir.path(), organisation::options()), "");
}

TEST_F(CodeTables, LoadReadsLiveRecordsInCodeOrderAndRebuildsAMissingIndex) {
  const auto& c = organisation::companies();
  put(c, "00003", "TERCERA SA");
  put(c, "00001", "PRIMERA SAC");
  put(c, "00002", "BORRADA", true);
  // Loading has to recreate the code index before it can read in code order.
  std::filesystem::remove(dir / "igpempre.ntx");
  const auto rows = organisation::loadCodes(dir.path(), c);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].code, "00001");
  EXPECT_EQ(rows[0].texts.size(), 6u);
  EXPECT_EQ(rows[0].texts[0], "PRIMERA SAC"); // padding dropped
  // The rows come in code order but keep their stored position: PRIMERA SAC was the second record
  // put.
  EXPECT_EQ(rows[0].recno, 2u);
  EXPECT_EQ(rows[1].code, "00003");
  EXPECT_TRUE(std::filesystem::exists(dir / "igpempre.ntx"));
}

TEST_F(CodeTables, RegisteredFollowsTheHideDeletedSwitchAndSeeksTheWholeCode) {
  const auto& c = organisation::companies();
  put(c, "00010");
  put(c, "00020", "X", true);
  EXPECT_TRUE(organisation::isRegistered(dir.path(), c, "00010"));
  EXPECT_FALSE(organisation::isRegistered(dir.path(), c, "0001")); // not a prefix match
  EXPECT_FALSE(organisation::isRegistered(dir.path(), c, "00011"));
  EXPECT_TRUE(organisation::isRegistered(dir.path(), c, "00020"));
  // Overrides the fixture's setting until the test ends; the same deleted code now counts as free.
  testsupport::HideDeleted on(true);
  EXPECT_FALSE(organisation::isRegistered(dir.path(), c, "00020"));
}

TEST_F(CodeTables, AppendWritesEveryFieldAndRefusesALiveCode) {
  const auto& c = organisation::companies();
  // A record number of 0 stands for a row not yet stored; appendCode fills in the real one. The
  // texts follow the order of the table's fields.
  CodeRecord r{"ab1", {"RAZON", "20123456789", "AV. LIMA 123", "D1", "D2", "D3"}, 0};
  EXPECT_EQ(organisation::appendCode(dir.path(), c, r), Outcome::Done);
  EXPECT_EQ(r.recno, 1u);
  {
    dbf::Table t = dbf::Table::open(dir / "gpempres.dbf", dbf::shared());
    EXPECT_EQ(t.text("GPEMPRESA"), "ab1  ");
    EXPECT_EQ(t.text("GPERUC"), "20123456789");
    // The field is 40 characters wide and a direct read keeps its padding, unlike loadCodes.
    EXPECT_EQ(t.text("GPDAT3"), "D3" + std::string(38, ' '));
  }
  CodeRecord again{"ab1", {"OTRA", "", "", "", "", ""}, 0};
  EXPECT_EQ(organisation::appendCode(dir.path(), c, again), Outcome::Registered);
  EXPECT_EQ(codesInFile(c, true), (std::vector<std::string>{"ab1  "}));
}

TEST_F(CodeTables, ChangesAndDeletesReachTheRowsRecordEvenAfterTheTableWasPacked) {
  const auto& g = organisation::groups();
  put(g, "00001", "UNO");
  put(g, "00002", "DOS");
  put(g, "00003", "TRES");
  const auto rows = organisation::loadCodes(dir.path(), g);
  // Another station deletes group 00001 and packs: record numbers move.
  {
    // The exclusive open has to end with this block, or the update below could not get at the
    // table.
    dbf::Table t = dbf::Table::open(dir / "gpgrupo.dbf", dbf::exclusive());
    t.go(1);
    t.deleteRecord();
    t.pack();
  }
  // This row still says record 3, but the pack moved 00003 to record 2. The update has to go by
  // the code and hand back the corrected number.
  CodeRecord three = rows[2];
  ASSERT_EQ(three.recno, 3u);
  three.texts[0] = "TRES NUEVO";
  EXPECT_EQ(organisation::updateCode(dir.path(), g, three), Outcome::Done);
  EXPECT_EQ(three.recno, 2u);
  const auto after = organisation::loadCodes(dir.path(), g);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].texts[0], "DOS"); // untouched
  EXPECT_EQ(after[1].texts[0], "TRES NUEVO");

  // Record 1 now belongs to 00002, so trusting the old number would overwrite another group.
  CodeRecord gone = rows[0];
  EXPECT_EQ(organisation::updateCode(dir.path(), g, gone), Outcome::NotFound);
  EXPECT_EQ(organisation::deleteCode(dir.path(), g, rows[0], true), Outcome::NotFound);
  // The same trap for a delete: the row says record 2, where 00003 now sits, yet 00002 must be the
  // one removed.
  EXPECT_EQ(organisation::deleteCode(dir.path(), g, rows[1], true), Outcome::Done);
  EXPECT_EQ(codesInFile(g, true), (std::vector<std::string>{"00003"}));
}

// Two records share the code and the first is already deleted. The delete must pass over it and
// mark the second; without a pack both stay in the file.
TEST_F(CodeTables, DeleteWithoutPackMarksOnlyTheLiveRecordOfTheCode) {
  const auto& c = organisation::companies();
  put(c, "00005", "ANTIGUA", true); // deleted earlier, never packed
  put(c, "00005", "VIGENTE");
  const auto rows = organisation::loadCodes(dir.path(), c);
  ASSERT_EQ(rows.size(), 1u);
  CodeRecord byCode = rows[0];
  byCode.recno = 0; // found by its code alone
  EXPECT_EQ(organisation::deleteCode(dir.path(), c, byCode, false), Outcome::Done);
  EXPECT_EQ(codesInFile(c, true), (std::vector<std::string>{"00005*", "00005*"}));
}

} // namespace
