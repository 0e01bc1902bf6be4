/*
 * Checks the personnel table's functions: the list, reading one person, deleting, rebuilding
 * indexes, the data handed to the adjustment windows, the card's company lines, and the photo
 * shown for a person. The PersonnelFile fixture creates the tables in a temporary folder and
 * plants records through dbf::Table, so each test sets up its own people. Codes are matched whole
 * throughout, because a short code can be the beginning of a longer one. Two tests hold the table
 * from another station to show that a refused operation changes nothing. The photo tests need only
 * files on disk.
 */
#include "organisation/personnelfile.h"
#include "organisation/photos.h"

#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/other_station.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using organisation::AdjustmentHandOver;
using organisation::AdjustmentKind;
using organisation::PersonnelRow;

namespace {

// Drops the padding of stored fields. Leading blanks are kept, so a value shifted to the right
// still fails a comparison.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// One personnel record as the tests write it; the member order matters, since the tests fill it by
// position.
struct Person {
  std::string code, name, dni, fotocheck, company, group, option, schedule, tipotrab;
  bool deleted = false;
};

class PersonnelFile : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // On here, so a test that must show the switch has no influence turns it off for itself.
  testsupport::HideDeleted hide{true};

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
  }

  // The default open brings the standard indexes along, so each record is indexed as it is
  // written. The table closes on return, leaving it free for the function under test.
  void add(const Person& p) {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSON", p.code);
    t.setText("NOMPERSON", p.name);
    t.setText("DNIPERSON", p.dni);
    t.setText("FOTOCHECK", p.fotocheck);
    t.setText("GPEMPRESA", p.company);
    t.setText("GPGRUPO", p.group);
    t.setText("GPOPCIONAL", p.option);
    t.setText("HORARIO", p.schedule);
    t.setText("TIPOTRAB", p.tipotrab);
    if (p.deleted) t.deleteRecord();
  }

  // For tests that need only a code, a name and a document number; the other texts stay blank.
  void add(const std::string& code, const std::string& name, const std::string& dni) {
    add(Person{code, name, dni, "", "", "", "", "", "", false});
  }

  void punch(const std::string& code, const std::string& control, const std::string& access) {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSONA", code);
    t.setDate("FECHA", *dbf::Date::fromYmd(2026, 2, 10));
    t.setText("HORA", "08:00:00");
    t.setText("CONTROL", control);
    t.setText("ACCESO", access);
  }

  // The tax number and address are fixed, and the card test compares against these same values.
  void company(const std::string& code, const std::string& name) {
    dbf::Table t = dbf::Table::open(dir / "gpempres.dbf", dbf::exclusive());
    t.append();
    t.setText("GPEMPRESA", code);
    t.setText("GPRAZONSOC", name);
    t.setText("GPERUC", "20123456789");
    t.setText("GPDIRECCIO", "AV. LOS OLIVOS 100");
  }

  void group(const std::string& code, const std::string& name) {
    dbf::Table t = dbf::Table::open(dir / "gpgrupo.dbf", dbf::exclusive());
    t.append();
    t.setText("GPGRUPO", code);
    t.setText("GPDESGRUP", name);
  }

  // An empty optional means the table could not be opened. That is reported as a failure, and an
  // empty list is used instead so the test can go on without dereferencing nothing.
  std::vector<std::string> codesListed() const {
    std::vector<std::string> out;
    const auto rows = organisation::loadPersonnelList(dir.path());
    if (!rows) ADD_FAILURE() << "the personnel table was not opened";
    for (const auto& r : rows.value_or(std::vector<organisation::PersonnelRow>{})) out.push_back(trim(r.code));
    return out;
  }

  // Every record's code in stored order, a "*" after a deleted one.
  std::vector<std::string> stored() const {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
      // Going by record number reaches deleted records even though the fixture's hide switch is
      // on.
      t.go(r);
      out.push_back(trim(t.text("CODPERSON")) + (t.deleted() ? "*" : ""));
    }
    return out;
  }
};

// The records are stored out of code order. The one without a code and the deleted one drop out,
// which leaves four of six.
TEST_F(PersonnelFile, TheListHoldsLiveRecordsWithACodeInCodeOrder) {
  add({"00000030", "TERCERO", "30303030", "F30", "00001", "00002", "00003", "01", "O", false});
  add({"", "SIN CODIGO", "11111111", "", "", "", "", "", "E", false});
  add({"00000010", "PRIMERO", "10101010", "", "00001", "", "", "", "E", false});
  add({"00000020", "BORRADO", "20202020", "", "", "", "", "", "D", true});
  add({"00000015", "SEGUNDO", "15151515", "", "", "", "", "", "D", false});
  add({"00000040", "SIN TIPO", "", "", "", "", "", "", "X", false});
  {
    // Whatever the hide-deleted switch says, a deleted record is no row.
    testsupport::HideDeleted off(false);
    EXPECT_EQ(codesListed(), (std::vector<std::string>{"00000010", "00000015", "00000030", "00000040"}));
  }
  const auto loaded = organisation::loadPersonnelList(dir.path());
  ASSERT_TRUE(loaded);
  const auto& rows = *loaded;
  ASSERT_EQ(rows.size(), 4u);
  // The third row by code is the first record stored, so its recno below is 1.
  const PersonnelRow& r = rows[2];
  EXPECT_EQ(r.code, "00000030");
  // Seven letters and 43 blanks fill the 50 characters of the name field.
  EXPECT_EQ(r.name, "TERCERO" + std::string(43, ' ')) << "texts as stored, padded";
  EXPECT_EQ(r.dni, "30303030 ");
  EXPECT_EQ(r.fotocheck, "F30" + std::string(8, ' '));
  EXPECT_EQ(r.company, "00001");
  EXPECT_EQ(r.group, "00002");
  EXPECT_EQ(r.option, "00003");
  EXPECT_EQ(r.schedule, "01");
  // The stored letter is turned into a word: O, E and D have one, and a letter without one, such
  // as X, gives a single blank.
  EXPECT_EQ(r.workerType, "Obrero");
  EXPECT_EQ(r.recno, 1u);
  EXPECT_EQ(rows[0].workerType, "Empleado");
  EXPECT_EQ(rows[1].workerType, "Designado");
  EXPECT_EQ(rows[3].workerType, " ");
}

// "0000012" is the beginning of "00000123", so a prefix search could return the wrong person. Both
// exist here and each must be found as itself.
TEST_F(PersonnelFile, APersonsRecordIsFoundByTheWholeCode) {
  add({"00000123", "LARGO", "1", "", "", "", "", "", "", false});
  add({"0000012", "CORTO", "2", "", "", "", "", "", "", false});
  {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.go(1);
    t.setText("DIRPERSON", "JR. CUSCO 123");
    t.setText("TELEFONO1", "01-4445566");
    t.setText("MAIL", "largo@example.com");
    t.setText("CARGPERSON", "ALMACENERO");
    // The line break inside the memo must come back unchanged, as the notes check below requires.
    t.setMemo("ADIPERSON", "Primera linea\r\nSegunda");
    t.setDate("FECHANAC", *dbf::Date::fromYmd(1980, 7, 28));
  }
  const auto p = organisation::readPerson(dir.path(), "00000123");
  ASSERT_TRUE(p);
  EXPECT_EQ(trim(p->row.name), "LARGO");
  EXPECT_EQ(trim(p->address), "JR. CUSCO 123");
  EXPECT_EQ(trim(p->phone1), "01-4445566");
  EXPECT_EQ(trim(p->mail), "largo@example.com");
  EXPECT_EQ(trim(p->post), "ALMACENERO");
  EXPECT_EQ(p->notes, "Primera linea\r\nSegunda");
  EXPECT_EQ(p->birth, *dbf::Date::fromYmd(1980, 7, 28));
  EXPECT_EQ(trim(organisation::readPerson(dir.path(), "0000012")->row.name), "CORTO");
  // This is the beginning of both stored codes and must still find neither.
  EXPECT_FALSE(organisation::readPerson(dir.path(), "000001"));
  EXPECT_FALSE(organisation::readPerson(dir.path(), ""));
}

// Runs through the four combinations of blank and filled CONTROL and ACCESO; none may make a punch
// invisible to hasPunches.
TEST_F(PersonnelFile, AnyPunchOfTheCodeWhateverItsFlagKeepsThePerson) {
  struct Case {
    const char* control;
    const char* access;
  };
  for (const Case c : {Case{"  ", " "}, Case{"XX", " "}, Case{"  ", "A"}, Case{"XX", "A"}}) {
    // A folder for each case, so that a punch from an earlier one cannot give the answer.
    testsupport::TempDir own;
    datastore::createMissingTables(own.path());
    {
      dbf::Table t = dbf::Table::open(own / "asiste.dbf", dbf::exclusive());
      t.append();
      t.setText("CODPERSONA", "00000123");
      t.setDate("FECHA", *dbf::Date::fromYmd(2026, 2, 10));
      t.setText("HORA", "08:00:00");
      t.setText("CONTROL", c.control);
      t.setText("ACCESO", c.access);
    }
    EXPECT_TRUE(organisation::hasPunches(own.path(), "00000123")) << c.control << '/' << c.access;
    EXPECT_FALSE(organisation::hasPunches(own.path(), "0000012")) << "a shorter code is another person";
    EXPECT_FALSE(organisation::hasPunches(own.path(), "00000124"));
  }
}

// The result says whether a live record was marked. A second delete of the same code therefore
// returns false, while the record keeps its place in the file.
TEST_F(PersonnelFile, ADeleteMarksTheRecordAndKeepsItInTheFile) {
  add({"00000001", "UNO", "1", "", "", "", "", "", "", false});
  add({"00000002", "DOS", "2", "", "", "", "", "", "", false});
  EXPECT_TRUE(organisation::deletePerson(dir.path(), "00000002"));
  EXPECT_EQ(stored(), (std::vector<std::string>{"00000001", "00000002*"}));
  EXPECT_FALSE(organisation::deletePerson(dir.path(), "00000002")) << "no live record left";
  EXPECT_EQ(codesListed(), (std::vector<std::string>{"00000001"}));
}

TEST_F(PersonnelFile, ADeleteStopsWhileAnotherStationHoldsTheTable) {
  add({"00000001", "UNO", "1", "", "", "", "", "", "", false});
  {
    // Held only within this block, so that the table can be opened again for the final check.
    const testsupport::TableHeldElsewhere other(dir / "personal.dbf");
    ASSERT_TRUE(other.held());
    // Caught by hand because the kind of error matters: the caller has to be able to tell a busy
    // table from other failures.
    try {
      organisation::deletePerson(dir.path(), "00000001");
      ADD_FAILURE() << "the delete went through";
    } catch (const dbf::Error& e) {
      EXPECT_EQ(e.kind(), dbf::ErrorKind::InUse);
    }
  }
  EXPECT_EQ(stored(), (std::vector<std::string>{"00000001"}));
}

TEST_F(PersonnelFile, RebuiltIndexesFindEveryPersonOnceByEachKey) {
  add("00000003", "CARLA", "33333333");
  add("00000001", "ANA", "11111111");
  add("00000002", "BRUNO", "22222222");
  {
    // A record written past the indexes leaves them stale, and one is lost.
    dbf::OpenOptions bare = dbf::exclusive();
    // Without the standard indexes open, the append writes the record but adds no key to them.
    bare.standardIndexes = false;
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", bare);
    t.append();
    t.setText("CODPERSON", "00000004");
    t.setText("NOMPERSON", "DIANA");
    t.setText("DNIPERSON", "44444444");
  }
  fs::remove(dir / "inompers.ntx");
  // The list follows the code index, so the fourth person is in the file but not in the list until
  // the rebuild.
  EXPECT_EQ(codesListed(), (std::vector<std::string>{"00000001", "00000002", "00000003"}));

  organisation::rebuildPersonnelIndexes(dir.path());

  EXPECT_EQ(codesListed(), (std::vector<std::string>{"00000001", "00000002", "00000003", "00000004"}));
  dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::shared());
  // An empty result means that check found nothing wrong between the table and its indexes.
  EXPECT_TRUE(t.check().empty());
  struct Key {
    const char* index;
    const char* field;
  };
  for (const Key k : {Key{"icodpers", "CODPERSON"}, Key{"idocpers", "DNIPERSON"}, Key{"inompers", "NOMPERSON"}}) {
    // Leaves a single index open, so order 1 below means this one and order 0 the plain record
    // order.
    t.setIndexes({dir / k.index});
    std::uint32_t count = 0;
    // Walks the index from end to end: a missing key would give fewer than four steps and a
    // doubled one more.
    for (t.goTop(); !t.eof(); t.skip()) ++count;
    EXPECT_EQ(count, 4u) << k.index;
    for (std::uint32_t r = 1; r <= 4; ++r) {
      // The key is read in record order first; then the index is made active again and must lead
      // back to the same record.
      t.setOrder(0);
      t.go(r);
      const std::string key = trim(t.text(k.field));
      t.setOrder(1);
      ASSERT_TRUE(t.seekExact(key)) << k.index << ' ' << key;
      EXPECT_EQ(t.recNo(), r) << k.index << ' ' << key;
    }
  }
}

// The table must be obtained before any index file is touched. An unchanged write time shows that
// the refused rebuild did not begin rewriting the code index.
TEST_F(PersonnelFile, TheRebuildStopsWhileAnotherStationHoldsTheTable) {
  add("00000001", "ANA", "11111111");
  const auto before = fs::last_write_time(dir / "icodpers.ntx");
  const testsupport::TableHeldElsewhere other(dir / "personal.dbf");
  ASSERT_TRUE(other.held());
  EXPECT_THROW(organisation::rebuildPersonnelIndexes(dir.path()), dbf::Error);
  EXPECT_EQ(fs::last_write_time(dir / "icodpers.ntx"), before);
}

// The row is built by hand and need not be on file; only the company and group names are looked up
// in tables. The other values pass through as they are, padding included.
TEST_F(PersonnelFile, TheAdjustmentHandOverCarriesTheRowThePeriodAndTheNames) {
  company("00001", "INDUSTRIAS ANDINAS SAC");
  group("00002", "PRODUCCION");
  PersonnelRow row;
  row.code = "00000123";
  // 17 characters and 33 blanks, the full width of the field. cNombreper keeps the padding while
  // the caption drops it.
  row.name = "QUISPE ROJAS, ANA" + std::string(33, ' ');
  row.dni = "40404040 ";
  row.company = "00001";
  row.group = "00002";
  row.schedule = "07";
  // A period across months with one-digit days and months shows the caption's day/month/year order
  // and its zeros: 2 March becomes 02/03/2026.
  const auto from = *dbf::Date::fromYmd(2026, 1, 31);
  const auto to = *dbf::Date::fromYmd(2026, 3, 2);

  const AdjustmentHandOver a = organisation::adjustmentHandOver(dir.path(), row, from, to, AdjustmentKind::Attendance);
  EXPECT_EQ(a.cCodperson, "00000123");
  EXPECT_EQ(a.cDniperson, "40404040 ");
  EXPECT_EQ(a.cEmpresa, "00001");
  EXPECT_EQ(a.dfechai, from);
  EXPECT_EQ(a.dfechaf, to);
  EXPECT_EQ(a.cNombreper, row.name);
  EXPECT_EQ(a.cGrupo, "00002");
  EXPECT_EQ(a.cHorario, "07");
  EXPECT_EQ(trim(a.cRazonSoc), "INDUSTRIAS ANDINAS SAC");
  EXPECT_EQ(trim(a.cNomgrupo), "PRODUCCION");
  EXPECT_EQ(a.caption, "Relacion de Asistencia de QUISPE ROJAS, ANA en el Periodo desde : 31/01/2026 al 02/03/2026");

  AdjustmentHandOver m = organisation::adjustmentHandOver(dir.path(), row, from, to, AdjustmentKind::ControlPunches);
  EXPECT_EQ(m.caption, "Relacion de Marcaciones de QUISPE ROJAS, ANA en el Periodo desde : 31/01/2026 al 02/03/2026");
  // With the captions made equal, the comparison proves that the kind of window changes nothing
  // else.
  m.caption = a.caption;
  EXPECT_EQ(m, a) << "both windows take the same ten members";

  // A code that is not on file and a blank one are treated alike: the name becomes five blanks,
  // not blanks to the width of the name field.
  row.company = "00009";
  row.group = "     ";
  const AdjustmentHandOver none =
      organisation::adjustmentHandOver(dir.path(), row, from, to, AdjustmentKind::Attendance);
  EXPECT_EQ(none.cRazonSoc, "     ");
  EXPECT_EQ(none.cNomgrupo, "     ");
}

// Blank lines keep the full field widths of 40, 11 and 50, unlike the five blanks of the
// adjustment hand-over.
TEST_F(PersonnelFile, TheCardsCompanyLinesAreBlankForACompanyNotOnFile) {
  company("00001", "INDUSTRIAS ANDINAS SAC");
  const auto found = organisation::cardCompany(dir.path(), "00001");
  EXPECT_EQ(trim(found.name), "INDUSTRIAS ANDINAS SAC");
  EXPECT_EQ(found.taxNumber, "20123456789");
  EXPECT_EQ(trim(found.address), "AV. LOS OLIVOS 100");
  for (const char* code : {"00002", "     "}) {
    const auto none = organisation::cardCompany(dir.path(), code);
    EXPECT_EQ(none.name, std::string(40, ' '));
    EXPECT_EQ(none.taxNumber, std::string(11, ' '));
    EXPECT_EQ(none.address, std::string(50, ' '));
  }
}

// With width 10, "una linea que no cabe" first gives "una linea ", blank included. Of what is
// left, "que no cab" would fit, so the cut goes back to the last blank and gives "que no ", then
// "cabe".
TEST(MemoLines, BreakAtLineEndsAndAfterTheLastBlankThatFits) {
  struct Case {
    const char* text;
    std::size_t width;
    std::vector<std::string> lines;
  };
  // A word longer than the width has no blank to break at and is cut at the width. CR LF counts as
  // one line end, an empty line in the middle is kept, and empty text gives no lines at all.
  const Case cases[] = {
      {"", 10, {}},
      {"corto", 10, {"corto"}},
      {"uno\r\ndos\nTres\rcuatro", 10, {"uno", "dos", "Tres", "cuatro"}},
      {"a\r\n\r\nb", 10, {"a", "", "b"}},
      {"una linea que no cabe", 10, {"una linea ", "que no ", "cabe"}},
      {"palabralarguisima", 5, {"palab", "ralar", "guisi", "ma"}},
      {"ñandú ñandú", 6, {"ñandú ", "ñandú"}}, // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(organisation::memoLines(c.text, c.width), c.lines) << c.text;
}

// --- photos --------------------------------------------------------------------

class Photos : public ::testing::Test {
protected:
  testsupport::TempDir dir;

  // The name may include a folder, which is created first because a stream cannot create one.
  void put(const std::string& name) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name) << "x";
  }
};

// The order is the code's bmp, the code's jpg, the document number's jpg, then the logo. Names
// match whatever their case, and the path returned has the spelling found on disk. Blanks around a
// number are ignored, and a number that is all blank is skipped, so a file called ".jpg" is never
// picked for it.
TEST_F(Photos, TheFirstNameOfTheOrderOnFileWinsElseTheLogo) {
  struct Case {
    std::vector<std::string> files; // in "imagen" unless the name says otherwise
    const char* code;
    const char* dni;
    const char* shown; // file name in "imagen"
  };
  const Case cases[] = {
      {{"IMF00000001.bmp", "IMF00000001.jpg", "40404040.jpg"}, "00000001", "40404040 ", "IMF00000001.bmp"},
      {{"IMF00000001.jpg", "40404040.jpg"}, "00000001", "40404040", "IMF00000001.jpg"},
      {{"40404040.jpg"}, "00000001", " 40404040 ", "40404040.jpg"},
      {{"logito.jpg", "IMF00000002.bmp"}, "00000001", "40404040", "logito.jpg"},
      {{"imf00000001.BMP", "40404040.JPG"}, "00000001", "40404040", "imf00000001.BMP"},
      {{"40404040.JPG"}, "00000001", "40404040", "40404040.JPG"},
      {{".jpg", "logito.jpg"}, "00000001", "         ", "logito.jpg"},
      {{"IMF.bmp", ".jpg", "logito.jpg"}, "        ", "", "logito.jpg"},
      {{"x.jpg", ".x.jpg", "logito.jpg"}, "00000001", "../x", ".x.jpg"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir own;
    for (const auto& f : c.files) {
      fs::create_directories(own / "imagen");
      std::ofstream(own / "imagen" / f) << "x";
    }
    // A decoy one level above the photos: "../x" taken literally from inside "imagen" would lead
    // to this file.
    std::ofstream(own / "x.jpg") << "outside";
    const fs::path folder = organisation::photoFolder(own.path());
    const fs::path shown = organisation::personPhoto(folder, c.code, c.dni);
    EXPECT_EQ(shown, own / "imagen" / c.shown) << c.code << " / '" << c.dni << "'";
  }
}

// Path separators are dropped, so "a/b\c" becomes "abc.jpg", while letters such as Ñ and the
// hyphen stay. When nothing usable is left there is no name at all, and the caller must move on to
// the next one in the order.
TEST_F(Photos, NamesBuiltFromDataStayInsideTheFolder) {
  using organisation::PhotoName;
  EXPECT_EQ(organisation::photoFileName(PhotoName::Dni, "1", "../x"), ".x.jpg");
  EXPECT_EQ(organisation::photoFileName(PhotoName::Dni, "1", "a/b\\c"), "abc.jpg");
  EXPECT_EQ(organisation::photoFileName(PhotoName::Dni, "1", ".."), std::nullopt);
  EXPECT_EQ(organisation::photoFileName(PhotoName::Dni, "1", " "), std::nullopt);
  EXPECT_EQ(organisation::photoFileName(PhotoName::CodeBmp, "  ", "1"), std::nullopt);
  EXPECT_EQ(organisation::photoFileName(PhotoName::CodeJpg, "00000007", "1"), "IMF00000007.jpg");
  // Code gives the bare code without the IMF prefix, with the blanks trimmed at both ends.
  EXPECT_EQ(organisation::photoFileName(PhotoName::Code, " 00000007 ", "1"), "00000007.jpg");
  EXPECT_EQ(organisation::photoFileName(PhotoName::Dni, "1", "PEÑA-1"), "PEÑA-1.jpg");
}

// An existing folder is returned in its own spelling. Where there is none, the result is the plain
// "imagen" path, which need not exist, so getting a path back does not mean the folder is there.
TEST_F(Photos, AFolderNamedInAnotherCaseIsFound) {
  put("Imagen/IMF00000001.jpg");
  const fs::path folder = organisation::photoFolder(dir.path());
  EXPECT_EQ(folder, dir / "Imagen");
  EXPECT_EQ(organisation::personPhoto(folder, "00000001", ""), dir / "Imagen" / "IMF00000001.jpg");
  EXPECT_EQ(organisation::photoFolder(dir / "nada"), dir / "nada" / "imagen");
}

} // namespace
