/*
 * Builds the condensed period summary and the weekly summary on the shared listing frame. The
 * condensed window opens empty and loads when its button is pressed, with a progress bar; the
 * weekly one loads as it is constructed. Both receive rows of plain text, put them in the grid
 * unchanged, and convert certain cells only when printing or exporting. Columns are chosen by
 * element number, counted from 1, so row order, headings and layouts must change together. The
 * text or headings set by a load are reused by the layouts, so what is printed or exported
 * describes the last load.
 */
#include "reports/windows/summarywindows.h"

#include "dbf/date.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "reports/summaries.h"
#include "reports/windows/periodlistingwindows.h"
#include "widgets/headerbar.h"
#include "widgets/tablestep.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace reports {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QDate qdate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }
// The way back from qdate: a null QDate, or one that fromYmd refuses, becomes the empty table
// date, so an empty date survives the trip in both directions.
dbf::Date date(const QDate& d) {
  return d.isValid() ? dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date()) : dbf::Date();
}

// Keeps the number and order of rows and cells, since later column choices rest on position. Every
// cell goes in as text, dates and numbers included.
std::vector<widgets::GridRow> gridRows(const std::vector<SummaryRow>& rows) {
  std::vector<widgets::GridRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    widgets::GridRow r;
    r.reserve(static_cast<qsizetype>(row.size()));
    for (const auto& cell : row) r.append(q(cell));
    out.push_back(std::move(r));
  }
  return out;
}

QStringList qlist(const std::vector<std::string>& texts) {
  QStringList out;
  for (const auto& t : texts) out.append(q(t));
  return out;
}

using Cell = std::function<QString(const widgets::GridRow&)>;

// Makes a cell that reads element n, counted from 1, and passes its text through the given
// function. Both arguments are captured by value, so the cell can outlive this call. The function
// sees a view of a temporary string that lasts only for the call, so it must return its own text
// and not keep the view.
Cell elementThrough(int n, std::string (*through)(std::string_view)) {
  return [n, through](const widgets::GridRow& row) { return q(through(widgets::element(row, n).toStdString())); };
}

widgets::PrintColumn printedThrough(const QString& heading, int n, std::string (*through)(std::string_view)) {
  widgets::PrintColumn column;
  column.heading = heading;
  // The second argument is the row's printed number, which these columns ignore; the "Nro" column
  // of the condensed printout is one that uses it.
  column.value = [cell = elementThrough(n, through)](const widgets::GridRow& row, int) { return cell(row); };
  return column;
}

// The shift-day rows of the last period processed on this station.
fs::path shiftDaysTable() {
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  return paths.require(QStringLiteral("c:\\velmora\\temp\\bppasist.dbf"));
}

} // namespace

// --- TListHorasEx ------------------------------------------------------------

TListHorasEx::TListHorasEx(QWidget* owner) : ListingWindow(owner) { CreateForm(); }

void TListHorasEx::CreateForm() {
  // These 28 headings set the numbering that the rest of the class uses: "Codigo" is element 1,
  // "Diurnas" 4, "H25%" 21, "Min/Tard" 25 and "Horario" 28.
  const QStringList headings = {
      QStringLiteral("Codigo"),   QStringLiteral("DNI"),      QStringLiteral("Nombres"),  QStringLiteral("Diurnas"),
      QStringLiteral("Noctur"),   QStringLiteral("Tot/hor"),  QStringLiteral("Hor/Prog"), QStringLiteral("Per/Dias"),
      QStringLiteral("Dia/Trab"), QStringLiteral("Descanso"), QStringLiteral("Falt/Sj"),  QStringLiteral("Permiso"),
      QStringLiteral("D/Medico"), QStringLiteral("D/Natal"),  QStringLiteral("Lic/Sin"),  QStringLiteral("Susp."),
      QStringLiteral("Vac."),     QStringLiteral("Rem."),     QStringLiteral("Com."),     QStringLiteral("Fer"),
      QStringLiteral("H25%"),     QStringLiteral("H35%"),     QStringLiteral("H100%"),    QStringLiteral("Num/Tard"),
      QStringLiteral("Min/Tard"), QStringLiteral("Empresa"),  QStringLiteral("Grupo"),    QStringLiteral("Horario")};
  buildFrame(headings, QStringLiteral("Activar Filtrado especial"), "ffiltro",
             QStringLiteral("Reporte Condensado por el Periodo"), true);
  // Tips are matched to headings by position, so the empty entry holds the place of "Nombres";
  // without it, each later tip would move one column to the left. The list ends at the twentieth
  // heading, "Fer", and the last eight get no tip here.
  grid()->setHeadingToolTips(
      {QStringLiteral("Codigo del trabajador"),
       QStringLiteral("DNI del trabajador"),
       {},
       QStringLiteral("Horas diurnas trabajadas"),
       QStringLiteral("Horas Nocturnas trabajadas"),
       QStringLiteral("Total de Horas laboradas"),
       QStringLiteral("Horas Laborables que corresponden al periodo"),
       QStringLiteral("Periodo Seleccionar en Dias"),
       QStringLiteral("Dias Laborados en el periodo"),
       QStringLiteral("Dias de Descanso en el periodo"),
       QStringLiteral("Faltas injustificadas, Incluye Huelgas y Paros no autorizados"),
       QStringLiteral(
           "Permisos Concedidos , Incluye Licencias con Goce de Haber, Onomastico y Paro Sindical Reconocidos"),
       QStringLiteral("Descansos Medicos Concedidos"),
       QStringLiteral("Descansos de pre y Pos Natalidad  Remunerable"),
       QStringLiteral("Permisos y Licencias sin Goce de haber"),
       QStringLiteral("Suspenciones no remunerativas"),
       QStringLiteral("Dias de Vacaciones acumulados en el periodo"),
       QStringLiteral("Dias Remunerables , descontado faltas , suspenciones y permisos sin goce de haber."),
       QStringLiteral("Dias de Comision - Remunerables"),
       QStringLiteral("Feriados en el Periodo")});
  // The buttons call thin methods that pass on to the ones doing the work: "fimprimir" to
  // fimprime, "fexportare" to fexportar, "fajustar" to CALULORUM and "fplanicare" to fplanicarep.
  addHeaderButton(QStringLiteral("Imprimir"), "fimprimir", QStyle::SP_FileDialogDetailedView);
  addHeaderButton(QStringLiteral("Exportar"), "fexportare", QStyle::SP_DialogSaveButton);
  addHeaderButton(QStringLiteral("Ajustar"), "fajustar", QStyle::SP_BrowserReload);
  addHeaderButton(QStringLiteral("Salir"), "fsale", QStyle::SP_DialogCloseButton);
  addHeaderButton(QStringLiteral("Export/Planilla"), "fplanicare", QStyle::SP_DialogSaveButton);

  // "Procesar" with the progress of the load beside it, over the grid.
  auto* bar = new QHBoxLayout;
  oButton1 = new QPushButton(QStringLiteral("Procesar"), this);
  oButton1->setObjectName(QStringLiteral("oButton1"));
  oLabel1 = new QLabel(QStringLiteral("Procesando "), this);
  oProgressBar1 = new QProgressBar(this);
  oProgressBar1->setRange(0, 100);
  oProgressBar1->setValue(0);
  oLabel1->setBuddy(oProgressBar1);
  bar->addWidget(oButton1);
  bar->addWidget(oLabel1);
  // The stretch of 1 gives the progress bar the width that the button and the label leave over.
  bar->addWidget(oProgressBar1, 1);
  // Relies on buildFrame having given the window a QVBoxLayout that holds the grid directly; with
  // another kind of layout the cast yields null and the next line cannot run.
  auto* box = qobject_cast<QVBoxLayout*>(layout());
  // Inserting at the grid's own index puts the bar just above it: with the grid at index 2, the
  // bar takes 2 and the grid moves to 3.
  box->insertLayout(box->indexOf(grid()), bar);
  bind(oButton1, "procesar");

  oAmensual = grid();
  oStatusBar1 = statusBar();
  oHeader1 = header();
  oFiltro = filterBox();
}

void TListHorasEx::procesar() {
  const widgets::MethodTrace trace;
  // Clearing before the load means that a load which stops early leaves an empty grid, not the
  // previous run's rows. fcargare does not clear by itself.
  oAmensual->clearRows();
  fcargare();
}

void TListHorasEx::fcargare() {
  const widgets::MethodTrace trace;
  if (!periodTablesReady({CFILER()})) return;
  // The load lets the window repaint as it goes; nothing the person does
  // reaches the window until it ends.
  Busy busy(*this, {oButton1, oHeader1, oFiltro});
  // A previous run leaves the bar at its last value, so it is set back before reading starts.
  oProgressBar1->setValue(0);
  std::optional<CondensedSummary> summary;
  // The step fills summary through the captured reference. It stays empty if reading is cut short,
  // which is why both the step's answer and summary are tested below.
  const bool read = widgets::tableStep([&] {
    summary = condensedSummary(CFILER(), [this](int percent) {
      // Called from within the read with a percentage. The bar's range is 0 to 100, and
      // QProgressBar ignores values outside it.
      oProgressBar1->setValue(percent);
      widgets::keepPainted();
    });
  });
  if (!read || !summary) return; // told why: the table in use, or the error handler
  dfechaini = qdate(summary->first);
  dfechafin = qdate(summary->last);
  // The status text is more than a label: the printout takes it as its title and both exports
  // carry it, so it is set together with the rows it describes.
  setStatusText(q(summary->status));
  tellPeriodKind();
  oAmensual->setRows(gridRows(summary->rows));
  // Ends the busy state before the message opens, not after the person has closed it.
  busy.done();
  platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("Proceso Finalizado"));
}

widgets::PrintLayout TListHorasEx::printLayout() const {
  widgets::PrintLayout p;
  // Read at the moment of printing, so the title is the one set by the latest load.
  p.title = statusText();
  p.font = {QStringLiteral("Arial"), 6, true};
  p.rules = widgets::ReportRules::None;
  widgets::PrintColumn number;
  number.heading = QStringLiteral("Nro");
  // Pads the row number to three places: 7 prints as two spaces and "7", while 1000 keeps its four
  // digits.
  number.value = [](const widgets::GridRow&, int n) { return QStringLiteral("%1").arg(n, 3); };
  p.columns.push_back(number);
  using widgets::elementColumn;
  p.columns.push_back(elementColumn(QStringLiteral("Codigo"), 1));
  p.columns.push_back(elementColumn(QStringLiteral("DNI "), 2));
  p.columns.push_back(elementColumn(QStringLiteral("Nombre"), 3, 30));
  const QStringList rest = {
      QStringLiteral("Diurnas"), QStringLiteral("Noctur"),  QStringLiteral("Total"),  QStringLiteral("Ho/Prog"),
      QStringLiteral("Periodo"), QStringLiteral("Di/Trab"), QStringLiteral("Desc"),   QStringLiteral("F/sj"),
      QStringLiteral("Perm"),    QStringLiteral("D/Med."),  QStringLiteral("D/Nat."), QStringLiteral("LSGH"),
      QStringLiteral("Susp."),   QStringLiteral("Vac"),     QStringLiteral("D/Rem"),  QStringLiteral("Comis"),
      QStringLiteral("Feria"),   QStringLiteral("H25%"),    QStringLiteral("H35%"),   QStringLiteral("H100%"),
      QStringLiteral("N/Tar"),   QStringLiteral("Mi/Tar")};
  // The first three elements are already placed, so rest starts at element 4: rest[0], "Diurnas",
  // is 4 and rest[21], "Mi/Tar", is 25. Elements 26 to 28, the company, group and schedule, are
  // left off the paper.
  for (int i = 0; i < rest.size(); ++i) p.columns.push_back(elementColumn(rest[i], i + 4));
  return p;
}

ExportLayout TListHorasEx::fullExportLayout() const {
  ExportLayout e;
  e.fontSize = QStringLiteral("8");
  e.tableText = statusText();
  e.headings = {QStringLiteral("Codigo"),
                QStringLiteral("DNI"),
                QStringLiteral("Nombre"),
                QStringLiteral("Horas Diurnas"),
                QStringLiteral("Horas Nocturnas"),
                QStringLiteral("Total Horas"),
                QStringLiteral("Total Horas Programadas"),
                QStringLiteral("Dias en el Periodo "),
                QStringLiteral("Dias Trabajados"),
                QStringLiteral("Descansos"),
                QStringLiteral("Faltas "),
                QStringLiteral("Permisos"),
                QStringLiteral("Descanso Medico"),
                QStringLiteral("Pre y Post Natal"),
                QStringLiteral("Licencia Sin Goce de Haber"),
                QStringLiteral("Suspensiones"),
                QStringLiteral("Vacaciones"),
                QStringLiteral("Dias a Remunerar"),
                QStringLiteral("Dias Comision"),
                QStringLiteral("Feriados"),
                QStringLiteral("Horas al 25%"),
                QStringLiteral("Horas al 35%"),
                QStringLiteral("Horas al 100%"),
                QStringLiteral("Nro.Tardanzas"),
                QStringLiteral("Min.Tardanza"),
                QStringLiteral("Empresa"),
                QStringLiteral("Grupo"),
                QStringLiteral("Horario")};
  // Starts with a plain cell for each element. kCondensedElements has to agree with the 28
  // headings above for each cell to stand under its own.
  e.cells = elementCells(1, kCondensedElements);
  // Replaces six of the plain cells in place: the four hour totals (4 to 7), the company (26) and
  // the group (27) go through FCTEXTO. Cells count from 0, so element 4 is at index 3.
  for (const int n : {4, 5, 6, 7, 26, 27}) e.cells[static_cast<std::size_t>(n - 1)] = elementThrough(n, FCTEXTO);
  return e;
}

ExportLayout TListHorasEx::payrollExportLayout() const {
  ExportLayout e;
  e.fontSize = QStringLiteral("8");
  // Here the status text goes after the body tag, where the full export puts it after the table
  // tag.
  e.bodyText = statusText();
  e.closingCell = false;
  e.headings = {QStringLiteral("DNI"),
                QStringLiteral("Nombre"),
                QStringLiteral("Dias en el Periodo "),
                QStringLiteral("Dias Trabajados"),
                QStringLiteral("Faltas "),
                QStringLiteral("Permisos"),
                QStringLiteral("Descanso Medico"),
                QStringLiteral("Licencia Sin Goce de Haber"),
                QStringLiteral("Suspensiones"),
                QStringLiteral("Dias Comision"),
                QStringLiteral("Feriados"),
                QStringLiteral("Horas al 25%"),
                QStringLiteral("Horas al 35%"),
                QStringLiteral("Horas al 100%"),
                QStringLiteral("Min.Tardanza")};
  // A selection of elements for the 15 headings above, in their order: 2 is "DNI", 3 "Nombre", 8
  // "Dias en el Periodo ". Rest days (10), birth leave (14), holidays (17), paid days (18) and the
  // count of late arrivals (24) are passed over. elementCells is asked for a range of one, so
  // front() is that element's cell.
  for (const int n : {2, 3, 8, 9, 11, 12, 13, 15, 16, 19, 20}) e.cells.push_back(elementCells(n, n).front());
  // The overtime hours at 25, 35 and 100 percent go through FMINUTOS. They have to be added
  // between element 20 and element 25, because the order of adding is the order of the columns.
  for (const int n : {21, 22, 23}) e.cells.push_back(elementThrough(n, FMINUTOS));
  e.cells.push_back(elementCells(25, 25).front());
  return e;
}

void TListHorasEx::fimprime() {
  const widgets::MethodTrace trace;
  printListing(printLayout());
}

void TListHorasEx::fexportar() {
  const widgets::MethodTrace trace;
  // No completion is passed, so the default text is shown, titled with the file's full path.
  exportListing(QStringLiteral("Resumen Condensado Mensual.xls"), fullExportLayout());
}

void TListHorasEx::fplanicarep() {
  const widgets::MethodTrace trace;
  exportListing(QStringLiteral("Resumen Condensado para planilla.xls"), payrollExportLayout());
}

void TListHorasEx::CALULORUM() {
  const widgets::MethodTrace trace;
  // The window's layout keeps the grid to the window's size; what is left
  // to fit again is its columns.
  oAmensual->refit();
}

void TListHorasEx::ffiltro() {
  const widgets::MethodTrace trace;
  followFilterBox();
}

void TListHorasEx::fimprimir() {
  const widgets::MethodTrace trace;
  fimprime();
}

void TListHorasEx::fexportare() {
  const widgets::MethodTrace trace;
  fexportar();
}

void TListHorasEx::fajustar() {
  const widgets::MethodTrace trace;
  CALULORUM();
}

void TListHorasEx::fsale() {
  const widgets::MethodTrace trace;
  close();
}

void TListHorasEx::fplanicare() {
  const widgets::MethodTrace trace;
  fplanicarep();
}

void TListHorasEx::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

// --- TListSemanal ------------------------------------------------------------

TListSemanal::TListSemanal(QWidget* owner) : ListingWindow(owner) {
  // The order matters: fcargar replaces the headings and rows of the grid that CreateForm sets up.
  CreateForm();
  fcargar();
}

void TListSemanal::CreateForm() {
  // The week is not known yet, so the frame is built with the headings for an empty date;
  // fcabecera puts in those of the real week once the table is read.
  aTitulo = qlist(weeklyHeadings({}));
  buildFrame(aTitulo, QStringLiteral("Activar Filtrado especial"), "factivar",
             QStringLiteral("Reporte Ajustado por Semana "), true);
  addHeaderButton(QStringLiteral("Imprimir"), "fimprimir", QStyle::SP_FileDialogDetailedView);
  addHeaderButton(QStringLiteral("Exportar"), "fexportar", QStyle::SP_DialogSaveButton);
  addHeaderButton(QStringLiteral("Salir"), "fsalir", QStyle::SP_DialogCloseButton);
  oSemana = grid();
  oStatusBar1 = statusBar();
  oHeader1 = header();
  oactivar = filterBox();
}

void TListSemanal::fcargar() {
  const widgets::MethodTrace trace;
  // Two tables are needed: the shift days give the week's dates and the period table is read for
  // the rows. ready_ carries the outcome from step to step.
  ready_ = periodTablesReady({CFILER(), shiftDaysTable()});
  if (!ready_) return;
  tellPeriodKind();
  fcabecera();
  // Tested again because fcabecera may have cleared ready_. fdatos works from the dates that
  // fcabecera stores, so it must not run before it or after it has failed.
  if (ready_) fdatos();
}

void TListSemanal::fcabecera() {
  const widgets::MethodTrace trace;
  std::optional<WeekSpan> span;
  // The read runs first and span is looked at afterwards, so ready_ is true only when the step
  // succeeded and also found a week.
  ready_ = widgets::tableStep([&] { span = weekSpan(shiftDaysTable()); }) && span;
  if (!ready_) return;
  dFechain = qdate(span->first);
  dFechaFin = qdate(span->last);
  aTitulo = qlist(weeklyHeadings(span->first));
  // The same list is kept in aTitulo, from which printing and export take their headings, so they
  // follow the grid.
  oSemana->setHeadings(aTitulo);
}

void TListSemanal::fdatos() {
  const widgets::MethodTrace trace;
  std::optional<std::vector<SummaryRow>> rows;
  if (!widgets::tableStep([&] {
        // The stored dates are turned back into table dates to select the week.
        rows = weeklyRows({date(dFechain), date(dFechaFin)}, CFILER(), platform::workingFolder());
      }))
    return;
  // When the step fails or gives nothing, the grid's rows are not touched.
  if (rows) oSemana->setRows(gridRows(*rows));
}

widgets::PrintLayout TListSemanal::printLayout() const {
  widgets::PrintLayout p;
  p.title = QStringLiteral("REPORTE SEMANAL DE ASISTENCIA");
  p.font = {QStringLiteral("Arial"), 8, true};
  p.rules = widgets::ReportRules::All;
  // value() gives an empty heading where the list is too short, instead of failing. The first two
  // columns go through weeklyDni and weeklyName, so the paper can differ from the raw cell in the
  // grid.
  p.columns.push_back(printedThrough(aTitulo.value(0), 1, weeklyDni));
  p.columns.push_back(printedThrough(aTitulo.value(1), 2, weeklyName));
  // Elements 3 to 11 print as they are; n - 1 turns the element number into a list position, so
  // element 3 takes aTitulo's third heading. Anything past element 11 appears only in the export.
  for (int n = 3; n <= 11; ++n) p.columns.push_back(widgets::elementColumn(aTitulo.value(n - 1), n));
  return p;
}

ExportLayout TListSemanal::exportLayout() const {
  ExportLayout e;
  // Keeps the first eleven headings of the week and adds three fixed ones, fourteen in all.
  e.headings = aTitulo.mid(0, 11);
  e.headings << QStringLiteral("Periodo Semanal") << QStringLiteral("Grupo") << QStringLiteral("Empresa");
  e.cells = {elementThrough(1, weeklyDni), elementThrough(2, weeklyName)};
  // Two cells are already in place, so the rest start at element 3. Headings and cells match when
  // kWeeklyElements is 14.
  for (auto& cell : elementCells(3, kWeeklyElements)) e.cells.push_back(std::move(cell));
  return e;
}

void TListSemanal::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void TListSemanal::fexportar() {
  const widgets::MethodTrace trace;
  exportListing(QStringLiteral("Resumen de Marcas Semanales.xls"), exportLayout());
}

void TListSemanal::fimprimir() {
  const widgets::MethodTrace trace;
  printListing(printLayout());
}

void TListSemanal::factivar() {
  const widgets::MethodTrace trace;
  followFilterBox();
}

// The condensed window comes back with no rows until procesar runs, whereas the weekly one has
// already tried its load when it is returned.
std::unique_ptr<widgets::TForm> makeTListHorasEx(QWidget* owner) { return std::make_unique<TListHorasEx>(owner); }
std::unique_ptr<widgets::TForm> makeTListSemanal(QWidget* owner) { return std::make_unique<TListSemanal>(owner); }

} // namespace reports
