/*
 * Drives the alarm window against an emulated clock and counts the sounds that clock is told to
 * play. Activar connects to the chosen slot, plays once immediately and starts a timer that plays
 * again at each tick, with nVeces keeping count. The ring ends by count, by Desactivar, by a lost
 * link or by leaving the window. The tests compare the window's widgets and flags with the
 * emulator's own record, so a bell that only looks stopped is noticed.
 */
#include "clocks/windows/talarma.h"

#include "clocks/connsettings.h"
#include "clocks/windows/tcclock.h"
#include "platform/scripted.h"
#include "support/clock_env.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "widgets/headerbar.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

using clocks::TAlarma;
using clocktest::address;
using testsupport::press;

namespace {

class Bell : public testsupport::ScriptedTest {
protected:
  clocktest::ClockEnv world;
  std::unique_ptr<clockemu::Emulator> emu;

  // One emulator answers both slots: slot 1 through its network address and slot 2 through the USB
  // folder, where its machine number 2 has to match the slot number.
  void SetUp() override {
    world.registerBuiltComponent();
    ASSERT_TRUE(clocks::writeSlotRecord(world.work, 1, true, address(0).toStdString(), false));
    ASSERT_TRUE(clocks::writeSlotRecord(world.work, 2, false, "", false));
    clockemu::Emulator::Options o;
    o.address = address(0);
    o.usbFolder = clocktest::qs(world.dir / "usb");
    o.machine = 2;
    emu = std::make_unique<clockemu::Emulator>(o);
  }

  // Counts the plays the emulator holds and checks that each used index 13. The figure covers
  // earlier rings too, so a test that rings again compares it with a count taken before.
  std::size_t plays() const {
    const auto voice = emu->state().voice;
    for (const auto& v : voice) EXPECT_EQ(v.index, 13);
    return voice.size();
  }

  // The timeouts are set first because the press itself connects. Slots count from 1 and oSlot
  // from 0, so slot 2 is oSlot[1].
  static void activate(TAlarma& w, int slot = 1) {
    w.setClockTimeouts(3000, 3000);
    w.oSlot[static_cast<std::size_t>(slot - 1)]->setChecked(true);
    press(w.oHeader1, QStringLiteral("Activar"));
  }
};

TEST_F(Bell, OpensIdleOnSlotOneForOneMinute) {
  TAlarma w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Alarma "));
  EXPECT_EQ(w.oEquipos->title(), QStringLiteral("Equipos"));
  EXPECT_TRUE(w.oSlot[0]->isChecked());
  EXPECT_EQ(w.oGroupBox1->title(), QStringLiteral("GroupBox1"));
  EXPECT_EQ(w.oRadio1->text(), QStringLiteral("Permanente"));
  EXPECT_EQ(w.oRadio3->text(), QStringLiteral("1 Minuto"));
  EXPECT_TRUE(w.oRadio3->isChecked());
  ASSERT_EQ(w.oHeader1->count(), 3);
  EXPECT_EQ(w.oHeader1->caption(0), QStringLiteral("Activar"));
  EXPECT_EQ(w.oHeader1->caption(1), QStringLiteral("Desactivar"));
  EXPECT_EQ(w.oHeader1->caption(2), QStringLiteral("Salir"));
  const auto labels = w.oStatusBar1->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text(), QStringLiteral("Activar Timbre del Reloj"));
  EXPECT_FALSE(w.oTimer1->isActive());
  // The expected value goes through platform::timers() as well, so the test does not assume that
  // 6000 reaches the timer unchanged.
  EXPECT_EQ(w.oTimer1->interval(), platform::timers().interval(6000));
  EXPECT_TRUE(w.oTimbre->isHidden());
  // The bell's picture is the program's own.
  ASSERT_FALSE(w.oTimbre->pixmap().isNull());
  // The clock object exists as soon as the window does, before Activar is pressed.
  EXPECT_TRUE(w.oClock && w.oClock->isCreated());
}

TEST_F(Bell, OneMinutePlaysElevenTimesAndThenLetsTheClockGo) {
  for (const int slot : {1, 2}) {
    SCOPED_TRACE(slot == 1 ? "network" : "USB");
    emu->clearCalls();
    // Both passes use the same emulator, so the plays are measured from this count and not from
    // zero.
    const std::size_t before = plays();
    TAlarma w;
    w.show();
    activate(w, slot);
    ASSERT_TRUE(w.lconectado);
    EXPECT_EQ(w.nReloj, slot);
    EXPECT_EQ(plays(), before + 1); // at once
    EXPECT_EQ(w.nVeces, 1);
    EXPECT_TRUE(w.oTimer1->isActive());
    EXPECT_TRUE(w.oTimbre->isVisible());
    ASSERT_EQ(emu->sessions().size(), 1u);
    EXPECT_EQ(emu->sessions().front().link, slot == 1 ? QStringLiteral("net") : QStringLiteral("usb"));

    ASSERT_TRUE(platform::runUntil([&] { return !w.oTimer1->isActive(); }, 10000));
    // One play comes with the press and ten ticks bring the rest, 1 + 10 = 11; ten intervals of
    // 6000 ms make the minute.
    EXPECT_EQ(plays(), before + 11);
    EXPECT_EQ(w.nVeces, 11);
    EXPECT_FALSE(w.oTimbre->isVisible());
    EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
    // The flag stays true though the session has ended, so it cannot be used to tell whether a
    // link is open.
    EXPECT_TRUE(w.lconectado);
    EXPECT_TRUE(w.oMensaje->text().isEmpty());
  }
}

TEST_F(Bell, PermanenteGoesOnUntilDesactivar) {
  TAlarma w;
  w.show();
  w.oRadio1->setChecked(true);
  activate(w);
  // Sixteen lies past the eleven plays that end a one-minute ring, so reaching it shows that the
  // count does not stop this mode.
  ASSERT_TRUE(platform::runUntil([&] { return w.nVeces >= 16; }, 10000));
  EXPECT_TRUE(w.oTimer1->isActive());
  EXPECT_TRUE(w.oTimbre->isVisible());

  press(w.oHeader1, QStringLiteral("Desactivar"));
  EXPECT_FALSE(w.oTimer1->isActive());
  EXPECT_FALSE(w.oTimbre->isVisible());
  EXPECT_TRUE(w.lconectado);
  EXPECT_EQ(plays(), static_cast<std::size_t>(w.nVeces));
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
}

TEST_F(Bell, ActivarAgainWhileRingingConnectsAgainAndCountsFromOne) {
  TAlarma w;
  w.show();
  activate(w);
  ASSERT_TRUE(platform::runUntil([&] { return w.nVeces >= 4; }, 10000));
  press(w.oHeader1, QStringLiteral("Activar"));
  EXPECT_EQ(w.nVeces, 1);
  const std::size_t atRestart = plays();
  // The old session may end a little after the new one begins, so the test waits until one is
  // left.
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().size() == 1; }, 5000));
  ASSERT_TRUE(platform::runUntil([&] { return !w.oTimer1->isActive(); }, 10000));
  // atRestart already includes the first play of the new ring, so only the ten ticks are added.
  EXPECT_EQ(plays(), atRestart + 10);
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
}

TEST_F(Bell, ARefusedConnectionLeavesTheBellOff) {
  emu->refuseConnections(true);
  TAlarma w;
  w.show();
  scripted.dialogs().expectInformation(QStringLiteral("Fallo de Conexion "), QStringLiteral("Aviso "));
  activate(w);
  EXPECT_FALSE(w.lconectado);
  EXPECT_FALSE(w.oTimer1->isActive());
  EXPECT_FALSE(w.oTimbre->isVisible());
  EXPECT_EQ(plays(), 0u);
}

TEST_F(Bell, ARefusedReconnectionStopsABellThatWasRinging) {
  TAlarma w;
  w.show();
  // In permanent mode the count cannot stop the timer, which leaves the failed reconnection as the
  // cause of the stop.
  w.oRadio1->setChecked(true);
  activate(w);
  ASSERT_TRUE(w.oTimer1->isActive());
  emu->refuseConnections(true);
  scripted.dialogs().expectInformation(QStringLiteral("Fallo de Conexion "), QStringLiteral("Aviso "));
  press(w.oHeader1, QStringLiteral("Activar"));
  EXPECT_FALSE(w.oTimer1->isActive());
  EXPECT_FALSE(w.oTimbre->isVisible());
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
}

TEST_F(Bell, DesactivarBeforeAnyActivarDoesNothing) {
  TAlarma w;
  w.show();
  press(w.oHeader1, QStringLiteral("Desactivar"));
  EXPECT_FALSE(w.lconectado);
  EXPECT_FALSE(w.oTimer1->isActive());
  EXPECT_FALSE(w.oTimbre->isVisible());
  // With no connection made, Desactivar must send the clock nothing, not even a disconnect.
  EXPECT_TRUE(emu->state().calls.empty());
  EXPECT_TRUE(scripted.dialogs().shown().empty());
}

TEST_F(Bell, ALostLinkStopsTheBellAndSaysSo) {
  TAlarma w;
  w.show();
  w.oRadio1->setChecked(true);
  activate(w);
  ASSERT_TRUE(w.oTimer1->isActive());
  emu->dropSessions();
  // The window learns of the loss only while the event loop runs, so the stop is waited for.
  ASSERT_TRUE(platform::runUntil([&] { return !w.oTimer1->isActive(); }, 10000));
  EXPECT_FALSE(w.oTimbre->isVisible());
  EXPECT_EQ(w.oMensaje->text(), QStringLiteral("Se perdio la Conexion con el Reloj 1"));
}

TEST_F(Bell, LeavingTheWindowAnyWayEndsTheClocksSession) {
  for (const bool bySalir : {true, false}) {
    SCOPED_TRACE(bySalir ? "Salir" : "closed");
    TAlarma w;
    w.show();
    w.oRadio1->setChecked(true);
    activate(w);
    ASSERT_EQ(emu->sessions().size(), 1u);
    if (bySalir)
      press(w.oHeader1, QStringLiteral("Salir"));
    else
      w.close();
    EXPECT_FALSE(w.isVisible());
    // Leaving resets the flag, unlike Desactivar or the end of a one-minute ring, which keep it
    // true.
    EXPECT_FALSE(w.lconectado);
    EXPECT_FALSE(w.oTimer1->isActive());
    // The window object is still alive here, so leaving it, not its destructor, ended the session.
    EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
  }
}

} // namespace
