/*
 * Creates tables from the program's definitions and compares them with layouts, field descriptors
 * and index keys written out here by hand. Most checks go two ways: through dbf::Table, and
 * through the bytes of the file at fixed header offsets, so that an error shared by the writing
 * and reading code would still show. The tables must be closed before their bytes are read, which
 * is why many opens sit in a block of their own. The last tests cover the default record of
 * bpmodal, which is added to an empty table and to no other.
 */
#include "datastore/schema.h"

#include "dbf/table.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes through unsigned char so that 0x83 stays 131 and does not turn negative. at() throws on a
// file that is too short.
unsigned byteAt(const std::string& bytes, std::size_t pos) {
  return static_cast<unsigned char>(bytes.at(pos));
}

// Low byte first: the bytes 81 02 give 0x81 + 0x200, which is 641.
unsigned le16(const std::string& bytes, std::size_t pos) {
  return byteAt(bytes, pos) | (byteAt(bytes, pos + 1) << 8);
}

// Makes one table in the folder and returns its path. It takes the file name, not the alias; an
// unknown name throws from tableDef().
fs::path created(const testsupport::TempDir& dir, const char* file) {
  datastore::createTable(datastore::tableDef(file), dir.path());
  return dir / (std::string(file) + ".dbf");
}

// Worked out by hand from the field lists, not from the code.
struct Layout {
  const char* file;
  const char* alias;
  int fields;
  // Includes the one-byte deletion mark in front of the fields.
  int recordLength;
  // 32 bytes, then 32 for each field, then one end mark: for the 19 fields of asiste, 32 + 608 + 1
  // = 641.
  int headerLength;
  bool memo;
};

// The order counts: TablesComeInRevisionOrder compares it with the order of the definitions, so a
// new table must be entered at its own place. tareos is the one entry whose alias differs from its
// file name.
const Layout kLayouts[] = {
    {"asiste", "asiste", 19, 135, 641, false},
    {"tmasiste", "tmasiste", 19, 135, 641, false},
    {"incidencia", "incidencia", 8, 91, 289, false},
    {"monitorf", "monitorf", 4, 65, 161, false},
    {"tareos", "tareo", 12, 63, 417, false},
    {"bpasiste", "bpasiste", 71, 407, 2305, false},
    {"horario", "horario", 54, 266, 1761, false},
    {"gpempres", "gpempres", 7, 237, 257, false},
    {"gpgrupo", "gpgrupo", 12, 98, 417, false},
    {"hphuella", "hphuella", 13, 128, 449, true},
    {"gpopcion", "gpopcion", 4, 86, 161, false},
    {"freloj", "freloj", 5, 60, 193, false},
    {"feriado", "feriado", 2, 39, 97, false},
    {"personal", "personal", 45, 747, 1473, true},
    {"bpmodal", "bpmodal", 59, 731, 1921, false},
};

// Names the case by its table in test output.
[[maybe_unused]] void PrintTo(const Layout& l, std::ostream* os) { *os << l.file; }

class SchemaTable : public testing::TestWithParam<Layout> {};

TEST_P(SchemaTable, CreatedFileHasTheStoredLayout) {
  const Layout& want = GetParam();
  testsupport::TempDir dir;
  const auto path = created(dir, want.file);

  EXPECT_EQ(datastore::tableDef(want.file).alias, want.alias);

  auto t = dbf::Table::open(path);
  EXPECT_EQ(t.fieldCount(), want.fields);
  EXPECT_EQ(t.recordLength(), want.recordLength);
  EXPECT_EQ(t.headerLength(), want.headerLength);
  EXPECT_EQ(t.recCount(), 0u);
  EXPECT_EQ(t.hasMemo(), want.memo);
  t.close();

  // The header as other readers of the file see it.
  const std::string bytes = fileBytes(path);
  // The first byte tells other readers whether a memo file belongs to the table: 0x83 with one,
  // 0x03 without.
  EXPECT_EQ(byteAt(bytes, 0), want.memo ? 0x83u : 0x03u);
  // Header length is stored at bytes 8 and 9, record length at 10 and 11. The first record starts
  // where the header length says, so a wrong value would shift all fields.
  EXPECT_EQ(le16(bytes, 8), static_cast<unsigned>(want.headerLength));
  EXPECT_EQ(le16(bytes, 10), static_cast<unsigned>(want.recordLength));
  // The field list ends with 0x0D as the last header byte, at offset 640 for asiste.
  EXPECT_EQ(byteAt(bytes, static_cast<std::size_t>(want.headerLength) - 1), 0x0Du);
  EXPECT_EQ(fs::exists(dir / (std::string(want.file) + ".dbt")), want.memo);
}

INSTANTIATE_TEST_SUITE_P(All, SchemaTable, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& p) {
                           // Test names may hold only letters, digits and underscores, which the
                           // table file names satisfy.
                           return std::string(p.param.file);
                         });

TEST(Schema, TablesComeInRevisionOrder) {
  const auto& tables = datastore::persistentTables();
  std::vector<std::string_view> files;
  for (const auto& t : tables) files.push_back(t.file);
  std::vector<std::string_view> expected;
  for (const Layout& l : kLayouts) expected.push_back(l.file);
  EXPECT_THAT(files, testing::ElementsAreArray(expected));
}

TEST(Schema, UnknownTableIsRefused) {
  EXPECT_THROW(datastore::tableDef("tasiste"), std::out_of_range);
  EXPECT_THROW(datastore::tableDef("tareo"), std::out_of_range); // an alias, not a file
}

// Field descriptors as stored in the file: the cut names, the decimals that
// text fields drop, and fields other operations go by.
struct StoredField {
  const char* file;
  int number; // from 1, in stored order
  const char* name;
  char type;
  int width;
  int decimals;
};

const StoredField kStoredFields[] = {
    {"incidencia", 8, "DESCRIPCIO", 'C', 40, 0},
    {"bpasiste", 71, "OBSERVACIO", 'C', 30, 0},
    {"horario", 15, "TDIASTRABA", 'N', 2, 0},
    {"horario", 16, "TDIASDESCA", 'N', 2, 0},
    {"personal", 15, "DIRPADRE", 'C', 42, 0},
    {"bpasiste", 31, "HORASDIA", 'C', 5, 0},
    {"asiste", 10, "CODPERSONA", 'C', 8, 0},
    {"asiste", 19, "TORDENAC", 'N', 2, 0},
    {"tmasiste", 14, "LMODIF", 'L', 1, 0},
    {"tareos", 1, "CODPERSON", 'C', 8, 0},
    {"personal", 38, "ADIPERSON", 'M', 10, 0},
    {"personal", 44, "CLAVERELOJ", 'C', 6, 0},
    {"bpmodal", 35, "BPHORAEXJ1", 'N', 6, 3},
    {"bpmodal", 43, "BPHORANEXT", 'N', 10, 3},
    {"bpmodal", 59, "BPAPORTEMA", 'N', 10, 2},
    {"bpasiste", 48, "BPHORANEXT", 'N', 10, 3},
    {"horario", 47, "CORTEDS", 'C', 5, 0},
    {"hphuella", 12, "HHUELLA9", 'M', 10, 0},
    {"gpgrupo", 7, "HORAS", 'C', 2, 0},
    {"gpgrupo", 12, "HORAS", 'N', 2, 0},
};

TEST(Schema, FieldDescriptorsAreStoredNormalised) {
  for (const auto& c : kStoredFields) {
    SCOPED_TRACE(std::string(c.file) + " field " + std::to_string(c.number));
    testsupport::TempDir dir;
    const auto path = created(dir, c.file);

    const auto i = static_cast<std::size_t>(c.number - 1);
    const auto header = dbf::Table::readHeader(path);
    // Stops the test here if the field is missing, since the next line would index past the end.
    ASSERT_LT(i, header.fields.size());
    const auto& f = header.fields[i];
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(static_cast<char>(f.type), c.type);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.decimals, c.decimals);

    const std::string bytes = fileBytes(path);
    // Descriptors of 32 bytes follow the 32-byte file header: field 8 of incidencia has i = 7 and
    // starts at byte 256.
    const std::size_t d = 32 + 32 * i;
    std::string name(c.name);
    // The name takes 11 bytes filled up with zeros, so a name cut to ten letters still ends in
    // one.
    name.resize(11, '\0');
    EXPECT_EQ(bytes.substr(d, 11), name);
    EXPECT_EQ(bytes.at(d + 11), c.type);
    // The width is at byte 16 of the descriptor and the decimals at 17, each a single byte.
    EXPECT_EQ(byteAt(bytes, d + 16), static_cast<unsigned>(c.width));
    EXPECT_EQ(byteAt(bytes, d + 17), static_cast<unsigned>(c.decimals));
  }
}

TEST(Schema, LongNamesAreReachedOnlyByTheirCutForm) {
  testsupport::TempDir dir;
  auto t = dbf::Table::open(created(dir, "incidencia"));
  // Indexes count from 0, so the eighth field is 7. The name asked for is not cut to fit: the full
  // spelling finds nothing and gives -1.
  EXPECT_EQ(t.fieldIndex("DESCRIPCIO"), 7);
  EXPECT_EQ(t.fieldIndex("DESCRIPCION"), -1);
}

TEST(Schema, SpareCopyOfPunchesHasTheSameStructure) {
  testsupport::TempDir dir;
  EXPECT_EQ(dbf::Table::readHeader(created(dir, "tmasiste")).fields,
            dbf::Table::readHeader(created(dir, "asiste")).fields);
}

TEST(Schema, GroupTableKeepsBothHorasAndNameReachesTheText) {
  testsupport::TempDir dir;
  const auto path = created(dir, "gpgrupo");
  {
    auto t = dbf::Table::open(path);
    ASSERT_EQ(t.fieldCount(), 12);
    t.append();
    // Both HORAS fields are written by number, because the name reaches just the first of them.
    // The block then closes the table, so the values below are read from the file.
    t.setText(6, "ab");
    t.setNumber(11, 42);
  }
  auto t = dbf::Table::open(path);
  // The lookup ignores case and stops at the first match, the text field; the numeric one at 11
  // has to be addressed by number.
  EXPECT_EQ(t.fieldIndex("horas"), 6);
  EXPECT_EQ(t.field("HORAS").type, dbf::FieldType::Character);
  EXPECT_EQ(t.text("HORAS"), "ab");
  EXPECT_EQ(t.number(11), 42.0);
  EXPECT_EQ(t.raw(11), "42");
}

TEST(Schema, StandardIndexesAndTheirKeys) {
  using Entry = std::tuple<std::string, std::string, std::string, bool>; // file, table, key, unique
  // Keys name the alias, not the file, so itareos belongs to tareos but reads tareo->codperson.
  // Dates go through dtos(), whose year-month-day text sorts in date order when joined to other
  // text.
  std::vector<Entry> want = {
      {"icodpers", "personal", "personal->codperson", false},
      {"idocpers", "personal", "personal->dniperson", false},
      {"inompers", "personal", "personal->nomperson", false},
      {"iasiscod", "asiste", "asiste->codpersona+dtos(asiste->fecha)+asiste->hora", false},
      {"iaincidencia", "incidencia",
       "incidencia->codpersona+dtos(incidencia->fecha)+incidencia->hora", false},
      {"ibpmodal", "bpmodal", "bpmodal->bpmodal", false},
      {"igpempre", "gpempres", "gpempres->gpempresa", false},
      {"igpgrupo", "gpgrupo", "gpgrupo->gpgrupo", false},
      {"igpopcion", "gpopcion", "gpopcion->gpopcion", false},
      {"imonitor", "monitorf", "dtos(monitorf->fecha)+monitorf->codpersona", false},
      {"icodhuella", "hphuella", "hphuella->codhuella", false},
      {"icodhora", "horario", "horario->codhorario", false},
      {"iferiado", "feriado", "dtos(feriado->fecha)", false},
      {"itareos", "tareos", "tareo->codperson+dtos(tareo->fecha)", false},
      {"ifcodreloj", "freloj", "freloj->fcodreloj", false},
  };
  std::vector<Entry> got;
  for (const auto& t : datastore::persistentTables())
    for (const auto& ix : t.indexes)
      got.emplace_back(std::string(ix.file), std::string(t.file), std::string(ix.key), ix.unique);
  // The whole list, so tmasiste and bpasiste having none is covered too.
  std::sort(want.begin(), want.end());
  // Both lists are sorted because this test is about which indexes exist, not about their order.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

// --- the default pay modality ------------------------------------------------

// The default record byte for byte, deletion mark first: the seven values
// given, every other number written as zero, every text blank.
std::string defaultRecord(const std::vector<dbf::Field>& fields) {
  // Values are written as stored, filled to the field's width: " 1.250" takes the six characters
  // of a 6,3 number and "     1.350" the ten of a 10,3 one.
  const std::map<std::string, std::string> given = {
      {"BPMODAL", "00001"},      {"BPHORAEXT1", "02:00"},  {"BPHORAEXT2", "06:00"},
      {"BPHORAEXJ1", " 1.250"},  {"BPHORAEXJ2", " 1.350"}, {"BPHORANOCT", "22:00"},
      {"BPHORANEXT", "     1.350"},
  };
  // Zero for each numeric shape, by width and decimals. A field of another shape makes at() throw,
  // so changing the structure of bpmodal may need an entry here.
  const std::map<std::pair<int, int>, std::string> zero = {
      {{2, 0}, " 0"},
      {{6, 3}, " 0.000"},
      {{10, 2}, "      0.00"},
      {{10, 3}, "     0.000"},
  };
  // A blank deletion mark means the record is live.
  std::string rec = " ";
  for (const auto& f : fields) {
    // The given values are looked up first, since some of them are in numeric fields that would
    // otherwise be written as zero.
    if (auto g = given.find(f.name); g != given.end())
      rec += g->second;
    else if (f.type == dbf::FieldType::Numeric)
      rec += zero.at({f.width, f.decimals});
    else
      rec += std::string(static_cast<std::size_t>(f.width), ' ');
  }
  return rec;
}

TEST(SchemaBpmodal, EmptyTableGetsExactlyTheDefaultRecord) {
  testsupport::TempDir dir;
  const auto path = created(dir, "bpmodal");
  {
    auto t = dbf::Table::open(path);
    // True means the record was added by this call; the second call finds it and returns false.
    EXPECT_TRUE(datastore::ensureBpmodalDefault(t));
    EXPECT_EQ(t.recCount(), 1u);
    EXPECT_FALSE(datastore::ensureBpmodalDefault(t)); // once only
    EXPECT_EQ(t.recCount(), 1u);
  }
  const auto header = dbf::Table::readHeader(path);
  const std::string bytes = fileBytes(path);
  ASSERT_EQ(header.recordCount, 1u);
  // Header, one record and one end mark: 1921 + 731 + 1 = 2653 bytes. The assertion comes first so
  // that the offsets used below exist.
  ASSERT_EQ(bytes.size(), 1921u + 731u + 1u);
  EXPECT_EQ(bytes.substr(1921, 731), defaultRecord(header.fields));
  // The file ends with the byte 0x1A straight after the last record.
  EXPECT_EQ(byteAt(bytes, bytes.size() - 1), 0x1Au);

  // A later revision finds the record and leaves the file as it is.
  {
    auto t = dbf::Table::open(path);
    EXPECT_FALSE(datastore::ensureBpmodalDefault(t));
  }
  // Comparing the whole file also catches a rewritten header, which the record count alone would
  // not show.
  EXPECT_EQ(fileBytes(path), bytes);
}

TEST(SchemaBpmodal, TableWithAnyRecordIsLeftUnchanged) {
  const struct {
    const char* what;
    bool deleted;
  } cases[] = {{"another modality", false}, {"a deleted record", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const auto path = created(dir, "bpmodal");
    {
      auto t = dbf::Table::open(path);
      t.append();
      t.setText("BPMODAL", "00002");
      t.setNumber("BPHORAEXJ1", 1.5);
      // A deleted record still counts as a record, so the table is not empty and gets no default.
      if (c.deleted) t.deleteRecord();
    }
    // Read after the block has closed the table, so the bytes include all that was written to it.
    const std::string before = fileBytes(path);
    {
      auto t = dbf::Table::open(path);
      EXPECT_FALSE(datastore::ensureBpmodalDefault(t));
      EXPECT_EQ(t.recCount(), 1u);
    }
    EXPECT_EQ(fileBytes(path), before);
  }
}

} // namespace
