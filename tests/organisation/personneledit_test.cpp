/*
 * Checks how personnel records are saved, loaded and offered in combos, and how a person's photo
 * is filed, using tables and folders made for the test in a temporary directory. Record tests send
 * a map of control names to text through addPerson or updatePerson, then read personal.dbf
 * directly as well as through loadPersonValues, so an error made the same way in saving and
 * loading still shows. Combo tests follow a code from its table to a list item and back. Photo
 * tests need no tables and compare file contents before and after storePersonPhoto.
 */
#include "organisation/personneledit.h"

#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/other_station.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using organisation::ComboKind;
using organisation::PersonnelValues;
using organisation::PersonSave;

namespace {

class PersonnelEdit : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // onRecord tests deleted() for itself, so its result does not rest on this setting.
  testsupport::HideDeleted hide{true};

  void SetUp() override {
    // The tables start without records, which is what lets tests compare recCount() with exact
    // numbers such as 0 or 2.
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
  }

  // Opens the file anew on each call, so a check made after a save reads what that save left
  // there.
  dbf::Table personal() { return dbf::Table::open(dir / "personal.dbf", dbf::shared("personal")); }

  // The record of the code, read straight from the file.
  template <typename F> void onRecord(const std::string& code, F check) {
    dbf::Table t = personal();
    // Goes through the records from the top and hands the first undeleted match to check; the
    // return then ends the search.
    for (t.goTop(); !t.eof(); t.skip())
      if (t.trimmedText("CODPERSON") == code && !t.deleted()) return check(t);
    // Without this a missing record would leave the check's expectations unrun and the test green.
    // The failure is not fatal, so the caller carries on after it.
    ADD_FAILURE() << "no record " << code;
  }

  // Appends one code with its name. The table is opened exclusively and closed on return, so calls
  // can follow one another and the code under test can open it afterwards.
  void addCode(const std::string& file, const std::string& field, const std::string& code, const std::string& name,
               const std::string& nameField) {
    dbf::Table t = dbf::Table::open(dir / (file + ".dbf"), dbf::exclusive());
    t.append();
    t.setText(field, code);
    t.setText(nameField, name);
  }

  // Fixed dates keep the tests independent of the day they run. The code is left empty, which the
  // NoCode check relies on.
  PersonnelValues fresh() { return organisation::newPersonValues("20260115", "19960813"); }
};

// A control's value as the operator leaves it, the field it lands in, and
// the stored text and read-back value expected.
struct FieldCase {
  const char* control;
  std::string typed;
  const char* field;
  std::string stored; // the field's text as the file holds it, or "" for a logical/number/date/memo checked apart
  // Differs from typed where the save completes a value: "123" comes back as "00000123", and an
  // empty oModalidad as "00001".
  std::string readBack;
};

TEST_F(PersonnelEdit, TheThirtyFiveFieldsRoundTripThroughAnAddAndAnEdit) {
  ASSERT_EQ(organisation::personnelFieldMap().size(), 35u);
  std::set<std::string_view> fields;
  // The size alone would still be 35 if one field were mapped twice and another forgotten; the set
  // counts distinct names.
  for (const auto& f : organisation::personnelFieldMap()) fields.insert(f.field);
  EXPECT_EQ(fields.size(), 35u);

  // Over 1300 characters, with line breaks and accented letters in the middle, so a memo cut short
  // or altered in its breaks or accents no longer compares equal.
  const std::string memo = std::string(700, 'a') + "\r\nSegunda línea con ñandú y acción\r\n" + std::string(600, 'z');
  // An empty stored text skips the comparison in the loop below, while one made of blanks does
  // not: ESTADO must hold two spaces, but DNIPERSON is left to the isBlank check.
  const std::vector<FieldCase> cases = {
      {"oCodigo", "123", "CODPERSON", "00000123", "00000123"},
      {"oNombre", "PEÑA ÁLVAREZ JOSÉ", "NOMPERSON", "PEÑA ÁLVAREZ JOSÉ", "PEÑA ÁLVAREZ JOSÉ"},
      {"oDireccion", std::string(60, 'D'), "DIRPERSON", std::string(60, 'D'), std::string(60, 'D')},
      {"oDNI", "", "DNIPERSON", "", ""},
      {"oClavereloj", "123456", "CLAVERELOJ", "123456", "123456"},
      {"ofotocheck", "00001234", "FOTOCHECK", "00001234", "00001234"},
      {"oRfid", "9999999999", "RFNUMERO", "9999999999", "9999999999"},
      {"oMemo1", memo, "ADIPERSON", "", memo},
      {"oRuc", "20123456789", "RUCPERSON", "20123456789", "20123456789"},
      {"olibmilitar", "lm-16 caracteres", "LMVEN", "lm-16 caracteres", "lm-16 caracteres"},
      {"oFechanac", "19960813", "FECHANAC", "", "19960813"},
      {"oTele1", "01-555-1234", "TELEFONO1", "01-555-1234", "01-555-1234"},
      {"oTele2", "", "TELEFONO2", "", ""},
      {"oCelular", "999888777666", "FAX", "999888777666", "999888777666"},
      {"oEstadoCivil", "", "ESTADO", "  ", ""},
      {"oSexo", "", "SEXO", "", ""},
      {"oReferencias", "Tía María", "REFERENCIA", "Tía María", "Tía María"},
      {"oDirReferencial", std::string(50, 'r'), "DIRREFER", std::string(50, 'r'), std::string(50, 'r')},
      {"oFamiliar", "Padre", "DIRPADRE", "Padre", "Padre"},
      {"oMail", "a@b.pe", "MAIL", "a@b.pe", "a@b.pe"},
      {"oConyuque", "", "CONTUGUE", "", ""},
      {"oSueldo", "2500", "SUELDO", "", "2500"},
      {"oModalidad", "", "MODALIDAD", "00001", "00001"},
      {"oActivo", "S", "ACTIVO", "S", "S"},
      {"oCusspp", std::string(14, 'c'), "CUSSPP", std::string(14, 'c'), std::string(14, 'c')},
      {"oAutogen", std::string(16, 'g'), "AUTOGENERA", std::string(16, 'g'), std::string(16, 'g')},
      {"oEmpresa", "", "GPEMPRESA", "     ", ""},
      {"oHorario", "", "HORARIO", "  ", ""},
      {"oGrupo", "", "GPGRUPO", "     ", ""},
      {"oOpcion", "", "GPOPCIONAL", "     ", ""},
      {"oPuesto", "Cajero", "CARGPERSON", "Cajero", "Cajero"},
      {"oSupervisor", std::string(20, 's'), "SUPERVISOR", std::string(20, 's'), std::string(20, 's')},
      {"oFechaingreso", "20260115", "FECHAING", "", "20260115"},
      {"oFecharetiro", "", "FECHARET", "", ""},
      {"oTipoTrabajador", "", "TIPOTRAB", " ", ""},
  };
  // The loops visit just the rows present, so a case dropped from the list would otherwise go
  // unnoticed.
  ASSERT_EQ(cases.size(), 35u);
  PersonnelValues values = fresh();
  // Replaces the defaults from fresh() too. oModalidad is emptied here and still stored as
  // "00001", so that default has to come from the save itself.
  for (const auto& c : cases) values[c.control] = c.typed;

  ASSERT_EQ(organisation::addPerson(dir.path(), values), PersonSave::Saved);
  onRecord("00000123", [&](const dbf::Table& t) {
    for (const auto& c : cases) {
      if (!c.stored.empty()) {
        // The text read from the file keeps its padding, so only as many characters as the
        // expected value has are compared: the first six for "Cajero".
        EXPECT_EQ(t.text(c.field).substr(0, c.stored.size()), c.stored) << c.field;
      }
    }
    EXPECT_TRUE(t.isBlank("DNIPERSON"));
    // An unset oSexo reads as false here but loads as "", so loading does not turn a choice not
    // made into one.
    EXPECT_FALSE(t.logical("SEXO"));
    EXPECT_EQ(t.number("SUELDO"), 2500);
    EXPECT_TRUE(t.date("FECHARET").empty());
    EXPECT_EQ(t.memo("ADIPERSON"), memo);
  });
  auto loaded = organisation::loadPersonValues(dir.path(), "00000123");
  ASSERT_TRUE(loaded);
  for (const auto& c : cases) EXPECT_EQ((*loaded)[c.control], c.readBack) << c.control;

  // An edit sets what the add left empty; the code stays the record's.
  PersonnelValues edited = *loaded;
  // The record to change is named by the argument of updatePerson. This other code must be
  // ignored, and onRecord still finds the person under 00000123.
  edited["oCodigo"] = "99999999";
  edited["oEstadoCivil"] = "VI";
  edited["oSexo"] = "M";
  edited["oTipoTrabajador"] = "O";
  edited["oActivo"] = "N";
  edited["oFecharetiro"] = "20260201";
  ASSERT_EQ(organisation::updatePerson(dir.path(), "00000123", edited), PersonSave::Saved);
  onRecord("00000123", [&](const dbf::Table& t) {
    EXPECT_EQ(t.text("ESTADO"), "VI");
    EXPECT_TRUE(t.logical("SEXO"));
    EXPECT_EQ(t.text("TIPOTRAB"), "O");
    EXPECT_EQ(t.text("ACTIVO"), "N");
    EXPECT_EQ(t.date("FECHARET").dtos(), "20260201");
    // The memo went back unchanged among the edited values and must come through a save that
    // alters other fields.
    EXPECT_EQ(t.memo("ADIPERSON"), memo);
  });
  loaded = organisation::loadPersonValues(dir.path(), "00000123");
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)["oFecharetiro"], "20260201") << "a stored retirement date is kept for the next edit";
  EXPECT_EQ((*loaded)["oEstadoCivil"], "VI");
  EXPECT_EQ((*loaded)["oSexo"], "M");

  // Cleared: the box unticked stores the empty date.
  (*loaded)["oFecharetiro"] = "";
  ASSERT_EQ(organisation::updatePerson(dir.path(), "00000123", *loaded), PersonSave::Saved);
  onRecord("00000123", [](const dbf::Table& t) { EXPECT_TRUE(t.date("FECHARET").empty()); });
}

TEST_F(PersonnelEdit, InputsAcceptNoMoreThanTheirFieldsKeep) {
  dbf::Table t = personal();
  for (const auto& f : organisation::personnelFieldMap()) {
    // A field without a picture sets no limit on typing that could be compared with its width.
    if (f.picture.empty()) continue;
    const int width = t.field(f.field).width;
    EXPECT_LE(static_cast<int>(f.picture.size()), width) << f.field;
  }
  // The salary takes a point and cents, so that cents typed are seen at the
  // save rather than read as more whole digits.
  EXPECT_EQ(organisation::personnelField("SUELDO").picture, "999999.99");
}

TEST_F(PersonnelEdit, CodesAreZeroPaddedAndCheckedWhole) {
  // Blanks around a code are dropped before zeros are added. A blank entry stays empty instead of
  // becoming "00000000", which would pass for a real code.
  const std::vector<std::pair<std::string, std::string>> codes = {
      {"123", "00000123"}, {" 7 ", "00000007"}, {"12345678", "12345678"}, {"", ""}, {"   ", ""}};
  for (const auto& [typed, padded] : codes) EXPECT_EQ(organisation::normalisePersonCode(typed), padded) << typed;

  PersonnelValues first = fresh();
  first["oCodigo"] = "123";
  ASSERT_EQ(organisation::addPerson(dir.path(), first), PersonSave::Saved);
  // addPerson writes the padded code back into the caller's values, so the caller can go on with
  // the code as filed.
  EXPECT_EQ(first["oCodigo"], "00000123");

  EXPECT_TRUE(organisation::personCodeRegistered(dir.path(), "123"));
  EXPECT_TRUE(organisation::personCodeRegistered(dir.path(), "00000123"));
  // Padded, this is 00000012, which is not on file. Unpadded, it is the beginning of 00000123, so
  // a lookup content with a matching start would wrongly report it.
  EXPECT_FALSE(organisation::personCodeRegistered(dir.path(), "0000012"));
  EXPECT_FALSE(organisation::personCodeRegistered(dir.path(), "00001234"));

  PersonnelValues again = fresh();
  again["oCodigo"] = "00123";
  // "00123" pads to the same 00000123, so differently typed forms of one code count as a
  // duplicate.
  EXPECT_EQ(organisation::addPerson(dir.path(), again), PersonSave::Registered);
  PersonnelValues none = fresh();
  EXPECT_EQ(organisation::addPerson(dir.path(), none), PersonSave::NoCode);
  PersonnelValues longer = fresh();
  longer["oCodigo"] = "1234";
  EXPECT_EQ(organisation::addPerson(dir.path(), longer), PersonSave::Saved);
  // Just 123 and 1234 were added; the Registered and NoCode attempts must not leave an appended
  // record behind.
  EXPECT_EQ(personal().recCount(), 2u);
}

TEST_F(PersonnelEdit, AnEditOfARecordNoLongerOnFileWritesNothing) {
  EXPECT_EQ(organisation::updatePerson(dir.path(), "00000001", fresh()), PersonSave::NotFound);
  EXPECT_FALSE(organisation::loadPersonValues(dir.path(), "00000001"));
  // An update that finds no record must not fall back to appending one.
  EXPECT_EQ(personal().recCount(), 0u);
}

TEST_F(PersonnelEdit, APersonnelFileHeldElsewhereStopsTheAddBeforeAnyWrite) {
  const testsupport::TableHeldElsewhere other(dir / "personal.dbf");
  // If the hold had not succeeded, the add would go through and the failure would point at the
  // wrong place.
  ASSERT_TRUE(other.held());
  PersonnelValues values = fresh();
  values["oCodigo"] = "5";
  // A table in use is reported by an exception and not by a PersonSave value. FAIL records its
  // failure and returns, so the catch below does not swallow it.
  try {
    organisation::addPerson(dir.path(), values);
    FAIL() << "the add went through";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::InUse);
  }
}

TEST_F(PersonnelEdit, CombosListTheTablesAndKeepCodesTheyNoLongerHold) {
  // Entered in descending order, so the expected lists show that items come in code order and not
  // in file order.
  addCode("gpempres", "GPEMPRESA", "00002", "COMERCIAL SAN JOSÉ DE LOS ANDES SAC", "GPRAZONSOC");
  addCode("gpempres", "GPEMPRESA", "00001", "ALFA", "GPRAZONSOC");
  {
    // The inner block closes the exclusively opened table before comboItems has to read it.
    dbf::Table h = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
    for (const auto& [code, type] : std::vector<std::pair<std::string, std::string>>{{"B2", "V"}, {"A1", "N"}}) {
      h.append();
      h.setText("CODHORARIO", code);
      h.setText("INGRESO1", "08:00");
      h.setText("THORARIO", type);
      h.setText("DESCANSO", "DO_");
    }
  }
  auto companies = organisation::comboItems(dir.path(), ComboKind::Company);
  ASSERT_EQ(companies.size(), 3u);
  EXPECT_EQ(companies[0], "No Definido");
  EXPECT_EQ(companies[1], "ALFA" + std::string(21, ' ') + "   00001");
  // The name is cut to 25 characters, É counting as one, then come three blanks and the code.
  // "ALFA" is filled up to the same 25, which keeps the codes aligned.
  EXPECT_EQ(companies[2], "COMERCIAL SAN JOSÉ DE LOS   00002");
  EXPECT_EQ(organisation::findComboItem(companies, "00002", ComboKind::Company), 2);
  EXPECT_EQ(organisation::comboItemCode(companies[2], ComboKind::Company), "00002");
  EXPECT_EQ(organisation::comboItemCode(companies[0], ComboKind::Company), "");

  const auto schedules = organisation::comboItems(dir.path(), ComboKind::Schedule);
  ASSERT_EQ(schedules.size(), 3u);
  EXPECT_EQ(schedules[1], "A1      08:00   NORMAL     DO_");
  EXPECT_EQ(schedules[2], "B2      08:00   VARIADO    DO_");
  // A schedule item carries its code at the front and a company item at the end, hence the kind
  // passed to comboItemCode.
  EXPECT_EQ(organisation::comboItemCode(schedules[2], ComboKind::Schedule), "B2");

  // A code gone from its table: an item of its own, not taken for "No Definido".
  EXPECT_EQ(organisation::findComboItem(companies, "00009", ComboKind::Company), 0);
  // findComboItem answers 0 for an unknown code, the same position as "No Definido". keepComboCode
  // appends an item instead, here at position 3, after the three already listed.
  const int kept = organisation::keepComboCode(companies, "00009", ComboKind::Company);
  EXPECT_EQ(kept, 3);
  EXPECT_EQ(organisation::comboItemCode(companies[3], ComboKind::Company), "00009");
  EXPECT_EQ(organisation::keepComboCode(companies, "00001", ComboKind::Company), 1);
  // An empty code really means "No Definido", so it gets position 0 and adds nothing; the size of
  // 4 below counts just the item for 00009.
  EXPECT_EQ(organisation::keepComboCode(companies, "", ComboKind::Company), 0);
  EXPECT_EQ(companies.size(), 4u);
}

TEST_F(PersonnelEdit, AnUnknownStoredCompanyCodeSurvivesAnUnchangedSave) {
  PersonnelValues values = fresh();
  values["oCodigo"] = "1";
  values["oEmpresa"] = "00077";
  values["oHorario"] = "Z9";
  ASSERT_EQ(organisation::addPerson(dir.path(), values), PersonSave::Saved);
  auto loaded = organisation::loadPersonValues(dir.path(), "00000001");
  ASSERT_TRUE(loaded);
  auto items = organisation::comboItems(dir.path(), ComboKind::Company);
  // Follows the code through the combo as an edit would. Without the kept item the position would
  // be 0, its code "", and the save would wipe 00077.
  const int at = organisation::keepComboCode(items, (*loaded)["oEmpresa"], ComboKind::Company);
  (*loaded)["oEmpresa"] = organisation::comboItemCode(items[static_cast<std::size_t>(at)], ComboKind::Company);
  ASSERT_EQ(organisation::updatePerson(dir.path(), "00000001", *loaded), PersonSave::Saved);
  onRecord("00000001", [](const dbf::Table& t) {
    EXPECT_EQ(t.text("GPEMPRESA"), "00077");
    EXPECT_EQ(t.text("HORARIO"), "Z9");
  });
}

// The imagen folder is not made in advance: write creates it when a test puts a photo there, so a
// test can also begin without one.
class PersonnelPhoto : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  fs::path imagen() const { return dir / "imagen"; }
  static void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the code under test reads it.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // A file that does not exist reads as "", so a photo stored under a wrong name fails the
  // comparison of contents.
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(PersonnelPhoto, TheCopyComesFirstThenBothOldCodePhotosGo) {
  write(imagen() / "IMF00000007.bmp", "old bmp");
  write(imagen() / "IMF00000007.jpg", "old jpg");
  write(dir / "nueva.png", "new picture");
  // A false result means success. The DNI is trimmed for the file name, and the PNG's bytes are
  // copied as they are under a .jpg name.
  EXPECT_FALSE(organisation::storePersonPhoto(imagen(), dir / "nueva.png", "00000007", " 40123456 "));
  EXPECT_EQ(read(imagen() / "40123456.jpg"), "new picture");
  EXPECT_FALSE(fs::exists(imagen() / "IMF00000007.bmp"));
  EXPECT_FALSE(fs::exists(imagen() / "IMF00000007.jpg"));
}

TEST_F(PersonnelPhoto, APersonWithoutDniGetsTheCodeNameAndTheFolderIsMade) {
  write(dir / "foto.jpg", "jpeg bytes");
  ASSERT_FALSE(fs::exists(imagen()));
  EXPECT_FALSE(organisation::storePersonPhoto(imagen(), dir / "foto.jpg", "00000007", "   "));
  EXPECT_EQ(read(imagen() / "IMF00000007.jpg"), "jpeg bytes");
  // A DNI of blanks trims to nothing, and used as a name it would give ".jpg".
  EXPECT_FALSE(fs::exists(imagen() / ".jpg"));
}

TEST_F(PersonnelPhoto, ThePictureChosenFromItsOwnPlaceStaysWhole) {
  write(imagen() / "40123456.jpg", "the photo");
  // Source and target are the same file here, so opening the target for writing first would empty
  // the picture before it was read.
  EXPECT_FALSE(organisation::storePersonPhoto(imagen(), imagen() / "40123456.jpg", "00000007", "40123456"));
  EXPECT_EQ(read(imagen() / "40123456.jpg"), "the photo");
}

TEST_F(PersonnelPhoto, AFailedCopyKeepsTheOldPhoto) {
  write(imagen() / "IMF00000007.bmp", "old bmp");
  write(dir / "nueva.jpg", "new picture");
  // A picture gone before it could be read fails on any account; a
  // read-only folder only where the account is not the superuser.
  std::vector<std::pair<fs::path, bool>> attempts = {{dir / "borrada.jpg", false}};
  if (::geteuid() != 0) attempts.emplace_back(dir / "nueva.jpg", true);
  for (const auto& [chosen, readOnly] : attempts) {
    // With read and search rights alone, files in the folder can still be looked up, but none can
    // be created or removed.
    if (readOnly) fs::permissions(imagen(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto failure = organisation::storePersonPhoto(imagen(), chosen, "00000007", "40123456");
    // Restored before the checks, so that neither the next attempt nor the removal of the
    // temporary directory meets a locked folder.
    fs::permissions(imagen(), fs::perms::owner_all);
    EXPECT_TRUE(failure) << chosen;
    // The old photo may go only once the new one is in place; after a failed copy it is the one
    // picture the person has.
    EXPECT_EQ(read(imagen() / "IMF00000007.bmp"), "old bmp");
    EXPECT_FALSE(fs::exists(imagen() / "40123456.jpg"));
  }
}

} // namespace
