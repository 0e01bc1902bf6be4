/*
 * Edits one work schedule in a two-page form: general data with rest days, and the times of each
 * weekday. The constructor builds the controls and then fills them according to the session, which
 * says whether a schedule is being added or which code is being changed. User actions recompute
 * the day and week totals in the labels, and saving reads those labels back, so the totals must be
 * fresh before a Schedule is collected. Two members steer the saving: adding_ chooses between a
 * new record and the existing one, and canSave_ blocks it when the record could not be loaded.
 */
#include "schedules/windows/ehorarios.h"

#include "dbf/table.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "shell/session.h"
#include "schedules/windows/weekpanels.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/pickers.h"
#include "widgets/tablestep.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace schedules {

namespace {


QString q(const std::string& s) { return QString::fromStdString(s); }

std::string timeText(const widgets::TimePicker* p) { return p->time().toString(QStringLiteral("HH:mm")).toStdString(); }

// Text that is not a valid "HH:mm", blank included, shows as 00:00, which dayHours() counts as
// empty for the meal times.
void setTime(widgets::TimePicker* p, const std::string& text) {
  const QTime t = QTime::fromString(q(text), QStringLiteral("HH:mm"));
  p->setTime(t.isValid() ? t : QTime(0, 0));
}

// The picker goes back through the reference parameter, while the returned box is its Qt parent
// and deletes it.
QGroupBox* pickerGroup(const QString& title, widgets::TimePicker*& picker, QWidget* parent) {
  auto* box = new QGroupBox(title, parent);
  auto* l = new QVBoxLayout(box);
  picker = new widgets::TimePicker(box);
  l->addWidget(picker);
  return box;
}

// Monday-first weekday d in the Sunday-first rest days.
std::size_t restIndex(std::size_t mondayFirst) { return (mondayFirst + 1) % 7; }

// Built again on every call, so it follows the working folder set at that moment.
std::filesystem::path horarioFile() { return platform::workingFolder() / "horario.dbf"; }

} // namespace

Ehorarios::Ehorarios(QWidget* owner) : widgets::TForm(owner) {
  // The controls have to exist before fcarga() puts values into them.
  CreateForm();
  fcarga();
}

Ehorarios::~Ehorarios() = default;

void Ehorarios::CreateForm() {
  setWindowTitle(QStringLiteral("Edicion de Horarios "));
  auto* layout = new QVBoxLayout(this);

  oHeader = new widgets::HeaderBar(this);
  oHeader->setToolTip(QStringLiteral("Finaliza la edicion sin Guardar"));
  const int genera = oHeader->addItem(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Genera"), {},
                                      widgets::HeaderBar::Trigger::DoubleClick);
  // fcarga() finds this item again by its caption "Guardar" to disable it, so the two texts must
  // stay the same.
  const int guardar = oHeader->addItem(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Guardar"),
                                       {}, widgets::HeaderBar::Trigger::DoubleClick);
  const int salir = oHeader->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  oHeader->setItemToolTip(genera, QStringLiteral("Genera los Horarios Diarios segun Los Parametros de Semana "));
  oHeader->setItemToolTip(guardar, QStringLiteral("Guarda los datos de Edicion y Finaliza el Proceso"));
  oHeader->setItemToolTip(salir, QStringLiteral("Finaliza la edicion sin Guardar"));
  layout->addWidget(oHeader);

  oFolder = new QTabWidget(this);
  layout->addWidget(oFolder, 1);

  // Page "General ".
  auto* general = new QWidget(oFolder);
  auto* g = new QGridLayout(general);
  auto* codeRow = new QHBoxLayout;
  auto* codeLabel = new QLabel(QStringLiteral("Codigo "), general);
  codeRow->addWidget(codeLabel);
  oCodigo = new widgets::MaskedEdit(QStringLiteral("!!"), general);
  codeLabel->setBuddy(oCodigo);
  oCodigo->setMaximumWidth(60);
  codeRow->addWidget(oCodigo);
  codeRow->addStretch(1);
  g->addLayout(codeRow, 0, 0, 1, 2);

  oTipo = new QGroupBox(QStringLiteral("Tipo de Horario"), general);
  auto* tl = new QHBoxLayout(oTipo);
  oNormal = new QRadioButton(QStringLiteral("Standard"), oTipo);
  oVar = new QRadioButton(QStringLiteral("Variado"), oTipo);
  tl->addWidget(oNormal);
  tl->addWidget(oVar);
  g->addWidget(oTipo, 1, 0, 1, 2);

  auto* times = new QGridLayout;
  oIngreso = new widgets::TimePicker(general);
  oRefrig = new widgets::TimePicker(general);
  oIngresoref = new widgets::TimePicker(general);
  oSalida = new widgets::TimePicker(general);
  // The captions repeat, so the order tells the times apart: entry, leave for the meal, return,
  // exit. fgenerar() copies them to the week in this same order.
  const std::array<std::pair<const char*, widgets::TimePicker*>, 4> timeRows = {
      {{"Ingreso ", oIngreso}, {"Salida ", oRefrig}, {"Ingreso ", oIngresoref}, {"Salida", oSalida}}};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(QString::fromLatin1(timeRows[static_cast<std::size_t>(i)].first), general);
    label->setBuddy(timeRows[static_cast<std::size_t>(i)].second);
    times->addWidget(label, i, 0);
    times->addWidget(timeRows[static_cast<std::size_t>(i)].second, i, 1);
  }
  g->addLayout(times, 2, 0);

  oDescanso = new QGroupBox(QStringLiteral("Descanso"), general);
  auto* dl = new QVBoxLayout(oDescanso);
  for (std::size_t d = 0; d < 7; ++d) {
    // The boxes run Monday first like the week page; restIndex() converts whenever they meet a
    // RestDays array.
    oDias[d] = new QCheckBox(QString::fromLatin1(kDayNames[d]), oDescanso);
    dl->addWidget(oDias[d]);
  }
  g->addWidget(oDescanso, 2, 1, 2, 1);

  auto* limits = new QHBoxLayout;
  limits->addWidget(pickerGroup(QStringLiteral("Tolerancia"), oTolerancia, general));
  limits->addWidget(pickerGroup(QStringLiteral("Retraso para Falta"), oTolerancia1, general));
  limits->addWidget(pickerGroup(QStringLiteral("Inicio de Nuevo Periodo"), oCorte, general));
  g->addLayout(limits, 3, 0);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  oGrabar = new QPushButton(QStringLiteral("Grabar"), general);
  oSalir = new QPushButton(QStringLiteral("Salir"), general);
  buttons->addWidget(oGrabar);
  buttons->addWidget(oSalir);
  g->addLayout(buttons, 4, 0, 1, 2);
  oFolder->addTab(general, QStringLiteral("General "));

  // Page "Semana ".
  auto* week = new QWidget(oFolder);
  auto* w = new QGridLayout(week);
  const std::array<const char*, 5> heads = {"Ingreso ", "Refrigerio", "Refrigerio", "Salida", "Tiempo Diario"};
  for (int c = 0; c < 5; ++c)
    w->addWidget(new QLabel(QString::fromLatin1(heads[static_cast<std::size_t>(c)]), week), 0, c + 1);
  // Grid row 0 holds the headings, so weekday d sits in row d + 1 and the weekly total follows in
  // row 8.
  for (std::size_t d = 0; d < 7; ++d) {
    const int row = static_cast<int>(d) + 1;
    auto* day = new QLabel(QString::fromLatin1(kDayNames[d]), week);
    w->addWidget(day, row, 0);
    for (std::size_t k = 0; k < 4; ++k) {
      oSemana[d][k] = new widgets::TimePicker(week);
      w->addWidget(oSemana[d][k], row, static_cast<int>(k) + 1);
    }
    // The day's name leads into its row, at the first time; each time is
    // announced by its day and its column.
    day->setBuddy(oSemana[d][0]);
    for (std::size_t k = 0; k < 4; ++k)
      oSemana[d][k]->setAccessibleName(day->text() + QLatin1Char(' ') + QString::fromLatin1(heads[k]).trimmed());
    // These labels are more than display: fromControls() takes the stored day times from their
    // text.
    oTiempo[d] = new QLabel(QStringLiteral("00:00"), week);
    w->addWidget(oTiempo[d], row, 5);
  }
  w->addWidget(new QLabel(QStringLiteral("Total de Horas de Trabajo Semanales"), week), 8, 0, 1, 4);
  oTotalhoras = new QLabel(QStringLiteral("00:00"), week);
  w->addWidget(oTotalhoras, 8, 5);
  oCalcular = new QPushButton(QStringLiteral("calcular"), week);
  w->addWidget(oCalcular, 9, 5);
  oFolder->addTab(week, QStringLiteral("Semana "));

  // Handlers are named as text, here and in the bindings below, so renaming a method means
  // changing its string too.
  setLeaveCheck(oCodigo, "fvalidahor");
  // In the order of oDias, Monday first; a shifted entry would tie a box to another day's handler.
  const std::array<const char*, 7> dayMethods = {"fvallu", "fvalma", "fvalmi", "fvalju", "fvalvi", "fvalsa", "fvaldo"};
  for (std::size_t d = 0; d < 7; ++d) bind(oDias[d], dayMethods[d]);
  bind(oHeader, genera, "fgenerar");
  bind(oHeader, guardar, "fsalvar");
  bind(oHeader, salir, "ffinal");
  // One action per gesture: a double click on these buttons is two clicks.
  bind(oGrabar, "fgrabar");
  bind(oSalir, "fsale");
  bind(oCalcular, "fcalcular");
}

void Ehorarios::fcarga() {
  const widgets::MethodTrace trace;
  adding_ = shell::session().LAGREGAR;
  code_ = shell::session().CCODIGO;
  // A new schedule starts as "Standard" with a blank code. Nothing is read from the table, so
  // canSave_ is not touched on this path.
  if (adding_) {
    oCodigo->setText(QStringLiteral("  "));
    oNormal->setChecked(true);
    oCodigo->setFocus();
    return;
  }
  oCodigo->setText(q(code_));
  // The code identifies the record when it is saved, so it cannot be changed while editing.
  oCodigo->setEnabled(false);
  // The result tells whether the step ran through. A schedule that was not found also counts as
  // run through, which is why that branch clears canSave_ itself.
  const bool read = widgets::tableStep([&] {
    dbf::Table t = dbf::Table::open(horarioFile(), dbf::shared());
    t.setIndexes({platform::workingFolder() / "icodhora.ntx"});
    if (!t.seekExact(code_)) {
      // Gone since the list was read: there is nothing here to change.
      canSave_ = false;
      platform::dialogs().information(this, QStringLiteral("Aviso "),
                                      QStringLiteral("El horario %1 ya no existe").arg(q(code_)));
    } else {
      loadControls(readSchedule(t));
    }
  });
  // Unread, saving defaults over the real schedule would lose it.
  if (!read) canSave_ = false;
  // Both ways of saving are switched off, the button and the header item; fgraba() checks canSave_
  // once more.
  if (!canSave_) {
    oGrabar->setEnabled(false);
    oHeader->setItemEnabled(oHeader->indexOf(QStringLiteral("Guardar")), false);
  }
}

void Ehorarios::loadControls(const Schedule& s) {
  // Rest days are stored as token text, so they go through extraedescanso() and not straight into
  // a control.
  extraedescanso(s.rest);
  (s.type == 'V' ? oVar : oNormal)->setChecked(true);
  setTime(oIngreso, s.general.entry);
  setTime(oRefrig, s.general.mealOut);
  setTime(oIngresoref, s.general.mealIn);
  setTime(oSalida, s.general.exit);
  setTime(oTolerancia, s.tolerance);
  setTime(oTolerancia1, s.lateForAbsent);
  setTime(oCorte, s.cutOff);
  for (std::size_t d = 0; d < 7; ++d) {
    setTime(oSemana[d][0], s.week[d].entry);
    setTime(oSemana[d][1], s.week[d].mealOut);
    setTime(oSemana[d][2], s.week[d].mealIn);
    setTime(oSemana[d][3], s.week[d].exit);
  }
}

// True when the code is still free. It serves as the leave check of the code field and runs again
// in fgraba(), since another user may have added the same code in the meantime.
bool Ehorarios::fvalidahor() {
  const widgets::MethodTrace trace;
  const std::string code = oCodigo->text().toStdString();
  dbf::Table t = dbf::Table::open(horarioFile(), dbf::shared());
  t.setIndexes({platform::workingFolder() / "icodhora.ntx"});
  if (t.seekExact(code)) {
    platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("Codigo de Horario Existente "));
    return false;
  }
  return true;
}

RestDays Ehorarios::restDays() const {
  RestDays rest{};
  // Moves each tick from its Monday-first place to the Sunday-first one: the Monday box (0) sets
  // rest[1], the Sunday box (6) sets rest[0].
  for (std::size_t d = 0; d < 7; ++d) rest[restIndex(d)] = oDias[d]->isChecked();
  return rest;
}

Schedule Ehorarios::fromControls() const {
  Schedule s;
  s.code = oCodigo->text().toStdString();
  s.type = oVar->isChecked() ? 'V' : 'N';
  s.general = {timeText(oIngreso), timeText(oRefrig), timeText(oIngresoref), timeText(oSalida)};
  s.tolerance = timeText(oTolerancia);
  s.lateForAbsent = timeText(oTolerancia1);
  s.cutOff = timeText(oCorte);
  s.rest = fponedescanso();
  for (std::size_t d = 0; d < 7; ++d) {
    s.week[d] = {timeText(oSemana[d][0]), timeText(oSemana[d][1]), timeText(oSemana[d][2]), timeText(oSemana[d][3])};
    // Taken from the label as it stands, so fcalcular() has to run before this method.
    s.hours[d] = oTiempo[d]->text().toStdString();
  }
  return s;
}

void Ehorarios::fcalcular() {
  const widgets::MethodTrace trace;
  std::array<DayTimes, 7> week;
  for (std::size_t d = 0; d < 7; ++d)
    week[d] = {timeText(oSemana[d][0]), timeText(oSemana[d][1]), timeText(oSemana[d][2]), timeText(oSemana[d][3])};
  // A resting day counts as "00:00" here, whatever its four pickers show; the pickers themselves
  // are not changed.
  const auto hours = weekHours(week, restDays());
  for (std::size_t d = 0; d < 7; ++d) oTiempo[d]->setText(q(hours[d]));
  oTotalhoras->setText(q(weeklyTotal(hours)));
}

// The seven weekday handlers end up here. Any tick changes the weekly total, so the whole week is
// computed again and not just the one day.
void Ehorarios::fvaldescansos() {
  const widgets::MethodTrace trace;
  fcalcular();
}

void Ehorarios::fvallu() {
  const widgets::MethodTrace trace;
  fvaldescansos();
}

void Ehorarios::fvalma() {
  const widgets::MethodTrace trace;
  fvaldescansos();
}

void Ehorarios::fvalmi() {
  const widgets::MethodTrace trace;
  fvaldescansos();
}

void Ehorarios::fvalju() {
  const widgets::MethodTrace trace;
  fvaldescansos();
}

void Ehorarios::fvalvi() {
  const widgets::MethodTrace trace;
  fvaldescansos();
}

void Ehorarios::fvalsa() {
  const widgets::MethodTrace trace;
  fvaldescansos();
}

void Ehorarios::fvaldo() {
  const widgets::MethodTrace trace;
  fvaldescansos();
}

void Ehorarios::fgenerar() {
  const widgets::MethodTrace trace;
  // Same order as the second index of oSemana: entry, meal out, meal in, exit.
  const std::array<widgets::TimePicker*, 4> general = {oIngreso, oRefrig, oIngresoref, oSalida};
  for (std::size_t d = 0; d < 7; ++d)
    for (std::size_t k = 0; k < 4; ++k)
      oSemana[d][k]->setTime(oDias[d]->isChecked() ? QTime(0, 0) : general[k]->time());
  fcalcular();
}

void Ehorarios::extraedescanso(const std::string& descanso) {
  const RestDays rest = restDaysOf(descanso);
  // The reverse of restDays(): the Monday box takes rest[1], the Sunday box rest[0].
  for (std::size_t d = 0; d < 7; ++d) oDias[d]->setChecked(rest[restIndex(d)]);
}

std::string Ehorarios::fponedescanso() const { return restDaysText(restDays()); }

// Shared by the "Grabar" button and the "Guardar" header item. The checks run before the question,
// so the user is asked to confirm just what can be stored, and the table is opened exclusively
// only after the answer.
void Ehorarios::fgraba() {
  const widgets::MethodTrace trace;
  if (!canSave_) return;
  // Brings the labels up to date with pickers changed since the last calculation, because
  // fromControls() copies them into the record.
  fcalcular();
  const Schedule s = fromControls();
  if (adding_) {
    // A field left untouched holds blanks and not an empty text, so the test looks for a character
    // other than a blank.
    if (s.code.find_first_not_of(' ') == std::string::npos) {
      platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("Ingrese el Codigo de Horario "));
      oCodigo->setFocus();
      return;
    }
    if (!fvalidahor()) {
      oCodigo->setFocus();
      return;
    }
  }
  if (!restDaysFit(restDays())) {
    // Seven tokens do not fit the field: stored cut, Saturday would read
    // as a working day again.
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("Un horario no puede tener los siete dias de descanso"));
    return;
  }
  if (!platform::dialogs().question(this, QStringLiteral("Confirme "),
                                    QStringLiteral("Desea Confirmar la grabacion de datos ")))
    return;
  // Set at the very end of the step. If the record is gone or the step breaks off, it stays false
  // and the form remains open with the user's entries.
  bool written = false;
  widgets::tableStep([&] {
    dbf::Table t = dbf::Table::open(horarioFile(), dbf::exclusive());
    t.setIndexes({platform::workingFolder() / "icodhora.ntx"});
    if (adding_) {
      t.append();
    } else if (!t.seekExact(code_)) {
      platform::dialogs().information(this, QStringLiteral("Aviso "),
                                      QStringLiteral("El horario %1 ya no existe").arg(q(code_)));
      return;
    }
    // The flag adding_ also decides whether the code is written: a new record needs it, an
    // existing one keeps its own.
    writeSchedule(t, s, adding_);
    t.close();
    written = true;
  });
  // Closes the form as accepted, so the caller can tell a saved schedule from one that was left
  // through fsalir().
  if (written) accept();
}

void Ehorarios::fgrabar() {
  const widgets::MethodTrace trace;
  fgraba();
}

void Ehorarios::fsalvar() {
  const widgets::MethodTrace trace;
  fgraba();
}

// Leaves without saving or asking, and the form ends as rejected. The "Salir" button and the
// header item both arrive here through their own handlers.
void Ehorarios::fsalir() {
  const widgets::MethodTrace trace;
  reject();
}

void Ehorarios::fsale() {
  const widgets::MethodTrace trace;
  fsalir();
}

void Ehorarios::ffinal() {
  const widgets::MethodTrace trace;
  fsalir();
}

void Ehorarios::finiciar() { const widgets::MethodTrace trace; }

void Ehorarios::fcargar() { const widgets::MethodTrace trace; }

} // namespace schedules
