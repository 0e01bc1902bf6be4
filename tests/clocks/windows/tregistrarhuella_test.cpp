/*
 * Follows the enrolment of fingerprints from a click on a finger to the template stored on the
 * clock and in the hphuella table. The window takes the old template from the clock, starts the
 * enrolment, keeps a box open while the finger is presented, then fetches the new template and
 * stores it. Fingers are presented from inside that box through scripted callbacks, since the
 * click does not return until the enrolment is over. The tests check that clock, table, coloured
 * spots and status text agree after success, refusal, a lost link or a table that cannot be
 * written. The suite runs for two kinds of clock, whose call sequences and box texts differ.
 */
#include "clocks/windows/tregistrarhuella.h"

#include "clocks/connsettings.h"
#include "clocks/fingerprints.h"
#include "commands.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/clock_env.h"
#include "support/other_station.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "widgets/headerbar.h"

#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using clocks::TRegistrarHuella;
using clocktest::address;
using Spot = clocks::TRegistrarHuella::Spot;

namespace {

// A clock kind and the link the window reaches it by.
struct Kind {
  bool tft;
  int slot; // 1: over the network; 2: USB
  const char* name;
};

// Each kind of id is paired with one link only, so a difference seen between the two runs may come
// from the ids or from the link.
const Kind kKinds[] = {{true, 1, "TextIdsOverTheNetwork"}, {false, 2, "NumberIdsOverUsb"}};

// GoogleTest puts this text into the test's name, so it must be unique and made of letters and
// digits, without blanks.
std::string kindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }

// The person of most tests: a clock administrator with a password and a
// card, whose fingers 3 and 7 are on file and on the clock.
constexpr const char* kCode = "00000007";
constexpr const char* kDni = "07000007";

class Enrolment : public testsupport::ScriptedTest, public ::testing::WithParamInterface<Kind> {
protected:
  clocktest::ClockEnv world;
  // Initialised from world, so it has to stay declared after it: members are built in the order of
  // their declaration.
  fs::path work = world.work;
  std::unique_ptr<clockemu::Emulator> emu;
  Kind kind = GetParam();

  void SetUp() override {
    world.registerBuiltComponent();
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
    ASSERT_TRUE(clocks::writeSlotRecord(work, 1, true, address(0).toStdString(), false));
    ASSERT_TRUE(clocks::writeSlotRecord(work, 2, false, "", false));
    // Opened exclusively to write the row and closed when SetUp returns, before a window needs the
    // table.
    dbf::Table h = dbf::Table::open(work / "hphuella.dbf", dbf::exclusive());
    h.append();
    h.setText("CODHUELLA", kCode);
    h.setText("DNIHUELLA", kDni);
    // Only fingers 3 and 7 get a memo; the other eight stay empty, which the window shows as not
    // enrolled. The texts equal those startClock puts on the clock, so table and clock begin in
    // agreement.
    h.setMemo("HHUELLA3", "VIEJA-3");
    h.setMemo("HHUELLA7", "VIEJA-7");
  }

  void startClock() {
    clockemu::Emulator::Options o;
    o.address = address(0);
    o.usbFolder = clocktest::qs(world.dir / "usb");
    o.machine = 2;
    o.tft = kind.tft;
    // The clock knows the person as "7" while the table says "00000007"; the window has to
    // translate between the two.
    o.state.users = {{"7", kDni, "1234", 14, true, 45678}};
    o.state.templates = {{"7", {{3, "VIEJA-3"}, {7, "VIEJA-7"}}}};
    emu = std::make_unique<clockemu::Emulator>(o);
  }

  std::unique_ptr<TRegistrarHuella> open(const char* code = kCode) {
    auto w = std::make_unique<TRegistrarHuella>(kind.slot, 7, QString::fromLatin1(code), QString::fromLatin1(kDni));
    w->setClockTimeouts(3000, 3000);
    w->show();
    return w;
  }

  // Opens the window and connects it by "Enrolar".
  std::unique_ptr<TRegistrarHuella> connected() {
    auto w = open();
    testsupport::press(w->oHeader1, QStringLiteral("Enrolar"));
    EXPECT_TRUE(w->lconectado);
    // Drops the calls made while connecting, so tests that compare the call list see only what
    // their own clicks caused.
    emu->clearCalls();
    return w;
  }

  // Fingers count from 0 here and in the table, but from 1 in the texts shown: finger 3 is "dedo
  // 4".
  static void leftClick(TRegistrarHuella& w, int finger) {
    QTest::mouseClick(w.oDedo[static_cast<std::size_t>(finger)], Qt::LeftButton);
  }
  static void rightPress(TRegistrarHuella& w, int finger) {
    QTest::mousePress(w.oDedo[static_cast<std::size_t>(finger)], Qt::RightButton);
    QTest::mouseRelease(w.oDedo[static_cast<std::size_t>(finger)], Qt::RightButton);
  }

  void command(const QStringList& words) { clockemu::runCommand(*emu, words); }

  // The box shown while the person presents the finger.
  platform::ScriptedDialogs& expectBox(int finger) {
    // Clocks of text ids name the finger in the box, with its number padded to two places, so
    // finger 0 reads " 1". The other kind shows a fixed text. The returned reference lets a test
    // attach what happens while the box is open.
    return kind.tft
               ? scripted.dialogs().expectMessage(platform::MessageKind::Warning,
                                                  QStringLiteral("Enrolando Huella 7  Dedo Nº : %1").arg(finger + 1, 2),
                                                  QStringLiteral(" Por Favor Espere"))
               : scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Enrolando Huella "),
                                                  QStringLiteral("Por Favor Espere"));
  }

  // While the box is open: three samples of the finger, handled before the
  // box closes.
  std::function<void()> presentFinger(TRegistrarHuella& w, const QString& outcome = QStringLiteral("ok"),
                                      const QString& length = {}) {
    // The window is captured by reference and must outlive the callback; the outcome and the
    // length are copied, because the callback runs after this function has returned.
    return [this, &w, outcome, length] {
      QStringList result = {QStringLiteral("enroll-result"), outcome};
      if (!length.isEmpty()) result << length;
      // The outcome has to be set before the finger is placed, as the third sample completes the
      // enrolment.
      command(result);
      command({QStringLiteral("finger"), QStringLiteral("3")});
      // Holds the box open until the window has counted three samples. A clock of number ids must
      // also have reported the length, because the window judges the template by it after the box
      // closes.
      EXPECT_TRUE(platform::runUntil(
          [&] { return w.oNmuestras->text() == QLatin1String("3") && (kind.tft || w.nlenhuella > 0); }, 5000));
    };
  }

  // Gives the ten memos of the person, indexed by finger. If the person had no row the result
  // would be empty and an index such as [0] invalid, so use it only for people on file.
  std::vector<std::string> stored() const {
    std::vector<std::string> out;
    dbf::Table h = dbf::Table::open(work / "hphuella.dbf", dbf::shared());
    for (h.goTop(); !h.eof(); h.skip())
      if (h.trimmedText("CODHUELLA") == kCode)
        for (int f = 0; f < clocks::kFingers; ++f) out.push_back(h.memo("HHUELLA" + std::to_string(f)));
    return out;
  }

  QString clockTemplate(int finger) const {
    // Kept as a local so that the iterators below point into something that lives to the end of
    // the function.
    const auto state = emu->state();
    const auto user = state.templates.find(QStringLiteral("7"));
    if (user == state.templates.end()) return {};
    // An absent user and an absent finger both give an empty text, so an empty result means no
    // template on the clock.
    const auto f = user->second.find(finger);
    return f == user->second.end() ? QString() : f->second;
  }

  clockemu::User clockUser() const {
    for (const auto& u : emu->state().users)
      if (u.id == QLatin1String("7")) return u;
    // Marks the test as failed but goes on with a blank user, so the checks that follow will fail
    // as well.
    ADD_FAILURE() << "user 7 is not on the clock";
    return {};
  }

  QStringList calls() const {
    QStringList out;
    for (const auto& c : emu->state().calls) out << c.name;
    return out;
  }
};

TEST_P(Enrolment, AFirstEnrolmentStoresTheTemplateAndShowsTheFingerEnrolled) {
  startClock();
  auto w = open();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Registrar  Huella"));
  EXPECT_EQ(w->oManoIzquierda->title(), QStringLiteral("Mano Izquierda"));
  EXPECT_EQ(w->oManoDerecha->title(), QStringLiteral("Mano Derecha"));
  QStringList captions;
  for (int i = 0; i < w->oHeader1->count(); ++i) captions << w->oHeader1->caption(i);
  EXPECT_EQ(captions, (QStringList{"Enrolar", "Salir"}));
  const auto labels = w->oStatusBar1->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text(), QStringLiteral("Registrar Huella de Usuario"));
  for (const QLabel* spot : w->oDedo) EXPECT_TRUE(spot->isHidden());
  EXPECT_TRUE(w->oNmuestras->isHidden());
  EXPECT_EQ(w->oNmuestras->text(), QStringLiteral("0"));
  EXPECT_TRUE(w->oHuellita->isHidden());
  EXPECT_FALSE(w->oHuellita->pixmap().isNull());
  EXPECT_FALSE(w->omanoizquierda->pixmap().isNull());

  // A click on a hand connects, and the spots show what the table holds.
  QTest::mouseClick(w->oManoDerecha, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(w->lconectado);
  EXPECT_EQ(w->oLabel1->text(), QStringLiteral("Equipo %1 :  Conectado ............ ").arg(kind.slot));
  EXPECT_FALSE(w->oLabel1->isHidden());
  for (int f = 0; f < clocks::kFingers; ++f) {
    EXPECT_FALSE(w->oDedo[static_cast<std::size_t>(f)]->isHidden());
    // Blue stands for a finger with a template in the table and white for one without.
    EXPECT_EQ(w->spot(f), f == 3 || f == 7 ? Spot::Azul : Spot::Blanco) << f;
    EXPECT_EQ(w->ldedo(f), f == 3 || f == 7) << f;
  }
  // No call asks the clock for templates, so the spots just checked were filled from the table
  // alone.
  EXPECT_EQ(calls(), (QStringList{kind.slot == 1 ? "CONNECT_NET" : "CONNECT_USB", "REGEVENT"}));

  emu->clearCalls();
  // Only registers the callback. It runs when the click on the next line opens the box.
  expectBox(0).during(presentFinger(*w));
  leftClick(*w, 0);
  const QString made = clockTemplate(0);
  ASSERT_FALSE(made.isEmpty());
  EXPECT_EQ(stored()[0], made.toStdString());
  EXPECT_EQ(stored()[3], "VIEJA-3");
  EXPECT_EQ(w->spot(0), Spot::Azul);
  EXPECT_TRUE(w->ldedo0);
  EXPECT_EQ(w->oNmuestras->text(), QStringLiteral("3"));
  EXPECT_FALSE(w->oNmuestras->isHidden());
  EXPECT_FALSE(w->oHuellita->isHidden());
  // Both sequences read the old template before the enrolment starts, so that it can be put back
  // if it fails, and read the new one after it. The order matters: the plain clock deletes the old
  // template right before STARTENROLL, so a later read would find nothing to save.
  if (kind.tft)
    EXPECT_EQ(calls(), (QStringList{"ISTFTMACHINE", "READALLUSERID", "SSR_SETUSERINFO", "SSR_GETUSERTMPSTR", "REGEVENT",
                                    "STARTIDENTIFY", "SSR_SETUSERINFO", "SSR_ENABLEUSER", "STARTENROLLEX",
                                    "REFRESHDATA", "SSR_GETUSERTMPSTR", "REFRESHDATA"}));
  else
    EXPECT_EQ(calls(), (QStringList{"ISTFTMACHINE", "CANCELOPERATION", "GETUSERTMPSTR", "DELETEENROLLDATA",
                                    "STARTENROLL", "REFRESHDATA", "ENABLEDEVICE", "GETUSERTMPSTR", "ENABLEDEVICE",
                                    "STARTIDENTIFY", "REFRESHDATA"}));
  // The clock administrator keeps the rank, the password and the card.
  const clockemu::User user = clockUser();
  EXPECT_EQ(user.privilege, 14);
  EXPECT_EQ(user.password, QStringLiteral("1234"));
  EXPECT_EQ(user.card, 45678);
  EXPECT_EQ(user.name, QString::fromLatin1(kDni));
  EXPECT_EQ(clockTemplate(3), QStringLiteral("VIEJA-3"));

  // Closing frees the clock and ends the session.
  emu->clearCalls();
  testsupport::press(w->oHeader1, QStringLiteral("Salir"));
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->lconectado);
  // The link goes without waiting for an answer to its last call: the
  // clock logs it when it reads it.
  EXPECT_TRUE(platform::runUntil([&] { return calls().size() >= 3; }, 5000));
  EXPECT_EQ(calls(), (QStringList{"ENABLEDEVICE", "STARTIDENTIFY", "DISCONNECT"}));
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
}

// How a re-enrolment fails.
enum class Failure { StartRefused, ShortTemplate, BoxClosedEarly };

TEST_P(Enrolment, AFailedReEnrolmentKeepsTheOldTemplateAndALaterOneReplacesIt) {
  startClock();
  // Fingers 3 and 7 lie on different hands, which matters for the colour checked below.
  const struct {
    Failure failure;
    int finger;
  } cases[] = {{Failure::StartRefused, 3},
               {Failure::BoxClosedEarly, 3},
               {Failure::ShortTemplate, 3},
               {Failure::BoxClosedEarly, 7},
               {Failure::StartRefused, 7}};
  for (const auto& c : cases) {
    // A plain clock judges its template by the length it reports.
    if (c.failure == Failure::ShortTemplate && kind.tft) continue;
    // Packs both values into one number: a short template on finger 3 shows as 13, a box closed
    // early on finger 7 as 27.
    SCOPED_TRACE(static_cast<int>(c.failure) * 10 + c.finger);
    auto w = connected();
    const QString old = QStringLiteral("VIEJA-%1").arg(c.finger);
    scripted.dialogs().answerQuestion(true, QStringLiteral("Desea enrolar Nuevamente este dedo"));
    switch (c.failure) {
    case Failure::StartRefused:
      emu->failCall(kind.tft ? QStringLiteral("STARTENROLLEX") : QStringLiteral("STARTENROLL"));
      break;
    case Failure::ShortTemplate:
      // A length of 150 must still count as too short; a proper enrolment is expected to report
      // more than that.
      expectBox(c.finger).during(presentFinger(*w, QStringLiteral("short"), QStringLiteral("150")));
      break;
    // No callback is attached, so the box closes with no finger presented.
    case Failure::BoxClosedEarly: expectBox(c.finger); break;
    }
    leftClick(*w, c.finger);
    // The clock may have lost the template in the attempt, so finding the old one means it was
    // written back or never removed.
    EXPECT_EQ(clockTemplate(c.finger), old);
    EXPECT_EQ(stored()[static_cast<std::size_t>(c.finger)], old.toStdString());
    // The left hand's spot stays as the enrolment left it; the right hand
    // shows the table again.
    EXPECT_EQ(w->spot(c.finger), c.finger < 5 ? Spot::Naranja : Spot::Azul);
    // The status bar tells why.
    EXPECT_TRUE(w->oMensaje->text().contains(c.failure == Failure::StartRefused ? QStringLiteral("no inicio")
                                                                                : QStringLiteral("No se obtuvo")))
        << w->oMensaje->text().toStdString();
    EXPECT_TRUE(w->oMensaje->text().endsWith(QStringLiteral("el Reloj conserva la anterior")));
    // A finger placed after the box closed changes nothing.
    command({QStringLiteral("finger"), QStringLiteral("3")});
    QTest::qWait(0);
    EXPECT_EQ(clockTemplate(c.finger), old);
    w->close();
  }

  auto w = connected();
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea enrolar Nuevamente este dedo"));
  expectBox(3).during(presentFinger(*w));
  leftClick(*w, 3);
  const QString made = clockTemplate(3);
  // Comparing with the old text alone would also pass on an empty template, hence the second
  // check.
  EXPECT_NE(made, QStringLiteral("VIEJA-3"));
  EXPECT_FALSE(made.isEmpty());
  EXPECT_EQ(stored()[3], made.toStdString());
  EXPECT_EQ(w->spot(3), Spot::Azul);
}

TEST_P(Enrolment, AnOldTemplateTheClockDidNotGetBackIsToldAsGone) {
  startClock();
  // Finger 5 is on the clock only, not in the table.
  emu->setTemplate(QStringLiteral("7"), 5, QStringLiteral("SOLO-5"));
  const QString writeBack = kind.tft ? QStringLiteral("SSR_SETUSERTMPSTR") : QStringLiteral("SETUSERTMPSTR");
  // In the first two cases the table still has the template, so the person is told to transfer it.
  // Finger 5 is on the clock only, so nothing is left to send and it has to be enrolled again.
  const struct {
    const char* name;
    int finger;
    bool dropLink; // else the clock refuses the write-back
    const char* remedy;
  } cases[] = {{"refused", 3, false, "\"Transferir\" de la ventana de huellas"},
               {"dropped", 3, true, "\"Transferir\" de la ventana de huellas"},
               {"refused, not in the table", 5, false, "hay que enrolar el dedo de nuevo"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left the clock without this template, so it is put back before the
    // next window connects.
    emu->setTemplate(QStringLiteral("7"), 3, QStringLiteral("VIEJA-3"));
    auto w = connected();
    // Finger 5 has no template in the table, and the window goes by the table, so it is enrolled
    // without the question.
    if (c.finger == 3) scripted.dialogs().answerQuestion(true, QStringLiteral("Desea enrolar Nuevamente este dedo"));
    if (c.dropLink) {
      expectBox(c.finger).during([&] {
        emu->dropSessions();
        // Waits until the window's side has noticed the loss. If the box closed earlier, the
        // write-back would be tried on a link still believed to be up.
        EXPECT_TRUE(platform::runUntil([&] { return !w->oClock->connected(); }, 5000));
      });
    } else {
      emu->failCall(writeBack);
      expectBox(c.finger); // closed before the finger was read
    }
    scripted.dialogs().expectInformation(
        QStringLiteral("El dedo %1 de 00000007 ya no esta en el Reloj %2").arg(c.finger + 1).arg(kind.slot),
        QStringLiteral("Aviso "));
    leftClick(*w, c.finger);
    // Shows that all scripted boxes really came, the question included.
    EXPECT_EQ(scripted.dialogs().pending(), 0);
    ASSERT_FALSE(scripted.dialogs().shown().empty());
    const QString told = scripted.dialogs().shown().back().text;
    EXPECT_TRUE(told.contains(QString::fromUtf8(c.remedy))) << told.toStdString();
    EXPECT_EQ(told.contains(QStringLiteral("se perdio la conexion")), c.dropLink) << told.toStdString();
    EXPECT_TRUE(clockTemplate(c.finger).isEmpty());
    EXPECT_EQ(stored()[3], "VIEJA-3"); // what "Transferir" sends back
    EXPECT_FALSE(w->oMensaje->text().contains(QStringLiteral("conserva la anterior")))
        << w->oMensaje->text().toStdString();
    EXPECT_TRUE(w->oMensaje->text().endsWith(QStringLiteral("el Reloj ya no tiene la huella de este dedo")))
        << w->oMensaje->text().toStdString();
    // A refused write-back leaves the connection up; only the dropped link clears the flag and
    // hides the label.
    EXPECT_EQ(w->lconectado, !c.dropLink);
    EXPECT_EQ(w->oLabel1->isHidden(), c.dropLink);
    // Removes the injected refusal so that it cannot reach into the next case.
    emu->clearFaults();
    w->close();
  }
}

TEST_P(Enrolment, OnlyThisFingersOwnEventTellsAPlainClocksTemplateLength) {
  if (kind.tft) GTEST_SKIP() << "a clock of text ids reports no length the window reads";
  startClock();
  auto w = connected();
  // Events of another finger and of another user, then the box closes
  // before the person's own finger was read.
  expectBox(0).during([&] {
    // The first event has the right user but finger 5, the second the right finger but user 8.
    // Accepting either would set the length to 512 and make the window fetch a template that was
    // never made.
    command({QStringLiteral("raise"), QStringLiteral("OnEnrollFinger"), QStringLiteral("7"), QStringLiteral("5"),
             QStringLiteral("0"), QStringLiteral("512")});
    command({QStringLiteral("raise"), QStringLiteral("OnEnrollFinger"), QStringLiteral("8"), QStringLiteral("0"),
             QStringLiteral("0"), QStringLiteral("512")});
    QTest::qWait(50);
  });
  leftClick(*w, 0);
  EXPECT_EQ(w->nlenhuella, 0);
  // Compared with a successful run, the second GETUSERTMPSTR is missing: with no length reported
  // the window does not ask for a template.
  EXPECT_EQ(calls(), (QStringList{"ISTFTMACHINE", "CANCELOPERATION", "GETUSERTMPSTR", "DELETEENROLLDATA", "STARTENROLL",
                                  "REFRESHDATA", "ENABLEDEVICE", "STARTIDENTIFY", "REFRESHDATA"}));
  EXPECT_EQ(stored()[0], "");

  // A finger enrolled before leaves no length for the next one.
  expectBox(0).during(presentFinger(*w));
  leftClick(*w, 0);
  // Makes sure there is a real length to forget; without it the zero expected for finger 1 would
  // prove nothing.
  ASSERT_GT(w->nlenhuella, 150);
  expectBox(1);
  leftClick(*w, 1);
  EXPECT_EQ(w->nlenhuella, 0);
  EXPECT_EQ(stored()[1], "");
  EXPECT_EQ(w->spot(1), Spot::Naranja);
}

TEST_P(Enrolment, AnEnrolledFingerIsEnrolledAgainOnlyAsTheButtonsSay) {
  startClock();
  auto w = connected();
  // The left button asks first; No leaves the finger as it was.
  scripted.dialogs().answerQuestion(false, QStringLiteral("Desea enrolar Nuevamente este dedo"));
  leftClick(*w, 3);
  ASSERT_FALSE(scripted.dialogs().shown().empty());
  EXPECT_EQ(scripted.dialogs().shown().back().title, QStringLiteral("Confirme "));
  EXPECT_EQ(w->spot(3), Spot::Azul);
  EXPECT_TRUE(calls().isEmpty());

  // The right button does nothing on another finger, enrolled or not, nor
  // on finger 1 while it holds no template.
  for (int f : {0, 1, 3, 7}) rightPress(*w, f);
  EXPECT_TRUE(calls().isEmpty());
  EXPECT_EQ(w->spot(1), Spot::Blanco);

  // Once finger 1 is enrolled, the right button enrols it again unasked.
  expectBox(1).during(presentFinger(*w));
  leftClick(*w, 1);
  const QString first = clockTemplate(1);
  ASSERT_FALSE(first.isEmpty());
  // Taken after the first enrolment, so the sum below counts only what the right button brings up.
  const std::size_t shownBefore = scripted.dialogs().shown().size();
  expectBox(1).during(presentFinger(*w));
  rightPress(*w, 1);
  EXPECT_EQ(scripted.dialogs().shown().size(), shownBefore + 1); // the box, no question
  EXPECT_NE(clockTemplate(1), first);
  EXPECT_EQ(stored()[1], clockTemplate(1).toStdString());
  EXPECT_EQ(w->spot(1), Spot::Azul);
}

TEST_P(Enrolment, APersonWithoutATemplateRowCannotBeEnrolled) {
  startClock();
  // This code has no row in hphuella, and a new template would have nowhere to go.
  auto w = open("00000099");
  scripted.dialogs().expectMessage(platform::MessageKind::Warning,
                                   QStringLiteral("No se Puede Registrar No existe usuario "),
                                   QStringLiteral(" Aviso "));
  testsupport::press(w->oHeader1, QStringLiteral("Enrolar"));
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->lconectado);
  // The row is looked for before the clock is contacted, so the window closes without having
  // connected.
  EXPECT_TRUE(calls().isEmpty());
}

TEST_P(Enrolment, WithoutAConnectionNoFingerIsEnrolled) {
  startClock();
  emu->refuseConnections(true);
  auto w = open();
  // The text is the same for both links, but the failure is a warning over the network and plain
  // information over USB.
  scripted.dialogs().expectMessage(kind.slot == 1 ? platform::MessageKind::Warning : platform::MessageKind::Information,
                                   QStringLiteral("Fallo de Conexion "), QStringLiteral("Aviso "));
  testsupport::press(w->oHeader1, QStringLiteral("Enrolar"));
  EXPECT_FALSE(w->lconectado);
  EXPECT_TRUE(w->oLabel1->isHidden());
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Debe Conectar Primero "),
                                   QStringLiteral("Aviso "));
  leftClick(*w, 0);
  // The spot turns orange although nothing was enrolled: it is coloured before the missing
  // connection is found.
  EXPECT_EQ(w->spot(0), Spot::Naranja);
  w->close(); // nothing to free on the clock
}

TEST_P(Enrolment, ATemplateTableHeldElsewhereLeavesTheNewTemplateOnTheClock) {
  startClock();
  auto w = connected();
  // Optional, so that the hold on the table can begin inside the box and be ended by hand before
  // the table is read again.
  std::optional<testsupport::TableHeldElsewhere> other;
  expectBox(0).during([&] {
    // Builds the callback and runs it at once. The finger comes first, so the new template is on
    // the clock before the table is taken away.
    presentFinger (*w)();
    other.emplace(work / "hphuella.dbf");
    EXPECT_TRUE(other->held());
  });
  scripted.dialogs().expectInformation(QStringLiteral("hphuella"), QStringLiteral("Aviso "));
  leftClick(*w, 0);
  // Must come before stored(), which has to open the same table.
  other.reset();
  EXPECT_FALSE(clockTemplate(0).isEmpty());
  EXPECT_EQ(stored()[0], "");
  EXPECT_EQ(w->spot(0), Spot::Naranja);
  // The flag follows the table, not the clock: the template exists on the clock, yet the finger
  // does not count as enrolled.
  EXPECT_FALSE(w->ldedo0);
}

TEST_P(Enrolment, ATemplateTheTableCannotHoldWholeIsToldAndNotStored) {
  startClock();
  auto w = connected();
  // The literal is split because F is a hexadecimal digit: written in one piece, the escape would
  // run on and be read as \x1AF.
  const QString odd = QStringLiteral("CON\x1A"
                                     "FIN");
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea enrolar Nuevamente este dedo"));
  expectBox(7).during([&] {
    presentFinger (*w)();
    // The clock hands over a template with a byte a memo ends at.
    emu->setTemplate(QStringLiteral("7"), 7, odd);
  });
  scripted.dialogs().expectInformation(QStringLiteral("se conserva la anterior"), QStringLiteral("Aviso "));
  leftClick(*w, 7);
  // Storing the text would have cut it at that byte, leaving "CON" in place of a whole template,
  // so the old one stays.
  EXPECT_EQ(stored()[7], "VIEJA-7");
  EXPECT_EQ(clockTemplate(7), odd);
  // Blue because the table still has a template for the finger, even though it now differs from
  // the one on the clock.
  EXPECT_EQ(w->spot(7), Spot::Azul);
}

// Runs each test of the suite once for each kind; a test that suits only one of them has to skip
// itself, as the one on template lengths does.
INSTANTIATE_TEST_SUITE_P(Kinds, Enrolment, ::testing::ValuesIn(kKinds), kindName);

} // namespace
