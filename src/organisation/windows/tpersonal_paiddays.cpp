// The personnel window's older computation of the workday table: the
// selected punches made into the station's `bpasiste` rows with their
// overtime, night time and pay.
#include "organisation/windows/tpersonal.h"

#include "dbf/date.h"
#include "dbf/error.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "processing/paiddays.h"
#include "widgets/headerbar.h"
#include "widgets/tablestep.h"

#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>

namespace organisation {

namespace {

// An invalid QDate, or one that `fromYmd` refuses, becomes a default-constructed dbf::Date.
dbf::Date toDate(const QDate& d) {
  if (!d.isValid()) return {};
  return dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date());
}

} // namespace

// Packs the selection into a request, runs the computation as one table step and reports how many
// days came out. Unlike `fiproces` it keeps nothing in the window: `analysis_` is not touched, so
// the reports go on printing the last period analysis.
bool TPERSONAL::fiprocesar(const QString& cEmpresa, const QString& cGrupo, const QString& cOpcion, const QString& cDni,
                           const QDate& dFirst, const QDate& dLast, const QString& cCodPerson, QChar cType) {
  const widgets::MethodTrace trace;
  processing::PaidDaysRequest request;
  request.company = cEmpresa.toStdString();
  request.group = cGrupo.toStdString();
  request.option = cOpcion.toStdString();
  request.dni = cDni.toStdString();
  request.code = cCodPerson.toStdString();
  // Anything other than 'M' counts as ' ', so these two types alone reach the computation.
  request.punchType = cType == QLatin1Char('M') ? 'M' : ' ';
  request.first = toDate(dFirst);
  request.last = toDate(dLast);
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  QString why;
  const auto temp = paths.ensureFolder(QStringLiteral("c:\\velmora\\temp"), &why);
  if (!temp) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Aviso "),
                                QStringLiteral("No se pudo procesar la asistencia: ") + why);
    return false;
  }
  std::size_t rows = 0;
  try {
    const bool done = widgets::tableStep([&] {
      // Ends with the lambda, also on an exception, so before the warning in the catch is shown.
      const Busy busy(*this, {oHeader1, oMenu, apersonal});
      FPROCESARASISTENCIA(0);
      // Only the size of the returned collection is kept; the collection itself is dropped at the
      // end of this statement.
      rows = processing::computePaidDays(platform::workingFolder(), *temp, request, {}, [this](int percent) {
               FPROCESARASISTENCIA(percent);
             }).size();
    });
    // No message is given here when the step was not carried out. Only a dbf::Error is turned into
    // a warning below; other exceptions leave the method.
    if (!done) return false;
  } catch (const dbf::Error& e) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Aviso "),
                                QStringLiteral("No se pudo procesar la asistencia: ") +
                                    QString::fromStdString(e.what()));
    return false;
  }
  oStatusBar->showMessage(QStringLiteral("%1 dias calculados").arg(rows), 8000);
  return true;
}

} // namespace organisation
