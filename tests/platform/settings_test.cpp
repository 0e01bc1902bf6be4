/*
 * Checks where each setting comes from: an environment variable first, then the ini file, then a
 * built-in default. The fixture points the user folders into a temporary folder and clears the
 * program's variables, so each test starts from the defaults and adds only what it needs. Most
 * settings go through one table of getters and setters; the administrator's password and the MySQL
 * connection have tests of their own. The rest concerns the file itself: its location, failed
 * writes, access rights and the warning about a readable password.
 */
#include "platform/settings.h"

#include "platform/scripted.h"
#include "support/scoped_env.h"
#include "support/scripted_test.h"
#include "support/tempdir.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// A new variable of the program belongs in this list too; otherwise a value set on the developer's
// machine could change the results.
const char* const kVariables[] = {"VELMORA_CONFIG",     "VELMORA_C_ROOT",     "VELMORA_WORK_FOLDER",
                                  "VELMORA_CIPHER_KEY", "VELMORA_REGISTRY",   "VELMORA_USB_FOLDER",
                                  "VELMORA_LOCK_FOLDER", "VELMORA_ADMIN_PASSWORD", "VELMORA_MYSQL_SERVER",
                                  "VELMORA_MYSQL_PORT", "VELMORA_MYSQL_SOCKET", "VELMORA_MYSQL_USER",
                                  "VELMORA_MYSQL_DATABASE", "VELMORA_MYSQL_PASSWORD", "VELMORA_MYSQL_LIBRARY"};

// Settings read only what the test gives: the user folders point into the
// test's own folder and no VELMORA_ variable comes from outside.
class Settings : public testing::Test {
protected:
  void SetUp() override {
    env.set("XDG_CONFIG_HOME", QFile::encodeName(q(dir / "config")))
        .set("XDG_DATA_HOME", QFile::encodeName(q(dir / "data")))
        .set("XDG_RUNTIME_DIR", QFile::encodeName(q(dir / "run")));
    for (const char* v : kVariables) env.unset(v);
  }

  // Members are destroyed in reverse order, so env ends before the folder its values point into.
  testsupport::TempDir dir;
  ScopedEnv env;
};

TEST_F(Settings, DefaultsLieInTheUsersOwnFolders) {
  const platform::Settings s;
  EXPECT_EQ(s.iniFile(), q(dir / "config/velmoralite/velmoralite.ini"));
  EXPECT_EQ(s.cRoot(), q(dir / "data/velmoralite/c"));
  EXPECT_EQ(s.workFolder(), QString());
  EXPECT_EQ(s.cipherKey(), QStringLiteral("#71%"));
  EXPECT_EQ(s.registryFile(), q(dir / "config/velmoralite/componentes.ini"));
  EXPECT_EQ(s.usbFolder(), q(dir / "run/velmoralite/usb"));
  EXPECT_EQ(s.lockFolder(), q(dir / "run"));
  EXPECT_FALSE(s.adminPassword());

  // Outside a login session there is no runtime folder; the data folder
  // serves, never a shared one such as /tmp.
  env.unset("XDG_RUNTIME_DIR");
  // The same object gives a new answer after the variable is gone, so the folders are worked out
  // at each call and not stored at construction.
  EXPECT_EQ(s.usbFolder(), q(dir / "data/velmoralite/usb"));
  EXPECT_EQ(s.lockFolder(), q(dir / "data/velmoralite"));
}

// One row of the precedence test. The std::function members wrap member functions, so they are
// called with the Settings object as first argument.
struct Setting {
  const char* variable;
  std::function<QString(const platform::Settings&)> get;
  std::function<bool(platform::Settings&, const QString&)> set;
  // Chooses the kind of sample value: an absolute path, or text with characters that are awkward
  // in an ini file.
  bool isPath;
};

const Setting kSettings[] = {
    {"VELMORA_C_ROOT", &platform::Settings::cRoot, &platform::Settings::setCRoot, true},
    {"VELMORA_WORK_FOLDER", &platform::Settings::workFolder, &platform::Settings::setWorkFolder, true},
    {"VELMORA_CIPHER_KEY", &platform::Settings::cipherKey, &platform::Settings::setCipherKey, false},
    {"VELMORA_REGISTRY", &platform::Settings::registryFile, &platform::Settings::setRegistryFile, true},
    {"VELMORA_USB_FOLDER", &platform::Settings::usbFolder, &platform::Settings::setUsbFolder, true},
    {"VELMORA_LOCK_FOLDER", &platform::Settings::lockFolder, &platform::Settings::setLockFolder, true},
};

TEST_F(Settings, TheAdministratorsPasswordComesOnlyFromTheEnvironment) {
  {
    // The block matters: QSettings writes its pending changes when destroyed, so the entry is on
    // disk before Settings reads.
    QSettings file(platform::Settings().iniFile(), QSettings::IniFormat);
    file.setValue(QStringLiteral("admin_password"), QStringLiteral("en-claro"));
  }
  platform::Settings s;
  // The password in the file is ignored; an entry there must not count as a source.
  EXPECT_FALSE(s.adminPassword());
  env.set("VELMORA_ADMIN_PASSWORD", "Secreta-9");
  EXPECT_EQ(s.adminPassword(), QStringLiteral("Secreta-9"));
}

TEST_F(Settings, EnvironmentWinsOverTheFileAndTheFileOverTheDefault) {
  platform::Settings s;
  for (const auto& setting : kSettings) {
    SCOPED_TRACE(setting.variable);
    // The characters # ; = % and the quote can have a meaning in ini files, so this value comes
    // back intact only if it is escaped on writing and unescaped on reading.
    const QString inFile = setting.isPath ? q(dir / "from-file") : QStringLiteral("ñ#;=%\"x y");
    const QString inEnv = setting.isPath ? q(dir / "from-env") : QStringLiteral("env%71");
    // The default, taken before anything is written, to compare with once the entry is emptied
    // again.
    const QString before = setting.get(s);

    ASSERT_TRUE(setting.set(s, inFile));
    EXPECT_EQ(setting.get(s), inFile);
    // A second object has no memory of the call to the setter, so it can only have the value from
    // the file.
    EXPECT_EQ(setting.get(platform::Settings()), inFile) << "kept in the file";

    env.set(setting.variable, inEnv.toUtf8());
    EXPECT_EQ(setting.get(s), inEnv);
    // A value written while the variable is given is kept for later, but
    // the variable still decides.
    ASSERT_TRUE(setting.set(s, inFile));
    EXPECT_EQ(setting.get(s), inEnv);

    env.set(setting.variable, "");
    // The file's value shows through again, which also proves that the write made under the
    // variable was kept.
    EXPECT_EQ(setting.get(s), inFile) << "an empty variable gives nothing";
    ASSERT_TRUE(setting.set(s, QString()));
    EXPECT_EQ(setting.get(s), before) << "an empty entry gives the default";
  }
  EXPECT_TRUE(QFile::exists(q(dir / "config/velmoralite/velmoralite.ini")));
}

TEST_F(Settings, ReadsAHandWrittenFileNamedByTheEnvironment) {
  const auto ini = dir / "elsewhere.ini";
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // it is read.
  std::ofstream(ini) << "[General]\n"
                        "c_root=/srv/velmora/c\n"
                        "cipher_key=abcd\n"
                        "work_folder=/home/ana/velmora\n";
  env.set("VELMORA_CONFIG", QFile::encodeName(q(ini)));
  const platform::Settings s;
  EXPECT_EQ(s.iniFile(), q(ini));
  EXPECT_EQ(s.cRoot(), QStringLiteral("/srv/velmora/c"));
  EXPECT_EQ(s.cipherKey(), QStringLiteral("abcd"));
  EXPECT_EQ(s.workFolder(), QStringLiteral("/home/ana/velmora"));
  EXPECT_EQ(s.registryFile(), q(dir / "config/velmoralite/componentes.ini")) << "not in the file: default";
}

TEST_F(Settings, RelativeFoldersAreTakenFromTheFolderCurrentAtStart) {
  // The current folder belongs to the whole process, so the guard is taken before it is changed.
  ScopedCurrentFolder keep;
  std::filesystem::create_directories(dir / "start");
  ASSERT_TRUE(QDir::setCurrent(q(dir / "start")));
  // The folder "unidad" does not exist. The path is therefore tidied as text, giving start/c, and
  // not by walking the disk.
  env.set("VELMORA_C_ROOT", "unidad/../c");
  const platform::Settings s;
  // Moving away after construction must not move the result.
  ASSERT_TRUE(QDir::setCurrent(q(dir.path())));
  // Only the existing part goes through canonical(), which fails on a missing path; c is never
  // created.
  EXPECT_EQ(s.cRoot(), q(std::filesystem::canonical(dir.path() / "start") / "c"));
}

TEST_F(Settings, AFileThatCannotBeWrittenIsReported) {
  // A plain file stands where the ini file's folder would have to be, so the ini file cannot be
  // created.
  std::ofstream(dir / "plain") << "x";
  platform::Settings s(q(dir / "plain/velmoralite.ini"));
  EXPECT_FALSE(s.setCipherKey(QStringLiteral("abcd")));
  // The refused value is not kept in memory either: the getter still gives the default.
  EXPECT_EQ(s.cipherKey(), QStringLiteral("#71%"));
}

} // namespace

TEST_F(Settings, TheMysqlConnectionHasItsDefaultsAndNoBuiltInPassword) {
  const platform::Settings s;
  EXPECT_EQ(s.mysqlServer(), QStringLiteral("localhost"));
  EXPECT_EQ(s.mysqlPort(), 3306);
  EXPECT_EQ(s.mysqlSocket(), QString());
  EXPECT_EQ(s.mysqlUser(), QStringLiteral("root"));
  EXPECT_EQ(s.mysqlDatabase(), QStringLiteral("VELMORA201"));
  EXPECT_EQ(s.mysqlPassword(), QString());
  EXPECT_TRUE(s.mysqlLibrary().endsWith(QStringLiteral("/libmysql.dll")));
}

TEST_F(Settings, TheMysqlConnectionComesFromTheFileOrTheEnvironment) {
  const auto ini = dir / "conexion.ini";
  {
    std::ofstream out(ini);
    // The file has no section line. QSettings puts such leading keys in its general group, where
    // Settings looks for them.
    out << "mysql_server=127.0.0.1\nmysql_port=3307\nmysql_socket=" << (dir / "s.sock").string()
        << "\nmysql_user=lector\nmysql_database=OTRA\nmysql_password=del archivo\n";
  }
  env.set("VELMORA_CONFIG", QFile::encodeName(q(ini)));
  const platform::Settings s;
  EXPECT_EQ(s.mysqlServer(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(s.mysqlPort(), 3307);
  EXPECT_EQ(s.mysqlSocket(), q(dir / "s.sock"));
  EXPECT_EQ(s.mysqlUser(), QStringLiteral("lector"));
  EXPECT_EQ(s.mysqlDatabase(), QStringLiteral("OTRA"));
  EXPECT_EQ(s.mysqlPassword(), QStringLiteral("del archivo"));

  // A bad port does not fall back to the file: the result is the default 3306, not the 3307
  // written above.
  env.set("VELMORA_MYSQL_PASSWORD", "del entorno").set("VELMORA_MYSQL_PORT", "no es un puerto");
  EXPECT_EQ(s.mysqlPassword(), QStringLiteral("del entorno"));
  EXPECT_EQ(s.mysqlPort(), 3306) << "a port that is no number gives the default";
}

TEST_F(Settings, AWrittenFileIsReadableByItsOwnerOnly) {
  const auto ini = dir / "abierto.ini";
  { std::ofstream(ini) << "mysql_password=secreto\n"; }
  // Starts with a file that group and others may read, so the narrower rights below can only come
  // from the write.
  QFile::setPermissions(q(ini), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                    QFileDevice::ReadGroup);
  platform::Settings s(q(ini));
  ASSERT_TRUE(s.setWorkFolder(q(dir / "trabajo")));
  // Qt reports the current user's rights beside the owner's. Those bits are masked out to compare
  // only owner, group and others.
  EXPECT_EQ(QFile::permissions(q(ini)) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A file the program only reads keeps the rights it was given: a password
// in it that others may read is told of, naming the file, never the
// password.
TEST_F(Settings, AReadablePasswordFileIsToldOfByName) {
  // Includes the user bits because QFile::permissions reports them, and the rights are compared
  // whole at the end of each case.
  constexpr auto owner =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
  const struct {
    const char* name;
    const char* text;
    QFileDevice::Permissions rights;
    bool told;
  } cases[] = {
      {"others may read it", "mysql_password=secreto\n", owner | QFileDevice::ReadOther, true},
      {"its group may read it", "mysql_password=secreto\n", owner | QFileDevice::ReadGroup, true},
      {"its owner alone may read it", "mysql_password=secreto\n", owner, false},
      {"it holds no password", "mysql_user=lector\n", owner | QFileDevice::ReadGroup | QFileDevice::ReadOther, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ini = dir / "config.ini";
    { std::ofstream(ini) << c.text; }
    // Set after writing, because rewriting an existing file keeps the rights left by the previous
    // case.
    ASSERT_TRUE(QFile::setPermissions(q(ini), c.rights));
    const platform::Settings s(q(ini));
    EXPECT_EQ(s.exposedPasswordFile(), c.told ? q(ini) : QString());

    platform::ScriptedServices scripted;
    // When nothing is to be told the script stays empty, so an unwanted warning fails the check
    // just as a missing one does.
    if (c.told) scripted.dialogs().expectInformation(q(ini), QStringLiteral("Aviso "));
    platform::warnOfExposedPassword(s);
    testsupport::expectScriptFollowed(scripted.dialogs());
    for (const auto& shown : scripted.dialogs().shown()) EXPECT_FALSE(shown.text.contains(QStringLiteral("secreto")));
    EXPECT_EQ(QFile::permissions(q(ini)), c.rights) << "reading changes nothing";
  }
}
