/*
 * Runs the driver installation through the main window's command, with scripted dialogs, a
 * scripted program start and a system folder belonging to the test. A Yes copies the driver files
 * from the work folder's driver directory into that folder, moving a progress bar, and then asks
 * for regsvr32 to be started. The start is only recorded, so the tests run the registration
 * themselves before they connect to a clock. Refusal, a missing file and a failed start are
 * checked by what is left in the folder.
 */
#include "clocks/windows/driverinstall.h"

#include "support/clock_env.h"
#include "clocks/drivers.h"
#include "clocks/windows/tcclock.h"
#include "shell/windows/menuvelmora.h"
#include "support/run.h"
#include "support/scripted_test.h"
#include "widgets/form.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using clocktest::address;
using clocktest::qs;

namespace {

const QString kQuestion = QStringLiteral("Desea Instalar los Drivers del Equipo en Este Computador?");

class DriverInstallation : public testsupport::ScriptedTest {
protected:
  clocktest::ClockEnv world;
  std::unique_ptr<shell::Menuvelmora> main;

  void SetUp() override {
    fs::create_directories(world.work / "driver");
    for (const char* name : clocks::kDriverFiles)
      fs::copy_file(fs::path(CLOCKKEEPER_DRIVER_DIR) / name, world.work / "driver" / name);
    // The main window reaches the installation through this process-wide hook, so it is set before
    // the window is built and cleared in TearDown, after the window is gone, lest it stay set for
    // later tests.
    shell::setDriverInstallation(clocks::fregistrardriver);
    main = std::make_unique<shell::Menuvelmora>([](QWidget*) { return true; });
  }
  void TearDown() override {
    main.reset();
    shell::setDriverInstallation({});
    ScriptedTest::TearDown();
  }

  std::vector<std::string> installed() const {
    std::vector<std::string> names;
    // The folder may not exist until something is installed, and directory_iterator would throw.
    if (!fs::exists(world.system32)) return names;
    for (const auto& e : fs::directory_iterator(world.system32)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; both lists are sorted to compare.
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::vector<std::string> allNine() {
    std::vector<std::string> names(clocks::kDriverFiles.begin(), clocks::kDriverFiles.end());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DriverInstallation, NoLeavesTheMainWindowAsItWas) {
  bool panelShownWhileAsked = false;
  // The panel is hidden again by the time call returns, so its state is captured while the
  // question is open.
  scripted.dialogs().answerQuestion(false, kQuestion).during([&] { panelShownWhileAsked = !main->oPanta()->isHidden(); });
  main->call("fregistrardriver");
  ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
  EXPECT_EQ(scripted.dialogs().shown()[0].title, QStringLiteral(" Confirme para efectuar "));
  EXPECT_TRUE(panelShownWhileAsked);
  EXPECT_TRUE(main->oPanta()->isHidden());
  EXPECT_TRUE(installed().empty());
  EXPECT_TRUE(scripted.system().started.empty());
}

TEST_F(DriverInstallation, YesCopiesTheNineFilesAndStartsTheRegistrationAfterWhichAClockConnects) {
  std::vector<int> progress;
  QObject::connect(main->oProgressBar1(), &QProgressBar::valueChanged, [&](int value) {
    // Only values reached while the panel, the bar and the label are showing count; valueChanged
    // stays silent when the same value is set again.
    if (!main->oPanta()->isHidden() && !main->oProgressBar1()->isHidden() && !main->oLabel1()->isHidden())
      progress.push_back(value);
  });
  scripted.dialogs().answerQuestion(true, kQuestion);
  main->call("fregistrardriver");
  EXPECT_EQ(progress, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(main->oLabel1()->text(), QStringLiteral("Registrando drivers"));
  EXPECT_TRUE(main->oPanta()->isHidden());
  EXPECT_EQ(installed(), allNine());
  for (const char* name : clocks::kDriverFiles) {
    QFile a(qs(world.system32 / name));
    QFile b(qs(world.work / "driver" / name));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(a.readAll(), b.readAll()) << name;
  }

  ASSERT_EQ(scripted.system().started.size(), 1u);
  const auto& started = scripted.system().started.front();
  EXPECT_TRUE(started.program.endsWith(QStringLiteral("regsvr32"))) << started.program.toStdString();
  EXPECT_EQ(started.arguments, QStringList{QStringLiteral("Clockkeeper.dll")});
  EXPECT_EQ(started.workingFolder, qs(world.work));

  // What the started tool does; silent here, where nobody closes its message box.
  const auto r = testsupport::run({REGSVR32_PROGRAM, "/s", started.arguments.front().toStdString()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto clock = world.clock(1, 1, QStringLiteral("INSTALADO01"));
  widgets::TForm window;
  clocks::TCCLOCK oClock(&window);
  oClock.Create();
  ASSERT_TRUE(oClock.isCreated()) << oClock.creationError().toStdString();
  ASSERT_TRUE(oClock.CONNECT_NET(address(1), 4370));
  QString serial;
  EXPECT_TRUE(oClock.GETSERIALNUMBER(1, serial));
  // Reading back the serial given to this clock shows that the freshly registered component talks
  // to it.
  EXPECT_EQ(serial, QStringLiteral("INSTALADO01"));
  oClock.DISCONNECT();
}

TEST_F(DriverInstallation, AMissingDriverFileStopsBeforeTheRegistrationAndIsNamed) {
  // One driver file is gone, and none of the others may remain in the system folder.
  fs::remove(world.work / "driver" / "usbcomm.dll");
  scripted.dialogs().answerQuestion(true, kQuestion);
  scripted.dialogs().expectInformation(QStringLiteral("no se pudo copiar usbcomm.dll"), QStringLiteral("Aviso "));
  main->call("fregistrardriver");
  EXPECT_TRUE(installed().empty()) << "nothing half installed";
  EXPECT_TRUE(scripted.system().started.empty());
  EXPECT_TRUE(main->oPanta()->isHidden());
}

TEST_F(DriverInstallation, ARegistrationThatCannotStartIsReported) {
  scripted.system().startSucceeds = false;
  scripted.dialogs().answerQuestion(true, kQuestion);
  scripted.dialogs().expectInformation(QStringLiteral("no se pudo iniciar regsvr32"), QStringLiteral("Aviso "));
  main->call("fregistrardriver");
  // The files are copied before the start is tried and stay when it fails.
  EXPECT_EQ(installed(), allNine());
}

TEST_F(DriverInstallation, ASecondInstallationReplacesTheLoadedComponent) {
  scripted.dialogs().answerQuestion(true, kQuestion);
  main->call("fregistrardriver");
  ASSERT_EQ(testsupport::run({REGSVR32_PROGRAM, "/s", "Clockkeeper.dll"}).exitCode, 0);
  auto clock = world.clock(1, 1);
  widgets::TForm window;
  // Disconnected below but not destroyed, so this object is still alive when the installation runs
  // again.
  clocks::TCCLOCK first(&window);
  first.Create();
  ASSERT_TRUE(first.CONNECT_NET(address(1), 4370));
  first.DISCONNECT();

  // The component is loaded from the system folder now; installing again
  // must not pull its code from under it.
  scripted.dialogs().answerQuestion(true, kQuestion);
  main->call("fregistrardriver");
  EXPECT_EQ(installed(), allNine());
  clocks::TCCLOCK second(&window);
  second.Create();
  ASSERT_TRUE(second.CONNECT_NET(address(1), 4370));
  QString serial;
  EXPECT_TRUE(second.GETSERIALNUMBER(1, serial));
  second.DISCONNECT();
}

} // namespace
