// A period processing stopped before any step of the file layer, or failing
// at one: the result tables are the previous period's set or the new one,
// each index true to its table, and a second run gives what an unbroken
// one gives; a failing write leaves the previous tables as they were.
#include "datastore/schema.h"
#include "dbf/file.h"
#include "dbf/table.h"
#include "processing/period.h"
#include "schedules/schedule.h"
#include "support/stop_at.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dbf::FileStep;
using testsupport::stoppedBefore;

namespace {

dbf::Date day(int d) { return *dbf::Date::fromYmd(2026, 12, d); }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Two persons on an office schedule, punching the first days of the month.
void folder(const fs::path& dir) {
  datastore::createMissingTables(dir);
  fs::create_directories(dir / "temp");
  schedules::Schedule s;
  // Taken from a string, not assigned a literal: GCC 12 at -O3 misreads the
  // literal's copy into the short-string buffer as uninitialized.
  const std::string scheduleCode = "D1";
  s.code = scheduleCode;
  s.type = 'N';
  s.general = {"08:00", "13:00", "14:00", "17:00"};
  s.rest = "DO_SA_";
  s.cutOff = "05:00";
  s.week.fill(s.general);
  s.hours = schedules::weekHours(s.week, schedules::restDaysOf(s.rest));
  {
    dbf::Table t = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
    t.append();
    schedules::writeSchedule(t, s, true);
  }
  dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
  dbf::Table a = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
  for (const char* code : {"00000001", "00000002"}) {
    p.append();
    p.setText("CODPERSON", code);
    p.setText("NOMPERSON", std::string("PERSONA ") + code[7]);
    p.setText("HORARIO", "D1");
    for (int d = 1; d <= 4; ++d)
      for (const char* hora : {"08:00:00", "13:00:00", "14:00:00", "17:10:00"}) {
        a.append();
        a.setText("CODPERSONA", code);
        a.setDate("FECHA", day(d));
        a.setText("HORA", hora);
        a.setText("AEMPRESA", "00001");
        a.setText("AGRUPO", "00001");
      }
  }
}

void process(const fs::path& dir, int last) {
  processing::PeriodRequest r;
  r.first = day(1);
  r.last = day(last);
  processing::processPeriod(dir, dir / "temp", r);
}

const std::vector<fs::path> kResults = {"jasiste.dbf", "temp/bppasist.dbf", "temp/preporte.dbf"};

// Each stop costs two runs, and each run many waits for the disk: on the
// memory file system they cost nothing, and a stop leaves there what it
// leaves on a disk.
constexpr auto kInMemory = testsupport::TempDir::Where::Memory;

// The records of each result table, every index beside it true to it.
std::vector<std::string> results(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& name : kResults) {
    dbf::Table t = dbf::Table::open(dir / name, dbf::exclusive());
    EXPECT_EQ(t.check(), std::vector<std::string>{}) << name;
    std::string records;
    if (t.recCount() > 0) t.readRecords(1, t.recCount(), records);
    out.push_back(std::move(records));
  }
  return out;
}

class StoppedProcessing : public ::testing::Test {
protected:
  void SetUp() override {
    datastore::registerStandardIndexes();
    folder(reference.path());
    process(reference.path(), 2);
    previous = results(reference.path());
    process(reference.path(), 4);
    next = results(reference.path());
    ASSERT_NE(previous, next);
  }
  void TearDown() override { dbf::setStandardIndexProvider({}); }

  testsupport::TempDir reference{kInMemory};
  std::vector<std::string> previous, next; // the sets of a run to the 2nd, then to the 4th
};

} // namespace

TEST_F(StoppedProcessing, EveryStopLeavesThePreviousSetOrTheNewOne) {
  struct Case {
    FileStep kind;
    int every; // a sample of the many writes and syncs
  };
  for (const Case c :
       {Case{FileStep::Rename, 1}, Case{FileStep::Unlink, 1}, Case{FileStep::Sync, 2}, Case{FileStep::Write, 7}}) {
    int stops = 0;
    for (int n = 1;; n += c.every) {
      testsupport::TempDir dir(kInMemory);
      folder(dir.path());
      process(dir.path(), 2);
      if (!stoppedBefore(c.kind, n, [&] { process(dir.path(), 4); })) break;
      ++stops;
      SCOPED_TRACE("stopped before step " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(c.kind)));
      const auto found = results(dir.path());
      EXPECT_TRUE(found == previous || found == next);
      process(dir.path(), 4);
      EXPECT_EQ(results(dir.path()), next);
    }
    if (c.kind != FileStep::Unlink) {
      EXPECT_GT(stops, 0);
    }
  }
}

TEST_F(StoppedProcessing, AFailingWriteLeavesThePreviousTablesAsTheyWere) {
  for (int n = 1;; n += 5) {
    testsupport::TempDir dir(kInMemory);
    folder(dir.path());
    process(dir.path(), 2);
    std::vector<std::string> bytes;
    for (const auto& name : kResults) bytes.push_back(slurp(dir / name));
    int seen = 0;
    bool failed = false;
    dbf::setFileStepHook([&](FileStep s, const fs::path&) {
      if (s == FileStep::Write && ++seen == n) throw std::runtime_error("disco lleno");
    });
    try {
      process(dir.path(), 4);
    } catch (const std::exception&) {
      failed = true;
    }
    dbf::setFileStepHook({});
    if (!failed) break;
    SCOPED_TRACE("write " + std::to_string(n) + " failed");
    for (std::size_t i = 0; i < kResults.size(); ++i)
      EXPECT_EQ(slurp(dir.path() / kResults[i]), bytes[i]) << kResults[i];
    EXPECT_EQ(results(dir.path()), previous);
  }
}
