/*
 * Checks how users read from a clock are set against the persons of the system. clockRows looks up
 * each clock user by number and DNI and marks the person found; compare then pairs by number
 * alone, gives each person a clock user where one answers, and appends the clock users left over.
 * listingCells turns a row into the six printed texts.
 */
#include "clocks/usercheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using clocks::ClockRow;
using clocks::ClockUser;
using clocks::SystemRow;

namespace {

SystemRow person(const char* code, const char* dni, const char* state = "Habilitado") {
  SystemRow r;
  r.code = code;
  r.dni = dni;
  r.name = std::string("PERSONA ") + code;
  r.state = state;
  return r;
}

TEST(UserCheck, PrivilegeTexts) {
  // The column is the first four characters of the text plus a dot. A privilege outside 0 to 3
  // shows its number instead of a name.
  const struct {
    int privilege;
    const char* text;
    const char* column;
  } cases[] = {{0, "Usuario ", "Usua."},
               {1, "Enrolador ", "Enro."},
               {2, "Administrador ", "Admi."},
               {3, "Supervisor ", "Supe."},
               {7, "7", "7."},
               {-1, "-1", "-1."},
               {14, "14", "14."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.privilege);
    EXPECT_EQ(clocks::FCPRIV(c.privilege), c.text);
    EXPECT_EQ(clocks::privilegeColumn(c.privilege), c.column);
  }
  EXPECT_EQ(clocks::enabledColumn(true), "OK");
  EXPECT_EQ(clocks::enabledColumn(false), "xx");
}

TEST(UserCheck, NumbersMatchOnlyBetweenDigitTexts) {
  // Two texts are the same number when both, once trimmed, are digits only and agree without their
  // leading zeros. An empty text is not zero, and the 21-digit value does not fit in 64 bits, so
  // converting to such an integer would not do.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"12", "00000012", true},
      {" 12 ", "12", true},
      {"0", "000", true},
      {"12", "13", false},
      {"", "", false},
      {"   ", "0", false},
      {"", "0", false},
      {"7A", "7", false},
      {"A", "0", false},
      {"-7", "7", false},
      {"1 2", "12", false},
      {"+7", "7", false},
      {"123456789012345678901", "0123456789012345678901", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(clocks::sameNumber(c.a, c.b), c.same);
    EXPECT_EQ(clocks::sameNumber(c.b, c.a), c.same);
  }
}

TEST(UserCheck, ClockIdsNamePersonsOnlyWithOneToEightDigits) {
  // Stricter than sameNumber: 000000012 equals 12 as a number but has nine digits and is refused,
  // and 123456789 must not be cut down to match 23456789.
  const struct {
    const char* id;
    const char* code;
    bool match;
  } cases[] = {{"12", "00000012", true},
               {"00000012", "00000012", true},
               {"000000012", "00000012", false},
               {"123456789", "23456789", false},
               {"7A", "00000007", false},
               {"", "00000000", false},
               {"0", "", false},
               {"12", "xxxxx", false},
               {"007", "00000007", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.code);
    EXPECT_EQ(clocks::idMatchesCode(c.id, c.code), c.match);
  }
}

TEST(UserCheck, PersonRowsLeaveOutDeletedRecordsAndNameTheState) {
  datastore::PersonsOnFile persons;
  // The last two values are the enabled and the deleted flag. Code 00000002 goes in first yet
  // comes out second, since the rows follow the code.
  persons["00000002"] = {"00000002", "DOS", "222", "", "", "", "", false, false};
  persons["00000001"] = {"00000001", "UNO", "111", "", "", "", "", true, false};
  persons["00000003"] = {"00000003", "TRES", "333", "", "", "", "", true, true};
  const auto rows = clocks::personRows(persons);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].code, "00000001");
  EXPECT_EQ(rows[0].state, "Habilitado");
  EXPECT_EQ(rows[1].code, "00000002");
  EXPECT_EQ(rows[1].state, "Desabilitado");
  EXPECT_FALSE(rows[0].matched);
}

TEST(UserCheck, TheSystemMatchMarksTheFirstPersonWithTheNumberAndDni) {
  std::vector<SystemRow> rows = {person("00000012", "40123456"), person("00000013", "40999999"), person("00000014", ""),
                                 person("00000012", "40123456")};
  const struct {
    ClockUser user;
    bool found;
  } cases[] = {
      {{"12", "40123456", 0, true}, true},   // number and DNI
      {{"13", "40123456", 0, true}, false},  // the number with another DNI
      {{"14", "", 0, true}, false},          // a blank DNI and a blank name are no match
      {{"14", "0", 0, true}, false},         // nor is a blank DNI zero
      {{"A12", "40123456", 0, true}, false}, // an id with letters names nobody
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user.id);
    // The call also sets matched on the row it finds, so the checks after the loop see the marks
    // of all five calls together. Only the first case finds anybody.
    EXPECT_EQ(clocks::fbususersistema(rows, c.user), c.found);
  }
  EXPECT_TRUE(rows[0].matched);
  EXPECT_FALSE(rows[1].matched);
  EXPECT_FALSE(rows[2].matched);
  EXPECT_FALSE(rows[3].matched); // only the first of two
}

TEST(UserCheck, TheComparisonGivesEachPersonItsClockUserAndListsTheUnknownOnes) {
  const std::vector<SystemRow> persons = {person("00000007", "111"), person("00000012", "40123456"),
                                          person("00000020", "222", "Desabilitado")};
  // clockRows writes its marks into this copy; persons stays as built and is what compare
  // receives.
  std::vector<SystemRow> marked = persons;
  const std::vector<ClockRow> clock = clocks::clockRows(
      {{"12", "99999999", 0, true}, {"7A", "111", 2, true}, {"7", "111", 0, false}, {"300", "", 0, true}}, marked);
  EXPECT_EQ(clock[0].found, false); // 12 with another DNI
  EXPECT_EQ(clock[1].found, false);
  EXPECT_EQ(clock[2].found, true);
  EXPECT_TRUE(marked[0].matched);

  // Three persons come first, then the clock users without a person, 7A and 300: five rows. User
  // 12 failed the lookup because of the DNI, yet is paired with person 00000012 here, which puts
  // the two DNIs side by side.
  const auto rows = clocks::compare(persons, clock);
  ASSERT_EQ(rows.size(), 5u);
  // The cells are clock id, system code, clock DNI, system DNI, name and state.
  const auto cells = [](const SystemRow& r) {
    const auto c = clocks::listingCells(r);
    return std::vector<std::string>(c.begin(), c.end());
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(cells(rows[0]), (V{"7", "00000007", "111", "111", "PERSONA 00000007", "Habilitado"}));
  EXPECT_EQ(cells(rows[1]), (V{"12", "00000012", "99999999", "40123456", "PERSONA 00000012", "Habilitado"}));
  EXPECT_EQ(cells(rows[2]), (V{"xxxxx", "00000020", "No registra", "222", "PERSONA 00000020", "Desabilitado"}));
  EXPECT_EQ(cells(rows[3]), (V{"7A", "xxxxx", "111", "xxxxxxxx", "No Registrado en Sistema", "  "}));
  EXPECT_EQ(cells(rows[4]), (V{"300", "xxxxx", "", "xxxxxxxx", "No Registrado en Sistema", "  "}));
  // Red while no clock user answers to the row.
  EXPECT_EQ((std::vector<bool>{rows[0].matched, rows[1].matched, rows[2].matched, rows[3].matched, rows[4].matched}),
            (std::vector<bool>{true, true, false, true, true}));
  // Comparing again starts from the persons: nobody is added twice.
  EXPECT_EQ(clocks::compare(persons, clock).size(), rows.size());
}

TEST(UserCheck, ClockUsersOfOnePersonAreNotListedAsUnknown) {
  // "007" answers to the person of "7" through the code; it is no stranger.
  const std::vector<SystemRow> persons = {person("00000007", "111")};
  std::vector<SystemRow> marked = persons;
  // Both users have DNI 111 and number 7. The person's row keeps the id of the first.
  const auto clock = clocks::clockRows({{"7", "111", 0, true}, {"007", "111", 0, true}}, marked);
  const auto rows = clocks::compare(persons, clock);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].clockId, "7");
}

TEST(UserCheck, ThePrintedColumnsAreBlankBeforeAComparison) {
  // Before a comparison the clock cells are empty; xxxxx and No registra stand for a comparison
  // that found no user.
  const auto c = clocks::listingCells(person("00000001", "111"));
  EXPECT_EQ(c[0], "");
  EXPECT_EQ(c[2], "");
  EXPECT_EQ(c[1], "00000001");
}

TEST(UserCheck, TitlesAndCounts) {
  EXPECT_EQ(clocks::listingTitle(2, true), "REPORTE combinado de Usuarios de Reloj 2 Control deMarcacion");
  EXPECT_EQ(clocks::listingTitle(1, false), "REPORTE combinado de Usuarios de Reloj 1 Control deAsistencia");
  EXPECT_EQ(clocks::connectedText(3, false), "Conectado con Reloj 3 Asistencia");
  EXPECT_EQ(clocks::connectedText(1, true), "Conectado con Reloj 1 Marcacion");
  // The count is right-aligned in four places, and a longer number widens the text instead of
  // being cut.
  EXPECT_EQ(clocks::userCountText(5), "   5 Usrs ");
  EXPECT_EQ(clocks::userCountText(12345), "12345 Usrs ");
}

} // namespace
