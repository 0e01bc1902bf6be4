// The re-index of a table stopped before any step of the file layer: every
// standard index is there afterwards, true to the table, and a second run
// gives what an unbroken one gives.
#include "datastore/revision.h"
#include "datastore/schema.h"
#include "dbf/file.h"
#include "dbf/table.h"
#include "support/stop_at.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dbf::FileStep;
using testsupport::stoppedBefore;

namespace {

const dbf::Date kDay = *dbf::Date::fromYmd(2026, 12, 17);

void punches(const fs::path& dir) {
  datastore::createTable(datastore::tableDef("asiste"), dir);
  dbf::Table a = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
  for (int i = 0; i < 60; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "%08d", (i * 37) % 60);
    a.append();
    a.setText("CODPERSONA", code);
    a.setDate("FECHA", kDay);
    a.setText("HORA", "08:05:00");
    if (i % 4 == 0) a.deleteRecord();
  }
}

// Runs `operation` in a child that ends before the n-th step of that kind;
// true when it stopped there.
// The live punches a writing open finds through each standard index.
std::uint32_t checkedPunches(const fs::path& dir) {
  dbf::Table a = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
  std::vector<fs::path> indexes;
  for (const auto& ix : datastore::tableDef("asiste").indexes) {
    indexes.push_back(dir / (std::string(ix.file) + ".ntx"));
    EXPECT_TRUE(fs::exists(indexes.back())) << ix.file;
  }
  a.setIndexes(indexes);
  EXPECT_EQ(a.check(), std::vector<std::string>{});
  std::uint32_t live = 0;
  for (std::uint32_t n = 1; n <= a.recCount(); ++n) {
    a.go(n);
    if (!a.deleted()) ++live;
  }
  return live;
}

} // namespace

TEST(StoppedReindex, EveryStopLeavesEachIndexInPlaceAndTrue) {
  datastore::registerStandardIndexes();
  for (const FileStep kind : {FileStep::Rename, FileStep::Unlink, FileStep::Sync, FileStep::Write}) {
    int stops = 0;
    for (int n = 1;; n += kind == FileStep::Write ? 3 : 1) {
      testsupport::TempDir dir;
      punches(dir.path());
      const auto reindex = [&] { datastore::packAndIndex(dir.path(), datastore::tableDef("asiste")); };
      if (!stoppedBefore(kind, n, reindex)) break;
      ++stops;
      SCOPED_TRACE("stopped before step " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(kind)));
      EXPECT_EQ(checkedPunches(dir.path()), 45u);
      reindex();
      EXPECT_EQ(checkedPunches(dir.path()), 45u);
      EXPECT_EQ(dbf::Table::open(dir / "asiste.dbf", dbf::shared()).recCount(), 45u);
    }
    if (kind != FileStep::Unlink) {
      EXPECT_GT(stops, 0);
    }
  }
  dbf::setStandardIndexProvider({});
}
