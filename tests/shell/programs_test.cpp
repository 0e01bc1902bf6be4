// The built programs, started as a person or a launcher starts them.

#include "platform/instance.h"
#include "platform/settings.h"
#include "shell/operators.h"
#include "shell/windows/firstpassword.h"
#include "support/tempdir.h"

#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Starts the built programs as child processes and judges them by their exit code, their output
// and the files they leave behind. A test takes env() from the fixture, adds the variables of its
// own case, hands it to run() and reads the Ran that comes back; the test of a window that stays
// open drives QProcess itself. The settings file, the locks and the work folders all lie under
// dir_, and key() reads the settings file the child was pointed at, so a test can open what the
// child wrote. The last test starts no program and checks the password notice in its own process.
QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// The defaults stand for a program that never started or was stopped at the limit. A crash gives
// finished true with exitCode -1, so tests look at finished first and the code after it.
struct Ran {
  bool finished = false;
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs a program with a clean environment of settings; a program that does
// not end within the limit is stopped, and counts as not finished.
Ran run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, args);
  Ran r;
  if (!process.waitForStarted()) return r;
  // One minute, in milliseconds. QProcess gathers both output channels while it waits, so they can
  // be read once the program has ended.
  r.finished = process.waitForFinished(60000);
  if (!r.finished) {
    process.kill();
    process.waitForFinished();
    return r;
  }
  // After a crash exitCode() holds nothing valid; -1 makes a comparison with 0 fail.
  r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  r.out = QString::fromUtf8(process.readAllStandardOutput());
  r.err = QString::fromUtf8(process.readAllStandardError());
  return r;
}

class ProgramTest : public ::testing::Test {
protected:
  QProcessEnvironment env() const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The rest of the system environment is kept, but a value set in the shell that runs the tests
    // must not reach the child. A test that needs one of these inserts it into its own copy.
    for (const char* name : {"VELMORA_CIPHER_KEY", "VELMORA_ADMIN_PASSWORD", "VELMORA_WORK_FOLDER"})
      e.remove(QString::fromLatin1(name));
    e.insert("VELMORA_CONFIG", q(dir_ / "velmoralite.ini"));
    e.insert("VELMORA_LOCK_FOLDER", q(dir_ / "locks"));
    e.insert("QT_QPA_PLATFORM", "offscreen");
    return e;
  }

  // Opens the settings afresh at each call; the tests ask for it after the program has run on the
  // same file.
  std::string key() const { return platform::Settings(q(dir_ / "velmoralite.ini")).cipherKey().toStdString(); }

  testsupport::TempDir dir_;
};

// Binary, so that two readings compare byte for byte; a file that cannot be opened gives an empty
// string.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(ProgramTest, ASecondStartEndsAtOnceAndSilently) {
  // The running program holds the lock named after its title.
  platform::SingleInstance running(q(dir_ / "locks"), "velmoralite");
  // The lock must be held before the child starts, and `running` keeps it until the test ends.
  ASSERT_TRUE(running.tryAcquire()) << running.problem().toStdString();
  const fs::path work = dir_ / "trabajo";
  fs::create_directory(work);
  QProcessEnvironment e = env();
  e.insert("VELMORA_WORK_FOLDER", q(work));

  const Ran second = run(VELMORALITE_PROGRAM, {}, e);
  ASSERT_TRUE(second.finished) << "the second start went on instead of ending";
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_TRUE(second.out.isEmpty()) << second.out.toStdString();
  EXPECT_TRUE(second.err.isEmpty()) << second.err.toStdString();
  EXPECT_TRUE(fs::is_empty(work)) << "nothing was opened or written";
  EXPECT_TRUE(running.held()) << "the running program is left alone";
}

TEST_F(ProgramTest, PreparingAFolderWithAGivenPasswordShowsNoPassword) {
  // Neither level exists yet, so the program has to make the parent folder too.
  const fs::path work = dir_ / "datos/trabajo";
  QProcessEnvironment e = env();
  e.insert("VELMORA_ADMIN_PASSWORD", "Secreta-9");

  const Ran prepared = run(VELMORALITE_PREPARE, {q(work)}, e);
  ASSERT_TRUE(prepared.finished);
  ASSERT_EQ(prepared.exitCode, 0) << prepared.err.toStdString();
  EXPECT_FALSE(prepared.out.contains("Secreta-9"));

  shell::Operators operators(work, key());
  const auto list = operators.list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front().code, "ADMIN");
  EXPECT_EQ(list.front().type, 'A');
  EXPECT_TRUE(operators.checkPassword("ADMIN", "Secreta-9"));
  EXPECT_FALSE(operators.checkPassword("ADMIN", "otra"));
  // Slots 1 to 5 must be readable and 6 must not, which pins both ends of the range.
  for (int slot = 1; slot <= 5; ++slot) EXPECT_TRUE(shell::readClockSlot(work, slot)) << slot;
  EXPECT_FALSE(shell::readClockSlot(work, 6));
  // Every data table is there, empty, with its indexes.
  for (const char* file : {"asiste.dbf", "personal.dbf", "horario.dbf", "bpmodal.dbf", "icodpers.ntx", "iasiscod.ntx"})
    EXPECT_TRUE(fs::exists(work / file)) << file;
  // The picture for a person without a photo, a JPEG of our own.
  QImageReader logo(q(work / "imagen" / "logito.jpg"));
  // The format is told without decoding the picture; read() decodes it and gives a null image if
  // that fails.
  EXPECT_EQ(logo.format(), "jpeg");
  EXPECT_FALSE(logo.read().isNull());
}

TEST_F(ProgramTest, WithoutAGivenPasswordARandomOneIsShownOnceAndTheFolderKept) {
  const fs::path work = dir_ / "trabajo";
  const Ran first = run(VELMORALITE_PREPARE, {q(work)}, env());
  ASSERT_TRUE(first.finished);
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  // The capture runs to the first white space: "Contraseña: Ab3$" followed by a line end gives
  // "Ab3$".
  const auto match = QRegularExpression(QString::fromUtf8("Contraseña: (\\S+)")).match(first.out);
  ASSERT_TRUE(match.hasMatch()) << first.out.toStdString();
  const std::string password = match.captured(1).toStdString();
  EXPECT_GE(password.size(), 8u);
  EXPECT_TRUE(shell::Operators(work, key()).checkPassword("ADMIN", password));

  // Taken before the second run, which must leave both files the same to the byte.
  const std::string operatorsBefore = contents(work / "voperado.dbf");
  const std::string clocksBefore = contents(work / "user020.dat");
  // A picture the office put in its place stays.
  { std::ofstream(work / "imagen" / "logito.jpg", std::ios::trunc) << "nuestro logo"; }
  const Ran again = run(VELMORALITE_PREPARE, {q(work)}, env());
  ASSERT_TRUE(again.finished);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_TRUE(again.out.isEmpty()) << "the password is shown once: " << again.out.toStdString();
  EXPECT_EQ(contents(work / "voperado.dbf"), operatorsBefore);
  EXPECT_EQ(contents(work / "user020.dat"), clocksBefore);
  EXPECT_EQ(contents(work / "imagen" / "logito.jpg"), "nuestro logo");

  // Another folder gets another password.
  const Ran other = run(VELMORALITE_PREPARE, {q(dir_ / "otro")}, env());
  ASSERT_TRUE(other.finished);
  EXPECT_FALSE(other.out.contains(QString::fromStdString(password)));
}

TEST_F(ProgramTest, StartedFromTheDesktopThePasswordAlsoWaitsInAWindowOfItsOwn) {
  // Without a screen there is no window to wait on: printed, and done.
  QProcessEnvironment headless = env();
  // env() itself sets QT_QPA_PLATFORM, so it has to be taken out again here.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) headless.remove(QString::fromLatin1(name));
  const Ran printed = run(VELMORALITE_PREPARE, {QStringLiteral("--ventana"), q(dir_ / "sin-pantalla")}, headless);
  ASSERT_TRUE(printed.finished);
  EXPECT_EQ(printed.exitCode, 0) << printed.err.toStdString();
  EXPECT_TRUE(printed.out.contains(QString::fromUtf8("Contraseña: "))) << printed.out.toStdString();

  // With one, the folder is ready and the password printed, and the program
  // waits for the person to close the window that shows it.
  QProcess process;
  // run() does not fit here: it waits for the end, and nobody closes this window.
  process.setProcessEnvironment(env());
  process.start(VELMORALITE_PREPARE, {QStringLiteral("--ventana"), q(dir_ / "escritorio")});
  ASSERT_TRUE(process.waitForStarted());
  QString out;
  // Output may come in pieces, so they are joined until the closing phrase is there. The 20
  // seconds count for each wait, not for the whole loop, which also stops when a wait fails.
  while (!out.contains(QString::fromUtf8("no se volverá a mostrar")) && process.waitForReadyRead(20000))
    out += QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QString::fromUtf8("Contraseña: "))) << out.toStdString();
  EXPECT_FALSE(process.waitForFinished(1500)) << "ended without waiting on its window";
  EXPECT_TRUE(fs::exists(dir_ / "escritorio" / "asiste.dbf"));
  process.kill();
  process.waitForFinished();
}

TEST(FirstPasswordNotice, ShowsWhatWasSaidAsPlainTextThePersonCanCopy) {
  // The tags are part of the password here: shown as rich text they would vanish, and the person
  // would copy "Ab3$" instead of "<b>Ab3$</b>". The line end at the close is what trimmed() takes
  // off below.
  const QString said =
      QString::fromUtf8("Carpeta de trabajo preparada: /tmp/x\nOperador: ADMIN   Contraseña: <b>Ab3$</b>\n");
  const auto box = shell::firstPasswordNotice(said);
  EXPECT_EQ(box->text(), said.trimmed());
  EXPECT_EQ(box->textFormat(), Qt::PlainText); // a password is never read as markup
  EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("velmoralite"));
}

} // namespace
