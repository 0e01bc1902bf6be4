/*
 * Checks how operators are enciphered, stored, looked up, changed and removed, and how a
 * permission number is decided for a code. For the tests on the fixture, SetUp creates a new table
 * in a temporary folder, and a store object on the same folder and key works on it. Some of them
 * also open the table directly, to compare the raw columns with what the store reports. The
 * closing tests turn to the clock settings table, to a separate Perl reader and to ABREFILE.
 */
#include "dbf/table.h"
#include "shell/abrefile.h"
#include "shell/operators.h"
#include "support/hex.h"
#include "support/run.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace fs = std::filesystem;
using shell::Operator;
using shell::Operators;

namespace {

constexpr const char* kKey = "#71%";

// The C library's test, asked of the byte rather than of a signed char.
bool isLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A working folder with the shipped operators table and a few operators.
class OperatorsTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // Members are initialised in this order, so the folder exists before its path is taken. The
  // table itself appears only in SetUp, after the store object has been built.
  Operators ops{dir.path(), kKey};

  void SetUp() override { shell::createShippedOperators(dir.path(), kKey, "secreto1"); }

  // ASSERT_ returns from this helper only, so after a refused save the calling test still goes on.
  // An empty result from save means success.
  void add(const std::string& code, const std::string& password, std::array<bool, 9> permissions, char type = 'O') {
    Operator op;
    op.code = code;
    op.name = "Operador " + code;
    op.type = type;
    op.permissions = permissions;
    ASSERT_FALSE(ops.save(op, password).has_value()) << code;
  }
};

// Permission numbers count from 1 and array positions from 0: only({1, 4}) sets p[0] and p[3]. The
// index is not checked, so callers must keep to 1 to 9.
std::array<bool, 9> only(std::initializer_list<int> numbers) {
  std::array<bool, 9> p{};
  for (int n : numbers) p[static_cast<std::size_t>(n - 1)] = true;
  return p;
}

} // namespace

TEST(OperatorCipher, IsItsOwnInverseKeepsLengthAndDependsOnTheKey) {
  std::string all;
  // A std::string holds the zero byte like any other, so all 256 values go through in one call.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string once = shell::cipher(all, kKey);
  EXPECT_EQ(once.size(), all.size());
  EXPECT_EQ(shell::cipher(once, kKey), all);
  EXPECT_NE(shell::cipher(all, "otra"), once);
  // At any position every byte has its own enciphered byte: any may be stored.
  std::set<char> third;
  // The byte under test sits at index 3 behind a fixed prefix, so 256 distinct results mean that
  // no two bytes collide at that position.
  for (int b = 0; b < 256; ++b) third.insert(shell::cipher(std::string("abc") + static_cast<char>(b), kKey)[3]);
  EXPECT_EQ(third.size(), 256u);

  // Keys ignore case, ñ included, and have a fixed width: the five letters of ADMIN still give 8
  // bytes, while OPERADOR01 is cut to its first 8.
  EXPECT_EQ(shell::codeKey("admin", kKey), shell::codeKey("ADMIN", kKey));
  EXPECT_EQ(shell::codeKey("OPERADOR01", kKey), shell::codeKey("OPERADOR", kKey)); // its first 8
  EXPECT_EQ(shell::codeKey("peña", kKey), shell::codeKey("PEÑA", kKey));
  EXPECT_EQ(shell::codeKey("ADMIN", kKey).size(), 8u);
}

TEST(OperatorCipher, PasswordsAreKeptOneWay) {
  const std::string v = shell::passwordValue("clave123", kKey, "ADMIN");
  ASSERT_EQ(v.size(), 8u);
  EXPECT_THAT(v, testing::Each(testing::AnyOf(testing::Truly(isLetterOrDigit), '+', '/')));
  // The code's case does not matter. The lines below change one input at a time (last character,
  // length, code, key), and each change must alter the result.
  EXPECT_EQ(shell::passwordValue("clave123", kKey, "admin"), v);
  EXPECT_NE(shell::passwordValue("clave124", kKey, "ADMIN"), v);
  EXPECT_NE(shell::passwordValue("clave1234", kKey, "ADMIN"), v); // every character counts
  EXPECT_NE(shell::passwordValue("clave123", kKey, "OTRO"), v);
  EXPECT_NE(shell::passwordValue("clave123", "otra", "ADMIN"), v);
}

TEST(OperatorCipher, FirstPasswordsAreRandomAndEasyToReadBack) {
  std::set<std::string> seen;
  std::set<char> letters;
  for (int i = 0; i < 200; ++i) {
    const std::string p = shell::randomPassword();
    ASSERT_EQ(p.size(), 8u) << p;
    seen.insert(p);
    letters.insert(p.begin(), p.end());
  }
  // 57 characters in 8 places give about 1.1e14 passwords, and 200 of them form only 19,900 pairs,
  // so even draws practically never repeat.
  EXPECT_EQ(seen.size(), 200u);
  // None easily taken for another.
  EXPECT_THAT(letters, testing::Each(testing::Not(testing::AnyOf('I', 'l', 'O', '0', '1'))));
  EXPECT_THAT(letters, testing::Each(testing::Truly(isLetterOrDigit)));
  // The 57 are the 62 letters and digits less the five ruled out above. The limit of 50 leaves
  // room for a few that chance does not draw.
  EXPECT_GT(letters.size(), 50u); // 1,600 draws reach nearly every one of the 57
}

TEST_F(OperatorsTest, TheShippedAdministratorLogsInAndHoldsEverything) {
  const auto admin = ops.find("admin");
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->code, "ADMIN");
  EXPECT_EQ(admin->type, 'A');
  EXPECT_THAT(admin->permissions, testing::Each(true));
  EXPECT_TRUE(ops.checkPassword("ADMIN", "secreto1"));
  EXPECT_FALSE(ops.checkPassword("ADMIN", "secreto2"));
  EXPECT_FALSE(ops.checkPassword("ADMIN", "secreto"));
  EXPECT_FALSE(ops.checkPassword("NADIE", "secreto1"));
  // The password is stored one way only: neither it nor its cipher is there.
  auto t = dbf::Table::open(dir / "voperado");
  EXPECT_EQ(t.raw("CCAMP2").find("secreto"), std::string::npos);
  // The cipher undoes itself, so applying it to the column would bring back a password stored the
  // old way.
  EXPECT_NE(shell::cipher(t.raw("CCAMP2"), kKey).substr(0, 7), "secreto");
}

TEST_F(OperatorsTest, AnOldReversiblePasswordIsAcceptedOnceAndRewritten) {
  {
    // The record is written by hand in the old form. The inner scope ends the exclusive open
    // before the store works on the same table.
    auto t = dbf::Table::open(dir / "voperado", dbf::exclusive("voperador"));
    t.setIndexes({dir / "ivoperado"});
    t.append();
    t.setRaw("CCAMP1", shell::codeKey("VIEJO", kKey));
    t.setRaw("CCAMP2", shell::cipher(*shell::padded("abcdefgh", 8), kKey));
    t.setRaw("CCAMP3", shell::cipher(*shell::padded("Operador Viejo", 25), kKey));
    t.setRaw("CCAMP4", "O");
  }
  // As before: only the first 7 characters are compared.
  EXPECT_FALSE(ops.checkPassword("VIEJO", "abcdefX"));
  // "abcdefgZ" agrees with "abcdefgh" in its first 7 characters, so it passes, and the whole of
  // it, Z included, becomes the stored password.
  EXPECT_TRUE(ops.checkPassword("viejo", "abcdefgZ"));
  // Now held one way, for the password as typed that time.
  EXPECT_TRUE(ops.checkPassword("VIEJO", "abcdefgZ"));
  EXPECT_FALSE(ops.checkPassword("VIEJO", "abcdefgh"));
  auto t = dbf::Table::open(dir / "voperado");
  // No index is attached to this open, so the bottom is the last record in file order, the one
  // appended above.
  t.goBottom();
  EXPECT_EQ(t.raw("CCAMP2"), shell::passwordValue("abcdefgZ", kKey, "VIEJO"));
  EXPECT_EQ(t.raw("CCAMP5"), "H");
}

TEST_F(OperatorsTest, SavesAreCheckedAndKeepThePasswordUnlessGivenOne) {
  add("LUIS", "pass1", only({1, 4}));
  auto luis = ops.find("LUIS");
  ASSERT_TRUE(luis);
  EXPECT_EQ(luis->permissions, only({1, 4}));
  EXPECT_EQ(luis->name, "Operador LUIS");

  // A change without a password keeps the one that logs in.
  luis->name = "Luis Peña";
  luis->permissions = only({8});
  EXPECT_FALSE(ops.save(*luis, "").has_value());
  EXPECT_TRUE(ops.checkPassword("LUIS", "pass1"));
  EXPECT_EQ(ops.find("LUIS")->name, "Luis Peña");
  EXPECT_FALSE(ops.save(*luis, "nueva").has_value());
  EXPECT_TRUE(ops.checkPassword("LUIS", "nueva"));

  struct Refusal {
    Operator op;
    std::string password;
    std::string text;
  };
  // Built afresh instead of read with find, these count as additions, so "luis" collides with LUIS
  // whatever its case.
  Operator existing;
  existing.code = "luis";
  Operator blank;
  blank.code = "  ";
  Operator noPassword;
  noPassword.code = "ANA";
  const std::vector<Refusal> refused = {
      {existing, "x", "Operador Existente "},
      {blank, "x", ""}, // nothing saved, nothing said
      {noPassword, "", "Debe ingresar la clave"},
  };
  for (const auto& r : refused) {
    const auto problem = ops.save(r.op, r.password);
    ASSERT_TRUE(problem) << r.op.code;
    // Only the start is compared, because a message may run on: the one about the password
    // continues with "del operador".
    EXPECT_EQ(problem->text.substr(0, r.text.size()), r.text);
  }
  EXPECT_EQ(ops.list().size(), 2u);
}

TEST_F(OperatorsTest, SomeoneAlwaysKeepsTheRightToManageOperators) {
  auto admin = *ops.find("ADMIN");
  // Position 1 is permission 2. ADMIN is its only holder here, so both giving it up and being
  // removed are refused.
  admin.permissions[1] = false;
  const auto problem = ops.save(admin, "");
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->title, "Aviso ");
  EXPECT_TRUE(ops.remove(admin.recno).has_value());
  EXPECT_EQ(ops.list().size(), 1u);

  add("JEFE", "jefe", only({2}), 'A');
  EXPECT_FALSE(ops.save(admin, "").has_value()); // another holder exists now
  const auto jefe = *ops.find("JEFE");
  EXPECT_TRUE(ops.remove(jefe.recno).has_value()); // the last holder again
  // ADMIN must hold the permission again before JEFE can go, since at this point JEFE is the only
  // holder.
  admin.permissions[1] = true;
  EXPECT_FALSE(ops.save(admin, "").has_value());
  EXPECT_FALSE(ops.remove(jefe.recno).has_value());
  const auto left = ops.list();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].code, "ADMIN");
  // The file's own count drops too, so the record is gone and not just marked. Packing can
  // renumber records, so numbers read earlier may no longer fit.
  EXPECT_EQ(dbf::Table::open(dir / "voperado").recCount(), 1u); // packed
}

TEST_F(OperatorsTest, ThePermissionTest) {
  add("CUATRO", "x", only({4}));
  add("TODOS", "x", only({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  add("JEFA", "x", only({2}), 'A');
  add("OPERADOR", "x", only({5}));
  struct Case {
    const char* code;
    int permission;
    bool granted;
  } cases[] = {
      {"CUATRO", 4, true},   {"CUATRO", 3, false},  {"CUATRO", 10, false}, {"cuatro", 4, true},
      {"TODOS", 9, true},    {"TODOS", 10, false},  {"JEFA", 10, true},    {"JEFA", 4, false},
      {"ADMIN", 0, false},   {"ADMIN", 11, false},  {"ADMIN", -1, false},  {"NADIE", 4, false},
      {"ADMINXYZ", 1, false}, {"OPERADOR01", 5, true}, // its first 8 characters
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::FAPROBAR(c.permission, c.code, dir.path(), kKey), c.granted) << c.code << " " << c.permission;
}

TEST(ShippedTables, ClockSettingsHoldFiveUsbSlots) {
  testsupport::TempDir dir;
  shell::createShippedClockSettings(dir.path());
  for (int slot = 1; slot <= 5; ++slot) {
    const auto s = shell::readClockSlot(dir.path(), slot);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->network);
    EXPECT_EQ(s->address, "");
    EXPECT_FALSE(s->control);
  }
  EXPECT_FALSE(shell::readClockSlot(dir.path(), 6));
  {
    auto t = dbf::Table::open(dir / "user020.dat");
    t.go(2);
    // Record 2 is slot 2. "e" in I5 reads back as a network clock, and the blanks around the
    // address in I6 are dropped.
    t.setText("I5", "e");
    t.setText("I6", " 192.168.1.201 ");
    t.setLogical("I16", true);
  }
  const auto s = shell::readClockSlot(dir.path(), 2);
  EXPECT_TRUE(s->network);
  EXPECT_EQ(s->address, "192.168.1.201");
  EXPECT_TRUE(s->control);
}

TEST(ShippedTables, OpenWithAnIndependentReader) {
  testsupport::TempDir dir;
  shell::createShippedOperators(dir.path(), kKey, "x");
  shell::createShippedClockSettings(dir.path());
  const std::string script = std::string(VELMORA_TEST_DIR) + "/../dbf/interop/xbase_dump.pl";
  for (const char* file : {"voperado.dbf", "user020.dat"}) {
    const auto r = testsupport::run({"perl", script, (dir / file).string()});
    EXPECT_EQ(r.exitCode, 0) << file << ": " << r.err;
    // One shipped operator and five clock slots are the expected counts.
    EXPECT_NE(r.out.find(std::string("count ") + (std::string(file) == "voperado.dbf" ? "1" : "5")), std::string::npos)
        << r.out;
  }
}

TEST(Abrefile, OpensATableWithItsIndexesFromAFolder) {
  testsupport::TempDir dir;
  shell::createShippedOperators(dir.path(), kKey, "x");
  auto t = shell::ABREFILE("voperado", dir.path().string(), "voperador", false, {"ivoperado"});
  EXPECT_EQ(t.alias(), "voperador");
  // The expression names the alias, so the alias given on opening has to agree with it.
  EXPECT_EQ(t.indexExpression(), "voperador->cCamp1");
  EXPECT_TRUE(t.seekRaw(shell::codeKey("ADMIN", kKey)));
  EXPECT_EQ(t.mode(), dbf::OpenMode::Shared);
  // The shared open has to end before the same table can be had exclusively.
  t.close();
  auto e = shell::ABREFILE("voperado.dbf", dir.path().string(), "op", true, {});
  EXPECT_EQ(e.mode(), dbf::OpenMode::Exclusive);
  EXPECT_EQ(e.order(), 0);
}
