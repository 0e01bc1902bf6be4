// The machine loses its power before a step of the file layer: the disk
// keeps what was made durable and nothing else. What the next open finds
// is still a table each index is true to, several tables placed together
// are all of one run, and what the engine said was on disk is there.
#include "dbf/file.h"
#include "dbf/table.h"
#include "punch_tables.h"
#include "support/power_loss.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;
using dbf::FileStep;
using dbf::Table;
using testsupport::powerLostBefore;
using testsupport::TempDir;
using namespace punchtables;

namespace {

std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = slurp(e.path());
  return out;
}

// The names in a folder and the one below it, as "name" and "temp/name".
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.insert(e.path().lexically_relative(dir).generic_string());
  return out;
}

std::string kindName(FileStep kind) {
  switch (kind) {
  case FileStep::Write: return "write";
  case FileStep::Rename: return "rename";
  case FileStep::Unlink: return "unlink";
  case FileStep::Sync: return "sync";
  }
  return "?";
}

} // namespace

TEST(PowerLoss, TheDiskKeepsTheNamesAndContentsLastMadeDurable) {
  using Files = std::map<std::string, std::string>;
  const Files before = {{"a", "old"}, {"keep", "keep"}, {"gone", "gone"}};
  const Files renamedDurably = {{"a", "new"}, {"keep", "keep"}};
  const Files ownContentSynced = {{"a", "OLD"}, {"keep", "keep"}, {"gone", "gone"}};
  struct Case {
    FileStep kind;
    int n;
    Files left;
  };
  const std::vector<Case> cases = {
      // Written to two old files, neither synced.
      {FileStep::Sync, 1, before},
      // One of them synced; then a new file written, and synced too: it
      // has no durable name, its scratch one or the one it is renamed to.
      {FileStep::Write, 3, ownContentSynced},
      {FileStep::Sync, 2, ownContentSynced},
      {FileStep::Rename, 1, ownContentSynced},
      {FileStep::Unlink, 1, ownContentSynced},
      {FileStep::Sync, 3, ownContentSynced},
      // The folder synced: the new content under the old name, the removal
      // kept, the unsynced write to an old file lost, the file made after
      // it gone.
      {FileStep::Write, 4, renamedDurably},
  };
  const auto operation = [](const fs::path& dir) {
    dbf::File(dir / "keep", dbf::File::Mode::ReadWrite).writeAt(0, "K", 1);
    dbf::File a(dir / "a", dbf::File::Mode::ReadWrite);
    a.writeAt(0, "OLD", 3);
    a.sync();
    dbf::File b(dir / "b.tmp", dbf::File::Mode::CreateNew);
    b.writeAt(0, "new", 3);
    b.sync();
    dbf::renameOver(dir / "b.tmp", dir / "a", false);
    dbf::removeFile(dir / "gone");
    dbf::syncFolder(dir);
    dbf::File(dir / "c", dbf::File::Mode::CreateNew).writeAt(0, "c", 1);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kindName(c.kind) + " " + std::to_string(c.n));
    TempDir dir(TempDir::Where::Memory);
    for (const auto& [name, content] : before) std::ofstream(dir / name) << content;
    ASSERT_TRUE(powerLostBefore(c.kind, c.n, {dir.path()}, [&] { operation(dir.path()); }));
    EXPECT_EQ(filesIn(dir.path()), c.left);
  }
  TempDir dir(TempDir::Where::Memory);
  for (const auto& [name, content] : before) std::ofstream(dir / name) << content;
  EXPECT_FALSE(powerLostBefore(FileStep::Write, 5, {dir.path()}, [&] { operation(dir.path()); }));
  EXPECT_EQ(filesIn(dir.path()), (Files{{"a", "new"}, {"c", "c"}, {"keep", "Keep"}}));
}

TEST(PowerLostPlacing, EveryLossLeavesTheOldTablesOrTheNewOnesWithTrueIndexes) {
  const std::vector<std::vector<std::string>> placings = {
      {"jasiste"},
      {"jasiste", "bppasist", "preporte"},
      {"jasiste", "bppasist", "temp/preporte"},
      // Two of the three in the second folder, as the period processing
      // places its results.
      {"jasiste", "temp/bppasist", "temp/preporte"},
  };
  for (const auto& tables : placings) {
    std::set<std::string> unbroken;
    for (const auto& name : tables) {
      unbroken.insert(name + ".dbf");
      unbroken.insert(indexOf(name) + ".ntx");
    }
    for (const FileStep kind : {FileStep::Write, FileStep::Rename, FileStep::Unlink, FileStep::Sync}) {
      int losses = 0;
      for (int n = 1;; ++n) {
        TempDir dir(TempDir::Where::Memory);
        TempDir elsewhere; // beyond the power loss
        fs::create_directories(dir / "temp");
        for (const auto& name : tables) makeTable(dir.path(), name, 5);
        const auto operation = [&] {
          place(dir.path(), tables, 40);
          std::ofstream(elsewhere / "placed") << "x";
          // A step after it, where the power may go too.
          dbf::File(elsewhere / "after", dbf::File::Mode::CreateNew).writeAt(0, "x", 1);
        };
        if (!powerLostBefore(kind, n, {dir.path(), dir / "temp"}, operation)) break;
        ++losses;
        SCOPED_TRACE("power lost before " + kindName(kind) + " " + std::to_string(n) + ", " + tables.back());
        // Opened as a listing would, the processed period first.
        const std::uint32_t first = checkedCount(dir.path(), tables.back());
        EXPECT_TRUE(first == 5 || first == 40) << first;
        if (fs::exists(elsewhere / "placed")) {
          EXPECT_EQ(first, 40u) << "placed before the power went";
        }
        for (const auto& name : tables) EXPECT_EQ(checkedCount(dir.path(), name), first) << name;
        // Run again, it gives what an unbroken run gives.
        place(dir.path(), tables, 40);
        for (const auto& name : tables) EXPECT_EQ(checkedCount(dir.path(), name), 40u) << name;
        EXPECT_EQ(namesIn(dir.path()), unbroken);
      }
      // A table placed alone removes no file of its own.
      if (kind != FileStep::Unlink || tables.size() > 1) {
        EXPECT_GT(losses, 0) << kindName(kind);
      }
    }
  }
}

TEST(PowerLostAppend, TheNextOpenFindsTheAppendedRecordsWholeInOrderAndEveryOneSyncedBefore) {
  struct Case {
    const char* name;
    std::vector<int> rounds; // records appended before each sync
    // Appends the records given, field bytes end to end, to the shared table.
    std::function<void(Table&, std::string_view)> append;
  };
  constexpr std::size_t width = 16;
  const std::vector<Case> cases = {
      {"whole records",
       {1, 2},
       [](Table& t, std::string_view recs) {
         for (std::size_t at = 0; at < recs.size(); at += width) t.appendRecord(recs.substr(at, width));
       }},
      // The second batch is more than one write of appended records.
      {"batches under the append lock",
       {3, 5000},
       [](Table& t, std::string_view recs) {
         if (!t.lockAppend()) throw std::runtime_error("no append lock");
         for (std::size_t at = 0; at < recs.size(); at += width) {
           t.append();
           t.setRecord(recs.substr(at, width));
         }
         t.unlockAppend();
       }},
  };
  for (const auto& c : cases) {
    int total = 0;
    for (const int r : c.rounds) total += r;
    const std::string all = records(total, 500);
    for (const FileStep kind : {FileStep::Write, FileStep::Sync}) {
      int losses = 0;
      for (int n = 1;; ++n) {
        TempDir dir(TempDir::Where::Memory);
        TempDir elsewhere; // beyond the power loss
        makeTable(dir.path(), "asiste", 3);
        const fs::path synced = elsewhere / "synced";
        const auto operation = [&] {
          auto t = Table::open(dir / "asiste.dbf", dbf::shared("asiste"));
          t.setIndexes({dir / "iasiste"});
          std::size_t done = 0;
          for (const int r : c.rounds) {
            c.append(t, std::string_view(all).substr(done * width, static_cast<std::size_t>(r) * width));
            done += static_cast<std::size_t>(r);
            t.sync();
            std::ofstream(synced, std::ios::trunc) << done;
          }
          t.close();
        };
        if (!powerLostBefore(kind, n, {dir.path()}, operation)) break;
        ++losses;
        SCOPED_TRACE(std::string(c.name) + ", power lost before " + kindName(kind) + " " + std::to_string(n));
        std::uint32_t durable = 0;
        std::ifstream(synced) >> durable;
        const std::uint32_t count = checkedCount(dir.path(), "asiste");
        ASSERT_GE(count, 3 + durable);
        ASSERT_LE(count, 3u + static_cast<std::uint32_t>(total));
        auto t = Table::open(dir / "asiste.dbf", dbf::shared("asiste"));
        for (std::uint32_t r = 4; r <= count; ++r) {
          t.go(r);
          ASSERT_EQ(t.recordView(), std::string_view(all).substr((r - 4) * width, width)) << "record " << r;
        }
      }
      EXPECT_GT(losses, 0) << kindName(kind);
    }
  }
}

TEST(PowerLostAppend, AMemoTextIsThereWheneverTheRecordPointingAtItIs) {
  const std::vector<dbf::FieldDef> notes = {{"codpersona", 'C', 8, 0}, {"nota", 'M', 10, 0}};
  const std::vector<std::vector<std::string>> rounds = {{"primera"}, {"segunda", std::string(700, 'x')}};
  std::vector<std::string> texts;
  for (const auto& r : rounds) texts.insert(texts.end(), r.begin(), r.end());
  for (const FileStep kind : {FileStep::Write, FileStep::Sync}) {
    int losses = 0;
    for (int n = 1;; ++n) {
      TempDir dir(TempDir::Where::Memory);
      TempDir elsewhere; // beyond the power loss
      const fs::path synced = elsewhere / "synced";
      Table::create(dir / "notas.dbf", notes);
      const auto operation = [&] {
        auto t = Table::open(dir / "notas.dbf", dbf::shared("notas"));
        std::size_t done = 0;
        for (const auto& r : rounds) {
          if (!t.lockAppend()) throw std::runtime_error("no append lock");
          for (const auto& text : r) {
            t.append();
            t.setText("codpersona", std::to_string(++done));
            t.setMemo("nota", text);
          }
          t.unlockAppend();
          t.sync();
          std::ofstream(synced, std::ios::trunc) << done;
        }
        t.close();
      };
      if (!powerLostBefore(kind, n, {dir.path()}, operation)) break;
      ++losses;
      SCOPED_TRACE("power lost before " + kindName(kind) + " " + std::to_string(n));
      std::uint32_t durable = 0;
      std::ifstream(synced) >> durable;
      auto t = Table::open(dir / "notas.dbf", dbf::exclusive("notas"));
      EXPECT_EQ(t.check(), std::vector<std::string>{});
      ASSERT_GE(t.recCount(), durable);
      ASSERT_LE(t.recCount(), texts.size());
      for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
        t.go(r);
        EXPECT_EQ(t.trimmedText("codpersona"), std::to_string(r));
        EXPECT_EQ(t.memo("nota"), texts[r - 1]) << "record " << r;
      }
    }
    EXPECT_GT(losses, 0) << kindName(kind);
  }
}
