/*
 * Builds three listing windows on the shared listing frame, plus one that has only a caption. A
 * constructor first lays out the controls and then loads the rows, because the load writes to the
 * grid pointer that the layout step sets. Late arrivals and incomplete punches come from the
 * processed period's table, while incidents come from the working folder. Printing and export pick
 * cells by position, counted from 1, so the order in which a load fills a row has to agree with
 * the grid headings, the print headings and the export headings. Buttons and filter boxes reach
 * their methods by name, so renaming a method means changing its string too.
 */
#include "reports/windows/periodlistingwindows.h"

#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "reports/periodlistings.h"

#include <QCheckBox>
#include <QDate>

namespace fs = std::filesystem;

namespace reports {

namespace {

// Takes the bytes as UTF-8, which is how fromStdString reads them.
QString q(const std::string& s) { return QString::fromStdString(s); }
// An empty table date becomes a null QDate and its year, month and day are not read. The row
// carries a date value, not a formatted text.
QDate qdate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

} // namespace

// The path is worked out again on each call from the root in the settings; nothing is kept between
// calls, so a changed root counts from the next load on.
fs::path CFILER() {
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  return paths.require(QStringLiteral("c:\\velmora\\temp\\preporte.dbf"));
}

// --- TListTardanza -------------------------------------------------------

TListTardanza::TListTardanza(QWidget* owner) : ListingWindow(owner) {
  // CreateForm has to come first: it sets otardanzas, which fcargar uses to hand over the rows.
  CreateForm();
  fcargar();
}

void TListTardanza::CreateForm() {
  // Seven headings for the seven values that fcargar puts in a row. The closing false turns off
  // sorting by heading, so unlike the other two listings this one is not reordered by a click.
  buildFrame({QStringLiteral("Dia"), QStringLiteral("Fecha"), QStringLiteral("Dni "), QStringLiteral("Nombres"),
              QStringLiteral("Hora Ingreso"), QStringLiteral("Hora de Llegada"), QStringLiteral("Atraso")},
             QStringLiteral("Activar Filtrado Especial "), "fcambiar", QStringLiteral("Listado  de Tardanzas "), false);
  addHeaderButton(QStringLiteral("Imprimir"), "fimprimir", QStyle::SP_FileDialogDetailedView);
  addHeaderButton(QStringLiteral("Salir"), "fsalir", QStyle::SP_DialogCloseButton);
  addHeaderButton(QStringLiteral("Exportar"), "fexportar", QStyle::SP_DialogSaveButton);
  // Second names for controls that the frame built; they are valid only after buildFrame and must
  // not be deleted through these pointers.
  otardanzas = grid();
  oActivar = filterBox();
}

void TListTardanza::fcargar() {
  // With no period prepared the load stops here, before the period note and before setRows, so the
  // grid keeps what it had: nothing, when called from the constructor.
  if (!periodTablesReady({CFILER()})) return;
  tellPeriodKind();
  std::vector<widgets::GridRow> rows;
  // The order here fixes the element numbers used by print and export: dia is element 1, fecha 2,
  // and so on to atraso as element 7.
  for (const auto& d : lateDays(CFILER()))
    rows.push_back({q(d.dia), qdate(d.fecha), q(d.dni), q(d.nombre), q(d.entrada), q(d.llegada), q(d.atraso)});
  // The grid is filled in one step after the whole table is read; if reading throws, its earlier
  // rows are untouched.
  otardanzas->setRows(std::move(rows));
}

void TListTardanza::fcambiar() {
  const widgets::MethodTrace trace;
  followFilterBox();
}

void TListTardanza::fimprimir() {
  const widgets::MethodTrace trace;
  widgets::PrintLayout p;
  p.title = QStringLiteral("REPORTE DE TARDANZAS REGISTRADAS");
  p.font = {QStringLiteral("Arial"), 8, true};
  p.rules = widgets::ReportRules::All;
  const QStringList heads = {QStringLiteral("Dia"),     QStringLiteral("Fecha "),  QStringLiteral("DNI"),
                             QStringLiteral("Nombre"),  QStringLiteral("Entrada"), QStringLiteral("ingreso"),
                             QStringLiteral("Tardanza")};
  // List positions count from 0 and row elements from 1: heads[0], "Dia", prints element 1 and
  // heads[6], "Tardanza", prints element 7. A heading added in the middle shifts the ones after it
  // to other elements.
  for (int i = 0; i < heads.size(); ++i) p.columns.push_back(widgets::elementColumn(heads[i], i + 1));
  printListing(p);
}

void TListTardanza::fexportar() {
  const widgets::MethodTrace trace;
  ExportLayout e;
  e.headings = {QStringLiteral("Dia"),     QStringLiteral("Fecha"),   QStringLiteral("DNI"),
                QStringLiteral("Nombre"),  QStringLiteral("Entrada"), QStringLiteral("Ingreso"),
                QStringLiteral("Tardanza")};
  e.cells = elementCells(1, 7);
  // The message carries a fixed title in place of the file's full path. That title is a separate
  // text from the file name, so renaming the file does not change it.
  exportListing(QStringLiteral("Listado de tardanzas.xls"), e,
                {QStringLiteral("Proceso Realizado "), QStringLiteral("Listado de Tardanzas .xls"),
                 platform::MessageKind::Plain});
}

void TListTardanza::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

// --- TListMarcErroneas ---------------------------------------------------

TListMarcErroneas::TListMarcErroneas(QWidget* owner) : ListingWindow(owner) {
  CreateForm();
  fcargar();
}

void TListMarcErroneas::CreateForm() {
  // Twelve headings: five for the day, the person and the expected entry, six for three pairs of
  // punches, and "Estado" last.
  buildFrame({QStringLiteral("Dia"), QStringLiteral("Fecha(a/m/d)"), QStringLiteral("DNI"), QStringLiteral("Nombre"),
              QStringLiteral("Entrada"), QStringLiteral("Ingreso"), QStringLiteral("Salida"), QStringLiteral("Ingreso "),
              QStringLiteral("Salida"), QStringLiteral("Ingreso"), QStringLiteral("Salida"), QStringLiteral("Estado")},
             QStringLiteral("Activar Filtrado Especial"), "fcambiarfiltro",
             QStringLiteral("Listado de Marcas Incompletas en el Sistema "), true);
  addHeaderButton(QStringLiteral("Imprimir"), "fimprimir", QStyle::SP_FileDialogDetailedView);
  addHeaderButton(QStringLiteral("Exportar"), "fexportar", QStyle::SP_DialogSaveButton);
  addHeaderButton(QStringLiteral("Salir"), "fsalir", QStyle::SP_DialogCloseButton);
  oErroneas = grid();
  oActivar = filterBox();
}

void TListMarcErroneas::fcargar() {
  const widgets::MethodTrace trace;
  if (!periodTablesReady({CFILER()})) return;
  tellPeriodKind();
  std::vector<widgets::GridRow> rows;
  for (const auto& d : incompleteDays(CFILER())) {
    widgets::GridRow r{q(d.dia), qdate(d.fecha), q(d.dni), q(d.nombre), q(d.entrada)};
    // The punches follow the five fixed values, so they start at element 6. With six of them they
    // fill elements 6 to 11 and horas lands on element 12, under "Estado"; another number of
    // punches would move horas under a different heading.
    for (const auto& m : d.marcas) r.append(q(m));
    r.append(q(d.horas));
    rows.push_back(r);
  }
  oErroneas->setRows(std::move(rows));
}

void TListMarcErroneas::fimprimir() {
  const widgets::MethodTrace trace;
  widgets::PrintLayout p;
  p.title = QStringLiteral("REPORTE DE MARCAS ERRONEAS REGISTRADAS");
  p.font = {QStringLiteral("Arial"), 8, true};
  p.rules = widgets::ReportRules::All;
  const QStringList heads = {QStringLiteral("Dia"),     QStringLiteral("Fecha "),  QStringLiteral("DNI"),
                             QStringLiteral("Nombre"),  QStringLiteral("Entrada"), QStringLiteral("ingreso"),
                             QStringLiteral("Salida"),  QStringLiteral("Ingreso"), QStringLiteral("Salida"),
                             QStringLiteral("Ingreso"), QStringLiteral("Salida"),  QStringLiteral("Estado")};
  // The same numbering as the row built in fcargar: heads[5], the first "ingreso", prints element
  // 6, and heads[11], "Estado", prints element 12.
  for (int i = 0; i < heads.size(); ++i) p.columns.push_back(widgets::elementColumn(heads[i], i + 1));
  printListing(p);
}

void TListMarcErroneas::fexportar() {
  const widgets::MethodTrace trace;
  ExportLayout e;
  e.headings = {QStringLiteral("Dia"),     QStringLiteral("Fecha"),   QStringLiteral("DNI"),
                QStringLiteral("Nombre"),  QStringLiteral("Entrada"), QStringLiteral("Ingreso"),
                QStringLiteral("Salida"),  QStringLiteral("Ingreso"), QStringLiteral("Salida"),
                QStringLiteral("Ingreso"), QStringLiteral("Salida"),  QStringLiteral("Estado")};
  e.cells = elementCells(1, 12);
  // The empty second value leaves the message titled with the file's full path, and the kind stays
  // at its default, Information.
  exportListing(QStringLiteral("Listado de marcas erroneas.xls"), e, {QStringLiteral("Proceso Finalizado "), {}});
}

void TListMarcErroneas::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void TListMarcErroneas::fcambiarfiltro() {
  const widgets::MethodTrace trace;
  followFilterBox();
}

// --- TListIncidencias ----------------------------------------------------

TListIncidencias::TListIncidencias(QWidget* owner) : ListingWindow(owner) {
  CreateForm();
  fcargar();
}

void TListIncidencias::CreateForm() {
  // Eight headings, in the order in which fcargar fills the row. "factivar" is the method that the
  // filter box calls.
  buildFrame({QStringLiteral("Dia"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Codigo"),
              QStringLiteral("DNI"), QStringLiteral("Nombre "), QStringLiteral("Descripcion"), QStringLiteral("Operador")},
             QStringLiteral("Activar Filtrado Especial"), "factivar", QStringLiteral("Reporte General de Incidencias "),
             true);
  addHeaderButton(QStringLiteral("Imprimir"), "fimprimir", QStyle::SP_FileDialogDetailedView);
  addHeaderButton(QStringLiteral("Exportar"), "fexportar", QStyle::SP_DialogSaveButton);
  addHeaderButton(QStringLiteral("Salir"), "fsalir", QStyle::SP_DialogCloseButton);
  omarcacion = grid();
  oActivar = filterBox();
}

void TListIncidencias::fcargar() {
  const widgets::MethodTrace trace;
  std::vector<widgets::GridRow> rows;
  // Incidents are read from the working folder and not from the processed period's table, so there
  // is no check that a period is ready and no note on the kind of period.
  for (const auto& i : incidents(platform::workingFolder()))
    rows.push_back({q(i.dia), qdate(i.fecha), q(i.hora), q(i.codigo), q(i.dni), q(i.nombre), q(i.descripcion),
                    q(i.operador)});
  omarcacion->setRows(std::move(rows));
}

void TListIncidencias::fimprimir() {
  const widgets::MethodTrace trace;
  widgets::PrintLayout p;
  p.title = QStringLiteral("REPORTE DIARIO DE INCIDENCIAS ");
  p.font = {QStringLiteral("Arial"), 8, false};
  p.rules = widgets::ReportRules::None;
  p.jobName = QStringLiteral("Reporte Diario de Incidencias  ");
  p.columnGap = 16;
  using widgets::elementColumn;
  // Print headings are worded apart from the grid's: element 7 is "Descripcion" on screen and
  // "Incidencia " on paper. The number after each heading, not the wording, ties it to the data.
  p.columns = {elementColumn(QStringLiteral("Dia"), 1),         elementColumn(QStringLiteral("Fecha "), 2),
               elementColumn(QStringLiteral("Hora"), 3),        elementColumn(QStringLiteral("Codigo"), 4),
               elementColumn(QStringLiteral("DNI"), 5, 8),      elementColumn(QStringLiteral("Nombre"), 6, 40),
               elementColumn(QStringLiteral("Incidencia "), 7), elementColumn(QStringLiteral("Operador"), 8)};
  printListing(p);
}

void TListIncidencias::fexportar() {
  const widgets::MethodTrace trace;
  ExportLayout e;
  // The run form takes its heading from title; the font size and the body and table texts belong
  // to the lines form, so they are left alone here.
  e.form = ExportLayout::Form::Run;
  e.title = QStringLiteral("Reporte de Incidencias en el Personal ");
  e.headings = {QStringLiteral("Dia"), QStringLiteral("Fecha"),  QStringLiteral("Hora"),       QStringLiteral("Codigo"),
                QStringLiteral("DNI"), QStringLiteral("Nombre"), QStringLiteral("Incidencia"), QStringLiteral("Operador")};
  // One cell for each of the eight headings above; the two lists have to grow together.
  e.cells = elementCells(1, 8);
  exportListing(QStringLiteral("Listado de Incidencias.xls"), e, {QStringLiteral("Proceso finalizado "), {}});
}

void TListIncidencias::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void TListIncidencias::factivar() {
  const widgets::MethodTrace trace;
  followFilterBox();
}

// --- TListPersonal -------------------------------------------------------

TListPersonal::TListPersonal(QWidget* owner) : widgets::TForm(owner) { CreateForm(); }

void TListPersonal::CreateForm() { setWindowTitle(QStringLiteral("Listado de Personal")); }

// The constructor also loads, so the window comes back already filled, or empty with its notice
// when no period is ready.
std::unique_ptr<widgets::TForm> makeTListTardanza(QWidget* owner) { return std::make_unique<TListTardanza>(owner); }
std::unique_ptr<widgets::TForm> makeTListMarcErroneas(QWidget* owner) {
  return std::make_unique<TListMarcErroneas>(owner);
}
std::unique_ptr<widgets::TForm> makeTListIncidencias(QWidget* owner) {
  return std::make_unique<TListIncidencias>(owner);
}

} // namespace reports
