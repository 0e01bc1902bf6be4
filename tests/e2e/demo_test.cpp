#include "capture/windows/timportarreloji.h"

#include "clocks/connsettings.h"
#include "datastore/schema.h"
#include "emulator.h"
#include "platform/workfolder.h"
#include "road.h"
#include "support/run.h"
#include "support/scoped_env.h"
#include "support/scripted_test.h"
#include "support/tempdir.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;

namespace {

// A demonstration as `scripts/run --demo` starts it, with a stand-in for the
// program that tells the settings the program would have been given and
// runs until its input is closed.
class Demo {
public:
  Demo(const fs::path& base, const fs::path& config) : base_(base) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
      if (name.startsWith(QLatin1String("VELMORA_"))) env.remove(name);
    // Nothing of the user's own settings file.
    env.insert(QStringLiteral("VELMORA_CONFIG"), QString::fromStdString(config.string()));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("bash"),
                   {QStringLiteral(VELMORA_SOURCE_DIR "/scripts/demo"), QStringLiteral(VELMORA_BINARY_DIR),
                    QString::fromStdString(base.string()), QStringLiteral("bash"), QStringLiteral("-c"),
                    QStringLiteral("env | grep '^VELMORA_'; echo \"PWD=$PWD\"; echo DEMO-LISTA; exec cat >/dev/null")});
  }
  ~Demo() {
    if (process_.state() != QProcess::NotRunning) stop();
  }
  Demo(const Demo&) = delete;
  Demo& operator=(const Demo&) = delete;

  // Waits until the program's stand-in runs; false when the demonstration
  // stopped before (output() tells why).
  bool waitReady() {
    const QDeadlineTimer deadline(180'000);
    while (!output_.contains("\nDEMO-LISTA\n")) {
      if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
      process_.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
      output_ += process_.readAll();
    }
    for (const QString& line : QString::fromUtf8(output_).split(u'\n')) {
      const qsizetype eq = line.indexOf(u'=');
      if (line.startsWith(QLatin1String("VELMORA_")) && eq > 0) env_[line.left(eq)] = line.mid(eq + 1);
      if (line.startsWith(QLatin1String("PWD="))) folder_ = line.mid(4);
    }
    return true;
  }

  // Ends the stand-in, and with it the demonstration; its exit code.
  int stop() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(60'000)) process_.kill();
    process_.waitForFinished(10'000);
    output_ += process_.readAll();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }

  std::string output() const { return output_.toStdString(); }
  const std::map<QString, QString>& env() const { return env_; }
  // The folder the program is started in.
  QString folder() const { return folder_; }
  fs::path base() const { return base_; }

  // The address in the clock's own words, once it listens.
  QString clockAddress() const {
    QFile log(QString::fromStdString((base_ / "clockemu.log").string()));
    if (!log.open(QIODevice::ReadOnly)) return {};
    const auto m = QRegularExpression(QStringLiteral("net ([0-9.]+):4370")).match(QString::fromUtf8(log.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
  }

  // The punches the demonstration's clock holds, asked on its control socket.
  int punchesOnClock() const {
    const auto r = testsupport::run({CLOCKEMU_CTL, (base_ / "reloj.ctl").string(), "dump"});
    if (r.exitCode != 0) return -1;
    return static_cast<int>(
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object().value(QStringLiteral("log")).toArray().size());
  }

private:
  fs::path base_;
  QProcess process_;
  QByteArray output_;
  std::map<QString, QString> env_;
  QString folder_;
};

class Demos : public testsupport::ScriptedTest {
protected:
  void SetUp() override { datastore::registerStandardIndexes(); }

  // "Importar" with the clock's log erased, then "Procesar", in the
  // demonstration's working folder and settings; the rows the clock gave.
  std::size_t download(const Demo& demo) {
    ScopedCurrentFolder keep;
    ScopedEnv env;
    for (const auto& [name, value] : demo.env()) env.set(name.toLatin1().constData(), value.toUtf8());
    EXPECT_TRUE(QDir::setCurrent(demo.folder()));
    platform::takeWorkingFolder(demo.folder());
    capture::Timportarreloji w;
    w.setClockTimeouts(5000, 5000);
    w.oBorrar->setChecked(true);
    road::press(w.oHeader1, "Importar");
    const std::size_t rows = w.oRegistro->rows().size();
    scripted.dialogs().expectInformation(QStringLiteral("Se han generado las Marcas de Asistencia"));
    road::press(w.oHeader1, "Procesar");
    EXPECT_TRUE(w.lprocesado);
    return rows;
  }
};

TEST_F(Demos, TwoAtOnceEachDownloadTheirOwnClockAndNeverSomeoneElses) {
  const testsupport::TempDir dir;
  // Someone else's clock where a demonstration looks first, or as near as
  // it can be had.
  clockemu::Emulator::Options o;
  o.address = QStringLiteral("127.0.0.1");
  o.nextAddresses = 250;
  o.state.log.push_back({QStringLiteral("777"), 1, 0, QStringLiteral("2011-12-05 08:00:00"), 0});
  clockemu::Emulator foreign(o);

  Demo a(dir / "a", dir / "a.ini");
  Demo b(dir / "b", dir / "b.ini");
  ASSERT_TRUE(a.waitReady()) << a.output();
  ASSERT_TRUE(b.waitReady()) << b.output();

  const QString addressA = a.clockAddress();
  const QString addressB = b.clockAddress();
  ASSERT_FALSE(addressA.isEmpty()) << a.output();
  ASSERT_FALSE(addressB.isEmpty()) << b.output();
  EXPECT_NE(addressA, addressB);
  EXPECT_NE(addressA, foreign.address());
  EXPECT_NE(addressB, foreign.address());
  for (const Demo* d : {&a, &b}) {
    const clocks::SlotRecord slot = clocks::readSlotRecord(d->folder().toStdString(), 1);
    EXPECT_TRUE(slot.network());
    EXPECT_EQ(QString::fromStdString(slot.trimmedAddress()), d->clockAddress()) << "slot 1 names the demo's clock";
  }

  const int onA = a.punchesOnClock();
  const int onB = b.punchesOnClock();
  ASSERT_GT(onA, 0);
  ASSERT_GT(onB, 0);
  EXPECT_EQ(download(a), static_cast<std::size_t>(onA));
  EXPECT_EQ(a.punchesOnClock(), 0) << "A's download emptied A's clock";
  EXPECT_EQ(b.punchesOnClock(), onB) << "and left B's alone";
  EXPECT_EQ(download(b), static_cast<std::size_t>(onB));
  EXPECT_EQ(b.punchesOnClock(), 0);

  EXPECT_EQ(a.stop(), 0) << a.output();
  EXPECT_EQ(b.stop(), 0) << b.output();
  EXPECT_EQ(foreign.state().log.size(), 1u);
  EXPECT_TRUE(foreign.state().calls.empty()) << "no demonstration spoke to someone else's clock";
}

// A clock that cannot start stops the demonstration before the program
// starts. Here its sockets cannot be made: their paths are longer than a
// local socket's name may be.
TEST_F(Demos, StopsWithAClearMessageWhenItsClockCannotStart) {
  const testsupport::TempDir dir;
  Demo demo(dir / std::string(110, 'd'), dir / "demo.ini");
  EXPECT_FALSE(demo.waitReady()) << demo.output();
  EXPECT_EQ(demo.stop(), 1);
  EXPECT_NE(demo.output().find("La demostración se detiene: el reloj emulado no arrancó"), std::string::npos)
      << demo.output();
  EXPECT_NE(demo.output().find("clockemu: "), std::string::npos) << "the clock's own reason follows";
  EXPECT_EQ(demo.output().find("DEMO-LISTA"), std::string::npos);
}

} // namespace
