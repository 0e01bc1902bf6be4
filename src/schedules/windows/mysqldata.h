#pragma once

#include "schedules/windows/sqlsession.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

namespace schedules {

// The roster preview's MySQL data source: the data-source library
// ("libmysql.dll", the setting mysqlLibrary) loaded and connected with the
// installation's settings as soon as it is made, closed when it goes.
//
// A missing library, a refused connection and a failed query are errors for
// the error handler, offered as a step that can be retried (retry runs the
// step again, connecting first when there is no connection) or ignored (the
// step gives no rows). The password never reaches the error record: it is
// not among the values of any routine that reports, and a server message
// that quoted it would have it masked.
class MySqlData {
public:
  MySqlData();
  ~MySqlData();
  MySqlData(const MySqlData&) = delete;
  MySqlData& operator=(const MySqlData&) = delete;

  bool connected() const { return connected_; }

  // The rows of a statement whose "?" places take `values`, in order, as
  // bound values. Empty when the step failed and was ignored, which
  // `failed` (when given) then says.
  std::vector<QVector<QVariant>> select(const QString& statement, const QVariantList& values, bool* failed = nullptr);

private:
  // Loads the library and connects where not yet done; empty when both are,
  // else why not.
  QString ready();
  // Offers the failure to the error handler; true when it is to be retried.
  bool retry(const QString& why, const char* operation, int code) const;
  QString masked(QString text) const;

  SqlLogin login_;
  QString libraryFile_;
  std::unique_ptr<SqlSession> session_;
  bool connected_ = false;
};

} // namespace schedules
