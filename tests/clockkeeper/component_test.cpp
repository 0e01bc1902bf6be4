/*
 * Drives the component's calls against an emulated clock and checks both what the caller gets back
 * and what the clock saw. A typical test fills the emulator, makes an object on the same USB
 * folder, connects, calls, and then reads the emulator's state or its list of received calls. The
 * OverEitherLink tests run once by TCP and once by USB; the others choose their link themselves.
 * Events reach a handler only when the Qt event loop runs, so tests that wait for one, or for the
 * clock to notice a closed link, go through pumpUntil.
 */
#include "component.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using clockemu::LogRecord;
using clockemu::User;
using cktest::ClockPtr;
using cktest::EmulatedClock;
using cktest::SeenEvent;

namespace {

// Runs the event loop until done() holds or the time is up. The condition is asked before the
// first round, so if it already holds no event is handled, and once more at the end, so a change
// made in the last round still counts. A condition that is never true turns it into a timed run of
// the loop.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents returns at once when nothing is pending; the pause keeps the loop from
    // spinning and lets other threads work.
    QThread::msleep(1);
  }
  return done();
}

// The time stands before the defaulted numbers here so that they can be left out, while LogRecord
// takes id, verify, state, time, workcode. Mind the two orders when adding a field.
LogRecord rec(const char* id, const char* time, int verify = 1, int state = 0, int workcode = 0) {
  return LogRecord{QString::fromUtf8(id), verify, state, QString::fromUtf8(time), workcode};
}

enum class Link { Net, Usb };

// The machine number counts by USB only and has to match the one the emulator was made with; by
// TCP it is ignored.
bool connectTo(clockkeeper::Clock& c, const EmulatedClock& clock, Link link, int machine = 1) {
  return link == Link::Net ? c.CONNECT_NET(clock.address(), 4370) : c.CONNECT_USB(machine);
}

// Becomes the suffix of the test's name. gtest accepts only letters, digits and underscores there,
// and the names must differ.
std::string linkName(const testing::TestParamInfo<Link>& info) { return info.param == Link::Net ? "Tcp" : "Usb"; }

// Keeps no state between tests: GetParam() tells the link, and every test builds its own clock and
// object.
class OverEitherLink : public testing::TestWithParam<Link> {};

} // namespace

// ---- connection -------------------------------------------------------------

TEST_P(OverEitherLink, ConnectsAndTellsTheKindOfClock) {
  for (const bool tft : {true, false}) {
    // Machine 3 in place of the default 1, so a USB connect that ignored the number it was given
    // would fail.
    EmulatedClock clock(tft, 3);
    auto c = cktest::makeClock(clock.usbFolder);
    ASSERT_TRUE(connectTo(*c, clock, GetParam(), 3)) << c->lastError().toStdString();
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(c->ISTFTMACHINE(3), tft);
    c->DISCONNECT();
    EXPECT_FALSE(c->connected());
    c->DISCONNECT(); // again: nothing happens
    // The clock's side of the link may end after DISCONNECT has returned, so its call list is read
    // only once the session is gone.
    ASSERT_TRUE(pumpUntil([&] { return clock.emu->sessions().empty(); }));
    const auto names = clock.callNames();
    EXPECT_EQ(names.front(), GetParam() == Link::Net ? QStringLiteral("CONNECT_NET") : QStringLiteral("CONNECT_USB"));
    // The object was told to disconnect twice, but only the first call had a link to go over.
    EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("DISCONNECT")), 1);
  }
}

TEST(ClockComponent, ConnectingAgainClosesTheEarlierLinkFirst) {
  EmulatedClock clock;
  auto c = cktest::makeClock(clock.usbFolder);
  ASSERT_TRUE(c->CONNECT_NET(clock.address(), 4370));
  ASSERT_TRUE(c->CONNECT_USB(1));
  ASSERT_TRUE(c->CONNECT_NET(clock.address(), 4370));
  // Three connects must leave one session. The clock may notice the closed ones late, hence the
  // wait; if connecting did not close the earlier link, the count would never come down to 1.
  ASSERT_TRUE(pumpUntil([&] { return clock.emu->sessions().size() == 1; }));
  EXPECT_EQ(clock.emu->sessions().front().link, QStringLiteral("net"));
  QString serial;
  // A call over the remaining session shows that closing the old links did not harm the new one.
  EXPECT_TRUE(c->GETSERIALNUMBER(1, serial));
}

TEST(ClockComponent, RefusedConnectionsFailOnBothLinks) {
  EmulatedClock clock;
  clock.emu->refuseConnections(true);
  auto c = cktest::makeClock(clock.usbFolder);
  EXPECT_FALSE(c->CONNECT_NET(clock.address(), 4370));
  EXPECT_FALSE(c->lastError().isEmpty());
  EXPECT_FALSE(c->CONNECT_USB(1));
  EXPECT_FALSE(c->connected());
  // A USB machine nobody serves, and a port nobody listens on.
  clock.emu->refuseConnections(false);
  EXPECT_FALSE(c->CONNECT_USB(2));
  EXPECT_FALSE(c->CONNECT_NET(clock.address(), 4371));
  // The same object connects after four failed attempts, so a failure leaves nothing behind that
  // blocks a later connect.
  EXPECT_TRUE(c->CONNECT_NET(clock.address(), 4370));
}

TEST(ClockComponent, OnlyDottedIpv4AddressesAreTried) {
  auto c = cktest::makeClock(QStringLiteral("/nonexistent"));
  // Covers a host name, empty text, a blank at either end, too few and too many parts, a part
  // above 255, hex, a minus sign and IPv6. Looser parsers such as inet_aton take "127.0.0" and
  // "0x7f.0.0.1". The message is checked as well, because a failed connection would also return
  // false.
  for (const char* bad : {"localhost", "", " 127.0.0.1", "127.0.0.1 ", "127.0.0", "127.0.0.256", "1.2.3.4.5",
                          "0x7f.0.0.1", "127.0.0.-1", "::1"}) {
    EXPECT_FALSE(c->CONNECT_NET(QString::fromUtf8(bad), 4370)) << bad;
    EXPECT_TRUE(c->lastError().contains(QStringLiteral("direccion IP no valida"))) << bad;
  }
}

TEST(ClockComponent, APeerThatNeverAnswersTheHelloTimesOut) {
  // The system completes the TCP handshake for a listening socket by itself, so the connect gets
  // through and the wait runs out at the hello. Index 1 keeps this server off the address that
  // emulated clocks use by default.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress(cktest::address(1)), 4370));
  auto c = cktest::makeClock(QString());
  c->setTimeouts(300, 300);
  EXPECT_FALSE(c->CONNECT_NET(cktest::address(1), 4370));
  EXPECT_FALSE(c->connected());
  EXPECT_TRUE(c->lastError().contains(QStringLiteral("no respondio"))) << c->lastError().toStdString();
}

TEST(ClockComponent, CallsWithoutAConnectionReturnFalseAndLeaveTheirOuts) {
  EmulatedClock clock;
  clock.emu->addLog(rec("12", "2011-12-05 08:01:30"));
  auto c = cktest::makeClock(clock.usbFolder);
  // These values are marks: a failing call that wrote to an out before giving up would overwrite
  // them.
  QString serial = QStringLiteral("sin tocar");
  int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
  EXPECT_FALSE(c->GETSERIALNUMBER(1, serial));
  EXPECT_FALSE(c->GETDEVICETIME(1, year, month, day, hour, minute, second));
  EXPECT_FALSE(c->READALLGLOGDATA(1));
  EXPECT_FALSE(c->CLEARGLOG(1));
  EXPECT_EQ(c->CARDNUMBER(0), 0);
  EXPECT_EQ(serial, QStringLiteral("sin tocar"));
  EXPECT_EQ(year, -1);
  EXPECT_EQ(second, -1);
  // Walks after a snapshot taken on an earlier link need a link too.
  ASSERT_TRUE(c->CONNECT_NET(clock.address(), 4370));
  ASSERT_TRUE(c->READALLGLOGDATA(1));
  c->DISCONNECT();
  QString id;
  int v = 0, s = 0, wc = 0;
  // The snapshot held one record that was not walked yet, so false comes from the closed link and
  // not from an empty list.
  EXPECT_FALSE(c->SSR_GETGENERALLOGDATA(1, id, v, s, year, month, day, hour, minute, second, wc));
  // The CLEARGLOG made without a link had no effect at the clock: its record is still there.
  EXPECT_EQ(clock.emu->state().log.size(), 1u);
}

// ---- device -----------------------------------------------------------------

TEST_P(OverEitherLink, DeviceCallsReachTheClockAndBringBackTheirOuts) {
  EmulatedClock clock;
  clock.emu->addUser(User{QStringLiteral("1"), QStringLiteral("DNI1"), {}, 3, true, 0});
  clock.emu->addUser(User{QStringLiteral("2"), QStringLiteral("DNI2"), {}, 0, true, 0});
  clock.emu->setTemplate(QStringLiteral("1"), 0, QStringLiteral("AAAA"));
  clock.emu->addLog(rec("1", "2011-12-05 08:00:00"));
  clock.emu->setTime(QDateTime(QDate(2011, 12, 5), QTime(8, 1, 30)));
  auto c = cktest::makeClock(clock.usbFolder);
  ASSERT_TRUE(connectTo(*c, clock, GetParam()));

  QString serial;
  ASSERT_TRUE(c->GETSERIALNUMBER(1, serial));
  EXPECT_EQ(serial, QStringLiteral("EMU0000001"));
  // The expected values count what was put in above: status 2 gives the two users, status 6 the
  // one log record.
  const std::pair<int, int> statuses[] = {{1, 1}, {2, 2}, {3, 1}, {6, 1}};
  for (const auto& [what, expected] : statuses) {
    int value = -1;
    EXPECT_TRUE(c->GETDEVICESTATUS(1, what, value)) << what;
    EXPECT_EQ(value, expected) << what;
  }
  // The clock has no answer for status 5; the call must fail and leave -7 in place, not report a
  // zero.
  int unknown = -7;
  EXPECT_FALSE(c->GETDEVICESTATUS(1, 5, unknown));
  EXPECT_EQ(unknown, -7);

  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  ASSERT_TRUE(c->GETDEVICETIME(1, y, mo, d, h, mi, s));
  // secsTo is negative when the time read is the later one. The clock may run on between setting
  // and reading, so 08:01:32 gives -2 and passes, while 08:01:29 gives 1 and fails.
  EXPECT_EQ(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).secsTo(QDateTime(QDate(2011, 12, 5), QTime(8, 1, 30))) <= 0,
            true);
  EXPECT_EQ(y, 2011);
  EXPECT_EQ(mo, 12);
  EXPECT_EQ(d, 5);
  // Set from this computer's clock.
  ASSERT_TRUE(c->SETDEVICETIME(1));
  // The difference can fall on either side, hence the absolute value; five seconds leave room for
  // the call itself.
  EXPECT_LE(std::llabs(clock.emu->time().secsTo(QDateTime::currentDateTime())), 5);

  ASSERT_TRUE(c->CLEARADMINISTRATORS(1));
  // User 1 began with privilege 3, so this fails if the call changes nothing.
  EXPECT_THAT(clock.emu->state().users, testing::Each(testing::Field("privilege", &clockemu::User::privilege, 0)));

  ASSERT_TRUE(c->ENABLEDEVICE(1, false));
  EXPECT_FALSE(clock.emu->enabled());
  ASSERT_TRUE(c->ENABLEDEVICE(1, true));
  EXPECT_TRUE(clock.emu->enabled());

  EXPECT_TRUE(c->REFRESHDATA(1));
  EXPECT_TRUE(c->READALLTEMPLATE(1));
  EXPECT_TRUE(c->STARTIDENTIFY());
  EXPECT_TRUE(c->CANCELOPERATION());
  EXPECT_TRUE(c->REGEVENT(1, 65535));
  // The mask is waited for at the clock's side, not taken from the call's result. empty() is asked
  // first because sessions()[0] needs at least one session.
  ASSERT_TRUE(pumpUntil([&] { return !clock.emu->sessions().empty() && clock.emu->sessions()[0].mask == 65535u; }));
  EXPECT_TRUE(c->PLAYVOICEBYINDEX(13));
  ASSERT_EQ(clock.emu->state().voice.size(), 1u);
  EXPECT_EQ(clock.emu->state().voice[0].index, 13);
}

// ---- attendance log -------------------------------------------------------------

TEST_P(OverEitherLink, TheLogComesInOneTransferAndTheWalksReadTheLocalCopy) {
  EmulatedClock clock;
  clock.emu->addLog(rec("12", "2011-12-05 08:01:30", 1, 0, 0));
  // Verify 15, state 1, workcode 4 and the parts of the time differ from one another, so outs
  // handed back in the wrong order would show.
  clock.emu->addLog(rec("7", "2011-12-05 17:02:03", 15, 1, 4));
  auto c = cktest::makeClock(clock.usbFolder);
  ASSERT_TRUE(connectTo(*c, clock, GetParam()));
  QString id;
  int verify = 0, state = 0, y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, wc = 0;
  EXPECT_FALSE(c->SSR_GETGENERALLOGDATA(1, id, verify, state, y, mo, d, h, mi, s, wc)); // nothing read yet

  ASSERT_TRUE(c->READALLGLOGDATA(1));
  // A punch after the snapshot waits for the next one.
  clock.emu->punch(rec("12", "2011-12-05 18:00:00"));
  ASSERT_TRUE(c->SSR_GETGENERALLOGDATA(1, id, verify, state, y, mo, d, h, mi, s, wc));
  EXPECT_EQ(std::make_tuple(id, verify, state, y, mo, d, h, mi, s, wc),
            std::make_tuple(QStringLiteral("12"), 1, 0, 2011, 12, 5, 8, 1, 30, 0));
  ASSERT_TRUE(c->SSR_GETGENERALLOGDATA(1, id, verify, state, y, mo, d, h, mi, s, wc));
  EXPECT_EQ(std::make_tuple(id, verify, state, y, mo, d, h, mi, s, wc),
            std::make_tuple(QStringLiteral("7"), 15, 1, 2011, 12, 5, 17, 2, 3, 4));
  // The clock holds three records by now, but the walk ends after the two that were copied.
  EXPECT_FALSE(c->SSR_GETGENERALLOGDATA(1, id, verify, state, y, mo, d, h, mi, s, wc));
  EXPECT_EQ(id, QStringLiteral("7")); // a false walk leaves the outs

  // The text walk over a new snapshot, now of three records.
  ASSERT_TRUE(c->READALLGLOGDATA(1));
  // This walk gives the id as a number, "12" becoming 12, even though the clock keeps text ids.
  std::int64_t number = 0;
  QString time;
  std::vector<std::pair<std::int64_t, QString>> seen;
  while (c->GETGENERALLOGDATASTR(1, number, verify, state, time)) seen.emplace_back(number, time);
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, QString>>{{12, QStringLiteral("2011-12-05 08:01:30")},
                                                                  {7, QStringLiteral("2011-12-05 17:02:03")},
                                                                  {12, QStringLiteral("2011-12-05 18:00:00")}}));

  int records = 0;
  ASSERT_TRUE(c->GETDEVICESTATUS(1, 6, records));
  EXPECT_EQ(records, 3);
  // Clearing comes last: the clock's log goes for good, so the counts and walks that need it are
  // done before.
  ASSERT_TRUE(c->CLEARGLOG(1));
  EXPECT_TRUE(clock.emu->state().log.empty());

  // Two snapshot reads went over the link and not one walk.
  const auto names = clock.callNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("READALLGLOGDATA")), 2);
  // GENERALLOG is part of both walks' names but not of READALLGLOGDATA, so any walk sent to the
  // clock would be counted here.
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const QString& n) { return n.contains(u"GENERALLOG"); }), 0);
}

TEST_P(OverEitherLink, ALinkDroppedInTheMiddleOfALogReadLeavesNothingToWalk) {
  EmulatedClock clock;
  // One record a minute from 08:00 to 08:49; the padding turns 7 into 08:07:00. The bytes behind
  // constData() live until the end of the whole statement, and rec has made its own QString by
  // then.
  for (int i = 0; i < 50; ++i)
    clock.emu->addLog(rec("12", QStringLiteral("2011-12-05 08:%1:00").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData()));
  auto c = cktest::makeClock(clock.usbFolder);
  ASSERT_TRUE(connectTo(*c, clock, GetParam()));
  // A whole read comes first, so that there is an older list of 50 which the failed read could
  // wrongly leave in place.
  ASSERT_TRUE(c->READALLGLOGDATA(1));
  clock.emu->dropAfterRecords(20);
  EXPECT_FALSE(c->READALLGLOGDATA(1));
  EXPECT_FALSE(c->connected());
  QString id;
  int verify = 0, state = 0, y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, wc = 0;
  // Neither the cut list nor the earlier whole one is walked.
  EXPECT_FALSE(c->SSR_GETGENERALLOGDATA(1, id, verify, state, y, mo, d, h, mi, s, wc));
  EXPECT_FALSE(c->CLEARGLOG(1));
  // A caller that clears the log after a read that was cut short must not lose punches: the call
  // fails with the link, and all 50 records stay.
  EXPECT_EQ(clock.emu->state().log.size(), 50u);
  // A new connection reads the whole log.
  ASSERT_TRUE(connectTo(*c, clock, GetParam()));
  ASSERT_TRUE(c->READALLGLOGDATA(1));
  int n = 0;
  while (c->SSR_GETGENERALLOGDATA(1, id, verify, state, y, mo, d, h, mi, s, wc)) ++n;
  // 50 and not 70: the 20 records that came before the cut are not carried over into the new list.
  EXPECT_EQ(n, 50);
}

TEST(ClockComponent, AFailedSnapshotReadLeavesNothingToWalk) {
  EmulatedClock clock;
  clock.emu->addLog(rec("12", "2011-12-05 08:01:30"));
  clock.emu->addUser(User{QStringLiteral("12"), QStringLiteral("DNI"), {}, 0, true, 0});
  auto c = cktest::makeClock(clock.usbFolder);
  ASSERT_TRUE(c->CONNECT_NET(clock.address(), 4370));
  // Both lists are filled with one entry each before the reads are made to fail, so there is
  // something old to drop.
  ASSERT_TRUE(c->READALLGLOGDATA(1));
  ASSERT_TRUE(c->READALLUSERID(1));
  clock.emu->failCall(QStringLiteral("READALLGLOGDATA"));
  clock.emu->failCall(QStringLiteral("READALLUSERID"));
  EXPECT_FALSE(c->READALLGLOGDATA(1));
  EXPECT_FALSE(c->READALLUSERID(1));
  EXPECT_TRUE(c->connected()); // the clock said no; the link is fine
  std::int64_t number = 0;
  int verify = 0, state = 0, privilege = 0;
  QString time, name, password;
  bool enabled = false;
  // A failed read must also drop the earlier list. Otherwise a caller that missed the false result
  // would walk old records as if they were new.
  EXPECT_FALSE(c->GETGENERALLOGDATASTR(1, number, verify, state, time));
  EXPECT_FALSE(c->GETALLUSERINFO(1, number, name, password, privilege, enabled));
}

TEST(ClockComponent, ACallTheClockLeavesUnansweredTimesOutAndClosesTheLink) {
  EmulatedClock clock;
  auto c = cktest::makeClock(clock.usbFolder);
  c->setTimeouts(2000, 300);
  ASSERT_TRUE(c->CONNECT_NET(clock.address(), 4370));
  // The answer is held back for 3000 ms, longer than either timeout set above, so the call gives
  // up before it can come.
  clock.emu->delayCall(QStringLiteral("GETDEVICETIME"), 3000);
  int y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
  EXPECT_FALSE(c->GETDEVICETIME(1, y, mo, d, h, mi, s));
  EXPECT_EQ(y, -1);
  EXPECT_TRUE(c->lastError().contains(QStringLiteral("no respondio"))) << c->lastError().toStdString();
  EXPECT_FALSE(c->connected());
  // The late answer never passes for the answer of a later call.
  QString serial;
  EXPECT_FALSE(c->GETSERIALNUMBER(1, serial));
  // Only about 300 of the 3000 ms have passed here, so the old answer may still be outstanding
  // when the new link opens.
  ASSERT_TRUE(c->CONNECT_NET(clock.address(), 4370));
  EXPECT_TRUE(c->GETSERIALNUMBER(1, serial));
  EXPECT_EQ(serial, QStringLiteral("EMU0000001"));
}

TEST(ClockComponent, ALinkTheClockCutBetweenCallsFailsTheNextCall) {
  EmulatedClock clock;
  auto c = cktest::makeClock(clock.usbFolder);
  ASSERT_TRUE(c->CONNECT_USB(1));
  clock.emu->dropSessions();
  // No event loop runs between the cut and this call, so the call itself has to find out that the
  // link is gone and mark the object as not connected.
  EXPECT_FALSE(c->REFRESHDATA(1));
  EXPECT_FALSE(c->connected());
}

// ---- users ------------------------------------------------------------------

TEST_P(OverEitherLink, UsersAndCardsOnATextIdClock) {
  EmulatedClock clock(true);
  auto c = cktest::makeClock(clock.usbFolder);
  ASSERT_TRUE(connectTo(*c, clock, GetParam()));
  // The card is staged by a call of its own and goes out with the next user written, here 12. Call
  // it right before the write it is meant for.
  ASSERT_TRUE(c->SETSTRCARDNUMBER(QStringLiteral("4567890123")));
  ASSERT_TRUE(c->SSR_SETUSERINFO(1, QStringLiteral("12"), QStringLiteral("40123456"), QString(), 0, true));
  ASSERT_TRUE(c->SSR_SETUSERINFO(1, QStringLiteral("7"), QStringLiteral("40999999"), QStringLiteral("1"), 2, true));
  ASSERT_TRUE(c->SSR_ENABLEUSER(1, QStringLiteral("7"), false));
  EXPECT_FALSE(c->SSR_ENABLEUSER(1, QStringLiteral("99"), false));
  // The call that takes a number finds the user whose text id is "12".
  ASSERT_TRUE(c->ENABLEUSER(1, 12, 1, 0, true));

  ASSERT_TRUE(c->READALLUSERID(1));
  QString id, name, password;
  int privilege = -1;
  bool enabled = false;
  std::vector<std::tuple<QString, QString, QString, int, bool>> seen;
  while (c->SSR_GETALLUSERINFO(1, id, name, password, privilege, enabled))
    seen.emplace_back(id, name, password, privilege, enabled);
  EXPECT_EQ(seen, (std::vector<std::tuple<QString, QString, QString, int, bool>>{
                      {QStringLiteral("12"), QStringLiteral("40123456"), QString(), 0, true},
                      {QStringLiteral("7"), QStringLiteral("40999999"), QStringLiteral("1"), 2, false}}));
  // The walk above ran to the end of its list, so the walk by number needs a fresh read to start
  // from.
  ASSERT_TRUE(c->READALLUSERID(1));
  std::int64_t number = 0;
  ASSERT_TRUE(c->GETALLUSERINFO(1, number, name, password, privilege, enabled));
  EXPECT_EQ(number, 12);

  ASSERT_TRUE(c->GETUSERINFO(1, 12, name, password, privilege, enabled));
  EXPECT_EQ(name, QStringLiteral("40123456"));
  EXPECT_EQ(c->CARDNUMBER(0), 4567890123LL); // beyond 32 bits
  QString before = QStringLiteral("sin tocar");
  EXPECT_FALSE(c->GETUSERINFO(1, 99, before, password, privilege, enabled));
  EXPECT_EQ(before, QStringLiteral("sin tocar"));
  // The failed read also clears the card; otherwise the card of user 12 would pass for that of
  // user 99.
  EXPECT_EQ(c->CARDNUMBER(0), 0);
  // The staged card went with one write only.
  EXPECT_EQ(clock.emu->state().users[1].card, 0);
}

TEST_P(OverEitherLink, UsersOnAPlainClockAndItsRefusalOfTheSsrCalls) {
  EmulatedClock clock(false);
  auto c = cktest::makeClock(clock.usbFolder);
  ASSERT_TRUE(connectTo(*c, clock, GetParam()));
  // A plain clock refuses the SSR_ write, and the same user then goes in through the call that
  // takes a number.
  EXPECT_FALSE(c->SSR_SETUSERINFO(1, QStringLiteral("12"), QStringLiteral("x"), QString(), 0, true));
  ASSERT_TRUE(c->SETSTRCARDNUMBER(QStringLiteral("45678")));
  ASSERT_TRUE(c->SETUSERINFO(1, 12, QStringLiteral("40123456"), QString(), 0, true));
  ASSERT_TRUE(c->ENABLEUSER(1, 12, 1, 0, false));
  ASSERT_TRUE(c->READALLUSERID(1));
  std::int64_t number = 0;
  QString name, password;
  int privilege = -1;
  // Starts as true because false is expected, so an out that was never written would show.
  bool enabled = true;
  ASSERT_TRUE(c->GETALLUSERINFO(1, number, name, password, privilege, enabled));
  EXPECT_EQ(std::make_tuple(number, name, privilege, enabled), std::make_tuple(std::int64_t{12}, QStringLiteral("40123456"), 0, false));
  // One user was written, so the second step ends the walk.
  EXPECT_FALSE(c->GETALLUSERINFO(1, number, name, password, privilege, enabled));
  ASSERT_TRUE(c->GETUSERINFO(1, 12, name, password, privilege, enabled));
  EXPECT_EQ(c->CARDNUMBER(0), 45678);
}

// ---- templates and enrolment ------------------------------------------------

TEST_P(OverEitherLink, AWalkedUserTellsItsCardWithoutAskingTheClock) {
  for (const bool tft : {true, false}) {
    SCOPED_TRACE(tft ? "text ids" : "number ids");
    EmulatedClock clock(tft);
    clock.emu->addUser(User{QStringLiteral("12"), QStringLiteral("A"), {}, 0, true, 9876543210});
    clock.emu->addUser(User{QStringLiteral("13"), QStringLiteral("B"), {}, 0, true, 0});
    auto c = cktest::makeClock(clock.usbFolder);
    ASSERT_TRUE(connectTo(*c, clock, GetParam()));
    ASSERT_TRUE(c->READALLUSERID(1));
    // Empties the clock's call list after the transfer, so that whatever is in it later was caused
    // by the walk or by CARDNUMBER.
    clock.emu->clearCalls();
    QString id, name, password;
    std::int64_t number = 0;
    int privilege = 0;
    bool enabled = true;
    // Picks the walk that fits the kind of clock; the card is asked for in the same way after
    // either one.
    const auto step = [&] {
      return tft ? c->SSR_GETALLUSERINFO(1, id, name, password, privilege, enabled)
                 : c->GETALLUSERINFO(1, number, name, password, privilege, enabled);
    };
    std::vector<std::int64_t> cards;
    while (step()) cards.push_back(c->CARDNUMBER(0));
    // The 0 of the second user matters as much as the first card: it shows that the number is
    // taken anew at each step and not left over from user 12.
    EXPECT_EQ(cards, (std::vector<std::int64_t>{9876543210, 0}));
    EXPECT_TRUE(clock.emu->state().calls.empty());
    // After GETUSERINFO the clock answers again.
    ASSERT_TRUE(c->GETUSERINFO(1, 12, name, password, privilege, enabled));
    EXPECT_EQ(c->CARDNUMBER(0), 9876543210);
    EXPECT_EQ(clock.emu->state().calls.back().name, QStringLiteral("CARDNUMBER"));
    // Without a link nothing is told.
    ASSERT_TRUE(c->READALLUSERID(1));
    // The step stops at user 12, whose card is not 0, so the 0 told after DISCONNECT can only come
    // from the closed link.
    ASSERT_TRUE(step());
    c->DISCONNECT();
    EXPECT_EQ(c->CARDNUMBER(0), 0);
  }
}

TEST_P(OverEitherLink, TemplatesTravelVerbatimAndGoByFingerOrWholeUser) {
  EmulatedClock clock(true);
  clock.emu->addUser(User{QStringLiteral("12"), QStringLiteral("DNI"), {}, 0, true, 0});
  clock.emu->addUser(User{QStringLiteral("7"), QStringLiteral("DNI7"), {}, 0, true, 0});
  auto c = cktest::makeClock(clock.usbFolder);
  ASSERT_TRUE(connectTo(*c, clock, GetParam()));
  // The signs +, / and = together with more than 600 characters would bring out any escaping,
  // trimming or short buffer on the way.
  const QString tmpl = QStringLiteral("TVNTUzIxAAAD+/4ECAUHCc7QAAAb+2kBAAAAg/Mb9f0=") + QString(600, u'x');
  ASSERT_TRUE(c->SSR_SETUSERTMPSTR(1, QStringLiteral("12"), 3, tmpl));
  ASSERT_TRUE(c->SETUSERTMPSTR(1, 7, 0, QStringLiteral("BBBB")));
  EXPECT_FALSE(c->SSR_SETUSERTMPSTR(1, QStringLiteral("99"), 3, tmpl)); // no such user

  QString got;
  int length = 0;
  ASSERT_TRUE(c->SSR_GETUSERTMPSTR(1, QStringLiteral("12"), 3, got, length));
  EXPECT_EQ(got, tmpl);
  // The text is plain ASCII, so its count of characters equals the length in bytes that the call
  // reports.
  EXPECT_EQ(length, tmpl.size());
  ASSERT_TRUE(c->GETUSERTMPSTR(1, 7, 0, got, length));
  EXPECT_EQ(got, QStringLiteral("BBBB"));
  EXPECT_FALSE(c->GETUSERTMPSTR(1, 7, 1, got, length));

  ASSERT_TRUE(c->SSR_DELUSERTMP(1, QStringLiteral("12"), 3));
  EXPECT_FALSE(c->SSR_GETUSERTMPSTR(1, QStringLiteral("12"), 3, got, length));
  ASSERT_TRUE(c->DELUSERTMP(1, 7, 0));
  // Gives user 12 a template again, so that the deletion of the whole user below has one to take
  // along.
  ASSERT_TRUE(c->SSR_SETUSERTMPSTR(1, QStringLiteral("12"), 4, tmpl));
  // With 12 as the last argument the user goes together with its templates; the SSR_DELUSERTMP
  // above took finger 3 alone and left the user.
  ASSERT_TRUE(c->SSR_DELETEENROLLDATA(1, QStringLiteral("12"), 12));
  ASSERT_TRUE(c->DELETEENROLLDATA(1, 7, 1, 12));
  EXPECT_TRUE(clock.emu->state().users.empty());
  EXPECT_TRUE(clock.emu->state().templates.empty());
}

TEST_P(OverEitherLink, TemplateReadsComeFromOneTransferUntilTheNextWrite) {
  for (const bool tft : {true, false}) {
    EmulatedClock clock(tft);
    clock.emu->addUser(User{QStringLiteral("12"), QStringLiteral("DNI"), {}, 0, true, 0});
    clock.emu->addUser(User{QStringLiteral("7"), QStringLiteral("DNI7"), {}, 0, true, 0});
    // Five characters but six bytes in UTF-8, as ñ takes two, so the length tells bytes from
    // characters.
    clock.emu->setTemplate(QStringLiteral("12"), 3, QStringLiteral("TRESñ"));
    clock.emu->setTemplate(QStringLiteral("7"), 0, QStringLiteral("CERO"));
    auto c = cktest::makeClock(clock.usbFolder);
    ASSERT_TRUE(connectTo(*c, clock, GetParam()));
    ASSERT_TRUE(c->READALLTEMPLATE(1));
    // A template changed at the clock after the transfer is not seen yet.
    clock.emu->setTemplate(QStringLiteral("7"), 0, QStringLiteral("OTRO"));
    QString got = QStringLiteral("sin tocar");
    int length = -1;
    ASSERT_TRUE(c->GETUSERTMPSTR(1, 12, 3, got, length));
    EXPECT_EQ(got, QStringLiteral("TRESñ"));
    EXPECT_EQ(length, 6); // bytes, as the clock counts them
    ASSERT_TRUE(c->GETUSERTMPSTR(1, 7, 0, got, length));
    EXPECT_EQ(got, QStringLiteral("CERO"));
    EXPECT_FALSE(c->GETUSERTMPSTR(1, 7, 1, got, length));
    EXPECT_FALSE(c->GETUSERTMPSTR(1, 7, 10, got, length));
    EXPECT_EQ(got, QStringLiteral("CERO")); // a false read leaves the outs
    // Only a clock of text ids answers the SSR_ read, from the copy too.
    EXPECT_EQ(c->SSR_GETUSERTMPSTR(1, QStringLiteral("12"), 3, got, length), tft);
    // Text ids are compared as text: "012" is not "12", though both are the number 12. On a plain
    // clock the call fails in any case.
    EXPECT_FALSE(c->SSR_GETUSERTMPSTR(1, QStringLiteral("012"), 3, got, length));
    // Counts the reads that reached the clock. The ending matches the SSR_ read and the plain one,
    // but not SETUSERTMPSTR, which has an S where the G would be.
    const auto reads = [&] {
      const auto names = clock.callNames();
      return std::count_if(names.begin(), names.end(), [](const QString& n) { return n.endsWith(u"GETUSERTMPSTR"); });
    };
    EXPECT_EQ(reads(), 0);

    // A write through the object ends the copy: the clock is asked again.
    ASSERT_TRUE(c->SETUSERTMPSTR(1, 12, 4, QStringLiteral("CUATRO")));
    ASSERT_TRUE(c->GETUSERTMPSTR(1, 7, 0, got, length));
    // The write was for user 12, yet user 7 now shows the newer template: one write drops the
    // whole copy, not just the entry it touched.
    EXPECT_EQ(got, QStringLiteral("OTRO"));
    ASSERT_TRUE(c->GETUSERTMPSTR(1, 12, 4, got, length));
    EXPECT_EQ(got, QStringLiteral("CUATRO"));
    EXPECT_EQ(reads(), 2);

    // A transfer cut by the link leaves no copy, and nothing is read.
    ASSERT_TRUE(c->READALLTEMPLATE(1));
    clock.emu->dropSessions();
    ASSERT_TRUE(pumpUntil([&] { return !c->connected(); }));
    // The copy would still hold this template, but without a link it must not be used.
    EXPECT_FALSE(c->GETUSERTMPSTR(1, 7, 0, got, length));
    ASSERT_TRUE(connectTo(*c, clock, GetParam()));
    clock.emu->failCall(QStringLiteral("READALLTEMPLATE"));
    EXPECT_FALSE(c->READALLTEMPLATE(1));
    ASSERT_TRUE(c->GETUSERTMPSTR(1, 7, 0, got, length)); // asked of the clock
    // Two reads after the write and one just now. The read tried without a link did not reach the
    // clock.
    EXPECT_EQ(reads(), 3);
  }
}

TEST_P(OverEitherLink, EnrolmentsEndInTheirEventsOnBothKindsOfClock) {
  for (const bool tft : {true, false}) {
    EmulatedClock clock(tft);
    auto c = cktest::makeClock(clock.usbFolder);
    std::vector<SeenEvent> seen;
    c->setEventHandler([&](const QString& n, const clockkeeper::Values& a) { seen.push_back({n, a}); });
    ASSERT_TRUE(connectTo(*c, clock, GetParam()));
    // Without this registration the clock sends no events, and the wait below would run out.
    ASSERT_TRUE(c->REGEVENT(1, 65535));
    ASSERT_TRUE(tft ? c->STARTENROLLEX(QStringLiteral("12"), 6) : c->STARTENROLL(12, 6));
    clock.emu->fingerPlaced(3);
    const QString done = tft ? QStringLiteral("OnEnrollFingerEx") : QStringLiteral("OnEnrollFinger");
    // Waits for the closing event by name, since the three OnFinger events come before it and a
    // count alone would not tell which one is last.
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty() && seen.back().name == done; }));
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const SeenEvent& e) { return e.name == "OnFinger"; }), 3);
    // The event carries the id in the form the clock uses, text or number. Values of different
    // types do not compare equal, so the expected value has to have the right type.
    const clockkeeper::Value who = tft ? clockkeeper::Value{QStringLiteral("12")} : clockkeeper::Value{std::int64_t{12}};
    // The 6 is the finger asked for, and the 512 is the length of the new template, the same that
    // the read below reports.
    EXPECT_EQ(seen.back().args, (clockkeeper::Values{who, std::int64_t{6}, std::int64_t{0}, std::int64_t{512}}));
    QString got;
    int length = 0;
    EXPECT_TRUE(tft ? c->SSR_GETUSERTMPSTR(1, QStringLiteral("12"), 6, got, length)
                    : c->GETUSERTMPSTR(1, 12, 6, got, length));
    EXPECT_EQ(length, 512);
    // A finger that holds a template is not enrolled again.
    EXPECT_FALSE(tft ? c->STARTENROLLEX(QStringLiteral("12"), 6) : c->STARTENROLL(12, 6));
  }
}

// ---- events ---------------------------------------------------------------------

TEST_P(OverEitherLink, EventsOfRegisteredLinksArriveThroughTheEventLoop) {
  EmulatedClock clock(true);
  auto c = cktest::makeClock(clock.usbFolder);
  std::vector<SeenEvent> seen;
  c->setEventHandler([&](const QString& n, const clockkeeper::Values& a) { seen.push_back({n, a}); });
  ASSERT_TRUE(connectTo(*c, clock, GetParam()));
  clock.emu->cardRead(111); // not registered yet: not sent
  ASSERT_TRUE(c->REGEVENT(1, 65535));
  clock.emu->cardRead(45678);
  clock.emu->punch(rec("12", "2011-12-05 08:01:30", 1, 0, 3));
  // Nothing is handed on until the event loop runs.
  QThread::msleep(100);
  // msleep does not run the event loop, so whatever has come in over the link by now has to stay
  // queued.
  EXPECT_TRUE(seen.empty());
  // Two events and not three: card 111, read before REGEVENT, is not kept back and sent later.
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[0].name, QStringLiteral("OnHIDNum"));
  EXPECT_EQ(seen[0].args, (clockkeeper::Values{std::int64_t{45678}}));
  EXPECT_EQ(seen[1].name, QStringLiteral("OnAttTransactionEx"));
  // Verify 1 comes after the two zeros, unlike in the log walk, where it follows the id. The time
  // is spread over six numbers and workcode 3 closes the list.
  EXPECT_EQ(seen[1].args,
            (clockkeeper::Values{QStringLiteral("12"), std::int64_t{0}, std::int64_t{0}, std::int64_t{1},
                                 std::int64_t{2011}, std::int64_t{12}, std::int64_t{5}, std::int64_t{8},
                                 std::int64_t{1}, std::int64_t{30}, std::int64_t{3}}));
}

TEST_P(OverEitherLink, ALostLinkIsToldAsOnDisConnectedButADisconnectIsNot) {
  EmulatedClock clock(true);
  auto c = cktest::makeClock(clock.usbFolder);
  std::vector<QString> seen;
  c->setEventHandler([&](const QString& n, const clockkeeper::Values&) { seen.push_back(n); });
  ASSERT_TRUE(connectTo(*c, clock, GetParam()));
  c->DISCONNECT();
  ASSERT_TRUE(pumpUntil([&] { return clock.emu->sessions().empty(); }));
  // One more round of the loop gives a wrongly queued event the chance to show before the list is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen.empty());

  ASSERT_TRUE(connectTo(*c, clock, GetParam()));
  clock.emu->dropSessions();
  ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("OnDisConnected")}));
  EXPECT_FALSE(c->connected());

  // Lost in the middle of a call: told once, after the call.
  ASSERT_TRUE(connectTo(*c, clock, GetParam()));
  seen.clear();
  clock.emu->dropAtCall(QStringLiteral("REFRESHDATA"));
  EXPECT_FALSE(c->REFRESHDATA(1));
  // The call already knows that the link is lost, but the handler is not run from inside it; the
  // event waits for the loop.
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
  // Another round, so that a second report of the same loss would be caught.
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("OnDisConnected")}));
}

TEST(ClockComponent, AnEventThatArrivesDuringACallIsHandedOnAfterIt) {
  EmulatedClock clock(true);
  auto c = cktest::makeClock(clock.usbFolder);
  bool inCall = false;
  std::vector<bool> duringCall;
  // Notes for each event whether a call was under way at the moment of delivery; the test sets
  // inCall around its calls by hand.
  c->setEventHandler([&](const QString&, const clockkeeper::Values&) { duringCall.push_back(inCall); });
  ASSERT_TRUE(c->CONNECT_NET(clock.address(), 4370));
  ASSERT_TRUE(c->REGEVENT(1, 65535));
  // The clock answers late; a card is read at the clock while the call waits.
  clock.emu->delayCall(QStringLiteral("GETDEVICETIME"), 400);
  // GETDEVICETIME blocks this thread until the answer comes after 400 ms, so the card read at
  // about 100 ms has to be made from another thread.
  std::thread reader([&] {
    QThread::msleep(100);
    clock.emu->cardRead(45678);
  });
  inCall = true;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const bool answered = c->GETDEVICETIME(1, y, mo, d, h, mi, s);
  inCall = false;
  // Joined before the first ASSERT: a failed one leaves the function at once, and destroying a
  // thread that is still joinable ends the process.
  reader.join();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(duringCall.empty());
  ASSERT_TRUE(pumpUntil([&] { return duringCall.size() == 1; }));
  EXPECT_FALSE(duringCall[0]);

  // A punch right after a return comes in while the next call waits.
  clock.emu->delayCall(QStringLiteral("GETDEVICETIME"), 0);
  clock.emu->injectAfter(QStringLiteral("REFRESHDATA"), rec("12", "2011-12-05 09:00:00"));
  inCall = true;
  ASSERT_TRUE(c->REFRESHDATA(1));
  QString serial;
  ASSERT_TRUE(c->GETSERIALNUMBER(1, serial));
  inCall = false;
  // Still only the card event: the punch is not handed over by either call, although both have
  // returned.
  EXPECT_EQ(duringCall.size(), 1u);
  ASSERT_TRUE(pumpUntil([&] { return duringCall.size() == 2; }));
  EXPECT_FALSE(duringCall[1]);
}

TEST(ClockComponent, AnObjectReleasedByItsOwnEventHandlerGoesSafely) {
  EmulatedClock clock(true);
  auto c = cktest::makeClock(clock.usbFolder);
  // This is the release of the smart pointer: it only gives up ownership. The release() in the
  // handler is the object's own and ends it, so from here on nothing but the handler may do that.
  clockkeeper::Clock* raw = c.release();
  int handled = 0;
  raw->setEventHandler([&](const QString&, const clockkeeper::Values&) {
    ++handled;
    raw->release();
  });
  ASSERT_TRUE(raw->CONNECT_USB(1));
  ASSERT_TRUE(raw->REGEVENT(1, 65535));
  // Two events, so that one is still waiting when the handler for the first ends the object.
  clock.emu->cardRead(1);
  clock.emu->cardRead(2);
  ASSERT_TRUE(pumpUntil([&] { return handled > 0; }));
  // The second event dies with the object; its link is closed.
  pumpUntil([] { return false; }, 200);
  // A second delivery would call release() on an object that is already gone, so the count has to
  // stay at 1 even after another 200 ms of the loop.
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(pumpUntil([&] { return clock.emu->sessions().empty(); }));
}

// Runs every OverEitherLink test with both links. A further Link value would have to be added here
// and also handled in connectTo and linkName, which take anything but Net for USB.
INSTANTIATE_TEST_SUITE_P(ClockComponent, OverEitherLink, testing::Values(Link::Net, Link::Usb), linkName);
