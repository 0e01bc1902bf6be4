#include "capture/windows/tingresysali.h"

#include "capture/consolidate.h"
#include "capture/download.h"
#include "capture/workcopy.h"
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
#include "widgets/tablestep.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace capture {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

dbf::Date toDate(const QDate& d) {
  const auto date = dbf::Date::fromYmd(d.year(), d.month(), d.day());
  return date ? *date : dbf::Date();
}

QDate toQDate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

// The punch list's columns.
enum Column { Key, Fecha, Hora, H, State, Record, Estado, Empresa, Grupo };

const QString kConfirm = QStringLiteral("Confirme ");

} // namespace

TIngresysali::TIngresysali(const organisation::AdjustmentHandOver& h, QWidget* owner)
    : widgets::TForm(owner), copy_(std::make_unique<WorkCopy>()) {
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
  if (!h.caption.empty()) setWindowTitle(q(h.caption));
}

TIngresysali::~TIngresysali() = default;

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
  // Commands of the generation, event and schedule panels, not yet offered.
  for (const char* caption : {"Licencias y Otros", "Ajustar Horario", "Ingreso Especial."})
    oHeader1->setItemEnabled(item(QStyle::SP_FileDialogDetailedView, caption), false);
  const int salida = item(QStyle::SP_DialogCloseButton, "Salida");
  oHeader1->setTrigger(anular, widgets::HeaderBar::Trigger::DoubleClick);
  oHeader1->setTrigger(consolidar, widgets::HeaderBar::Trigger::DoubleClick);
  bind(oHeader1, anular, "fanulamarca");
  bind(oHeader1, insertar, "finsertar");
  bind(oHeader1, consolidar, "fconsolida");
  bind(oHeader1, salida, "fsale");
  layout->addWidget(oHeader1);

  auto* body = new QHBoxLayout;
  oGmarcas = new QGroupBox(QStringLiteral("Marcas"), this);
  aAsiste = new widgets::ArrayGrid(oGmarcas);
  aAsiste->setHeadings({QStringLiteral(".."), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("H"),
                        QStringLiteral(".."), QString(), QString(), QString(), QString()});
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
  body->addWidget(oGmarcas, 1);

  auto* side = new QVBoxLayout;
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
  oPermiso = new QCheckBox(QStringLiteral("Permiso"), oIngresomarca);
  insert->addWidget(new QLabel(QStringLiteral("Fecha :"), oIngresomarca), 0, 0);
  insert->addWidget(oDatePicker1, 0, 1);
  insert->addWidget(new QLabel(QStringLiteral("Hora    :"), oIngresomarca), 1, 0);
  insert->addWidget(oTimePicker1, 1, 1);
  insert->addWidget(oPermiso, 2, 0);
  insert->addWidget(oButton1, 2, 1);
  bind(oButton1, "fProcesamarca");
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
  oTing1 = picker("Ingreso", 0, QTime(8, 0));
  oTsal1 = picker("Sal/Ref", 1, QTime(13, 0));
  oTing2 = picker("Ing/Ref", 2, QTime(13, 45));
  oTsal2 = picker("Salida", 3, QTime(17, 30));
  lajustarh = new QCheckBox(QStringLiteral("Proc. Marcas Por Horario"), oGrupMarcacion);
  times->addWidget(lajustarh, 4, 0, 1, 2);
  side->addWidget(oGrupMarcacion);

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
  oGrabainc = new QPushButton(QStringLiteral("Guardar Incidencia"), this);
  bind(oGrabainc, "fguardarincidencia");
  note->addWidget(oLincidencia);
  note->addWidget(oIncidencia, 1);
  note->addWidget(oGrabainc);
  side->addLayout(note);
  side->addStretch(1);
  body->addLayout(side);
  layout->addLayout(body, 1);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(
      new QLabel(QStringLiteral("Modulo de Control de  Ajustes de Ingresos y Salidas del Personal Seleccionado"),
                 oStatusBar1),
      1);
  layout->addWidget(oStatusBar1);

  // Only the operator's own moves of the list run its handlers: the list
  // filled or moved by the program blocks its signals meanwhile.
  connect(aAsiste->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { call("fbasiste"); });
  connect(aAsiste, &QAbstractItemView::clicked, this, [this] { call("fbiasiste"); });
  connect(aAsiste, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.column() == State) call("fcambia");
  });
  aAsiste->installEventFilter(this);

  setMode(Mode::Neutral);
  setFixedSize(980, 560);
}

std::vector<QWidget*> TIngresysali::commands() const {
  return {oHeader1, oButton1, oGrabainc, aAsiste, oDatePicker1, oTimePicker1, oIncidencia};
}

void TIngresysali::setMode(Mode mode) {
  mode_ = mode;
  // The generation, event and schedule panels are not built yet; their
  // groups stay hidden in every mode offered so far.
  oGrupMarcacion->hide();
  switch (mode) {
  case Mode::Neutral:
    oGdatosinicio->show();
    oIngresomarca->show();
    for (QWidget* w : std::initializer_list<QWidget*>{oIncidencia, oLincidencia, oGrabainc}) w->show();
    oGrDatosbloques->show();
    oGrDatosbloques->setEnabled(false);
    break;
  case Mode::Insert:
    oGdatosinicio->show();
    oGdatosinicio->setEnabled(true);
    oIngresomarca->show();
    oIngresomarca->setEnabled(true);
    oIncidencia->show();
    oLincidencia->show();
    oGrDatosbloques->hide();
    break;
  case Mode::Events:
  case Mode::Schedule:
  case Mode::Generation: break;
  }
  aAsiste->setSelectionMode(mode == Mode::Schedule ? QAbstractItemView::ExtendedSelection
                                                   : QAbstractItemView::SingleSelection);
}

void TIngresysali::showEvent(QShowEvent* event) {
  widgets::TForm::showEvent(event);
  if (started_) return;
  started_ = true;
  call("finiciar");
}

bool TIngresysali::eventFilter(QObject* watched, QEvent* event) {
  if (watched == aAsiste && event->type() == QEvent::KeyPress) {
    const auto key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      call("fbieasiste");
      return true;
    }
  }
  return widgets::TForm::eventFilter(watched, event);
}

void TIngresysali::mousePressEvent(QMouseEvent* event) {
  widgets::TForm::mousePressEvent(event);
  if (!busy()) call("fguardarincidencia");
}

bool TIngresysali::writeWorkFiles() {
  return widgets::tableStep([&] { copy_->writeFiles(tempFolder_); }, QStringLiteral("tasiste"));
}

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
  tempFolder_ = platform::PathMap(platform::Settings().cRoot().toStdString()).tempFolder();
  if (!widgets::tableStep(
          [&] { *copy_ = WorkCopy::read(workFolder_, cCodperson, toDate(dfechai), toDate(dfechaf)); }) ||
      !writeWorkFiles()) {
    QTimer::singleShot(0, this, &QDialog::reject);
    return;
  }
  if (!copy_->empty()) {
    fillList(0);
    if (copy_->mixedCompanies())
      platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral(" AVISO "),
                                  QStringLiteral(" Datos de Registro de Asistencia estan en mas de una Empresa "));
    if (copy_->mixedGroups())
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
      if (s.code != cHorario && s.code.substr(0, s.code.find_last_not_of(' ') + 1) != cHorario) continue;
      const std::pair<widgets::TimePicker*, const std::string*> times[] = {{oTing1, &s.general.entry},
                                                                           {oTsal1, &s.general.mealOut},
                                                                           {oTing2, &s.general.mealIn},
                                                                           {oTsal2, &s.general.exit}};
      for (const auto& [p, text] : times) {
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

void TIngresysali::fillList(int selectRow) {
  const QSignalBlocker quiet(aAsiste);
  const QSignalBlocker quietSelection(aAsiste->selectionModel());
  std::vector<widgets::GridRow> rows;
  for (const auto i : copy_->listOrder()) {
    const PunchRow& p = copy_->punches()[i];
    rows.push_back({q(p.fecha.dtos() + p.hora), toQDate(p.fecha), q(p.hora), q(p.tipo),
                    p.control == "XX" ? QStringLiteral("XX") : QStringLiteral("OK"), static_cast<int>(i + 1),
                    q(p.estado), q(p.aempresa), q(p.agrupo)});
  }
  aAsiste->setRows(std::move(rows));
  if (aAsiste->heldRowCount() > 0) aAsiste->selectGridRows({std::clamp(selectRow, 0, aAsiste->heldRowCount() - 1)});
}

int TIngresysali::selectedPunch() const {
  const auto selected = aAsiste->selectedRows();
  if (selected.empty()) return -1;
  return aAsiste->row(selected.front()).value(Record).toInt() - 1;
}

void TIngresysali::freinicia() {
  // The daily view joins the refill when it is built; the list alone now.
  fillList(0);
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

bool TIngresysali::fvalidarmarca(const QDate& date, const QString& time) {
  const auto close = copy_->tooClose(toDate(date), time.toStdString());
  for (std::size_t n = 0; n < close.size(); ++n)
    platform::dialogs().information(this, QStringLiteral("Corrija la Marca "),
                                    QStringLiteral("La Marca esta dentro de los 4 minutos de Tolerancia"));
  return close.empty();
}

void TIngresysali::fProcesamarca() {
  const widgets::MethodTrace trace;
  const Busy busy(*this, commands());
  if (!platform::dialogs().question(this, kConfirm, QStringLiteral("Desea Ingresar esta nueva Marcacion "))) return;
  RowOwner owner{cCodperson, cDniperson, cNombreper, cEmpresa, cGrupo};
  std::string schedule = cHorario;
  if (!widgets::tableStep([&] {
        const auto persons = readPersons(workFolder_);
        const auto found = persons.find(cCodperson);
        if (found == persons.end()) return;
        owner.dni = found->second.dni;
        owner.name = found->second.name;
        owner.group = found->second.group;
        schedule = found->second.schedule;
      }))
    return;
  const QDate date = oDatePicker1->date();
  const QString time = oTimePicker1->time().toString(QStringLiteral("HH:mm")) + QStringLiteral(":00");
  if (!fvalidarmarca(date, time)) return;
  const WorkCopy before = *copy_;
  copy_->insert(owner, schedule, toDate(date), time.toStdString(), oPermiso->isChecked(),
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
  widgets::keepPainted();
}

void TIngresysali::fbasiste() {
  const widgets::MethodTrace trace;
  const int row = selectedPunch();
  if (row < 0) return;
  const PunchRow& p = copy_->punches()[static_cast<std::size_t>(row)];
  fmuestraincidencia(toQDate(p.fecha), q(p.hora));
}

void TIngresysali::fbiasiste() {
  const widgets::MethodTrace trace;
  const int row = selectedPunch();
  if (row < 0) return;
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
  // Enter keeps the pickers on the punch, as a click does.
  call("fbiasiste");
}

void TIngresysali::fmuestraincidencia(const QDate& date, const QString& time) {
  const QSignalBlocker quiet(oIncidencia);
  oIncidencia->setText(q(copy_->noteOf(toDate(date), time.toStdString())).trimmed());
}

void TIngresysali::fguardarincidencia() {
  const widgets::MethodTrace trace;
  const int row = selectedPunch();
  if (row < 0 || oIncidencia->text().trimmed().isEmpty()) return;
  const Busy busy(*this, commands());
  std::string dni = cDniperson;
  if (!widgets::tableStep([&] {
        const auto persons = readPersons(workFolder_);
        if (const auto found = persons.find(cCodperson); found != persons.end()) dni = found->second.dni;
      }))
    return;
  const WorkCopy before = *copy_;
  if (!copy_->saveNote(static_cast<std::size_t>(row), oIncidencia->text().toStdString(), shell::session().COPERADOR,
                       dni))
    return;
  if (!writeWorkFiles()) *copy_ = before;
}

void TIngresysali::fconsolida() {
  const widgets::MethodTrace trace;
  Busy busy(*this, commands());
  // A No keeps the work: the operator may go on and consolidate later.
  if (!platform::dialogs().question(this, QStringLiteral("Confirme para iniciar el Proceso"),
                                    QStringLiteral("Desea Consolidar el Periodo Trabajado ? ")))
    return;
  try {
    consolidate(workFolder_, copy_->changedPunches(), copy_->changedNotes(), {shell::session().COPERADOR, false, true});
  } catch (const TableInUse& held) {
    platform::showTableInUse(q(held.table()));
    return;
  }
  platform::dialogs().information(this, QStringLiteral("Aviso"), QStringLiteral("El proceso ha finalizado "));
  busy.done();
  accept();
}

void openAdjustmentWindow(QWidget* owner, const organisation::AdjustmentHandOver& handOver) {
  TIngresysali window(handOver, owner);
  window.openModal();
}

} // namespace capture
