/*
 * Runs the live monitoring window against an emulated clock. A punch made on the emulator travels
 * over the session to the one event handler the window bound, is matched with a person in the
 * personal table, and ends as a row in the grid. Clocks of text ids and of number ids report
 * through different events, so the tests that compare the two branches run once for each. Punches
 * arrive asynchronously, so the tests wait for rows or sessions before judging them. The rest
 * covers how watching starts, stops, fails and is lost.
 */
#include "clocks/windows/tmonitoreo.h"

#include "clocks/connsettings.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/clock_env.h"
#include "support/clock_window_test.h"
#include "support/hide_deleted.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

using clocks::TMonitoreo;
using clocktest::address;
using testsupport::press;

namespace {

// The grid's rows as the person reads them.
std::vector<QStringList> shownRows(const TMonitoreo& w) {
  std::vector<QStringList> out;
  for (const auto& row : w.aMonitor->rows()) {
    QStringList cells;
    // Cells are compared as text, so the expected rows below can be written as plain strings,
    // blanks included.
    for (const auto& cell : row) cells << cell.toString();
    out.push_back(cells);
  }
  return out;
}

clockemu::LogRecord punch(const char* id, int verify, const char* time) {
  clockemu::LogRecord r;
  r.id = QString::fromLatin1(id);
  r.verify = verify;
  r.time = QString::fromLatin1(time);
  return r;
}

// The emulator is not made in SetUp: each test calls startClock first, because the kind of clock
// decides which event the window binds. Calling start without it leaves no clock to answer.
class Monitor : public clocktest::ClockWindowTest {
protected:
  Monitor() : ClockWindowTest(true) {}

  void SetUp() override {
    ClockWindowTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function. Without this check the
    // lines below would go on with a half-built environment.
    if (HasFatalFailure()) return;
    // Slot 3 is a USB slot that carries an address all the same, a combination one of the tests
    // below needs.
    ASSERT_TRUE(clocks::writeSlotRecord(work, 3, false, "192.168.1.201", false));
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    // The codes are stored with eight digits. The third person is marked deleted after being
    // written, so the record is still in the table and a lookup has to pass over it.
    const struct {
      const char* code;
      const char* dni;
      const char* name;
      bool deleted;
    } persons[] = {{"00000007", "07000007", "ANA SIETE", false},
                   {"12345678", "40404040", "LUIS OCHO CIFRAS", false},
                   {"00000014", "41414141", "BAJA CATORCE", true}};
    for (const auto& person : persons) {
      p.append();
      p.setText("CODPERSON", person.code);
      p.setText("DNIPERSON", person.dni);
      p.setText("NOMPERSON", person.name);
      if (person.deleted) p.deleteRecord();
    }
  }

  void startClock(bool tft) { emu = std::make_unique<clockemu::Emulator>(clockOptions(tft)); }

  void start(TMonitoreo& w, int slot = 1) {
    // The timeouts are set before the press, since the connection is made inside it.
    w.setClockTimeouts(3000, 3000);
    // Slots count from 1 and the array from 0, so slot 3 is oSlot[2].
    w.oSlot[static_cast<std::size_t>(slot - 1)]->setChecked(true);
    press(w.oHeader1, QStringLiteral("Inicio Monitor"));
  }

  // Punches at the clock and waits until the window lists them.
  void punchAndWait(TMonitoreo& w, const std::vector<clockemu::LogRecord>& punches) {
    // Counted before punching, so the wait is for new rows on top of those already listed: with 1
    // row listed and 2 punches it ends at 3.
    const std::size_t before = w.aMonitor->rows().size();
    for (const auto& p : punches) emu->punch(p);
    // A failed ASSERT here leaves only this helper and the calling test goes on, so callers that
    // index the rows check their number first.
    ASSERT_TRUE(platform::runUntil([&] { return w.aMonitor->rows().size() >= before + punches.size(); }, 5000));
  }
};

TEST_F(Monitor, OpensIdleOnSlotOneWithItsColumnsAndCommands) {
  TMonitoreo w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Monitoreo"));
  EXPECT_TRUE(w.oSlot[0]->isChecked());
  for (std::size_t i = 0; i < w.oSlot.size(); ++i) EXPECT_EQ(w.oSlot[i]->text(), QStringLiteral("Reloj %1").arg(i + 1));
  EXPECT_EQ(w.aMonitor->headings(), (QStringList{"Fecha ", "Hora", "Codigo", "Dni ", "Nombre", "Tipo "}));
  ASSERT_EQ(w.oHeader1->count(), 3);
  EXPECT_EQ(w.oHeader1->caption(0), QStringLiteral("Inicio Monitor"));
  EXPECT_EQ(w.oHeader1->caption(1), QStringLiteral("Parar Monitor"));
  EXPECT_EQ(w.oHeader1->caption(2), QStringLiteral("Salir"));
  EXPECT_TRUE(w.oLabel1->isHidden());
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Monitoreo Activo  .......  "));
  const auto labels = w.oStatusBar1->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text(),
            QStringLiteral("Sistema de Monitoreo en Linea de Marcaciones.....  No genera almacenamiento"));
  ASSERT_TRUE(w.oClock);
  EXPECT_TRUE(w.oClock->isCreated());
  EXPECT_FALSE(w.lConectado);
  // Nothing is connected before "Inicio Monitor", so "Parar Monitor" does
  // nothing.
  press(w.oHeader1, QStringLiteral("Parar Monitor"));
  EXPECT_TRUE(w.aMonitor->rows().empty());
}

TEST_F(Monitor, EachBranchNamesTheVerificationItsOwnWay) {
  // The two branches disagree on purpose for some methods. Method 15 is "Rostro" only in the text
  // branch, and method 4 is written without padding only in the number branch. Where the number is
  // padded it is right-aligned, so 25 takes one blank fewer than 3.
  const struct {
    int method;
    const char* numberBranch;
    const char* textBranch;
  } table[] = {
      {0, "  ", "  "},
      {1, "Huella Digital ", "Huella Digital "},
      {2, "Tarjeta Prox. ", "Tarjeta Prox. "},
      {4, "Tipo 4 ", "Tipo           4"},
      {15, "Tipo          15", "Rostro  "},
      {3, "Tipo           3", "Tipo           3"},
      {25, "Tipo          25", "Tipo          25"},
  };
  for (const bool tft : {false, true}) {
    SCOPED_TRACE(tft ? "text branch" : "number branch");
    startClock(tft);
    TMonitoreo w;
    start(w);
    ASSERT_TRUE(w.lConectado);
    EXPECT_EQ(w.oClock->boundMethod(tft ? "OnAttTransactionEx" : "OnAttTransaction"),
              tft ? QStringLiteral("f1transaccion1") : QStringLiteral("f1transaccion"));
    // Only one of the two events may be bound, or a punch could be listed twice.
    EXPECT_TRUE(w.oClock->boundMethod(tft ? "OnAttTransaction" : "OnAttTransactionEx").isEmpty());
    ASSERT_EQ(emu->sessions().size(), 1u);
    // The window asks for all sixteen low bits, and the session keeps those that stand for an
    // event the protocol knows.
    EXPECT_EQ(emu->sessions().front().mask, 65535u & clockproto::kAllEvents);
    std::vector<clockemu::LogRecord> punches;
    // The person and the time are the same for each punch, so the rows can differ only in the
    // verification text, and row i belongs to table entry i.
    for (std::size_t i = 0; i < std::size(table); ++i)
      punches.push_back(punch("7", table[i].method, "2026-03-02 08:00:00"));
    punchAndWait(w, punches);
    const auto rows = shownRows(w);
    ASSERT_EQ(rows.size(), std::size(table));
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(rows[i][5], QString::fromLatin1(tft ? table[i].textBranch : table[i].numberBranch))
          << "method " << table[i].method;
    // The window lets go of its clock before the emulator is destroyed and the next pass makes a
    // new one.
    w.close();
    emu.reset();
  }
}

TEST_F(Monitor, RowsShowTheClocksDateAndTimeAndThePersonTheCodeNames) {
  for (const bool tft : {false, true}) {
    SCOPED_TRACE(tft ? "text branch" : "number branch");
    startClock(tft);
    TMonitoreo w;
    start(w);
    ASSERT_TRUE(w.lConectado);
    // The five ids cover a known person, an unknown one, a deleted one, one too long and one of
    // full length. "7" must be padded to "00000007" before the lookup, and "912345678" must not be
    // cut to "12345678", which would wrongly name LUIS OCHO CIFRAS.
    punchAndWait(w, {punch("7", 1, "2026-03-02 08:05:09"), punch("99", 2, "2027-12-31 23:59:59"),
                     punch("14", 1, "2026-01-05 00:00:00"), punch("912345678", 1, "2026-03-02 18:30:00"),
                     punch("12345678", 0, "2026-03-02 18:31:00")});
    const std::vector<QStringList> expected = {
        {"02-03-2026", "08:05:09", "00000007", "07000007", "ANA SIETE", "Huella Digital "},
        {"31-12-2027", "23:59:59", "00000099", " xxxxxxx ", "No Identificado ", "Tarjeta Prox. "},
        // A deleted person is nobody.
        {"05-01-2026", "00:00:00", "00000014", " xxxxxxx ", "No Identificado ", "Huella Digital "},
        // Nine digits name nobody, not the person of the last eight.
        {"02-03-2026", "18:30:00", "912345678", " xxxxxxx ", "No Identificado ", "Huella Digital "},
        {"02-03-2026", "18:31:00", "12345678", "40404040", "LUIS OCHO CIFRAS", "  "},
    };
    EXPECT_EQ(shownRows(w), expected);
    // The lookup has to skip deleted people without leaving the process-wide setting for deleted
    // records changed.
    EXPECT_TRUE(dbf::hideDeleted());
    // The number branch follows the newest punch; the text branch leaves the
    // grid where it was.
    const QModelIndex current = w.aMonitor->currentIndex();
    if (tft)
      EXPECT_FALSE(current.isValid());
    else
      EXPECT_EQ(current.row(), 4);
    w.close();
    emu.reset();
  }
}

TEST_F(Monitor, TheTextBranchListsIdsThatAreNoCodeAsTheClockSentThem) {
  startClock(true);
  TMonitoreo w;
  start(w);
  ASSERT_TRUE(w.lConectado);
  // A row the person chose stays chosen as punches come in.
  punchAndWait(w, {punch("0007", 1, "2026-03-02 08:00:00")});
  // Sets the current row as well as the selection, because the check at the end reads
  // currentIndex.
  w.aMonitor->selectionModel()->setCurrentIndex(w.aMonitor->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // "7B" begins with a digit, so a conversion that stops at the first letter would turn it into 7
  // and list it as ANA SIETE. Both ids must stay as sent.
  punchAndWait(w, {punch("A7", 1, "2026-03-02 08:01:00"), punch("7B", 1, "2026-03-02 08:02:00")});
  const auto rows = shownRows(w);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].mid(2, 3), (QStringList{"00000007", "07000007", "ANA SIETE"}));
  EXPECT_EQ(rows[1].mid(2, 3), (QStringList{"A7", " xxxxxxx ", "No Identificado "}));
  EXPECT_EQ(rows[2].mid(2, 3), (QStringList{"7B", " xxxxxxx ", "No Identificado "}));
  EXPECT_EQ(w.aMonitor->currentIndex().row(), 0);
}

TEST_F(Monitor, APunchWhilePersonalIsHeldElsewhereIsListedWithoutAVerdict) {
  startClock(true);
  TMonitoreo w;
  start(w);
  ASSERT_TRUE(w.lConectado);
  {
    // Holding the table exclusively makes the window's own open fail. The hold ends with the
    // block, so the second punch finds the table free.
    const dbf::Table held = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    scripted.dialogs().expectInformation(QStringLiteral("personal"), QStringLiteral("Aviso "));
    punchAndWait(w, {punch("7", 1, "2026-03-02 08:00:00")});
  }
  punchAndWait(w, {punch("7", 1, "2026-03-02 08:01:00")});
  const auto rows = shownRows(w);
  ASSERT_EQ(rows.size(), 2u);
  // The person's cells stay empty instead of reading "No Identificado ": a lookup that could not
  // be made is not the same as one that found nobody.
  EXPECT_EQ(rows[0].mid(1, 4), (QStringList{"08:00:00", "00000007", "", ""}));
  EXPECT_EQ(rows[1].mid(1, 4), (QStringList{"08:01:00", "00000007", "07000007", "ANA SIETE"}));
}

TEST_F(Monitor, NoRowArrivesAfterPararMonitor) {
  startClock(true);
  TMonitoreo w;
  start(w);
  ASSERT_TRUE(w.lConectado);
  EXPECT_FALSE(w.oLabel1->isHidden());
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Monitoreo activo "));
  punchAndWait(w, {punch("7", 1, "2026-03-02 08:00:00")});

  press(w.oHeader1, QStringLiteral("Parar Monitor"));
  EXPECT_TRUE(w.oLabel1->isHidden());
  // The stop has to reach the clock before the next punch. Otherwise that punch could still go out
  // on the old session and the test would fail by chance.
  ASSERT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
  emu->punch(punch("7", 2, "2026-03-02 08:10:00"));

  // Started again, the clock reports what is punched from then on, in order:
  // the punch made while stopped never comes.
  start(w);
  // Exactly one session, so the restart did not leave an earlier one open beside it.
  ASSERT_EQ(emu->sessions().size(), 1u);
  punchAndWait(w, {punch("7", 0, "2026-03-02 08:20:00")});
  const auto rows = shownRows(w);
  // Had the 08:10 punch been kept for later, it would show up here as a further row or in place of
  // 08:20.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], QStringLiteral("08:00:00"));
  EXPECT_EQ(rows[1][1], QStringLiteral("08:20:00"));
  // The rows stay until the window closes.
  press(w.oHeader1, QStringLiteral("Parar Monitor"));
  EXPECT_EQ(w.aMonitor->rows().size(), 2u);
}

TEST_F(Monitor, AUsbSlotWithoutAddressIsNotPossible) {
  startClock(true);
  TMonitoreo w;
  scripted.dialogs().expectMessage(platform::MessageKind::Warning,
                                   QStringLiteral("Opcion no es posible con este Modelo  "), QStringLiteral("Aviso"));
  start(w, 2);
  // Guards the call to back() below, which is undefined on an empty list.
  ASSERT_FALSE(scripted.dialogs().shown().empty());
  EXPECT_EQ(scripted.dialogs().shown().back().text, QStringLiteral("Opcion no es posible con este Modelo  "));
  // The chosen slot is recorded even though the start is turned down.
  EXPECT_EQ(w.nReloj, 2);
  EXPECT_FALSE(w.lConectado);
  EXPECT_TRUE(w.oLabel1->isHidden());
  // The refusal is decided in the window: the clock received no call at all.
  EXPECT_TRUE(emu->state().calls.empty());
}

TEST_F(Monitor, AUsbSlotWithAnAddressIsLeftAloneWithoutAWord) {
  startClock(true);
  TMonitoreo w;
  start(w, 3);
  EXPECT_EQ(w.nReloj, 3);
  EXPECT_FALSE(w.lConectado);
  EXPECT_TRUE(w.oLabel1->isHidden());
  EXPECT_TRUE(emu->sessions().empty());
  // Unlike the USB slot without an address, this start ends with no box, so the unset label and
  // flag are the only signs that nothing is being watched.
  EXPECT_TRUE(scripted.dialogs().shown().empty());
}

TEST_F(Monitor, ARefusedConnectionIsToldAndNothingIsBound) {
  startClock(true);
  emu->refuseConnections(true);
  TMonitoreo w;
  scripted.dialogs().expectInformation(QStringLiteral("Fallo de Conexion "), QStringLiteral("Aviso "));
  start(w);
  EXPECT_FALSE(w.lConectado);
  EXPECT_TRUE(w.oLabel1->isHidden());
  // Both events are checked, since a handler left on either would survive into the next start.
  EXPECT_TRUE(w.oClock->boundMethod("OnAttTransactionEx").isEmpty());
  EXPECT_TRUE(w.oClock->boundMethod("OnAttTransaction").isEmpty());
}

TEST_F(Monitor, AClockThatWillNotReportItsPunchesIsNotShownAsWatched) {
  startClock(true);
  emu->failCall(QStringLiteral("REGEVENT"));
  TMonitoreo w;
  scripted.dialogs().expectInformation(QStringLiteral("El Reloj 1 no acepto reportar sus marcaciones"),
                                       QStringLiteral("Aviso "));
  start(w);
  EXPECT_TRUE(w.oLabel1->isHidden());
  // When the clock refuses to report, the connection that had already been made must be given up
  // too.
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
}

TEST_F(Monitor, AFailedRestartAsksNothingOfTheClock) {
  startClock(true);
  TMonitoreo w;
  start(w);
  ASSERT_TRUE(w.lConectado);
  press(w.oHeader1, QStringLiteral("Parar Monitor"));
  emu->refuseConnections(true);
  // Empties the call log so that whatever it holds at the check below was caused by the failed
  // restart.
  emu->clearCalls();
  scripted.dialogs().expectInformation(QStringLiteral("Fallo de Conexion "), QStringLiteral("Aviso "));
  start(w);
  EXPECT_TRUE(w.oLabel1->isHidden());
  EXPECT_TRUE(emu->state().calls.empty());
  // Started again once the clock answers, it lists punches as before.
  emu->refuseConnections(false);
  start(w);
  EXPECT_FALSE(w.oLabel1->isHidden());
  punchAndWait(w, {punch("7", 1, "2026-03-02 08:00:00")});
  EXPECT_EQ(shownRows(w).back()[2], QStringLiteral("00000007"));
}

TEST_F(Monitor, ALinkLostWhileWatchingIsToldAndAStartWatchesAgain) {
  startClock(true);
  TMonitoreo w;
  start(w);
  ASSERT_FALSE(w.oLabel1->isHidden());
  scripted.dialogs().expectInformation(QStringLiteral("Se perdio la conexion con el Reloj 1"),
                                       QStringLiteral("Aviso "));
  emu->dropSessions();
  // The loss is noticed asynchronously. No pending box means the scripted one has been shown, and
  // only then are the label and the message worth checking.
  ASSERT_TRUE(platform::runUntil([&] { return scripted.dialogs().pending() == 0; }, 5000));
  EXPECT_TRUE(w.oLabel1->isHidden());
  EXPECT_TRUE(w.oMensaje->text().startsWith(QStringLiteral("Se perdio la conexion con el Reloj 1")));

  start(w);
  EXPECT_FALSE(w.oLabel1->isHidden());
  EXPECT_TRUE(w.oMensaje->text().isEmpty());
  punchAndWait(w, {punch("7", 1, "2026-03-02 08:00:00")});
  // Stopped by the operator, nothing is told.
  press(w.oHeader1, QStringLiteral("Parar Monitor"));
  ASSERT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
  // Gives a late notice of the closed session time to arrive. The count below must still be 1, the
  // box from the real loss earlier.
  QTest::qWait(50);
  EXPECT_EQ(scripted.dialogs().shown().size(), 1u);
}

TEST_F(Monitor, LeavingTheWindowAnyWayEndsTheClocksSession) {
  startClock(true);
  for (const bool bySalir : {true, false}) {
    SCOPED_TRACE(bySalir ? "Salir" : "closed");
    TMonitoreo w;
    w.show();
    start(w);
    ASSERT_TRUE(w.lConectado);
    // The emulator is shared by both passes, so a session left over from leaving by "Salir" would
    // make this 2 in the second pass.
    ASSERT_EQ(emu->sessions().size(), 1u);
    if (bySalir)
      press(w.oHeader1, QStringLiteral("Salir"));
    else
      w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
  }
}

} // namespace
