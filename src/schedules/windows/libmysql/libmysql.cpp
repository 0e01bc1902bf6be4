/*
 * Runs SQL statements on a MySQL server through Qt's driver, for MySqlData, which loads it at run
 * time. A session owns one named Qt connection: open registers it, select runs a prepared
 * statement on it and copies the rows out, close unregisters it. Failures come back as text, and
 * an empty text from open means connected.
 */
#include "schedules/windows/sqlsession.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Over Qt's MySQL driver, which speaks to MariaDB as well.
class MysqlSession final : public schedules::SqlSession {
public:
  MysqlSession() {
    // Qt keeps connections in a table by name, so each session takes its own: velmora-mysql-0,
    // then velmora-mysql-1.
    static QAtomicInt made;
    name_ = QStringLiteral("velmora-mysql-%1").arg(made.fetchAndAddRelaxed(1));
  }
  ~MysqlSession() override { close(); }
  MysqlSession(const MysqlSession&) = delete;
  MysqlSession& operator=(const MysqlSession&) = delete;

  QString open(const schedules::SqlLogin& login) override {
    close();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL")))
      return QStringLiteral("Qt's MySQL driver (QMYSQL) is not installed");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
    db.setHostName(login.server);
    db.setPort(login.port);
    db.setUserName(login.user);
    db.setPassword(login.password);
    // The database goes by the driver, never into a statement.
    db.setDatabaseName(login.database);
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10");
    if (!login.socket.isEmpty()) options += QStringLiteral(";UNIX_SOCKET=") + login.socket;
    db.setConnectOptions(options);
    if (db.open()) return {};
    const QString why = db.lastError().text();
    // Qt wants no live handle on a connection being removed, so this one is emptied first, once
    // its error text is read.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
    return why.isEmpty() ? QStringLiteral("no connection") : why;
  }

  void close() override {
    if (!QSqlDatabase::contains(name_)) return;
    {
      // The inner braces end this handle before removeDatabase; false fetches it without opening
      // it.
      QSqlDatabase db = QSqlDatabase::database(name_, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }

  schedules::SqlResult select(const QString& statement, const QVariantList& values) override {
    schedules::SqlResult result;
    if (!QSqlDatabase::contains(name_)) {
      result.error = QStringLiteral("not connected");
      return result;
    }
    QSqlQuery query(QSqlDatabase::database(name_, false));
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
      result.error = query.lastError().text();
      return result;
    }
    for (const QVariant& value : values) query.addBindValue(value);
    if (!query.exec()) {
      result.error = query.lastError().text();
      return result;
    }
    const int columns = query.record().count();
    while (query.next()) {
      QVector<QVariant> row;
      row.reserve(columns);
      for (int c = 0; c < columns; ++c) row.push_back(query.value(c));
      result.rows.push_back(std::move(row));
    }
    // next() returns false at the end and on a failure alike. A fetch that breaks off midway must
    // not pass as a short but complete result.
    if (query.lastError().isValid()) {
      result.rows.clear();
      result.error = query.lastError().text();
      return result;
    }
    result.ok = true;
    return result;
  }

private:
  QString name_;
};

} // namespace

// C linkage keeps the name plain for dlsym; the caller owns the new session.
extern "C" __attribute__((visibility("default"))) schedules::SqlSession* velmora_sql_session() {
  return new MysqlSession;
}
