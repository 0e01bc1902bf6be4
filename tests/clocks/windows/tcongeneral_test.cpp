/*
 * Drives the clock settings window as an operator would and checks what ends up in three places:
 * the window's own controls, the slot records under the work folder, and the LET and CIP session
 * values. Saving goes from controls to record to session; reading or testing a slot goes from
 * record to controls and session, then tries the clock. Emulated clocks stand at the far end of
 * the link where a connection should succeed. Message boxes open inside the press or click that
 * causes them, so each expected box is scripted before that action.
 */
#include "clocks/windows/tcongeneral.h"

#include "support/clock_env.h"
#include "clocks/connsettings.h"
#include "dbf/table.h"
#include "shell/session.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "widgets/headerbar.h"
#include "widgets/tedit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using clocks::TConGeneral;
using clocktest::address;

using testsupport::press;

namespace {

const QString kVersion = QString::fromLatin1(shell::kVersionCaption);

// Slots are numbered from 1 while the array starts at 0, so slot 5 is index 4. A number outside 1
// to 5 makes at() throw instead of handing back a stray pointer.
QRadioButton* slotButton(const TConGeneral& w, int n) {
  return std::array{w.oReloj1, w.oReloj2, w.oReloj3, w.oReloj4, w.oReloj5}.at(static_cast<std::size_t>(n - 1));
}

// The session values are shared by the whole process, so SetUp puts them back to known values
// before each test; otherwise a test could pass on what the previous one left.
class SettingsWindow : public testsupport::ScriptedTest {
protected:
  clocktest::ClockEnv world;

  void SetUp() override {
    world.registerBuiltComponent();
    shell::session().CVERSION = shell::kVersionCaption;
    shell::session().LET = false;
    // A marker that is neither empty nor an address. Finding it later proves that nothing wrote
    // CIP, while an empty CIP proves that an empty address was written.
    shell::session().CIP = "sin leer";
  }
};

TEST_F(SettingsWindow, OpensOnSlotOneForAttendanceWithNoLinkChosen) {
  TConGeneral w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Configuracion General"));
  QStringList captions;
  for (int i = 0; i < w.oHeader->count(); ++i) captions << w.oHeader->caption(i);
  EXPECT_EQ(captions, (QStringList{"Leer", "Grabar", "Salir"}));
  EXPECT_TRUE(w.oReloj1->isChecked());
  EXPECT_TRUE(w.oAsistencia->isChecked());
  EXPECT_FALSE(w.oMarcacion->isChecked());
  EXPECT_FALSE(w.oUsb->isChecked());
  EXPECT_FALSE(w.oeternet->isChecked());
  EXPECT_TRUE(w.oIp->text().isEmpty());
  EXPECT_EQ(w.oIp->maxLength(), 15);
  EXPECT_TRUE(w.oequipo->isHidden());
  EXPECT_EQ(w.oButton1->text(), QStringLiteral("Probar "));
  EXPECT_EQ(w.oButton2->text(), QStringLiteral("Borrar Supervisor"));
  // With equal minimum and maximum sizes the window cannot be resized.
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "a fixed size";
  const auto labels = w.oStatusBar->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text(), QStringLiteral("Configurar el Reloj a Trabajar con el Sistema "));
}

TEST_F(SettingsWindow, TheFiveSlotsAreSavedAndReadBack) {
  const auto typed = [](int n) { return n == 2 ? QStringLiteral(" 10.0.0.2") : QStringLiteral("10.0.0.%1").arg(n); };
  {
    // This window lives only in the inner block, so the reading below cannot lean on anything the
    // saving window still holds.
    TConGeneral w;
    for (int n = 1; n <= 5; ++n) {
      // Odd slots use the network and even ones USB; slots 4 and 5 are for marking, the rest for
      // attendance. Slot 4 is thus USB with marking and slot 5 network with marking, which shows
      // that the two choices are saved independently.
      SCOPED_TRACE(n);
      slotButton(w, n)->setChecked(true);
      (n % 2 == 1 ? w.oeternet : w.oUsb)->setChecked(true);
      w.oIp->setText(typed(n));
      (n >= 4 ? w.oMarcacion : w.oAsistencia)->setChecked(true);
      scripted.dialogs().expectInformation(QStringLiteral("Configuracion Actualizada "), kVersion);
      press(w.oHeader, QStringLiteral("Grabar"));
      EXPECT_EQ(shell::session().LET, n % 2 == 1);
      EXPECT_EQ(shell::session().CIP, "10.0.0." + std::to_string(n));
    }
  }
  for (int n = 1; n <= 5; ++n) {
    // Reads the records directly, without the window, so a mistake that saving and reading share
    // in the window cannot hide itself.
    const auto r = clocks::readSlotRecord(world.work, n);
    EXPECT_EQ(r.kind, n % 2 == 1 ? "e" : "u") << n;
    EXPECT_EQ(QString::fromStdString(r.address), typed(n)) << n;
    EXPECT_EQ(r.control, n >= 4) << n;
  }

  // Read back in a new window: no clock answers, and each read still shows
  // its slot and sets LET and CIP.
  TConGeneral w;
  // Counting down starts at slot 5, away from the slot 1 a new window opens on. Neighbouring slots
  // differ in link, so controls left over from the slot before would fail the checks.
  for (int n = 5; n >= 1; --n) {
    SCOPED_TRACE(n);
    slotButton(w, n)->setChecked(true);
    scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Fallo de Conexion "),
                                     QStringLiteral("Aviso "));
    press(w.oHeader, QStringLiteral("Leer"));
    EXPECT_EQ(w.oeternet->isChecked(), n % 2 == 1);
    EXPECT_EQ(w.oUsb->isChecked(), n % 2 == 0);
    EXPECT_EQ(w.oIp->text(), typed(n));
    EXPECT_EQ(w.oMarcacion->isChecked(), n >= 4);
    EXPECT_EQ(w.oAsistencia->isChecked(), n < 4);
    EXPECT_EQ(shell::session().LET, n % 2 == 1);
    EXPECT_EQ(shell::session().CIP, "10.0.0." + std::to_string(n));
    EXPECT_TRUE(w.oequipo->isHidden());
  }
}

TEST_F(SettingsWindow, SavingWithNoLinkChosenWritesUsb) {
  // The record starts with a network link, an address and marking set, the opposite of what the
  // untouched window holds. All three fields must change for the test to pass.
  ASSERT_TRUE(clocks::writeSlotRecord(world.work, 1, true, "10.0.0.1", true));
  TConGeneral w;
  scripted.dialogs().expectInformation(QStringLiteral("Configuracion Actualizada "), kVersion);
  press(w.oHeader, QStringLiteral("Grabar"));
  const auto r = clocks::readSlotRecord(world.work, 1);
  EXPECT_EQ(r.kind, "u");
  EXPECT_EQ(r.address, "");
  EXPECT_FALSE(r.control);
  EXPECT_FALSE(shell::session().LET);
  EXPECT_EQ(shell::session().CIP, "");
}

TEST_F(SettingsWindow, ATestConnectsOverTheNetworkAndOverUsbAndShowsTheSerial) {
  auto net = world.clock(1, 2, QStringLiteral("RED0000002"));
  auto usb = world.clock(2, 3, QStringLiteral("USB0000003"));
  // The blanks around the stored address must be gone by the time it is used: the clock has to be
  // reached and CIP has to equal the bare address.
  ASSERT_TRUE(clocks::writeSlotRecord(world.work, 2, true, " " + address(1).toStdString() + " ", false));
  ASSERT_TRUE(clocks::writeSlotRecord(world.work, 3, false, "", true));
  TConGeneral w;

  w.oReloj2->setChecked(true);
  scripted.dialogs().expectInformation(QStringLiteral("Conexion Satisfactoria"), kVersion);
  // Only the slot was chosen by hand. The link button, LET and CIP checked below change because
  // the test button reads the slot's record before it connects.
  QTest::mouseClick(w.oButton1, Qt::LeftButton);
  EXPECT_EQ(w.oSerial->text(), QStringLiteral("RED0000002"));
  EXPECT_FALSE(w.oequipo->isHidden());
  EXPECT_TRUE(w.oeternet->isChecked());
  EXPECT_TRUE(shell::session().LET);
  EXPECT_EQ(QString::fromStdString(shell::session().CIP), address(1));

  w.oReloj3->setChecked(true);
  scripted.dialogs().expectInformation(QStringLiteral("Conexion Satisfactoria"), kVersion);
  // Reading a slot also tries the clock, which is why it ends in the same success box and serial
  // as the test button.
  press(w.oHeader, QStringLiteral("Leer"));
  EXPECT_EQ(w.oSerial->text(), QStringLiteral("USB0000003"));
  EXPECT_TRUE(w.oUsb->isChecked());
  EXPECT_TRUE(w.oMarcacion->isChecked());
  EXPECT_FALSE(shell::session().LET);

  // Each test disconnects when done.
  QCoreApplication::processEvents();
  // The clocks notice the end of a session some time after the window lets go, so this polls for
  // up to five seconds instead of checking once.
  EXPECT_TRUE(platform::runUntil([&] { return net->sessions().empty() && usb->sessions().empty(); }, 5000));
}

TEST_F(SettingsWindow, AClockThatDoesNotAnswerIsAWarningAndWhatWasReadStays) {
  // Slot 4 over the network to an address nobody answers; slot 5 over USB
  // with no socket.
  ASSERT_TRUE(clocks::writeSlotRecord(world.work, 4, true, address(6).toStdString(), false));
  ASSERT_TRUE(clocks::writeSlotRecord(world.work, 5, false, "", false));
  TConGeneral w;
  w.show();
  using Action = void (*)(TConGeneral&);
  const Action test = [](TConGeneral& window) { QTest::mouseClick(window.oButton1, Qt::LeftButton); };
  // The supervisor button acts on a double click, so this action must differ from the plain click
  // used for the test button.
  const Action clearSupervisors = [](TConGeneral& window) { QTest::mouseDClick(window.oButton2, Qt::LeftButton); };
  struct Case {
    const char* action;
    Action act;
    int slot;
    bool network;
  };
  // Network and USB cases alternate, so the link shown for one case can never be a leftover of the
  // case before.
  for (const Case& c : {Case{"Probar", test, 4, true}, Case{"Probar", test, 5, false},
                        Case{"Borrar Supervisor", clearSupervisors, 4, true},
                        Case{"Borrar Supervisor", clearSupervisors, 5, false}}) {
    SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.slot));
    // Put back for each case so that CIP has to be written anew: slot 4 must leave its address
    // there and slot 5 an empty text.
    shell::session().CIP = "sin leer";
    slotButton(w, c.slot)->setChecked(true);
    scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Fallo de Conexion "),
                                     QStringLiteral("Aviso "));
    c.act(w);
    EXPECT_EQ(scripted.dialogs().shown().back().kind, platform::ScriptedDialogs::Kind::Warning);
    EXPECT_EQ(w.oeternet->isChecked(), c.network);
    EXPECT_EQ(w.oUsb->isChecked(), !c.network);
    EXPECT_EQ(shell::session().LET, c.network);
    EXPECT_EQ(QString::fromStdString(shell::session().CIP), c.network ? address(6) : QString());
    EXPECT_TRUE(w.oequipo->isHidden());
  }
}

TEST_F(SettingsWindow, OnlyADoubleClickClearsTheSupervisors) {
  auto clock = world.clock(1, 1);
  // One user holds privilege 3 and the other 0, so the single click has something it could wrongly
  // clear and the double click something to change.
  clock->addUser({QStringLiteral("1"), QStringLiteral("40123456"), {}, 3, true, 0});
  clock->addUser({QStringLiteral("2"), QStringLiteral("40123457"), {}, 0, true, 0});
  ASSERT_TRUE(clocks::writeSlotRecord(world.work, 1, true, address(1).toStdString(), false));
  TConGeneral w;
  w.show();
  QTest::mouseClick(w.oButton2, Qt::LeftButton);
  EXPECT_EQ(clock->state().users.at(0).privilege, 3);
  EXPECT_TRUE(scripted.dialogs().shown().empty());

  scripted.dialogs().expectInformation(QStringLiteral("Proceso Satisfactorio"), kVersion);
  QTest::mouseDClick(w.oButton2, Qt::LeftButton);
  // Looks at all users, so clearing must lower user 1 from 3 to 0 and leave user 2 at 0.
  EXPECT_THAT(clock->state().users, testing::Each(testing::Field("privilege", &clockemu::User::privilege, 0)));
  EXPECT_EQ(w.oSerial->text(), QStringLiteral("EMU0000001"));
  EXPECT_FALSE(w.oequipo->isHidden());

  // A clock that refuses says so instead of the success text.
  clock->failCall(QStringLiteral("CLEARADMINISTRATORS"));
  scripted.dialogs().expectInformation(QStringLiteral("El reloj no quito los supervisores"), QStringLiteral("Aviso "));
  QTest::mouseDClick(w.oButton2, Qt::LeftButton);
}

TEST_F(SettingsWindow, SavingASlotTheTableHasNoRecordForSaysSoAndWritesNothing) {
  {
    // Packing removes the marked record for good, leaving four of five, and needs the table opened
    // exclusively. The block closes the table again before the window has to open it.
    dbf::Table t = dbf::Table::open(world.work / "user020.dat", dbf::exclusive());
    t.go(5);
    t.deleteRecord();
    t.pack();
  }
  TConGeneral w;
  w.oReloj5->setChecked(true);
  w.oeternet->setChecked(true);
  w.oIp->setText(QStringLiteral("10.0.0.5"));
  scripted.dialogs().expectInformation(QStringLiteral("no tiene el registro del Reloj 5"), QStringLiteral("Aviso "));
  press(w.oHeader, QStringLiteral("Grabar"));
  // The network was chosen in the window, yet LET stays false and CIP keeps the marker: the
  // session follows a save only when the record was written.
  EXPECT_FALSE(shell::session().LET);
  EXPECT_EQ(shell::session().CIP, "sin leer");
  dbf::Table t = dbf::Table::open(world.work / "user020.dat", dbf::shared());
  // Still four records, so the failed save did not append a fifth one to make room for the slot.
  EXPECT_EQ(t.recCount(), 4u);
}

} // namespace
