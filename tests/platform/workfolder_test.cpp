/*
 * Checks that the program's working folder, once taken, stays fixed while the process's current
 * folder moves. Taking a folder also sets the base that dbf::absoluteName uses for relative table
 * names, and restoreCurrentFolder goes back to it.
 */
#include "platform/workfolder.h"

#include "dbf/error.h"
#include "dbf/paths.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

class WorkFolder : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(work);
    fs::create_directories(other);
  }
  // The working folder is global state, so it is cleared to keep one test from reaching the next.
  void TearDown() override { dbf::setWorkingFolder({}); }

  testsupport::TempDir dir;
  // canonical() is applied to the temporary folder alone, since this one does not exist until
  // SetUp. It removes links, so paths compare equal to what the system reports.
  fs::path work = fs::canonical(dir.path()) / "trabajo";
  fs::path other = fs::canonical(dir.path()) / "otra";
  ScopedCurrentFolder keep;
};

TEST_F(WorkFolder, RelativeNamesStayInTheFolderTakenWhateverTheCurrentFolderBecomes) {
  ASSERT_TRUE(QDir::setCurrent(q(work)));
  EXPECT_EQ(platform::takeWorkingFolder(), work);

  ASSERT_TRUE(QDir::setCurrent(q(other))); // as a file dialog might leave it
  EXPECT_EQ(platform::workingFolder(), work);
  EXPECT_EQ(dbf::absoluteName("personal.dbf"), work / "personal.dbf");

  ASSERT_TRUE(platform::restoreCurrentFolder());
  EXPECT_EQ(fs::current_path(), work);
}

TEST_F(WorkFolder, AChosenFolderIsTakenAndMadeCurrent) {
  ASSERT_TRUE(QDir::setCurrent(q(other)));
  // Starting in "otra", the relative name leads to its neighbour, and the final slash is gone from
  // the result.
  EXPECT_EQ(platform::takeWorkingFolder(QStringLiteral("../trabajo/")), work);
  EXPECT_EQ(dbf::absoluteName("personal.dbf"), work / "personal.dbf");
  EXPECT_EQ(fs::current_path(), work);
}

TEST_F(WorkFolder, AChosenFolderThatDoesNotExistIsAnErrorAndChangesNothing) {
  platform::takeWorkingFolder(q(work));
  try {
    platform::takeWorkingFolder(q(dir / "falta"));
    ADD_FAILURE() << "no error";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::NotFound);
    // The message must name the missing folder, so the user can tell which one was meant.
    EXPECT_NE(std::string(e.what()).find((dir / "falta").string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(platform::workingFolder(), work);
}

} // namespace
