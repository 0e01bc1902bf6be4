/*
 * Drives the installer's window from a press on its header to the finished installation. Scripted
 * dialogs answer in place of a person, and the registration program is recorded when started, not
 * run. Each test queues its answers, presses an item, then checks the dialogs shown, the progress
 * values and the files on disk. The destination folder lives outside the window and survives it,
 * so setup and teardown both reset it. The medium holds built drivers, which lets two tests
 * register the component and reach an emulated clock through it.
 */
#include "installer/windows/instalador.h"

#include "clockkeeper/registry.h"
#include "clocks/drivers.h"
#include "clocks/windows/tcclock.h"
#include "dbf/table.h"
#include "installer/install.h"
#include "platform/settings.h"
#include "shell/operators.h"
#include "support/clock_env.h"
#include "support/run.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "widgets/headerbar.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>

namespace fs = std::filesystem;
using clocktest::address;
using clocktest::qs;
using platform::ScriptedDialogs;

namespace {

// The blanks at both ends belong to the title, which is compared exactly.
const QString kConfirm = QStringLiteral(" Confirme para efectuar ");
const QString kDriversQuestion = QStringLiteral("Desea Instalar los Drivers del Equipo en Este Computador?");
const char* const kGiven = "Clave-Inicial-7";

std::string bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder appears in the form the window holds: c:\asistencia\velmoral while the default
// stands, or the real path once a dialog has returned one.
QString copyQuestion(const QString& folder) {
  return QStringLiteral("Desea Copiar los Archivoa al Directorio ") + folder + QStringLiteral("?");
}

// Each test installs from a medium of its own, made of what the build made,
// into a C: folder, system folder and component registry of its own.
class InstallerWindow : public testsupport::ScriptedTest {
protected:
  // Has to be the first member, since the paths below are built from it.
  clocktest::ClockEnv world;
  fs::path medium = world.dir / "medio";
  // Where c:\asistencia\velmoral ends up on disk: the test's root folder takes the place of C:.
  fs::path defaultFolder = world.root / "asistencia" / "velmoral";
  // A pointer, because the window may be built only after the medium, the current folder and the
  // destination are ready.
  std::unique_ptr<installer::Instalador_Velmora> window;
  // The bar's values in order, as a person would see them: a value set while the bar or its label
  // is hidden is not recorded.
  std::vector<int> progress;

  void SetUp() override {
    world.place.env().set("VELMORA_ADMIN_PASSWORD", kGiven);
    fs::create_directories(medium);
    fs::copy_file(VELMORALITE_PROGRAM, medium / "velmoralite.exe");
#ifdef LIBMYSQL_LIBRARY
    fs::copy_file(LIBMYSQL_LIBRARY, medium / "libmysql.dll");
#else
    // Any content will do when there is no client library to copy, as it is only compared byte for
    // byte.
    std::ofstream(medium / "libmysql.dll", std::ios::binary) << "biblioteca cliente";
#endif
    shell::createShippedOperators(medium, key(), shell::randomPassword());
    shell::createShippedClockSettings(medium);
    for (const char* name : clocks::kDriverFiles) fs::copy_file(fs::path(CLOCKKEEPER_DRIVER_DIR) / name, medium / name);
    // The window is given no source path; the current folder is set to the medium before it is
    // built. The registration is later expected to start from this same folder.
    ASSERT_TRUE(QDir::setCurrent(qs(medium)));
    installer::CDESTINO = installer::kDefaultDestination;
    window = std::make_unique<installer::Instalador_Velmora>();
    // Setting the bar while it is hidden leaves no entry, so a full installation reads 1 to 13.
    // The lambda uses the fixture's window pointer, which is set before any test presses an item.
    QObject::connect(window->oProgressBar1(), &QProgressBar::valueChanged, [this](int value) {
      if (!window->oProgressBar1()->isHidden() && !window->oLabel1()->isHidden()) progress.push_back(value);
    });
  }
  void TearDown() override {
    // The window goes before the base class takes down the scripted services it was built with.
    window.reset();
    // A test that picked a folder has changed this value, which would otherwise carry over to
    // whatever runs next in the process.
    installer::CDESTINO = installer::kDefaultDestination;
    ScriptedTest::TearDown();
  }

  // Read from the settings, not written out again, so that the tables prepared here and those the
  // window handles share one key.
  static std::string key() { return platform::Settings().cipherKey().toStdString(); }
  ScriptedDialogs& dialogs() { return scripted.dialogs(); }
  void press(const char* caption) { testsupport::press(window->oHeader1(), QString::fromLatin1(caption)); }

  std::set<std::string> installedDrivers() const {
    std::set<std::string> names;
    // The system folder may not exist until drivers are copied; its absence counts as nothing
    // installed. A folder inside it is listed like a file.
    if (fs::exists(world.system32))
      for (const auto& e : fs::directory_iterator(world.system32)) names.insert(e.path().filename().string());
    return names;
  }
  // Compared as a whole set, so an extra file in the system folder fails a test just as a missing
  // one does.
  static std::set<std::string> allNine() { return {clocks::kDriverFiles.begin(), clocks::kDriverFiles.end()}; }

  // Runs the registration the installer started, as the person's machine
  // would, silent here where nobody closes its message box; then a clock
  // object is created from the registry and reaches an emulated clock.
  void registerAndConnect() {
    // A failed ASSERT leaves only this helper, not the test that called it, so both tests call it
    // as their last step.
    ASSERT_EQ(scripted.system().started.size(), 1u);
    const auto& started = scripted.system().started.front();
    EXPECT_TRUE(started.program.endsWith(QStringLiteral("regsvr32"))) << started.program.toStdString();
    EXPECT_EQ(started.arguments, QStringList{QStringLiteral("Clockkeeper.dll")});
    EXPECT_EQ(started.workingFolder, qs(medium));
    // Nothing is registered beforehand, so the entry found further down can only come from the run
    // in between.
    EXPECT_FALSE(clockkeeper::registry::lookup(qs(world.registryFile()), QString::fromLatin1(clockkeeper::kProgId)));
    const auto r = testsupport::run({REGSVR32_PROGRAM, "/s", started.arguments.front().toStdString()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto library =
        clockkeeper::registry::lookup(qs(world.registryFile()), QString::fromLatin1(clockkeeper::kProgId));
    ASSERT_TRUE(library);
    // Compares the files themselves, not the spelling of their paths. The entry has to lead to the
    // system folder's copy, although the medium the command starts from holds one as well.
    EXPECT_TRUE(fs::equivalent(library->toStdString(), world.system32 / "clockkeeper.dll"));

    auto clock = world.clock(1, 1, QStringLiteral("INSTALADO01"));
    // Declared first so that it outlives the clock object built on it.
    widgets::TForm host;
    clocks::TCCLOCK oClock(&host);
    oClock.Create();
    ASSERT_TRUE(oClock.isCreated()) << oClock.creationError().toStdString();
    ASSERT_TRUE(oClock.CONNECT_NET(address(1), 4370));
    QString serial;
    EXPECT_TRUE(oClock.GETSERIALNUMBER(1, serial));
    // The serial number was given to the emulated clock above, so reading it back shows that the
    // call went through the registered component and returned.
    EXPECT_EQ(serial, QStringLiteral("INSTALADO01"));
    oClock.DISCONNECT();
  }

  // The full installation into the default folder, made on the way.
  void installIntoTheDefaultFolder() {
    // The answers are queued in the order the questions come: yes to making the folder, an empty
    // answer that cancels the folder dialog, yes to the copy. Cancelling keeps the default, so the
    // copy question still names it in its c: form.
    dialogs().answerQuestion(true, QStringLiteral("No existe "));
    dialogs().answerFolder({});
    dialogs().answerQuestion(true, copyQuestion(QStringLiteral("c:\\asistencia\\velmoral")));
    press("Instalacion Completa");
  }

  // The bar must move by one for each file and skip none: fullBar(9) is 1, 2 and so on to 9.
  std::vector<int> fullBar(int steps) const {
    std::vector<int> values(static_cast<std::size_t>(steps));
    std::iota(values.begin(), values.end(), 1);
    return values;
  }
};

TEST_F(InstallerWindow, AFullInstallationIntoANewFolderTwoLevelsDownInstallsEverythingAndEndsSilently) {
  // None of these three folders exists yet, so the installer has to make the parents too.
  const fs::path chosen = world.root / "programas" / "control" / "velmoral";
  dialogs().answerQuestion(false, QStringLiteral("No existe "));
  dialogs().answerFolder(qs(chosen));
  dialogs().answerQuestion(true, copyQuestion(qs(chosen)));
  press("Instalacion Completa");

  const auto& shown = dialogs().shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, QStringLiteral("Desea Generarlo ?"));
  EXPECT_EQ(shown[0].text, QStringLiteral("El Directorio c:\\asistencia\\velmoralNo existe "));
  EXPECT_EQ(shown[1].kind, ScriptedDialogs::Kind::BrowseFolder);
  EXPECT_EQ(shown[1].title, QStringLiteral("Seleccione la Carpeta donde se Instalara"));
  EXPECT_EQ(shown[1].note, QStringLiteral("Instalador del Sistema "));
  EXPECT_EQ(shown[1].text, qs(world.root)) << "no to the folder still opens the dialog, at c:\\";
  EXPECT_EQ(shown[2].title, kConfirm);
  // The person said no to this folder, so it must not appear even though the installation went
  // ahead elsewhere.
  EXPECT_FALSE(fs::exists(defaultFolder));

  // Four program files and nine drivers share one bar, hence 13.
  EXPECT_EQ(progress, fullBar(13));
  EXPECT_TRUE(window->oProgressBar1()->isHidden());
  EXPECT_TRUE(window->oLabel1()->isHidden());
  EXPECT_TRUE(window->passwordNote()->isHidden()) << "a given password is not shown";
  // voperado.dbf is missing here because its password is changed on the way in; it is compared by
  // content below.
  for (const char* name : {"velmoralite.exe", "libmysql.dll", "user020.dat"})
    EXPECT_EQ(bytes(chosen / name), bytes(medium / name)) << name;
  EXPECT_EQ(installedDrivers(), allNine());
  for (const char* name : clocks::kDriverFiles) EXPECT_EQ(bytes(world.system32 / name), bytes(medium / name)) << name;
  EXPECT_TRUE(fs::is_directory(world.root / "velmora" / "temp"));
  EXPECT_TRUE(fs::is_directory(world.root / "velmora" / "export"));

  // The medium's operators, with the administrator's password set; the
  // administrator logs in with the password given to the installation.
  const shell::Operators installed(chosen, key());
  const shell::Operators shipped(medium, key());
  ASSERT_EQ(installed.list().size(), shipped.list().size());
  EXPECT_EQ(installed.list()[0].code, shipped.list()[0].code);
  EXPECT_EQ(installed.list()[0].permissions, shipped.list()[0].permissions);
  EXPECT_TRUE(installed.checkPassword("ADMIN", kGiven));
  // The password is set in the installed copy alone; the medium's table stays as shipped.
  EXPECT_FALSE(shipped.checkPassword("ADMIN", kGiven));

  registerAndConnect();
}

TEST_F(InstallerWindow, WithoutAGivenPasswordTheAdministratorsNewOneIsShownOnceAndLogsIn) {
  // The window already exists at this point, so the password has to be looked up when the
  // installation runs, not when the window is made.
  world.place.env().unset("VELMORA_ADMIN_PASSWORD");
  installIntoTheDefaultFolder();
  EXPECT_EQ(installer::CDESTINO, "c:\\asistencia\\velmoral") << "a cancelled dialog keeps the folder";
  ASSERT_FALSE(window->passwordNote()->isHidden());
  // Takes the run of non-blank characters after the label, so the password tried below is exactly
  // the one a person would copy from the screen.
  const auto match =
      QRegularExpression(QStringLiteral("Operador: ADMIN +Contraseña: (\\S+)")).match(window->passwordNote()->text());
  ASSERT_TRUE(match.hasMatch()) << window->passwordNote()->text().toStdString();
  const std::string password = match.captured(1).toStdString();
  EXPECT_TRUE(shell::Operators(defaultFolder, key()).checkPassword("ADMIN", password));
  EXPECT_FALSE(shell::Operators(defaultFolder, key()).checkPassword("ADMIN", kGiven));

  // Gone once the next mode starts: it is shown this once.
  dialogs().answerQuestion(false, kDriversQuestion);
  // Answering no is enough: the note goes when a mode starts, whether or not anything is then
  // installed.
  press("Instalar Drivers");
  EXPECT_TRUE(window->passwordNote()->isHidden());
  // Hiding the note would not do; the password must be gone from its text as well.
  EXPECT_FALSE(window->passwordNote()->text().contains(match.captured(1)));
}

TEST_F(InstallerWindow, ASecondFullInstallationKeepsTheSitesOperatorsAndClocksAndReplacesTheProgram) {
  installIntoTheDefaultFolder();
  shell::Operators ops(defaultFolder, key());
  shell::Operator clerk;
  clerk.code = "ANA";
  clerk.name = "ANA PEREZ";
  clerk.permissions[0] = true;
  ASSERT_FALSE(ops.save(clerk, "ana-2026"));
  {
    // The inner block closes the table before the installer runs; it was opened for exclusive use
    // and would otherwise still be held.
    auto t = dbf::Table::open(defaultFolder / "user020.dat", dbf::exclusive());
    // Row 2 is the slot read back at the end: "e" in I5 comes back as a network clock and I6 as
    // its address.
    t.go(2);
    t.setText("I5", "e");
    t.setText("I6", "192.168.10.21");
  }
  std::ofstream(defaultFolder / "velmoralite.exe", std::ios::binary | std::ios::trunc) << "version anterior";

  // The folder exists now: no offer to make it, and the dialog starts there.
  dialogs().answerFolder({});
  dialogs().answerQuestion(true, copyQuestion(QStringLiteral("c:\\asistencia\\velmoral")));
  press("Instalacion Completa");
  // The list keeps growing: three dialogs from the first installation and two from this one, so
  // the new folder dialog is at index 3.
  ASSERT_EQ(dialogs().shown().size(), 5u);
  EXPECT_EQ(dialogs().shown()[3].kind, ScriptedDialogs::Kind::BrowseFolder);
  // The dialog opens at the real path, while the copy question still shows the c: form.
  EXPECT_EQ(dialogs().shown()[3].text, qs(defaultFolder));

  EXPECT_EQ(bytes(defaultFolder / "velmoralite.exe"), bytes(medium / "velmoralite.exe"));
  EXPECT_TRUE(shell::Operators(defaultFolder, key()).checkPassword("ANA", "ana-2026"));
  EXPECT_TRUE(shell::Operators(defaultFolder, key()).checkPassword("ADMIN", kGiven));
  const auto slot = shell::readClockSlot(defaultFolder, 2);
  ASSERT_TRUE(slot);
  EXPECT_TRUE(slot->network);
  EXPECT_EQ(slot->address, "192.168.10.21");
  EXPECT_EQ(installedDrivers(), allNine());
}

TEST_F(InstallerWindow, TheFolderChosenIsTheNextDefaultAndNoToTheCopyCopiesNothing) {
  const fs::path chosen = world.root / "otra";
  fs::create_directories(chosen);
  dialogs().answerQuestion(false, QStringLiteral("No existe "));
  dialogs().answerFolder(qs(chosen));
  dialogs().answerQuestion(false, copyQuestion(qs(chosen)));
  press("Instalacion Completa");
  // The choice is remembered when the dialog closes, even though the copy was then refused.
  EXPECT_EQ(installer::CDESTINO, chosen.string());

  // The chosen folder exists, so this round has no question about making it; a cancelled dialog
  // keeps it as the destination.
  dialogs().answerFolder({});
  dialogs().answerQuestion(false, copyQuestion(qs(chosen)));
  press("Instalacion Completa");
  ASSERT_EQ(dialogs().shown().size(), 5u);
  EXPECT_EQ(dialogs().shown()[3].kind, ScriptedDialogs::Kind::BrowseFolder);
  EXPECT_EQ(dialogs().shown()[3].text, qs(chosen));

  // Refusing the copy has to stop everything after it: files, drivers, work folders, registration
  // and progress.
  EXPECT_TRUE(fs::is_empty(chosen));
  EXPECT_TRUE(installedDrivers().empty());
  EXPECT_FALSE(fs::exists(world.root / "velmora"));
  EXPECT_TRUE(scripted.system().started.empty());
  EXPECT_TRUE(progress.empty());
}

TEST_F(InstallerWindow, AMissingFileAndAnUnwritableTargetAreListedAndTheRestIsInstalled) {
  // One failure in each half of the run: a program file missing from the medium and a driver whose
  // destination is blocked.
  fs::remove(medium / "libmysql.dll");
  fs::create_directories(world.system32 / "comms.dll"); // a folder where the file should go
  dialogs().answerQuestion(true, QStringLiteral("No existe "));
  dialogs().answerFolder({});
  dialogs().answerQuestion(true, copyQuestion(QStringLiteral("c:\\asistencia\\velmoral")));
  // Only the title is fixed here; the text is taken apart below, since the reasons in it can vary.
  dialogs().expectInformation({}, QStringLiteral("Aviso "));
  press("Instalacion Completa");
  ASSERT_EQ(dialogs().shown().size(), 4u);
  const auto& last = dialogs().shown().back();
  EXPECT_EQ(last.title, QStringLiteral("Aviso "));
  std::set<std::string> listed;
  // Entries start with two blanks, headings do not. A line such as "  libmysql.dll (...)" is
  // trimmed and cut at the first blank, leaving the file name.
  for (const QString& line : last.text.split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("  ")))
      listed.insert(line.trimmed().section(QLatin1Char(' '), 0, 0).toStdString());
  EXPECT_EQ(listed, (std::set<std::string>{"libmysql.dll", "comms.dll"})) << last.text.toStdString();
  // Failed files move the bar as well, so it still reaches 13.
  EXPECT_EQ(progress, fullBar(13));

  EXPECT_EQ(bytes(defaultFolder / "velmoralite.exe"), bytes(medium / "velmoralite.exe"));
  EXPECT_TRUE(shell::Operators(defaultFolder, key()).checkPassword("ADMIN", kGiven));
  for (const char* name : clocks::kDriverFiles)
    if (std::string(name) != "comms.dll") {
      EXPECT_EQ(bytes(world.system32 / name), bytes(medium / name)) << name;
    }
  EXPECT_EQ(scripted.system().started.size(), 1u) << "the registration still starts";
}

TEST_F(InstallerWindow, AnInstallationStartedFromItsOwnFolderLeavesItsFilesWhole) {
  // Taken before the run, because the medium is about to be both source and destination.
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(medium)) before[e.path().filename().string()] = bytes(e.path());
  dialogs().answerQuestion(false, QStringLiteral("No existe "));
  dialogs().answerFolder(qs(medium));
  dialogs().answerQuestion(true, copyQuestion(qs(medium)));
  press("Instalacion Completa");
  // This covers the operators table too, so the given password must not have been written into the
  // medium.
  for (const auto& [name, content] : before) EXPECT_EQ(bytes(medium / name), content) << name;
  EXPECT_EQ(installedDrivers(), allNine());
}

TEST_F(InstallerWindow, DriversOnAMachineWithoutTheProgramCopyOnlyTheNineFilesAndRegister) {
  dialogs().answerQuestion(true, kDriversQuestion);
  press("Instalar Drivers");
  ASSERT_EQ(dialogs().shown().size(), 1u);
  EXPECT_EQ(dialogs().shown()[0].title, kConfirm);
  // Only the drivers are counted in this mode, so the bar ends at 9 and not at 13.
  EXPECT_EQ(progress, fullBar(9));
  EXPECT_EQ(installedDrivers(), allNine());
  // Looks at the outer folder, so even an empty one left behind would fail.
  EXPECT_FALSE(fs::exists(world.root / "asistencia"));
  EXPECT_TRUE(fs::is_directory(world.root / "velmora" / "temp"));
  EXPECT_TRUE(fs::is_directory(world.root / "velmora" / "export"));
  registerAndConnect();
}

TEST_F(InstallerWindow, NoToTheDriversLeavesTheMachineAlone) {
  dialogs().answerQuestion(false, kDriversQuestion);
  press("Instalar Drivers");
  EXPECT_TRUE(installedDrivers().empty());
  EXPECT_TRUE(scripted.system().started.empty());
  // The work folders belong to the installation too, so a no must come before they are made.
  EXPECT_FALSE(fs::exists(world.root / "velmora"));
}

TEST_F(InstallerWindow, ShowsItsItemsTextsAndTheHelpUntilAModeStarts) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Instalador_Velmora"));
  EXPECT_EQ(window->oHeader1()->toolTip(), QStringLiteral("Salir del Sistema "));
  const std::vector<std::pair<QString, QString>> items = {
      {QStringLiteral("Instalacion Completa"), QStringLiteral("Instalacion Completa en el Computador  Principal")},
      {QStringLiteral("Instalar Drivers"), QStringLiteral("Instalacion de Drivers  en Computador  Auxiliar")},
      {QStringLiteral("Ayuda "), QString()},
      {QStringLiteral("Salir "), QString()},
  };
  ASSERT_EQ(window->oHeader1()->count(), 4);
  // The order counts, and so do the trailing blanks in some captions; an item without a tip must
  // give an empty string.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(window->oHeader1()->caption(k), items[static_cast<std::size_t>(k)].first);
    EXPECT_EQ(window->oHeader1()->itemToolTip(k), items[static_cast<std::size_t>(k)].second) << k;
  }
  EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Sistema Instalador de Control de  Asistencia  "));
  EXPECT_EQ(window->oLabel1()->text(), QStringLiteral("Copiando Archivos ......"));
  EXPECT_EQ(window->oAyuda1()->title(), QStringLiteral("Ayuda "));
  // The window is not on screen yet, so isVisible() would be false whatever the state of these
  // widgets; isHidden() does not depend on the window being shown.
  EXPECT_TRUE(window->oProgressBar1()->isHidden());
  EXPECT_TRUE(window->oLabel1()->isHidden());
  EXPECT_TRUE(window->oAyuda1()->isHidden());
  EXPECT_TRUE(window->oAyuda()->isReadOnly());
  EXPECT_EQ(window->oAyuda()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  // From here isVisible() means something: it is true for a child only while its window is shown.
  window->show();
  press("Ayuda ");
  EXPECT_TRUE(window->oAyuda1()->isVisible());
  EXPECT_TRUE(window->oAyuda()->isVisible());
  // The memo shows the help's lines, filled as the window was made.
  QStringList golden = QString::fromStdString(installer::helpText()).split(QStringLiteral("\r\n"));
  // The help ends with CR LF, so splitting leaves an empty piece at the end. It is checked and
  // removed in one step, because the memo has no such line.
  ASSERT_EQ(golden.takeLast(), QString());
  EXPECT_EQ(window->oAyuda()->toPlainText().split(QLatin1Char('\n')), golden);

  // The help closes when a mode starts, even if the person then says no.
  dialogs().answerQuestion(false, kDriversQuestion);
  press("Instalar Drivers");
  EXPECT_TRUE(window->oAyuda1()->isHidden());

  press("Salir ");
  EXPECT_FALSE(window->isVisible());
}

} // namespace
