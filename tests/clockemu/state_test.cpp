/*
 * Tests the emulated clock from its stored state outwards: first the JSON and the USB log text
 * made from a State, then a live Emulator, and last the built program run as a process of its own.
 * Changes reach the clock by protocol calls through Client, by direct calls such as punch, or by
 * command words, and the tests then compare the resulting State or its exported form. Where a
 * state file is used twice, the first emulator must be gone before the second starts. Temporary
 * folders keep the files and control sockets of the tests apart.
 */
#include "client.h"
#include "commands.h"
#include "emulator.h"
#include "state.h"

#include "support/run.h"
#include "support/tempdir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace clockemu;
using clockproto::Values;

namespace {

// Integer literals are of type int; the parameter turns them into the std::int64_t that protocol
// values carry.
clockproto::Value n(std::int64_t x) { return x; }
clockproto::Value t(const char* s) { return QString::fromUtf8(s); }

// The identity differs from the defaults (machine 4 and not 1, false where tft is true), so a key
// lost on the way through JSON shows up as a difference.
State sample() {
  State s;
  s.identity = {QStringLiteral("SN-77"), 4, false};
  s.timeOffset = -3600;
  s.users = {User{"12", "40123456", "", 0, true, 45678}, User{"7", "Peña", "99", 3, false, 0}};
  s.templates["12"][0] = QStringLiteral("Sx0+/==");
  s.templates["12"][9] = QStringLiteral("T2");
  // The second time is no real date. It must come back unchanged, which holds only while log times
  // are kept as text and not parsed into a date and normalised.
  s.log = {LogRecord{"12", 1, 0, "2011-12-05 08:01:30", 0}, LogRecord{"7", 15, 1, "2011-02-30 25:61:00", 3}};
  s.voice = {VoicePlay{13, "2011-12-05 08:00:00"}};
  s.calls = {CallRecord{"2011-12-05T08:00:00.000", 1, "REGEVENT", {n(4), n(65535)}, true},
             CallRecord{"2011-12-05T08:00:01.000", 1, "ENABLEDEVICE", {n(4), true}, true}};
  return s;
}

QString path(const testsupport::TempDir& dir, const char* name) {
  return QString::fromStdString((dir / name).string());
}

} // namespace

TEST(ClockState, JsonKeepsEverythingAndMissingKeysTakeDefaults) {
  EXPECT_EQ(fromJson(toJson(sample())), sample());
  const State empty = fromJson("{}");
  EXPECT_EQ(empty, State{});
  EXPECT_TRUE(empty.identity.tft);
  EXPECT_EQ(empty.identity.machine, 1);
  const State some = fromJson(R"({"users":[{"id":"3"}],"log":[["3",1,0,"2011-12-05 08:00:00",0]]})");
  ASSERT_EQ(some.users.size(), 1u);
  // Only the id was given, so this spells out the defaults of the other fields, including the true
  // in fifth place.
  EXPECT_EQ(some.users[0], (User{"3", "", "", 0, true, 0}));
  EXPECT_EQ(some.log.size(), 1u);
}

TEST(ClockState, BadStateFilesAreRefusedWithAReason) {
  // Apart from the first two, which are no JSON object, each entry breaks one rule: machine 0, a
  // user without an id, the same id twice, a card given as text, a template for an unknown user,
  // finger 10 where 9 is accepted above, a log time without its hours, and a log entry that is an
  // object and not a list.
  const char* bad[] = {
      "[]",
      "{",
      R"({"format":"other"})",
      R"({"version":2})",
      R"({"identity":{"machine":0}})",
      R"({"users":[{"name":"x"}]})",
      R"({"users":[{"id":"1"},{"id":"1"}]})",
      R"({"users":[{"id":"1","card":"12"}]})",
      R"({"templates":[{"user":"9","finger":0,"template":"x"}]})",
      R"({"users":[{"id":"1"}],"templates":[{"user":"1","finger":10,"template":"x"}]})",
      R"({"log":[["1",1,0,"2011-12-05",0]]})",
      R"({"log":[{"id":"1"}]})",
  };
  for (const char* json : bad) EXPECT_THROW(fromJson(json), StateError) << json;
}

TEST(ClockState, UsbLogFileHasTheClocksColumns) {
  State s;
  s.identity.machine = 3;
  s.log = {LogRecord{"12", 1, 0, "2011-12-05 08:01:30", 0}, LogRecord{"123456789", 15, 1, "2011-12-05 17:00:00", 7}};
  // The id is padded on the left to nine characters. After the time come machine, state, verify
  // and work code, so state and verify are swapped against LogRecord: the second record holds 15,
  // 1 and is written as 1, 15.
  const QByteArray expected = "       12\t2011-12-05 08:01:30\t3\t0\t1\t0\r\n"
                              "123456789\t2011-12-05 17:00:00\t3\t1\t15\t7\r\n";
  EXPECT_EQ(usbLogFile(s), expected);
  // With tabs expanded to stops every four columns the date begins in column
  // 13 and the time in column 24.
  QString line = QString::fromLatin1(expected.left(expected.indexOf('\r')));
  QString expanded;
  for (const QChar c : line) {
    if (c == u'\t') {
      // A tab gives at least one space even when the text already ends on a stop, hence the do
      // loop. Here the nine characters of the id grow to 12, so the date starts at index 12 and
      // the time, eleven characters on, at index 23.
      do expanded += u' ';
      while (expanded.size() % 4 != 0);
    } else {
      expanded += c;
    }
  }
  EXPECT_EQ(expanded.mid(0, 10).trimmed(), QStringLiteral("12"));
  EXPECT_EQ(expanded.mid(12, 10), QStringLiteral("2011-12-05"));
  EXPECT_EQ(expanded.mid(23, 8), QStringLiteral("08:01:30"));
}

TEST(ClockState, TheStateFileOutlivesTheEmulator) {
  const testsupport::TempDir dir;
  FixedClock host;
  Emulator::Options o;
  o.stateFile = path(dir, "clock.json");
  o.address = testAddress(1);
  o.hostClock = host.fn();
  o.saveDelayMs = 10;
  State before;
  {
    // The enclosing block destroys this emulator before the second one opens the same state file
    // and address.
    Emulator emu(o);
    auto c = Client::net(testAddress(1));
    ASSERT_TRUE(c && c->hello().ok);
    // The card goes first because the user call has no argument for it; user 12 is expected to end
    // up with card 777.
    EXPECT_TRUE(c->ok("SETSTRCARDNUMBER", {t("777")}));
    EXPECT_TRUE(c->ok("SSR_SETUSERINFO", {n(1), t("12"), t("40123456"), t("secret"), n(0), true}));
    EXPECT_TRUE(c->ok("SSR_SETUSERTMPSTR", {n(1), t("12"), n(2), t("TEMPLATE")}));
    EXPECT_TRUE(c->ok("SETDEVICETIME", {n(1), n(2011), n(12), n(5), n(9), n(0), n(0)}));
    EXPECT_TRUE(c->ok("PLAYVOICEBYINDEX", {n(13)}));
    // With an empty time the record takes the clock's own time, 09:00:00 as set two calls earlier.
    emu.punch(LogRecord{"12", 1, 0, "", 0});
    c.reset();
    // The emulator notices the closed connection a little later. Waiting up to two seconds for the
    // session to go lets DISCONNECT enter the call log before the state is copied; otherwise the
    // copy could differ from what is saved.
    for (int i = 0; i < 100 && !emu.sessions().empty(); ++i) QThread::msleep(20);
    before = emu.state();
  }
  ASSERT_TRUE(QFile::exists(o.stateFile));
  Emulator again(o);
  const State after = again.state();
  EXPECT_EQ(after, before);
  ASSERT_EQ(after.users.size(), 1u);
  EXPECT_EQ(after.users[0].card, 777);
  // The set time is kept as a distance in seconds from the host's clock: 09:00:00 against 08:00:00
  // gives 3600.
  EXPECT_EQ(after.timeOffset, 3600);
  ASSERT_EQ(after.log.size(), 1u);
  EXPECT_EQ(after.log[0].time, QStringLiteral("2011-12-05 09:00:00"));
  EXPECT_EQ(after.calls.back().name, QStringLiteral("DISCONNECT"));
  // The call log keeps no password, though the user's password is kept.
  EXPECT_EQ(after.users[0].password, QStringLiteral("secret"));
  for (const auto& call : after.calls)
    for (const auto& a : call.args) EXPECT_NE(a, clockproto::Value(QStringLiteral("secret")));
}

TEST(ClockCommands, WordsDriveTheClock) {
  const testsupport::TempDir dir;
  FixedClock host;
  Emulator::Options o;
  o.usbFolder = path(dir, "usb");
  o.hostClock = host.fn();
  Emulator emu(o);
  // Quotes hold a value with a space together and are dropped, and the double space yields no
  // empty word.
  EXPECT_EQ(splitWords(QStringLiteral(R"(punch 12 "time=2011-12-05 08:01:30"  verify=15)")),
            (QStringList{"punch", "12", "time=2011-12-05 08:01:30", "verify=15"}));
  // The order matters: user 12 must exist before its template is added, and the time is set before
  // the punch that names none. A date and time may come as one word or as two, and the log accepts
  // id 13 although no such user exists.
  const QStringList script[] = {
      {"user", "add", "12", "name=40123456", "card=45678", "privilege=3"},
      {"template", "add", "12", "0", "ABC"},
      {"punch", "12", "time=2011-12-05", "08:01:30", "verify=15", "state=1"},
      {"log", "add", "13", "2011-12-05 09:00:00", "workcode=4"},
      {"time", "set", "2011-12-05", "10:00:00"},
      {"punch", "12"},
      {"drop", "SSR_SETUSERTMPSTR"},
      {"enroll-result", "short", "150"},
      {"enroll-result", "ok"},
  };
  for (const auto& words : script) EXPECT_NO_THROW(runCommand(emu, words)) << words.join(u' ').toStdString();
  const State s = emu.state();
  ASSERT_EQ(s.users.size(), 1u);
  EXPECT_EQ(s.users[0], (User{"12", "40123456", "", 3, true, 45678}));
  EXPECT_EQ(s.templates.at("12").at(0), QStringLiteral("ABC"));
  // The last punch gave only an id, so it shows the defaults: verify 1, state 0, work code 0 and
  // the clock's current time.
  EXPECT_EQ(s.log, (std::vector<LogRecord>{{"12", 15, 1, "2011-12-05 08:01:30", 0},
                                            {"13", 1, 0, "2011-12-05 09:00:00", 4},
                                            {"12", 1, 0, "2011-12-05 10:00:00", 0}}));
  EXPECT_EQ(runCommand(emu, {"time"}).toString(), QStringLiteral("2011-12-05 10:00:00"));
  EXPECT_EQ(runCommand(emu, {"log", "del", "1"}).toBool(), true);
  EXPECT_EQ(runCommand(emu, {"dump"}).toObject().value("log").toArray().size(), 2);
  // An absent user is an ordinary answer of false, unlike the malformed words below, which throw.
  EXPECT_EQ(runCommand(emu, {"user", "del", "99"}).toBool(), false);

  // The cases cover missing words, unknown names and values out of range. Some are near misses of
  // valid commands: a time without its hours, month 13, or a length given with "fail" where
  // "short" takes one.
  const QStringList bad[] = {
      {"punch"}, {"punch", "12", "verify=x"}, {"punch", "12", "colour=red"}, {"punch", "12", "time=2011-12-05"},
      {"card", "abc"}, {"card", "0"}, {"enroll-result", "maybe"}, {"time", "set", "2011-13-01 00:00:00"},
      {"enroll-result", "short", "0"}, {"enroll-result", "ok", "long"}, {"enroll-result", "fail", "200"},
      {"enroll-result", "ok", "70000"},
      {"fail", "NOPE"}, {"fail", "CLEARGLOG", "0"}, {"drop", "NOPE"}, {"drop", "CLEARGLOG", "2"}, {"delay", "-5"},
      {"raise", "OnHIDNum"}, {"frobnicate"},
      {"user", "add", ""}, {"user", "add", "1", "card=-1"}, {"template", "add", "99", "0", "X"}, {"log", "add", "1", "yesterday"},
  };
  for (const auto& words : bad) EXPECT_THROW(runCommand(emu, words), std::invalid_argument) << words.join(u' ').toStdString();
  emu.setTime(QDateTime(QDate(2011, 12, 5), QTime(10, 0)));
}

TEST(ClockProgram, StartsTakesCommandsAndKeepsItsStateAcrossRestarts) {
  const testsupport::TempDir dir;
  const QString state = path(dir, "clock.json");
  const QString control = path(dir, "ctl.sock");
  const QString usb = path(dir, "usb");
  // Both runs get the same arguments, so the second picks up the first one's state file. Waiting
  // for the ready line keeps the commands that follow from reaching a program that is still
  // starting.
  const auto start = [&](QProcess& p) {
    p.start(QStringLiteral(CLOCKEMU_PROGRAM),
            {"--state", state, "--listen", testAddress(2), "--usb-folder", usb, "--machine", "2", "--control", control});
    EXPECT_TRUE(p.waitForStarted(5000));
    EXPECT_TRUE(p.waitForReadyRead(10000));
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("clockemu ready: machine 2"));
  };
  // Each command runs as a separate process that reaches the emulator through the control socket,
  // so the checks see its exit code and output: 0 for a command carried out, 1 for one refused,
  // with the usage on the error stream.
  const auto ctl = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {CLOCKEMU_CTL, control.toStdString()});
    return testsupport::run(words);
  };
  {
    QProcess p;
    start(p);
    EXPECT_EQ(ctl({"user", "add", "12", "name=40123456"}).exitCode, 0);
    EXPECT_EQ(ctl({"punch", "12", "time=2011-12-05 08:01:30"}).exitCode, 0);
    const auto bad = ctl({"punch"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("usage: punch"), std::string::npos);
    // The socket is named after the machine number, so --machine 2 leads to usb2.sock.
    auto c = Client::usb(usb + "/usb2.sock", 2);
    ASSERT_TRUE(c && c->hello().ok);
    const auto r = c->call("READALLGLOGDATA", {n(2)});
    ASSERT_TRUE(r.rows);
    EXPECT_EQ(r.rows->size(), 1u);
    const QString dat = path(dir, "2_attlog.dat");
    EXPECT_EQ(ctl({"export-dat", dat.toStdString()}).exitCode, 0);
    QFile f(dat);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("       12\t2011-12-05 08:01:30\t2\t0\t1\t0\r\n"));
    // The program has to end before the next block starts another on the same state file and
    // sockets.
    EXPECT_EQ(ctl({"quit"}).exitCode, 0);
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
  }
  {
    QProcess p;
    start(p);
    const auto dump = ctl({"dump"});
    EXPECT_EQ(dump.exitCode, 0);
    EXPECT_NE(dump.out.find("\"40123456\""), std::string::npos);
    EXPECT_NE(dump.out.find("2011-12-05 08:01:30"), std::string::npos);
    // This call was made by the client in the first run, so the call log is shown to survive the
    // restart along with users and punches.
    EXPECT_NE(dump.out.find("READALLGLOGDATA"), std::string::npos);
    p.terminate(); // a signal ends it as cleanly as "quit"
    EXPECT_TRUE(p.waitForFinished(10000));
    // An unhandled termination signal would be reported as CrashExit, so this shows that the
    // program caught it and left by itself.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  }
  // With no program behind the control socket the exit code is 2, which scripts can tell from the
  // 1 of a refused command.
  EXPECT_EQ(ctl({"dump"}).exitCode, 2);
}
