#include "schedules/windows/mysqldata.h"

#include "platform/errorsys.h"
#include "platform/settings.h"

#include <QFile>

#include <dlfcn.h>

namespace schedules {

MySqlData::MySqlData() {
  const platform::Trace trace("MYSQLDATA:CREATE", platform::Trace::HoldsCredentials);
  const platform::Settings settings;
  login_.server = settings.mysqlServer();
  login_.port = settings.mysqlPort();
  login_.socket = settings.mysqlSocket();
  login_.user = settings.mysqlUser();
  login_.password = settings.mysqlPassword();
  login_.database = settings.mysqlDatabase();
  libraryFile_ = settings.mysqlLibrary();
  for (;;) {
    const QString why = ready();
    if (why.isEmpty() || !retry(why, "CONNECT", 1000)) break;
  }
}

MySqlData::~MySqlData() {
  if (session_) session_->close();
}

QString MySqlData::ready() {
  const platform::Trace trace("MYSQLDATA:READY", platform::Trace::HoldsCredentials);
  if (!session_) {
    // Opened by its own name only, with no search and no suffix added, so that
    // a file put in place after a failure is found on the retry. It is
    // never closed: Qt's SQL module and its driver live on in the process
    // once loaded, and would be left dangling.
    void* handle = ::dlopen(QFile::encodeName(libraryFile_).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
      return QStringLiteral("No se puede cargar %1 (%2)").arg(libraryFile_, QString::fromLocal8Bit(::dlerror()));
    const auto make = reinterpret_cast<SqlSessionMaker>(::dlsym(handle, kSqlSessionEntry));
    if (!make) return QStringLiteral("%1 no es la biblioteca de datos MySQL").arg(libraryFile_);
    session_.reset(make());
  }
  if (!connected_) {
    const QString why = session_->open(login_);
    connected_ = why.isEmpty();
    return masked(why);
  }
  return {};
}

std::vector<QVector<QVariant>> MySqlData::select(const QString& statement, const QVariantList& values, bool* failed) {
  const platform::Trace trace("MYSQLDATA:SELECT", platform::Trace::HoldsCredentials);
  if (failed) *failed = false;
  for (;;) {
    QString why = ready();
    if (why.isEmpty()) {
      SqlResult result = session_->select(statement, values);
      if (result.ok) return std::move(result.rows);
      why = masked(result.error);
      // A lost server shows here too; the retry connects again first.
      session_->close();
      connected_ = false;
    }
    if (!retry(why, "SELECT", 1001)) break;
  }
  if (failed) *failed = true;
  return {};
}

bool MySqlData::retry(const QString& why, const char* operation, int code) const {
  platform::RtError e;
  e.subSystem = QStringLiteral("MYSQL");
  e.subCode = code;
  e.description = why;
  e.operation = QLatin1String(operation);
  e.canRetry = true;
  e.canDefault = true;
  e.capture();
  // Quit unwinds from inside the handler; ignore goes on without rows.
  return platform::XSERROR(e) == platform::Handling::Retry;
}

QString MySqlData::masked(QString text) const {
  if (!login_.password.isEmpty()) text.replace(login_.password, QStringLiteral("****"));
  return text;
}

} // namespace schedules
