/*
 * Finds each setting's value in the environment, then in the ini file, then in a built-in default,
 * and writes chosen ones back to the file. A table of entries ties together each setting's two
 * names, its default and whether it is a path, and the getters and setters are thin calls to
 * read() and write() with one entry. Values are looked up again on each call, so a Settings object
 * carries only the ini file's name and the folder the program started in. Apart from these,
 * exposedPasswordFile() and warnOfExposedPassword() look after a MySQL password stored where other
 * users can read it.
 */
#include "platform/settings.h"

#include "platform/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace platform {
namespace {

const QString kFolderName = QStringLiteral("velmoralite");

QString configFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + kFolderName;
}

QString dataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + kFolderName;
}

// The session's private runtime folder; empty outside a login session.
QString runtimeFolder() { return qEnvironmentVariable("XDG_RUNTIME_DIR"); }

// For settings that may stay unset: the getter then returns an empty string.
QString noDefault() { return {}; }
QString defaultCRoot() { return dataFolder() + QStringLiteral("/c"); }
// The key the shipped operators table was enciphered with; another key
// would make its codes and names unreadable.
QString defaultCipherKey() { return QStringLiteral("#71%"); }
QString defaultRegistry() { return configFolder() + QStringLiteral("/componentes.ini"); }

// In a login session whose runtime folder is /run/user/1000 this gives
// /run/user/1000/velmoralite/usb; without one it falls back to the data folder.
QString defaultUsbFolder() {
  const QString runtime = runtimeFolder();
  return runtime.isEmpty() ? dataFolder() + QStringLiteral("/usb")
                           : runtime + u'/' + kFolderName + QStringLiteral("/usb");
}

// Unlike the usb folder, this is the runtime folder itself, with no subfolder of the program's
// own.
QString defaultLockFolder() {
  const QString runtime = runtimeFolder();
  return runtime.isEmpty() ? dataFolder() : runtime;
}

// What each setting is called in the file and in the environment, in one
// place so that the two never disagree on a name.
struct Entry {
  const char* key;
  const char* env;
  // A function and not a value, because some defaults depend on the environment or the running
  // application. It is called only when a read finds nothing else, and the table can stay
  // constexpr.
  QString (*fallback)();
  // Whether read() makes the value an absolute path.
  bool isPath;
};

constexpr Entry kCRoot{"c_root", "VELMORA_C_ROOT", defaultCRoot, true};
constexpr Entry kWorkFolder{"work_folder", "VELMORA_WORK_FOLDER", noDefault, true};
constexpr Entry kCipherKey{"cipher_key", "VELMORA_CIPHER_KEY", defaultCipherKey, false};
constexpr Entry kRegistry{"registry", "VELMORA_REGISTRY", defaultRegistry, true};
constexpr Entry kUsbFolder{"usb_folder", "VELMORA_USB_FOLDER", defaultUsbFolder, true};
constexpr Entry kLockFolder{"lock_folder", "VELMORA_LOCK_FOLDER", defaultLockFolder, true};

QString defaultMysqlServer() { return QStringLiteral("localhost"); }
QString defaultMysqlPort() { return QStringLiteral("3306"); }
QString defaultMysqlUser() { return QStringLiteral("root"); }
QString defaultMysqlDatabase() { return QStringLiteral("VELMORA201"); }
// Needs the application object to exist, as the folder is that of the running program.
QString defaultMysqlLibrary() { return QCoreApplication::applicationDirPath() + QStringLiteral("/libmysql.dll"); }

constexpr Entry kMysqlServer{"mysql_server", "VELMORA_MYSQL_SERVER", defaultMysqlServer, false};
constexpr Entry kMysqlPort{"mysql_port", "VELMORA_MYSQL_PORT", defaultMysqlPort, false};
constexpr Entry kMysqlSocket{"mysql_socket", "VELMORA_MYSQL_SOCKET", noDefault, true};
constexpr Entry kMysqlUser{"mysql_user", "VELMORA_MYSQL_USER", defaultMysqlUser, false};
constexpr Entry kMysqlDatabase{"mysql_database", "VELMORA_MYSQL_DATABASE", defaultMysqlDatabase, false};
constexpr Entry kMysqlPassword{"mysql_password", "VELMORA_MYSQL_PASSWORD", noDefault, false};
constexpr Entry kMysqlLibrary{"mysql_library", "VELMORA_MYSQL_LIBRARY", defaultMysqlLibrary, true};

// An empty variable or entry counts as not given: an empty folder or key is
// never what someone meant.
QString read(const Entry& entry, const QString& iniFile, const QString& startFolder) {
  // The environment wins over the file, so a value saved by a setter has no effect on reads while
  // its variable is set.
  QString v = qEnvironmentVariable(entry.env);
  if (v.isEmpty()) v = QSettings(iniFile, QSettings::IniFormat).value(QLatin1String(entry.key)).toString();
  if (v.isEmpty()) v = entry.fallback();
  // A relative path counts from the start folder: with /srv/app, "datos/../c" becomes /srv/app/c.
  // An absolute one is only tidied. An empty value is left alone, since it would otherwise turn
  // into the start folder and no longer read as unset.
  if (entry.isPath && !v.isEmpty()) v = QDir::cleanPath(QDir(startFolder).absoluteFilePath(v));
  return v;
}

bool write(const Entry& entry, const QString& iniFile, const QString& v) {
  QSettings file(iniFile, QSettings::IniFormat);
  file.setValue(QLatin1String(entry.key), v);
  // setValue() only changes memory; sync() writes the file, and status() can report a failed write
  // only after it.
  file.sync();
  if (file.status() != QSettings::NoError) return false;
  // The file may carry the MySQL password the installation put there.
  return QFile::setPermissions(iniFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

Settings::Settings() : Settings(defaultIniFile()) {}

// The current folder is noted once, so a later change of folder doesn't move settings given as
// relative paths.
Settings::Settings(const QString& iniFile) : iniFile_(iniFile), startFolder_(QDir::currentPath()) {}

QString Settings::defaultIniFile() {
  const QString given = qEnvironmentVariable("VELMORA_CONFIG");
  return given.isEmpty() ? configFolder() + QStringLiteral("/velmoralite.ini") : given;
}

QString Settings::cRoot() const { return read(kCRoot, iniFile_, startFolder_); }
QString Settings::workFolder() const { return read(kWorkFolder, iniFile_, startFolder_); }
QString Settings::cipherKey() const { return read(kCipherKey, iniFile_, startFolder_); }
QString Settings::registryFile() const { return read(kRegistry, iniFile_, startFolder_); }
QString Settings::usbFolder() const { return read(kUsbFolder, iniFile_, startFolder_); }
QString Settings::lockFolder() const { return read(kLockFolder, iniFile_, startFolder_); }

// Read from the environment alone, never from the ini file or a default. An empty variable counts
// as not given, so a value that is returned is never empty.
std::optional<QString> Settings::adminPassword() const {
  QString v = qEnvironmentVariable("VELMORA_ADMIN_PASSWORD");
  if (v.isEmpty()) return std::nullopt;
  return v;
}

QString Settings::mysqlServer() const { return read(kMysqlServer, iniFile_, startFolder_); }
int Settings::mysqlPort() const {
  bool ok = false;
  const int port = read(kMysqlPort, iniFile_, startFolder_).toInt(&ok);
  // Anything but a whole number from 1 to 65535 gives the standard port: "abc", "0" and "70000"
  // all become 3306.
  return ok && port > 0 && port < 65536 ? port : 3306;
}
QString Settings::mysqlSocket() const { return read(kMysqlSocket, iniFile_, startFolder_); }
QString Settings::mysqlUser() const { return read(kMysqlUser, iniFile_, startFolder_); }
QString Settings::mysqlDatabase() const { return read(kMysqlDatabase, iniFile_, startFolder_); }
QString Settings::mysqlPassword() const { return read(kMysqlPassword, iniFile_, startFolder_); }
QString Settings::mysqlLibrary() const { return read(kMysqlLibrary, iniFile_, startFolder_); }

// Gives the ini file's name when it holds a MySQL password that others may read, and an empty
// string otherwise.
QString Settings::exposedPasswordFile() const {
  const QFile file(iniFile_);
  if (!file.exists()) return {};
  // Either read bit is enough: mode 640 goes on to the next check, 600 stops here.
  if (!(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))) return {};
  const QSettings ini(iniFile_, QSettings::IniFormat);
  // Looks at the file's own entry and not through read(), because a password given in the
  // environment says nothing about what the file exposes.
  if (ini.value(QLatin1String(kMysqlPassword.key)).toString().isEmpty()) return {};
  return iniFile_;
}

// Goes through the installed dialogs, so the services must be in place first; a scripted run needs
// an information step for it. The call waits until the notice is accepted.
void warnOfExposedPassword(const Settings& settings) {
  const QString file = settings.exposedPasswordFile();
  if (file.isEmpty()) return;
  dialogs().information(nullptr, QStringLiteral("Aviso "),
                        QStringLiteral("El archivo de configuración %1 guarda la clave de MySQL y otros usuarios "
                                       "pueden leerlo. Déjelo legible solo para su dueño (chmod 600).")
                            .arg(QDir::toNativeSeparators(file)));
}

// The setters store the text as given. A relative path stays relative in the file and is resolved
// at each read, against the start folder of the program reading it.
bool Settings::setCRoot(const QString& folder) { return write(kCRoot, iniFile_, folder); }
bool Settings::setWorkFolder(const QString& folder) { return write(kWorkFolder, iniFile_, folder); }
bool Settings::setCipherKey(const QString& key) { return write(kCipherKey, iniFile_, key); }
bool Settings::setRegistryFile(const QString& file) { return write(kRegistry, iniFile_, file); }
bool Settings::setUsbFolder(const QString& folder) { return write(kUsbFolder, iniFile_, folder); }
bool Settings::setLockFolder(const QString& folder) { return write(kLockFolder, iniFile_, folder); }

} // namespace platform
