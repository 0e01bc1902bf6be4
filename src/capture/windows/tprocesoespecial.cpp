#include "capture/windows/tprocesoespecial.h"

#include "capture/consolidate.h"
#include "capture/trusted.h"
#include "datastore/personnel.h"
#include "dbf/table.h"
#include "platform/errorsys.h"
#include "schedules/schedule.h"
#include "widgets/arraygrid.h"
#include "widgets/tablestep.h"

#include <QCheckBox>

namespace capture {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QVariant& v) { return v.toString().toStdString(); }

} // namespace

Tprocesoespecial::Tprocesoespecial(QWidget* owner) : GenerationFrame(owner) { CreateForm(); }

void Tprocesoespecial::CreateForm() {
  buildFrame({QStringLiteral("procesoespecial"), QStringLiteral("Reemplazar segun  Horario"),
              QStringLiteral("Marcar Dias Segun Horario  Asignado"), true});
  // The status bar made, the list is loaded.
  finicia();
}

void Tprocesoespecial::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void Tprocesoespecial::finicia() {
  const widgets::MethodTrace trace;
  // As the list has always done, for the rest of the run.
  dbf::setHideDeleted(true);
  datastore::PersonsOnFile persons;
  if (!widgets::tableStep([&] { persons = datastore::readPersonnel(workFolder_); }, QStringLiteral("personal"))) return;
  std::vector<widgets::GridRow> rows;
  for (const auto& [code, p] : persons)
    if (!code.empty() && !p.deleted && p.active)
      rows.push_back({q(code), q(p.name), q(p.dni), q(p.company), q(p.group), q(p.option), q(p.schedule)});
  aPersonal->setRows(std::move(rows));
}

void Tprocesoespecial::ffiltrado() {
  const widgets::MethodTrace trace;
  aPersonal->setFilterRowVisible(oFiltrado->isChecked());
}

void Tprocesoespecial::fasignado() {
  const widgets::MethodTrace trace;
  const bool on = oAsignado->isChecked();
  for (QCheckBox* box : weekdayBoxes()) box->setChecked(on);
  oCheckFeriados->setChecked(!on);
}

void Tprocesoespecial::fayudatipo1() { const widgets::MethodTrace trace; }

void Tprocesoespecial::fseleccionr() {
  const widgets::MethodTrace trace;
  fseleccionar();
}

void Tprocesoespecial::fseleccionar() {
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
        const auto schedules = schedules::loadSchedules(workFolder_);
        summary = generateForSchedules(workFolder_, persons, schedules, request(), variation(),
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

void Tprocesoespecial::fconsolida() {
  const widgets::MethodTrace trace;
  consolidateWork();
}

std::unique_ptr<widgets::TForm> makeTprocesoespecial(QWidget* owner) {
  return std::make_unique<Tprocesoespecial>(owner);
}

} // namespace capture
