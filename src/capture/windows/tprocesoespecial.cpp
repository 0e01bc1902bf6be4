/*
 * Fills the staff list of the generation frame and produces punches for the chosen persons from
 * their schedules. The constructor builds the frame and loads the list at once, since finicia()
 * puts its rows into the frame's grid.
 */
#include "capture/windows/tprocesoespecial.h"

#include "capture/trusted.h"
#include "datastore/personnel.h"
#include "dbf/table.h"
#include "schedules/schedule.h"
#include "widgets/arraygrid.h"
#include "widgets/tablestep.h"


namespace capture {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

Tprocesoespecial::Tprocesoespecial(QWidget* owner) : GenerationFrame(owner) { CreateForm(); }

void Tprocesoespecial::CreateForm() {
  buildFrame({QStringLiteral("procesoespecial"), QStringLiteral("Reemplazar segun  Horario"),
              QStringLiteral("Marcar Dias Segun Horario  Asignado"), true});
  // The status bar made, the list is loaded.
  finicia();
}

void Tprocesoespecial::finicia() {
  const widgets::MethodTrace trace;
  // As the list has always done, for the rest of the run.
  dbf::setHideDeleted(true);
  datastore::PersonsOnFile persons;
  // When the read fails, the method ends here and the list keeps the rows it had.
  if (!widgets::tableStep([&] { persons = datastore::readPersonnel(workFolder_); }, QStringLiteral("personal"))) return;
  std::vector<widgets::GridRow> rows;
  // Persons with an empty code, a deletion mark or no active flag are left out, so they cannot be
  // chosen.
  for (const auto& [code, p] : persons)
    if (!code.empty() && !p.deleted && p.active)
      rows.push_back({q(code), q(p.name), q(p.dni), q(p.company), q(p.group), q(p.option), q(p.schedule)});
  aPersonal->setRows(std::move(rows));
}

TrustedSummary Tprocesoespecial::generateFor(const std::vector<TrustedPerson>& persons) {
  // Read again on each run, not kept in the window.
  const auto schedules = schedules::loadSchedules(workFolder_);
  return generateForSchedules(workFolder_, persons, schedules, request(), variation(),
                              [this](int percent) { progressTo(percent); });
}

std::unique_ptr<widgets::TForm> makeTprocesoespecial(QWidget* owner) {
  return std::make_unique<Tprocesoespecial>(owner);
}

} // namespace capture
