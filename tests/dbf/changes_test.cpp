// Record writes to tables of two folders made as one change set, by a
// program that stops before any step of the file layer (killed, or its
// machine losing power and the disk what was not made durable): the next
// open of
// either table finds both as they were or both as the whole set leaves
// them, every index true to its table.
#include "dbf/changes.h"
#include "dbf/file.h"
#include "dbf/recordview.h"
#include "dbf/staged.h"
#include "dbf/table.h"
#include "support/power_loss.h"
#include "support/stop_at.h"
#include "support/table_rows.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using dbf::FileStep;
using dbf::Table;

namespace {

const std::vector<dbf::FieldDef> kFields = {{"codigo", 'C', 8, 0}, {"hora", 'C', 8, 0}};

std::string record(const char* code, const char* hora, bool deleted = false) {
  dbf::RecordBuffer r(dbf::normalise(kFields));
  r.setText(0, code);
  r.setText(1, hora);
  return (deleted ? "*" : " ") + std::string(r.bytes());
}

// "a/punch" with an index on code and time, "b/note" with none, five
// records each.
void tables(const fs::path& dir) {
  for (const char* name : {"a/punch", "b/note"}) {
    fs::create_directories((dir / name).parent_path());
    Table::create(dir / (std::string(name) + ".dbf"), kFields);
    Table t = Table::open(dir / (std::string(name) + ".dbf"), dbf::exclusive("t"));
    for (int i = 0; i < 5; ++i) t.appendRecord(record(("0000000" + std::to_string(i)).c_str(), "08:00:00").substr(1));
  }
  Table t = Table::open(dir / "a/punch.dbf", dbf::exclusive("t"));
  t.createIndex(dir / "a/ipunch", "t->codigo+t->hora");
}

// Keys that move, a deletion, two appends and a record of the other table.
void change(const fs::path& dir) {
  Table punch = Table::open(dir / "a/punch.dbf", dbf::exclusive("t"));
  punch.setIndexes({dir / "a/ipunch"});
  Table note = Table::open(dir / "b/note.dbf", dbf::exclusive("t"));
  dbf::ChangeSet set;
  set.put(punch, 2, record("00000009", "09:00:00"));
  set.put(punch, 4, record("00000003", "08:00:00", true));
  set.append(punch, record("00000007", "17:00:00"));
  set.append(punch, record("00000001", "07:00:00"));
  set.put(note, 5, record("00000004", "12:00:00"));
  set.apply();
}

std::vector<std::string> contents(const fs::path& table, const std::vector<fs::path>& indexes) {
  Table t = Table::open(table, dbf::exclusive("t"));
  t.setIndexes(indexes);
  EXPECT_EQ(t.check(), std::vector<std::string>{}) << table;
  return testsupport::storedRecords(t);
}

// Both tables, the one named first opened first.
std::vector<std::vector<std::string>> both(const fs::path& dir, bool noteFirst) {
  const auto punch = [&] { return contents(dir / "a/punch.dbf", {dir / "a/ipunch.ntx"}); };
  const auto note = [&] { return contents(dir / "b/note.dbf", {}); };
  if (noteFirst) {
    auto n = note();
    return {punch(), n};
  }
  auto p = punch();
  return {p, note()};
}

} // namespace

TEST(StoppedChangeSet, EitherTablesNextOpenFindsBothOldOrBothNew) {
  std::vector<std::vector<std::string>> before, after;
  {
    testsupport::TempDir dir;
    tables(dir.path());
    before = both(dir.path(), false);
    change(dir.path());
    after = both(dir.path(), false);
    ASSERT_EQ(after[0].size(), 7u);
  }
  for (const bool powerLost : {false, true})
    for (const FileStep kind : {FileStep::Write, FileStep::Sync, FileStep::Rename, FileStep::Unlink}) {
      SCOPED_TRACE(powerLost ? "power lost" : "killed");
      int stops = 0, old = 0;
      for (int n = 1;; ++n) {
        testsupport::TempDir dir;
        tables(dir.path());
        const auto run = [&] { change(dir.path()); };
        if (!(powerLost ? testsupport::powerLostBefore(kind, n, {dir / "a", dir / "b"}, run)
                        : testsupport::stoppedBefore(kind, n, run)))
          break;
        ++stops;
        SCOPED_TRACE("stopped before step " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(kind)));
        const auto found = both(dir.path(), n % 2 == 0);
        ASSERT_TRUE(found == before || found == after);
        if (found == before) {
          ++old;
          change(dir.path());
        }
        EXPECT_EQ(both(dir.path(), false), after);
        // Nothing of the run is left beside the tables.
        for (const char* sub : {"a", "b"})
          for (const auto& e : fs::directory_iterator(dir / sub))
            EXPECT_TRUE(e.path().extension() == ".dbf" || e.path().extension() == ".ntx") << e.path();
      }
      EXPECT_GT(stops, 0);
      if (kind != FileStep::Unlink) {
        EXPECT_GT(old, 0);
      }
    }
}

TEST(StoppedRunsFiles, AWritersNextOpenInTheFolderClearsThem) {
  testsupport::TempDir dir;
  tables(dir.path());
  // A table staged beside "punch", stopped before it was put in place.
  ASSERT_TRUE(testsupport::stoppedBefore(FileStep::Rename, 1, [&] {
    dbf::StagedTable staged(dir / "a/punch.dbf", kFields, "t");
    staged.addIndex("ipunch", "t->codigo+t->hora");
    staged.append(record("00000001", "08:00:00").substr(1));
    staged.place();
  }));
  const auto files = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir / "a")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_GT(files().size(), 2u);
  // Read by one station: left, the reader may not be the one to judge.
  dbf::OpenOptions reading = dbf::shared("t");
  reading.readOnly = true;
  { const Table reader = Table::open(dir / "a/punch.dbf", reading); }
  EXPECT_GT(files().size(), 2u);
  // Opened by a writer of another table of the folder: gone.
  Table::create(dir / "a/other.dbf", kFields);
  { const Table writer = Table::open(dir / "a/other.dbf", dbf::shared()); }
  EXPECT_EQ(files(), (std::vector<std::string>{"ipunch.ntx", "other.dbf", "punch.dbf"}));
  EXPECT_EQ(contents(dir / "a/punch.dbf", {dir / "a/ipunch.ntx"}).size(), 5u);
}
