#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <vector>

// What the roster preview's data-source library ("libmysql.dll") offers: one
// connection to a MySQL server and queries over it whose values are only
// ever bound, never spliced into the text. The library is loaded at run time,
// so the interface is virtual and the one exported symbol makes a session.
namespace schedules {

struct SqlLogin {
  QString server;
  int port = 3306;
  QString socket; // empty: the client's own
  QString user;
  QString password;
  QString database;
};

struct SqlResult {
  bool ok = false;
  QString error; // the server's or the driver's words when not ok
  std::vector<QVector<QVariant>> rows;
};

class SqlSession {
public:
  virtual ~SqlSession() = default;
  // Empty when connected; else why not.
  virtual QString open(const SqlLogin& login) = 0;
  virtual void close() = 0;
  // A statement with "?" places and the values for them, in order.
  virtual SqlResult select(const QString& statement, const QVariantList& values) = 0;
};

// The library's one entry: a new session, which the caller deletes.
using SqlSessionMaker = SqlSession* (*)();
inline constexpr char kSqlSessionEntry[] = "velmora_sql_session";

} // namespace schedules
