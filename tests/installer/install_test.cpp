/*
 * Exercises the installer's copying functions without a window, on real files in a temporary
 * folder. Each test copies a prepared medium into a target or system folder, then compares bytes
 * and opens the installed operators table to see which passwords work. A Report travels through
 * the calls and gathers failures and kept tables, so one bad file does not end the run and the
 * tests can check the report against the disk.
 */
#include "installer/install.h"

#include "clocks/drivers.h"
#include "shell/operators.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using installer::Report;

namespace {

// The medium's operators table, the installation and the checks afterwards all have to use this
// one key.
const std::string kKey = "clave-de-prueba";

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the content is on file before
// the next step reads it. Earlier content is replaced.
void write(const fs::path& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

// Drops order and reasons, so tests can compare just which files failed.
std::set<std::string> names(const std::vector<installer::Failure>& failures) {
  std::set<std::string> out;
  for (const auto& f : failures) out.insert(f.what);
  return out;
}

// A medium as the installer finds it: the program, its library, the shipped
// tables with an administrator password nobody knows, and the component.
class Installation : public ::testing::Test {
protected:
  // Has to come first: the three paths below are built from it when the fixture is constructed.
  testsupport::TempDir dir;
  fs::path medium = dir / "medio";
  // Not created in SetUp; install() makes it, together with its parent.
  fs::path target = dir / "asistencia" / "velmoral";
  fs::path system = dir / "System32";

  void SetUp() override {
    fs::create_directories(medium);
    fs::create_directories(system);
    write(medium / "velmoralite.exe", "programa v2");
    write(medium / "libmysql.dll", "biblioteca v2");
    shell::createShippedOperators(medium, kKey, shell::randomPassword());
    shell::createShippedClockSettings(medium);
    // copy_file throws if a driver file is absent, so an incomplete medium stops the test here and
    // not in a later comparison.
    for (const char* name : clocks::kDriverFiles) fs::copy_file(fs::path(CLOCKKEEPER_DRIVER_DIR) / name, medium / name);
  }

  // The folder is made first because the copy writes into it. The result of makeFolder can be
  // dropped since a failure is also in the report. An empty `given` asks for a generated password,
  // and a null `steps` means nobody counts.
  Report install(std::optional<std::string> given, int* steps = nullptr) {
    Report report;
    installer::makeFolder(target, report);
    installer::copyProgramFiles(medium, target, {kKey, std::move(given)}, report, [&] {
      if (steps) ++*steps;
    });
    return report;
  }
};

TEST(InstallerHelp, HoldsItsLinesInOrderEachEndedByCrLf) {
  const std::vector<std::string> golden = {
      "INSTRUCCIONES PARA LA INSTALACION Y PUESTA EN FUNCIONAMIENTO DE SU SISTEMA ",
      "___________________________________________________________________________",
      "",
      "Paso 1 Instalar en Computador Principal : ",
      "       Proceda a Marcar el Boton de Instalacion Completa.",
      "       El sistema por defecto tratara de Instalar en C:\\Asistencia\\velmoral",
      "       Si desea hacerlo en Otra Carpeta Creela y luego seleccione.",
      "       El Instalador generara, la Carpeta de Trabajo C:\\Velmora.",
      "       Y se instalaran los driver para el manejo de su equipo.",
      "",
      "",
      "Instalar en Computador Auxiliar : ",
      "       Proceda a Marcar el Boton de Instalacion Drivers",
      "       El Instalador generara, la Carpeta de Trabajo C:\\Velmora.",
  };
  std::string expected;
  // The last line gets its CR LF too, so the whole text ends with one.
  for (const auto& line : golden) expected += line + "\r\n";
  EXPECT_EQ(installer::helpText(), expected);
  // Guards the expected text itself: a missing underscore in the ruler is hard to see by eye.
  EXPECT_EQ(golden[1].size(), 75u);
}

TEST_F(Installation, AFreshFolderGetsTheFourFilesAndTheAdministratorTheGivenPassword) {
  int steps = 0;
  const Report report = install("Entrada-2026", &steps);
  EXPECT_FALSE(report.failed()) << installer::failureText(report);
  // Two program files and two tables make four steps.
  EXPECT_EQ(steps, 4);
  // voperado.dbf is left out because setting the password changes its bytes; the logins below
  // check it instead.
  for (const char* name : {"velmoralite.exe", "libmysql.dll", "user020.dat"})
    EXPECT_EQ(bytes(target / name), bytes(medium / name)) << name;
  EXPECT_TRUE(report.kept.empty());
  EXPECT_EQ(report.adminCode, "ADMIN");
  EXPECT_FALSE(report.generatedPassword);

  const shell::Operators installed(target, kKey);
  EXPECT_TRUE(installed.checkPassword("ADMIN", "Entrada-2026"));
  EXPECT_FALSE(installed.checkPassword("ADMIN", "otra"));
  EXPECT_FALSE(shell::Operators(medium, kKey).checkPassword("ADMIN", "Entrada-2026")) << "the medium is left alone";
  ASSERT_EQ(installed.list().size(), 1u);
  EXPECT_EQ(installed.list()[0].type, 'A');
  // Nothing of the table's preparation is left beside it.
  for (const auto& e : fs::directory_iterator(target)) EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST_F(Installation, WithoutAGivenPasswordOneIsMadeAndWorks) {
  const Report report = install(std::nullopt);
  ASSERT_TRUE(report.generatedPassword);
  EXPECT_GE(report.generatedPassword->size(), 8u);
  EXPECT_TRUE(shell::Operators(target, kKey).checkPassword("ADMIN", *report.generatedPassword));
}

TEST_F(Installation, TheSitesTablesStayAndTheProgramIsReplaced) {
  // Plays the earlier installation whose tables the second one must respect.
  install("primera");
  shell::Operators ops(target, kKey);
  shell::Operator clerk;
  clerk.code = "ANA";
  clerk.name = "ANA PEREZ";
  // save() gives a false value on success; ANA's login at the end depends on this row.
  ASSERT_FALSE(ops.save(clerk, "ana-clave"));
  // The site's settings as the clock window leaves them, under another case.
  fs::rename(target / "user020.dat", target / "USER020.DAT");
  // Taken after ANA was added and the file renamed, so both snapshots hold the site's own state,
  // not the shipped one.
  const std::string settings = bytes(target / "USER020.DAT");
  const std::string operators = bytes(target / "voperado.dbf");
  write(target / "velmoralite.exe", "programa v1");

  const Report report = install("segunda");
  EXPECT_FALSE(report.failed()) << installer::failureText(report);
  // The shipped name is reported although the file on disk is now in capitals, and the order
  // counts.
  EXPECT_THAT(report.kept, ::testing::ElementsAre("voperado.dbf", "user020.dat"));
  EXPECT_FALSE(report.generatedPassword);
  EXPECT_EQ(bytes(target / "voperado.dbf"), operators);
  EXPECT_EQ(bytes(target / "USER020.DAT"), settings);
  EXPECT_FALSE(fs::exists(target / "user020.dat")) << "no second copy beside the site's";
  EXPECT_EQ(bytes(target / "velmoralite.exe"), "programa v2");
  EXPECT_TRUE(shell::Operators(target, kKey).checkPassword("ANA", "ana-clave"));
  // A kept table keeps its passwords: "segunda" was given to the second run but is not applied.
  EXPECT_TRUE(shell::Operators(target, kKey).checkPassword("ADMIN", "primera"));
}

TEST_F(Installation, AMissingSourceAndATargetThatCannotBeWrittenAreListedAndTheRestGoesIn) {
  fs::remove(medium / "libmysql.dll");
  // A folder under the file's name blocks the copy without any change of permissions.
  fs::create_directories(target / "velmoralite.exe"); // a folder in the program's place
  int steps = 0;
  const Report report = install("clave", &steps);
  EXPECT_EQ(steps, 4) << "the bar moves for a failed file too";
  EXPECT_EQ(names(report.filesNotCopied), (std::set<std::string>{"velmoralite.exe", "libmysql.dll"}));
  EXPECT_TRUE(report.foldersNotCreated.empty());
  EXPECT_EQ(bytes(target / "user020.dat"), bytes(medium / "user020.dat"));
  EXPECT_TRUE(shell::Operators(target, kKey).checkPassword("ADMIN", "clave"));
  for (const auto& f : report.filesNotCopied) EXPECT_FALSE(f.reason.empty()) << f.what;

  const std::string text = installer::failureText(report);
  // Each failure is a line of two blanks, the name and an opening parenthesis.
  EXPECT_NE(text.find("  velmoralite.exe ("), std::string::npos) << text;
  EXPECT_NE(text.find("  libmysql.dll ("), std::string::npos) << text;
  EXPECT_EQ(text.find("user020.dat"), std::string::npos) << text;
}

TEST_F(Installation, FromTheInstallationFolderItselfEveryFileStaysWhole) {
  // Source and destination are now the same files, so a copy that emptied its destination first
  // would lose the source.
  target = medium;
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(medium)) before[e.path().filename().string()] = bytes(e.path());
  const Report report = install("clave");
  EXPECT_FALSE(report.failed()) << installer::failureText(report);
  // The snapshot includes voperado.dbf, so this also shows that "clave" was not written into the
  // table already there.
  for (const auto& [name, content] : before) EXPECT_EQ(bytes(medium / name), content) << name;
}

TEST_F(Installation, NoUsableFolderCopiesNothingAndSaysSo) {
  Report report;
  // An empty target path puts all four names on the list; the step callback may be omitted.
  installer::copyProgramFiles(medium, {}, {kKey, "clave"}, report);
  EXPECT_EQ(report.filesNotCopied.size(), 4u);
}

TEST_F(Installation, TheNineDriverFilesGoInOneByOneAndAFailedOneIsNamed) {
  // One source is missing and one destination is blocked: nine steps are still counted, two names
  // listed, and the other seven files arrive.
  fs::remove(medium / "plce.dll");
  fs::create_directories(system / "tcpcomm.dll");
  Report report;
  int steps = 0;
  installer::copyDriverFiles(medium, system, report, [&] { ++steps; });
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(names(report.filesNotCopied), (std::set<std::string>{"plce.dll", "tcpcomm.dll"}));
  for (const char* name : clocks::kDriverFiles) {
    if (std::string(name) == "plce.dll" || std::string(name) == "tcpcomm.dll") continue;
    EXPECT_EQ(bytes(system / name), bytes(medium / name)) << name;
  }
  // A missing source must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(system / "plce.dll"));
}

TEST_F(Installation, FoldersAreMadeWithTheirParentsOrListed) {
  Report report;
  EXPECT_TRUE(installer::makeFolder(dir / "a" / "b" / "c", report));
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  // A plain file cannot have a folder below it, so the second makeFolder has to fail.
  write(dir / "archivo", "x");
  EXPECT_FALSE(installer::makeFolder(dir / "archivo" / "debajo", report));
  // The same report served both calls, so a single entry shows that the successful one added
  // nothing.
  ASSERT_EQ(report.foldersNotCreated.size(), 1u);
  EXPECT_EQ(report.foldersNotCreated[0].what, (dir / "archivo" / "debajo").string());
  EXPECT_TRUE(report.failed());
  EXPECT_NE(installer::failureText(report).find("Carpetas no creadas:"), std::string::npos);
}

TEST(InstallerTables, OnlyTheSitesTablesAreKept) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"velmoralite.exe", false}, {"libmysql.dll", false}, {"voperado.dbf", true}, {"user020.dat", true}};
  // The answer depends on the name alone; no file has to exist for it.
  for (const auto& [name, kept] : cases) EXPECT_EQ(installer::keptWhenPresent(name), kept) << name;
}

} // namespace
