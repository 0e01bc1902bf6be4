/*
 * Shows the entry and exit marks of a processed period and offers them in three layouts. The
 * constructor builds the frame and loads the grid, and the first two layouts print or export the
 * rows that grid holds. The third, grouped by person, bypasses the grid: it reads the period
 * again, adds a footer text to each row and sends the result straight to the printer. All three
 * find their cells by element number, counted from 1, so the order in which a row is filled binds
 * the headings, the layouts and the footer position together.
 */
#include "reports/windows/entrywindow.h"

#include "reports/entrylisting.h"
#include "reports/windows/periodlistingwindows.h"

#include <QCheckBox>
#include <QDate>

namespace reports {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// An empty table date becomes a null QDate instead of being built from its year, month and day.
QDate qdate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

// Every element is stored, including those past the seventeen headings of the grid, because the
// grouped layout reads elements 18, 20, 21 and 24. Both arms of the choice are wrapped in QVariant
// since a QDate and a QString have no common type.
widgets::GridRow gridRow(const EntryDay& d) {
  widgets::GridRow row;
  row.reserve(kEntryElements);
  for (int n = 1; n <= kEntryElements; ++n) row.append(n == 2 ? QVariant(qdate(d.fecha)) : QVariant(q(d.element(n))));
  return row;
}

// The interval between two of the row's marks.
QString interval(const widgets::GridRow& row, int from, int to) {
  // The marks are read back from the row by element number, so interval(row, 6, 7) spans the first
  // Ingreso and the first Salida.
  return q(markInterval(widgets::element(row, from).toStdString(), widgets::element(row, to).toStdString()));
}

// The element numbers are captured by value because the column is used long after this call has
// returned. The second argument the printer passes is not needed.
widgets::PrintColumn intervalColumn(const QString& heading, int from, int to) {
  return {heading, [from, to](const widgets::GridRow& row, int) { return interval(row, from, to); }};
}

// The dated layouts' common frame: Arial 8 regular, unruled, gap 16.
widgets::PrintLayout dailyLayout(const QString& title, const QString& jobName) {
  widgets::PrintLayout p;
  p.title = title;
  p.font = {QStringLiteral("Arial"), 8, false};
  p.rules = widgets::ReportRules::None;
  p.jobName = jobName;
  p.columnGap = 16;
  return p;
}

// Only the form and title are set; each caller must add headings and cells in equal number.
ExportLayout dailyExport() {
  ExportLayout e;
  e.form = ExportLayout::Form::Run;
  e.title = QStringLiteral("Reporte Diario de Marcaciones de Asistencia ");
  return e;
}

// The element after the 24 of a row, where the grouped printout keeps the
// footer of the group the row ends.
constexpr int kFooterElement = kEntryElements + 1;

} // namespace

// CreateForm has to come first: fcargar fills the grid through omarcacion, which is null until the
// frame is built.
TListIngreso::TListIngreso(QWidget* owner) : ListingWindow(owner) {
  CreateForm();
  fcargar();
}

void TListIngreso::CreateForm() {
  // Seventeen headings for elements 1 to 17. The rows carry more elements than that, and those are
  // reached only by number. The closing true makes the grid sortable.
  buildFrame({QStringLiteral("Dia"), QStringLiteral("Fecha"), QStringLiteral("DNI"), QStringLiteral("Nombre"),
              QStringLiteral("Entrada"), QStringLiteral("Ingreso"), QStringLiteral("Salida"), QStringLiteral("Ingreso"),
              QStringLiteral("Salida"), QStringLiteral("Empresa"), QStringLiteral("Grupo"), QStringLiteral("H/Trab."),
              QStringLiteral("H. 25%"), QStringLiteral("H 35% "), QStringLiteral("H 100%"), QStringLiteral("T H/Ext"),
              QStringLiteral("Observaciones")},
             QStringLiteral("Activar Filtrado Especial"), "factivar",
             QStringLiteral("Reporte de Marcas de Ingresos y Salidas"), true);
  // Handlers are bound by name as strings, so a renamed invokable method needs its string changed
  // here as well; the compiler won't notice a mismatch.
  addHeaderButton(QStringLiteral("Imprimir/Modo1"), "fimprimir", QStyle::SP_FileDialogDetailedView);
  addHeaderButton(QStringLiteral("Exporta/Modo1"), "fexportar", QStyle::SP_DialogSaveButton);
  addHeaderButton(QStringLiteral("Salir"), "fsalir", QStyle::SP_DialogCloseButton);
  addHeaderButton(QStringLiteral("Imprimir/modo2"), "fimprimir2", QStyle::SP_FileDialogDetailedView);
  addHeaderButton(QStringLiteral("Exporta/Modo2"), "fexportar2", QStyle::SP_DialogSaveButton);
  addHeaderButton(QStringLiteral("Especial"), "generarproceso", QStyle::SP_FileDialogListView);
  // These members are second names for the widgets of the base class, so they can be taken only
  // after buildFrame has made them.
  omarcacion = grid();
  oStatusBar1 = statusBar();
  oHeader1 = header();
  oActivar = filterBox();
}

void TListIngreso::fcargar() {
  const widgets::MethodTrace trace;
  // A missing table leaves the grid empty and the notice in place.
  if (!periodTablesReady({CFILER()})) return;
  const auto days = entryDays(CFILER());
  // A failed read returns before the period label or the grid is touched. A period that reads well
  // but has no days goes on and sets an empty list.
  if (!days) return;
  tellPeriodKind();
  std::vector<widgets::GridRow> rows;
  rows.reserve(days->size());
  for (const auto& d : *days) rows.push_back(gridRow(d));
  omarcacion->setRows(std::move(rows));
}

// Prints elements 1 to 17 in their stored order, the same seventeen the grid has headings for.
widgets::PrintLayout TListIngreso::printLayout1() const {
  widgets::PrintLayout p = dailyLayout(QStringLiteral("REPORTE 1 DIARIO DE MARCACIONES DE ASISTENCIA"),
                                       QStringLiteral("Reporte 1 Diario de Marcaciones de Asistencia "));
  p.columns = {widgets::elementColumn(QStringLiteral("Dia"), 1),
               widgets::elementColumn(QStringLiteral("Fecha "), 2),
               widgets::elementColumn(QStringLiteral("DNI"), 3, 8),
               widgets::elementColumn(QStringLiteral("Nombre"), 4, 30),
               widgets::elementColumn(QStringLiteral("Entrada"), 5),
               widgets::elementColumn(QStringLiteral("ingreso"), 6),
               widgets::elementColumn(QStringLiteral("Salida"), 7),
               widgets::elementColumn(QStringLiteral("Ingreso"), 8),
               widgets::elementColumn(QStringLiteral("Salida"), 9),
               widgets::elementColumn(QStringLiteral("Empresa"), 10),
               widgets::elementColumn(QStringLiteral("Grupo"), 11),
               widgets::elementColumn(QStringLiteral("Total Horas"), 12),
               widgets::elementColumn(QStringLiteral("H. 25%"), 13),
               widgets::elementColumn(QStringLiteral("H. 35%"), 14),
               widgets::elementColumn(QStringLiteral("H. 100%"), 15),
               widgets::elementColumn(QStringLiteral("H. Extr"), 16),
               {QStringLiteral("Observaciones"),
                [](const widgets::GridRow& row, int) { return widgets::element(row, 17).trimmed(); }}};
  return p;
}

ExportLayout TListIngreso::exportLayout1() const {
  ExportLayout e = dailyExport();
  e.headings = {QStringLiteral("Dia"),           QStringLiteral("Fecha"),
                QStringLiteral("DNI"),           QStringLiteral("Nombre"),
                QStringLiteral("Entrada"),       QStringLiteral("Ingreso"),
                QStringLiteral("Salida"),        QStringLiteral("Ingreso"),
                QStringLiteral("Salida"),        QStringLiteral("Empresa"),
                QStringLiteral("Grupo"),         QStringLiteral("Total Horas Trabajadas"),
                QStringLiteral("Horas al 25 %"), QStringLiteral("Horas al 35%"),
                QStringLiteral("Horas al 100%"), QStringLiteral("Total Horas Extras"),
                QStringLiteral("Observaciones")};
  // One cell for each of the seventeen headings, in the same order. Unlike the printout, the
  // remarks in element 17 are exported untrimmed.
  e.cells = elementCells(1, 17);
  return e;
}

// Lays the four punches out as three stretches, each with its start, its end and the time between:
// work from 6 to 7, the meal break from 7 to 8, and work again from 8 to 9. Elements 7 and 8 each
// end one stretch and begin the next, so they are printed twice. Company, group, the split of
// overtime by rate and the remarks are left out.
widgets::PrintLayout TListIngreso::printLayout2() const {
  widgets::PrintLayout p = dailyLayout(QStringLiteral("REPORTE 2 DIARIO DE MARCACIONES DE ASISTENCIA"),
                                       QStringLiteral("Reporte 2 Diario de Marcaciones de Asistencia "));
  p.columns = {widgets::elementColumn(QStringLiteral("Dia"), 1),
               widgets::elementColumn(QStringLiteral("Fecha "), 2),
               widgets::elementColumn(QStringLiteral("DNI"), 3, 8),
               widgets::elementColumn(QStringLiteral("Nombre"), 4, 30),
               widgets::elementColumn(QStringLiteral("Entrada"), 5),
               widgets::elementColumn(QStringLiteral("ingreso"), 6),
               widgets::elementColumn(QStringLiteral("Sal/Refr"), 7),
               intervalColumn(QStringLiteral("Tiempo"), 6, 7),
               widgets::elementColumn(QStringLiteral("Ini/Refr."), 7),
               widgets::elementColumn(QStringLiteral("Reg/Refrig"), 8),
               intervalColumn(QStringLiteral("Refrig"), 7, 8),
               widgets::elementColumn(QStringLiteral("Reg/Refrig"), 8),
               widgets::elementColumn(QStringLiteral("Salida"), 9),
               intervalColumn(QStringLiteral("Tiempo"), 8, 9),
               widgets::elementColumn(QStringLiteral("Total Horas"), 12),
               widgets::elementColumn(QStringLiteral("H. Extr"), 16)};
  return p;
}

// Follows the same sixteen columns as printLayout2, so a change of order or content in one
// normally belongs in the other too.
ExportLayout TListIngreso::exportLayout2() const {
  ExportLayout e = dailyExport();
  e.headings = {QStringLiteral("Dia"),
                QStringLiteral("Fecha"),
                QStringLiteral("DNI"),
                QStringLiteral("Nombre"),
                QStringLiteral("Entrada"),
                QStringLiteral("Ingreso"),
                QStringLiteral("Salida Refrig."),
                QStringLiteral("Tiempro Transcurrido"),
                QStringLiteral("Salida Refrigerio"),
                QStringLiteral("Retorno de Refrigerio"),
                QStringLiteral("Tiempo en refrigerio"),
                QStringLiteral("Retorno Refrigerio"),
                QStringLiteral("Salida de Trabajo"),
                QStringLiteral("Tiempo Transcurrido"),
                QStringLiteral("Total Horas Trabajadas"),
                QStringLiteral("Total Horas Extras")};
  // Both helpers capture their numbers by value, since the cells outlive this function and are
  // called once per exported row.
  const auto el = [](int n) { return [n](const widgets::GridRow& row) { return widgets::element(row, n); }; };
  const auto gap = [](int from, int to) {
    return [from, to](const widgets::GridRow& row) { return interval(row, from, to); };
  };
  // Sixteen cells for sixteen headings, matched by position. The intervals fall in places 8, 11
  // and 14: gap(6, 7) under the first elapsed time, gap(7, 8) under the break and gap(8, 9) under
  // the last.
  e.cells = {el(1), el(2), el(3),     el(4), el(5), el(6),     el(7),  gap(6, 7),
             el(7), el(8), gap(7, 8), el(8), el(9), gap(8, 9), el(12), el(16)};
  return e;
}

// Static, as it depends on no window, but it fits only rows made by specialRows: the footer it
// reads is not in the rows of the grid.
widgets::PrintLayout TListIngreso::specialLayout() {
  widgets::PrintLayout p = dailyLayout(QStringLiteral("REPORTE 3 DIARIO DE MARCACIONES DE ASISTENCIA"),
                                       QStringLiteral("Reporte 3 Diario de Marcaciones de Asistencia "));
  p.picture = false;
  p.ruleAboveHeadings = true;
  // The order is not that of the elements: the third pair of marks, 20 and 21, follows the first
  // four, and the lateness in 18 stands between the total and the overtime. The name is not a
  // column here.
  p.columns = {widgets::elementColumn(QStringLiteral("Dia"), 1),
               widgets::elementColumn(QStringLiteral("Fecha "), 2),
               widgets::elementColumn(QStringLiteral("DNI"), 3, 8),
               widgets::elementColumn(QStringLiteral("Entrada"), 5),
               widgets::elementColumn(QStringLiteral("ingreso"), 6),
               widgets::elementColumn(QStringLiteral("Sal/Refr"), 7),
               widgets::elementColumn(QStringLiteral("Reg/Refrig"), 8),
               widgets::elementColumn(QStringLiteral("Salida"), 9),
               widgets::elementColumn(QStringLiteral("Retorno"), 20),
               widgets::elementColumn(QStringLiteral("Salida"), 21),
               widgets::elementColumn(QStringLiteral("Total Horas"), 12),
               widgets::elementColumn(QStringLiteral("Tardanza"), 18),
               widgets::elementColumn(QStringLiteral("Hor 25%"), 13),
               widgets::elementColumn(QStringLiteral("Hor 35%"), 14),
               widgets::elementColumn(QStringLiteral("Hor 100%"), 15),
               widgets::elementColumn(QStringLiteral("Observaciones"), 17)};
  // A person is a run of records with one code, as the footers were
  // totalled.
  p.groupKey = [](const widgets::GridRow& row) { return widgets::element(row, 24); };
  // Takes the footer from the group's last row, so rows must arrive in the order in which the
  // footers were worked out; sorting them first would put footers on the wrong rows.
  p.groupFooter = [](const widgets::GridRow& lastRow) { return widgets::element(lastRow, kFooterElement); };
  return p;
}

// Needs a window because a missing table puts the notice on it; the static overload does only the
// reading.
std::optional<std::vector<widgets::GridRow>> TListIngreso::specialRows() {
  if (!periodTablesReady({CFILER()})) return std::nullopt;
  return specialRows(CFILER());
}

// No value means the period could not be read, while a period without days gives an empty list.
// Callers have to tell the two apart.
std::optional<std::vector<widgets::GridRow>> TListIngreso::specialRows(const std::filesystem::path& preporte) {
  const auto days = entryDays(preporte, "bpppasist");
  if (!days) return std::nullopt;
  // The footers are worked out over the whole list in stored order, with the entry at an index
  // belonging to the day at that index.
  const std::vector<std::string> footers = groupFooters(*days);
  std::vector<widgets::GridRow> rows;
  rows.reserve(days->size());
  for (std::size_t i = 0; i < days->size(); ++i) {
    rows.push_back(gridRow((*days)[i]));
    // gridRow has just filled kEntryElements elements, so this one becomes the next, which is
    // kFooterElement: 25 after 24. Anything appended before it would make the layout print the
    // wrong text as a footer.
    rows.back().append(q(footers[i]));
  }
  return rows;
}

void TListIngreso::fimprimir() {
  const widgets::MethodTrace trace;
  printListing(printLayout1());
}

void TListIngreso::fexportar() {
  const widgets::MethodTrace trace;
  exportListing(QStringLiteral("Listado de marcas de Ingreso.xls"), exportLayout1());
}

void TListIngreso::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void TListIngreso::fimprimir2() {
  const widgets::MethodTrace trace;
  // Uses the same grid rows as the first mode; only the layout differs.
  printListing(printLayout2());
}

void TListIngreso::fexportar2() {
  const widgets::MethodTrace trace;
  exportListing(QStringLiteral("Listado de marcas de Ingreso con Intervalos.xls"), exportLayout2());
}

void TListIngreso::generarproceso() {
  const widgets::MethodTrace trace;
  // The Especial button is bound to this method, which only passes the call on to the grouped
  // printout.
  fimprimir3();
}

void TListIngreso::factivar() {
  const widgets::MethodTrace trace;
  followFilterBox();
}

void TListIngreso::fimprimir3() {
  const widgets::MethodTrace trace;
  // The rows are read anew on each press, so sorting or filtering the grid has no effect on this
  // printout.
  const auto rows = specialRows();
  if (!rows) return;
  widgets::ListingRows printed;
  printed.reserve(rows->size());
  // The list holds pointers into rows, which is complete by now and must stay alive and unchanged
  // until printRows returns.
  for (const auto& r : *rows) printed.push_back(&r);
  // Calls printRows directly because printListing would take the rows of the grid, which have no
  // footer element.
  widgets::printRows(this, specialLayout(), printed);
}

// The window is handed over already loaded, as its constructor does the reading.
std::unique_ptr<widgets::TForm> makeTListIngreso(QWidget* owner) { return std::make_unique<TListIngreso>(owner); }

} // namespace reports
