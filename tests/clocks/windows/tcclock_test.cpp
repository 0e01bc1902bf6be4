/*
 * Takes a TCCLOCK through its life against an emulated clock. Driver files are copied into a
 * private system folder, the registration tool records the component, Create looks it up by name,
 * and after a connection and REGEVENT the clock's events run window methods bound by name.
 * Run-time errors go to a scripted chooser, so each test decides whether to quit, retry or ignore.
 * Event methods run from the event loop, which is why the tests wait with runUntil before they
 * look at what a method recorded.
 */
#include "clocks/windows/tcclock.h"

#include "emulator.h"
#include "platform/errorform.h"
#include "platform/errorsys.h"
#include "platform/scripted.h"
#include "regsvr32.h"
#include "support/run.h"
#include "support/scoped_env.h"
#include "support/scripted_test.h"
#include "support/tempdir.h"
#include "widgets/form.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using clocks::TCCLOCK;

namespace {

QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

// Builds a loopback address from n and 21 bits of the process id, which spreads test runs going on
// side by side over different addresses. Each n has its own block of 32 in the second octet. With
// n = 1 and process id 70000 (hex 11170) the result is 127.34.17.112. Keep n at 6 or below: with 7
// the octet can reach 1 + 224 + 31 = 256.
QString address(int n) {
  const auto pid = static_cast<unsigned>(::getpid());
  return QStringLiteral("127.%1.%2.%3")
      .arg(1u + 32u * static_cast<unsigned>(n) + ((pid >> 16) & 31u))
      .arg((pid >> 8) & 255)
      .arg(pid & 255);
}

// Every name is lower case, while the tool is asked for Clockkeeper.dll, so the lookup has to
// ignore case. The component depends on its companions: registration fails without rscomm.dll and
// creation without comms.dll.
const char* const kParts[] = {"commpro.dll", "comms.dll",    "plce.dll",        "tcpcomm.dll", "usbcomm.dll",
                              "rscomm.dll",  "rscagent.dll", "clockkeeper.dll", "clocksdk.dll"};

} // namespace

// A window whose methods the clock's events run.
class TRelojPrueba : public widgets::TForm {
  Q_OBJECT
public:
  // What fmarca keeps of a punch; its three unnamed parameters are dropped.
  struct Punch {
    QString id;
    int year, month, day, hour, minute, second, workCode;
  };
  // Each handler has a list of its own, so a test sees which one ran and how often.
  std::vector<qint64> cards;
  std::vector<qint64> otherCards;
  std::vector<Punch> punches;
  std::vector<qint64> plainPunches;
  // Kept for comparison only. afterCard may delete a sender, so an entry must not be dereferenced
  // later.
  std::vector<TCCLOCK*> senders;
  // Called as the last step of fltarjeta, which does not touch the clock afterwards, so the
  // callback may delete it.
  std::function<void(TCCLOCK*)> afterCard;
  // The object whose events fdedo reads, and what it read.
  TCCLOCK* fingerClock = nullptr;
  std::vector<clockkeeper::Values> fingers;
  std::vector<std::vector<platform::TraceFrame>> fingerStacks;

  // Handlers are found by name at run time, so they must be Q_INVOKABLE. Their parameters, where
  // they have any, must fit from the first on: the clock object, then the event's values in order.
  Q_INVOKABLE void fltarjeta(clocks::TCCLOCK* oClock, qint64 nCardNumber) {
    senders.push_back(oClock);
    cards.push_back(nCardNumber);
    if (afterCard) afterCard(oClock);
  }
  Q_INVOKABLE void fotra(clocks::TCCLOCK*, qint64 nCardNumber) { otherCards.push_back(nCardNumber); }
  // The id is text, so its leading zeros survive: 00012 arrives as 00012. fmarcaplana takes a
  // number instead.
  Q_INVOKABLE void fmarca(clocks::TCCLOCK*, const QString& cEnrollNumber, int, int, int, int nYear, int nMonth,
                          int nDay, int nHour, int nMinute, int nSecond, int nWorkCode) {
    punches.push_back({cEnrollNumber, nYear, nMonth, nDay, nHour, nMinute, nSecond, nWorkCode});
  }
  // Takes only the first parameters it needs.
  Q_INVOKABLE void fmarcaplana(clocks::TCCLOCK*, qint64 nEnrollNumber) { plainPunches.push_back(nEnrollNumber); }
  // Serves for a refused binding: a card number cannot be passed as a QWidget pointer.
  Q_INVOKABLE void fmal(clocks::TCCLOCK*, QWidget*) {}
  // Takes no parameters: reads them from the object.
  Q_INVOKABLE void fdedo() {
    // Puts this method on the call stack until the scope ends, so it has to stand before
    // callStack() is read.
    const widgets::MethodTrace trace;
    fingers.push_back(fingerClock->eventArgs());
    fingerStacks.push_back(platform::callStack());
  }
};

namespace {

// Gives each test its own system folder, registry, USB folder and current folder inside one
// temporary directory, so components installed on the machine play no part.
class ClockObject : public testsupport::ScriptedTest {
protected:
  void SetUp() override {
    root = dir / "c";
    system32 = root / "Windows" / "System32";
    fs::create_directories(system32);
    fs::create_directories(dir / "trabajo");
    // Set before a clock is created or the tool started. The tool runs as a child process and
    // finds the same registry through these variables.
    env.set("VELMORA_CONFIG", (dir / "velmoralite.ini").string().c_str())
        .set("VELMORA_C_ROOT", root.string().c_str())
        .set("VELMORA_REGISTRY", (dir / "config" / "componentes.ini").string().c_str())
        .set("VELMORA_USB_FOLDER", (dir / "usb").string().c_str());
    QDir::setCurrent(qs(dir / "trabajo"));
    // Quitting is counted instead of carried out, so the test process goes on.
    platform::setQuitAction([this] { ++quits; });
    // Takes the place of the error dialog: it records the message and returns the next scripted
    // answer, where 1 quits, 2 retries and 3 ignores.
    platform::setChooser([this](const platform::TErrorForm& f) {
      errors.push_back(f.cMessage);
      // exchange stores the list without its first element and hands back the old one, whose first
      // element is the answer: {3, 3, 3} gives 3 and leaves {3, 3}. The test for empty comes
      // first, since begin() + 1 is not valid on an empty list.
      return answers.empty() ? 3 : std::exchange(answers, std::vector<int>(answers.begin() + 1, answers.end()))[0];
    });
    // The quit request belongs to the process, not to the fixture, so one left by an earlier test
    // must be cleared.
    platform::clearQuitRequest();
    // The tests compare Spanish message texts, so the language is fixed here.
    platform::setErrorLanguage(QLocale::Spanish);
  }
  void TearDown() override {
    // The chooser and the quit action both capture this fixture, so they must be removed before it
    // is destroyed.
    platform::setChooser({});
    platform::setQuitAction({});
    platform::setErrorLanguage(std::nullopt);
    ScriptedTest::TearDown();
  }

  // The driver files copied into the system folder, as the installation does.
  void install() {
    for (const char* part : kParts)
      fs::copy_file(fs::path(CLOCKKEEPER_DRIVER_DIR) / part, system32 / part, fs::copy_options::overwrite_existing);
  }

  // Runs the tool as a separate process, so the libraries it loads to register are not loaded into
  // the test. With /s it shows no message box, and its errors are read from the error stream.
  testsupport::RunResult registerWithTool(const char* name = "Clockkeeper.dll") {
    return testsupport::run({REGSVR32_PROGRAM, "/s", name});
  }

  void installAndRegister() {
    install();
    const auto r = registerWithTool();
    // A failed ASSERT leaves only this helper; the calling test carries on and fails at its later
    // checks.
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // n picks the network address and machine the number CONNECT_USB asks for. Emulators made by one
  // test share the USB folder, so they need different values for both.
  std::unique_ptr<clockemu::Emulator> emulator(bool tft = true, int n = 0, int machine = 1) {
    clockemu::Emulator::Options o;
    o.address = address(n);
    o.usbFolder = qs(dir / "usb");
    o.tft = tft;
    o.machine = machine;
    return std::make_unique<clockemu::Emulator>(o);
  }

  // A registry file that does not exist reads as empty text, which is how a test sees that nothing
  // was registered.
  QString registryText() const {
    QFile f(qs(dir / "config" / "componentes.ini"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  testsupport::TempDir dir;
  fs::path root;
  fs::path system32;
  ScopedEnv env;
  ScopedCurrentFolder folder;
  std::vector<int> answers; // the error dialog's choices, in turn; then "ignore"
  std::vector<QString> errors;
  int quits = 0;
  // Declared last and so destroyed first: the window and the clocks it owns go while the folders
  // and the environment are still in place.
  TRelojPrueba window;
};

} // namespace

// ---- registration and creation --------------------------------------------------

TEST_F(ClockObject, Regsvr32FindsTheLibraryWithoutRegardToCaseAndCreationByProgIdWorks) {
  install();
  const auto r = registerWithTool("Clockkeeper.dll");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The entry holds the file name as found on disk, not as given to the tool.
  EXPECT_TRUE(registryText().contains(QStringLiteral("clockkeeper.Clock.1=") + qs(system32 / "clockkeeper.dll")))
      << registryText().toStdString();

  auto emu = emulator();
  TCCLOCK oClock(&window);
  oClock.Create();
  ASSERT_TRUE(oClock.isCreated()) << oClock.creationError().toStdString();
  ASSERT_TRUE(oClock.CONNECT_NET(address(0), 4370));
  QString serial;
  EXPECT_TRUE(oClock.GETSERIALNUMBER(1, serial));
  EXPECT_EQ(serial, QStringLiteral("EMU0000001"));
  // The network link is still open here; the same object moves to USB without a DISCONNECT in
  // between.
  EXPECT_TRUE(oClock.CONNECT_USB(1));
  EXPECT_TRUE(oClock.ISTFTMACHINE(1));
  oClock.DISCONNECT();
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClockObject, Regsvr32SaysWhyItCouldNotRegister) {
  install();
  // One missing part is enough: the tool names it, exits with 1 and leaves the registry unwritten.
  fs::remove(system32 / "rscomm.dll");
  const auto r = registerWithTool();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("falta rscomm.dll"), std::string::npos) << r.err;
  EXPECT_TRUE(registryText().isEmpty());

  const auto missing = registerWithTool("otro.dll");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no se encuentra otro.dll"), std::string::npos) << missing.err;
  // A wrong option has an exit code of its own, 2, apart from the 1 of a failed registration.
  EXPECT_EQ(testsupport::run({REGSVR32_PROGRAM, "/x", "Clockkeeper.dll"}).exitCode, 2);

  // The outcome the tool shows in its message box.
  regsvr32::Options options;
  options.name = QStringLiteral("CLOCKKEEPER.DLL");
  const auto failed = regsvr32::registerLibrary(options, qs(system32), qs(dir / "config" / "componentes.ini"));
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.message.startsWith(QStringLiteral("No se pudo registrar CLOCKKEEPER.DLL."))) << failed.message.toStdString();
  // Only the missing part: the libraries are loaded in this process now, and
  // writing over a loaded library would pull the code from under it.
  fs::copy_file(fs::path(CLOCKKEEPER_DRIVER_DIR) / "rscomm.dll", system32 / "rscomm.dll");
  const auto done = regsvr32::registerLibrary(options, qs(system32), qs(dir / "config" / "componentes.ini"));
  EXPECT_TRUE(done.ok) << done.message.toStdString();
  // Success reports the path that was found, while the failure above repeats the name as it was
  // given.
  EXPECT_TRUE(done.message.contains(qs(system32 / "clockkeeper.dll")));
  options.unregister = true;
  EXPECT_TRUE(regsvr32::registerLibrary(options, qs(system32), qs(dir / "config" / "componentes.ini")).ok);
  EXPECT_FALSE(registryText().contains(QStringLiteral("clockkeeper.Clock.1")));
}

TEST_F(ClockObject, Regsvr32LooksInTheSystemFolderThenTheCurrentFolder) {
  QString why;
  EXPECT_EQ(regsvr32::locate(QStringLiteral("a.dll"), qs(system32), qs(dir / "trabajo"), &why), std::nullopt);
  // The temporary QFile closes at the end of the statement and leaves an empty file, which is
  // enough because locate goes by name.
  QFile(qs(dir / "trabajo" / "A.dll")).open(QIODevice::WriteOnly);
  EXPECT_EQ(regsvr32::locate(QStringLiteral("a.dll"), qs(system32), qs(dir / "trabajo"), &why),
            qs(dir / "trabajo" / "A.dll"));
  // Both folders now hold a match, and the system folder wins.
  QFile(qs(system32 / "a.DLL")).open(QIODevice::WriteOnly);
  EXPECT_EQ(regsvr32::locate(QStringLiteral("a.dll"), qs(system32), qs(dir / "trabajo"), &why), qs(system32 / "a.DLL"));
  // Two names in the system folder now differ only in case and neither is exactly a.dll. locate
  // refuses to choose, and does not fall back to the current folder either. This needs a file
  // system that keeps such names apart.
  QFile(qs(system32 / "A.dll")).open(QIODevice::WriteOnly);
  EXPECT_EQ(regsvr32::locate(QStringLiteral("a.dll"), qs(system32), qs(dir / "trabajo"), &why), std::nullopt);
  EXPECT_TRUE(why.contains(QStringLiteral("varios"))) << why.toStdString();
}

TEST_F(ClockObject, AnUnregisteredProgIdLeavesTheObjectUncreatedAndItsCallsRaiseARunTimeError) {
  auto emu = emulator();
  TCCLOCK oClock(&window);
  oClock.Create();
  EXPECT_FALSE(oClock.isCreated());
  EXPECT_TRUE(oClock.creationError().contains(QStringLiteral("no esta registrado")));
  EXPECT_TRUE(errors.empty()); // nothing shows at creation
  EXPECT_FALSE(oClock.connected()); // asked without a run-time error

  answers = {3}; // ignore: the call returns false
  EXPECT_FALSE(oClock.CONNECT_NET(address(0), 4370));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("clockkeeper.Clock.1"))) << errors[0].toStdString();
  EXPECT_TRUE(QFile::exists(QStringLiteral("Error.log")));

  // Retry after the component was installed and registered: the call goes on.
  installAndRegister();
  answers = {2};
  EXPECT_TRUE(oClock.CONNECT_NET(address(0), 4370));
  // The second error comes from this call's first attempt. The retry creates the object and then
  // connects, without raising another.
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_TRUE(oClock.isCreated());
  EXPECT_TRUE(oClock.connected());
  emu->dropSessions(); // the link is lost, and the object finds out
  EXPECT_TRUE(platform::runUntil([&] { return !oClock.connected(); }, 5000));

  // Quit ends the operation under way.
  TCCLOCK other(&window);
  other.cCLSID = QStringLiteral("otro.Control.1");
  other.Create();
  answers = {1};
  // The choice to quit leaves the call as an exception, so the caller's remaining steps do not
  // run.
  EXPECT_THROW(other.REFRESHDATA(1), platform::QuitProgram);
  EXPECT_EQ(quits, 1);
}

TEST_F(ClockObject, AMissingPartLeavesTheObjectUncreated) {
  installAndRegister();
  // Removed after registration, so the registry entry is still found and it is the loading that
  // fails.
  fs::remove(system32 / "comms.dll");
  TCCLOCK oClock(&window);
  oClock.Create();
  EXPECT_FALSE(oClock.isCreated());
  EXPECT_TRUE(oClock.creationError().contains(QStringLiteral("comms.dll"))) << oClock.creationError().toStdString();
  answers = {3};
  // A starting text shows that a failed call leaves its output parameter alone.
  QString serial = QStringLiteral("sin tocar");
  EXPECT_FALSE(oClock.GETSERIALNUMBER(1, serial));
  EXPECT_EQ(serial, QStringLiteral("sin tocar"));
  EXPECT_EQ(errors.size(), 1u);
}

// ---- events -------------------------------------------------------------------------

TEST_F(ClockObject, AnEventRunsTheBoundWindowMethodWhileAMessageBoxIsOpen) {
  installAndRegister();
  auto emu = emulator();
  auto* oClock = new TCCLOCK(&window);
  oClock->Create();
  ASSERT_TRUE(oClock->CONNECT_NET(address(0), 4370));
  ASSERT_TRUE(oClock->REGEVENT(1, 65535));
  oClock->OnHIDNum = "fltarjeta";
  EXPECT_EQ(oClock->OnHIDNum.method(), QStringLiteral("fltarjeta"));
  bool boxOpen = false;
  std::vector<bool> seenWithBoxOpen;
  window.afterCard = [&](TCCLOCK*) { seenWithBoxOpen.push_back(boxOpen); };
  scripted.dialogs()
      .expectInformation(QStringLiteral("Acerque la tarjeta"))
      .during([&] {
        // The flag is true only during this wait, so a card handled after the box had closed would
        // be recorded as false.
        boxOpen = true;
        // The number is larger than 32 bits can hold, so it also shows that card numbers arrive
        // whole.
        emu->cardRead(4567890123LL);
        EXPECT_TRUE(platform::runUntil([&] { return !window.cards.empty(); }, 5000));
        boxOpen = false;
      });
  platform::dialogs().information(&window, QStringLiteral("Aviso "), QStringLiteral("Acerque la tarjeta"));
  ASSERT_EQ(window.cards, std::vector<qint64>{4567890123LL});
  EXPECT_EQ(seenWithBoxOpen, std::vector<bool>{true});
  EXPECT_EQ(window.senders, std::vector<TCCLOCK*>{oClock});
}

TEST_F(ClockObject, AssigningAnEventPropertyReplacesItsHandler) {
  installAndRegister();
  auto emu = emulator();
  TCCLOCK oClock(&window);
  oClock.Create();
  ASSERT_TRUE(oClock.CONNECT_USB(1));
  ASSERT_TRUE(oClock.REGEVENT(1, 65535));
  oClock.OnHIDNum = "fltarjeta";
  oClock.OnHIDNum = "fotra";
  oClock.OnHIDNum = "fotra"; // the same again: still once
  emu->cardRead(45678);
  ASSERT_TRUE(platform::runUntil([&] { return !window.otherCards.empty(); }, 5000));
  // The condition is never true, so the event loop runs for the full time. The wait before it ends
  // at the first delivery and would miss a second.
  platform::runUntil([] { return false; }, 100);
  EXPECT_EQ(window.otherCards, std::vector<qint64>{45678});
  EXPECT_TRUE(window.cards.empty());
  // Binding again after a reconnection does not double the delivery either.
  ASSERT_TRUE(oClock.CONNECT_USB(1));
  ASSERT_TRUE(oClock.REGEVENT(1, 65535));
  oClock.OnHIDNum = "fotra";
  emu->cardRead(777);
  ASSERT_TRUE(platform::runUntil([&] { return window.otherCards.size() == 2; }, 5000));
  platform::runUntil([] { return false; }, 100);
  EXPECT_EQ(window.otherCards, (std::vector<qint64>{45678, 777}));
  // An empty name unbinds.
  oClock.OnHIDNum = "";
  emu->cardRead(888);
  platform::runUntil([] { return false; }, 200);
  EXPECT_EQ(window.otherCards.size(), 2u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClockObject, ANameTheWindowLacksIsARunTimeErrorAtAssignmentAndKeepsTheEarlierHandler) {
  installAndRegister();
  TCCLOCK oClock(&window);
  oClock.Create();
  // No connection is needed to bind: the name and the parameters are checked when they are
  // assigned.
  oClock.OnHIDNum = "fltarjeta";
  // One answer for each refusal: an unknown method, a parameter that does not fit, and an event
  // the clock does not have.
  answers = {3, 3, 3};
  oClock.OnHIDNum = "fnoexiste";
  oClock.OnHIDNum = "fmal";                   // takes a window where the card goes
  EXPECT_FALSE(oClock.bindEvent(QStringLiteral("OnNada"), QStringLiteral("fltarjeta")));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("fnoexiste")));
  EXPECT_TRUE(errors[1].contains(QStringLiteral("fmal")));
  EXPECT_EQ(oClock.OnHIDNum.method(), QStringLiteral("fltarjeta"));
  // Names are matched as the clock windows' code writes them.
  oClock.OnHIDNum = "FOTRA";
  // Case is ignored in the match, and method() returns the name as declared, not as assigned.
  EXPECT_EQ(oClock.OnHIDNum.method(), QStringLiteral("fotra"));
}

TEST_F(ClockObject, EventMethodsGetTheClockObjectAndTheEventsParameters) {
  installAndRegister();
  auto tft = emulator(true, 0);
  auto plain = emulator(false, 1, 2);
  TCCLOCK a(&window);
  TCCLOCK b(&window);
  a.Create();
  b.Create();
  ASSERT_TRUE(a.CONNECT_NET(address(0), 4370));
  ASSERT_TRUE(b.CONNECT_USB(2));
  ASSERT_TRUE(a.REGEVENT(1, 65535));
  ASSERT_TRUE(b.REGEVENT(2, 65535));
  a.OnAttTransactionEx = "fmarca";
  b.OnAttTransaction = "fmarcaplana";
  // A method that takes no parameters reads them itself.
  window.fingerClock = &b;
  const auto& fingers = window.fingers;
  // Two events share one method, which tells them apart by eventArgs(): empty for the finger, one
  // value for the card.
  b.OnFinger = "fdedo";
  b.OnHIDNum = "fdedo";

  tft->punch({QStringLiteral("00012"), 1, 0, QStringLiteral("2011-12-05 08:01:30"), 7});
  plain->punch({QStringLiteral("12"), 1, 0, QStringLiteral("2011-12-05 08:02:00"), 0});
  plain->fingerPlaced();
  plain->cardRead(5);
  // The two clocks deliver independently, so the test waits for the counts and assumes no order
  // between them. The finger and the card both come from the second clock and are compared in
  // order.
  ASSERT_TRUE(platform::runUntil([&] { return window.punches.size() == 1 && window.plainPunches.size() == 1 && fingers.size() == 2; }, 5000));
  const auto& p = window.punches[0];
  EXPECT_EQ(std::make_tuple(p.id, p.year, p.month, p.day, p.hour, p.minute, p.second, p.workCode),
            std::make_tuple(QStringLiteral("00012"), 2011, 12, 5, 8, 1, 30, 7));
  EXPECT_EQ(window.plainPunches, std::vector<qint64>{12});
  EXPECT_EQ(fingers[0], clockkeeper::Values{});
  EXPECT_EQ(fingers[1], clockkeeper::Values{std::int64_t{5}});
  // The method is on the call stack once, through its own trace.
  for (const auto& stack : window.fingerStacks) {
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.front().routine, QStringLiteral("TRELOJPRUEBA:FDEDO"));
    EXPECT_EQ(std::count_if(stack.begin(), stack.end(),
                            [](const platform::TraceFrame& f) { return f.routine.endsWith(QStringLiteral("FDEDO")); }),
              1);
  }
}

TEST_F(ClockObject, AnEventDuringABlockingCallRunsItsMethodAfterTheCall) {
  installAndRegister();
  auto emu = emulator();
  TCCLOCK oClock(&window);
  oClock.Create();
  ASSERT_TRUE(oClock.CONNECT_NET(address(0), 4370));
  ASSERT_TRUE(oClock.REGEVENT(1, 65535));
  oClock.OnAttTransactionEx = "fmarca";
  // The emulator adds this punch after READALLGLOGDATA, so the event arrives when the first call
  // is already over.
  emu->injectAfter(QStringLiteral("READALLGLOGDATA"), {QStringLiteral("12"), 1, 0, QStringLiteral("2011-12-05 09:00:00"), 0});
  ASSERT_TRUE(oClock.READALLGLOGDATA(1));
  ASSERT_TRUE(oClock.CLEARGLOG(1)); // the punch comes in while this waits
  // The event has been held back, so window code does not run in the middle of a clock call.
  EXPECT_TRUE(window.punches.empty());
  ASSERT_TRUE(platform::runUntil([&] { return window.punches.size() == 1; }, 5000));
}

TEST_F(ClockObject, SeveralObjectsPerWindowAndOneEndedByItsOwnEvent) {
  installAndRegister();
  auto first = emulator(true, 0);
  auto second = emulator(true, 1, 2);
  // QPointer turns null when the object is deleted, so both the callback and the later check can
  // use it; a raw pointer would dangle.
  QPointer<TCCLOCK> a = new TCCLOCK(&window);
  auto* b = new TCCLOCK(&window);
  a->Create();
  b->Create();
  ASSERT_TRUE(a->CONNECT_NET(address(0), 4370));
  ASSERT_TRUE(b->CONNECT_NET(address(1), 4370));
  ASSERT_TRUE(a->REGEVENT(1, 65535));
  ASSERT_TRUE(b->REGEVENT(2, 65535));
  a->OnHIDNum = "fltarjeta";
  b->OnHIDNum = "fltarjeta";
  // The window ends the object whose card it handled.
  window.afterCard = [&](TCCLOCK* sender) {
    // Deletes the clock from inside its own event. From then on a.data() is null, and a card from
    // the other object does not match it.
    if (sender == a.data()) delete sender;
  };
  first->cardRead(1);
  first->cardRead(2);
  second->cardRead(3);
  ASSERT_TRUE(platform::runUntil([&] { return window.cards.size() >= 2; }, 5000));
  platform::runUntil([] { return false; }, 200);
  EXPECT_TRUE(a.isNull());
  std::vector<qint64> cards = window.cards;
  std::sort(cards.begin(), cards.end());
  // Card 2 was meant for the deleted object and is dropped. The list was sorted because either
  // clock may deliver first.
  EXPECT_EQ(cards, (std::vector<qint64>{1, 3}));
  // Deleting the object is enough to end its session; no DISCONNECT was called.
  EXPECT_TRUE(platform::runUntil([&] { return first->sessions().empty(); }, 5000));
  // The other object goes on, and reconnecting it keeps one link.
  ASSERT_TRUE(b->CONNECT_NET(address(1), 4370));
  ASSERT_TRUE(b->CONNECT_NET(address(1), 4370));
  EXPECT_TRUE(platform::runUntil([&] { return second->sessions().size() == 1; }, 5000));
  QString serial;
  EXPECT_TRUE(b->GETSERIALNUMBER(2, serial));
}

#include "tcclock_test.moc"
