/*
 * Runs the CMake script that assembles the installation medium and checks the folder it leaves
 * behind. makeMedium starts the script as a separate process with the build's own programs as
 * inputs, and bytes reads files whole so that copies can be compared exactly. One test opens the
 * shipped tables through the shell code and inspects the launcher. The other covers a client
 * library that is not given or does not exist, where the run must fail and leave no folder.
 */
#include "clocks/drivers.h"
#include "platform/settings.h"
#include "shell/operators.h"
#include "support/run.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, not as an error.
std::string bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The medium command's own step, run on what this build made, into a
// folder of the test's own.
testsupport::RunResult makeMedium(const fs::path& medium, const std::string& library) {
  // CMake takes the definitions only if they stand before -P, so the script comes last.
  return testsupport::run({CMAKE_PROGRAM, "-DMEDIUM=" + medium.string(), "-DPROGRAM=" VELMORALITE_PROGRAM,
                           "-DINSTALLER=" INSTALLER_PROGRAM, "-DREGSVR32=" REGSVR32_PROGRAM,
                           "-DPREPARE=" PREPARE_PROGRAM, "-DDRIVERS=" CLOCKKEEPER_DRIVER_DIR, "-DLIBMYSQL=" + library,
                           "-P", MEDIUM_SCRIPT});
}

TEST(InstallationMedium, HoldsTheInstallersFilesUnderTheirNamesAndAnAdministratorNobodyKnows) {
  testsupport::TempDir dir;
  const fs::path library = dir / "libmysql-construida.so";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // script copies it.
  std::ofstream(library, std::ios::binary) << "la biblioteca que hizo la compilacion";
  // Whatever the person making the medium has set must not reach it.
  ScopedEnv env;
  env.set("VELMORA_ADMIN_PASSWORD", "conocida")
      .set("VELMORA_CIPHER_KEY", "clave-del-que-compila")
      .set("VELMORA_CONFIG", QByteArray::fromStdString((dir / "ninguno.ini").string()));
  const auto r = makeMedium(dir / "medio", library.string());
  // Settings reads its key in this process further down, so the builder's key has to be gone by
  // then.
  env.unset("VELMORA_CIPHER_KEY");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "medio")) names.insert(e.path().filename().string());
  std::set<std::string> expected = {"velmoralite.exe", "libmysql.dll", "voperado.dbf", "user020.dat",
                                    "instalvelmorab",  "regsvr32",     "instalar"};
  expected.insert(clocks::kDriverFiles.begin(), clocks::kDriverFiles.end());
  // Comparing whole sets makes a stray extra file fail as surely as a missing one.
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(fs::exists(dir / "medio.tablas"));

  EXPECT_EQ(bytes(dir / "medio" / "velmoralite.exe"), bytes(VELMORALITE_PROGRAM));
  EXPECT_EQ(bytes(dir / "medio" / "libmysql.dll"), bytes(library));
  EXPECT_EQ(bytes(dir / "medio" / "instalvelmorab"), bytes(INSTALLER_PROGRAM));
  for (const char* name : clocks::kDriverFiles)
    EXPECT_EQ(bytes(dir / "medio" / name), bytes(fs::path(CLOCKKEEPER_DRIVER_DIR) / name)) << name;

  // The shipped tables, written with the program's default cipher key.
  const shell::Operators shipped(dir / "medio", platform::Settings().cipherKey().toStdString());
  ASSERT_EQ(shipped.list().size(), 1u);
  EXPECT_EQ(shipped.list()[0].code, "ADMIN");
  EXPECT_FALSE(shipped.checkPassword("ADMIN", "conocida"));
  const auto slot = shell::readClockSlot(dir / "medio", 5);
  ASSERT_TRUE(slot);
  EXPECT_FALSE(slot->network);

  const std::string launcher = bytes(dir / "medio" / "instalar");
  // rfind from position 0 can match only at the start, so the shebang must be the very first
  // bytes.
  EXPECT_EQ(launcher.rfind("#!/bin/sh\n", 0), 0u);
  EXPECT_NE(launcher.find("exec ./instalvelmorab"), std::string::npos);
  EXPECT_TRUE((fs::status(dir / "medio" / "instalar").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST(InstallationMedium, WithoutTheClientLibraryTheCommandFailsNamingIt) {
  testsupport::TempDir dir;
  // Both runs share one target folder, which works because a failed run leaves none behind.
  for (const std::string& library : {std::string(), (dir / "no-hay.so").string()}) {
    const auto r = makeMedium(dir / "medio", library);
    EXPECT_NE(r.exitCode, 0) << library;
    EXPECT_NE(r.err.find("libmysql.dll"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "medio")) << "no medium without it";
  }
}

} // namespace
