/*
 * Lists the persons found in the roster work table and generates punches for the chosen ones from
 * that roster. The constructor only builds the frame; the loading waits for the first show, where
 * finicia() reads personnel, rows and range in one step. It keeps the range in dfechaini and
 * dfechaFin, and ffecha() copies these into the two disabled date fields.
 */
#include "capture/windows/tprocesotareos.h"

#include "capture/trusted.h"
#include "datastore/personnel.h"
#include "dbf/table.h"
#include "platform/services.h"
#include "schedules/rosters.h"
#include "widgets/arraygrid.h"
#include "widgets/pickers.h"
#include "widgets/tablestep.h"

#include <QTimer>

#include <set>

namespace capture {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// An empty table date becomes a null QDate, which ffecha() recognises with isValid() and leaves
// unshown.
QDate toQDate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

} // namespace

Tprocesotareos::Tprocesotareos(QWidget* owner) : GenerationFrame(owner) { CreateForm(); }

void Tprocesotareos::CreateForm() {
  buildFrame({QStringLiteral("Procesamiento Especial Tareos "), QStringLiteral("Reemplazar segun  Tareo"),
              QStringLiteral("Marcar Dias Tareo  Asignado"), false});
  // The range is the roster's.
  oFechainicial->setEnabled(false);
  oFechaFinal->setEnabled(false);
}

void Tprocesotareos::showEvent(QShowEvent* event) {
  GenerationFrame::showEvent(event);
  // A window can be shown more than once; the flag, set before the call, keeps finicia() to the
  // first show.
  if (started_) return;
  started_ = true;
  callGuarded("finicia");
}

void Tprocesotareos::mousePressEvent(QMouseEvent* event) {
  GenerationFrame::mousePressEvent(event);
  // A click puts the roster's dates back into the fields, but not while the frame is busy.
  if (!busy()) callGuarded("ffecha");
}

void Tprocesotareos::finicia() {
  const widgets::MethodTrace trace;
  const schedules::RosterWork roster(workFolder_);
  if (!roster.exists()) {
    platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("No existe archivo a procesar "));
    // Closing is queued because this runs inside showEvent(); reject() is called once control is
    // back in the event loop.
    QTimer::singleShot(0, this, &QDialog::reject);
    return;
  }
  dbf::setHideDeleted(true);
  std::vector<RosterRow> rows;
  datastore::PersonsOnFile persons;
  std::optional<std::pair<dbf::Date, dbf::Date>> range;
  if (!widgets::tableStep([&] {
        persons = datastore::readPersonnel(workFolder_);
        rows = readRosterRows(workFolder_);
        range = roster.range();
      }))
    return;
  // Each person of the roster once, in code order.
  std::set<std::string> codes;
  // The set drops repeated codes and sorts them, so a person with thirty roster rows is listed
  // once.
  for (const auto& r : rows) codes.insert(r.code);
  std::vector<widgets::GridRow> list;
  for (const auto& code : codes) {
    const auto found = persons.find(code);
    // The end() test must come before the uses of found->second; a roster code without a personnel
    // record is skipped.
    if (code.empty() || found == persons.end() || found->second.deleted || !found->second.active) continue;
    const datastore::PersonOnFile& p = found->second;
    list.push_back({q(p.code), q(p.name), q(p.dni), q(p.company), q(p.group), q(p.option), q(p.schedule)});
  }
  aPersonal->setRows(std::move(list));
  if (range) {
    dfechaini = toQDate(range->first);
    dfechaFin = toQDate(range->second);
  }
  ffecha();
}

void Tprocesotareos::ffecha() {
  const widgets::MethodTrace trace;
  if (dfechaini.isValid()) oFechainicial->setDate(dfechaini);
  if (dfechaFin.isValid()) oFechaFinal->setDate(dfechaFin);
}

TrustedSummary Tprocesotareos::generateFor(const std::vector<TrustedPerson>& persons) {
  return generateForRoster(workFolder_, persons, request(), variation(),
                           [this](int percent) { progressTo(percent); });
}

std::unique_ptr<widgets::TForm> makeTprocesotareos(QWidget* owner) { return std::make_unique<Tprocesotareos>(owner); }

} // namespace capture
