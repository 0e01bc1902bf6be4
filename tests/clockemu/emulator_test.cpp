/*
 * Checks the emulated clock from two sides: over the wire, with a Client sending calls on a TCP or
 * local socket, and directly, through the Emulator object that seeds users, records and templates,
 * sets faults and hands out its state. Apart from the test on taken addresses, each test builds a
 * Clock, which ties an emulator to a host clock that moves only when the test moves it, so times
 * can be compared exactly. The end of a session reaches the emulator without any reply to wait
 * for, so tests that depend on it poll for a while.
 */
#include "client.h"
#include "emulator.h"

#include "support/tempdir.h"

#include <QLocalSocket>
#include <QThread>
#include <QTcpSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

using clockemu::Emulator;
using clockemu::LogRecord;
using clockemu::User;
using clockproto::Event;
using clockproto::Values;

namespace {

Values v(std::initializer_list<clockproto::Value> values) { return Values(values); }
// n() and t() settle the type of a value, and the type counts: t("2") where a number is due is
// refused as a bad argument.
clockproto::Value n(std::int64_t x) { return x; }
clockproto::Value t(const char* s) { return QString::fromUtf8(s); }

// One running emulator with what it needs around it. Members are destroyed in reverse order, so
// emu goes first, while the folder of its USB socket and the host clock still exist; keep emu
// last.
struct Clock {
  testsupport::TempDir dir;
  FixedClock host;
  std::unique_ptr<Emulator> emu;

  // maxSessions 0 sets no limit that these tests run into. address is the n of testAddress(), and
  // two clocks alive at once in one test need different ones.
  explicit Clock(bool tft = true, int machine = 1, int maxSessions = 0, int address = 0) {
    Emulator::Options o;
    o.address = testAddress(address);
    o.usbFolder = QString::fromStdString((dir / "usb").string());
    o.machine = machine;
    o.tft = tft;
    o.maxSessions = maxSessions;
    o.hostClock = host.fn();
    emu = std::make_unique<Emulator>(o);
  }
  // Always connects to address 0. A clock built on another address has to be reached with
  // Client::net() directly. A failed hello is only recorded as a failure here, and the client may
  // be null.
  std::unique_ptr<Client> net() {
    auto c = Client::net(testAddress());
    EXPECT_TRUE(c && c->hello().ok);
    return c;
  }
  std::unique_ptr<Client> usb() {
    // The hello over USB has to name the clock's own machine number or it is refused, so the
    // number is taken from the emulator's state.
    auto c = Client::usb(emu->usbSocket(), emu->state().identity.machine);
    EXPECT_TRUE(c && c->hello().ok);
    return c;
  }
  std::vector<QString> callNames() const {
    std::vector<QString> out;
    for (const auto& c : emu->state().calls) out.push_back(c.name);
    return out;
  }
};

// The name is the id with DNI before it, so user("12") is called "DNI12"; the password is left
// empty and the user enabled.
User user(const char* id, std::int64_t card = 0, int privilege = 0) {
  return User{QString::fromUtf8(id), QStringLiteral("DNI") + QString::fromUtf8(id), {}, privilege, true, card};
}

// LogRecord wants verify and state before the time. Here the time comes second, so that the other
// fields can be left to their defaults.
LogRecord rec(const char* id, const char* time, int verify = 1, int state = 0, int workcode = 0) {
  return LogRecord{QString::fromUtf8(id), verify, state, QString::fromUtf8(time), workcode};
}

} // namespace

// ---- connection ----

TEST(ClockEmulator, HelloOverTheNetworkAndTheUsbSocketGivesTheClocksIdentity) {
  // Machine 3 instead of the helper's default 1: the network hello carries machine 0, so the 3 in
  // its reply can only come from the clock.
  Clock clock(true, 3);
  auto net = clock.net();
  EXPECT_EQ(net->hello().machine, 3);
  EXPECT_TRUE(net->hello().tft);
  EXPECT_EQ(net->hello().serial, QStringLiteral("EMU0000001"));
  auto usb = clock.usb();
  EXPECT_EQ(usb->hello().machine, 3);
  EXPECT_TRUE(net->ok("ISTFTMACHINE", v({n(3)})));
  net.reset();
  usb.reset();
  // Both sessions' ends are seen, whichever way they went.
  for (int i = 0; i < 100 && !clock.emu->sessions().empty(); ++i) QThread::msleep(20);
  const auto calls = clock.emu->state().calls;
  // Two connects, one ISTFTMACHINE and two disconnects make five. The connects have a fixed order,
  // because the second client is opened after the first has its reply; the disconnects may be seen
  // in either order and are therefore only counted.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0].name, QStringLiteral("CONNECT_NET"));
  EXPECT_EQ(calls[1].name, QStringLiteral("CONNECT_USB"));
  EXPECT_EQ(calls[1].args, v({n(3)}));
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.name == "DISCONNECT"; }), 2);
}

// Two clocks on one port: the second finds the first's address taken and,
// only when allowed to, listens on the next one, where it stays.
TEST(ClockEmulator, ATakenAddressMovesAClockToTheNextFreeOneOnlyWhenAllowed) {
  // A /24 of this test's own, away from the addresses the other tests take.
  const unsigned block = 1u + static_cast<unsigned>(::getpid()) % 250u;
  // The block is 1 to 250: pid 1007 gives 1007 % 250 = 7, so block 8 and the address 127.0.8.1.
  // testAddress() never gives a second number below 64, so the two schemes cannot meet.
  const QString first = QStringLiteral("127.0.%1.1").arg(block);
  const QString second = QStringLiteral("127.0.%1.2").arg(block);
  const auto options = [&](int machine, int next) {
    Emulator::Options o;
    o.address = first;
    o.machine = machine;
    o.nextAddresses = next;
    return o;
  };
  Emulator taken(options(1, 0));
  EXPECT_EQ(taken.address(), first);
  try {
    // With no further address allowed, the constructor itself throws, and the message has to name
    // the address that was taken.
    Emulator refused(options(2, 0));
    ADD_FAILURE() << "a second clock listened on a taken address";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(first.toStdString()), std::string::npos) << e.what();
  }

  // The taken clock is still alive here and holds the first address, so this one has to go on to
  // the second. Both then answer with their own machine number.
  Emulator moved(options(2, 5));
  ASSERT_EQ(moved.address(), second);
  const auto one = Client::net(first);
  const auto two = Client::net(second);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->hello().machine, 1);
  EXPECT_EQ(two->hello().machine, 2);
  // Its clients were told the address it found; it keeps it.
  moved.refuseConnections(true);
  moved.refuseConnections(false);
  auto again = Client::net(second);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->hello().machine, 2);
}

TEST(ClockEmulator, RefusesAnotherVersionAWrongMachineAndCallsBeforeHello) {
  Clock clock(false, 2);
  // A refusal is still a hello reply, so the client is not null; the refusal shows in hello().ok,
  // and the clock then closes the link.
  auto other = Client::net(testAddress(), clockproto::kVersion + 1);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->hello().ok);
  EXPECT_TRUE(other->hello().error.contains(QStringLiteral("protocol version")));
  EXPECT_TRUE(other->waitClosed());

  auto wrongMachine = Client::usb(clock.emu->usbSocket(), 1);
  ASSERT_TRUE(wrongMachine);
  EXPECT_FALSE(wrongMachine->hello().ok);
  EXPECT_TRUE(wrongMachine->waitClosed());

  // A bare socket, because Client cannot be made to leave out the hello.
  QTcpSocket raw;
  raw.connectToHost(testAddress(), clockproto::kPort);
  ASSERT_TRUE(raw.waitForConnected(5000));
  raw.write(clockproto::encode(clockproto::Call{1, QStringLiteral("GETSERIALNUMBER"), {n(2)}}));
  // The result is not looked at: it is also false when the link is already down by then. The state
  // on the next line decides, and the empty read after it shows that the call got no answer, only
  // the close.
  raw.waitForDisconnected(5000);
  EXPECT_EQ(raw.state(), QAbstractSocket::UnconnectedState);
  EXPECT_TRUE(raw.readAll().isEmpty());

  auto plain = clock.net();
  EXPECT_FALSE(plain->hello().tft);
  // On a plain clock a failed return is the answer "no" to this call, not a fault.
  EXPECT_FALSE(plain->ok("ISTFTMACHINE", v({n(2)})));
}

TEST(ClockEmulator, UnknownCallsAndWrongArgumentsAreNotUnderstood) {
  Clock clock;
  auto c = clock.net();
  const auto unknown = c->call(QStringLiteral("FORMATDISK"), v({n(1)}));
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, QStringLiteral("unknown call"));
  // The second argument is the text "2" where the same call elsewhere takes the number 2. The name
  // is known, so the error is about the arguments and not about the call.
  const auto wrong = c->call(QStringLiteral("GETDEVICESTATUS"), v({n(1), t("2")}));
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.error, QStringLiteral("bad arguments"));
  // The link is still good.
  EXPECT_TRUE(c->ok("REFRESHDATA", v({n(1)})));
}

// ---- device ----

TEST(ClockEmulator, DeviceStatusCountsAdministratorsUsersTemplatesPasswordsAndRecords) {
  Clock clock;
  clock.emu->addUser(user("1", 0, 3));
  clock.emu->addUser(User{QStringLiteral("2"), {}, QStringLiteral("99"), 1, true, 0});
  clock.emu->addUser(user("3"));
  clock.emu->setTemplate("1", 0, "AAAA");
  clock.emu->setTemplate("1", 5, "BBBB");
  clock.emu->setTemplate("3", 9, "CCCC");
  clock.emu->addLog(rec("1", "2011-12-05 08:00:00"));
  auto c = clock.net();
  // Each pair is the status asked for and the count due. 1 gives the two users with a privilege
  // above 0, "1" with 3 and "2" with 1; 2 gives the three users; 3 the three templates, two of "1"
  // and one of "3"; 4 the single password, that of "2"; 6 the single record.
  const std::pair<int, std::int64_t> cases[] = {{1, 2}, {2, 3}, {3, 3}, {4, 1}, {6, 1}};
  for (const auto& [what, count] : cases) {
    const auto r = c->call("GETDEVICESTATUS", v({n(1), n(what)}));
    EXPECT_TRUE(r.ok) << what;
    EXPECT_EQ(r.out, v({n(count)})) << what;
  }
  EXPECT_FALSE(c->ok("GETDEVICESTATUS", v({n(1), n(5)})));
  EXPECT_EQ(c->call("GETSERIALNUMBER", v({n(1)})).out, v({t("EMU0000001")}));

  EXPECT_TRUE(c->ok("CLEARADMINISTRATORS", v({n(1)})));
  // Clearing the administrators sets their privilege to 0.
  EXPECT_THAT(clock.emu->state().users, testing::Each(testing::Field("privilege", &clockemu::User::privilege, 0)));
}

TEST(ClockEmulator, DeviceTimeFollowsTheHostWithItsOffsetAndTakesTheCallersTime) {
  Clock clock;
  auto c = clock.net();
  EXPECT_EQ(c->call("GETDEVICETIME", v({n(1)})).out, v({n(2011), n(12), n(5), n(8), n(0), n(0)}));
  // The offset is in seconds and is added to the host's time: 08:00:00 less 3600 seconds is
  // 07:00:00.
  clock.emu->setOffset(-3600);
  EXPECT_EQ(c->call("GETDEVICETIME", v({n(1)})).out, v({n(2011), n(12), n(5), n(7), n(0), n(0)}));

  // Sets the device only; the host stays at 08:00:00. When the host then moves on by one second,
  // the device goes from 23:59:58 to 23:59:59, so the time set is kept as a distance from the
  // host. 2012 is a leap year, which makes 29 February a valid day here.
  EXPECT_TRUE(c->ok("SETDEVICETIME", v({n(1), n(2012), n(2), n(29), n(23), n(59), n(58)})));
  *clock.host.now = clock.host.now->addSecs(1);
  EXPECT_EQ(c->call("GETDEVICETIME", v({n(1)})).out, v({n(2012), n(2), n(29), n(23), n(59), n(59)}));
  // No such day: the clock keeps its time.
  EXPECT_FALSE(c->ok("SETDEVICETIME", v({n(1), n(2011), n(2), n(29), n(8), n(0), n(0)})));
  EXPECT_EQ(clock.emu->time(), QDateTime(QDate(2012, 2, 29), QTime(23, 59, 59)));
}

TEST(ClockEmulator, VoicePlaysAreRecordedWithTheClocksTime) {
  Clock clock;
  auto c = clock.net();
  EXPECT_TRUE(c->ok("PLAYVOICEBYINDEX", v({n(13)})));
  *clock.host.now = clock.host.now->addSecs(6);
  EXPECT_TRUE(c->ok("PLAYVOICEBYINDEX", v({n(13)})));
  EXPECT_FALSE(c->ok("PLAYVOICEBYINDEX", v({n(-1)})));
  const auto voice = clock.emu->state().voice;
  // Two and not three: the refused index -1 leaves no record. The times differ by the six seconds
  // the host was moved between the plays.
  ASSERT_EQ(voice.size(), 2u);
  EXPECT_EQ(voice[0], (clockemu::VoicePlay{13, QStringLiteral("2011-12-05 08:00:00")}));
  EXPECT_EQ(voice[1], (clockemu::VoicePlay{13, QStringLiteral("2011-12-05 08:00:06")}));
}

// ---- attendance log ----

TEST(ClockEmulator, LogSnapshotComesWholeAndTheWalksReadTheLinksCopy) {
  Clock clock;
  clock.emu->addLog(rec("12", "2011-12-05 08:01:30", 1, 0, 0));
  clock.emu->addLog(rec("7A", "2011-12-05 17:02:03", 15, 1, 4));
  auto c = clock.net();
  EXPECT_FALSE(c->ok("SSR_GETGENERALLOGDATA", v({n(1)}))); // nothing read yet
  const auto all = c->call("READALLGLOGDATA", v({n(1)}));
  ASSERT_TRUE(all.ok);
  ASSERT_TRUE(all.rows);
  // In the snapshot a row has the id as text, verify, state, the time as one text and the work
  // code, oldest record first.
  EXPECT_EQ(*all.rows, (std::vector<Values>{v({t("12"), n(1), n(0), t("2011-12-05 08:01:30"), n(0)}),
                                            v({t("7A"), n(15), n(1), t("2011-12-05 17:02:03"), n(4)})}));
  // A punch after the snapshot is not in the copy the walk reads.
  clock.emu->punch(rec("12", "2011-12-05 18:00:00"));
  // The walk gives the same record with its time split into six numbers: 08:01:30 comes as 8, 1,
  // 30 after the date.
  EXPECT_EQ(c->call("SSR_GETGENERALLOGDATA", v({n(1)})).out,
            v({t("12"), n(1), n(0), n(2011), n(12), n(5), n(8), n(1), n(30), n(0)}));
  EXPECT_EQ(c->call("SSR_GETGENERALLOGDATA", v({n(1)})).out,
            v({t("7A"), n(15), n(1), n(2011), n(12), n(5), n(17), n(2), n(3), n(4)}));
  // The copy holds two records, so the third step fails. That failure is how a walk reports its
  // end.
  EXPECT_FALSE(c->ok("SSR_GETGENERALLOGDATA", v({n(1)})));

  // A new read replaces the link's copy and puts the walk back at its first record. The other form
  // of the walk then gives the id as the number 12, keeps the time as one text and leaves out the
  // work code.
  EXPECT_TRUE(c->ok("READALLGLOGDATA", v({n(1)})));
  EXPECT_EQ(c->call("GETGENERALLOGDATASTR", v({n(1)})).out, v({n(12), n(1), n(0), t("2011-12-05 08:01:30")}));

  EXPECT_TRUE(c->ok("CLEARGLOG", v({n(1)})));
  EXPECT_TRUE(clock.emu->state().log.empty()); // the later punch too
  const auto empty = c->call("READALLGLOGDATA", v({n(1)}));
  EXPECT_TRUE(empty.ok);
  // An empty log is a success with an empty list, which is not the same as a return without rows.
  EXPECT_EQ(empty.rows, std::vector<Values>{});
}

TEST(ClockEmulator, AFrozenClockHoldsPunchesUntilItWorksAgain) {
  Clock clock;
  auto c = clock.net();
  EXPECT_TRUE(c->ok("ENABLEDEVICE", v({n(1), false})));
  EXPECT_FALSE(clock.emu->enabled());
  // While the clock is disabled the punch is held outside the log, so state() does not show it.
  // Enabling the clock moves it in, and the size goes from 0 to 1.
  clock.emu->punch(rec("5", "2011-12-05 08:10:00"));
  EXPECT_TRUE(clock.emu->state().log.empty());
  EXPECT_TRUE(c->ok("ENABLEDEVICE", v({n(1), true})));
  EXPECT_EQ(clock.emu->state().log.size(), 1u);

  // A program that froze the clock and went away does not leave it frozen.
  EXPECT_TRUE(c->ok("ENABLEDEVICE", v({n(1), false})));
  clock.emu->punch(rec("5", "2011-12-05 08:11:00"));
  c.reset();
  // The client's end reaches the emulator's own thread some time after reset(), so this polls for
  // up to about two seconds, 100 times 20 ms. The punch held meanwhile makes the second record.
  for (int i = 0; i < 100 && !clock.emu->enabled(); ++i) QThread::msleep(20);
  EXPECT_TRUE(clock.emu->enabled());
  EXPECT_EQ(clock.emu->state().log.size(), 2u);
}

// ---- users ----

TEST(ClockEmulator, UsersAreWrittenReadAndWalked) {
  Clock clock;
  auto c = clock.net();
  EXPECT_TRUE(c->ok("SSR_SETUSERINFO", v({n(1), t("12"), t("40123456"), t(""), n(0), true})));
  EXPECT_TRUE(c->ok("SSR_SETUSERINFO", v({n(1), t("007"), t("X"), t("pw"), n(3), false})));
  // Replacing keeps the place and changes every field.
  EXPECT_TRUE(c->ok("SSR_SETUSERINFO", v({n(1), t("12"), t("40123457"), t(""), n(1), false})));
  EXPECT_FALSE(c->ok("SSR_SETUSERINFO", v({n(1), t(""), t("X"), t(""), n(0), true})));

  const auto all = c->call("READALLUSERID", v({n(1)}));
  ASSERT_TRUE(all.rows);
  EXPECT_EQ(*all.rows, (std::vector<Values>{v({t("12"), t("40123457"), t(""), n(1), false, n(0)}),
                                            v({t("007"), t("X"), t("pw"), n(3), false, n(0)})}));
  EXPECT_EQ(c->call("SSR_GETALLUSERINFO", v({n(1)})).out, v({t("12"), t("40123457"), t(""), n(1), false}));
  // Calls between the steps of the walk do not move it.
  EXPECT_FALSE(c->ok("SSR_GETUSERTMPSTR", v({n(1), t("12"), n(0)})));
  // The plain call takes the next step of the walk that the SSR call began, and gives the id "007"
  // as the number 7. Both forms share one position, so the next step of either finds the end.
  EXPECT_EQ(c->call("GETALLUSERINFO", v({n(1)})).out, v({n(7), t("X"), t("pw"), n(3), false}));
  EXPECT_FALSE(c->ok("SSR_GETALLUSERINFO", v({n(1)})));

  EXPECT_TRUE(c->ok("SSR_ENABLEUSER", v({n(1), t("12"), true})));
  // A plain call names user 7, which is not "007".
  EXPECT_FALSE(c->ok("ENABLEUSER", v({n(1), n(7), n(0), n(0), true})));
  EXPECT_TRUE(c->ok("ENABLEUSER", v({n(1), n(12), n(0), n(0), false})));
  // Index 0 is still "12", because writing that user a second time replaced it in its place.
  EXPECT_FALSE(clock.emu->state().users[0].enabled);
  // The call log keeps no password.
  for (const auto& call : clock.emu->state().calls)
    for (const auto& a : call.args) EXPECT_NE(a, clockproto::Value(QStringLiteral("pw")));
}

TEST(ClockEmulator, AStagedCardGoesWithTheNextUserWriteOfItsLinkOnly) {
  Clock clock;
  clock.emu->addUser(user("12", 45678));
  auto c = clock.net();
  // Two links open at the same time: a staged card belongs to the session that sent it, not to the
  // clock.
  auto other = clock.usb();
  EXPECT_TRUE(c->ok("SETSTRCARDNUMBER", v({t("1234567")})));
  // Another link's write does not take it.
  EXPECT_TRUE(other->ok("SSR_SETUSERINFO", v({n(1), t("13"), t("B"), t(""), n(0), true})));
  EXPECT_TRUE(c->ok("SSR_SETUSERINFO", v({n(1), t("14"), t("C"), t(""), n(0), true})));
  // Without a staged card the user's card stays.
  EXPECT_TRUE(c->ok("SSR_SETUSERINFO", v({n(1), t("12"), t("A"), t(""), n(0), true})));
  // A card number has to be digits only; this one is refused.
  EXPECT_FALSE(c->ok("SETSTRCARDNUMBER", v({t("12AB")})));

  std::map<QString, std::int64_t> cards;
  for (const auto& u : clock.emu->state().users) cards[u.id] = u.card;
  // "12" keeps the card it was seeded with, "13" was written by the link that had staged nothing,
  // and "14" took the staged number. The write of "14" used it up, or "12", written after it,
  // would have 1234567 as well.
  EXPECT_EQ(cards, (std::map<QString, std::int64_t>{{"12", 45678}, {"13", 0}, {"14", 1234567}}));

  EXPECT_TRUE(c->ok("SETSTRCARDNUMBER", v({t("")})));
  EXPECT_TRUE(c->ok("SETUSERINFO", v({n(1), n(12), t("A"), t(""), n(0), true})));
  EXPECT_EQ(clock.emu->state().users[0].card, 0);
}

TEST(ClockEmulator, GetUserInfoLoadsTheCardNumberProperty) {
  Clock clock(false);
  // This card number does not fit in 32 bits, so the test also shows that it passes through the
  // call and the property uncut.
  clock.emu->addUser(user("12", 9876543210));
  auto c = clock.net();
  const auto r = c->call("GETUSERINFO", v({n(1), n(12)}));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, v({t("DNI12"), t(""), n(0), true, n(9876543210)}));
  // CARDNUMBER names no user: it gives the card of the user this link read last.
  EXPECT_EQ(c->call("CARDNUMBER", v({n(0)})).out, v({n(9876543210)}));
  EXPECT_FALSE(c->ok("GETUSERINFO", v({n(1), n(99)})));
  // The failed read of user 99 has put the property back to 0, so the card of "12" does not
  // linger.
  EXPECT_EQ(c->call("CARDNUMBER", v({n(0)})).out, v({n(0)}));
}

TEST(ClockEmulator, AStagedCardGoesWithTheNextUserWriteEvenWhenItIsRefused) {
  for (const bool tft : {true, false}) {
    SCOPED_TRACE(tft ? "text ids" : "number ids");
    Clock clock(tft);
    clock.emu->addUser(user("13", 45678));
    auto c = clock.net();
    const char* write = tft ? "SSR_SETUSERINFO" : "SETUSERINFO";
    // The same user is named by text on a clock of the one kind and by number on the other, so one
    // test body serves both.
    const auto id = [&](const char* text, std::int64_t number) { return tft ? t(text) : n(number); };
    // Refused by the clock itself (user 0 is no user), then by a fault.
    EXPECT_TRUE(c->ok("SETSTRCARDNUMBER", v({t("1234567")})));
    EXPECT_FALSE(c->ok(write, v({n(1), tft ? t("") : n(0), t("A"), t(""), n(0), true})));
    // The refused write before this has already used up the staged 1234567, so "12" is created
    // with card 0.
    EXPECT_TRUE(c->ok(write, v({n(1), id("12", 12), t("B"), t(""), n(0), true})));
    EXPECT_TRUE(c->ok("SETSTRCARDNUMBER", v({t("7654321")})));
    // Fails the next write once. The write after it succeeds, but the staged 7654321 went with the
    // failed one, so "13" keeps its 45678.
    clock.emu->failCall(QString::fromLatin1(write), 1);
    EXPECT_FALSE(c->ok(write, v({n(1), id("13", 13), t("C"), t(""), n(0), true})));
    EXPECT_TRUE(c->ok(write, v({n(1), id("13", 13), t("C"), t(""), n(0), true})));
    std::map<QString, std::int64_t> cards;
    for (const auto& u : clock.emu->state().users) cards[u.id] = u.card;
    EXPECT_EQ(cards, (std::map<QString, std::int64_t>{{"12", 0}, {"13", 45678}}));
  }
}

TEST(ClockEmulator, AWalkedUserLoadsTheCardNumberProperty) {
  for (const bool tft : {true, false}) {
    SCOPED_TRACE(tft ? "text ids" : "number ids");
    Clock clock(tft);
    clock.emu->addUser(user("12", 9876543210));
    clock.emu->addUser(user("13"));
    auto c = clock.net();
    ASSERT_TRUE(c->ok("READALLUSERID", v({n(1)})));
    const char* walk = tft ? "SSR_GETALLUSERINFO" : "GETALLUSERINFO";
    ASSERT_TRUE(c->ok(walk, v({n(1)})));
    EXPECT_EQ(c->call("CARDNUMBER", v({n(0)})).out, v({n(9876543210)}));
    // The second step reads "13", which has no card, and the property falls from 9876543210 to 0:
    // each step loads it anew.
    ASSERT_TRUE(c->ok(walk, v({n(1)})));
    EXPECT_EQ(c->call("CARDNUMBER", v({n(0)})).out, v({n(0)}));
    // The end of the walk reads nobody: the last user read stands.
    EXPECT_FALSE(c->ok(walk, v({n(1)})));
    // GETUSERINFO finds "12" by the number 12 on both kinds of clock, and loads the property again
    // after the walk has ended.
    ASSERT_TRUE(c->ok("GETUSERINFO", v({n(1), n(12)})));
    EXPECT_EQ(c->call("CARDNUMBER", v({n(0)})).out, v({n(9876543210)}));
  }
}

TEST(ClockEmulator, APlainClockRefusesTheSsrCallsAndKnowsUsersByNumber) {
  Clock clock(false);
  auto c = clock.net();
  EXPECT_FALSE(c->ok("SSR_SETUSERINFO", v({n(1), t("12"), t("A"), t(""), n(0), true})));
  EXPECT_FALSE(c->ok("STARTENROLLEX", v({t("12"), n(0)})));
  EXPECT_TRUE(c->ok("SETUSERINFO", v({n(1), n(12), t("A"), t(""), n(0), true})));
  EXPECT_FALSE(c->ok("SETUSERINFO", v({n(1), n(0), t("A"), t(""), n(0), true})));
  EXPECT_TRUE(c->ok("SETUSERTMPSTR", v({n(1), n(12), n(3), t("TPL")})));
  // The return carries the template and its length, 3 for "TPL".
  EXPECT_EQ(c->call("GETUSERTMPSTR", v({n(1), n(12), n(3)})).out, v({t("TPL"), n(3)}));
  // A plain clock knows users by number only, so an id that is no number is refused with an
  // exception even when it is seeded directly.
  EXPECT_THROW(clock.emu->addUser(user("7A")), std::invalid_argument);
}

// ---- templates ----

TEST(ClockEmulator, TemplatesAreKeptVerbatimPerFinger) {
  Clock clock;
  clock.emu->addUser(user("12"));
  auto c = clock.net();
  // Slashes, equals signs, a backslash, a quote and a letter outside ASCII are characters that
  // careless escaping or encoding on the wire would change.
  const QString text = QStringLiteral("Sx0+/==\\\"ñ") + QString(600, u'z');
  EXPECT_TRUE(c->ok("SSR_SETUSERTMPSTR", v({n(1), t("12"), n(6), text})));
  // The length counts UTF-8 bytes, not characters: the text has 610 characters, and the ñ takes
  // two bytes, which gives 611.
  EXPECT_EQ(c->call("SSR_GETUSERTMPSTR", v({n(1), t("12"), n(6)})).out,
            v({text, n(text.toUtf8().size())}));
  EXPECT_FALSE(c->ok("SSR_GETUSERTMPSTR", v({n(1), t("12"), n(5)})));
  EXPECT_FALSE(c->ok("SSR_SETUSERTMPSTR", v({n(1), t("99"), n(6), t("X")}))); // unknown user
  // Fingers run from 0 to 9, so 10 is the first number refused.
  EXPECT_FALSE(c->ok("SSR_SETUSERTMPSTR", v({n(1), t("12"), n(10), t("X")})));
  EXPECT_FALSE(c->ok("SSR_SETUSERTMPSTR", v({n(1), t("12"), n(1), t("")})));
  EXPECT_FALSE(c->ok("SSR_DELUSERTMP", v({n(1), t("12"), n(12)})));
  EXPECT_TRUE(c->ok("SSR_DELUSERTMP", v({n(1), t("12"), n(6)})));
  // The template went with the call before, and deleting what is not there fails.
  EXPECT_FALSE(c->ok("SSR_DELUSERTMP", v({n(1), t("12"), n(6)})));
}

TEST(ClockEmulator, EveryTemplateComesInOneTransferUserByUserInTheClocksOrder) {
  for (const bool tft : {true, false}) {
    Clock clock(tft);
    clock.emu->addUser(user("12"));
    clock.emu->addUser(user("7"));
    clock.emu->addUser(user("30"));
    clock.emu->setTemplate("7", 9, "NUEVE");
    clock.emu->setTemplate("12", 3, "TRES");
    clock.emu->setTemplate("7", 0, "CERO");
    auto c = clock.net();
    const auto r = c->call("READALLTEMPLATE", v({n(1)}));
    EXPECT_TRUE(r.ok);
    ASSERT_TRUE(r.rows);
    // Users come in the order they were added and fingers in rising order, whatever the order in
    // which the templates were set: finger 9 of "7" was set first and comes last. "30" has no
    // template and gives no row.
    EXPECT_EQ(*r.rows, (std::vector<Values>{v({t("12"), n(3), t("TRES")}), v({t("7"), n(0), t("CERO")}),
                                            v({t("7"), n(9), t("NUEVE")})}))
        << tft;
    // A clock without templates sends an empty list.
    Clock empty(tft, 1, 0, 1);
    // The first clock is still listening on address 0, so the empty one stands on address 1 and is
    // reached there directly.
    auto e = Client::net(testAddress(1));
    ASSERT_TRUE(e && e->hello().ok);
    const auto none = e->call("READALLTEMPLATE", v({n(1)}));
    EXPECT_TRUE(none.ok);
    ASSERT_TRUE(none.rows);
    EXPECT_TRUE(none.rows->empty());
  }
}

TEST(ClockEmulator, DeleteEnrollDataActsByBackupNumber) {
  struct Case {
    std::int64_t backup;
    bool ok;
    bool userLeft;
    std::size_t fingersLeft;
    bool passwordLeft;
  };
  // The user starts with fingers 3 and 7, a password and a card. Backup 3 removes that finger and
  // leaves one; 4 holds no template and fails; 10 removes the password alone; 11 removes every
  // finger; 12 removes the user with all that belongs to it; 13 is refused and changes nothing.
  const Case cases[] = {
      {3, true, true, 1, true}, {4, false, true, 2, true}, {10, true, true, 2, false},
      {11, true, true, 0, true}, {12, true, false, 0, false}, {13, false, true, 2, true},
  };
  for (const auto& k : cases) {
    Clock clock;
    clock.emu->addUser(User{QStringLiteral("12"), {}, QStringLiteral("1"), 0, true, 55});
    clock.emu->setTemplate("12", 3, "A");
    clock.emu->setTemplate("12", 7, "B");
    auto c = clock.net();
    EXPECT_EQ(c->ok("SSR_DELETEENROLLDATA", v({n(1), t("12"), n(k.backup)})), k.ok) << k.backup;
    const auto s = clock.emu->state();
    EXPECT_EQ(!s.users.empty(), k.userLeft) << k.backup;
    const auto it = s.templates.find(QStringLiteral("12"));
    // A user without templates may have no entry at all, which counts as no fingers.
    EXPECT_EQ(it == s.templates.end() ? 0 : it->second.size(), k.fingersLeft) << k.backup;
    EXPECT_EQ(!s.users.empty() && !s.users[0].password.isEmpty(), k.passwordLeft) << k.backup;
    // The plain twin takes the backup number fourth.
    EXPECT_FALSE(c->ok("DELETEENROLLDATA", v({n(1), n(99), n(1), n(12)})));
  }
}

// ---- enrolment ----

TEST(ClockEmulator, EnrolmentFinishesAtTheThirdFingerWithItsResult) {
  struct Case {
    bool tft;
    clockemu::EnrollResult result;
    std::int64_t code;
    bool stored;
    bool longTemplate;
    int length = 0; // the length asked for; 0: the outcome's own
  };
  // The last two cases stand on either side of the limit this test uses for a long template: 150
  // is not above 150, 151 is. A failed enrolment has code 1 and stores nothing, while a short one
  // still has code 0 and is stored.
  const Case cases[] = {
      {true, clockemu::EnrollResult::Ok, 0, true, true},
      {false, clockemu::EnrollResult::Ok, 0, true, true},
      {true, clockemu::EnrollResult::Fail, 1, false, false},
      {false, clockemu::EnrollResult::Short, 0, true, false},
      {false, clockemu::EnrollResult::Short, 0, true, false, 150},
      {true, clockemu::EnrollResult::Ok, 0, true, true, 151},
  };
  for (const auto& k : cases) {
    // Folds the case into one number for the failure message: a plain clock asked for length 150
    // shows 15000 plus the number of its result.
    SCOPED_TRACE(static_cast<int>(k.result) + (k.tft ? 10 : 0) + k.length * 100);
    Clock clock(k.tft);
    auto c = clock.net();
    // Events go only to sessions that registered for them; without this, event() below would wait
    // out its time and return nothing.
    ASSERT_TRUE(c->ok("REGEVENT", v({n(1), n(65535)})));
    clock.emu->setEnrollResult(k.result, k.length);
    // A plain clock enrols a user it does not know yet.
    ASSERT_TRUE(k.tft ? c->ok("STARTENROLLEX", v({t("12"), n(4)})) : c->ok("STARTENROLL", v({n(12), n(4)})));
    clock.emu->fingerPlaced(3);
    // Each of the three placed fingers raises its own event, and these have to be taken before the
    // result can be.
    for (int i = 0; i < 3; ++i) {
      const auto e = c->event();
      ASSERT_TRUE(e);
      EXPECT_EQ(e->name, QStringLiteral("OnFinger"));
    }
    const auto done = c->event();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->name, k.tft ? QStringLiteral("OnEnrollFingerEx") : QStringLiteral("OnEnrollFinger"));
    ASSERT_EQ(done->args.size(), 4u);
    EXPECT_EQ(done->args[0], k.tft ? t("12") : n(12));
    EXPECT_EQ(done->args[1], n(4));
    EXPECT_EQ(done->args[2], n(k.code));
    const std::int64_t length = clockproto::asInt(done->args[3]);
    EXPECT_EQ(length > 150, k.longTemplate);
    if (k.length > 0) {
      EXPECT_EQ(length, k.length);
    }
    const auto tmpl = k.tft ? c->call("SSR_GETUSERTMPSTR", v({n(1), t("12"), n(4)}))
                            : c->call("GETUSERTMPSTR", v({n(1), n(12), n(4)}));
    EXPECT_EQ(tmpl.ok, k.stored);
    if (k.stored) {
      // The stored template has to be as long as the event said it was.
      EXPECT_EQ(tmpl.out[1], n(length));
    }
    // A finger that holds a template is not enrolled again.
    if (k.stored) {
      EXPECT_FALSE(c->ok("STARTENROLL", v({n(12), n(4)})));
    }
  }
}

TEST(ClockEmulator, CancelledEnrolmentStoresNothingAndAutoEnrolmentFinishesByItself) {
  Clock clock;
  auto c = clock.net();
  ASSERT_TRUE(c->ok("REGEVENT", v({n(1), n(65535)})));
  ASSERT_TRUE(c->ok("STARTENROLLEX", v({t("12"), n(0)})));
  clock.emu->fingerPlaced(2);
  EXPECT_TRUE(c->ok("CANCELOPERATION"));
  // This would have been the third finger, the one that finishes an enrolment; after the cancel it
  // must not count.
  clock.emu->fingerPlaced(1);
  EXPECT_TRUE(clock.emu->state().templates.empty());

  clock.emu->setEnrollAuto(10);
  ASSERT_TRUE(c->ok("STARTENROLLEX", v({t("12"), n(1)})));
  std::optional<Event> e;
  // Takes finger events until something else comes or the wait runs out. Those left over from the
  // cancelled enrolment are passed over here too, so their number is not checked.
  while ((e = c->event()) && e->name == QStringLiteral("OnFinger")) {
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, QStringLiteral("OnEnrollFingerEx"));
  EXPECT_TRUE(c->ok("SSR_GETUSERTMPSTR", v({n(1), t("12"), n(1)})));
}

// ---- events ----

TEST(ClockEmulator, EventsGoOnlyToTheSessionsRegisteredForThem) {
  Clock clock;
  auto all = clock.net();
  auto fingers = clock.usb();
  auto none = clock.net();
  ASSERT_TRUE(all->ok("REGEVENT", v({n(1), n(65535)})));
  ASSERT_TRUE(fingers->ok("REGEVENT", v({n(1), n(128)}))); // OnFinger only
  // The number is 2 to the power of 32 plus 1; cut to 32 bits it would arrive as 1.
  clock.emu->cardRead(4294967297);
  clock.emu->punch(rec("12", "2011-12-05 08:01:30", 15, 1, 2));
  clock.emu->fingerPlaced();

  auto e = all->event();
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (Event{QStringLiteral("OnHIDNum"), v({n(4294967297)})}));
  e = all->event();
  ASSERT_TRUE(e);
  // State comes before verify in the event, 1 and then 15, which is the reverse of their order in
  // rec() and in the log rows.
  EXPECT_EQ(*e, (Event{QStringLiteral("OnAttTransactionEx"),
                       v({t("12"), n(0), n(1), n(15), n(2011), n(12), n(5), n(8), n(1), n(30), n(2)})}));
  e = all->event();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, QStringLiteral("OnFinger"));

  e = fingers->event();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, QStringLiteral("OnFinger"));
  // A round trip on each link: had more events been sent, they would be here.
  EXPECT_TRUE(fingers->ok("REFRESHDATA", v({n(1)})));
  EXPECT_TRUE(none->ok("REFRESHDATA", v({n(1)})));
  // Events that came ahead of the return were set aside while the call waited, and eventsSoFar()
  // would hand them out here.
  EXPECT_TRUE(fingers->eventsSoFar().empty());
  EXPECT_TRUE(none->eventsSoFar().empty());
  // The punch is logged once, however many sessions are told of it.
  EXPECT_EQ(clock.emu->state().log.size(), 1u);
}

TEST(ClockEmulator, APlainClockRaisesThePlainPunchEventAndAnyDeclaredEventCanBeRaised) {
  Clock clock(false);
  auto c = clock.net();
  ASSERT_TRUE(c->ok("REGEVENT", v({n(1), n(65535)})));
  clock.emu->punch(rec("12", "2011-12-05 08:01:30"));
  auto e = c->event();
  ASSERT_TRUE(e);
  // Unlike the Ex event, this one has the id as a number and ends with the seconds, without a work
  // code.
  EXPECT_EQ(*e, (Event{QStringLiteral("OnAttTransaction"),
                       v({n(12), n(0), n(0), n(1), n(2011), n(12), n(5), n(8), n(1), n(30)})}));
  clock.emu->raise(QStringLiteral("OnAlarm"), v({n(1), n(12), n(0)}));
  e = c->event();
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (Event{QStringLiteral("OnAlarm"), v({n(1), n(12), n(0)})}));
  // Raising an event is checked against its declaration: OnAlarm with one value where three are
  // due throws, as does a name that is not declared.
  EXPECT_THROW(clock.emu->raise(QStringLiteral("OnAlarm"), v({n(1)})), std::invalid_argument);
  EXPECT_THROW(clock.emu->raise(QStringLiteral("OnNothing"), {}), std::invalid_argument);
}

// ---- several sessions ----

TEST(ClockEmulator, SeveralSessionsKeepTheirOwnCopiesAndALimitRefusesOneMore) {
  Clock clock(true, 1, 3);
  clock.emu->addLog(rec("1", "2011-12-05 08:00:00"));
  auto a = clock.net();
  auto b = clock.usb();
  auto d = clock.net();
  // The limit of 3 counts network and USB sessions together, so the fourth is refused as busy.
  EXPECT_EQ(clock.emu->sessions().size(), 3u);
  auto refused = Client::net(testAddress());
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->hello().ok);
  EXPECT_TRUE(refused->hello().error.startsWith(QStringLiteral("busy")));

  ASSERT_TRUE(a->ok("READALLGLOGDATA", v({n(1)})));
  clock.emu->addLog(rec("2", "2011-12-05 08:00:01"));
  ASSERT_TRUE(b->ok("READALLGLOGDATA", v({n(1)})));
  // Each session walks the copy it read itself: the one read before the second record was added
  // ends after "1", the other goes on to "2", and the third never read a log and has nothing to
  // walk.
  EXPECT_EQ(a->call("SSR_GETGENERALLOGDATA", v({n(1)})).out[0], t("1"));
  EXPECT_FALSE(a->ok("SSR_GETGENERALLOGDATA", v({n(1)})));
  EXPECT_EQ(b->call("SSR_GETGENERALLOGDATA", v({n(1)})).out[0], t("1"));
  EXPECT_EQ(b->call("SSR_GETGENERALLOGDATA", v({n(1)})).out[0], t("2"));
  EXPECT_FALSE(d->ok("SSR_GETGENERALLOGDATA", v({n(1)})));
}

// ---- faults ----

TEST(ClockEmulator, RefusedConnectionsFailAtOnceWhileOpenSessionsGoOn) {
  Clock clock;
  auto open = clock.net();
  clock.emu->refuseConnections(true);
  QTcpSocket s;
  s.connectToHost(testAddress(), clockproto::kPort);
  EXPECT_FALSE(s.waitForConnected(5000));
  // The error has to be a refusal, not a timeout: the port is closed for the time being, while the
  // session opened earlier goes on working.
  EXPECT_EQ(s.error(), QAbstractSocket::ConnectionRefusedError);
  QLocalSocket l;
  l.connectToServer(clock.emu->usbSocket());
  EXPECT_FALSE(l.waitForConnected(5000));
  EXPECT_TRUE(open->ok("REFRESHDATA", v({n(1)})));
  clock.emu->refuseConnections(false);
  EXPECT_TRUE(clock.net());
  EXPECT_TRUE(clock.usb());
}

TEST(ClockEmulator, ANamedCallFailsAsOftenAsAskedWithoutItsEffect) {
  Clock clock;
  clock.emu->addLog(rec("1", "2011-12-05 08:00:00"));
  auto c = clock.net();
  // A count of 2 fails two calls and lets the third through. A negative count goes on failing
  // until clearFaults().
  clock.emu->failCall(QStringLiteral("CLEARGLOG"), 2);
  clock.emu->failCall(QStringLiteral("READALLGLOGDATA"), -1);
  EXPECT_FALSE(c->ok("CLEARGLOG", v({n(1)})));
  EXPECT_FALSE(c->ok("CLEARGLOG", v({n(1)})));
  EXPECT_EQ(clock.emu->state().log.size(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(c->ok("READALLGLOGDATA", v({n(1)})));
  EXPECT_TRUE(c->ok("CLEARGLOG", v({n(1)})));
  EXPECT_TRUE(clock.emu->state().log.empty());
  clock.emu->clearFaults();
  EXPECT_TRUE(c->ok("READALLGLOGDATA", v({n(1)})));
  EXPECT_THROW(clock.emu->failCall(QStringLiteral("NOPE"), 1), std::invalid_argument);
}

TEST(ClockEmulator, TheLinkDropsAfterKRecordsOfALogReadAndTheLogStays) {
  for (const bool usb : {false, true}) {
    Clock clock;
    for (int i = 0; i < 10; ++i) clock.emu->addLog(rec("1", "2011-12-05 08:00:00"));
    auto c = usb ? clock.usb() : clock.net();
    clock.emu->dropAfterRecords(4);
    // The whole log comes in a single line, so a link cut inside it yields no return at all rather
    // than a short list.
    EXPECT_FALSE(c->tryCall("READALLGLOGDATA", v({n(1)})));
    EXPECT_TRUE(c->waitClosed());
    // The cut line is left in the client's buffer, and each record in it carries this time once,
    // so counting the time counts the records sent.
    EXPECT_EQ(c->partial().count("2011-12-05 08:00:00"), 4);
    EXPECT_EQ(clock.emu->state().log.size(), 10u);
    // The fault was for one read.
    auto again = usb ? clock.usb() : clock.net();
    const auto r = again->call("READALLGLOGDATA", v({n(1)}));
    ASSERT_TRUE(r.rows);
    EXPECT_EQ(r.rows->size(), 10u);
  }
}

TEST(ClockEmulator, DropCutsEverySession) {
  Clock clock;
  auto a = clock.net();
  auto b = clock.usb();
  clock.emu->dropSessions();
  EXPECT_TRUE(a->waitClosed());
  EXPECT_TRUE(b->waitClosed());
  EXPECT_TRUE(clock.emu->sessions().empty());
  // Only the sessions were cut; the clock still takes new connections.
  EXPECT_TRUE(clock.net());
}

TEST(ClockEmulator, ALinkDroppedAtANamedCallEndsThereAndTheClockNeverActsOnIt) {
  Clock clock;
  clock.emu->addUser(user("12"));
  auto a = clock.net();
  auto b = clock.usb();
  clock.emu->dropAtCall(QStringLiteral("SSR_SETUSERTMPSTR"));
  // Another call on the same link passes untouched: the drop waits for the call it was set for.
  EXPECT_TRUE(a->ok("SSR_SETUSERINFO", v({n(1), t("12"), t("DNI"), t(""), n(0), true})));
  EXPECT_FALSE(a->tryCall("SSR_SETUSERTMPSTR", v({n(1), t("12"), n(1), t("UNO")})));
  EXPECT_TRUE(a->waitClosed());
  EXPECT_TRUE(clock.emu->state().templates.empty());
  // Only the link that made the call, and only once.
  EXPECT_TRUE(b->ok("SSR_SETUSERTMPSTR", v({n(1), t("12"), n(1), t("UNO")})));
  EXPECT_EQ(clock.emu->state().templates.at(QStringLiteral("12")).at(1), QStringLiteral("UNO"));
  const auto names = clock.callNames();
  EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("DROP")), names.end());
  EXPECT_THROW(clock.emu->dropAtCall(QStringLiteral("NOPE")), std::invalid_argument);
}

TEST(ClockEmulator, APunchBetweenTheReadAndTheClearIsLostUnlessTheClockIsFrozen) {
  for (const bool frozen : {false, true}) {
    Clock clock;
    clock.emu->addLog(rec("1", "2011-12-05 07:59:00"));
    // This punch lands just after the read is answered, between the read and the clear, so neither
    // run has it in its rows.
    clock.emu->injectAfter(QStringLiteral("READALLGLOGDATA"), rec("2", "2011-12-05 08:00:30"));
    auto c = clock.net();
    if (frozen) {
      ASSERT_TRUE(c->ok("ENABLEDEVICE", v({n(1), false})));
    }
    const auto r = c->call("READALLGLOGDATA", v({n(1)}));
    ASSERT_TRUE(r.rows);
    EXPECT_EQ(r.rows->size(), 1u);
    // Frozen, the clock holds the punch back and the log still has one record; otherwise it is
    // already the second one and goes with the clear.
    EXPECT_EQ(clock.emu->state().log.size(), frozen ? 1u : 2u);
    ASSERT_TRUE(c->ok("CLEARGLOG", v({n(1)})));
    if (frozen) {
      ASSERT_TRUE(c->ok("ENABLEDEVICE", v({n(1), true})));
    }
    const auto left = clock.emu->state().log;
    if (frozen) {
      // Enabling the clock after the clear brings the held punch into the log, where the next read
      // can find it.
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0].id, QStringLiteral("2"));
    } else {
      EXPECT_TRUE(left.empty());
    }
  }
}

TEST(ClockEmulator, ADelayedAnswerComesLateButComes) {
  Clock clock;
  auto c = clock.net();
  clock.emu->delayCall(QStringLiteral("GETSERIALNUMBER"), 1500);
  // The wait of 100 ms ends long before the answer, due after 1500 ms, so this gives nothing, yet
  // the call stays open on the link.
  EXPECT_FALSE(c->tryCall("GETSERIALNUMBER", v({n(1)}), 100));
  // The late return has to be taken here: left in the stream, it would be met by the next call,
  // whose id differs, and throw.
  const auto late = c->awaitReturn(10000);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->out, v({t("EMU0000001")}));
  clock.emu->delayCall(QStringLiteral("GETSERIALNUMBER"), 0);
  EXPECT_EQ(c->call("GETSERIALNUMBER", v({n(1)})).out, v({t("EMU0000001")}));
}
