/*
 * Builds the absence listing window and fills its grid. Three header buttons start the same run
 * with a different kind: it takes the date range from the pickers, has absenceSummary compute the
 * rows while the counters and the bar follow, and hands the rows to the grid in one step.
 * Filtering, printing and exporting go through helpers this window does not define itself; it
 * supplies the column layouts. CreateForm, called from the constructor, must come first, as it
 * sets the widget pointers that run uses.
 */
#include "reports/windows/absencewindow.h"

#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "reports/absences.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/pickers.h"
#include "widgets/tablestep.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace reports {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// The empty date becomes a null QDate, so no made-up day appears in its place.
QDate qdate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }
// The way back: an invalid QDate, or one that fromYmd does not accept, becomes the empty date.
dbf::Date date(const QDate& d) {
  return d.isValid() ? dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date()) : dbf::Date();
}

widgets::GridRow gridRow(const AbsenceRow& r) {
  widgets::GridRow row;
  row.reserve(kAbsenceElements);
  // Elements count from 1. The second is passed as a QDate, not as text, so the cell holds a real
  // date value; the others go in as strings.
  for (int n = 1; n <= kAbsenceElements; ++n) row.append(n == 2 ? QVariant(qdate(r.fecha)) : QVariant(q(r.element(n))));
  return row;
}

const QString kExportFile = QStringLiteral("Listado de Faltas.xls");

} // namespace

Tfaltas::Tfaltas(QWidget* owner) : ListingWindow(owner) { CreateForm(); }

void Tfaltas::CreateForm() {
  setWindowTitle(QStringLiteral("Listado de Faltas"));
  // The frame has to be built before the grid, header and layout are used below. The grid gets six
  // headings; the print and export layouts add a seventh, "Hora Ingreso".
  buildFrame({QStringLiteral("Dia"), QStringLiteral("Fecha"), QStringLiteral("Codigo"), QStringLiteral("Nombres"),
              QStringLiteral("Dni"), QStringLiteral("Observacion")},
             QStringLiteral(" Filtro especial"), "fcambiar",
             QStringLiteral("Listado  de Presencias o Ausencial de personal "), false);
  // Methods are named here as text, so renaming one means changing its string as well; the
  // compiler does not compare the two.
  addHeaderButton(QStringLiteral("Imprimir"), "fimprimir", QStyle::SP_FileDialogDetailedView);
  addHeaderButton(QStringLiteral("Salir"), "fsalir", QStyle::SP_DialogCloseButton);
  addHeaderButton(QStringLiteral("Exportar"), "fexportar", QStyle::SP_DialogSaveButton);
  addHeaderButton(QStringLiteral("Faltas "), "fprocesa", QStyle::SP_FileDialogContentsView);
  addHeaderButton(QStringLiteral("Presencias"), "fpresencia", QStyle::SP_FileDialogContentsView);
  addHeaderButton(QStringLiteral("Faltas/Detalle"), "fprocesadetalle", QStyle::SP_FileDialogListView);

  // The range on the left, the counters on the right, the progress under
  // both, all over the grid.
  oGroupBox1 = new QGroupBox(this);
  auto* range = new QHBoxLayout(oGroupBox1);
  oLabel1 = new QLabel(QStringLiteral("Fecha de Inicio :"), oGroupBox1);
  oFechai = new widgets::DatePicker(widgets::kDateDashes, oGroupBox1);
  oFechai->setObjectName(QStringLiteral("oFechai"));
  oLabel2 = new QLabel(QStringLiteral("Fecha Final :"), oGroupBox1);
  oFechaf = new widgets::DatePicker(widgets::kDateDashes, oGroupBox1);
  oFechaf->setObjectName(QStringLiteral("oFechaf"));
  // Both pickers start on the same fixed day, so an untouched range covers a single date.
  for (widgets::DatePicker* picker : {oFechai, oFechaf}) picker->setDate(QDate(2011, 11, 17));
  oLabel1->setBuddy(oFechai);
  oLabel2->setBuddy(oFechaf);
  range->addWidget(oLabel1);
  range->addWidget(oFechai);
  range->addWidget(oLabel2);
  range->addWidget(oFechaf);

  oGroupBox2 = new QGroupBox(this);
  auto* counters = new QHBoxLayout(oGroupBox2);
  oLabel3 = new QLabel(QStringLiteral("Personal"), oGroupBox2);
  oPersonas = new widgets::MaskedEdit(QStringLiteral("999999"), oGroupBox2);
  oPersonas->setObjectName(QStringLiteral("oPersonas"));
  // A starting text: during a run the label changes to the word for the kind of run.
  oLabel4 = new QLabel(QStringLiteral("Ausentes"), oGroupBox2);
  oDetalle = new widgets::MaskedEdit(QStringLiteral("99999"), oGroupBox2);
  oDetalle->setObjectName(QStringLiteral("oDetalle"));
  // The runs write the counters; nothing typed there would mean anything.
  for (widgets::MaskedEdit* counter : {oPersonas, oDetalle}) {
    counter->setReadOnly(true);
    counter->setAlignment(Qt::AlignRight);
  }
  oLabel3->setBuddy(oPersonas);
  oLabel4->setBuddy(oDetalle);
  counters->addWidget(oLabel3);
  counters->addWidget(oPersonas);
  counters->addWidget(oLabel4);
  counters->addWidget(oDetalle);

  oProgressBar1 = new QProgressBar(this);
  oProgressBar1->setRange(0, 100);
  oProgressBar1->setValue(0);

  auto* boxes = new QHBoxLayout;
  boxes->addWidget(oGroupBox1, 1);
  boxes->addWidget(oGroupBox2, 1);
  // Relies on the form's layout being a QVBoxLayout by now, since the insertions below need
  // positions in it.
  auto* box = qobject_cast<QVBoxLayout*>(layout());
  // The grid's position is looked up anew for the second insertion. If the grid was at 2, the
  // boxes take 2 and push it to 3; the bar then takes 3, which puts it between the boxes and the
  // grid.
  box->insertLayout(box->indexOf(grid()), boxes);
  box->insertWidget(box->indexOf(grid()), oProgressBar1);

  // Further names for widgets the frame already has, not new ones.
  otardanzas = grid();
  oHeader1 = header();
  oActivar = filterBox();
  oStatusBar1 = statusBar();
}

void Tfaltas::run(AbsenceRun kind) {
  // Cleared before a step that can fail, so a run that stops early leaves an empty grid, not rows
  // from a run of another kind.
  otardanzas->clearRows();
  // The run's work table is this station's own: in its temporary folder,
  // made when first needed.
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  QString why;
  const auto temp = paths.ensureFolder(QStringLiteral("c:\\velmora\\temp"), &why);
  if (!temp) {
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("No se pudo preparar la carpeta de trabajo: ") + why);
    return;
  }
  // The run lets the window repaint as it goes; nothing the person does
  // reaches the window until it ends.
  Busy busy(*this, {oHeader1, oActivar, oFechai, oFechaf, otardanzas});
  oProgressBar1->setValue(0);
  const QString word = q(absenceRunWord(kind));
  // Stays empty if the step ends before the assignment or absenceSummary returns nothing; the
  // check after the step covers both cases.
  std::optional<AbsenceSummary> summary;
  const bool ran = widgets::tableStep([&] {
    summary = absenceSummary(kind, date(oFechai->date()), date(oFechaf->date()), platform::workingFolder(), *temp,
                             [&](std::size_t persons, int percent) {
                               // The texts and the bar are set before keepPainted, so that the
                               // repaint has the new values to show.
                               oPersonas->setText(QString::number(persons));
                               oLabel4->setText(word);
                               oProgressBar1->setValue(percent);
                               widgets::keepPainted();
                             });
  });
  if (!ran || !summary) return; // told why: the table in use, or the error handler
  std::vector<widgets::GridRow> rows;
  // Rows are converted into a separate list first, and the grid receives them in a single call.
  rows.reserve(summary->rows.size());
  for (const auto& r : summary->rows) rows.push_back(gridRow(r));
  otardanzas->setRows(std::move(rows));
  // The field is as wide as its picture and shows the count to its right.
  oDetalle->setText(QString::number(summary->rows.size()));
}

widgets::PrintLayout Tfaltas::printLayout() const {
  widgets::PrintLayout p;
  p.title = QStringLiteral("RESUMEN RAPIDO DE FALTAS");
  p.font = {QStringLiteral("Arial"), 8, true};
  p.rules = widgets::ReportRules::All;
  const QStringList heads = {QStringLiteral("Dia"),     QStringLiteral("Fecha"), QStringLiteral("Codigo"),
                             QStringLiteral("Nombres"), QStringLiteral("Dni"),   QStringLiteral("Observacion"),
                             QStringLiteral("Hora Ingreso")};
  // Headings count from 0 and elements from 1: "Dia" at 0 prints element 1, "Hora Ingreso" at 6
  // prints element 7. The list must therefore follow the element order.
  for (int i = 0; i < heads.size(); ++i) p.columns.push_back(widgets::elementColumn(heads[i], i + 1));
  return p;
}

ExportLayout Tfaltas::exportLayout() const {
  ExportLayout e;
  e.headings = {QStringLiteral("Dia"),     QStringLiteral("Fecha"), QStringLiteral("Codigo"),
                QStringLiteral("Nombres"), QStringLiteral("Dni"),   QStringLiteral("Observacion"),
                QStringLiteral("Hora Ingreso")};
  // Cells are taken in element order from the first on, so the headings above must keep that order
  // too.
  e.cells = elementCells(1, kAbsenceElements);
  return e;
}

void Tfaltas::fcambiar() {
  const widgets::MethodTrace trace;
  followFilterBox();
}

void Tfaltas::fimprimir() {
  const widgets::MethodTrace trace;
  printListing(printLayout());
}

void Tfaltas::fexportar() {
  const widgets::MethodTrace trace;
  exportListing(kExportFile, exportLayout(),
                {QStringLiteral("Proceso Realizado "), kExportFile, platform::MessageKind::Plain});
}

void Tfaltas::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void Tfaltas::fcargar() {}

// The three run buttons differ in the kind they pass and share the range, counters and grid, so a
// new run replaces the rows of the one before.
void Tfaltas::fprocesa() {
  const widgets::MethodTrace trace;
  run(AbsenceRun::Absences);
}

void Tfaltas::ftardanza() {}

void Tfaltas::fpresencia() {
  const widgets::MethodTrace trace;
  run(AbsenceRun::Presences);
}

void Tfaltas::fprocesadetalle() {
  const widgets::MethodTrace trace;
  run(AbsenceRun::Detail);
}

// Hands the window out under its base type, so a caller need not know Tfaltas.
std::unique_ptr<widgets::TForm> makeTfaltas(QWidget* owner) { return std::make_unique<Tfaltas>(owner); }

} // namespace reports
