// A table built aside and put in place of another whole, with its indexes.
#include "dbf/error.h"
#include "dbf/recordview.h"
#include "dbf/staged.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using dbf::StagedTable;
using dbf::Table;
using testsupport::TempDir;

namespace {

// Three fields of 8 make 24 field bytes a record, the width that the slicing below counts in.
const std::vector<dbf::FieldDef> kPunch = {{"codpersona", 'C', 8, 0}, {"fecha", 'D', 8, 0}, {"hora", 'C', 8, 0}};
// Sorts by person, then day, then time. The asiste prefix is the alias, so each table using this
// key is opened or staged under that name.
constexpr const char* kKey = "asiste->codpersona+dtos(asiste->fecha)+asiste->hora";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> folder(const fs::path& dir) {
  // Keyed by name, so two of these maps are equal only when the folder has the same files with the
  // same bytes.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = slurp(e.path());
  return out;
}

// The field bytes of punches of `persons` persons, `days` days each, two a day.
std::string punches(int persons, int days, int first = 0) {
  dbf::RecordBuffer rec(dbf::normalise(kPunch));
  std::string out;
  char code[16];
  for (int p = persons - 1; p >= 0; --p) // persons in reverse: the index sorts them
    for (int d = 1; d <= days; ++d)
      for (const char* hora : {"17:00:00", "08:00:00"}) {
        std::snprintf(code, sizeof code, "%08d", first + p);
        rec.clear();
        rec.setText(0, code);
        // The month is fixed at December, so days may go up to 31; beyond that there would be no
        // date to dereference.
        rec.setDate(1, *dbf::Date::fromYmd(2026, 12, d));
        rec.setText(2, hora);
        out += rec.bytes();
      }
  return out;
}

// The old table: 3 records and its index.
void oldTable(const TempDir& dir) {
  Table::create(dir / "jasiste.dbf", kPunch);
  auto t = Table::open(dir / "jasiste.dbf", dbf::exclusive("asiste"));
  // One person and one day give two records; of person 7's two only the first 24 bytes are kept,
  // the 17:00 punch. That makes three.
  t.appendRecords(punches(1, 1) + punches(1, 1, 7).substr(0, 24));
  t.createIndex(dir / "ijasiscod", kKey);
}

// An empty result means the check found nothing wrong. The open is exclusive, so other handles on
// the table must be closed first.
std::vector<std::string> checked(const fs::path& table, const fs::path& index) {
  auto t = Table::open(table, dbf::exclusive("asiste"));
  t.setIndexes({index});
  return t.check();
}

} // namespace

TEST(StagedTable, AFailureBeforePlacingLeavesTheOldTableItsIndexAndNothingElse) {
  TempDir dir;
  oldTable(dir);
  const auto before = folder(dir.path());
  ASSERT_EQ(before.size(), 2u);
  // Given up while filling, after finishing, and when a step throws.
  {
    // Leaving the block without placing is what gives the run up: 20 x 31 x 2 = 1,240 records are
    // dropped with the staged table.
    StagedTable staged(dir / "jasiste.dbf", kPunch, "asiste");
    staged.holdTarget();
    staged.addIndex("ijasiscod", kKey);
    staged.append(punches(20, 31));
  }
  EXPECT_EQ(folder(dir.path()), before);
  {
    StagedTable staged(dir / "jasiste.dbf", kPunch, "asiste");
    staged.addIndex("ijasiscod", kKey);
    staged.append(punches(20, 31));
    staged.finish();
    EXPECT_GT(folder(dir.path()).size(), 2u); // built beside, not yet in place
  }
  EXPECT_EQ(folder(dir.path()), before);
  // The last text has 28 characters, not a whole number of 24-byte records, so append throws. The
  // staged table lives inside the statement and is destroyed on the way out, before the folder is
  // compared.
  EXPECT_THROW(
      {
        StagedTable staged(dir / "jasiste.dbf", kPunch, "asiste");
        staged.addIndex("ijasiscod", kKey);
        staged.append(punches(5, 2));
        staged.append("a record of the wrong length");
      },
      dbf::Error);
  EXPECT_EQ(folder(dir.path()), before);
  EXPECT_EQ(checked(dir / "jasiste.dbf", dir / "ijasiscod.ntx"), std::vector<std::string>{});

  // A target another station has open stops the run before anything is
  // written.
  {
    // A shared handle in this same program is enough to refuse the exclusive hold on the target.
    Table listing = Table::open(dir / "jasiste.dbf", dbf::shared("asiste"));
    try {
      StagedTable staged(dir / "jasiste.dbf", kPunch, "asiste");
      staged.holdTarget();
      ADD_FAILURE() << "the target was taken";
    } catch (const dbf::Error& e) {
      EXPECT_EQ(e.kind(), dbf::ErrorKind::InUse);
    }
  }
  EXPECT_EQ(folder(dir.path()), before);
}

TEST(StagedTable, ThePlacedTableAndItsIndexesPassTheEnginesCheck) {
  TempDir dir;
  oldTable(dir);
  // 300 x 31 x 2 = 18,600 records, 446,400 bytes, stored from person 299 down to person 0.
  const std::string records = punches(300, 31);
  {
    StagedTable staged(dir / "JASISTE.DBF", kPunch, "asiste"); // found as spelt on disk
    staged.holdTarget();
    staged.addIndex("ijasiscod", kKey);
    staged.addIndex("ifecha", "dtos(fecha)+codpersona");
    // Blocks made side by side, appended in order.
    const std::size_t width = 24, perBlock = 31 * 2 * 10 * width;
    std::vector<StagedTable::Block> blocks;
    // A block takes ten persons, 620 records or 14,880 bytes, so there are 30 and none cuts a
    // record. All are made before the first thread starts, since growing the vector later would
    // move blocks the threads are filling.
    for (std::size_t at = 0; at < records.size(); at += perBlock) blocks.push_back(staged.block());
    std::vector<std::thread> makers;
    for (std::size_t b = 0; b < blocks.size(); ++b)
      makers.emplace_back([&, b] { blocks[b].add(std::string_view(records).substr(b * perBlock, perBlock)); });
    for (auto& m : makers) m.join();
    // Whichever thread ends first, appending by position keeps the records in the order of the
    // source string.
    for (const auto& b : blocks) staged.append(b);
    staged.place();
  }
  EXPECT_EQ(folder(dir.path()).size(), 3u); // the table and its two indexes
  auto t = Table::open(dir / "jasiste.dbf", dbf::exclusive("asiste"));
  ASSERT_EQ(t.recCount(), 300u * 31 * 2);
  // No index is set yet, so this is the first stored record: person 299, day 1, 17:00.
  EXPECT_EQ(t.recordView(), std::string_view(records).substr(0, 24));
  t.setIndexes({dir / "ijasiscod", dir / "ifecha"});
  EXPECT_EQ(t.check(), std::vector<std::string>{});
  // Part of a key, person and day without the time, finds its first entry: 08:00, although 17:00
  // was stored before it.
  ASSERT_TRUE(t.seek("0000000020261201"));
  EXPECT_EQ(t.text("hora"), "08:00:00");
  // Orders count from 1 in the list given to setIndexes, so 2 is ifecha. Its first entry for a day
  // is person 0, whose records were stored last.
  t.setOrder(2);
  ASSERT_TRUE(t.seek("20261231"));
  EXPECT_EQ(t.text("codpersona"), "00000000");
}

TEST(StagedTable, FilledRecordByRecordItTakesTheHeldTablesPlaceWithItsMemos) {
  TempDir dir;
  const std::vector<dbf::FieldDef> withMemo = {{"codigo", 'C', 8, 0}, {"nota", 'M', 10, 0}};
  Table::create(dir / "personal.dbf", {{"codigo", 'C', 4, 0}});
  {
    auto t = Table::open(dir / "personal.dbf", dbf::exclusive());
    t.append();
    t.setText("codigo", "12");
  }
  // The caller already holds the target exclusively, so this run does not call holdTarget and
  // passes its handle to placeOver instead.
  Table held = Table::open(dir / "personal.dbf", dbf::exclusive());
  {
    StagedTable staged(dir / "personal.dbf", withMemo, "personal");
    staged.addIndex("icodigo", "personal->codigo");
    // The staged table is filled through the ordinary Table calls, which is how a memo can be
    // written; the raw field bytes used above carry none.
    Table& t = staged.table();
    t.append();
    t.setText("codigo", "00000012");
    t.setMemo("nota", std::string(700, 'n'));
    staged.placeOver(held);
  }
  ASSERT_TRUE(held.isOpen()); // on the new records
  EXPECT_EQ(held.memo("nota"), std::string(700, 'n'));
  // checked opens the table exclusively, so this handle has to go first.
  held.close();
  EXPECT_EQ(checked(dir / "personal.dbf", dir / "icodigo.ntx"), std::vector<std::string>{});
  // The table, its memo file and its index; nothing of the staging is left.
  EXPECT_EQ(folder(dir.path()).size(), 3u);
}
