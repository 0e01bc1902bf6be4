// The download's storing stopped before any step of the file layer: the
// punch table opens, its indexes hold every record, no punch is counted
// blank, and storing the same rows again gives what an unbroken run gives.
#include "capture/download.h"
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

// A fresh data folder with two active persons. Their codes are the eight-digit form of the ids 7
// and 8 that rows() sends.
void folder(const fs::path& dir) {
  datastore::createMissingTables(dir);
  dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
  for (const char* code : {"00000007", "00000008"}) {
    p.append();
    p.setText("CODPERSON", code);
    p.setText("NOMPERSON", "PERSONA");
    p.setText("ACTIVO", "S");
    p.setText("HORARIO", "D1");
  }
}

// Two persons with four times each give eight punches, in a fixed order that the comparison of
// partial runs relies on.
std::vector<capture::DownloadRow> rows() {
  std::vector<capture::DownloadRow> out;
  for (const char* id : {"7", "8"})
    for (const char* hora : {"08:00:00", "13:00:00", "14:00:00", "17:00:00"}) {
      capture::DownloadRow r;
      r.codigo = id;
      r.fecha = "2026-12-01";
      r.hora = hora;
      r.slot = 1;
      out.push_back(r);
    }
  return out;
}

// Each punch stored, its key through every standard index checked.
std::vector<std::string> stored(const fs::path& dir) {
  dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
  std::vector<fs::path> indexes;
  for (const auto& ix : datastore::tableDef("asiste").indexes) indexes.push_back(dir / (std::string(ix.file) + ".ntx"));
  t.setIndexes(indexes);
  // The indexes are attached before the check so that it covers them too; an empty list means it
  // found nothing wrong.
  EXPECT_EQ(t.check(), std::vector<std::string>{});
  std::vector<std::string> out;
  // Reads by record number, from 1, so the punches come in the order they were stored and not in
  // an index's order.
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    out.push_back(t.text("CODPERSONA") + " " + t.text("HORA") + " " + t.text("ACCESO"));
  }
  return out;
}

} // namespace

TEST(StoppedStoring, EveryStopKeepsWhatWasStoredWholeAndTheRerunStoresTheRest) {
  // Has to come before the first folder is made; the last line of the test takes the provider away
  // again.
  datastore::registerStandardIndexes();
  std::vector<std::string> whole;
  {
    testsupport::TempDir dir;
    folder(dir.path());
    capture::storePunches(dir.path(), rows(), 300);
    whole = stored(dir.path());
    ASSERT_EQ(whole.size(), 8u);
  }
  for (const FileStep kind : {FileStep::Write, FileStep::Sync, FileStep::Rename, FileStep::Unlink}) {
    int stops = 0;
    // Each round starts from a new folder and stops one step later, until a run gets through
    // without being stopped, which ends the loop for this kind.
    for (int n = 1;; ++n) {
      testsupport::TempDir dir;
      folder(dir.path());
      if (!stoppedBefore(kind, n, [&] { capture::storePunches(dir.path(), rows(), 300); })) break;
      ++stops;
      SCOPED_TRACE("stopped before step " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(kind)));
      const auto found = stored(dir.path());
      // Must stop the test here, since a longer list would carry the iterator below past the end
      // of whole.
      ASSERT_LE(found.size(), whole.size());
      // What is there is the first punches, whole.
      EXPECT_EQ(found,
                std::vector<std::string>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(found.size())));
      // All eight rows are sent again, including those already stored, and must still end as eight
      // without doubles.
      capture::storePunches(dir.path(), rows(), 300);
      EXPECT_EQ(stored(dir.path()), whole);
    }
    if (kind == FileStep::Write) {
      // Shows that storing really was interrupted, at three or more writes; the other kinds may
      // have no step at all.
      EXPECT_GT(stops, 2);
    }
  }
  dbf::setStandardIndexProvider({});
}
