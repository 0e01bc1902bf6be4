/*
 * Tests the fingerprint templates kept in hphuella.dbf, one row per person with a memo for each
 * finger, and the texts and matching rules around them. The fixture writes personal.dbf and
 * hphuella.dbf directly, lets the load, the store or the export work on them, and then reads the
 * tables back. Two indexes matter here: icodhuella finds a row by its code, and inhuella by the
 * number of the person. The tests of texts and of list matching use no tables.
 */
#include "clocks/fingerprints.h"

#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The defaults describe an active person who is not deleted, so a test spells out only what
// differs.
struct Person {
  const char* code;
  const char* dni;
  const char* activo = "S";
  bool deleted = false;
};

class Fingerprints : public testing::Test {
protected:
  testsupport::TempDir dir;
  fs::path work = dir.path();

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
  }

  // Appends the persons in the order given. The exclusive handle closes on return, which leaves
  // the table free for the code under test.
  void persons(const std::vector<Person>& list) {
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    for (const auto& person : list) {
      p.append();
      p.setText("CODPERSON", person.code);
      p.setText("DNIPERSON", person.dni);
      p.setText("NOMPERSON", std::string("PERSONA ") + person.code);
      p.setText("GPEMPRESA", "00001");
      p.setText("GPGRUPO", "00002");
      p.setText("ACTIVO", person.activo);
      if (person.deleted) p.deleteRecord();
    }
  }

  // A template row: code, DNI and the templates of some fingers.
  void templates(const char* code, const std::map<int, std::string>& fingers) {
    dbf::Table h = dbf::Table::open(work / "hphuella.dbf", dbf::exclusive());
    h.append();
    h.setText("CODHUELLA", code);
    // A finger that is not in the map keeps an empty memo.
    for (const auto& [finger, text] : fingers) h.setMemo("HHUELLA" + std::to_string(finger), text);
  }

  // Every row of hphuella: code and the ten memos.
  std::map<std::string, std::vector<std::string>> stored() const {
    std::map<std::string, std::vector<std::string>> out;
    dbf::Table h = dbf::Table::open(work / "hphuella.dbf", dbf::shared());
    for (h.goTop(); !h.eof(); h.skip()) {
      // Rows with the same code would add their memos to one entry and make it longer than ten.
      // Comparing an entry with ten texts therefore also shows that the code occurs once.
      auto& row = out[h.text("CODHUELLA")];
      for (int f = 0; f < clocks::kFingers; ++f) row.push_back(h.memo("HHUELLA" + std::to_string(f)));
    }
    return out;
  }
};

TEST_F(Fingerprints, TheLoadCountsTemplatesAndGivesEveryPersonARow) {
  // Four records: an active person, an inactive one, a deleted one and one without a code. They
  // are appended out of order, so the sorted result below is the work of the load.
  persons(
      {{"00000002", "40000002"}, {"00000001", "40000001", "N"}, {"00000003", "40000003", "S", true}, {"", "40000009"}});
  // Finger 6 holds nothing but blanks and does not count, so this person has 2 templates.
  templates("00000001", {{0, "CERO"}, {5, "CINCO"}, {6, "   "}});
  const testsupport::HideDeleted hide(true);
  const clocks::TemplateLoad load = clocks::loadTemplateCounts(work);

  ASSERT_EQ(load.persons.size(), 2u); // no deleted person, no person without a code
  EXPECT_EQ(load.persons[0].code, "00000001");
  EXPECT_EQ(load.persons[0].templates, 2);
  EXPECT_EQ(load.persons[0].activo, "N");
  EXPECT_EQ(load.persons[1].code, "00000002");
  EXPECT_EQ(load.persons[1].templates, 0);
  EXPECT_EQ(load.persons[1].name, "PERSONA 00000002");
  EXPECT_EQ(load.persons[1].company, "00001");
  EXPECT_EQ(load.persons[1].group, "00002");
  // This figure counts all four records, even the deleted one and the one without a code. The two
  // below it look at the listed persons alone: one of them is active, and together they have two
  // templates.
  EXPECT_EQ(load.personnelRecords, 4u);
  EXPECT_EQ(load.activePersons, 1);
  EXPECT_EQ(load.totalTemplates, 2);
  EXPECT_EQ(clocks::personFooter(load), "   4 Usuarios    1   2");

  // The person without a row got an empty one, with the DNI.
  const auto rows = stored();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at("00000002"), std::vector<std::string>(10));
  {
    dbf::Table h = dbf::Table::open(work / "hphuella.dbf", dbf::shared());
    h.setIndexes({work / "icodhuella"});
    // Searches through icodhuella, the one index open so far, so the row that the load appended
    // must have been entered there.
    ASSERT_TRUE(h.seekExact("00000002"));
    EXPECT_EQ(h.trimmedText("DNIHUELLA"), "40000002");
    h.addIndex(work / "inhuella");
    EXPECT_EQ(h.check(), std::vector<std::string>{}); // both indexes hold every row
  }
  EXPECT_TRUE(fs::exists(work / "inhuella.ntx"));

  // A second load adds nothing.
  EXPECT_EQ(clocks::loadTemplateCounts(work).persons.size(), 2u);
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(Fingerprints, AnEmptyPersonnelFileLoadsNobodyAndBuildsNoNumberIndex) {
  persons({{"00000003", "40000003", "S", true}});
  const testsupport::HideDeleted hide(true);
  const clocks::TemplateLoad load = clocks::loadTemplateCounts(work);
  EXPECT_TRUE(load.persons.empty());
  // The deleted record still counts among the 1 Usuarios, though nobody is listed.
  EXPECT_EQ(clocks::personFooter(load), "   1 Usuarios    0   0");
  EXPECT_TRUE(stored().empty());
  // With nobody to list, the load leaves before it builds the index or adds a row.
  EXPECT_FALSE(fs::exists(work / "inhuella.ntx"));
}

TEST_F(Fingerprints, AHeldTemplateTableStopsTheLoadBeforeAnythingIsWritten) {
  persons({{"00000001", "40000001"}});
  // Held by this same process, which is enough for the load to meet a table in use.
  const dbf::Table held = dbf::Table::open(work / "hphuella.dbf", dbf::exclusive());
  try {
    clocks::loadTemplateCounts(work);
    FAIL() << "the load went on";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::InUse);
  }
}

TEST(FingerprintTexts, ColumnsAndFooters) {
  EXPECT_EQ(clocks::rightAligned(7, 4), "   7");
  // The width is a minimum: a number that is too long is shown whole and not cut.
  EXPECT_EQ(clocks::rightAligned(12345, 4), "12345");
  EXPECT_EQ(clocks::activeColumn("S"), "Ok");
  EXPECT_EQ(clocks::activeColumn("N"), "xx");
  // A blank mark counts as not active, since S alone gives Ok.
  EXPECT_EQ(clocks::activeColumn(""), "xx");
  EXPECT_EQ(clocks::clockEnabledColumn(true), "OK");
  EXPECT_EQ(clocks::clockEnabledColumn(false), "xx");
  EXPECT_EQ(clocks::clockFooter(3, 12), "   3 Usrs   12");
  EXPECT_EQ(clocks::connectedLabel(2), "Equipo 2 :  Conectado ............ ");
}

TEST(FingerprintTexts, PersonNumbersAndEnrolNumbers) {
  // A person number is one to eight digits with blanks allowed around them, so nine digits, a
  // sign, a letter or an inner blank give none. The enrol number is the same number without
  // leading zeros. Zero is a person number but no enrol number.
  const struct {
    const char* text;
    std::optional<long long> number;
    std::optional<std::string> enrol;
  } cases[] = {
      {"00000007", 7, "7"},  {"7", 7, "7"},  {" 12 ", 12, "12"}, {"12345678", 12345678, "12345678"},
      {"123456789", {}, {}}, {"7A", {}, {}}, {"", {}, {}},       {"   ", {}, {}},
      {"00000000", 0, {}},   {"-7", {}, {}}, {"1 2", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(clocks::personNumber(c.text), c.number);
    EXPECT_EQ(clocks::enrolNumber(c.text), c.enrol);
  }
}

TEST(FingerprintTexts, BothListsFindEachOtherBySameNumberAndDni) {
  std::vector<clocks::PersonTemplates> persons(5);
  const std::pair<const char*, const char*> people[] = {{"00000007", "40000007"},
                                                        {"00000008", "40000008"},
                                                        {"00000009", ""},
                                                        {"0000007A", "40000070"},
                                                        {"00000010", "40000010"}};
  for (std::size_t i = 0; i < persons.size(); ++i) {
    persons[i].code = people[i].first;
    persons[i].dni = people[i].second;
    // Starts as true so that the test shows matchLists clearing old marks as well as setting new
    // ones.
    persons[i].found = true; // set again by the match
  }
  std::vector<clocks::ClockTemplateUser> users = {
      {"7", "40000007"},         // same number and DNI
      {"8", "40000099"},         // another DNI
      {"9", ""},                 // blank on both sides: no match
      {"7A", "40000070"},        // an id with letters names nobody
      {"000000010", "40000010"}, // nine digits name nobody
      {"11", "40000011"},        // nobody of that number
  };
  // Both number and DNI must agree. 00000007 and 7 are the same number with the same DNI, so both
  // entries are marked. 00000010 and 000000010 would be equal as numbers, but the nine-digit id is
  // not accepted as a person number, so neither is marked.
  clocks::matchLists(persons, users);
  std::vector<bool> personFound, userFound;
  for (const auto& p : persons) personFound.push_back(p.found);
  for (const auto& u : users) userFound.push_back(u.found);
  EXPECT_EQ(personFound, (std::vector<bool>{true, false, false, false, false}));
  EXPECT_EQ(userFound, (std::vector<bool>{true, false, false, false, false, false}));
}

TEST(FingerprintTexts, TemplatesAreStoredOnlyWhole) {
  EXPECT_TRUE(clocks::storableTemplate("TVNTUzIxAAAD+/4ECAUHCc7QAAAb+2kBAAAAg/Mb9f0="));
  EXPECT_TRUE(clocks::storableTemplate("ñandú"));
  // The literal is split because a hex escape takes in all the hex digits that follow it, and C
  // and D are such digits. The byte 0x1A ends the text of a dBASE III memo, so a template with one
  // inside would not come back whole.
  EXPECT_FALSE(clocks::storableTemplate(std::string("AB\x1A"
                                                    "CD")));
  // The length is given because a string built from the bare literal would end at the zero byte.
  EXPECT_FALSE(clocks::storableTemplate(std::string("AB\0CD", 5)));
  // The accented letters above can be stored and these characters cannot. The bytes after them are
  // not valid UTF-8 at all.
  EXPECT_FALSE(clocks::storableTemplate("漢字"));
  EXPECT_FALSE(clocks::storableTemplate("\xff\xfe"));
}

TEST_F(Fingerprints, TheStoreFindsClockUsersByTheirWholeNumberAndKeepsWhatItCannotHold) {
  // The four codes are chosen to be near misses: a search for 7 must reach 00000007 and neither
  // 0000007A nor 00000070.
  templates("00000007", {{0, "VIEJA"}, {1, "IGUAL"}});
  templates("0000007A", {});
  templates("00000070", {});
  templates("00000008", {});
  {
    clocks::TemplateStore store(work);
    // Opening the store builds the number index if it is not there, as findUser searches by
    // number.
    EXPECT_TRUE(fs::exists(work / "inhuella.ntx"));
    for (const char* nobody : {"7A", "A7", "", "123456789", "99", "0"}) EXPECT_FALSE(store.findUser(nobody)) << nobody;

    ASSERT_TRUE(store.findUser("7"));
    using Outcome = clocks::TemplateStore::Outcome;
    // Writes go to the row that the last successful findUser settled on. Only a new text that can
    // be stored is written. The same text is left alone, an empty one does not erase what is
    // there, and one with the byte 0x1A is refused.
    EXPECT_EQ(store.store(0, "NUEVA"), Outcome::Written);
    EXPECT_EQ(store.store(1, "IGUAL"), Outcome::Unchanged);
    EXPECT_EQ(store.store(2, ""), Outcome::Empty);
    EXPECT_EQ(store.store(3, std::string("RO\x1A"
                                         "TA")),
              Outcome::Refused);
    ASSERT_TRUE(store.findUser("00000008"));
    EXPECT_EQ(store.store(9, "NUEVE"), Outcome::Written);
    store.close();
  }
  const auto rows = stored();
  {
    dbf::Table h = dbf::Table::open(work / "hphuella.dbf", dbf::shared());
    h.setIndexes({work / "inhuella"});
    // The index must still agree with the table after the memos were changed.
    EXPECT_EQ(h.check(), std::vector<std::string>{});
  }
  EXPECT_EQ(rows.at("00000007"), (std::vector<std::string>{"NUEVA", "IGUAL", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(rows.at("00000008")[9], "NUEVE");
  EXPECT_EQ(rows.at("0000007A"), std::vector<std::string>(10));
  EXPECT_EQ(rows.at("00000070"), std::vector<std::string>(10));

  // Read back by code for a transfer.
  clocks::TemplateReader reader(work);
  const auto seven = reader.templates("00000007");
  ASSERT_TRUE(seven);
  EXPECT_EQ((*seven)[0], "NUEVA");
  EXPECT_EQ((*seven)[2], "");
  // Seven zeros are the beginning of the codes stored above. The reader must want the whole code
  // and not settle for a row that merely begins that way.
  EXPECT_FALSE(reader.templates("0000000"));
  EXPECT_FALSE(reader.templates("00000099"));
}

TEST_F(Fingerprints, TheClockListIsExportedWithTheNamesOfWholeDnis) {
  // The second DNI is the beginning of the first, and the third is blank. A name may be found by
  // an equal DNI alone, not by a shared beginning or by two blanks.
  persons({{"00000001", "40000001"}, {"00000002", "4000"}, {"00000003", ""}});
  clocks::writeClockList(work, {{"1", "40000001", "  2"},
                                {"2", "400", "  0"},
                                {"3", "", "  1"},
                                {"4", "99999999", " 10"},
                                {"5", "4000", "  0"}});
  // The list is written twice. Five rows at the end show that the second call replaced the table
  // and did not add to it.
  clocks::writeClockList(work, {{"1", "40000001", "  2"},
                                {"2", "400", "  0"},
                                {"3", "", "  1"},
                                {"4", "99999999", " 10"},
                                {"5", "4000", "  0"}}); // made anew
  const dbf::TableHeader header = dbf::Table::readHeader(work / "listadopersonal.dbf");
  ASSERT_EQ(header.fields.size(), 4u);
  std::vector<std::string> fields;
  for (const auto& f : header.fields)
    fields.push_back(f.name + " " + static_cast<char>(f.type) + std::to_string(f.width));
  EXPECT_EQ(fields, (std::vector<std::string>{"CODPERSON C8", "DNIPERSON C9", "NOMPERSON C50", "NROHUELLAS C3"}));
  dbf::Table t = dbf::Table::open(work / "listadopersonal.dbf", dbf::shared());
  std::vector<std::string> rows;
  // The template count is read untrimmed because its right alignment is part of what is stored.
  for (t.goTop(); !t.eof(); t.skip())
    rows.push_back(t.trimmedText("codperson") + "|" + t.trimmedText("dniperson") + "|" + t.trimmedText("nomperson") +
                   "|" + t.text("nrohuellas"));
  // Clock user 2 has DNI 400, which only begins like 4000 and 40000001, so the name stays empty.
  // User 5 has exactly 4000 and gets the name of person 00000002.
  EXPECT_EQ(rows, (std::vector<std::string>{"1|40000001|PERSONA 00000001|  2", "2|400||  0", "3|||  1",
                                            "4|99999999|| 10", "5|4000|PERSONA 00000002|  0"}));
}

} // namespace
