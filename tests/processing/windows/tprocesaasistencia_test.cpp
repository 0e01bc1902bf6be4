/*
 * Shows the batch computation window over the shared paid-days folder and reads back the
 * bpasiste.dbf it leaves. SetUp prepares a fresh working folder and output root before a test
 * constructs the window. The computation does not run inside show(): it starts from the event
 * loop, so each test pumps events before it looks at the output or the row counter.
 */
#include "processing/windows/tprocesaasistencia.h"

#include "../paiddays_fixture.h"
#include "platform/workfolder.h"
#include "support/scoped_env.h"
#include "support/scripted_test.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace paiddaystest;

namespace {

class BatchComputation : public testsupport::ScriptedTest {
protected:
  ScopedCurrentFolder keep;
  ScopedEnv env;
  testsupport::TempDir dir;
  testsupport::TempDir cRoot;

  void SetUp() override {
    // temp() looks under this same root, so the window's output lands in the test's own directory.
    env.set("VELMORA_C_ROOT", cRoot.path().string().c_str());
    datastore::registerStandardIndexes();
    platform::takeWorkingFolder(QString::fromStdString(dir.path().string()));
    build(dir.path());
  }

  fs::path temp() const { return cRoot / "velmora" / "temp"; }

  static QDate date(dbf::Date d) { return QDate(d.year(), d.month(), d.day()); }
};

TEST_F(BatchComputation, ShowingItComputesThePeriodWithItsMarks) {
  processing::Tprocesaasistencia w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("  "));
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Procesando informacion "));
  EXPECT_FALSE(w.oFondo->pixmap().isNull());
  w.first = date(firstDay());
  w.last = date(lastDay());
  w.show();
  EXPECT_FALSE(fs::exists(temp() / "bpasiste.dbf")); // not before the window is up
  QApplication::processEvents();
  // The rows of the personnel window's computation, with the rest-day and
  // holiday marks and the lateness text, and none after the last day.
  EXPECT_THAT(storedLines(temp()), ::testing::ElementsAreArray(expectedLines(true)));
  EXPECT_EQ(w.rowsWritten(), expectedLines(true).size());
  EXPECT_EQ(w.oBarra->value(), 100);
  // Shown again, it does not run again.
  fs::remove(temp() / "bpasiste.dbf");
  // Hiding first makes the next show() a real one; a second run would bring the removed file back.
  w.hide();
  w.show();
  QApplication::processEvents();
  EXPECT_FALSE(fs::exists(temp() / "bpasiste.dbf"));
}

TEST_F(BatchComputation, WithoutAPeriodNothingIsSelected) {
  processing::Tprocesaasistencia w;
  w.show();
  QApplication::processEvents();
  // With first and last unset the table is still created, just without rows.
  ASSERT_TRUE(fs::exists(temp() / "bpasiste.dbf"));
  EXPECT_TRUE(storedLines(temp()).empty());
  EXPECT_EQ(w.rowsWritten(), 0u);
}

} // namespace
