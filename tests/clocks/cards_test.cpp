/*
 * Exercises the card numbers of the personnel table from two sides. The fixture tests fill a real
 * personal.dbf in a temporary directory, load the persons from it, write a card through CardStore
 * and read the table back directly to see what changed. The remaining tests need no table: they
 * pin down when two card texts are the same number, which texts are valid, and which cards are
 * large enough to be transferred.
 */
#include "clocks/cards.h"

#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

using clocks::CardPerson;

namespace {

// Gives each test a fresh personal.dbf of four records, appended out of code order: an active
// person, an inactive one without a card, one without a code and a deleted one. The expected lists
// in the tests depend on these rows and on their order.
class Cards : public testing::Test {
protected:
  testsupport::TempDir dir;
  fs::path work = dir.path();

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
    // Opened for this process alone and closed when SetUp returns. While such a handle is open,
    // the loader and the store fail with InUse.
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    const struct {
      const char* code;
      const char* card;
      const char* activo;
      bool deleted;
    } rows[] = {{"00000020", "45678", "S", false},
                {"00000007", "", "N", false},
                {"", "99", "S", false},
                {"00000009", "1234567", "S", true}};
    for (const auto& r : rows) {
      p.append();
      p.setText("CODPERSON", r.code);
      p.setText("NOMPERSON", std::string("PERSONA ") + r.code);
      p.setText("DNIPERSON", "40123456");
      p.setText("FOTOCHECK", "F-1");
      p.setText("RFNUMERO", r.card);
      p.setText("GPEMPRESA", "00001");
      p.setText("GPGRUPO", "00002");
      p.setText("ACTIVO", r.activo);
      p.setText("DIRPERSON", "CALLE 1");
      if (r.deleted) p.deleteRecord();
    }
  }

  // Reads one field of all the records in the order they were appended. The deleted record is
  // included because hiding is switched off for as long as the local object lives, so the result
  // has four entries.
  std::vector<std::string> stored(const char* field) const {
    const testsupport::HideDeleted every{false};
    std::vector<std::string> out;
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::shared());
    for (p.goTop(); !p.eof(); p.skip()) out.push_back(p.trimmedText(field));
    return out;
  }
};

// Builds persons that have nothing but a card. Their position in the list is what cardHolder is
// expected to return.
std::vector<CardPerson> holding(const std::vector<std::string>& cards) {
  std::vector<CardPerson> persons;
  for (const auto& c : cards) {
    CardPerson p;
    p.card = c;
    persons.push_back(p);
  }
  return persons;
}

} // namespace

TEST_F(Cards, TheListHoldsEveryCodedPersonInCodeOrderActiveOrNot) {
  // The deleted person 00000009 shows up only while deleted records are not hidden. The record
  // without a code is left out both times, and the last person is 00000020 in both runs.
  for (const bool hide : {true, false}) {
    const testsupport::HideDeleted switchState{hide};
    const auto persons = clocks::loadCardPersons(work);
    std::vector<std::string> codes;
    for (const auto& p : persons) codes.push_back(p.code);
    EXPECT_EQ(codes, hide ? (std::vector<std::string>{"00000007", "00000020"})
                          : (std::vector<std::string>{"00000007", "00000009", "00000020"}));
    const CardPerson& p = persons.back();
    EXPECT_EQ(p.key, "00000020");
    EXPECT_EQ(p.name, "PERSONA 00000020");
    EXPECT_EQ(p.dni, "40123456");
    EXPECT_EQ(p.badge, "F-1");
    EXPECT_EQ(p.card, "45678");
    EXPECT_EQ(p.company, "00001");
    EXPECT_EQ(p.group, "00002");
    EXPECT_EQ(p.activo, "S");
    EXPECT_EQ(persons.front().activo, "N");
  }
}

TEST_F(Cards, AStoredCardChangesTheCardFieldOfThatPersonAlone) {
  const testsupport::HideDeleted switchState{true};
  const auto persons = clocks::loadCardPersons(work);
  clocks::CardStore store(work);
  ASSERT_TRUE(store.find(persons.back()));
  // The card goes to the record that the preceding find settled on. Its two leading zeros must
  // survive, so it is kept as text and not as a number.
  store.storeCard(" 00987654321098 ");
  CardPerson gone;
  gone.key = "00000099";
  EXPECT_FALSE(store.find(gone));
  // Closed here because stored() opens the same table next, while the store object itself lives
  // until the end of the test.
  store.close();
  EXPECT_EQ(stored("RFNUMERO"), (std::vector<std::string>{"00987654321098", "", "99", "1234567"}));
  EXPECT_EQ(stored("DIRPERSON"), std::vector<std::string>(4, "CALLE 1"));
  EXPECT_EQ(stored("FOTOCHECK"), std::vector<std::string>(4, "F-1"));
}

TEST_F(Cards, APersonnelFileHeldElsewhereIsMetBeforeAnythingIsWritten) {
  const dbf::Table held = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
  try {
    // The constructor itself must throw, before a person is looked for or a card is written.
    clocks::CardStore store(work);
    FAIL() << "the store opened a table another station holds";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::InUse);
  }
  try {
    clocks::loadCardPersons(work);
    FAIL() << "the list read a table another station holds";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::InUse);
  }
}

TEST(CardNumbers, ADuplicateIsTheSameNumberHeldByAnotherPerson) {
  // Cards compare without surrounding blanks and leading zeros, and the person at index current is
  // passed over. So 0045678 asked for by person 5 gives holder 0, while 45678 asked for by person
  // 0 gives none. A card of zeros is still a number: 000 matches the 0 at index 4, not the empty
  // card at index 1.
  const auto persons = holding({"45678", "", "0000123", " 77 ", "0", "12AB"});
  const struct {
    const char* card;
    std::size_t current;
    std::optional<std::size_t> holder;
  } cases[] = {
      {"456", 5, std::nullopt},    // a beginning of 45678 is another card
      {"456789", 5, std::nullopt}, // and so is a longer one
      {"45678", 5, 0},
      {"0045678", 5, 0}, // leading zeros make no other card
      {"123", 0, 2},
      {" 77", 0, 3},
      {"45678", 0, std::nullopt}, // the person's own card
      {"", 0, std::nullopt},      // an empty card is nobody's
      {"   ", 0, std::nullopt},
      {"000", 0, 4},
      {"12AB", 0, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clocks::cardHolder(persons, c.current, c.card), c.holder) << '"' << c.card << '"';
}

TEST(CardNumbers, CardsComeWholeUpToFourteenDigits) {
  EXPECT_EQ(clocks::cardText(9876543210), "9876543210");
  EXPECT_EQ(clocks::cardText(99999999999999), "99999999999999");
  // Fifteen digits give no text at all rather than a shortened one.
  EXPECT_EQ(clocks::cardText(100000000000000), std::nullopt);
  EXPECT_EQ(clocks::cardText(-5), std::nullopt);
  // An empty or blank card is valid and means no card. Blanks around the digits are accepted,
  // blanks between them are not.
  for (const char* good : {"", "  ", "1", " 99999999999999 ", "0004567"}) EXPECT_TRUE(clocks::validCard(good)) << good;
  for (const char* bad : {"999999999999999", "12 34", "12A", "-5", "1.5"}) EXPECT_FALSE(clocks::validCard(bad)) << bad;
}

TEST(CardNumbers, OnlyCardsAboveOneHundredThousandAreTransferred) {
  // The limit itself is not sent: 100000 stays and 100001 goes. The value is read from the leading
  // digits, so 1234567X counts as 1234567 and is sent, whereas X1234567 counts as 0.
  const struct {
    const char* card;
    long long value;
    bool sent;
  } cases[] = {{"100000", 100000, false},
               {"100001", 100001, true},
               {"", 0, false},
               {"  0100001", 100001, true},
               {"99999", 99999, false},
               {"1234567X", 1234567, true},
               {"X1234567", 0, false},
               {"99999999999999", 99999999999999, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(clocks::cardValue(c.card), c.value) << c.card;
    EXPECT_EQ(clocks::transfersCard(c.card), c.sent) << c.card;
  }
}
