/*
 * Lets an operator review and correct one person's punches over a period. The first showing reads
 * them into a WorkCopy; commands then change that copy and its work files in the temporary folder,
 * and a change whose files cannot be written is undone from a saved copy. fprocesa builds the
 * daily view from the copy and fillList the punch list, and the two lists follow each other
 * through figualarreg. Only fconsolida hands the work over to be stored in the working folder. The
 * Control kind lacks some panels, whose pointers stay null.
 */
#include "capture/windows/tingresysali.h"

#include "capture/consolidate.h"
#include "capture/dailyview.h"
#include "capture/generate.h"
#include "capture/workcopy.h"
#include "datastore/holidays.h"
#include "dbf/table.h"
#include "organisation/personnelfile.h"
#include "platform/errorsys.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "schedules/schedule.h"
#include "shell/session.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/pickers.h"
#include "widgets/tablegrid.h"
#include "widgets/tablestep.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace capture {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A date that fromYmd refuses becomes an empty dbf::Date, and toQDate turns an empty one into a
// null QDate, so a missing date stays missing in both directions.
dbf::Date toDate(const QDate& d) {
  const auto date = dbf::Date::fromYmd(d.year(), d.month(), d.day());
  return date ? *date : dbf::Date();
}

QDate toQDate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

// The person's record as the personnel table holds it now, found through
// its code index; none when the code is not on file.
std::optional<organisation::PersonnelRow> personOnFile(const std::filesystem::path& work, const std::string& code) {
  auto found = organisation::readPerson(work, code);
  if (!found) return std::nullopt;
  return std::move(found->row);
}

// The punch list's columns.
enum Column { Key, Fecha, Hora, H, State, Record, Estado, Empresa, Grupo };

const QString kConfirm = QStringLiteral("Confirme ");

} // namespace

TIngresysali::TIngresysali(const organisation::AdjustmentHandOver& h, QWidget* owner)
    : TIngresysali(h, owner, Kind::Attendance) {}

// Only takes over the hand-over's values and builds the controls; no table is read until showEvent
// runs finiciar. copy_ starts as an empty WorkCopy and is later assigned through, so methods may
// dereference it. view_ stays null until finiciar makes it, which is why fprocesa tests it.
TIngresysali::TIngresysali(const organisation::AdjustmentHandOver& h, QWidget* owner, Kind kind)
    : widgets::TForm(owner), kind_(kind), copy_(std::make_unique<WorkCopy>()),
      variation_(std::make_unique<RandomVariation>()) {
  dfechai = toQDate(h.dfechai);
  dfechaf = toQDate(h.dfechaf);
  cCodperson = h.cCodperson;
  cEmpresa = h.cEmpresa;
  cDniperson = h.cDniperson;
  cNombreper = h.cNombreper;
  cGrupo = h.cGrupo;
  cRazonSoc = h.cRazonSoc;
  cNomgrupo = h.cNomgrupo;
  cHorario = h.cHorario;
  workFolder_ = platform::workingFolder();
  CreateForm();
  // Must follow CreateForm, which sets the default title. An empty caption keeps that default.
  if (!h.caption.empty()) setWindowTitle(q(h.caption));
}

TIngresysali::~TIngresysali() = default;

// Takes ownership and drops the source made by the constructor. The new one must not be null,
// because fProcesabloques dereferences it without a test.
void TIngresysali::setVariationSource(std::unique_ptr<VariationSource> source) { variation_ = std::move(source); }

// Builds every panel once; setMode later only shows, hides or disables them. kind_ must be set
// before this runs, since it decides which controls exist. Those left out for Control, such as
// oBarra, oPermiso, oTolerancia, oGrabainc and oAhorario, stay null, and the code that uses them
// has to test for that.
void TIngresysali::CreateForm() {
  setWindowTitle(QStringLiteral("Ajustes y Revision de Ingresos y Salidas"));
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  const auto item = [this](QStyle::StandardPixmap icon, const char* caption) {
    return oHeader1->addItem(style()->standardIcon(icon), QString::fromLatin1(caption));
  };
  const int anular = item(QStyle::SP_DialogCancelButton, "Anular Marca");
  const int insertar = item(QStyle::SP_FileDialogNewFolder, "Insertar Marca");
  const int consolidar = item(QStyle::SP_DialogApplyButton, "Consolidar");
  const bool control = kind_ == Kind::Control;
  // The control-punch twin offers the punch commands alone.
  const int licencias = control ? -1 : item(QStyle::SP_FileDialogContentsView, "Licencias y Otros");
  const int horario = control ? -1 : item(QStyle::SP_FileDialogDetailedView, "Ajustar Horario");
  const int especial = control ? -1 : item(QStyle::SP_FileDialogListView, "Ingreso Especial.");
  const int salida = item(QStyle::SP_DialogCloseButton, "Salida");
  // Voiding a punch and consolidating need a double click, so one stray click on the bar does not
  // start them.
  oHeader1->setTrigger(anular, widgets::HeaderBar::Trigger::DoubleClick);
  oHeader1->setTrigger(consolidar, widgets::HeaderBar::Trigger::DoubleClick);
  bind(oHeader1, anular, "fanulamarca");
  bind(oHeader1, insertar, "finsertar");
  bind(oHeader1, consolidar, "fconsolida");
  if (!control) {
    bind(oHeader1, licencias, "fespeciales");
    bind(oHeader1, horario, "fhorarios");
    bind(oHeader1, especial, "fBloques");
  }
  bind(oHeader1, salida, "fsale");
  layout->addWidget(oHeader1);

  auto* body = new QHBoxLayout;
  oGmarcas = new QGroupBox(QStringLiteral("Marcas"), this);
  aAsiste = new widgets::ArrayGrid(oGmarcas);
  aAsiste->setHeadings({QStringLiteral(".."), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("H"),
                        QStringLiteral(".."), QString(), QString(), QString(), QString()});
  // The hidden columns still carry data. Record above all links a row to its punch in the copy,
  // and selectedPunch reads it back from there.
  for (const int hidden : {Key, Record, Estado, Empresa, Grupo}) aAsiste->hideColumn(hidden);
  aAsiste->setSelectionBehavior(QAbstractItemView::SelectRows);
  aAsiste->setSelectionMode(QAbstractItemView::SingleSelection);
  aAsiste->setEditTriggers(QAbstractItemView::NoEditTriggers);
  aAsiste->setRowColour([this](const widgets::GridRow& row) {
    // fcondicion: voided punches in red, whatever voided them.
    return row.value(State).toString() == QLatin1String("XX") ? QColor(255, 0, 0)
                                                              : palette().color(QPalette::WindowText);
  });
  (new QVBoxLayout(oGmarcas))->addWidget(aAsiste);
  oGmarcas->setFixedWidth(330);
  body->addWidget(oGmarcas);

  oGresumen = new QGroupBox(QStringLiteral("Control Diario de Personal "), this);
  Dbfasiste = new widgets::TableGrid(oGresumen);
  Dbfasiste->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Dbfasiste->setSelectionBehavior(QAbstractItemView::SelectRows);
  Dbfasiste->setSelectionMode(QAbstractItemView::SingleSelection);
  Dbfasiste->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* view = new QVBoxLayout(oGresumen);
  view->addWidget(Dbfasiste, 1);
  if (!control) {
    oBarra = new QProgressBar(oGresumen);
    oBarra->setRange(0, 100);
    oBarra->setValue(0);
    view->addWidget(oBarra);
  }
  body->addWidget(oGresumen, 1);

  // The panels of the commands sit in a row under both lists rather than
  // beside them, so that the daily view keeps the width of all its columns
  // on a screen 1280 wide.
  auto* side = new QHBoxLayout;
  oGdatosinicio = new QGroupBox(this);
  auto* person = new QGridLayout(oGdatosinicio);
  oNombre = new QLineEdit(oGdatosinicio);
  oEmpresa = new QLineEdit(oGdatosinicio);
  oGrupo = new QLineEdit(oGdatosinicio);
  int r = 0;
  for (auto [caption, field] :
       {std::pair{"Nombre", oNombre}, std::pair{"Empresa ", oEmpresa}, std::pair{"Grupo", oGrupo}}) {
    field->setReadOnly(true);
    person->addWidget(new QLabel(QString::fromLatin1(caption), oGdatosinicio), r, 0);
    person->addWidget(field, r++, 1);
  }
  side->addWidget(oGdatosinicio);

  oIngresomarca = new QGroupBox(QStringLiteral("Ingresar Marca"), this);
  auto* insert = new QGridLayout(oIngresomarca);
  oDatePicker1 = new widgets::DatePicker(QStringLiteral("dd/MM/yyyy"), oIngresomarca);
  oTimePicker1 = new widgets::TimePicker(QStringLiteral("HH:mm"), oIngresomarca);
  oButton1 = new QPushButton(QStringLiteral("Procesar"), oIngresomarca);
  if (!control) oPermiso = new QCheckBox(QStringLiteral("Permiso"), oIngresomarca);
  insert->addWidget(new QLabel(QStringLiteral("Fecha :"), oIngresomarca), 0, 0);
  insert->addWidget(oDatePicker1, 0, 1);
  insert->addWidget(new QLabel(QStringLiteral("Hora    :"), oIngresomarca), 1, 0);
  insert->addWidget(oTimePicker1, 1, 1);
  if (oPermiso) insert->addWidget(oPermiso, 2, 0);
  insert->addWidget(oButton1, 2, 1);
  bind(oButton1, "fProcesamarca");
  // Each change of this date runs fvalidfecha and perhaps its message box, so code that sets the
  // date itself blocks the picker's signals first.
  bind(oDatePicker1, "fvalidfecha", On::Change);
  side->addWidget(oIngresomarca);

  oGrupMarcacion = new QGroupBox(this);
  auto* times = new QGridLayout(oGrupMarcacion);
  const auto picker = [this, times](const char* caption, int row, const QTime& at) {
    auto* p = new widgets::TimePicker(QStringLiteral("HH:mm"), oGrupMarcacion);
    p->setTime(at);
    times->addWidget(new QLabel(QString::fromLatin1(caption), oGrupMarcacion), row, 0);
    times->addWidget(p, row, 1);
    return p;
  };
  // Starting times in the order entry, out to the meal, back from it, exit. finiciar replaces each
  // one for which the person's schedule has a readable time.
  oTing1 = picker("Ingreso", 0, QTime(8, 0));
  oTsal1 = picker("Sal/Ref", 1, QTime(13, 0));
  oTing2 = picker("Ing/Ref", 2, QTime(13, 45));
  oTsal2 = picker("Salida", 3, QTime(17, 30));
  lajustarh = new QCheckBox(control ? QStringLiteral("Proc. Marcacion Segun Horario")
                                    : QStringLiteral("Proc. Marcas Por Horario"),
                            oGrupMarcacion);
  times->addWidget(lajustarh, 4, 0, 1, 2);
  side->addWidget(oGrupMarcacion);

  oGbloque = new QGroupBox(QStringLiteral("Bloque"), this);
  auto* bloque = new QVBoxLayout(oGbloque);
  oGroupBox6 = new QGroupBox(QStringLiteral("Dias de Marcacion"), oGbloque);
  auto* days = new QGridLayout(oGroupBox6);
  int box = 0;
  for (auto [member, caption] : {std::pair{&oLunes, "Lunes"}, std::pair{&oMartes, "Martes"},
                                 std::pair{&oMiercoles, "Miercoles"}, std::pair{&oJueves, "Jueves"},
                                 std::pair{&oViernes, "Viernes"}, std::pair{&oSabado, "Sabado"},
                                 std::pair{&oDomingo, "Domingo"}}) {
    *member = new QCheckBox(QString::fromLatin1(caption), oGroupBox6);
    // Four boxes to a row: Lunes to Jueves are 0 to 3 in the first row, and Viernes, number 4,
    // starts the second at column 0. The order Monday to Sunday is repeated in fProcesabloques.
    days->addWidget(*member, box / 4, box % 4);
    ++box;
  }
  bloque->addWidget(oGroupBox6);
  oGajustes = new QGroupBox(oGbloque);
  auto* ajustes = new QGridLayout(oGajustes);
  oCcheckfaltas = new QCheckBox(QStringLiteral("Ausencias "), oGajustes);
  oCheckferiados = new QCheckBox(QStringLiteral("Feriado y Desc."), oGajustes);
  oComborandom = new QComboBox(oGajustes);
  // The first entry added becomes the current one, so the variation starts at 1. fProcesabloques
  // turns the chosen text back into a number, so entries have to stay plain digits.
  for (int n = 1; n <= 5; ++n) oComborandom->addItem(QString::number(n));
  if (!control) {
    oTolerancia = new QComboBox(oGajustes);
    for (int n = 1; n <= 12; ++n) oTolerancia->addItem(QString::number(n));
    oTolerancia->setCurrentText(QStringLiteral("5"));
  }
  ajustes->addWidget(oCcheckfaltas, 0, 0);
  ajustes->addWidget(oCheckferiados, 0, 1);
  ajustes->addWidget(new QLabel(QStringLiteral("Ajustes"), oGajustes), 1, 0);
  ajustes->addWidget(oComborandom, 1, 1);
  if (oTolerancia) {
    ajustes->addWidget(new QLabel(QStringLiteral("Minutos Min. entre marcas"), oGajustes), 2, 0);
    ajustes->addWidget(oTolerancia, 2, 1);
  }
  bloque->addWidget(oGajustes);
  side->addWidget(oGbloque);

  oGrupofechas = new QGroupBox(QStringLiteral("Ingresar Fechas"), this);
  auto* range = new QGridLayout(oGrupofechas);
  oFechainicial = new widgets::DatePicker(QStringLiteral("dd/MM/yyyy"), oGrupofechas);
  oFechafinal = new widgets::DatePicker(QStringLiteral("dd/MM/yyyy"), oGrupofechas);
  oButton2 = new QPushButton(QStringLiteral("Procesar"), oGrupofechas);
  oButton3 = new QPushButton(QStringLiteral("Salir"), oGrupofechas);
  range->addWidget(new QLabel(QStringLiteral("Fecha Inicial"), oGrupofechas), 0, 0);
  range->addWidget(oFechainicial, 0, 1);
  range->addWidget(new QLabel(QStringLiteral("Fecha Final"), oGrupofechas), 1, 0);
  range->addWidget(oFechafinal, 1, 1);
  range->addWidget(oButton2, 2, 0);
  range->addWidget(oButton3, 2, 1);
  bind(oButton2, "fProcesabloque");
  bind(oButton3, "fsalebloque");
  side->addWidget(oGrupofechas);

  if (!control) {
    oGLicencias = new QGroupBox(QStringLiteral("Tipo de evento"), this);
    auto* events = new QGridLayout(oGLicencias);
    int option = 0;
    // Radio buttons under one parent exclude each other, and none is checked at first, a state
    // eventLetter reports as an empty text. Each member here also has its letter in eventLetter,
    // so a new event needs an entry in both lists.
    for (auto [member, caption] :
         {std::pair{&oVac, "Vacaciones"}, std::pair{&oDm, "Descanso medico"},
          std::pair{&oLSG, "Licencia con Goce  de  Haber"}, std::pair{&oLCG, "Licencia Sin Goce haber"},
          std::pair{&oDPN, "Descanso Pre Natal"}, std::pair{&oDposN, "Descanso Post Natal"},
          std::pair{&oPmsg, "Permiso Con Goce Haber"}, std::pair{&oPcg, "Permiso Sin Goce Haber"},
          std::pair{&oSusp, "Suspension"}, std::pair{&oComision, "Comisiones de Servicio"},
          std::pair{&oOnomastico, "Onomastico"}, std::pair{&oParo, "Paro Sindical"},
          std::pair{&oHuelga, "Huelga n/a"}, std::pair{&oPermprog, "Permiso Programado"}}) {
      *member = new QRadioButton(QString::fromLatin1(caption), oGLicencias);
      events->addWidget(*member, option / 2, option % 2);
      ++option;
    }
    side->addWidget(oGLicencias);

    oGHorario = new QGroupBox(QStringLiteral("Seleccione Horario"), this);
    oAhorario = new widgets::ArrayGrid(oGHorario);
    oAhorario->setHeadings({QStringLiteral("CH"), QStringLiteral("Ingreso"), QStringLiteral("Sal/Ref"),
                            QStringLiteral("Ing/Ref"), QStringLiteral("Salida"), QStringLiteral("Descanso")});
    oAhorario->setSortable(true);
    oAhorario->setSelectionBehavior(QAbstractItemView::SelectRows);
    oAhorario->setSelectionMode(QAbstractItemView::SingleSelection);
    oAhorario->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only a double click on column 0, the schedule's code, applies the schedule; on the times it
    // does nothing.
    connect(oAhorario, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
      if (index.column() == 0) callGuarded("fajustahorario");
    });
    (new QVBoxLayout(oGHorario))->addWidget(oAhorario);
    side->addWidget(oGHorario);
  }

  oGrDatosbloques = new QGroupBox(this);
  auto* names = new QHBoxLayout(oGrDatosbloques);
  oNombre1 = new QLineEdit(oGrDatosbloques);
  oNombre1->setReadOnly(true);
  names->addWidget(new QLabel(QStringLiteral("Nombre"), oGrDatosbloques));
  names->addWidget(oNombre1);
  side->addWidget(oGrDatosbloques);

  auto* note = new QHBoxLayout;
  oLincidencia = new QLabel(QStringLiteral("Incidencia  :"), this);
  oIncidencia = new widgets::MaskedEdit(QString(40, QLatin1Char('!')), this);
  if (!control) {
    oGrabainc = new QPushButton(QStringLiteral("Guardar Incidencia"), this);
    bind(oGrabainc, "fguardarincidencia");
  }
  note->addWidget(oLincidencia);
  note->addWidget(oIncidencia, 1);
  if (oGrabainc) note->addWidget(oGrabainc);
  side->addStretch(1);
  layout->addLayout(body, 1);
  layout->addLayout(side);
  layout->addLayout(note);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(
      new QLabel(QStringLiteral("Modulo de Control de  Ajustes de Ingresos y Salidas del Personal Seleccionado"),
                 oStatusBar1),
      1);
  layout->addWidget(oStatusBar1);

  // Only the operator's own moves of the list run its handlers: the list
  // filled or moved by the program blocks its signals meanwhile.
  connect(aAsiste->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { callGuarded("fbasiste"); });
  // A click that also changes the row runs fbasiste on the press and this on the release. The date
  // and time fbasiste took from the daily view are then replaced by those of the punch itself.
  connect(aAsiste, &QAbstractItemView::clicked, this, [this] { callGuarded("fbiasiste"); });
  connect(aAsiste, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.column() == State) callGuarded("fcambia");
  });
  // Sends the list's key presses through eventFilter, where Return and Enter are taken for
  // fbieasiste.
  aAsiste->installEventFilter(this);
  // The view is moved by the program with its signals blocked, so these run
  // for the operator's moves alone.
  connect(Dbfasiste, &widgets::TableGrid::recordChanged, this, [this] { callGuarded("fasiste"); });
  connect(Dbfasiste, &QAbstractItemView::doubleClicked, this, [this] { callGuarded("fopciones"); });
  // The right button opens no menu: it copies the day under review into the date range.
  connect(Dbfasiste, &QWidget::customContextMenuRequested, this, [this] { callGuarded("fmarcafechas"); });

  // Has to come after all panels are made, because setMode places them through their pointers and
  // skips the null ones.
  setMode(Mode::Opening);
  setFixedSize(1240, 880);
}

// The controls a Busy holds while a job runs. The null ones, which the Control kind does not have,
// are taken out first. A new control that can start a job belongs in this list, or it stays usable
// while another job is at work.
std::vector<QWidget*> TIngresysali::commands() const {
  std::vector<QWidget*> all{oHeader1,  oButton1,  oButton2,     oButton3,     oGrabainc,  aAsiste,
                            oAhorario, Dbfasiste, oDatePicker1, oTimePicker1, oIncidencia};
  std::erase(all, nullptr);
  return all;
}

// Looks up one row of places for the mode and applies it panel by panel. The values of a row stand
// in the order of the Layout members, so a new panel needs a value at the same position in every
// row. Keep makes the result depend on the mode before: going from Events to Neutral leaves the
// note shown, going from Generation to Neutral leaves it hidden.
void TIngresysali::setMode(Mode mode) {
  mode_ = mode;
  // How each panel stands in a mode; Keep leaves it as the last mode left it.
  enum Place { Shown, Disabled, Hidden, Keep };
  const auto place = [](QWidget* w, Place p) {
    if (p == Keep || w == nullptr) return;
    w->setVisible(p != Hidden);
    if (p != Hidden) w->setEnabled(p == Shown);
  };
  struct Layout {
    Place person, insert, note, noteButton, generation, times, dates, events, schedules, name;
  };
  Layout l{};
  switch (mode) {
  case Mode::Opening: l = {Shown, Shown, Shown, Shown, Hidden, Hidden, Hidden, Hidden, Hidden, Disabled}; break;
  case Mode::Insert: l = {Shown, Shown, Shown, Keep, Hidden, Hidden, Hidden, Hidden, Hidden, Hidden}; break;
  case Mode::Events: l = {Disabled, Hidden, Shown, Shown, Hidden, Hidden, Shown, Shown, Hidden, Hidden}; break;
  case Mode::Schedule: l = {Hidden, Shown, Hidden, Keep, Hidden, Shown, Hidden, Hidden, Shown, Disabled}; break;
  case Mode::Generation: l = {Hidden, Hidden, Hidden, Hidden, Shown, Shown, Shown, Hidden, Hidden, Disabled}; break;
  case Mode::Neutral: l = {Disabled, Disabled, Keep, Keep, Hidden, Hidden, Hidden, Hidden, Hidden, Hidden}; break;
  }
  place(oGdatosinicio, l.person);
  place(oIngresomarca, l.insert);
  place(oIncidencia, l.note);
  place(oLincidencia, l.note);
  place(oGrabainc, l.noteButton);
  place(oGbloque, l.generation);
  place(oGrupMarcacion, l.times);
  place(oGrupofechas, l.dates);
  place(oGLicencias, l.events);
  place(oGHorario, l.schedules);
  place(oGrDatosbloques, l.name);
  // Generation leaves the list's selection mode alone. Schedule allows several rows, since
  // fajustahorario can change many punches at once, and the other modes fall through to a single
  // row.
  if (mode == Mode::Generation) return;
  if (mode == Mode::Schedule) {
    aAsiste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return;
  }
  // Back to one row: the first of several chosen for a schedule stays.
  const auto selected = aAsiste->selectedRows();
  aAsiste->setSelectionMode(QAbstractItemView::SingleSelection);
  // selectedRows gives row numbers, while selectListRow wants a position in the grid. If heldRows
  // were 2, 0, 1 and the first selected row number 0, the search would end at position 1, and that
  // is the grid row to select.
  if (selected.size() > 1) {
    const auto held = aAsiste->heldRows();
    const auto at = std::find(held.begin(), held.end(), selected.front());
    if (at != held.end()) selectListRow(static_cast<int>(at - held.begin()));
  }
}

// The data is loaded on the first showing only; a later show event must not read the punches again
// over work in progress. started_ is set before the call, so a show event that arrives while
// finiciar runs cannot start it twice.
void TIngresysali::showEvent(QShowEvent* event) {
  widgets::TForm::showEvent(event);
  if (started_) return;
  started_ = true;
  callGuarded("finiciar");
}

bool TIngresysali::eventFilter(QObject* watched, QEvent* event) {
  if (watched == aAsiste && event->type() == QEvent::KeyPress) {
    const auto key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      callGuarded("fbieasiste");
      // Returning true ends the key press here, so neither the grid nor the dialog acts on it as
      // well.
      return true;
    }
  }
  return widgets::TForm::eventFilter(watched, event);
}

void TIngresysali::mousePressEvent(QMouseEvent* event) {
  widgets::TForm::mousePressEvent(event);
  // A click on the background saves the note by the way; with no punch to
  // take it, it is no request to be told about, and the note stays typed.
  if (!busy() && kind_ == Kind::Attendance && selectedPunch() >= 0) callGuarded("fguardarincidencia");
}

// Writes the whole copy into the temporary folder and returns false when that failed. A command
// that changed the copy then puts its saved copy back, so that memory and files do not drift
// apart.
bool TIngresysali::writeWorkFiles() {
  return widgets::tableStep([&] { copy_->writeFiles(tempFolder_); }, QStringLiteral("tasiste"));
}

// Loads the person's data in an order that matters: the temporary folder, the check of the period,
// the copy and the view object, the work files, and only then the lists. Each failure on the way
// closes the window.
void TIngresysali::finiciar() {
  const widgets::MethodTrace trace;
  const Busy busy(*this, commands());
  oNombre->setText(q(cNombreper));
  oNombre1->setText(q(cNombreper));
  oEmpresa->setText(q(cRazonSoc));
  oGrupo->setText(q(cNomgrupo));
  {
    const QSignalBlocker quiet(oDatePicker1);
    oDatePicker1->setDate(dfechai);
  }
  // Needed before the step below, where DailyView and writeWorkFiles both take this folder.
  tempFolder_ = platform::PathMap(platform::Settings().cRoot().toStdString()).tempFolder();
  // A period that ends before it starts has no days to review or show.
  if (!dfechai.isValid() || !dfechaf.isValid() || dfechai > dfechaf) {
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("La Fecha Inicial es posterior a la Fecha Final "));
    // The window is still inside its show event here, so the closing is queued for the event loop
    // rather than hiding the dialog while it is being shown. The other exits of this method do the
    // same.
    QTimer::singleShot(0, this, &QDialog::reject);
    return;
  }
  // The work files are written only if the read worked, as the || stops at the first failure.
  if (!widgets::tableStep([&] {
        *copy_ = WorkCopy::read(workFolder_, cCodperson, toDate(dfechai), toDate(dfechaf),
                                kind_ == Kind::Control ? PunchKind::Control : PunchKind::Attendance);
        view_ = std::make_unique<DailyView>(workFolder_, tempFolder_);
      }) ||
      !writeWorkFiles()) {
    QTimer::singleShot(0, this, &QDialog::reject);
    return;
  }
  // A period without punches builds nothing. If the operator says yes, both lists stay empty until
  // a command such as a generation runs freinicia.
  if (!copy_->empty()) {
    fprocesa();
    fillList(0);
    if (kind_ == Kind::Attendance && copy_->mixedCompanies())
      platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral(" AVISO "),
                                  QStringLiteral(" Datos de Registro de Asistencia estan en mas de una Empresa "));
    if (kind_ == Kind::Attendance && copy_->mixedGroups())
      platform::dialogs().message(
          this, platform::MessageKind::Warning, QStringLiteral(" AVISO "),
          QStringLiteral(" Datos de Registro de Asistencia estan en mas de un Grupo de trabajo "));
  } else if (!platform::dialogs().question(this, QStringLiteral("Confirme para generar o Cancele para Salir"),
                                           QStringLiteral("No Hay datos en el Periodo"))) {
    QTimer::singleShot(0, this, &QDialog::reject);
    return;
  }
  // The times of a generated day start as the person's schedule has them.
  widgets::tableStep([&] {
    for (const auto& s : schedules::loadSchedules(workFolder_)) {
      // The table's code may be padded with blanks: "05  " is cut to "05" and matches a cHorario
      // of either form. For a code of blanks only, find_last_not_of gives npos, npos + 1 wraps to
      // 0, and the cut text is empty.
      if (s.code != cHorario && s.code.substr(0, s.code.find_last_not_of(' ') + 1) != cHorario) continue;
      const std::pair<widgets::TimePicker*, const std::string*> times[] = {{oTing1, &s.general.entry},
                                                                           {oTsal1, &s.general.mealOut},
                                                                           {oTing2, &s.general.mealIn},
                                                                           {oTsal2, &s.general.exit}};
      for (const auto& [p, text] : times) {
        // Only hours and minutes are kept, so "08:00:00" is read as "08:00". A text that is no
        // time, such as a blank one, leaves the picker at its starting time.
        const QTime t = QTime::fromString(q(text->substr(0, 5)), QStringLiteral("HH:mm"));
        if (!t.isValid()) continue;
        const QSignalBlocker quiet(p);
        p->setTime(t);
      }
      break;
    }
  });
  opened_ = true;
}

// Refills the list from the copy in listOrder and selects the row nearest to the one asked for:
// row 9 in a list of three becomes row 2. An empty list selects nothing, and the test also keeps
// clamp from getting an upper bound below its lower one.
void TIngresysali::fillList(int selectRow) {
  {
    // Both the grid and its selection model are silenced, because replacing the rows moves the
    // selection and would run fbasiste as if the operator had done it.
    const QSignalBlocker quiet(aAsiste);
    const QSignalBlocker quietSelection(aAsiste->selectionModel());
    std::vector<widgets::GridRow> rows;
    for (const auto i : copy_->listOrder()) rows.push_back(listRow(i));
    aAsiste->setRows(std::move(rows));
  }
  if (aAsiste->heldRowCount() > 0) selectListRow(std::clamp(selectRow, 0, aAsiste->heldRowCount() - 1));
}

// The values must stand in the order of the Column enum. Key joins date and time, as in "20240305"
// and "08:00:00". Record holds the punch's index plus one, so index 6 is stored as 7. Any control
// value other than "XX" is shown as "OK".
QVector<QVariant> TIngresysali::listRow(std::size_t i) const {
  const PunchRow& p = copy_->punches()[i];
  return {q(p.fecha.dtos() + p.hora), toQDate(p.fecha), q(p.hora), q(p.tipo),
          p.control == "XX" ? QStringLiteral("XX") : QStringLiteral("OK"), static_cast<int>(i + 1),
          q(p.estado), q(p.aempresa), q(p.agrupo)};
}

// Returns the index in copy_->punches() of the first selected row, or -1 without a selection; a
// stored 7 gives 6. The number is right only while punches keep their places in the copy, so a
// command that may shift them has to refill the list.
int TIngresysali::selectedPunch() const {
  const auto selected = aAsiste->selectedRows();
  if (selected.empty()) return -1;
  return aAsiste->row(selected.front()).value(Record).toInt() - 1;
}

// The view comes first because building it can change the copy's punches, and the list must show
// them as they are afterwards. The list goes back to its first row.
void TIngresysali::freinicia() {
  fprocesa();
  fillList(0);
  if (kind_ == Kind::Control) showPersonCodes();
}

// Puts the company and group values of the personnel record where finiciar showed the names from
// the hand-over. A person who is not on file leaves the fields as they are.
void TIngresysali::showPersonCodes() {
  widgets::tableStep([&] {
    const auto found = personOnFile(workFolder_, cCodperson);
    if (!found) return;
    oNombre->setText(q(found->name).trimmed());
    oNombre1->setText(q(found->name).trimmed());
    oEmpresa->setText(q(found->company).trimmed());
    oGrupo->setText(q(found->group).trimmed());
  });
}

// Builds the daily view anew from the copy: let go of the old table, build, save the work files,
// open the new table, show it on its first day. If the build or the opening fails, tperiodo_ stays
// null and the grid empty, a state viewDay and figualarreg test for.
void TIngresysali::fprocesa() {
  if (!view_) return;
  // The grid lets go of the view's table, which the build makes anew.
  {
    // The grid, not its selection model, which letting go deletes.
    const QSignalBlocker quiet(Dbfasiste);
    Dbfasiste->clearTable();
  }
  // The grid was given this table by reference, so it must be cleared before the table is
  // destroyed. Destroying it also closes a file that was opened exclusively and that the build is
  // about to make again.
  tperiodo_.reset();
  if (oBarra) oBarra->setValue(0);
  const auto progress = [this](std::size_t done, std::size_t total) {
    // Whole percents only: 1 of 3 gives 33, and an empty total gives 0 rather than a division by
    // zero. Painting just on a change keeps a long build from repainting for every step.
    const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
    if (oBarra == nullptr || percent == oBarra->value()) return;
    oBarra->setValue(percent);
    widgets::keepPainted();
  };
  const bool built = widgets::tableStep([&] {
    if (kind_ == Kind::Control)
      view_->buildControl(*copy_, cCodperson, toDate(dfechai), toDate(dfechaf), progress);
    else
      view_->build(*copy_, cCodperson, toDate(dfechai), toDate(dfechaf), progress);
  });
  if (oBarra) oBarra->setValue(100);
  // The numbering changed the copy's schedule codes and orders.
  writeWorkFiles();
  if (!built) return;
  widgets::tableStep([&] {
    // tperiodo_ is set only after both the opening and the index worked, so a table that is
    // present can be searched by date, which figualarreg relies on.
    auto table = std::make_unique<dbf::Table>(dbf::Table::open(view_->viewTable(), dbf::exclusive("tperiodo")));
    table->setIndexes({view_->viewIndex()});
    tperiodo_ = std::move(table);
  });
  if (!tperiodo_) return;
  // Texts without the blanks that pad them, so an empty mark column is as
  // narrow as its heading.
  const auto field = [](const char* heading, const char* name) {
    if (std::string_view(name) == "FECHA") return widgets::TableColumn::field(QString::fromLatin1(heading), name);
    return widgets::TableColumn{QString::fromLatin1(heading), [name = std::string(name)](const dbf::Table& t) {
                                  std::string text = t.text(name);
                                  // "08:00   " becomes "08:00". In a text of blanks only, npos + 1
                                  // is 0 and everything is erased.
                                  text.erase(text.find_last_not_of(' ') + 1);
                                  return QVariant(q(text));
                                }};
  };
  const QSignalBlocker quiet(Dbfasiste);
  if (kind_ == Kind::Control)
    Dbfasiste->setTable(*tperiodo_, {field("Dia", "DIA"), field("Fecha ", "FECHA"), field("Ent.", "ENTRADA"),
                                     field("Marca 1", "MARCA1"), field("Marca 2", "MARCA2"), field("Marca 3", "MARCA3"),
                                     field("Marca 4", "MARCA4"), field("Marca 5", "MARCA5"), field("Marca 6", "MARCA6"),
                                     field("Nro Marcas", "HORAS"), field("Observacion", "OBSERVACI")});
  else
    Dbfasiste->setTable(*tperiodo_, {field("Dia", "DIA"), field("Fecha ", "FECHA"), field("Ent.", "ENTRADA"),
                                     field("Tard", "TARDANZA"), field("Ing", "MARCA1"), field("Salida", "MARCA2"),
                                     field("Ing", "MARCA3"), field("Salida", "MARCA4"), field("Ing", "MARCA5"),
                                     field("Salida", "MARCA6"), field("Horas", "HORAS"),
                                     field("H/Ext", "HORASEXTRA"), field("Observacion", "OBSERVACI")});
  // Fetched after setTable, since the selection model from before clearTable no longer exists.
  const QSignalBlocker quietSelection(Dbfasiste->selectionModel());
  if (Dbfasiste->tableModel()->rowCount() > 0) Dbfasiste->selectRecno(Dbfasiste->tableModel()->recnoAt(0));
}

// Reads the day the view stands on, and returns false without a table or a current record; 0 means
// none. It leaves tperiodo_ positioned on that record, and fopciones depends on this when it reads
// the other marks right after the call.
bool TIngresysali::viewDay(QDate& date, QString& marca1, QString& ho, QString& observation) const {
  if (!tperiodo_) return false;
  const std::uint32_t recno = Dbfasiste->currentRecno();
  if (recno == 0) return false;
  tperiodo_->go(recno);
  date = toQDate(tperiodo_->date("FECHA"));
  marca1 = q(tperiodo_->text("MARCA1"));
  ho = q(tperiodo_->text("HO"));
  observation = q(tperiodo_->text("OBSERVACI"));
  return true;
}

// gridRow is a position in the grid, not one of the row numbers that row() takes. The indexes use
// the Fecha column because Key, column 0, is hidden.
void TIngresysali::selectListRow(int gridRow) {
  const QSignalBlocker quiet(aAsiste);
  const QSignalBlocker quietSelection(aAsiste->selectionModel());
  // The row becomes current as well as selected. A list without a current
  // row makes its first row current when it takes the focus, as it does
  // when a job disables the button just pressed; that move ran fbasiste,
  // which put the punch's stored note over the one being saved.
  aAsiste->selectionModel()->setCurrentIndex(aAsiste->model()->index(gridRow, Fecha), QItemSelectionModel::NoUpdate);
  aAsiste->selectGridRows({gridRow});
  aAsiste->scrollTo(aAsiste->model()->index(gridRow, Fecha));
}

// Keeps the two lists on the same day. With followList the daily view moves to the day of the
// selected punch; without it the punch list moves to the day current in the view. If no match is
// found, the list that should follow stays where it is.
void TIngresysali::figualarreg(bool followList) {
  if (aAsiste->heldRowCount() == 0 || !tperiodo_) return;
  if (followList) {
    const int row = selectedPunch();
    if (row < 0) return;
    if (!tperiodo_->seek(copy_->punches()[static_cast<std::size_t>(row)].fecha.dtos())) return;
    // Without this the move would come back as fasiste, which would take the punch list from the
    // chosen punch to the first one of that day.
    const QSignalBlocker quiet(Dbfasiste->selectionModel());
    Dbfasiste->selectRecno(tperiodo_->recNo());
    // The blocked signals are also the ones that make the view repaint its selection, so the
    // repaint is asked for here.
    Dbfasiste->viewport()->update();
    return;
  }
  QDate day;
  QString marca1, ho, observation;
  if (!viewDay(day, marca1, ho, observation)) return;
  const auto held = aAsiste->heldRows();
  const auto firstOf = [&](const QDate& d) {
    for (std::size_t at = 0; at < held.size(); ++at)
      if (aAsiste->row(held[at]).value(Fecha).toDate() == d) return static_cast<int>(at);
    return -1;
  };
  int at = firstOf(day);
  // A day before the first punch goes to the top of the list. This counts on the list being in
  // date order.
  if (at < 0 && day < aAsiste->row(held.front()).value(Fecha).toDate()) at = 0;
  // A later day without punches falls back to the nearest earlier one, up to ten days. With
  // punches on the 9th and 15th, the 12th tries the 11th, the 10th and then finds the 9th. The
  // 30th tries the 29th down to the 20th, finds nothing, and the list does not move.
  for (int back = 1; at < 0 && back <= 10; ++back) at = firstOf(day.addDays(-back));
  if (at >= 0) selectListRow(at);
}

void TIngresysali::fasiste() {
  const widgets::MethodTrace trace;
  figualarreg(false);
}

// Sets both ends of the range to the view's current day, so that the next block process covers
// that day alone. It has to follow the opening of the panel, because fBloques and fespeciales set
// the range back to the whole period.
void TIngresysali::fmarcafechas() {
  const widgets::MethodTrace trace;
  QDate day;
  QString marca1, ho, observation;
  if (!viewDay(day, marca1, ho, observation)) return;
  const QSignalBlocker quietFirst(oFechainicial);
  const QSignalBlocker quietLast(oFechafinal);
  oFechainicial->setDate(day);
  oFechafinal->setDate(day);
}

// Turns an absence into a swapped rest day after a question. In the attendance view the day
// qualifies if HO is blank and the observation contains "alta", compared with case, so "Falta"
// fits and "FALTA" does not. The Control view is judged from its marks by swappableControlDay.
void TIngresysali::fopciones() {
  const widgets::MethodTrace trace;
  const Busy busy(*this, commands());
  QDate day;
  QString marca1, ho, observation;
  if (!viewDay(day, marca1, ho, observation)) return;
  const bool control = kind_ == Kind::Control;
  if (!control && aAsiste->heldRowCount() == 0) return;
  if (control) {
    // The control view never words an absence: a day without marks, rest or
    // holiday is left blank there.
    ControlViewDay shown;
    shown.ho = ho.toStdString();
    shown.observaci = observation.toStdString();
    for (std::size_t m = 0; m < shown.marca.size(); ++m)
      shown.marca[m] = tperiodo_->text("MARCA" + std::to_string(m + 1));
    if (!swappableControlDay(shown)) return;
  } else if (!ho.trimmed().isEmpty() || !observation.contains(QLatin1String("alta"))) {
    return;
  }
  // Kept so that the text below is written to the day that was asked about, wherever the table
  // stands after the question and the change.
  const std::uint32_t recno = Dbfasiste->currentRecno();
  if (!platform::dialogs().question(this, QStringLiteral("Confirme para ejecutar"),
                                    QStringLiteral("Desea Convertir el Estado de FALTA a DESCANSO PERMUTADO")))
    return;
  const RowOwner owner{cCodperson, cDniperson, cNombreper, cEmpresa, cGrupo};
  bool added = false;
  std::size_t row = 0;
  if (!changeCopy([&] {
        row = copy_->markEvent(owner, toDate(day), "A", &added);
        return true;
      }))
    return;
  // The view shows the swapped rest at once; it is not built again.
  widgets::tableStep([&] {
    tperiodo_->go(recno);
    tperiodo_->setText("OBSERVACI", control ? "DESCANSO PERMUTADO" : " Desc. Perm. ");
  });
  Dbfasiste->refresh();
  // The Control list is filled again in full. The attendance list only gets the new punch at its
  // end, and nothing when markEvent reused a row, which added tells.
  if (control) {
    fillList(0);
  } else if (added) {
    aAsiste->appendRow(listRow(row));
  }
}

void TIngresysali::fsale() {
  const widgets::MethodTrace trace;
  reject();
}

void TIngresysali::finsertar() {
  const widgets::MethodTrace trace;
  setMode(Mode::Insert);
}

void TIngresysali::fvalidfecha() {
  const widgets::MethodTrace trace;
  const QDate d = oDatePicker1->date();
  if (d < dfechai || d > dfechaf)
    platform::dialogs().information(this, QStringLiteral("Aviso Velmora "),
                                    QStringLiteral("No se puede trabajar fuera de los parametros de Fecha "));
}

// Shows the message once for each punch that is too near, so two near punches give two messages,
// and returns true only when there is none.
bool TIngresysali::fvalidarmarca(const QDate& date, const QString& time) {
  const auto close = copy_->tooClose(toDate(date), time.toStdString());
  for (std::size_t n = 0; n < close.size(); ++n)
    platform::dialogs().information(this, QStringLiteral("Corrija la Marca "),
                                    QStringLiteral("La Marca esta dentro de los 4 minutos de Tolerancia"));
  return close.empty();
}

// Adds the punch typed in the panel. Document number, name, group and schedule are read afresh
// from the personnel record, while the company stays that of the hand-over; for a person not on
// file the values of the hand-over serve throughout.
void TIngresysali::fProcesamarca() {
  const widgets::MethodTrace trace;
  const Busy busy(*this, commands());
  if (!platform::dialogs().question(this, kConfirm, QStringLiteral("Desea Ingresar esta nueva Marcacion "))) return;
  RowOwner owner{cCodperson, cDniperson, cNombreper, cEmpresa, cGrupo};
  std::string schedule = cHorario;
  if (!widgets::tableStep([&] {
        const auto found = personOnFile(workFolder_, cCodperson);
        if (!found) return;
        owner.dni = found->dni;
        owner.name = found->name;
        owner.group = found->group;
        schedule = found->schedule;
      }))
    return;
  const QDate date = oDatePicker1->date();
  // Punch times carry seconds, which the picker does not offer: 08:05 becomes "08:05:00".
  const QString time = oTimePicker1->time().toString(QStringLiteral("HH:mm")) + QStringLiteral(":00");
  if (!fvalidarmarca(date, time)) return;
  // Taken after the checks and before the first change, so that a failed write can bring back the
  // whole copy.
  const WorkCopy before = *copy_;
  copy_->insert(owner, schedule, toDate(date), time.toStdString(), oPermiso && oPermiso->isChecked(),
                oIncidencia->text().toStdString());
  if (!writeWorkFiles()) {
    *copy_ = before;
    return;
  }
  freinicia();
}

void TIngresysali::fanulamarca() {
  const widgets::MethodTrace trace;
  const Busy busy(*this, commands());
  // The index is taken before the question, and it still holds afterwards because Busy covers the
  // list meanwhile.
  const int row = selectedPunch();
  if (row < 0) return;
  if (!platform::dialogs().question(this, kConfirm, QStringLiteral("Desea Anular esta Marca "))) return;
  const WorkCopy before = *copy_;
  copy_->annul(static_cast<std::size_t>(row));
  if (!writeWorkFiles()) {
    *copy_ = before;
    return;
  }
  freinicia();
}

// Switches the punch between voided and valid without asking. It does not use freinicia, which
// would send the list back to its first row: only the changed row is rewritten, so the operator
// keeps the place and can switch it again.
void TIngresysali::fcambia() {
  const widgets::MethodTrace trace;
  const Busy busy(*this, commands());
  const auto selected = aAsiste->selectedRows();
  const int row = selectedPunch();
  if (row < 0) return;
  const WorkCopy before = *copy_;
  copy_->toggle(static_cast<std::size_t>(row));
  if (!writeWorkFiles()) {
    *copy_ = before;
    return;
  }
  widgets::GridRow shown = aAsiste->row(selected.front());
  shown[State] =
      copy_->punches()[static_cast<std::size_t>(row)].control == "XX" ? QStringLiteral("XX") : QStringLiteral("OK");
  aAsiste->setRow(selected.front(), shown);
  fprocesa();
  // fprocesa left the view on its first day, so it is brought back to the day of the punch.
  figualarreg(true);
  widgets::keepPainted();
}

// Runs when the operator moves through the list. The date and time pickers take the day of the
// daily view and its first mark, not the punch's own; a blank mark leaves the time alone. Only the
// note belongs to the punch, and Control stops before it.
void TIngresysali::fbasiste() {
  const widgets::MethodTrace trace;
  const int row = selectedPunch();
  if (row < 0) return;
  QDate day;
  QString marca1, ho, observation;
  if (viewDay(day, marca1, ho, observation)) {
    const QSignalBlocker quietDate(oDatePicker1);
    const QSignalBlocker quietTime(oTimePicker1);
    oDatePicker1->setDate(day);
    const QTime t = QTime::fromString(marca1.left(5), QStringLiteral("HH:mm"));
    if (t.isValid()) oTimePicker1->setTime(t);
  }
  if (kind_ == Kind::Control) return;
  const PunchRow& p = copy_->punches()[static_cast<std::size_t>(row)];
  fmuestraincidencia(toQDate(p.fecha), q(p.hora));
}

void TIngresysali::fbiasiste() {
  const widgets::MethodTrace trace;
  const int row = selectedPunch();
  if (row < 0) return;
  // The view follows first, then the pickers take the punch's own date and time, so a later
  // insertion starts from the punch clicked.
  figualarreg(true);
  const PunchRow& p = copy_->punches()[static_cast<std::size_t>(row)];
  {
    const QSignalBlocker quietDate(oDatePicker1);
    const QSignalBlocker quietTime(oTimePicker1);
    oDatePicker1->setDate(toQDate(p.fecha));
    const QTime t = QTime::fromString(q(p.hora.substr(0, 5)), QStringLiteral("HH:mm"));
    if (t.isValid()) oTimePicker1->setTime(t);
  }
  fmuestraincidencia(toQDate(p.fecha), q(p.hora));
}

void TIngresysali::fbieasiste() {
  const widgets::MethodTrace trace;
  // Only the daily view follows: the pickers keep what the operator set
  // there, unlike a click.
  figualarreg(true);
}

// Looks the note up by date and time and puts it over whatever is typed in the field, so it must
// not run between the typing of a note and its saving.
void TIngresysali::fmuestraincidencia(const QDate& date, const QString& time) {
  const QSignalBlocker quiet(oIncidencia);
  oIncidencia->setText(q(copy_->noteOf(toDate(date), time.toStdString())).trimmed());
}

void TIngresysali::fguardarincidencia() {
  const widgets::MethodTrace trace;
  // The text as the operator left it: what runs while the window is busy
  // must not change what gets saved.
  const QString text = oIncidencia->text();
  if (text.trimmed().isEmpty()) return;
  // Like the text, the row is taken before Busy disables the list, which can move the focus and
  // the current row.
  const int row = selectedPunch();
  if (row < 0) {
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("Seleccione la Marca de la Incidencia "));
    return;
  }
  const Busy busy(*this, commands());
  std::string dni = cDniperson;
  if (!widgets::tableStep([&] {
        if (const auto found = personOnFile(workFolder_, cCodperson)) dni = found->dni;
      }))
    return;
  const WorkCopy before = *copy_;
  // When saveNote returns false, the method ends without writing the work files.
  if (!copy_->saveNote(static_cast<std::size_t>(row), text.toStdString(), shell::session().COPERADOR, dni)) return;
  if (!writeWorkFiles()) *copy_ = before;
}

// Runs a change on the copy and saves the work files; true means that both worked. A failed write
// restores the copy. When change itself returns false nothing is restored, so it may do so only if
// it left the copy untouched.
template <typename Change> bool TIngresysali::changeCopy(Change&& change) {
  const WorkCopy before = *copy_;
  if (!change()) return false;
  if (writeWorkFiles()) return true;
  *copy_ = before;
  return false;
}

// Opens the generation panel with the range set to the whole period, whatever was typed there
// before. The signals are blocked while the program sets the dates.
void TIngresysali::fBloques() {
  const widgets::MethodTrace trace;
  const QSignalBlocker quietFirst(oFechainicial);
  const QSignalBlocker quietLast(oFechafinal);
  oFechainicial->setDate(dfechai);
  oFechafinal->setDate(dfechaf);
  setMode(Mode::Generation);
}

void TIngresysali::fespeciales() {
  const widgets::MethodTrace trace;
  const QSignalBlocker quietFirst(oFechainicial);
  const QSignalBlocker quietLast(oFechafinal);
  oFechainicial->setDate(dfechai);
  oFechafinal->setDate(dfechaf);
  setMode(Mode::Events);
}

void TIngresysali::fsalebloque() {
  const widgets::MethodTrace trace;
  setMode(Mode::Neutral);
}

void TIngresysali::fProcesabloque() {
  const widgets::MethodTrace trace;
  // One button serves two panels, so the mode decides what runs. It is read once at the start, and
  // in any other mode the button does nothing.
  const Mode mode = mode_;
  if (mode != Mode::Generation && mode != Mode::Events) return;
  const Busy busy(*this, commands());
  if (!platform::dialogs().question(this, kConfirm, QStringLiteral("Esta seguro de iniciar el proceso?"))) return;
  if (mode == Mode::Generation) {
    const auto text = [](const widgets::TimePicker* p) { return p->time().toString(QStringLiteral("HH:mm")); };
    fProcesabloques(oFechainicial->date(), oFechafinal->date(), text(oTing1), text(oTsal1), text(oTing2),
                    text(oTsal2));
  } else {
    flProcesabloques(oFechainicial->date(), oFechafinal->date());
  }
}

// Generates punches between two dates from the person's schedule or the four times given. The
// schedule's code comes from the personnel record, or from the hand-over for a person not on file.
void TIngresysali::fProcesabloques(const QDate& first, const QDate& last, const QString& t1, const QString& t2,
                                   const QString& t3, const QString& t4) {
  std::string code = cHorario;
  std::optional<schedules::Schedule> schedule;
  std::optional<datastore::HolidayCache> holidays;
  if (!widgets::tableStep([&] {
        if (const auto found = personOnFile(workFolder_, cCodperson)) code = found->schedule;
        // Trailing blanks are cut on both sides, so "03 " finds "03". A blank code finds no
        // schedule, because an empty wanted is refused.
        const std::string wanted = code.substr(0, code.find_last_not_of(' ') + 1);
        for (auto& s : schedules::loadSchedules(workFolder_))
          if (s.code.substr(0, s.code.find_last_not_of(' ') + 1) == wanted && !wanted.empty()) {
            schedule = std::move(s);
            break;
          }
        // Filled in the same step, so once the step has succeeded the optional has a value, and
        // the holiday test below can dereference it.
        holidays.emplace(workFolder_);
      }))
    return;
  if (!schedule) {
    // Without a schedule, working by schedule is impossible and the process stops. With the box
    // unchecked it goes on with the typed times, and the generator receives a null schedule.
    if (lajustarh->isChecked()) {
      platform::dialogs().information(this, QStringLiteral(" Aviso "), QStringLiteral("Horario No definido "));
      return;
    }
    platform::dialogs().information(this, QStringLiteral("Horario No definido "),
                                    QStringLiteral("Se trabajara con las Horas Indicadas "));
  }
  const auto holiday = [&holidays](dbf::Date d) { return holidays->contains(d); };

  GenerationRequest request;
  request.first = toDate(first);
  request.last = toDate(last);
  // Index 0 is Monday and 6 is Sunday; weekdays is filled in this order.
  const QCheckBox* boxes[] = {oLunes, oMartes, oMiercoles, oJueves, oViernes, oSabado, oDomingo};
  for (std::size_t i = 0; i < 7; ++i) request.weekdays[i] = boxes[i]->isChecked();
  request.absences = oCcheckfaltas->isChecked();
  request.restAndHolidays = oCheckferiados->isChecked();
  request.bySchedule = lajustarh->isChecked();
  request.variation = oComborandom->currentText().toInt();
  // The Control window has no choice of minutes and works with 4; the attendance window starts at
  // 5.
  request.gapMinutes = oTolerancia ? oTolerancia->currentText().toInt() : 4;
  request.times = {t1.toStdString(), t2.toStdString(), t3.toStdString(), t4.toStdString()};
  const RowOwner owner{cCodperson, cDniperson, cNombreper, cEmpresa, cGrupo};
  int added = 0;
  changeCopy([&] {
    added = generateIntoCopy(*copy_, owner, code, schedule ? &*schedule : nullptr, request, holiday, *variation_);
    // With no punch added, changeCopy reports false and leaves the work files as they are.
    return added > 0;
  });
  // Runs whatever changeCopy returned. After a failed write it shows the restored copy.
  freinicia();
}

// Returns the letter of the checked event, or an empty text when none is checked. The event
// buttons are made together, so a null oVac means that this window has none of them.
std::string TIngresysali::eventLetter() const {
  if (oVac == nullptr) return {};
  const std::pair<const QRadioButton*, const char*> options[] = {
      {oVac, "V"},  {oDm, "D"},   {oLSG, "L"},      {oLCG, "H"},        {oDPN, "N"},
      {oDposN, "M"}, {oPmsg, "P"}, {oPcg, "G"},      {oSusp, "S"},       {oComision, "C"},
      {oOnomastico, "O"}, {oParo, "B"}, {oHuelga, "U"}, {oPermprog, "E"}};
  for (const auto& [button, letter] : options)
    if (button->isChecked()) return letter;
  return {};
}

void TIngresysali::flProcesabloques(const QDate& first, const QDate& last) {
  const std::string letter = eventLetter();
  if (letter.empty()) {
    // Nothing is written without an event: the status line says so, which
    // a command that changed nothing needs no message box for.
    oStatusBar1->showMessage(QStringLiteral("Ningún tipo de evento elegido: no se marcó ningún día"), 8000);
    return;
  }
  const RowOwner owner{cCodperson, cDniperson, cNombreper, cEmpresa, cGrupo};
  changeCopy([&] {
    // The change always reports true, so the work files are written even if no day in the range
    // was marked.
    markEvents(*copy_, owner, toDate(first), toDate(last), letter);
    return true;
  });
  freinicia();
}

void TIngresysali::fhorarios() {
  const widgets::MethodTrace trace;
  if (oAhorario == nullptr) return;
  const Busy busy(*this, commands());
  // Each opening of the panel lists the schedules again below those listed
  // before, as the operator has always seen it.
  widgets::tableStep([&] {
    for (const auto& s : schedules::loadSchedules(workFolder_))
      oAhorario->appendRow({q(s.code), q(s.general.entry), q(s.general.mealOut), q(s.general.mealIn),
                            q(s.general.exit), q(s.rest)});
  });
  // The panel opens even when the schedules could not be read, with the rows it already had.
  setMode(Mode::Schedule);
}

// Gives the chosen schedule to the selected punches. It needs a schedule row, a copy that is not
// empty and at least one selected punch; otherwise it ends without a message. Column 0 of the
// schedule list holds the code.
void TIngresysali::fajustahorario() {
  const widgets::MethodTrace trace;
  if (oAhorario == nullptr) return;
  const Busy busy(*this, commands());
  const auto chosen = oAhorario->selectedRows();
  if (chosen.empty() || copy_->empty()) return;
  const std::string code = oAhorario->row(chosen.front()).value(0).toString().toStdString();
  const auto selected = aAsiste->selectedRows();
  if (selected.empty()) return;
  if (selected.size() > 1) {
    const bool yes = platform::dialogs().question(
        this, kConfirm, QStringLiteral("Desea Desea Cambiar el Horario a las Marcas Seleccionadas?"));
    // For several punches a No still passes through here with apply false: nothing is changed, but
    // the lists are built again and the selection is lost. For a single punch a No returns before
    // that.
    CambiarHorario(code, yes);
    freinicia();
    return;
  }
  if (!platform::dialogs().question(this, kConfirm, QStringLiteral("Desea Desea Cambiar el Presente Horario ?")))
    return;
  CambiarHorario(code, true);
  freinicia();
}

void TIngresysali::CambiarHorario(const std::string& code, bool apply) {
  if (!apply) return;
  std::vector<std::size_t> rows;
  // Record counts from 1, so rows marked 3 and 5 give punches 2 and 4. All indexes are gathered
  // before the first change.
  for (const int r : aAsiste->selectedRows()) rows.push_back(static_cast<std::size_t>(aAsiste->row(r).value(Record).toInt() - 1));
  changeCopy([&] {
    for (const auto row : rows) copy_->changeSchedule(row, code);
    return !rows.empty();
  });
}

// Writes the reviewed period back and closes the window when that worked. A table in use or a
// change by another station is reported and leaves the window open with the copy intact, so the
// operator can try again or look the work over.
void TIngresysali::fconsolida() {
  const widgets::MethodTrace trace;
  Busy busy(*this, commands());
  // A No keeps the work: the operator may go on and consolidate later.
  if (!platform::dialogs().question(this, QStringLiteral("Confirme para iniciar el Proceso"),
                                    QStringLiteral("Desea Consolidar el Periodo Trabajado ? ")))
    return;
  try {
    consolidate(workFolder_, *copy_, shell::session().COPERADOR);
  } catch (const TableInUse& held) {
    platform::showTableInUse(q(held.table()));
    return;
  } catch (const ChangedElsewhere& changed) {
    // The work stays in the window for the operator to look over; opening
    // the person again shows what the other station wrote.
    QStringList named;
    for (const auto& p : changed.punches()) named << q(p);
    platform::dialogs().information(
        this, QStringLiteral("Aviso "),
        QStringLiteral("Otra estacion cambio las marcas o incidencias de esta persona despues de abrir esta "
                       "ventana; no se grabo nada. Marcas: ") +
            named.join(QStringLiteral(", ")));
    return;
  }
  platform::dialogs().information(this, QStringLiteral("Aviso"), QStringLiteral("El proceso ha finalizado "));
  // Ends the busy state before accept closes the window, instead of leaving that to the end of the
  // method.
  busy.done();
  accept();
}

// The window lives in this call, so all work not consolidated is gone when openModal returns.
void openAdjustmentWindow(QWidget* owner, const organisation::AdjustmentHandOver& handOver) {
  TIngresysali window(handOver, owner);
  window.openModal();
}

} // namespace capture
