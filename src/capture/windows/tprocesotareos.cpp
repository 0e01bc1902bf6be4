#include "capture/windows/tprocesotareos.h"

#include "capture/consolidate.h"
#include "capture/trusted.h"
#include "datastore/personnel.h"
#include "dbf/table.h"
#include "platform/errorsys.h"
#include "platform/services.h"
#include "schedules/rosters.h"
#include "widgets/arraygrid.h"
#include "widgets/pickers.h"
#include "widgets/tablestep.h"

#include <QCheckBox>
#include <QTimer>

#include <set>

namespace capture {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QVariant& v) { return v.toString().toStdString(); }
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
  if (started_) return;
  started_ = true;
  call("finicia");
}

void Tprocesotareos::mousePressEvent(QMouseEvent* event) {
  GenerationFrame::mousePressEvent(event);
  if (!busy()) call("ffecha");
}

void Tprocesotareos::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void Tprocesotareos::finicia() {
  const widgets::MethodTrace trace;
  const schedules::RosterWork roster(workFolder_);
  if (!roster.exists()) {
    platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("No existe archivo a procesar "));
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
  for (const auto& r : rows) codes.insert(r.code);
  std::vector<widgets::GridRow> list;
  for (const auto& code : codes) {
    const auto found = persons.find(code);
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

void Tprocesotareos::ffiltrado() {
  const widgets::MethodTrace trace;
  aPersonal->setFilterRowVisible(oFiltrado->isChecked());
}

void Tprocesotareos::fasignado() {
  const widgets::MethodTrace trace;
  const bool on = oAsignado->isChecked();
  for (QCheckBox* box : weekdayBoxes()) box->setChecked(on);
  oCheckFeriados->setChecked(!on);
}

void Tprocesotareos::fayudatipo1() { const widgets::MethodTrace trace; }

void Tprocesotareos::fseleccionr() {
  const widgets::MethodTrace trace;
  fseleccionar();
}

void Tprocesotareos::fseleccionar() {
  const widgets::MethodTrace trace;
  generateWith([this] {
    std::vector<TrustedPerson> persons;
    for (const int r : chosenRows()) {
      const widgets::GridRow& row = aPersonal->row(r);
      persons.push_back(
          {{s(row.value(Codigo)), s(row.value(Dni)), s(row.value(Nombre)), s(row.value(Empresa)), s(row.value(Grupo))},
           s(row.value(Ho))});
    }
    TrustedSummary summary;
    try {
      const bool done = widgets::tableStep([&] {
        summary = generateForRoster(workFolder_, persons, request(), variation(),
                                    [this](int percent) { progressTo(percent); });
      });
      if (!done) return false;
    } catch (const TableInUse& held) {
      platform::showTableInUse(q(held.table()));
      return false;
    }
    showSummary(summary);
    return true;
  });
}

void Tprocesotareos::fconsolida() {
  const widgets::MethodTrace trace;
  consolidateWork();
}

std::unique_ptr<widgets::TForm> makeTprocesotareos(QWidget* owner) { return std::make_unique<Tprocesotareos>(owner); }

} // namespace capture
