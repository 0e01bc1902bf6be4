// The table revision stopped before any step of the file layer, or failing
// at a write: every table opens with its indexes true to it, each is wholly
// old or wholly new, and a second run gives what an unbroken one gives.
#include "datastore/revision.h"
#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/file.h"
#include "dbf/table.h"
#include "support/other_station.h"
#include "support/stop_at.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dbf::FileStep;
using testsupport::stoppedBefore;

namespace {

const dbf::Date kToday = *dbf::Date::fromYmd(2026, 12, 17);

struct Quiet : datastore::RevisionProgress {
  void tablesDone(int, int) override {}
  void updating(std::string_view) override {}
  void reindexed(int, int) override {}
  void records(int) override {}
};

// A folder of the current tables with a few persons and punches, some
// deleted, one punch twice.
void folder(const fs::path& dir) {
  datastore::createMissingTables(dir);
  dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
  dbf::Table a = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
  for (const char* code : {"7", "00000008", "9"}) {
    p.append();
    p.setText("CODPERSON", code);
    p.setText("NOMPERSON", "PERSONA");
    for (const char* hora : {"08:00:00", "17:00:00", "17:00:00"}) {
      a.append();
      a.setText("CODPERSONA", code);
      a.setDate("FECHA", kToday);
      a.setText("HORA", hora);
    }
  }
  p.go(3);
  p.deleteRecord();
}

void revise(const fs::path& dir) {
  Quiet quiet;
  datastore::reviseTables(dir, kToday, quiet);
}

// Every table's records, each opened for writing with its indexes checked.
std::map<std::string, std::string> tables(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& def : datastore::persistentTables()) {
    const fs::path file = dir / (std::string(def.file) + ".dbf");
    if (!fs::exists(file)) continue;
    dbf::Table t = dbf::Table::open(file, dbf::exclusive());
    std::vector<fs::path> indexes;
    for (const auto& ix : def.indexes)
      if (fs::exists(dir / (std::string(ix.file) + ".ntx"))) indexes.push_back(dir / (std::string(ix.file) + ".ntx"));
    t.setIndexes(indexes);
    EXPECT_EQ(t.check(), std::vector<std::string>{}) << def.file;
    std::string records;
    if (t.recCount() > 0) t.readRecords(1, t.recCount(), records);
    out[std::string(def.file)] = records;
  }
  return out;
}

// Counts the steps of each kind an unbroken run takes.
std::map<FileStep, int> stepsOfARun(const fs::path& dir) {
  std::map<FileStep, int> steps;
  dbf::setFileStepHook([&](FileStep s, const fs::path&) { ++steps[s]; });
  revise(dir);
  dbf::setFileStepHook({});
  return steps;
}

// Each stop costs two runs, hundreds of them in all: on the memory file
// system a run's waits for the disk cost nothing, and a stop leaves there
// what it leaves on a disk.
constexpr auto kInMemory = testsupport::TempDir::Where::Memory;

class StoppedRevision : public ::testing::Test {
protected:
  void SetUp() override {
    datastore::registerStandardIndexes();
    testsupport::TempDir dir(kInMemory);
    folder(dir.path());
    steps = stepsOfARun(dir.path());
    after = tables(dir.path());
  }
  void TearDown() override { dbf::setStandardIndexProvider({}); }

  std::map<FileStep, int> steps;
  std::map<std::string, std::string> after; // every table's records after an unbroken run
};

} // namespace

TEST_F(StoppedRevision, EveryTableOpensTrueToItsIndexesAfterAStopAndTheRerunFinishesTheJob) {
  ASSERT_GT(steps[FileStep::Rename], 0);
  ASSERT_GT(steps[FileStep::Unlink], 0);
  struct Case {
    FileStep kind;
    int every; // every rename and removal; of the many writes and syncs, a sample
  };
  for (const Case c :
       {Case{FileStep::Rename, 1}, Case{FileStep::Unlink, 1}, Case{FileStep::Sync, 9}, Case{FileStep::Write, 9}}) {
    int stops = 0;
    for (int n = 1; n <= steps[c.kind]; n += c.every) {
      testsupport::TempDir dir(kInMemory);
      folder(dir.path());
      SCOPED_TRACE("stopped before step " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(c.kind)));
      ASSERT_TRUE(stoppedBefore(c.kind, n, [&] { revise(dir.path()); }));
      ++stops;
      (void)tables(dir.path()); // each opens, its indexes checked
      revise(dir.path());
      EXPECT_EQ(tables(dir.path()), after);
    }
    EXPECT_EQ(stops, (steps[c.kind] + c.every - 1) / c.every);
  }
}

TEST_F(StoppedRevision, AFailingWriteLeavesEveryTableOpenableAndTheRerunFinishesTheJob) {
  for (int n = 1; n <= steps[FileStep::Write]; n += 17) {
    testsupport::TempDir dir(kInMemory);
    folder(dir.path());
    int seen = 0;
    dbf::setFileStepHook([&](FileStep s, const fs::path&) {
      if (s == FileStep::Write && ++seen == n) throw std::runtime_error("disco lleno");
    });
    EXPECT_ANY_THROW(revise(dir.path())) << n;
    dbf::setFileStepHook({});
    SCOPED_TRACE("write " + std::to_string(n) + " failed");
    (void)tables(dir.path());
    revise(dir.path());
    EXPECT_EQ(tables(dir.path()), after);
  }
}

TEST_F(StoppedRevision, ARevisionAtWorkOnAnotherStationKeepsItsFilesUntilItIsKilled) {
  testsupport::TempDir dir(kInMemory);
  folder(dir.path());
  const auto names = [&] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) out.insert(e.path().filename().string());
    return out;
  };
  // Stopped as it puts the first index beside the tables in place: the
  // index is whole under its scratch name, closed, held by nothing but the
  // run's claim on it; a table the run staged (and packed where it stood)
  // is there too.
  testsupport::RunElsewhere run(
      [&](FileStep s, const fs::path& p) {
        return s == FileStep::Rename && p.parent_path() == dir.path() && p.extension() == ".ntx";
      },
      [&] { revise(dir.path()); });
  ASSERT_TRUE(run.waiting()) << "the revision never put an index in place";
  EXPECT_GE(testsupport::renameAsAnotherStations(dir.path(), run.pid()), 2u);
  const std::set<std::string> working = names();

  // The re-index clears what stopped runs left before it takes its table,
  // which the revision holds.
  try {
    datastore::packAndIndex(dir.path(), datastore::tableDef("personal"));
    ADD_FAILURE() << "the table was taken from the run";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::InUse);
  }
  EXPECT_EQ(names(), working);

  run.kill();
  revise(dir.path());
  EXPECT_EQ(tables(dir.path()), after);
  for (const auto& name : names()) EXPECT_EQ(name.find('-'), std::string::npos) << name;
}
