#pragma once

#include <QString>

#include <optional>

// The program's own settings: where drive C: lies, the working folder, the
// operators cipher key and the folders of the clock component. They live in
// one INI file in the user's config folder; each can be given by an
// environment variable instead, which wins over the file (tests and
// launchers give theirs that way), and the file wins over the built-in
// default.
namespace platform {

class Settings {
public:
  // The INI file named by VELMORA_CONFIG, else "velmoralite.ini" in the
  // user's config folder ($XDG_CONFIG_HOME/velmoralite).
  Settings();
  explicit Settings(const QString& iniFile);

  QString iniFile() const { return iniFile_; }
  static QString defaultIniFile();

  // Folder that stands for drive C: (VELMORA_C_ROOT); by default "c" in the
  // user's data folder, which only the user can write.
  QString cRoot() const;
  // The working folder chosen ahead of login (VELMORA_WORK_FOLDER); empty
  // when none is, and the current folder at start is the working folder.
  QString workFolder() const;
  // Key of the operators table's cipher (VELMORA_CIPHER_KEY); by default
  // the key the shipped operators table was written with.
  QString cipherKey() const;
  // Where registered components are recorded (VELMORA_REGISTRY).
  QString registryFile() const;
  // Folder of the sockets that stand for clocks on "USB" (VELMORA_USB_FOLDER).
  QString usbFolder() const;
  // Folder of the single-instance lock (VELMORA_LOCK_FOLDER): the session's
  // runtime folder, else the data folder.
  QString lockFolder() const;
  // Password of the first administrator when a working folder is prepared:
  // only from the environment (VELMORA_ADMIN_PASSWORD), never the INI file,
  // where it would sit in the clear; none unless given.
  std::optional<QString> adminPassword() const;

  // The roster preview's MySQL server. "localhost" (the default) reaches it
  // through its local socket, an address such as "127.0.0.1" through the
  // port.
  QString mysqlServer() const; // VELMORA_MYSQL_SERVER
  int mysqlPort() const;       // VELMORA_MYSQL_PORT, 3306
  // The socket of a "localhost" connection; empty: the client's own.
  QString mysqlSocket() const;   // VELMORA_MYSQL_SOCKET
  QString mysqlUser() const;     // VELMORA_MYSQL_USER, "root"
  QString mysqlDatabase() const; // VELMORA_MYSQL_DATABASE, "VELMORA201"
  // The installation supplies it (VELMORA_MYSQL_PASSWORD or the file);
  // there is none built in.
  QString mysqlPassword() const;
  // The data-source library (VELMORA_MYSQL_LIBRARY); by default
  // "libmysql.dll" beside the program.
  QString mysqlLibrary() const;

  // Each writes the INI file at once; false when it could not be written.
  // An environment variable still wins over what is written. The file may
  // hold the MySQL password, so it is left readable by its owner only.
  bool setCRoot(const QString& folder);
  bool setWorkFolder(const QString& folder);
  bool setCipherKey(const QString& key);
  bool setRegistryFile(const QString& file);
  bool setUsbFolder(const QString& folder);
  bool setLockFolder(const QString& folder);

  // The INI file when it holds the MySQL password and users other than its
  // owner may read it (the program tightens it only when it writes it);
  // empty otherwise.
  QString exposedPasswordFile() const;

private:
  QString iniFile_;
  // Folders and files given relative are taken from the current folder at
  // the time the settings were opened, never from a later one.
  QString startFolder_;
};

// Tells the person, with an "Aviso " naming the file, that the settings
// file holds the MySQL password where others may read it; nothing when it
// does not. The program's start calls it once, so it is seen once a run.
// The password itself is never shown.
void warnOfExposedPassword(const Settings& settings);

} // namespace platform
