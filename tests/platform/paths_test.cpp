/*
 * Checks how paths written for Windows are turned into host paths under a root folder that stands
 * for drive C, or under the working folder. Names are matched against the disk whatever their
 * case, and paths that could leave those folders are refused. The tests build real folders in a
 * temporary directory, because the result depends on what exists there.
 */
#include "platform/paths.h"

#include "dbf/error.h"
#include "dbf/paths.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class PathMap : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(root / "VELMORA/Temp");
    std::ofstream(root / "VELMORA/Temp/PREPORTE.DBF") << "x";
    fs::create_directories(work / "Imagen");
    // The working folder belongs to the dbf library, not to the map, so TearDown has to clear it
    // before the next test.
    dbf::setWorkingFolder(work);
  }
  void TearDown() override { dbf::setWorkingFolder({}); }

  testsupport::TempDir dir;
  // Members are initialised in order of declaration: root and work need dir, and map needs root.
  fs::path root = dir / "c";
  fs::path work = dir / "trabajo";
  platform::PathMap map{root};
};

// Parts found on disk take the spelling they have there, and the rest keep the one typed: with
// VELMORA/Temp present, C:/Velmora/TEMP/nuevo.dbf gives VELMORA/Temp/nuevo.dbf. Doubled separators
// and single dots disappear.
TEST_F(PathMap, DriveCStandsForTheRootAndExistingNamesAreFoundWhateverTheirCase) {
  const struct {
    const char* program;
    fs::path expected; // under the root
  } cases[] = {
      {R"(c:\velmora\temp\preporte.dbf)", "VELMORA/Temp/PREPORTE.DBF"},
      {R"(C:/Velmora/TEMP/nuevo.dbf)", "VELMORA/Temp/nuevo.dbf"},
      {R"(C:\velmora\export)", "VELMORA/export"},
      {R"(C:\Nuevo\Sub\Archivo.TXT)", "Nuevo/Sub/Archivo.TXT"},
      {R"(C:\\velmora\.\temp\/)", "VELMORA/Temp"},
      {R"(c:velmora)", "VELMORA"},
      {R"(C:\)", ""},
      {"C:", ""},
  };
  for (const auto& c : cases) {
    const auto host = map.map(QString::fromUtf8(c.program));
    ASSERT_TRUE(host) << c.program;
    // Joining root with an empty path would add a trailing separator and make the comparison fail,
    // so that case compares with root itself.
    EXPECT_EQ(*host, c.expected.empty() ? root : root / c.expected) << c.program;
  }
}

TEST_F(PathMap, NamesWithoutADriveAreHostPathsOrInTheWorkingFolder) {
  std::ofstream(work / "Personal.DBF") << "x";
  const auto workText = QString::fromStdString(work.string());
  EXPECT_EQ(map.map(QStringLiteral("personal.dbf")), work / "Personal.DBF");
  EXPECT_EQ(map.map(QStringLiteral(R"(imagen\logito.jpg)")), work / "Imagen/logito.jpg");
  EXPECT_EQ(map.map(workText + QStringLiteral(R"(\IMAGEN\12345678.jpg)")), work / "Imagen/12345678.jpg");
  EXPECT_EQ(map.map(QString()), work);
}

TEST_F(PathMap, OtherDrivesAndParentFoldersAreRefused) {
  // A parent step is refused even where the result would stay inside the root, as in
  // C:\velmora\temp\.. here. map returns an empty result, while require throws InvalidArgument.
  for (const char* refused : {R"(D:\velmora)", R"(e:)", R"(c:\velmora\..\..\etc\passwd)", R"(C:\velmora\temp\..)",
                              R"(..\otro)", "imagen/../../x", "/etc/../root"}) {
    EXPECT_FALSE(map.map(QString::fromUtf8(refused))) << refused;
    try {
      map.require(QString::fromUtf8(refused));
      ADD_FAILURE() << refused;
    } catch (const dbf::Error& e) {
      EXPECT_EQ(e.kind(), dbf::ErrorKind::InvalidArgument) << refused;
    }
  }
}

TEST_F(PathMap, TwoEntriesThatDifferOnlyInCaseAreAnError) {
  // Temp and TEMP now both match the typed temp, which needs a file system that tells case apart.
  // map throws, whereas ensureFolder returns nothing and names the parent folder in why.
  fs::create_directories(root / "VELMORA/TEMP");
  try {
    map.map(QStringLiteral(R"(c:\velmora\temp\preporte.dbf)"));
    ADD_FAILURE() << "no error";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::Ambiguous);
  }
  QString why;
  EXPECT_FALSE(map.ensureFolder(QStringLiteral(R"(c:\velmora\temp)"), &why));
  EXPECT_TRUE(why.contains(QString::fromStdString((root / "VELMORA").string()))) << why.toStdString();
}

TEST_F(PathMap, FixedFoldersOfTheProgram) {
  EXPECT_EQ(map.systemFolder(), root / "Windows/System32");
  EXPECT_EQ(map.tempFolder(), root / "VELMORA/Temp");
  EXPECT_EQ(map.exportFolder(), root / "VELMORA/export");
  // Made after the first lookup, so the changed answer shows that the disk is consulted again on a
  // later call.
  fs::create_directories(root / "WINDOWS/system32");
  EXPECT_EQ(map.systemFolder(), root / "WINDOWS/system32");
}

TEST_F(PathMap, FoldersAreMadeWhenFirstNeeded) {
  const auto made = map.ensureFolder(QStringLiteral(R"(C:\velmora\export\mes)"));
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, root / "VELMORA/export/mes");
  EXPECT_TRUE(fs::is_directory(*made));
  EXPECT_EQ(map.ensureFolder(QStringLiteral(R"(c:\VELMORA\EXPORT\MES)")), made) << "found, not made twice";

  // Not even the root exists here, so it is created as well, and the lower-case names are kept for
  // want of anything to match.
  platform::PathMap fresh(dir / "sin-crear");
  EXPECT_EQ(fresh.ensureFolder(QStringLiteral(R"(c:\velmora\temp)")), dir / "sin-crear/velmora/temp");
}

TEST_F(PathMap, AFolderThatCannotBeMadeIsReportedWithItsHostPath) {
  std::ofstream(root / "VELMORA/export") << "a file in the way";
  QString why;
  EXPECT_FALSE(map.ensureFolder(QStringLiteral(R"(C:\velmora\export)"), &why));
  EXPECT_TRUE(why.contains(QString::fromStdString((root / "VELMORA/export").string()))) << why.toStdString();

  why.clear();
  EXPECT_FALSE(map.ensureFolder(QStringLiteral(R"(C:\velmora\..\x)"), &why));
  EXPECT_FALSE(why.isEmpty());
}

// Unwanted characters are dropped first and runs of dots then shrink to one: ../../etc/passwd
// becomes ....etcpasswd, then .etcpasswd. A name with nothing left but a dot is refused.
TEST(PathMapSafeFileName, KeepsOnlyWhatCannotLeaveTheFolder) {
  const struct {
    const char* name;
    const char* expected; // nullptr: refused
  } cases[] = {
      {"12345678.jpg", "12345678.jpg"},
      {" 4567890 .jpg", "4567890.jpg"},
      {"PEÑA_Nuñez-2.txt", "PEÑA_Nuñez-2.txt"},
      {"../../etc/passwd", ".etcpasswd"},
      {R"(..\..\x.jpg)", ".x.jpg"},
      {"a..b...txt", "a.b.txt"},
      {"1bak20260309 08:15:00.txt", "1bak20260309081500.txt"},
      {"a/b\\c:d*e?f", "abcdef"},
      {"", nullptr},
      {" / \\ ", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"...", nullptr},
      {"./", nullptr},
  };
  for (const auto& c : cases) {
    const auto safe = platform::safeFileName(QString::fromUtf8(c.name));
    if (c.expected) {
      EXPECT_EQ(safe, QString::fromUtf8(c.expected)) << c.name;
    } else {
      EXPECT_FALSE(safe) << c.name;
    }
  }
}

} // namespace
