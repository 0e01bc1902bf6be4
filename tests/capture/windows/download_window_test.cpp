/*
 * Runs the clock download window against emulated clocks, from the log on the clock to the punches
 * in asiste.dbf. Importar reads a clock's log into the grid, writes those rows to a copy file in
 * the work folder and, with oBorrar ticked, clears the log if the read, the copy and the counts
 * allow it; Procesar then stores the grid's rows. The tests start an emulator, give it a log or a
 * fault, and press header buttons by caption. A dialog has to be queued in the scripted platform
 * before the press that raises it. Rows stay in the grid from one Importar to the next, so later
 * steps of a test build on earlier ones.
 */
#include "capture/windows/timportarreloji.h"

#include "capture/download.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/clock_env.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using clocktest::address;

// Shared ground for the download tests: a work folder with two configured clocks and two persons,
// plus readers for what the window leaves behind, namely stored punches and copy files.
class DownloadWindow : public testsupport::ScriptedTest {
protected:
  // Must stay above work, whose initializer reads world.work; members are built in the order they
  // are declared.
  clocktest::ClockEnv world;
  fs::path work = world.work;

  // Prepares the tables before a test builds its window. Both are opened exclusively here, so the
  // handles have to be gone by then: the inner braces end the first one, and the end of SetUp the
  // second.
  void SetUp() override {
    world.registerBuiltComponent();
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
    {
      dbf::Table s = dbf::Table::open(work / "user020.dat", dbf::exclusive());
      s.go(1); // slot 1: over the network
      s.setText("I5", "e");
      s.setText("I6", address(0).toStdString());
      s.go(2); // slot 2: USB, control punches
      s.setLogical("I16", true);
    }
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    // Person 7 is active and person 8 is not, so punches of 8 can be read from a clock but must
    // not reach asiste.dbf.
    for (const auto& [code, active] : std::vector<std::pair<const char*, const char*>>{{"00000007", "S"}, {"00000008", "N"}}) {
      p.append();
      p.setText("CODPERSON", code);
      p.setText("NOMPERSON", std::string("PERSONA ") + code);
      p.setText("ACTIVO", active);
    }
  }

  // Builds a clock whose machine number matches its slot in user020.dat. Machine 1 gets the
  // network address written to slot 1; another number gets an empty address and is reached through
  // the usb folder. The caller owns the emulator and has to keep it alive while the window talks
  // to it.
  std::unique_ptr<clockemu::Emulator> clock(int machine, const std::vector<std::pair<QString, QString>>& log) {
    clockemu::Emulator::Options o;
    o.address = machine == 1 ? address(0) : QString();
    o.usbFolder = clocktest::qs(world.dir / "usb");
    o.machine = machine;
    o.tft = true;
    for (const auto& [id, time] : log) o.state.log.push_back({id, 1, 0, time, 0});
    return std::make_unique<clockemu::Emulator>(o);
  }

  // Reads the stored punches back in table order, one string for each. The clock number and
  // TIPOMARCA are joined without a space: "1 " is clock 1 with a blank type, "2M" is clock 2 with
  // its control mark.
  std::vector<std::string> punches() const {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared());
    std::vector<std::string> out;
    for (t.goTop(); !t.eof(); t.skip())
      out.push_back(t.text("CODPERSONA") + " " + t.date("FECHA").dtos() + " " + t.text("HORA") + " " + t.text("EQUIPO") +
                    t.text("TIPOMARCA"));
    return out;
  }

  // Finds copies by name: "bak" must begin at the second character, after the clock's number.
  // Directory order is unspecified, so a test that wants one clock's copy has to look at the first
  // character.
  std::vector<fs::path> copies() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(work))
      if (e.path().filename().string().find("bak") == 1) out.push_back(e.path());
    return out;
  }

  static void press(capture::Timportarreloji& w, const char* caption) {
    testsupport::press(w.oHeader1, QString::fromLatin1(caption));
  }
};

// Follows one window through two clocks and two runs of Procesar. The grid goes from five rows to
// six, while the stored punches end at three.
TEST_F(DownloadWindow, ReadsCopiesClearsAndStoresOverTheNetworkAndUsb) {
  // Two punches of the active person, then one each of the inactive person, of an unregistered id
  // and of an id too long for an eight-digit code. The last three are read and copied but not
  // stored.
  auto net = clock(1, {{"7", "2026-12-01 08:00:00"}, {"7", "2026-12-01 17:00:00"}, {"8", "2026-12-01 08:00:00"},
                       {"99", "2026-12-01 08:00:00"}, {"123456789", "2026-12-01 08:00:00"}});
  auto usb = clock(2, {{"7", "2026-12-02 08:00:00"}});
  capture::Timportarreloji w;
  w.setClockTimeouts(3000, 3000);
  // Where the work is at each move of the bar: the grid's current row and
  // the bar's value.
  std::vector<std::pair<int, int>> steps;
  // valueChanged fires on a change of value, so setting the bar to what it already shows adds no
  // step.
  QObject::connect(w.oProgBar, &QProgressBar::valueChanged, w.oProgBar,
                   [&](int value) { steps.emplace_back(w.oRegistro->currentIndex().row(), value); });
  // Expected steps for count rows: the zero-based row with a whole percentage, rounded down. Five
  // rows give (0,20), (1,40) up to (4,100); six give 16, 33, 50, 66, 83 and 100.
  const auto rowByRow = [](int count) {
    std::vector<std::pair<int, int>> out;
    for (int row = 1; row <= count; ++row) out.emplace_back(row - 1, row * 100 / count);
    return out;
  };
  w.oBorrar->setChecked(true);
  press(w, "Importar");
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Importacion finalizada"));
  EXPECT_EQ(w.oRegistro->rows().size(), 5u);
  EXPECT_EQ(steps, rowByRow(5)); // the copy, row by row
  EXPECT_TRUE(net->state().log.empty()); // read, copied, then cleared
  ASSERT_EQ(copies().size(), 1u);
  // Opened as binary so that the line endings and the closing byte are compared as they stand on
  // disk.
  std::ifstream in(copies()[0], std::ios::binary);
  const std::string copy{std::istreambuf_iterator<char>(in), {}};
  // Id 99 is padded to eight digits, and a person who is not registered still gets a line, with
  // this text in place of the name.
  EXPECT_NE(copy.find(" 00000099  2026-12-01 08:00:00No Identificado\r\n"), std::string::npos);
  EXPECT_EQ(copy.back(), '\x1A');

  // Moves to the USB clock of slot 2. oBorrar is still ticked, so this log is cleared too.
  w.oReloj[1]->setChecked(true);
  steps.clear();
  press(w, "Importar");
  EXPECT_EQ(w.oRegistro->rows().size(), 6u);
  EXPECT_TRUE(usb->state().log.empty());
  // The copy holds this clock's row alone: the bar starts again and moves
  // once, on the grid's last row.
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front().second, 0);
  // Skips the return to 0 checked above. The ASSERT before it matters, since begin() + 1 on an
  // empty vector is undefined.
  const std::vector<std::pair<int, int>> copied(steps.begin() + 1, steps.end());
  EXPECT_EQ(copied, (std::vector<std::pair<int, int>>{{5, 100}}));
  ASSERT_EQ(copies().size(), 2u);
  for (const fs::path& c : copies()) {
    if (c.filename().string()[0] != '2') continue;
    std::ifstream second(c, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(second), {}};
    // 31 characters: a space, 8 of code, 2 spaces, 19 of date and time, and the first letter of
    // the name PERSONA.
    EXPECT_EQ(text.substr(0, 31), " 00000007  2026-12-02 08:00:00P");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  }

  scripted.dialogs().expectInformation(QStringLiteral("Se han generado las Marcas de Asistencia"),
                                       QStringLiteral("Proceso Completado"));
  steps.clear();
  press(w, "Procesar");
  EXPECT_TRUE(w.lprocesado);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front().second, 0); // the bar starts again
  const std::vector<std::pair<int, int>> stored(steps.begin() + 1, steps.end());
  EXPECT_EQ(stored, rowByRow(6));
  // Three of the six grid rows are stored. The punch from the USB clock carries M because slot 2
  // is set up for control punches.
  EXPECT_EQ(punches(), (std::vector<std::string>{"00000007 20261201 08:00:00 1 ", "00000007 20261201 17:00:00 1 ",
                                                 "00000007 20261202 08:00:00 2M"}));
  // Again: the grid still holds them all, and nothing is new.
  scripted.dialogs().expectInformation(QStringLiteral("Se han generado"));
  press(w, "Procesar");
  EXPECT_EQ(punches().size(), 3u);
}

// Takes one clock through a series of faults and follows its log size: 3 while clearing is
// refused, 1 after a clear that a new punch survives, 2 when the clock cannot be blocked, and 0 at
// the end. The order matters, as each count depends on the rounds before it.
TEST_F(DownloadWindow, TheLogStaysOnTheClockUnlessItIsSafe) {
  auto net = clock(1, {{"7", "2026-12-01 08:00:00"}, {"7", "2026-12-01 12:00:00"}, {"7", "2026-12-01 13:00:00"}});
  capture::Timportarreloji w;
  w.setClockTimeouts(3000, 3000);
  w.oBorrar->setChecked(true);

  // An incomplete read stops the work early: no copy is written and the clear is not tried.
  net->dropAfterRecords(1); // the link drops in the middle of the read
  scripted.dialogs().expectInformation(QStringLiteral("No se borraron las marcaciones del reloj 1"), QStringLiteral("Aviso "));
  press(w, "Importar");
  EXPECT_EQ(net->state().log.size(), 3u);
  EXPECT_TRUE(copies().empty());

  net->clearFaults();
  // Here the read and the copy succeed and the clock refuses the clear itself, so the user is told
  // and the log keeps its 3 punches.
  net->failCall(QStringLiteral("CLEARGLOG"));
  scripted.dialogs().expectInformation(QStringLiteral("no borro sus marcaciones"), QStringLiteral("Aviso "));
  press(w, "Importar");
  EXPECT_EQ(net->state().log.size(), 3u);
  EXPECT_EQ(copies().size(), 1u); // the copy is there, and kept

  net->clearFaults();
  // Three punches were read, but without the clock's own count nothing confirms that this was the
  // whole log, so it is not cleared.
  net->failCall(QStringLiteral("GETDEVICESTATUS")); // the log count cannot be had
  scripted.dialogs().expectInformation(QStringLiteral("se leyeron 3"), QStringLiteral("Aviso "));
  press(w, "Importar");
  EXPECT_EQ(net->state().log.size(), 3u);
  // The clock is disabled for the read and has to be enabled again even when the clear is given
  // up.
  EXPECT_TRUE(net->enabled());

  // A punch made while the log is read waits on the disabled clock and
  // survives the clear.
  net->clearFaults();
  // Added once the log has been read, so the three older punches are cleared and this one is left.
  net->injectAfter(QStringLiteral("READALLGLOGDATA"), {QStringLiteral("7"), 1, 0, QStringLiteral("2026-12-01 18:00:00"), 0});
  press(w, "Importar");
  ASSERT_EQ(net->state().log.size(), 1u);
  EXPECT_EQ(net->state().log[0].time, QStringLiteral("2026-12-01 18:00:00"));

  // A clock that would not freeze may take a punch while it is read: its
  // log is not cleared, whatever the counts say.
  net->clearFaults();
  net->failCall(QStringLiteral("ENABLEDEVICE"));
  net->injectAfter(QStringLiteral("READALLGLOGDATA"), {QStringLiteral("7"), 1, 0, QStringLiteral("2026-12-01 19:00:00"), 0});
  scripted.dialogs().expectInformation(QStringLiteral("no se pudo bloquear"), QStringLiteral("Aviso "));
  press(w, "Importar");
  // The 18:00 punch left by the last round plus the 19:00 one.
  EXPECT_EQ(net->state().log.size(), 2u);
  EXPECT_TRUE(net->enabled());

  // A clear whose answer comes too late was carried out all the same: the
  // count asked again says so, and no notice claims otherwise.
  net->clearFaults();
  // The second timeout, 500 ms, is shorter than the 900 ms delay below, so the window stops
  // waiting before the clear is answered.
  w.setClockTimeouts(3000, 500);
  net->delayCall(QStringLiteral("CLEARGLOG"), 900);
  press(w, "Importar");
  EXPECT_TRUE(net->state().log.empty());
  EXPECT_TRUE(w.oStatusBar1->currentMessage().contains(QStringLiteral("quedo vacio"))) << w.oStatusBar1->currentMessage().toStdString();
  net->clearFaults();
  w.setClockTimeouts(3000, 3000);

  // Leaving without storing what was read asks first.
  w.show();
  scripted.dialogs().answerQuestion(false, QStringLiteral("No se han Procesado las Registros del Reloj "));
  press(w, "Salir");
  EXPECT_TRUE(w.isVisible());
  scripted.dialogs().answerQuestion(true);
  press(w, "Salir");
  EXPECT_FALSE(w.isVisible());
}

// Checks that a partial read is reported twice, first by Importar and then by Procesar, and that
// Procesar gives no success notice until a whole read has been made.
TEST_F(DownloadWindow, AReadThatMissedPartOfTheLogIsToldAndProcesarClaimsNoSuccess) {
  auto net = clock(1, {{"7", "2026-12-01 08:00:00"}, {"7", "2026-12-01 12:00:00"}, {"7", "2026-12-01 13:00:00"}});
  capture::Timportarreloji w;
  w.setClockTimeouts(3000, 3000);
  const struct {
    const char* name;
    std::function<void()> fault;
    const char* why;
  } cases[] = {
      {"link dropped", [&] { net->dropAfterRecords(1); }, "se perdio la conexion con el reloj"},
      {"read refused", [&] { net->failCall(QStringLiteral("READALLGLOGDATA")); }, "el reloj no entrego su registro"}};
  // Both faults run in the same window, one after the other. The fault is removed at the end of a
  // round so that the next one meets only its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault();
    scripted.dialogs().expectInformation(
        QStringLiteral("No se leyeron todas las marcaciones del reloj 1: %1").arg(QString::fromLatin1(c.why)),
        QStringLiteral("Aviso "));
    press(w, "Importar");
    EXPECT_EQ(net->state().log.size(), 3u);
    scripted.dialogs().expectInformation(QStringLiteral("la ultima lectura del reloj 1 no se completo"),
                                         QStringLiteral("Aviso "));
    press(w, "Procesar");
    // Nothing left in the queue means that both notices of this round really appeared.
    EXPECT_EQ(scripted.dialogs().pending(), 0);
    EXPECT_TRUE(w.lprocesado);
    net->clearFaults();
  }
  // Looks through the dialogs shown so far, so it has to come before the successful run below,
  // which does show this title.
  for (const auto& shownBox : scripted.dialogs().shown())
    EXPECT_NE(shownBox.title, QStringLiteral("Proceso Completado")) << shownBox.text.toStdString();

  // A whole read stores and says so again.
  press(w, "Importar");
  scripted.dialogs().expectInformation(QStringLiteral("Se han generado las Marcas de Asistencia"),
                                       QStringLiteral("Proceso Completado"));
  press(w, "Procesar");
  // Three in total, whatever the broken rounds had already stored: a punch read again is not
  // stored twice.
  EXPECT_EQ(punches().size(), 3u);

  // A count lost with the link is not told as a count of -1.
  w.oBorrar->setChecked(true);
  // The read is complete and the link goes when the count is asked for, so the notice gives the
  // lost connection as the reason and the 3 punches read.
  net->dropAtCall(QStringLiteral("GETDEVICESTATUS"));
  scripted.dialogs().expectInformation(
      QStringLiteral("No se borraron las marcaciones del reloj 1: se perdio la conexion con el reloj (se leyeron 3)"),
      QStringLiteral("Aviso "));
  press(w, "Importar");
  EXPECT_FALSE(scripted.dialogs().shown().back().text.contains(QStringLiteral("-1")));
  EXPECT_EQ(net->state().log.size(), 3u);
}

TEST_F(DownloadWindow, ACopyThatCannotBeWrittenIsAWarningAndTheLogStaysOnTheClock) {
  auto net = clock(1, {{"7", "2026-12-01 08:00:00"}, {"7", "2026-12-01 17:00:00"}});
  // The copy's name is built from the date, hour and minute. Fixing the clock at 18:05 lets the
  // test work out the same path beforehand and block it.
  scripted.clock().set(QDateTime(QDate(2026, 12, 1), QTime(18, 5)));
  // A dangling link where the copy goes: the copy is made only as a new
  // file, so it cannot be made there, not even by the superuser.
  const fs::path place = capture::copyPath(work, 1, *dbf::Date::fromYmd(2026, 12, 1), 18, 5);
  fs::create_symlink(work / "ninguna" / "copia.dat", place);
  capture::Timportarreloji w;
  w.setClockTimeouts(3000, 3000);
  w.oBorrar->setChecked(true);
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("No se pudo Guardar la Copia "),
                                   QStringLiteral("Precaucion "));
  press(w, "Importar");
  EXPECT_EQ(net->state().log.size(), 2u);
  // is_symlink looks at the link itself and exists follows it: the link was left in place and
  // nothing was created at its target.
  EXPECT_TRUE(fs::is_symlink(place));
  EXPECT_FALSE(fs::exists(place));
  // The emulator learns of the disconnection through the event loop, so this waits up to 5 seconds
  // for the session to go.
  EXPECT_TRUE(platform::runUntil([&] { return net->sessions().empty(); }, 5000)); // disconnected all the same

  // The rows read stay and can be stored.
  EXPECT_EQ(w.oRegistro->rows().size(), 2u);
  scripted.dialogs().expectInformation(QStringLiteral("Se han generado las Marcas de Asistencia"),
                                       QStringLiteral("Proceso Completado"));
  press(w, "Procesar");
  EXPECT_EQ(punches(), (std::vector<std::string>{"00000007 20261201 08:00:00 1 ", "00000007 20261201 17:00:00 1 "}));
}

// No emulator is started, so nothing answers at the address of slot 1. The short timeouts keep the
// wait brief, and the import still runs to its closing label with an empty grid.
TEST_F(DownloadWindow, AClockThatDoesNotAnswerIsReported) {
  capture::Timportarreloji w;
  w.setClockTimeouts(500, 500);
  scripted.dialogs().expectInformation(QStringLiteral("Fallo de Conexion de Equipo          1"), QStringLiteral("Aviso "));
  press(w, "Importar");
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Importacion finalizada"));
  EXPECT_TRUE(w.oRegistro->rows().empty());

  // The header bar shows its caption beside its buttons.
  w.show();
  const auto labels = w.oHeader1->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->text(), QStringLiteral("Trasladar"));
  EXPECT_TRUE(labels[0]->isVisible());
  for (int item = 0; item < w.oHeader1->count(); ++item)
    EXPECT_FALSE(labels[0]->geometry().intersects(w.oHeader1->button(item)->geometry()));
}

} // namespace
