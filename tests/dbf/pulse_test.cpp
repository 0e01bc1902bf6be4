/*
 * Runs long table passes while a callback object is in scope and counts how often the callback
 * fires. A shared helper builds a table large enough to need several reads. The parameterized test
 * runs one pass per case, first with the callback alive and then after its scope has ended. A last
 * test nests two callbacks and starts a second pass from inside the inner one.
 */
#include "dbf/pulse.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

// 4,000 records of 101 bytes: some six blocks of the engine's reads.
constexpr int kRecords = 4000;
// One below the six or so blocks, so the exact block boundaries do not matter.
constexpr int kAtLeast = 5;

void fill(const fs::path& file) {
  dbf::Table::create(file, {{"CODIGO", 'C', 8, 0}, {"RESTO", 'C', 92, 0}});
  dbf::Table t = dbf::Table::open(file, dbf::exclusive());
  for (int n = 0; n < kRecords; ++n) {
    t.append();
    // Codes run from 4000 in record 1 down to 1 in the last, so an index build has sorting to do.
    t.setText("CODIGO", std::to_string(kRecords - n));
    // Deletes records 1, 4, 7 and so on, 1334 in all, which leaves 2666 for a pack to keep.
    if (n % 3 == 0) t.deleteRecord();
  }
}

struct PassCase {
  // Becomes the test's name suffix, so GoogleTest accepts only letters, digits and underscores
  // here.
  const char* name;
  std::function<void(dbf::Table&, const fs::path& folder)> pass;
};

class PulseThroughAPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(PulseThroughAPass, IsCalledAsTheRecordsGoBy) {
  testsupport::TempDir dir;
  fill(dir / "datos.dbf");
  dbf::Table t = dbf::Table::open(dir / "datos.dbf", dbf::exclusive());
  int beats = 0;
  {
    const dbf::WorkPulse pulse([&] { ++beats; });
    GetParam().pass(t, dir.path());
  }
  EXPECT_GE(beats, kAtLeast);
  // Gone with its scope.
  const int before = beats;
  GetParam().pass(t, dir.path());
  EXPECT_EQ(beats, before);
}

INSTANTIATE_TEST_SUITE_P(Passes, PulseThroughAPass,
                         ::testing::Values(PassCase{"Pack", [](dbf::Table& table, const fs::path&) { table.pack(); }},
                                           PassCase{"IndexBuild",
                                                    [](dbf::Table& table, const fs::path& folder) {
                                                      table.createIndex(folder / "icod", "CODIGO");
                                                    }},
                                           PassCase{"Copy",
                                                    [](dbf::Table& table, const fs::path& folder) {
                                                      table.copyTo(folder / "copia");
                                                    }}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(WorkPulse, TheInnermostIsCalledAndAPassInsideItDoesNotCallItAgain) {
  testsupport::TempDir dir;
  fill(dir / "datos.dbf");
  fill(dir / "otros.dbf");
  dbf::Table t = dbf::Table::open(dir / "datos.dbf", dbf::exclusive());
  dbf::Table other = dbf::Table::open(dir / "otros.dbf", dbf::exclusive());
  int outer = 0, inner = 0, depth = 0, deepest = 0;
  const dbf::WorkPulse out([&] { ++outer; });
  {
    const dbf::WorkPulse in([&] {
      ++inner;
      // Depth stays raised during the nested copy. Were the callback entered again from there,
      // deepest would reach 2.
      deepest = std::max(deepest, ++depth);
      // A window painting itself reads a table of its own.
      if (inner == 1) other.copyTo(dir / "copia");
      --depth;
    });
    t.pack();
  }
  EXPECT_EQ(outer, 0);
  EXPECT_GE(inner, kAtLeast);
  EXPECT_EQ(deepest, 1);
}

} // namespace
