/*
 * Runs the table revision and the re-index over folders of small tables and compares what is left
 * on disk with values written out by hand. SetUp registers the standard indexes before any run,
 * fill() writes the starting tables, and a Recorder handed to the run collects its progress calls
 * or makes it fail. Afterwards rows() reads a table back as one map per record, while checks that
 * a table was left alone compare raw bytes taken before the run. Two tests call the value rules
 * and the record carrier directly, without a whole run around them.
 */
#include "datastore/revision.h"

#include "datastore/schema.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/field.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fixed day keeps the results the same whenever the tests run; the expected backup folder name,
// back20261217hora, carries it.
const dbf::Date kToday = *dbf::Date::fromYmd(2026, 12, 17);

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, not
// an error.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Cuts blanks at both ends. Text of blanks alone is empty after the loop, so the search for a
// first non-blank gives npos; the min() turns that into 0, where substr(npos) would throw.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
}

// Records what a run reports, and can fail it part-way through one table.
struct Recorder : datastore::RevisionProgress {
  // The (done, total) pairs in the order the run reported them, so the first and last entries show
  // where its count began and ended.
  std::vector<std::pair<int, int>> tables, reindex;
  std::vector<std::string> updated;
  std::string failIn; // a table whose records fail half-way
  // The table last announced through updating(). records() carries no table name, so this is how
  // it knows whose progress it hears.
  std::string current;

  void tablesDone(int done, int total) override { tables.emplace_back(done, total); }
  void updating(std::string_view table) override {
    current = table;
    updated.emplace_back(table);
  }
  void reindexed(int done, int total) override { reindex.emplace_back(done, total); }
  // Throws at the first report of 50 percent or more for the table named in failIn. The exception
  // leaves through the run itself, as an error in the middle of its copying would. With failIn
  // empty nothing fails.
  void records(int percent) override {
    if (!failIn.empty() && current == failIn && percent >= 50) throw std::runtime_error("disco lleno");
  }
};

class Revision : public ::testing::Test {
protected:
  void SetUp() override { datastore::registerStandardIndexes(); }

  fs::path table(const char* name) const { return dir / (std::string(name) + ".dbf"); }

  // Writes rows into a table of any structure: each row maps field numbers
  // to stored text; `deleted` marks it.
  void fill(const char* name, const std::vector<dbf::FieldDef>& defs,
            const std::vector<std::pair<std::map<int, std::string>, bool>>& rows) const {
    // The table is created and then opened again for exclusive use, so it must not exist in use
    // elsewhere when fill() is called.
    dbf::Table::create(table(name), defs);
    dbf::Table t = dbf::Table::open(table(name), dbf::exclusive());
    for (const auto& [values, deleted] : rows) {
      t.append();
      for (const auto& [field, text] : values) {
        // The stored type picks the setter: memos and texts go through their own, while numbers,
        // dates and logicals are put in raw. A row can therefore hold exactly the characters
        // wanted in the file, such as "20261201" for a date.
        const auto type = t.fields()[static_cast<std::size_t>(field)].type;
        if (type == dbf::FieldType::Memo)
          t.setMemo(field, text);
        else if (type == dbf::FieldType::Character)
          t.setText(field, text);
        else
          t.setRaw(field, text);
      }
      if (deleted) t.deleteRecord();
    }
    t.close();
  }

  // Reads every record by number with no index set, so the result is in record order. Deleted
  // records are not left out; they come back marked.
  std::vector<std::map<std::string, std::string>> rows(const char* name) const {
    dbf::Table t = dbf::Table::open(table(name), dbf::shared());
    std::vector<std::map<std::string, std::string>> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      std::map<std::string, std::string> row;
      for (int f = 0; f < t.fieldCount(); ++f) {
        const auto& field = t.fields()[static_cast<std::size_t>(f)];
        // A field name that occurs twice gets an apostrophe the second time, so gpgrupo yields
        // HORAS and HORAS'. Without this the later value would overwrite the earlier one in the
        // map.
        std::string key = field.name;
        while (row.count(key)) key += "'";
        // Memos are returned untrimmed; other fields lose the blanks that pad them to their width.
        row[key] = field.type == dbf::FieldType::Memo ? t.memo(f) : trim(t.text(f));
      }
      // The extra "*" entry lets a comparison of whole maps also tell a deleted record from a live
      // one.
      if (t.deleted()) row["*"] = "deleted";
      out.push_back(row);
    }
    return out;
  }

  testsupport::TempDir dir;
};

TEST_F(Revision, EmptyFolderGetsEveryTableWithItsIndexesAndTheDefaultModality) {
  Recorder progress;
  const auto report = datastore::reviseTables(dir.path(), kToday, progress);
  for (const auto& def : datastore::persistentTables()) {
    ASSERT_TRUE(fs::exists(table(std::string(def.file).c_str()))) << def.file;
    const auto header = dbf::Table::readHeader(table(std::string(def.file).c_str()));
    // The file stores names and decimals in their normalised form, so the definition is normalised
    // before the two are compared.
    EXPECT_EQ(header.fields, dbf::normalise(def.fields)) << def.file;
    for (const auto& ix : def.indexes) EXPECT_TRUE(fs::exists(dir / (std::string(ix.file) + ".ntx"))) << ix.file;
  }
  const auto modality = rows("bpmodal");
  ASSERT_EQ(modality.size(), 1u);
  EXPECT_EQ(modality[0].at("BPMODAL"), "00001");
  EXPECT_EQ(report.backupFolder, dir / "back20261217hora");
  // The backup folder is expected even here, where the run found no table to put in it.
  EXPECT_TRUE(fs::is_directory(report.backupFolder));
  ASSERT_FALSE(progress.tables.empty());
  EXPECT_EQ(progress.tables.front(), std::make_pair(1, 15));
  EXPECT_EQ(progress.tables.back(), std::make_pair(15, 15));
  // Fifteen tables but thirteen re-index steps: tmasiste and bpasiste have no standard index.
  EXPECT_EQ(progress.reindex.back(), std::make_pair(13, 13));
  // Nothing built aside is left behind.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find("-"), std::string::npos) << e.path();
}

// Older structures: a field missing, an obsolete one, narrower and re-typed
// fields, the repeated HORAS, codes of every kind, deleted records, memos.
class OldStructures : public Revision, public ::testing::WithParamInterface<bool> {
protected:
  // The base SetUp must be called by hand, since this override replaces it. Some tests on this
  // fixture are plain TEST_F and have no parameter, so GetParam() must not be used here.
  void SetUp() override {
    Revision::SetUp();
    const std::string longMemo(1500, 'x');
    // The five codes cover a short number, one with a leading blank, a deleted record, one with
    // letters and an empty one. DNIPERSON is numeric here but text in the current structure, and
    // the long memo takes more than one 512-byte memo block.
    fill("personal",
         {{"CODPERSON", 'C', 6, 0}, {"NOMPERSON", 'C', 10, 0}, {"OBSOLETO", 'C', 4, 0},
          {"DNIPERSON", 'N', 9, 0}, {"ADIPERSON", 'M', 10, 0}},
         {{{{0, "4711"}, {1, "Muñoz Ana"}, {2, "zz"}, {3, "12345678"}, {4, longMemo}}, false},
          {{{0, " 12"}, {1, "Pérez"}}, false},
          {{{0, "X9"}, {1, "Borrado"}}, true},
          {{{0, "A12"}, {1, "Letras"}}, false},
          {{{0, ""}, {1, "Sin codigo"}}, false}});
    // Records 1 and 2 become equal only once code and time are normalised. Records 3 and 4 share
    // person, date and time but differ in TIPOMARCA, which shows which of the two is kept.
    fill("asiste",
         {{"CODPERSONA", 'C', 8, 0}, {"FECHA", 'D', 8, 0}, {"HORA", 'C', 8, 0}, {"TIPOMARCA", 'C', 1, 0}},
         {{{{0, "4711"}, {1, "20261201"}, {2, "8:05:00"}, {3, "A"}}, false},
          {{{0, "00004711"}, {1, "20261201"}, {2, "08:05"}, {3, "M"}}, false},  // same punch, other form
          {{{0, "12"}, {1, "20261130"}, {2, "17:00:00"}}, false},
          {{{0, "12"}, {1, "20261130"}, {2, "17:00:00"}, {3, "X"}}, false},     // exact duplicate
          {{{0, "12"}, {1, "20261129"}, {2, "07:59:59"}}, true}});              // annulled
    fill("gpgrupo",
         {{"GPGRUPO", 'C', 5, 0}, {"HORAS", 'C', 2, 0}, {"JORNADA", 'C', 3, 0}, {"HORAS", 'N', 2, 0},
          {"DESCANSO", 'N', 5, 1}},
         {{{{0, "00001"}, {1, "SI"}, {2, " 8"}, {3, "40"}, {4, "123.5"}}, false}});
    // Code 4711 has a record in personal, 999 has none; the second template is the orphan the
    // revision has to drop.
    fill("hphuella", {{"CODHUELLA", 'C', 8, 0}, {"HHUELLA0", 'M', 10, 0}},
         {{{{0, "4711"}, {1, "plantilla-a"}}, false}, {{{0, "999"}, {1, "huerfana"}}, false}});
    for (const char* name : {"personal", "asiste", "gpgrupo", "hphuella"}) {
      originals[name] = fileBytes(table(name));
      const auto memo = dir / (std::string(name) + ".dbt");
      if (fs::exists(memo)) originals[std::string(name) + ".dbt"] = fileBytes(memo);
    }
  }
  // Bytes of each table before any run: the bare table name is the key for the .dbf file, the name
  // with ".dbt" for its memo file.
  std::map<std::string, std::string> originals;
};

TEST_P(OldStructures, TakeTheCurrentStructureKeepingEveryValueByName) {
  // The same expectations hold for both parameter values, so the outcome may not depend on whether
  // deleted records are hidden during the run.
  testsupport::HideDeleted hide(GetParam());
  Recorder progress;
  const auto report = datastore::reviseTables(dir.path(), kToday, progress);

  // The backup holds each table exactly as it was found.
  for (const auto& [name, bytes] : originals) {
    // Splits the key back into table and kind: "personal.dbt" gives base "personal" and the backup
    // name personalbaq.dbt, while plain "personal" gives personalbaq.dbf. The length test keeps
    // size() - 4 from wrapping round on a short name.
    const bool memo = name.size() > 4 && name.substr(name.size() - 4) == ".dbt";
    const std::string base = memo ? name.substr(0, name.size() - 4) : name;
    EXPECT_EQ(fileBytes(report.backupFolder / (base + (memo ? "baq.dbt" : "baq.dbf"))), bytes) << name;
  }
  EXPECT_TRUE(fs::exists(report.backupFolder / "asistebak.dbf"));
  EXPECT_TRUE(fs::exists(report.backupFolder / "asistebar.dbf"));

  testsupport::HideDeleted show(false);
  const auto people = rows("personal");
  ASSERT_EQ(people.size(), 4u); // the deleted one is gone, no blank one added
  EXPECT_EQ(people[0].at("CODPERSON"), "00004711");
  EXPECT_EQ(people[0].at("NOMPERSON"), "Muñoz Ana");
  EXPECT_EQ(people[0].at("DNIPERSON"), "12345678"); // a number becomes its text
  EXPECT_EQ(people[0].at("ADIPERSON"), std::string(1500, 'x'));
  EXPECT_EQ(people[0].count("OBSOLETO"), 0u);
  EXPECT_EQ(people[0].at("APPERSON"), ""); // a field the old table lacked
  EXPECT_EQ(people[1].at("CODPERSON"), "00000012");
  EXPECT_EQ(people[2].at("CODPERSON"), "A12"); // left as it stands
  EXPECT_EQ(people[3].at("CODPERSON"), "00000000");

  // Codes and times normalised before duplicates are looked for; one row
  // per person, date and time, the lowest record of each, in key order.
  const auto punches = rows("asiste");
  ASSERT_EQ(punches.size(), 2u);
  EXPECT_EQ(punches[0].at("CODPERSONA"), "00000012");
  EXPECT_EQ(punches[0].at("HORA"), "17:00:00");
  // Record 3, with no TIPOMARCA, wins over record 4 with "X": the lowest record number decides,
  // not the fuller one.
  EXPECT_EQ(punches[0].at("TIPOMARCA"), "");
  EXPECT_EQ(punches[1].at("CODPERSONA"), "00004711");
  EXPECT_EQ(punches[1].at("HORA"), "08:05:00");
  EXPECT_EQ(punches[1].at("TIPOMARCA"), "A");
  // Five punches less the annulled one and two duplicates leave the two above; the annulled one is
  // not counted as a duplicate.
  EXPECT_EQ(report.duplicatesRemoved, 2u);

  // The repeated name: each occurrence takes its own, converted.
  const auto groups = rows("gpgrupo");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].at("HORAS"), "SI");
  EXPECT_EQ(groups[0].at("HORAS'"), "40");
  EXPECT_EQ(groups[0].at("JORNADA"), "8");  // text to number
  EXPECT_EQ(groups[0].at("DESCANSO"), "");  // 123.5 does not fit N2
  // Just the DESCANSO value counts as lost. The "zz" in OBSOLETO, a field the current structure no
  // longer has, is dropped without being counted.
  EXPECT_EQ(report.valuesLost, 1u);

  // The template of a person no longer on file is gone; the other keeps
  // its memo and its normalised code.
  const auto templates = rows("hphuella");
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0].at("CODHUELLA"), "00004711");
  EXPECT_EQ(templates[0].at("HHUELLA0"), "plantilla-a");
  EXPECT_EQ(report.orphanTemplates, 1u);

  // The standard indexes describe the new records.
  dbf::Table t = dbf::Table::open(table("personal"), dbf::shared());
  t.setIndexes({dir / "icodpers.ntx"});
  // The seek uses the padded code, which the old table never held, so an index still built on the
  // old records could not find it.
  EXPECT_TRUE(t.seek("00000012"));
  EXPECT_EQ(trim(t.text("NOMPERSON")), "Pérez");
}

INSTANTIATE_TEST_SUITE_P(HideDeletedOnAndOff, OldStructures, ::testing::Bool());

TEST_F(OldStructures, SecondRunTheSameDayKeepsTheFirstBackup) {
  Recorder progress;
  const auto first = datastore::reviseTables(dir.path(), kToday, progress);
  const auto second = datastore::reviseTables(dir.path(), kToday, progress);
  EXPECT_EQ(first.backupFolder, dir / "back20261217hora");
  // The folder name is taken on the second run, so a 2 is added to it. That backup holds the
  // already revised personal, hence the differing bytes below.
  EXPECT_EQ(second.backupFolder, dir / "back20261217hora2");
  EXPECT_EQ(fileBytes(first.backupFolder / "personalbaq.dbf"), originals["personal"]);
  EXPECT_NE(fileBytes(second.backupFolder / "personalbaq.dbf"), originals["personal"]);
  EXPECT_EQ(rows("personal").size(), 4u);
}

TEST_F(OldStructures, FailureHalfWayThroughATableLeavesItWhollyOld) {
  Recorder progress;
  progress.failIn = "personal";
  EXPECT_THROW(datastore::reviseTables(dir.path(), kToday, progress), std::runtime_error);
  // The run had passed half of the records when it failed, yet both the table and its memo file
  // must still have their old bytes; one without the other would break the memo references.
  EXPECT_EQ(fileBytes(table("personal")), originals["personal"]);
  EXPECT_EQ(fileBytes(dir / "personal.dbt"), originals["personal.dbt"]);
  // Tables before it are wholly new; nothing built aside is left behind.
  EXPECT_EQ(dbf::Table::readHeader(table("asiste")).fields, dbf::normalise(datastore::tableDef("asiste").fields));
  // asiste comes before personal in the table order, so its duplicates are already gone.
  EXPECT_EQ(rows("asiste").size(), 2u);
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find("-"), std::string::npos) << e.path();
}

TEST_F(OldStructures, TableHeldElsewhereStopsTheRunBeforeAnyWrite) {
  // Even a shared hold blocks the run, which needs its tables exclusively. gpgrupo is not the
  // first table in order, so unchanged bytes in asiste show that the holds are checked before the
  // first table is rewritten.
  dbf::Table other = dbf::Table::open(table("gpgrupo"), dbf::shared());
  Recorder progress;
  try {
    datastore::reviseTables(dir.path(), kToday, progress);
    FAIL() << "the run went on";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::InUse);
  }
  for (const char* name : {"personal", "asiste", "gpgrupo", "hphuella"})
    EXPECT_EQ(fileBytes(table(name)), originals[name]) << name;
  // Neither the backup folder nor a missing table may have been made by the time the run gives up.
  EXPECT_FALSE(fs::exists(dir / "back20261217hora"));
  EXPECT_FALSE(fs::exists(table("bpmodal")));
}

TEST_F(Revision, ReindexingPacksAndIndexesItsListButLeavesTemplatesAlone) {
  Recorder progress;
  datastore::reviseTables(dir.path(), kToday, progress);
  {
    // The block closes these exclusive opens at its end; packAndIndex needs the tables free.
    dbf::Table p = dbf::Table::open(table("personal"), dbf::exclusive());
    for (const char* code : {"00000001", "00000002", "00000003"}) {
      p.append();
      p.setText("CODPERSON", code);
      // The last digit of the code runs through all three fields: 00000002 gets DNIPERSON 40000002
      // and the name Persona 2, so each index can be searched for a known person.
      p.setText("DNIPERSON", std::string("4000000") + code[7]);
      p.setText("NOMPERSON", std::string("Persona ") + code[7]);
    }
    p.go(2);
    p.deleteRecord();
    dbf::Table h = dbf::Table::open(table("hphuella"), dbf::exclusive());
    for (const char* code : {"00000001", "00000077"}) {
      h.append();
      h.setText("CODHUELLA", code);
    }
    dbf::Table a = dbf::Table::open(table("asiste"), dbf::exclusive());
    a.append();
    a.setText("CODPERSONA", "00000003");
    a.setDate("FECHA", kToday);
    a.setText("HORA", "08:05");
  }
  // Indexes that no longer describe their tables are rebuilt, not trusted.
  fs::remove(dir / "idocpers.ntx");
  for (const auto& step : datastore::reindexSteps())
    datastore::packAndIndex(dir.path(), datastore::tableDef(step.file));

  EXPECT_EQ(rows("personal").size(), 2u);
  dbf::Table p = dbf::Table::open(table("personal"), dbf::shared());
  p.setIndexes({dir / "icodpers.ntx", dir / "idocpers.ntx", dir / "inompers.ntx"});
  EXPECT_TRUE(p.seek("00000003"));
  EXPECT_FALSE(p.seek("00000002"));
  // Orders count from 1 in the list given to setIndexes: 2 is idocpers, the index file removed
  // above, and 3 is inompers.
  p.setOrder(2);
  EXPECT_TRUE(p.seek("40000001"));
  p.setOrder(3);
  EXPECT_TRUE(p.seek("Persona 3"));
  EXPECT_EQ(rows("hphuella").size(), 2u); // the orphan stays
  const auto punches = rows("asiste");
  ASSERT_EQ(punches.size(), 1u);
  EXPECT_EQ(punches[0].at("HORA"), "08:05"); // times are the revision's business
  dbf::Table a = dbf::Table::open(table("asiste"), dbf::shared());
  a.setIndexes({dir / "iasiscod.ntx"});
  // The key is person, date and time, but the search text stops after the date: a seek matches on
  // the leading 16 characters.
  EXPECT_TRUE(a.seek("00000003" + kToday.dtos()));

  std::vector<std::string> labels;
  for (const auto& step : datastore::reindexSteps()) labels.emplace_back(step.file);
  // hphuella has a standard index but is not in this list, which is why its orphan survived the
  // loop above.
  EXPECT_EQ(labels, (std::vector<std::string>{"personal", "asiste", "bpmodal", "gpempres", "gpgrupo", "gpopcion",
                                              "horario", "monitorf", "incidencia", "feriado", "freloj", "tareos"}));
}

TEST(RevisionValues, PersonCodesAndPunchTimes) {
  // Blanks around a number are cut and it is padded with zeros to eight digits; an empty code
  // counts as zero. Letters, a sign or a ninth digit leave the code as it stands.
  const std::vector<std::pair<std::string, std::string>> codes = {
      {"4711", "00004711"},    {"  4711  ", "00004711"}, {"00004711", "00004711"}, {"", "00000000"},
      {"        ", "00000000"}, {"A12", "A12"},          {"12A", "12A"},          {"123456789", "123456789"},
      {"-12", "-12"}};
  for (const auto& [in, out] : codes) EXPECT_EQ(datastore::normalisedPersonCode(in), out) << in;
  // A missing seconds part becomes ":00" and a one-digit hour gets its zero. What is not a time
  // comes back unchanged, blanks included, and an empty time stays empty.
  const std::vector<std::pair<std::string, std::string>> times = {
      {"08:05", "08:05:00"}, {"8:05:00", "08:05:00"}, {"08:05:00", "08:05:00"}, {" 08:05  ", "08:05:00"},
      {"xx      ", "xx      "}, {"", ""}};
  for (const auto& [in, out] : times) EXPECT_EQ(datastore::normalisedPunchTime(in), out) << in;
}

TEST_F(Revision, MemoTextsComeBackByteForByte) {
  // A note ending in blanks and a template holding every byte a memo file
  // can keep (all but its end mark).
  std::string everyByte;
  // The counter is an int because a char could not count past 255 to end the loop.
  for (int b = 0; b < 256; ++b)
    if (b != 0x1A) everyByte += static_cast<char>(b);
  everyByte += "   ";
  const std::string note = "Vive cerca de la planta   ";
  // Memo texts pass through the table interface as UTF-8, so the bytes are converted going in and
  // converted back below. The comparison therefore needs every code page byte to survive both
  // ways.
  const std::string templateText = dbf::cp1252::toUtf8(everyByte);
  for (const char* name : {"personal", "hphuella"}) datastore::createTable(datastore::tableDef(name), dir.path());
  {
    dbf::Table p = dbf::Table::open(table("personal"), dbf::exclusive());
    p.append();
    p.setText("CODPERSON", "00004711");
    p.setMemo("ADIPERSON", note);
    dbf::Table h = dbf::Table::open(table("hphuella"), dbf::exclusive());
    h.append();
    // The code matches the person above; otherwise the revision would remove the template as an
    // orphan and there would be no memo to compare.
    h.setText("CODHUELLA", "00004711");
    h.setMemo("HHUELLA0", templateText);
    h.setMemo("HHUELLA9", templateText);
  }
  Recorder progress;
  datastore::reviseTables(dir.path(), kToday, progress);
  dbf::Table p = dbf::Table::open(table("personal"), dbf::shared());
  p.go(1);
  EXPECT_EQ(p.memo("ADIPERSON"), note);
  dbf::Table h = dbf::Table::open(table("hphuella"), dbf::shared());
  ASSERT_EQ(h.recCount(), 1u);
  h.go(1);
  for (const char* field : {"HHUELLA0", "HHUELLA9"}) {
    const auto bytes = dbf::cp1252::fromUtf8(h.memo(field));
    ASSERT_TRUE(bytes) << field;
    EXPECT_EQ(*bytes, everyByte) << field;
  }
}

TEST_F(Revision, CarryConvertsBetweenTypes) {
  fill("viejo", {{"A", 'N', 6, 2}, {"B", 'D', 8, 0}, {"C", 'C', 8, 0}, {"D", 'L', 1, 0}, {"E", 'M', 10, 0},
                 {"F", 'C', 3, 0}, {"G", 'N', 4, 0}},
       {{{{0, "123.45"}, {1, "20261217"}, {2, "20261231"}, {3, "T"}, {4, "nota larga"}, {5, "abc"}, {6, "9999"}},
         true}});
  dbf::Table::create(table("nuevo"), {{"A", 'C', 5, 0}, {"B", 'C', 8, 0}, {"C", 'D', 8, 0}, {"D", 'C', 1, 0},
                                      {"E", 'C', 4, 0}, {"F", 'N', 4, 0}, {"G", 'N', 2, 0}, {"H", 'C', 2, 0}});
  dbf::Table from = dbf::Table::open(table("viejo"), dbf::exclusive());
  dbf::Table to = dbf::Table::open(table("nuevo"), dbf::exclusive());
  EXPECT_EQ(datastore::carryRecords(from, to), 1u);
  // The exclusive hold has to end before rows() opens the same table shared.
  to.close();
  const auto r = rows("nuevo");
  ASSERT_EQ(r.size(), 1u);
  // A and E are cut to the new width: "123.45" to five characters, "nota larga" to four. Text that
  // is no number gives 0 in F, 9999 does not fit two digits and leaves G blank, and H has no
  // source. The deletion mark is carried along.
  EXPECT_EQ(r[0], (std::map<std::string, std::string>{{"A", "123.4"}, {"B", "20261217"}, {"C", "20261231"},
                                                      {"D", "T"}, {"E", "nota"}, {"F", "0"}, {"G", ""},
                                                      {"H", ""}, {"*", "deleted"}}));
}

} // namespace
