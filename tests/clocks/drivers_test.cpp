/*
 * Tests the copying of the clock driver files from a source folder to a target folder and the
 * choice of that source folder. The fixture fills the source with small text files, so most tests
 * can compare contents without real libraries. A failed copy has to report the file it stopped at
 * and leave the target as it was. One test uses a real built library, because it needs one that
 * can be loaded while it is being replaced.
 */
#include "clocks/drivers.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace fs = std::filesystem;
using clocks::copyDrivers;
using clocks::kDriverFiles;

namespace {

// A file that cannot be opened reads as an empty string, so comparing with a text that is not
// empty also proves that the file exists.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the caller goes on.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

class DriverCopy : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  fs::path source = dir / "driver";
  fs::path target = dir / "System32";

  void SetUp() override {
    fs::create_directories(source);
    fs::create_directories(target);
    // Each file holds its own name, so a copy that landed under another name would be noticed.
    for (const char* name : kDriverFiles) write(source / name, std::string("nuevo ") + name);
  }

  // Sorted because a directory is listed in no particular order. Everything in the folder is
  // listed, so a leftover temporary file would appear too.
  std::vector<std::string> targetNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(target)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DriverCopy, TheNineFilesAreCopiedInOrderOverOlderOnes) {
  write(target / "comms.dll", "viejo");
  write(target / "otro.dll", "ajeno");
  std::vector<int> steps;
  EXPECT_EQ(copyDrivers(source, target, [&](int k) { steps.push_back(k); }), std::nullopt);
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  for (const char* name : kDriverFiles) EXPECT_EQ(contents(target / name), std::string("nuevo ") + name) << name;
  EXPECT_EQ(contents(target / "otro.dll"), "ajeno");
  // The nine driver files and otro.dll. comms.dll is one of the nine and was replaced, so it adds
  // nothing to the count.
  EXPECT_EQ(targetNames().size(), 10u) << "no file left behind";
}

TEST_F(DriverCopy, AFileThatCannotBeReadStopsTheCopyAndLeavesTheTargetAsItWas) {
  for (const char* missing : {"commpro.dll", "rscagent.dll", "clocksdk.dll"}) {
    SCOPED_TRACE(missing);
    write(target / "clockkeeper.dll", "instalado");
    const std::string keep = contents(source / missing);
    fs::remove(source / missing);
    const auto failure = copyDrivers(source, target);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->file, missing);
    EXPECT_FALSE(failure->reason.empty());
    // The other driver files were readable, yet none of them may be in the target: one unreadable
    // file undoes or prevents the whole copy.
    EXPECT_EQ(targetNames(), (std::vector<std::string>{"clockkeeper.dll"}));
    EXPECT_EQ(contents(target / "clockkeeper.dll"), "instalado");
    // Puts the file back so that the next round has just one file missing.
    write(source / missing, keep);
  }
  fs::remove(source / "plce.dll");
  // A folder under the name of a driver file exists but cannot be read as one, so it must fail
  // like a missing file.
  fs::create_directory(source / "plce.dll");
  const auto folder = copyDrivers(source, target);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->file, "plce.dll");
}

TEST_F(DriverCopy, ATargetThatIsNoFolderIsReported) {
  fs::remove(target);
  write(target, "un archivo");
  const auto failure = copyDrivers(source, target);
  ASSERT_TRUE(failure.has_value());
  // The first file in the copying order is the one named, since the trouble already shows there.
  EXPECT_EQ(failure->file, "commpro.dll");
  EXPECT_EQ(contents(target), "un archivo");
}

TEST_F(DriverCopy, ALibraryThisProgramHasLoadedIsReplacedNotWrittenOver) {
  // A library loaded from the target, as the component is once a clock
  // window has used it: its mapped code must stay what it was.
  const fs::path built = fs::path(CLOCKKEEPER_DRIVER_DIR) / "commpro.dll";
  fs::copy_file(built, target / "commpro.dll");
  // The fixture's source file is plain text. With the real library on both sides, the contents
  // must be equal after the copy and the inode alone tells a replaced file from an overwritten
  // one.
  fs::copy_file(built, source / "commpro.dll", fs::copy_options::overwrite_existing);
  struct stat before {};
  ASSERT_EQ(::stat((target / "commpro.dll").c_str(), &before), 0);
  void* handle = ::dlopen((target / "commpro.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  const std::string loaded = contents(target / "commpro.dll");

  EXPECT_EQ(copyDrivers(source, target), std::nullopt);
  struct stat after {};
  ASSERT_EQ(::stat((target / "commpro.dll").c_str(), &after), 0);
  // The loaded library keeps the old inode in use, so its number cannot be given to the new file.
  // That is why dlclose comes after the comparison.
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file took the name";
  EXPECT_EQ(contents(target / "commpro.dll"), loaded);
  EXPECT_EQ(after.st_mode & 0777, before.st_mode & 0777);
  ::dlclose(handle);
}

} // namespace

TEST(DriverSource, TheWorkingFoldersOwnFilesComeFirstThenTheInstalledOnes) {
  testsupport::TempDir dir;
  const fs::path work = dir / "trabajo";
  const fs::path installed = dir / "share/velmoralite/driver";
  fs::create_directories(work);
  // Nothing anywhere: the failure is to name the working folder's.
  EXPECT_EQ(clocks::driverSource(work, installed), work / "driver");
  EXPECT_EQ(clocks::driverSource(work, {}), work / "driver");
  fs::create_directories(installed);
  // The working folder exists by now but has no driver folder in it, so the installed one is
  // chosen.
  EXPECT_EQ(clocks::driverSource(work, installed), installed);
  fs::create_directories(work / "driver");
  EXPECT_EQ(clocks::driverSource(work, installed), work / "driver");
}
