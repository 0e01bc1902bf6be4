// A table put in place of another, alone or with others, by a program that
// stops before any step of the file layer: what the next open finds is the
// old table or the new one, each index true to it, and several tables
// placed together are all of one run.
#include "dbf/file.h"
#include "dbf/staged.h"
#include "dbf/table.h"
#include "punch_tables.h"
#include "support/other_station.h"
#include "support/stop_at.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dbf::FileStep;
using dbf::StagedTable;
using dbf::Table;
using testsupport::stoppedBefore;
using testsupport::TempDir;
using namespace punchtables;

namespace {} // namespace

TEST(StoppedPlacing, EveryStopLeavesTheOldTablesOrTheNewOnesWithTrueIndexes) {
  struct Case {
    FileStep kind;
    std::vector<std::string> tables;
  };
  const std::vector<Case> cases = {
      {FileStep::Rename, {"jasiste"}},
      {FileStep::Sync, {"jasiste"}},
      {FileStep::Write, {"jasiste"}},
      {FileStep::Rename, {"jasiste", "bppasist", "temp/preporte"}},
      {FileStep::Sync, {"jasiste", "bppasist", "temp/preporte"}},
      {FileStep::Unlink, {"jasiste", "bppasist", "temp/preporte"}},
      // Two of the three in the second folder, as the period processing
      // places its results.
      {FileStep::Rename, {"jasiste", "temp/bppasist", "temp/preporte"}},
      {FileStep::Sync, {"jasiste", "temp/bppasist", "temp/preporte"}},
  };
  for (const auto& c : cases) {
    int stops = 0;
    for (int n = 1;; ++n) {
      TempDir dir;
      for (const auto& name : c.tables) makeTable(dir.path(), name, 5);
      if (!stoppedBefore(c.kind, n, [&] { place(dir.path(), c.tables, 40); })) break;
      ++stops;
      SCOPED_TRACE("stopped before step " + std::to_string(n) + " of its kind, " + c.tables.front());
      // Opened as a listing would, the processed period first.
      const std::uint32_t first = checkedCount(dir.path(), c.tables.back());
      EXPECT_TRUE(first == 5 || first == 40) << first;
      for (const auto& name : c.tables) EXPECT_EQ(checkedCount(dir.path(), name), first) << name;
      // Run again, it gives what an unbroken run gives.
      place(dir.path(), c.tables, 40);
      for (const auto& name : c.tables) EXPECT_EQ(checkedCount(dir.path(), name), 40u) << name;
    }
    EXPECT_GT(stops, 0);
  }
}

TEST(StoppedAppend, AWholeRecordAppendedToASharedTableIsThereWithItsValuesOrNotAtAll) {
  for (const FileStep kind : {FileStep::Write, FileStep::Sync, FileStep::Rename}) {
    for (int n = 1;; ++n) {
      TempDir dir;
      makeTable(dir.path(), "asiste", 3);
      const auto append = [&] {
        auto t = Table::open(dir / "asiste.dbf", dbf::shared("asiste"));
        t.setIndexes({dir / "iasiste"});
        t.appendRecord(records(1, 500));
        t.close();
      };
      if (!stoppedBefore(kind, n, append)) break;
      SCOPED_TRACE("stopped before step " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(kind)));
      const std::uint32_t count = checkedCount(dir.path(), "asiste");
      ASSERT_TRUE(count == 3 || count == 4) << count;
      auto t = Table::open(dir / "asiste.dbf", dbf::shared("asiste"));
      for (std::uint32_t r = 1; r <= count; ++r) {
        t.go(r);
        EXPECT_NE(t.text("codpersona"), std::string(8, ' ')) << "record " << r << " counted blank";
      }
    }
  }
}

TEST(StoppedPlacing, TheNextRunRemovesWhatAStoppedOneLeftAndKeepsEverythingElse) {
  // What a stopped run leaves depends on where it stopped: stop it late,
  // once its files are all made.
  TempDir dir;
  makeTable(dir.path(), "jasiste", 5);
  ASSERT_TRUE(stoppedBefore(FileStep::Rename, 1, [&] { place(dir.path(), {"jasiste"}, 40); }));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  ASSERT_GT(left.size(), 2u) << "the stopped run left nothing of its own";
  // Files of ours that look alike but are no run's.
  for (const char* keep : {"personal.dbf", "back-2026.dbf", "notas.txt", "x.12.tmp"}) std::ofstream(dir / keep) << "x";
  place(dir.path(), {"jasiste"}, 40);
  std::set<std::string> now;
  for (const auto& e : fs::directory_iterator(dir.path())) now.insert(e.path().filename().string());
  EXPECT_EQ(now, (std::set<std::string>{"jasiste.dbf", "ijasiste.ntx", "personal.dbf", "back-2026.dbf", "notas.txt",
                                        "x.12.tmp"}));
  EXPECT_EQ(checkedCount(dir.path(), "jasiste"), 40u);
}

TEST(StoppedPlacing, AListARunStillHoldsIsLeftToItAndFinishedOnceTheRunIsKilled) {
  const std::vector<std::string> tables = {"jasiste", "temp/bppasist", "temp/preporte"};
  TempDir dir;
  for (const auto& name : tables) makeTable(dir.path(), name, 5);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t run = ::fork();
  if (run == 0) {
    ::close(ready[0]);
    // Its lists in place in both folders, the run waits before its first
    // table as a slow station would.
    bool listed = false;
    dbf::setFileStepHook([&](FileStep s, const fs::path& p) {
      if (s != FileStep::Rename) return;
      if (p.filename() == "placing.lst") {
        listed = true;
      } else if (listed) {
        (void)!::write(ready[1], "x", 1);
        for (;;) ::pause();
      }
    });
    try {
      place(dir.path(), tables, 40);
    } catch (...) {}
    ::_exit(1);
  }
  ::close(ready[1]);
  char signal = 0;
  const bool waiting = ::read(ready[0], &signal, 1) == 1;
  ::close(ready[0]);
  if (!waiting) ::waitpid(run, nullptr, 0);
  ASSERT_TRUE(waiting) << "the run never reached its first table";

  // The process the lists name has ended, as a run's on another station
  // means nothing here: the run is seen by the lock it holds.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  for (const fs::path& list : {dir / "placing.lst", dir / "temp" / "placing.lst"}) {
    std::string text = slurp(list);
    text.replace(0, text.find('\n'), std::to_string(ended));
    std::ofstream(list, std::ios::binary | std::ios::trunc) << text;
  }
  const std::string before = slurp(dir / "jasiste.dbf");
  dbf::completePlacing(dir.path());
  dbf::completePlacing(dir / "temp");
  EXPECT_TRUE(fs::exists(dir / "placing.lst"));
  EXPECT_TRUE(fs::exists(dir / "temp" / "placing.lst"));
  EXPECT_EQ(slurp(dir / "jasiste.dbf"), before);

  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);
  dbf::completePlacing(dir / "temp");
  EXPECT_FALSE(fs::exists(dir / "placing.lst"));
  EXPECT_FALSE(fs::exists(dir / "temp" / "placing.lst"));
  for (const auto& name : tables) EXPECT_EQ(checkedCount(dir.path(), name), 40u) << name;
}

TEST(StoppedPlacing, AListNobodyHoldsIsFinishedOrDroppedWhateverProcessItNames) {
  const std::vector<std::string> tables = {"jasiste", "temp/bppasist", "temp/preporte"};
  struct Case {
    int stopBefore; // renames 1 and 2 put the lists in place, one folder each
    bool inBoth;
    std::uint32_t records; // of each table the next open finds
  };
  for (const Case c : {Case{2, false, 5}, Case{3, true, 40}}) {
    SCOPED_TRACE(c.inBoth ? "listed in both folders: finished" : "listed in one folder of two: dropped");
    TempDir dir;
    for (const auto& name : tables) makeTable(dir.path(), name, 5);
    ASSERT_TRUE(stoppedBefore(FileStep::Rename, c.stopBefore, [&] { place(dir.path(), tables, 40); }));
    ASSERT_TRUE(fs::exists(dir / "placing.lst"));
    ASSERT_EQ(fs::exists(dir / "temp" / "placing.lst"), c.inBoth);
    // As a run on another station leaves its lists: the process they name
    // is one that lives here.
    for (const fs::path& list : {dir / "placing.lst", dir / "temp" / "placing.lst"}) {
      if (!fs::exists(list)) continue;
      std::string text = slurp(list);
      text.replace(0, text.find('\n'), std::to_string(::getppid()));
      std::ofstream(list, std::ios::binary | std::ios::trunc) << text;
    }
    for (const auto& name : tables) EXPECT_EQ(checkedCount(dir.path(), name), c.records) << name;
    EXPECT_FALSE(fs::exists(dir / "placing.lst"));
    EXPECT_FALSE(fs::exists(dir / "temp" / "placing.lst"));
  }
}

namespace {

// The names in a folder and the one below it, as "name" and "temp/name".
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.insert(e.path().lexically_relative(dir).generic_string());
  return out;
}

} // namespace

TEST(StoppedRuns, AStationsRunKeepsItsFilesWhateverProcessTheyNameAndLosesThemOnceKilled) {
  const std::vector<std::string> tables = {"jasiste", "temp/bppasist", "temp/preporte"};
  TempDir dir;
  for (const auto& name : tables) makeTable(dir.path(), name, 5);
  const std::set<std::string> before = namesIn(dir.path());
  // Its tables staged, a table with memos among them, the run writes its
  // placing list under a scratch name and stops short of giving it its own.
  testsupport::RunElsewhere run(
      [](FileStep s, const fs::path& p) { return s == FileStep::Rename && p.filename() == "placing.lst"; },
      [&] {
        StagedTable notes(dir / "notas.dbf", {{"texto", 'M', 10, 0}}, "notas");
        place(dir.path(), tables, 40);
      });
  ASSERT_TRUE(run.waiting()) << "the run never wrote its placing list";

  // The same files as another station's run would name them: a process id
  // that runs nothing here.
  const std::size_t renamed = testsupport::renameAsAnotherStations(dir.path(), run.pid()) +
                              testsupport::renameAsAnotherStations(dir / "temp", run.pid());
  // jasiste's table and index, the notes' table and memos, the scratch list;
  // two tables and two indexes below.
  EXPECT_EQ(renamed, 9u);
  const std::set<std::string> working = namesIn(dir.path());
  dbf::removeStoppedRunsFiles(dir.path());
  dbf::removeStoppedRunsFiles(dir / "temp");
  EXPECT_EQ(namesIn(dir.path()), working);

  run.kill();
  dbf::removeStoppedRunsFiles(dir.path());
  dbf::removeStoppedRunsFiles(dir / "temp");
  EXPECT_EQ(namesIn(dir.path()), before);
  for (const auto& name : tables) EXPECT_EQ(checkedCount(dir.path(), name), 5u) << name;
  place(dir.path(), tables, 40);
  for (const auto& name : tables) EXPECT_EQ(checkedCount(dir.path(), name), 40u) << name;
}

TEST(StoppedRuns, AFileIsTakenForAStoppedRunsOnlyWhenNobodyHoldsItAndAnOlderVersionsWhenItsProcessIsGone) {
  TempDir dir;
  makeTable(dir.path(), "jasiste", 5);
  const std::string ended = std::to_string(testsupport::endedProcess());
  const std::string here = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool held; // open elsewhere, exclusively
    bool kept;
  };
  const std::vector<Case> cases = {
      {"jasiste-" + ended + "x0badc0de-1.dbf", false, false},
      {"jasiste-" + ended + "x0badc0de-2.dbf", true, true},
      {"ijasiste.ntx." + ended + "x0badc0de-3.tmp", false, false},
      // Named by an older version, which claims nothing.
      {"jasiste-" + ended + "-4.dbf", false, false},
      {"jasiste-" + ended + "-5.dbf", true, true},
      {"ijasiste.ntx." + ended + "-6.tmp", false, false},
      {"jasiste-" + here + "-7.dbf", false, true},
      // Files that only look alike.
      {"back-2026.dbf", false, true},
      {"x.12.tmp", false, true},
      {"jasiste-" + ended + "xnothex-8.dbf", false, true},
  };
  // The holders let go first started first, whatever copies of each
  // other's pipes they hold.
  std::vector<std::unique_ptr<testsupport::TableHeldElsewhere>> holders;
  for (const auto& c : cases) {
    fs::copy_file(dir / "jasiste.dbf", dir / c.name);
    if (c.held) {
      holders.push_back(std::make_unique<testsupport::TableHeldElsewhere>(dir / c.name));
      EXPECT_TRUE(holders.back()->held()) << c.name;
    }
  }
  dbf::removeStoppedRunsFiles(dir.path());
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;
  EXPECT_EQ(checkedCount(dir.path(), "jasiste"), 5u);
  for (auto& holder : holders) holder.reset();
}

TEST(FailingWrite, APackOrAnAppendThatCannotWriteLeavesTheTableAsItWas) {
  struct Case {
    const char* name;
    std::function<void(Table&)> operation;
  };
  const std::vector<Case> cases = {
      {"pack",
       [](Table& t) {
         t.go(2);
         t.deleteRecord();
         t.flush();
         t.pack();
       }},
      {"append", [](Table& t) { t.appendRecord(records(1, 500)); }},
      {"appends", [](Table& t) { t.appendRecords(records(30, 500)); }},
  };
  for (const auto& c : cases) {
    int failures = 0;
    for (int n = 1;; ++n) {
      TempDir dir;
      makeTable(dir.path(), "asiste", 5);
      const std::string before = slurp(dir / "asiste.dbf");
      int seen = 0;
      bool failed = false;
      {
        auto t = Table::open(dir / "asiste.dbf",
                             c.name == std::string("pack") ? dbf::exclusive("asiste") : dbf::shared("asiste"));
        t.setIndexes({dir / "iasiste"});
        // The pack's own deletion is written before any write fails.
        dbf::setFileStepHook([&](FileStep s, const fs::path& p) {
          if (s == FileStep::Write && p.extension() != ".ntx" && ++seen == n + (c.name == std::string("pack")))
            throw std::runtime_error("disco lleno");
        });
        try {
          c.operation(t);
        } catch (const std::exception&) {
          failed = true;
        }
        dbf::setFileStepHook({});
        t.close();
      }
      if (!failed) break;
      ++failures;
      SCOPED_TRACE(std::string(c.name) + ", write " + std::to_string(n) + " failed");
      if (c.name == std::string("pack")) {
        // Failed before its rename, the old table; after it, the packed one.
        const auto count = checkedCount(dir.path(), "asiste");
        EXPECT_TRUE(count == 5 || count == 4) << count;
      } else if (c.name == std::string("append")) {
        EXPECT_EQ(slurp(dir / "asiste.dbf"), before);
        EXPECT_EQ(checkedCount(dir.path(), "asiste"), 5u);
      } else {
        // Each record is an append of its own: those before the failure
        // stay, whole, the failing one leaves nothing.
        const auto count = checkedCount(dir.path(), "asiste");
        EXPECT_TRUE(count >= 5 && count < 35) << count;
        auto t = Table::open(dir / "asiste.dbf", dbf::shared("asiste"));
        for (std::uint32_t r = 6; r <= count; ++r) {
          t.go(r);
          EXPECT_NE(t.text("codpersona"), std::string(8, ' ')) << r;
        }
      }
    }
    EXPECT_GT(failures, 0) << c.name;
  }
}
