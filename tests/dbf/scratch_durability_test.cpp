// A station's throwaway work tables are built without waiting for the disk;
// every other table keeps its syncs, on other threads too.
#include "dbf/file.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const std::vector<dbf::FieldDef> kFields = {{"codigo", 'C', 8, 0}, {"hora", 'C', 8, 0}};

// A table made, filled and indexed, as a window's work table is.
void build(const std::filesystem::path& file) {
  dbf::Table::create(file, kFields);
  dbf::Table t = dbf::Table::open(file, dbf::exclusive("t"));
  t.append();
  t.setText("codigo", "00000001");
  t.createIndex(file.parent_path() / (file.stem().string() + "i"), "t->codigo");
  t.sync();
}

TEST(ScratchTables, AreBuiltWithoutSyncsWhileTheScopeLivesAndOnlyOnItsThread) {
  testsupport::TempDir dir;
  std::atomic<int> syncs{0};
  dbf::setFileStepHook([&](dbf::FileStep step, const std::filesystem::path&) {
    if (step == dbf::FileStep::Sync) ++syncs;
  });
  build(dir / "durable.dbf");
  const int durable = syncs.exchange(0);
  EXPECT_GT(durable, 0);
  {
    const dbf::NoDurabilityWaits scratch;
    {
      const dbf::NoDurabilityWaits inner; // nested scopes end in order
    }
    build(dir / "scratch.dbf");
    EXPECT_EQ(syncs.load(), 0);
    // Another thread meanwhile writes a table of the working folder.
    std::thread other([&] { build(dir / "other.dbf"); });
    other.join();
    EXPECT_EQ(syncs.exchange(0), durable);
  }
  build(dir / "again.dbf");
  EXPECT_EQ(syncs.load(), durable);
  dbf::setFileStepHook({});
  // The scratch table is whole all the same.
  dbf::Table t = dbf::Table::open(dir / "scratch.dbf", dbf::shared("t"));
  EXPECT_EQ(t.recCount(), 1u);
  EXPECT_EQ(t.trimmedText("codigo"), "00000001");
}

} // namespace
