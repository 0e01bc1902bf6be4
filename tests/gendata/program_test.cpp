/*
 * Runs the built generator as a separate process and judges it from outside: by its exit code, its
 * printed text and the files it leaves. A fixture gives each test its own folder and environment,
 * so a developer's settings cannot sway the result. A completed run ends with 0, a refusal with 2
 * and a message on the error output.
 */
#include "support/run.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The program reads the cipher key and the administrator's password from
// the settings; the test gives it settings of its own.
class GendataProgram : public ::testing::Test {
protected:
  void SetUp() override {
    env.set("VELMORA_CONFIG", QByteArray::fromStdString((dir / "velmoralite.ini").string()));
    env.set("VELMORA_CIPHER_KEY", "clave-de-prueba");
    // Must be unset for the forced run below, which has to make up a password because none is
    // given to it.
    env.unset("VELMORA_ADMIN_PASSWORD");
  }
  // Declared before env and so destroyed after it: the settings never outlive the folder they
  // point into.
  testsupport::TempDir dir;
  ScopedEnv env;
};

TEST_F(GendataProgram, MakesTheHandfulAndNamesItsLateArrivalAndForgottenPunch) {
  const auto r = testsupport::run({GENDATA_PROGRAM, (dir / "w").string(), "--scenario", "handful", "--clock-state",
                                   (dir / "reloj.json").string(), "--admin-password", "x1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("5 activos"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Tardanza: 00001004 el 06/03/2024, llegó 08:23:40"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Marca olvidada: 00001005 el 07/03/2024"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("115 marcas del periodo"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Contraseña"), std::string::npos) << "a password given is not shown again";
  EXPECT_TRUE(fs::exists(dir / "w" / "asiste.dbf"));
  EXPECT_TRUE(fs::exists(dir / "reloj.json"));

  // A second run meets a folder with tables in it.
  const auto again = testsupport::run({GENDATA_PROGRAM, (dir / "w").string(), "--scenario", "handful"});
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_NE(again.err.find("no está vacía"), std::string::npos) << again.err;
  const auto forced = testsupport::run({GENDATA_PROGRAM, (dir / "w").string(), "--scenario", "handful", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  // Without a password given, a random one is made and shown once.
  EXPECT_NE(forced.out.find("Operador: ADMIN   Contraseña: "), std::string::npos) << forced.out;
}

TEST_F(GendataProgram, RefusesWhatItCannotDo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::string w = (dir / "w").string();
  // Each row gives arguments and a fragment of the refusal expected. The first runs backwards,
  // from 31 March to 1 March; the last gives no arguments, so even the folder is lacking.
  const Case cases[] = {
      {{w, "--from", "2024-03-31", "--to", "2024-03-01"}, "posterior"},
      {{w, "--from", "31/02/2024"}, "fecha no válida"},
      {{w, "--persons", "muchas"}, "no numérico"},
      {{w, "--scenario", "handful", "--persons", "3"}, "no se combina"},
      {{w, "--scenario", "otro"}, "escenario desconocido"},
      {{}, "carpeta"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {GENDATA_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = testsupport::run(argv);
    EXPECT_EQ(r.exitCode, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // All cases share one folder, so a refusal that came after writing tables would fail the later
    // rows too.
    EXPECT_FALSE(fs::exists(dir / "w" / "asiste.dbf")) << c.message;
  }
}

} // namespace
