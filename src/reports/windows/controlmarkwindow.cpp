/*
 * Shows the control marks of the last processed period in a grid and prints or exports them. The
 * constructor builds the frame and then loads the grid once: the shift-day table is read into day
 * records, and each record becomes one grid row. The print and export layouts hold no data of
 * their own; they pick cells out of those rows by element number, counted from 1. The element
 * order set when a row is built is therefore shared by the grid headings and both layouts, and a
 * change to it must be made in all of them.
 */
#include "reports/windows/controlmarkwindow.h"

#include "dbf/paths.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "reports/controlmarks.h"
#include "widgets/tablestep.h"

#include <QCheckBox>
#include <QDate>

namespace fs = std::filesystem;

namespace reports {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// An empty table date becomes a null QDate instead of being built from its year, month and day.
QDate qdate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

// The shift-day rows of the last period processed on this station.
fs::path shiftDaysTable() {
  // The settings are read on each call, so the table is looked for under the root configured at
  // that moment.
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  return dbf::tableFile(paths.tempFolder(), "bppasist");
}

// Element n of the day lands at index n - 1 of the row, so the date, element 2, is at index 1.
// Nothing may be skipped or inserted here, or every later column would shift.
widgets::GridRow gridRow(const ControlMarkDay& d) {
  widgets::GridRow row;
  row.reserve(kControlMarkElements);
  for (int n = 1; n <= kControlMarkElements; ++n) {
    // The date goes in as a QDate and not as text, so the cell keeps a date value.
    if (n == 2) row.append(qdate(d.fechain));
    else if (n == 12) row.append(d.marks); // a number: the heading sorts it as one
    else row.append(q(d.element(n)));
  }
  return row;
}

} // namespace

// CreateForm has to come first: fcargar fills the grid through omarcacion, which is null until the
// frame is built.
TListmarcas::TListmarcas(QWidget* owner) : ListingWindow(owner) {
  CreateForm();
  fcargar();
}

void TListmarcas::CreateForm() {
  // The fifteen headings stand in element order, from Dia as 1 to Observaciones as 15. The closing
  // true makes the grid sortable.
  buildFrame({QStringLiteral("Dia"), QStringLiteral("Fecha"), QStringLiteral("DNI"), QStringLiteral("Nombre"),
              QStringLiteral("Entrada"), QStringLiteral("Marca1"), QStringLiteral("Marca 2"), QStringLiteral("Marca 3"),
              QStringLiteral("Marca 4"), QStringLiteral("Marca 5"), QStringLiteral("Marca 6"),
              QStringLiteral("nº Marcas"), QStringLiteral("Empresa"), QStringLiteral("Grupo"),
              QStringLiteral("Observaciones")},
             QStringLiteral("Activar Filtrado Especial"), "factivar", QStringLiteral("Reporte de Marcas de Control "),
             true);
  // Handlers are given by name as strings, so renaming one of these invokable methods means
  // changing its string too; the compiler won't notice a mismatch.
  addHeaderButton(QStringLiteral("Imprimir"), "fimprimir", QStyle::SP_FileDialogDetailedView);
  addHeaderButton(QStringLiteral("Exportar"), "fexportar", QStyle::SP_DialogSaveButton);
  addHeaderButton(QStringLiteral("Salir"), "fsalir", QStyle::SP_DialogCloseButton);
  omarcacion = grid();
  oStatusBar1 = statusBar();
  oHeader1 = header();
  oActivar = filterBox();
}

void TListmarcas::fcargar() {
  const widgets::MethodTrace trace;
  const fs::path table = shiftDaysTable();
  // With no period prepared yet, the window stays open with an empty grid and the notice that
  // periodTablesReady puts up.
  if (!periodTablesReady({table})) return;
  tellPeriodKind();
  std::optional<std::vector<ControlMarkDay>> days;
  // Two failures end here: the step itself failing, and the reader returning no value. Either way
  // setRows is not reached and the grid keeps what it had.
  if (!widgets::tableStep([&] { days = controlMarkDays(table, platform::workingFolder()); }) || !days) return;
  std::vector<widgets::GridRow> rows;
  rows.reserve(days->size());
  for (const auto& d : *days) rows.push_back(gridRow(d));
  omarcacion->setRows(std::move(rows));
}

widgets::PrintLayout TListmarcas::printLayout() const {
  widgets::PrintLayout p;
  p.title = QStringLiteral("REPORTE DIARIO DE MARCACIONES DE ASISTENCIA");
  p.font = {QStringLiteral("Arial"), 8, false};
  p.rules = widgets::ReportRules::None;
  p.jobName = QStringLiteral("Reporte Diario de Marcaciones de Control ");
  p.columnGap = 16;
  // Fourteen columns, elements 1 to 14; Observaciones, element 15, is shown in the grid but not
  // printed.
  p.columns = {widgets::elementColumn(QStringLiteral("Dia"), 1),
               widgets::elementColumn(QStringLiteral("Fecha "), 2),
               widgets::elementColumn(QStringLiteral("DNI"), 3, 8),
               widgets::elementColumn(QStringLiteral("Nombre"), 4, 30),
               widgets::elementColumn(QStringLiteral("Entrada"), 5),
               widgets::elementColumn(QStringLiteral("Marca 1"), 6),
               widgets::elementColumn(QStringLiteral("Marca 2"), 7),
               widgets::elementColumn(QStringLiteral("Marca 3"), 8),
               widgets::elementColumn(QStringLiteral("Marca 4"), 9),
               widgets::elementColumn(QStringLiteral("Marca 5"), 10),
               widgets::elementColumn(QStringLiteral("Marca 6"), 11),
               widgets::elementColumn(QStringLiteral("Nº Marcas"), 12),
               widgets::elementColumn(QStringLiteral("Empresa"), 13),
               widgets::elementColumn(QStringLiteral("Grupo"), 14)};
  return p;
}

ExportLayout TListmarcas::exportLayout() const {
  ExportLayout e;
  e.form = ExportLayout::Form::Run;
  e.title = QStringLiteral("Reporte Diario de Marcaciones de Control ");
  e.headings = {QStringLiteral("Dia"),     QStringLiteral("Fecha"),        QStringLiteral("DNI"),
                QStringLiteral("Nombre"),  QStringLiteral("Entrada"),      QStringLiteral("Marca 1"),
                QStringLiteral("Marca 2"), QStringLiteral("Marca 3"),      QStringLiteral("Marca 4"),
                QStringLiteral("Marca 5"), QStringLiteral("Marca 6"),      QStringLiteral("Total Marcas"),
                QStringLiteral("Empresa"), QStringLiteral("Grupo")};
  // Cells pair with headings by position: eleven here, then the count, then two more make the
  // fourteen headings above.
  e.cells = elementCells(1, 11);
  // The count is padded on the left to five characters, so 6 becomes four spaces and a 6; a longer
  // text is left whole.
  e.cells.push_back([](const widgets::GridRow& row) { return widgets::element(row, 12).rightJustified(5); });
  for (auto& cell : elementCells(13, 14)) e.cells.push_back(std::move(cell));
  return e;
}

void TListmarcas::fimprimir() {
  const widgets::MethodTrace trace;
  printListing(printLayout());
}

void TListmarcas::fexportar() {
  const widgets::MethodTrace trace;
  exportListing(QStringLiteral("Listado de Marcaciones de Control.xls"), exportLayout());
}

void TListmarcas::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void TListmarcas::factivar() {
  const widgets::MethodTrace trace;
  followFilterBox();
}

std::unique_ptr<widgets::TForm> makeTListmarcas(QWidget* owner) { return std::make_unique<TListmarcas>(owner); }

} // namespace reports
