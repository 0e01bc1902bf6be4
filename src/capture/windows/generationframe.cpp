/*
 * Builds the window shared by the punch generations and runs its two commands, leaving the
 * generation proper to the deriving window. fseleccionar turns the selected grid rows into persons
 * and passes them to generateFor, which can draw on request(), variation() and progressTo. The
 * result waits on disk in the work table until fconsolida opens that table and writes it to the
 * punch table, so the two commands are tied by the working folder and not by anything in memory.
 * buildFrame must run before any member that touches a widget, because the widget pointers are
 * null until then.
 */
#include "capture/windows/generationframe.h"

#include "capture/consolidate.h"
#include "capture/generate.h"
#include "capture/trusted.h"
#include "platform/errorsys.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "shell/session.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/statustext.h"
#include "widgets/tablestep.h"
#include "widgets/stockicons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace capture {

namespace {

// An invalid QDate, or one that fromYmd refuses, becomes a default Date instead of an error.
dbf::Date toDate(const QDate& d) {
  if (!d.isValid()) return {};
  return dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date());
}

// The items are 1 to last in order, so the index is one less than the number shown. Index 0
// selects 1, which agrees with the defaults of TrustedRequest.
QComboBox* numbers(QWidget* parent, int last) {
  auto* c = new QComboBox(parent);
  for (int n = 1; n <= last; ++n) c->addItem(QString::number(n));
  c->setCurrentIndex(0);
  return c;
}

} // namespace

GenerationFrame::GenerationFrame(QWidget* owner)
    : widgets::TForm(owner), workFolder_(platform::workingFolder()), source_(std::make_unique<RandomVariation>()) {}

// Defined here because the header only declares VariationSource, and the unique_ptr needs the
// complete type to destroy it.
GenerationFrame::~GenerationFrame() = default;

// Takes ownership and destroys the source held before. It must not be null, since variation()
// dereferences it without a test; references got earlier from variation() dangle after this call.
void GenerationFrame::setVariationSource(std::unique_ptr<VariationSource> source) { source_ = std::move(source); }

// The order must stay Monday first, because request() copies the boxes by position into
// TrustedRequest::weekdays.
std::array<QCheckBox*, 7> GenerationFrame::weekdayBoxes() const {
  return {oLunes, oMartes, oMiercoles, oJueves, oViernes, oSabado, oDomingo};
}

// Call once, from the deriving window, before the list is filled. Both windows get the same
// widgets; captions change only the texts and whether the weekday boxes show.
void GenerationFrame::buildFrame(const Captions& captions) {
  setWindowTitle(captions.title);
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  const int procesar =
      oHeader1->addItem(widgets::standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Procesar Seleccion"));
  const int consolidar = oHeader1->addItem(widgets::standardIcon(QStyle::SP_DialogApplyButton),
                                           QStringLiteral("Consolidar"), {}, widgets::HeaderBar::Trigger::DoubleClick);
  const int salir = oHeader1->addItem(widgets::standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  layout->addWidget(oHeader1);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  oFiltrado = new QCheckBox(QStringLiteral("Filtrado"), this);
  left->addWidget(oFiltrado);
  aPersonal = new widgets::ArrayGrid(this);
  // The headings follow the order of the Column enum, by which fseleccionar reads the cells.
  // Moving one without the other would put, say, a DNI where the name belongs.
  aPersonal->setHeadings({QStringLiteral("Codigo "), QStringLiteral("Nombre"), QStringLiteral("DNI"),
                          QStringLiteral("Empresa"), QStringLiteral("Grupo"), QStringLiteral("Opcion"),
                          QStringLiteral("Ho")});
  aPersonal->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows must be selectable at once, since chosenRows yields nothing for fewer than two.
  aPersonal->setSelectionMode(QAbstractItemView::ExtendedSelection);
  aPersonal->setEditTriggers(QAbstractItemView::NoEditTriggers);
  aPersonal->setSortable(true);
  left->addWidget(aPersonal, 1);
  body->addLayout(left, 3);

  auto* side = new QVBoxLayout;
  auto* range = new QGridLayout;
  const auto labelled = [this, range](const char* caption, QWidget* field, int row) {
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    label->setBuddy(field);
    range->addWidget(label, row, 0);
    range->addWidget(field, row, 1);
  };
  oFechainicial = new widgets::DatePicker(widgets::kDateDashes, this);
  oFechaFinal = new widgets::DatePicker(widgets::kDateDashes, this);
  oFechainicial->setDate(QDate(2011, 5, 27));
  oFechaFinal->setDate(QDate(2011, 5, 27));
  oComboRandom = numbers(this, 5);
  oCombotardanza = numbers(this, 6);
  labelled("Fecha Inicio", oFechainicial, 0);
  labelled("Fecha Final ", oFechaFinal, 1);
  labelled("Variacion Ajuste", oComboRandom, 2);
  labelled("Min. para Tardanza ", oCombotardanza, 3);
  side->addLayout(range);

  oTipoMarcacion = new QGroupBox(QStringLiteral("Tipo de Marcacion"), this);
  auto* tipo = new QVBoxLayout(oTipoMarcacion);
  oRemplazar = new QRadioButton(captions.replace, oTipoMarcacion);
  oTardanza = new QRadioButton(QStringLiteral("Dejar Solo Tardanzar"), oTipoMarcacion);
  // Neither chosen at first: the generated punches go beside the clocked
  // ones unless one is.
  tipo_ = new QButtonGroup(this);
  // In an exclusive group a click on the checked button does not clear it, so once either option
  // is taken the user can switch between them but not return to neither.
  tipo_->setExclusive(true);
  tipo_->addButton(oRemplazar);
  tipo_->addButton(oTardanza);
  oMemo1 = new QPlainTextEdit(oTipoMarcacion);
  // Beside the two choices of its group, the memo has only the group's title.
  oMemo1->setAccessibleName(oTipoMarcacion->title());
  oMemo1->setMaximumHeight(40);
  tipo->addWidget(oRemplazar);
  tipo->addWidget(oTardanza);
  tipo->addWidget(oMemo1);
  side->addWidget(oTipoMarcacion);
  oRemplazar->installEventFilter(this);
  // Qt sends DragEnter only to widgets that accept drops; without this the event filter would not
  // see the drag it waits for.
  oRemplazar->setAcceptDrops(true);

  oOpciones = new QGroupBox(QStringLiteral("Opciones de Marcacion"), this);
  auto* opciones = new QGridLayout(oOpciones);
  oAsignado = new QCheckBox(captions.assigned, oOpciones);
  oCheckFeriados = new QCheckBox(QStringLiteral("Feriados y Descansos"), oOpciones);
  opciones->addWidget(oAsignado, 0, 0, 1, 2);
  opciones->addWidget(oCheckFeriados, 1, 0, 1, 2);
  const std::array<const char*, 7> names = {"Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado", "Domingo"};
  // Addresses of the members, so that the loop can create each box and store it in its own field.
  std::array<QCheckBox**, 7> boxes = {&oLunes, &oMartes, &oMiercoles, &oJueves, &oViernes, &oSabado, &oDomingo};
  for (std::size_t d = 0; d < 7; ++d) {
    *boxes[d] = new QCheckBox(QString::fromLatin1(names[d]), oOpciones);
    // Two boxes to a row from grid row 2: Lunes (d = 0) is at row 2, column 0, Martes at row 2,
    // column 1, and Domingo (d = 6) at row 5, column 0. Rows 6 and 7 are thus free for the options
    // below. Hidden boxes still exist, so weekdayBoxes() holds no null in either window.
    opciones->addWidget(*boxes[d], 2 + static_cast<int>(d) / 2, static_cast<int>(d) % 2);
    (*boxes[d])->setVisible(captions.weekdays);
  }
  oSiAsiste = new QCheckBox(QStringLiteral("Marcar Solo Si Hay Asistencia"), oOpciones);
  oEspecial = new QCheckBox(QStringLiteral("No Marcar Si Hay Marcas especiales "), oOpciones);
  opciones->addWidget(oSiAsiste, 6, 0, 1, 2);
  opciones->addWidget(oEspecial, 7, 0, 1, 2);
  side->addWidget(oOpciones);

  oProgress = new QProgressBar(this);
  oProgress->setRange(0, 100);
  oProgress->setValue(0);
  side->addWidget(oProgress);
  side->addStretch(1);
  body->addLayout(side, 2);
  layout->addLayout(body, 1);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(
      new QLabel(QStringLiteral("Pantalla de Proceso de Marcas para el personal de Confianza. "), oStatusBar1));
  oResultado = new widgets::StatusText(QString(), oStatusBar1);
  oStatusBar1->addWidget(oResultado, 1);
  layout->addWidget(oStatusBar1);
  resize(1100, 650);

  // Methods are bound by their names as text, so renaming one means changing its string here too;
  // the compiler does not notice a mismatch.
  bind(oHeader1, procesar, "fseleccionr");
  bind(oHeader1, consolidar, "fconsolida");
  bind(oHeader1, salir, "fsalir");
  bind(oFiltrado, "ffiltrado", On::Change);
  bind(oAsignado, "fasignado", On::Change);
}

// Only observes: the event goes on to the base class whether or not the help method ran, and the
// base decides if it is consumed.
bool GenerationFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == oRemplazar && event->type() == QEvent::DragEnter && hasMethod("fayudatipo1")) callGuarded("fayudatipo1");
  return widgets::TForm::eventFilter(watched, event);
}

// Reads the widgets at the moment of the call and keeps no copy, so a later change of an option
// does not reach a request already taken.
TrustedRequest GenerationFrame::request() const {
  TrustedRequest r;
  r.first = toDate(oFechainicial->date());
  r.last = toDate(oFechaFinal->date());
  const auto boxes = weekdayBoxes();
  for (std::size_t d = 0; d < 7; ++d) r.weekdays[d] = boxes[d]->isChecked();
  r.restAndHolidays = oCheckFeriados->isChecked();
  r.onlyWithAttendance = oSiAsiste->isChecked();
  r.leaveMarksStop = oEspecial->isChecked();
  // With neither button checked the clocked punches are kept.
  r.replacement = oRemplazar->isChecked()  ? Replacement::Replace
                  : oTardanza->isChecked() ? Replacement::KeepLate
                                           : Replacement::None;
  r.variation = oComboRandom->currentText().toInt();
  r.lateMinutes = oCombotardanza->currentText().toInt();
  return r;
}

std::vector<int> GenerationFrame::chosenRows() const { return aPersonal->multiSelection(); }

// The widgets handed to Busy while a command runs. The two group boxes stand for the options
// inside them, so a new option needs an entry here only if it lies outside both.
std::vector<QWidget*> GenerationFrame::commands() const {
  return {oHeader1,      aPersonal,   oFiltrado,      oComboRandom, oCombotardanza,
          oFechainicial, oFechaFinal, oTipoMarcacion, oOpciones};
}

// Sets a widget, so it must be called on the GUI thread. The percent is expected within the bar's
// range of 0 to 100.
void GenerationFrame::progressTo(int percent) {
  oProgress->setValue(percent);
  widgets::keepPainted();
}

void GenerationFrame::showSummary(const TrustedSummary& s) {
  oResultado->setText(QStringLiteral("Marcas generadas: %1; marcas anuladas: %2").arg(s.generated).arg(s.voided));
}

void GenerationFrame::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void GenerationFrame::ffiltrado() {
  const widgets::MethodTrace trace;
  aPersonal->setFilterRowVisible(oFiltrado->isChecked());
}

// Sets the weekday boxes and the holiday box as opposites: checking it checks all seven days and
// clears "Feriados y Descansos", unchecking does the reverse. It is only a starting point, as each
// box can be changed afterwards without altering this one.
void GenerationFrame::fasignado() {
  const widgets::MethodTrace trace;
  const bool on = oAsignado->isChecked();
  for (QCheckBox* box : weekdayBoxes()) box->setChecked(on);
  oCheckFeriados->setChecked(!on);
}

void GenerationFrame::fayudatipo1() { const widgets::MethodTrace trace; }

void GenerationFrame::fseleccionr() {
  const widgets::MethodTrace trace;
  fseleccionar();
}

void GenerationFrame::fseleccionar() {
  const widgets::MethodTrace trace;
  const Busy busy(*this, commands());
  oProgress->setValue(0);
  // The question is asked only when a work table exists; on a no the existing table stays
  // untouched and generateFor is not called.
  const bool replace = !GeneratedTable::exists(workFolder_) ||
                       platform::dialogs().question(this, QStringLiteral("Desea Eliminarlo y generar un Nuevo "),
                                                    QStringLiteral("Existe un Archivo de Proceso no Consolidado "));
  if (replace) {
    const auto text = [](const QVariant& v) { return v.toString().toStdString(); };
    std::vector<TrustedPerson> persons;
    for (const int r : chosenRows()) {
      const widgets::GridRow& row = aPersonal->row(r);
      // RowOwner takes the DNI before the name, while the grid shows the name first, so the cells
      // are picked by column and not in grid order.
      persons.push_back({{text(row.value(Codigo)), text(row.value(Dni)), text(row.value(Nombre)),
                          text(row.value(Empresa)), text(row.value(Grupo))},
                         text(row.value(Ho))});
    }
    TrustedSummary summary;
    try {
      // A false result ends the command without summary or closing message. TableInUse is handled
      // apart, as it carries the name of the held table to show.
      if (!widgets::tableStep([&] { summary = generateFor(persons); })) return;
    } catch (const TableInUse& held) {
      platform::showTableInUse(QString::fromStdString(held.table()));
      return;
    }
    showSummary(summary);
  }
  platform::dialogs().information(this, QStringLiteral("Velmoralite "), QStringLiteral("Proceso Finalizado "));
}

// Passes up to three confirmations before anything is written. A missing or held table leaves the
// window open for another try, while the other ways out go through finished and close it.
void GenerationFrame::fconsolida() {
  const widgets::MethodTrace trace;
  Busy busy(*this, commands());
  // Busy is released before accept(), so the window is out of its busy state when it closes.
  const auto finished = [&] {
    platform::dialogs().information(this, QStringLiteral("Aviso"), QStringLiteral("El proceso ha finalizado "));
    busy.done();
    accept();
  };
  // The second question appears only after a yes to the first.
  if (!platform::dialogs().question(this, QStringLiteral("Confirme para iniciar el Proceso"),
                                    QStringLiteral("Esta seguro de Consolidar el Archivo de Proceso Temporal  ? ")) ||
      !platform::dialogs().question(
          this, QStringLiteral("Si Ya verifico Confirme para iniciar el Proceso"),
          QStringLiteral("Por Favor, Recuerde en caso de Error tendra que anular en forma individual  ? "))) {
    finished();
    return;
  }
  if (!GeneratedTable::exists(workFolder_)) {
    platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("No existe archivo a procesar "));
    return;
  }
  try {
    // Opened before the last question, so the table is held exclusively while the operator reads
    // the count and no other station can change it in between.
    GeneratedTable table(workFolder_);
    // Right-aligned to six places: 42 records give four spaces and then 42.
    const QString count = QStringLiteral("%1").arg(table.recordCount(), 6);
    if (!platform::dialogs().question(this, QStringLiteral("Confirmar para Iniciar el Proceso "),
                                      QStringLiteral("Hay ") + count +
                                          QStringLiteral(" Realmente está seguro de efectuar el Proceso? "))) {
      finished();
      return;
    }
    const ConsolidateResult r = table.consolidate(shell::session().COPERADOR);
    oResultado->setText(
        QStringLiteral("Marcas escritas: %1 reemplazadas, %2 agregadas").arg(r.overwritten).arg(r.appended));
  } catch (const TableInUse& held) {
    platform::showTableInUse(QString::fromStdString(held.table()));
    return;
  }
  // The work table is already closed here, its scope having ended with the try block.
  finished();
}

} // namespace capture
