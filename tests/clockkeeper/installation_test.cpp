/*
 * Checks a built driver folder with manifest::check, which gives no value for a whole folder and
 * otherwise a text that names the trouble. The tests that spoil or rename parts first copy the
 * build's folder into a temporary directory, so the built files stay as they were for the next
 * test. A separate test takes the component registry, kept in an ini file, through one sequence of
 * record, lookup and remove in which the later steps rely on what the earlier ones left.
 */
#include "clockkeeper/manifest.h"
#include "clockkeeper/registry.h"

#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
namespace manifest = clockkeeper::manifest;
namespace registry = clockkeeper::registry;

namespace {

QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

// A copy of the installation the build made.
fs::path copyInstallation(const testsupport::TempDir& dir) {
  const fs::path to = dir / "System32";
  fs::create_directories(to);
  // copy_file throws when a part cannot be copied, so a test does not go on with a folder that was
  // incomplete from the start.
  for (const QString& name : manifest::partNames())
    fs::copy_file(fs::path(CLOCKKEEPER_DRIVER_DIR) / name.toStdString(), to / name.toStdString());
  return to;
}

} // namespace

TEST(ClockInstallation, TheBuiltInstallationIsWholeAndListsTheNineFiles) {
  EXPECT_EQ(manifest::check(QStringLiteral(CLOCKKEEPER_DRIVER_DIR)), std::nullopt);
  EXPECT_EQ(manifest::partNames().size(), 9);
  QFile f(QStringLiteral(CLOCKKEEPER_DRIVER_DIR "/clocksdk.dll"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  for (const QString& name : manifest::partNames())
    if (name != QLatin1String("clocksdk.dll")) {
      // The space after the name ends the match at the whole name, so a longer name with the same
      // beginning does not count. clocksdk.dll is skipped because it is the list being searched.
      EXPECT_TRUE(text.contains(QStringLiteral("part ") + name + u' ')) << name.toStdString();
    }
}

TEST(ClockInstallation, AMissingDamagedOrForeignPartIsNamed) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    const char* says;
  };
  const Case cases[] = {
      {"missing link", [](const fs::path& d) { fs::remove(d / "usbcomm.dll"); }, "falta usbcomm.dll"},
      {"missing manifest", [](const fs::path& d) { fs::remove(d / "clocksdk.dll"); }, "falta clocksdk.dll"},
      {"damaged data part",
       [](const fs::path& d) {
         QFile f(qs(d / "plce.dll"));
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         const QByteArray bytes = f.readAll();
         // Reading left the position at the end. Going back to the start makes the write replace
         // the bytes and keep the size, so the contents alone give the damage away.
         f.seek(0);
         f.write(QByteArray(bytes.size(), 'x'));
       },
       "no es el de esta instalacion"},
      {"other component version",
       [](const fs::path& d) {
         QFile f(qs(d / "clocksdk.dll"));
         ASSERT_TRUE(f.open(QIODevice::ReadOnly));
         // If the text were not in the file, nothing would change and the case would fail below
         // for want of a problem.
         QByteArray text = f.readAll().replace("interface 1", "interface 7");
         f.close();
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         f.write(text);
       },
       "otra version"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    const fs::path folder = copyInstallation(dir);
    c.spoil(folder);
    const auto problem = manifest::check(qs(folder));
    ASSERT_TRUE(problem) << c.what;
    EXPECT_TRUE(problem->contains(QLatin1String(c.says))) << c.what << ": " << problem->toStdString();
  }
}

TEST(ClockInstallation, PartsAreFoundWithoutRegardToCase) {
  testsupport::TempDir dir;
  const fs::path folder = copyInstallation(dir);
  fs::rename(folder / "clockkeeper.dll", folder / "Clockkeeper.DLL");
  fs::rename(folder / "clocksdk.dll", folder / "CLOCKSDK.dll");
  EXPECT_EQ(manifest::check(qs(folder)), std::nullopt);
}

TEST(ComponentRegistry, RecordsLooksUpWithoutRegardToCaseReplacesAndRemoves) {
  testsupport::TempDir dir;
  const QString file = qs(dir / "config" / "componentes.ini");
  EXPECT_EQ(registry::lookup(file, QStringLiteral("clockkeeper.Clock.1")), std::nullopt); // no file yet
  QString why;
  // The test does not create the config folder, so the first record has to succeed without it.
  ASSERT_TRUE(registry::record(file, QStringLiteral("clockkeeper.Clock.1"), QStringLiteral("/a/clockkeeper.dll"), &why))
      << why.toStdString();
  ASSERT_TRUE(registry::record(file, QStringLiteral("otro.Control.2"), QStringLiteral("/b/otro.dll"), &why));
  EXPECT_EQ(registry::lookup(file, QStringLiteral("CLOCKKEEPER.clock.1")), QStringLiteral("/a/clockkeeper.dll"));
  ASSERT_TRUE(registry::record(file, QStringLiteral("ClockKeeper.Clock.1"), QStringLiteral("/c/clockkeeper.dll"), &why));
  EXPECT_EQ(registry::lookup(file, QStringLiteral("clockkeeper.Clock.1")), QStringLiteral("/c/clockkeeper.dll"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The count is 1 when the /a path has gone and the /c path stands alone, although the two names
  // were spelt with different capitals.
  EXPECT_EQ(f.readAll().count("clockkeeper.dll"), 1); // replaced, not added
  f.close();
  ASSERT_TRUE(registry::remove(file, QStringLiteral("clockkeeper.clock.1"), &why));
  EXPECT_EQ(registry::lookup(file, QStringLiteral("clockkeeper.Clock.1")), std::nullopt);
  EXPECT_EQ(registry::lookup(file, QStringLiteral("otro.Control.2")), QStringLiteral("/b/otro.dll"));
  // In an ini line the equals sign ends the key, so a name that holds one is refused.
  EXPECT_FALSE(registry::record(file, QStringLiteral("mal=nombre"), QStringLiteral("/x"), &why));
}
