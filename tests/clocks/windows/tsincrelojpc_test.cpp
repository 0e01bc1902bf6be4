/*
 * Runs the window that sets a clock to the computer's time against an emulated clock, over the
 * network on slot 1 and over USB on slot 2. The fixture writes both slot records, and a test then
 * starts the emulator, builds the window and picks a slot before it clicks. "Ver" connects, shows
 * both times and starts the timer that reads them again; "Sincronizar" needs that connection and
 * asks before it sets the clock. Expected dialogs are queued ahead of the click or tick that
 * raises them, and whatever happens through the event loop is awaited with runUntil.
 */
#include "clocks/windows/tsincrelojpc.h"

#include "clocks/connsettings.h"
#include "datastore/datesettings.h"
#include "platform/scripted.h"
#include "shell/session.h"
#include "support/clock_env.h"
#include "support/scripted_test.h"
#include "widgets/tedit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using clocks::TSincRelojPc;
using clocktest::address;

namespace {

// The computer's time as the emulated clock sees it in the tests that need
// a fixed one.
const QDateTime kHostTime(QDate(2026, 3, 2), QTime(9, 0, 0));

// One parameter set. The name becomes the end of the test's name, so googletest needs it unique
// and made of letters, digits or underscores.
struct Kind {
  bool tft;
  int slot; // 1: over the network; 2: USB
  const char* name;
};

// Two pairs cover both kinds of id and both links once, without running the four combinations.
const Kind kKinds[] = {{true, 1, "TextIdsOverTheNetwork"}, {false, 2, "NumberIdsOverUsb"}};

std::string kindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }

class ClockTime : public testsupport::ScriptedTest {
protected:
  // Declared before the emulator and so destroyed after it, because the emulator is given a folder
  // inside this one.
  clocktest::ClockEnv world;
  std::unique_ptr<clockemu::Emulator> emu;

  void SetUp() override {
    world.registerBuiltComponent();
    // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without its
    // slot records.
    ASSERT_TRUE(clocks::writeSlotRecord(world.work, 1, true, address(0).toStdString(), false));
    ASSERT_TRUE(clocks::writeSlotRecord(world.work, 2, false, "", true));
    // Starting values that Ver has to replace: "sin leer" is neither the address expected for slot
    // 1 nor the empty text expected for slot 2.
    shell::session().LET = false;
    shell::session().CIP = "sin leer";
  }

  // A clock an hour behind the computer; `fixedHost`: a computer whose
  // time stands still, so that what the clock shows is known to the second.
  void startClock(bool tft, bool fixedHost) {
    clockemu::Emulator::Options o;
    o.address = address(0);
    o.usbFolder = clocktest::qs(world.dir / "usb");
    o.machine = 2;
    o.tft = tft;
    o.serial = QStringLiteral("SER0000042");
    // In seconds: with the computer fixed at 09:00:00 the clock shows 08:00:00.
    o.state.timeOffset = -3600;
    if (fixedHost) o.hostClock = [] { return kHostTime; };
    emu = std::make_unique<clockemu::Emulator>(o);
  }

  // Slots are numbered from 1 and the buttons from 0. The timeouts are set here, before any click
  // connects.
  static void open(TSincRelojPc& w, int slot) {
    w.setClockTimeouts(3000, 3000);
    w.oSlot[static_cast<std::size_t>(slot - 1)]->setChecked(true);
  }

  static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  static QString clockShown(const TSincRelojPc& w) {
    return w.oFechareloj->text() + QLatin1Char(' ') + w.oHorareloj->text();
  }

  // Counts the dialogs with exactly this text over the whole test, to tell one notice from a
  // repeated one.
  int shownTimes(const QString& text) {
    int n = 0;
    for (const auto& s : scripted.dialogs().shown()) n += s.text == text ? 1 : 0;
    return n;
  }

  // Whole seconds, positive while the clock is late: about 3600 after the start and near 0 once it
  // is set. It measures against the real time, so it suits a clock started without the fixed
  // computer.
  qint64 clockBehindNow() const { return emu->time().secsTo(QDateTime::currentDateTime()); }
};

// Adds the parameter to the same fixture, so that tests for both kinds and tests for one share the
// helpers.
class ClockTimeKinds : public ClockTime, public ::testing::WithParamInterface<Kind> {};

TEST_F(ClockTime, OpensOnSlotOneWithItsFieldsAndTheTimerStopped) {
  TSincRelojPc w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Sincronizar Reloj a la Pc"));
  EXPECT_TRUE(w.oSlot[0]->isChecked());
  EXPECT_EQ(w.oEquipos->title(), QStringLiteral("Equipos "));
  EXPECT_EQ(w.oEquipo->title(), QStringLiteral("Equipo"));
  EXPECT_EQ(w.oComputador->title(), QStringLiteral("Computador "));
  // Finds the label through the form layout. A field outside such a layout gives an empty text,
  // which fails the comparison instead of crashing.
  const auto label = [](QWidget* field) {
    auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
    auto* l = form ? qobject_cast<QLabel*>(form->labelForField(field)) : nullptr;
    return l ? l->text() : QString();
  };
  EXPECT_EQ(label(w.oSerie), QStringLiteral("Serie :"));
  EXPECT_EQ(label(w.oFechareloj), QStringLiteral(" Fecha :"));
  EXPECT_EQ(label(w.oHorareloj), QStringLiteral("Hora :"));
  EXPECT_EQ(label(w.oFechapc), QStringLiteral("Fecha"));
  EXPECT_EQ(label(w.oHorapc), QStringLiteral("Hora "));
  for (auto* field : {w.oSerie, w.oFechareloj, w.oHorareloj, w.oFechapc, w.oHorapc}) EXPECT_TRUE(field->isReadOnly());
  EXPECT_EQ(w.oVer->text(), QStringLiteral("Ver "));
  EXPECT_EQ(w.oSincronizar->text(), QStringLiteral("Sincronizar"));
  EXPECT_EQ(w.oSalir->text(), QStringLiteral("Salir"));
  EXPECT_FALSE(w.oTimer->isActive());
  // The timer's interval goes through the platform's timers, so the expected value is taken from
  // there and not written as a plain 1000.
  EXPECT_EQ(w.oTimer->interval(), platform::timers().interval(1000));
  EXPECT_FALSE(w.lConectado);
}

TEST_P(ClockTimeKinds, VerShowsTheClocksTimeBesideTheComputersAndTheTicksFollowIt) {
  const Kind k = GetParam();
  startClock(k.tft, true);
  TSincRelojPc w;
  open(w, k.slot);
  // Cleared so that settings left by an earlier test cannot pass for the ones Ver makes.
  datastore::dateSettings() = {};
  click(w.oVer);
  EXPECT_TRUE(w.lConectado);
  EXPECT_EQ(w.nreloj, k.slot);
  EXPECT_TRUE(datastore::dateSettings().dayFirst);
  EXPECT_TRUE(datastore::dateSettings().century);
  EXPECT_EQ(shell::session().LET, k.slot == 1);
  EXPECT_EQ(shell::session().CIP, k.slot == 1 ? address(0).toStdString() : std::string());
  EXPECT_EQ(w.oSerie->text(), QStringLiteral("SER0000042"));
  EXPECT_EQ(clockShown(w), QStringLiteral("02-03-2026 08:00:00")); // "-" for the clock
  EXPECT_EQ(w.oFechapc->text(), QStringLiteral("02/03/2026"));     // "/" for the computer
  // The computer's side comes from the scripted clock and not from kHostTime, which is why it
  // reads 08:30:00 while the emulator counts from 09:00:00.
  EXPECT_EQ(w.oHorapc->text(), QStringLiteral("08:30:00"));
  EXPECT_TRUE(w.oTimer->isActive());

  // A tick reads both again.
  emu->setTime(QDateTime(QDate(2027, 12, 31), QTime(23, 59, 58)));
  // 65 seconds take 08:30:00 to 08:31:05, so a minute that fails to carry would show.
  scripted.clock().advance(65);
  // Runs one tick directly by name, without waiting for the timer.
  w.call("fmuestra");
  EXPECT_EQ(clockShown(w), QStringLiteral("31-12-2027 23:59:58"));
  EXPECT_EQ(w.oHorapc->text(), QStringLiteral("08:31:05"));
  // And so does the timer, on its own.
  emu->setTime(QDateTime(QDate(2028, 1, 1), QTime(0, 0, 7)));
  EXPECT_TRUE(platform::runUntil([&] { return w.oHorareloj->text() == QStringLiteral("00:00:07"); }, 5000));
  EXPECT_EQ(w.oFechareloj->text(), QStringLiteral("01-01-2028"));
}

// The emulator follows the real time here, because the outcome is measured against the real time.
TEST_P(ClockTimeKinds, SincronizarSetsTheClockToThisComputersTime) {
  const Kind k = GetParam();
  startClock(k.tft, false);
  TSincRelojPc w;
  open(w, k.slot);
  click(w.oVer);
  ASSERT_TRUE(w.lConectado);
  ASSERT_GE(clockBehindNow(), 3590);

  scripted.dialogs().answerQuestion(false, QStringLiteral("Esta seguro de Actualizar los Datos de Fecha y Hora?"));
  click(w.oSincronizar);
  // The limit of 3590 leaves ten seconds of slack below the hour; a refusal must not have moved
  // the clock.
  EXPECT_GE(clockBehindNow(), 3590);

  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Actualizar los Datos de Fecha y Hora?"));
  click(w.oSincronizar); // no message follows a success
  // Two seconds either way allow for the time that passes between setting and reading.
  EXPECT_LE(std::abs(clockBehindNow()), 2);
  EXPECT_TRUE(w.lConectado);
  EXPECT_TRUE(w.oTimer->isActive());
  // Just the date is compared, so seconds that pass before the tick do not matter.
  const QString set = emu->time().toString(QStringLiteral("dd-MM-yyyy"));
  w.call("fmuestra");
  EXPECT_EQ(w.oFechareloj->text(), set);
  // With the question as the last dialog, no notice followed the successful setting.
  EXPECT_EQ(scripted.dialogs().shown().back().kind, platform::ScriptedDialogs::Kind::Question);
}

TEST_P(ClockTimeKinds, ARefusedConnectionShowsItAndNothingTicks) {
  const Kind k = GetParam();
  startClock(k.tft, true);
  emu->refuseConnections(true);
  TSincRelojPc w;
  open(w, k.slot);
  scripted.dialogs().expectInformation(QStringLiteral("No hay Conexion "), QStringLiteral("Verifique cableado"));
  click(w.oVer);
  EXPECT_FALSE(w.lConectado);
  EXPECT_FALSE(w.oTimer->isActive());
  EXPECT_TRUE(w.oFechareloj->text().isEmpty());
  scripted.dialogs().expectInformation(QStringLiteral("Debe Conectar el reloj Primero "),
                                       QStringLiteral("Verifique conexion"));
  click(w.oSincronizar);
}

TEST_P(ClockTimeKinds, ALinkDroppedBetweenTicksIsToldOnceAndTheTimerStops) {
  const Kind k = GetParam();
  startClock(k.tft, true);
  TSincRelojPc w;
  open(w, k.slot);
  click(w.oVer);
  ASSERT_TRUE(w.oTimer->isActive());
  const QString message = QStringLiteral("No se ha establecido Conexion con el Reloj ");
  // Queued before the link drops, because a timer tick raises it while runUntil is waiting.
  scripted.dialogs().expectInformation(message, QStringLiteral("Aviso "));
  emu->dropSessions();
  EXPECT_TRUE(platform::runUntil([&] { return !w.oTimer->isActive(); }, 10000));
  EXPECT_FALSE(w.lConectado);
  w.call("fmuestra"); // a tick queued before the timer stopped
  // The extra tick above must find the window disconnected and stay silent, or the count would be
  // 2.
  EXPECT_EQ(shownTimes(message), 1);
  EXPECT_FALSE(w.oTimer->isActive());
  EXPECT_FALSE(w.oMensaje->text().isEmpty());
  scripted.dialogs().expectInformation(QStringLiteral("Debe Conectar el reloj Primero "));
  click(w.oSincronizar);
}

// The tests run under names such as Clocks/ClockTimeKinds.<test>/NumberIdsOverUsb.
INSTANTIATE_TEST_SUITE_P(Clocks, ClockTimeKinds, ::testing::ValuesIn(kKinds), kindName);

TEST_F(ClockTime, AClockThatRefusesTheTimeIsToldSo) {
  startClock(true, false);
  TSincRelojPc w;
  open(w, 1);
  click(w.oVer);
  // Fails the setting call alone, after the connection is made. The window must report the refusal
  // yet keep its connection.
  emu->failCall(QStringLiteral("SETDEVICETIME"));
  scripted.dialogs().answerQuestion(true);
  scripted.dialogs().expectInformation(QStringLiteral("El Reloj 1 no acepto la Fecha y Hora de la Pc "),
                                       QStringLiteral("Aviso "));
  click(w.oSincronizar);
  EXPECT_GE(clockBehindNow(), 3590);
  EXPECT_TRUE(w.lConectado); // the clock still answers
}

// Sincronizar makes a new connection of its own, so refusing connections after a good Ver makes it
// fail although the window was connected.
TEST_F(ClockTime, SincronizarThatCannotConnectAgainStopsReadingTheClock) {
  startClock(true, false);
  TSincRelojPc w;
  open(w, 1);
  click(w.oVer);
  emu->refuseConnections(true);
  scripted.dialogs().answerQuestion(true);
  scripted.dialogs().expectInformation(QStringLiteral("No hay Conexion "), QStringLiteral("Verifique cableado"));
  click(w.oSincronizar);
  EXPECT_FALSE(w.lConectado);
  EXPECT_FALSE(w.oTimer->isActive());
  EXPECT_GE(clockBehindNow(), 3590);
}

TEST_F(ClockTime, ASecondVerEndsTheEarlierSessionFirst) {
  startClock(true, true);
  TSincRelojPc w;
  open(w, 1);
  click(w.oVer);
  ASSERT_EQ(emu->sessions().size(), 1u);
  w.oSlot[1]->setChecked(true);
  click(w.oVer);
  EXPECT_TRUE(w.lConectado);
  EXPECT_EQ(w.nreloj, 2);
  EXPECT_FALSE(shell::session().LET);
  // The emulator may notice the end of the first session a little later, hence the wait. The
  // ASSERT also protects the front() below from an empty list.
  ASSERT_TRUE(platform::runUntil([&] { return emu->sessions().size() == 1; }, 5000));
  EXPECT_EQ(emu->sessions().front().link, QStringLiteral("usb"));

  // One that fails leaves nothing connected and nothing ticking.
  emu->refuseConnections(true);
  scripted.dialogs().expectInformation(QStringLiteral("No hay Conexion "));
  click(w.oVer);
  EXPECT_FALSE(w.lConectado);
  EXPECT_FALSE(w.oTimer->isActive());
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
}

TEST_F(ClockTime, LeavingEndsTheSessionAndTheTicks) {
  startClock(true, true);
  // Both ways out must clean up alike. Each pass builds its own window, and the trace names the
  // way that failed.
  for (const bool bySalir : {true, false}) {
    SCOPED_TRACE(bySalir);
    TSincRelojPc w;
    open(w, 1);
    // Shown first, as otherwise the check that it is no longer visible would pass without any
    // closing.
    w.show();
    click(w.oVer);
    ASSERT_TRUE(w.oTimer->isActive());
    if (bySalir)
      click(w.oSalir);
    else
      w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.lConectado);
    EXPECT_FALSE(w.oTimer->isActive());
    EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
  }
}

} // namespace
