// The personnel window's period analysis: the selected person's punches of
// the period made into the attendance or marks report, printed through its
// preview and kept as a text copy when asked.
#include "organisation/windows/periodreport.h"
#include "organisation/windows/tpersonal.h"

#include "datastore/datesettings.h"
#include "dbf/error.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/textfile.h"
#include "platform/workfolder.h"
#include "processing/analysis.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/tablestep.h"

#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>

#include <stdexcept>

namespace organisation {

namespace {

const QString kAviso = QStringLiteral("Aviso ");
const QString kJobTitle = QStringLiteral("Resumen de Periodo Mensual  ");

// An invalid QDate, or one that `fromYmd` refuses, becomes a default-constructed dbf::Date instead
// of an error.
dbf::Date toDate(const QDate& d) {
  if (!d.isValid()) return {};
  return dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date());
}

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

} // namespace

void TPERSONAL::flperiodo() {
  const widgets::MethodTrace trace;
  fperiodo();
}

void TPERSONAL::fperiodo() {
  const widgets::MethodTrace trace;
  datastore::setDayMonthYearWithCentury();
  const auto row = selectedRow();
  // Without rows or without a current row there is no person to analyse, so the method ends
  // silently. Past this test `row` may be dereferenced.
  if (apersonal->heldRowCount() == 0 || !row) return;
  const widgets::GridRow& shown = apersonal->row(*row);
  const QString code = shown.value(Code).toString();
  const QDate first = ofechaini->date(), last = oFechafin->date();
  // The same radio button picks the punch type here and the report below: ' ' goes with
  // `fprintrepo`, 'M' with `fprintrepm`. A false result stops before printing, because `analysis_`
  // could still hold an earlier person's or period's figures.
  if (!fiproces(first, last, code, oAsistencia->isChecked() ? QLatin1Char(' ') : QLatin1Char('M'))) return;
  if (oAsistencia->isChecked())
    fprintrepo();
  else
    fprintrepm();
}

// The result is built in a local pointer and moved into `analysis_` only at the end, so every
// failing path leaves the previous analysis as it was.
bool TPERSONAL::fiproces(const QDate& dFirst, const QDate& dLast, const QString& cCodPerson, QChar cType) {
  const widgets::MethodTrace trace;
  processing::AnalysisRequest request;
  request.code = cCodPerson.toStdString();
  request.first = toDate(dFirst);
  request.last = toDate(dLast);
  request.kind = cType == QLatin1Char('M') ? processing::AnalysisKind::Marks : processing::AnalysisKind::Attendance;
  // Tested from the widest layout down; 4 serves both for `o4m` and for no button checked.
  request.marksPerRow = o8m->isChecked() ? 8 : o6m->isChecked() ? 6 : 4;
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  QString why;
  // The temporary folder must exist before the analysis starts, since its path is handed over
  // below. When it cannot be had, `why` completes the warning.
  const auto temp = paths.ensureFolder(QStringLiteral("c:\\velmora\\temp"), &why);
  if (!temp) {
    platform::dialogs().message(this, platform::MessageKind::Warning, kAviso,
                                QStringLiteral("No se pudo analizar el periodo: ") + why);
    return false;
  }
  std::shared_ptr<processing::Analysis> analysis;
  try {
    // The analysis leaves the lambda through the captured pointer; only `done` tells whether the
    // step was carried out, so the pointer must not be read before that test.
    const bool done = widgets::tableStep([&] {
      // Being local to the lambda, `busy` ends with the step, also when the analysis throws, and
      // so before any of the warnings below is shown.
      const Busy busy(*this, {oHeader1, oMenu, apersonal});
      FPROCESARASISTENCIA(0);
      analysis = std::make_shared<processing::Analysis>(processing::analysePeriod(
          platform::workingFolder(), *temp, request, [this](int percent) { FPROCESARASISTENCIA(percent); }));
    });
    if (!done) return false;
  } catch (const std::invalid_argument& e) {
    // The text of an invalid_argument is shown as it stands, without the prefix a dbf::Error gets
    // below. Exceptions of other types leave this method.
    platform::dialogs().message(this, platform::MessageKind::Warning, kAviso, QString::fromUtf8(e.what()));
    return false;
  } catch (const dbf::Error& e) {
    platform::dialogs().message(this, platform::MessageKind::Warning, kAviso,
                                QStringLiteral("No se pudo analizar el periodo: ") + QString::fromStdString(e.what()));
    return false;
  }
  // From here on the analysis is reached through a pointer to const, so the reports and
  // `lastAnalysis` can read it but not change it.
  analysis_ = std::move(analysis);
  oStatusBar->showMessage(QStringLiteral("%1 marcaciones, %2 dias con marcas en el periodo")
                              .arg(analysis_->punches)
                              .arg(analysis_->shiftDays),
                          8000);
  return true;
}

void TPERSONAL::FPROCESARASISTENCIA(int percent) {
  const widgets::MethodTrace trace;
  // QProgressBar ignores a value outside its range; clamping makes 120 count as 100 and -5 as 0,
  // so the bar still moves.
  oBarra->setValue(std::clamp(percent, 0, 100));
  widgets::keepPainted();
}

void TPERSONAL::fprintrepo() {
  const widgets::MethodTrace trace;
  if (!analysis_) return;
  const std::string text = processing::attendanceReport(*analysis_);
  // The width comes from the analysis and not from the radio buttons, which may have been changed
  // since it was made.
  fimprimerepo(q(text), processing::reportWidth(analysis_->marksPerRow), processing::reportLines(*analysis_, text));
}

void TPERSONAL::fprintrepm() {
  const widgets::MethodTrace trace;
  // Before the first successful `fiproces` there is nothing to print, as in `fprintrepo`.
  if (!analysis_) return;
  const std::string text = processing::marksReport(*analysis_);
  fimprimerepo(q(text), processing::reportWidth(analysis_->marksPerRow), processing::reportLines(*analysis_, text));
}

void TPERSONAL::fimprimerepo(const QString& cText, int nWidth, int nLines) {
  const widgets::MethodTrace trace;
  // A cancelled setup is no printout: nothing to preview, nothing to keep.
  if (!platform::dialogs().printerSetup(this, kJobTitle)) return;
  platform::dialogs().showPreview(this, kJobTitle,
                                  std::make_shared<CharacterGridDocument>(cText, nWidth, nLines, kJobTitle));
  if (!platform::dialogs().question(this, QStringLiteral("Confirme "),
                                    QStringLiteral("Desea Mantener Una Copia del Reporte ")))
    return;
  // The copy is the plain text as received; `nWidth` and `nLines` shape only the preview.
  keepCopy(cText);
}

void TPERSONAL::keepCopy(const QString& text) {
  // The clock is read once, so the name and its fallback carry the same time.
  const QDateTime now = platform::clock().now();
  // The analysed person's name comes first, because the selection may have moved since the
  // analysis; the selected row helps out only when that name is blank.
  QString name = analysis_ ? q(analysis_->person.name).trimmed() : QString();
  if (const auto row = selectedRow(); name.isEmpty() && row)
    name = apersonal->row(*row).value(Name).toString().trimmed();
  // The name is the person's: it must never lead the copy out of its folder.
  name.replace(QLatin1Char(' '), QLatin1Char('_'));
  // A person "A B" gives "A_B-" and the time. The time is written with hyphens because Windows
  // file names cannot hold a colon.
  const QString wanted =
      name + QLatin1Char('-') + now.toString(QStringLiteral("yyyyMMdd-HH-mm-ss")) + QStringLiteral(".txt");
  const auto safe = platform::safeFileName(wanted);
  // When `safeFileName` yields no name, the copy is called by the time alone rather than given up.
  const QString file = safe ? *safe : now.toString(QStringLiteral("yyyyMMdd-HH-mm-ss")) + QStringLiteral(".txt");
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  QString why;
  const auto folder = paths.ensureFolder(QStringLiteral("C:\\velmora\\export"), &why);
  if (!folder) {
    platform::dialogs().message(this, platform::MessageKind::Warning, kAviso,
                                QStringLiteral("No se guardo la copia del reporte: ") + why);
    return;
  }
  const auto path = *folder / file.toStdString();
  try {
    // A failed write and a copy that reads back differently end in the same catch, so both give
    // the warning with the path and neither reaches the final message.
    platform::writeTextFile(path, text);
    // Told stored only once it reads back whole.
    if (platform::readTextFile(path) != text)
      throw dbf::Error(dbf::ErrorKind::Io, path.string(), "la copia leida no coincide con el reporte");
  } catch (const dbf::Error& e) {
    platform::dialogs().message(this, platform::MessageKind::Warning, kAviso,
                                QStringLiteral("No se guardo la copia del reporte en ") + platform::displayPath(path) +
                                    QStringLiteral(": ") + QString::fromStdString(e.what()));
    return;
  }
  platform::dialogs().information(this, QStringLiteral("Aviso  "),
                                  QStringLiteral("El Archivo se almacenara en la Carpeta C:\\velmora\\export ") +
                                      QLatin1Char('\n') + QStringLiteral("Con el Nombre :") + file);
}

} // namespace organisation
