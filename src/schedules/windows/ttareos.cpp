/*
 * Plans work shifts by person and day. The operator fills days_, a single editable roster for the
 * period, from a listed schedule or from typed times; faplicar writes it to the work table for the
 * chosen persons through work_, and fterminapersl consolidates that table. Opening the window or
 * applying a new period asks whether to keep an existing work table or rebuild it. lrevision
 * switches to viewing one person's stored days, the only mode in which fretirar works.
 * tProgramacion, opened by flistado, builds one of three report grids and prints it.
 */
#include "schedules/windows/ttareos.h"

#include "schedules/rosters.h"

#include "datastore/personnel.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/arraygrid.h"
#include "widgets/gridprint.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/stockicons.h"
#include "widgets/tablestep.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace schedules {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// An empty table date becomes a null QDate, and toDate turns an invalid QDate back into an empty
// one, so "no date" survives both ways.
QDate toQDate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

dbf::Date toDate(const QDate& d) {
  if (!d.isValid()) return {};
  return dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date());
}

// A date picker that can stand empty, as the period does over an empty
// work table.
const QDate kNoDate(1900, 1, 1);
// A date edit shows its special text in place of its minimum date, so 1 January 1900 looks blank
// and pickerDate reads it as empty. The text is a single space because an empty string would
// switch the feature off.
void makeClearable(widgets::DatePicker* p) {
  p->setMinimumDate(kNoDate);
  p->setSpecialValueText(QStringLiteral(" "));
}
dbf::Date pickerDate(const widgets::DatePicker* p) { return p->date() == kNoDate ? dbf::Date() : toDate(p->date()); }
// Qt's date edits ignore an invalid date and would keep the old one, so an empty date is set as
// kNoDate instead.
void setPickerDate(widgets::DatePicker* p, dbf::Date d) { p->setDate(d.empty() ? kNoDate : toQDate(d)); }

std::string timeText(const widgets::TimePicker* p) { return p->time().toString(QStringLiteral("HH:mm")).toStdString(); }

// Text that is not HH:mm, empty text included, sets 00:00. timeText then gives "00:00", so an
// empty time does not survive a trip through the pickers.
void setTime(widgets::TimePicker* p, const std::string& text) {
  const QTime t = QTime::fromString(q(text), QStringLiteral("HH:mm"));
  p->setTime(t.isValid() ? t : QTime(0, 0));
}

widgets::ArrayGrid* grid(QWidget* parent, const QStringList& headings, bool many) {
  auto* g = new widgets::ArrayGrid(parent);
  g->setHeadings(headings);
  g->setSelectionMode(many ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  return g;
}

// Shared by aTareos and oRevision; the eight headings follow the order of the cells that showDays
// puts in each row.
const QStringList kDayHeadings = {QStringLiteral("Fecha"),  QStringLiteral("Dia"),    QStringLiteral("Ingreso"),
                                  QStringLiteral("Refrig"), QStringLiteral("Refrig"), QStringLiteral("Salida"),
                                  QStringLiteral("Horas"),  QStringLiteral("ch")};

} // namespace

Ttareos::Ttareos(QWidget* owner, ReportRunner runReport)
    : widgets::TForm(owner), runReport_(std::move(runReport)), work_(std::make_unique<RosterWork>(platform::workingFolder())) {
  // Without a runner given, the report opens as a modal window. openWorkTable comes last because
  // it fills the widgets that CreateForm makes.
  if (!runReport_) runReport_ = [](tProgramacion& r) { r.openModal(); };
  CreateForm();
  openWorkTable();
}

Ttareos::~Ttareos() = default;

void Ttareos::CreateForm() {
  setWindowTitle(QStringLiteral("Programacion y Mantenimiento de Turnos "));
  auto* layout = new QVBoxLayout(this);

  oHeader = new widgets::HeaderBar(this);
  oHeader->setToolTip(QStringLiteral("Ajusta Tareo con los datos asignados"));
  // One header entry: what it shows and the name of the method it runs. An empty tip means none is
  // set.
  struct Item {
    const char* caption;
    const char* tip;
    const char* method;
    QStyle::StandardPixmap icon;
    bool doubleClick;
  };
  const std::array<Item, 7> items = {{
      {"Aplicar tareo", "Aplica la asignacion de Horarios en el Archivo Temporal de Tareos", "faplicar",
       QStyle::SP_DialogApplyButton, true},
      {"Programar", "Cambia al modo de Asignacion de Tareos", "programa", QStyle::SP_FileDialogDetailedView, false},
      {"Revisar", "Cambia al modo de revision ", "frevisar", QStyle::SP_FileDialogContentsView, false},
      {"Retirar de Tareo", "Permite retirar al personal seleccionado de la Asignacion de horarios por el periodo",
       "fretirar", QStyle::SP_TrashIcon, false},
      {"Listado", "", "flistado", QStyle::SP_FileIcon, false},
      {"Consolidar Tareo", "Ajusta Tareo con los datos asignados", "fterminapersl", QStyle::SP_DialogSaveButton, false},
      {"Salir", "", "fsalir", QStyle::SP_DialogCloseButton, false},
  }};
  std::vector<int> itemNumbers;
  for (const auto& it : items) {
    // The trigger belongs to the entry itself: "Aplicar tareo" needs a double click, the others a
    // single one. The numbers returned are kept in table order, so the loop at the end can bind
    // entry i to items[i].method.
    const int n = oHeader->addItem(widgets::standardIcon(it.icon), QString::fromLatin1(it.caption), {},
                                   it.doubleClick ? widgets::HeaderBar::Trigger::DoubleClick
                                                  : widgets::HeaderBar::Trigger::Click);
    if (*it.tip) oHeader->setItemToolTip(n, QString::fromLatin1(it.tip));
    itemNumbers.push_back(n);
  }
  layout->addWidget(oHeader);

  auto* top = new QHBoxLayout;
  oPeriodo = new QGroupBox(QStringLiteral("Periodo Tareo "), this);
  auto* pl = new QGridLayout(oPeriodo);
  ofechaini = new widgets::DatePicker(widgets::kDateDashes, oPeriodo);
  oFechafin = new widgets::DatePicker(widgets::kDateDashes, oPeriodo);
  // Done before dates are set, since setPickerDate shows an empty date by way of the minimum fixed
  // here.
  makeClearable(ofechaini);
  makeClearable(oFechafin);
  auto* startLabel = new QLabel(QStringLiteral("Fecha Inicio"), oPeriodo);
  auto* endLabel = new QLabel(QStringLiteral("Fecha Final"), oPeriodo);
  startLabel->setBuddy(ofechaini);
  endLabel->setBuddy(oFechafin);
  pl->addWidget(startLabel, 0, 0);
  pl->addWidget(ofechaini, 0, 1);
  pl->addWidget(endLabel, 1, 0);
  pl->addWidget(oFechafin, 1, 1);
  oAplicarPeriodo = new QPushButton(QStringLiteral("Aplicar"), oPeriodo);
  pl->addWidget(oAplicarPeriodo, 0, 2);
  oFiltrado = new QCheckBox(QStringLiteral("Filtrado"), oPeriodo);
  pl->addWidget(oFiltrado, 1, 2);
  top->addWidget(oPeriodo);

  oEspecial = new QGroupBox(QStringLiteral("Horario Especial"), this);
  auto* el = new QGridLayout(oEspecial);
  const std::array<const char*, 4> heads = {"Entrada", "Refrig.", "Refrig", "Salida"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto* head = new QLabel(QString::fromLatin1(heads[i]), oEspecial);
    el->addWidget(head, 0, static_cast<int>(i));
    // oT runs entry, meal out, meal in, exit; openWorkTable, fasignar and faplicarhor all count on
    // this order.
    oT[i] = new widgets::TimePicker(oEspecial);
    head->setBuddy(oT[i]);
    el->addWidget(oT[i], 1, static_cast<int>(i));
  }
  oAplicarHorario = new QPushButton(QStringLiteral("Aplicar"), oEspecial);
  oLimpiar = new QPushButton(QStringLiteral("Limpiar"), oEspecial);
  el->addWidget(oAplicarHorario, 0, 4);
  el->addWidget(oLimpiar, 1, 4);
  oAvance = new QProgressBar(oEspecial);
  oAvance->setRange(0, 100);
  oAvance->setValue(0);
  el->addWidget(oAvance, 2, 0, 1, 5);
  top->addWidget(oEspecial, 1);
  layout->addLayout(top);

  auto* body = new QHBoxLayout;
  // The code must stay in column 0, where currentPerson and chosenPersons read it.
  apersonal = grid(this, {QStringLiteral("Codigo"), QStringLiteral("Nombre "), QStringLiteral("DNI"),
                          QStringLiteral("Local"), QStringLiteral("Grupo"), QStringLiteral("Opcion"),
                          QStringLiteral("Ho")},
                   true);
  body->addWidget(apersonal, 3);

  auto* right = new QVBoxLayout;
  oHorarios = new QGroupBox(QStringLiteral("Horarios"), this);
  aHorarios = grid(oHorarios, {QStringLiteral("Cod"), QStringLiteral("Ingreso"), QStringLiteral("Refrig"),
                               QStringLiteral("Refrig"), QStringLiteral("Salida "), QStringLiteral("Horas")},
                   false);
  (new QVBoxLayout(oHorarios))->addWidget(aHorarios);
  right->addWidget(oHorarios, 1);
  oProgramacion = new QGroupBox(QStringLiteral("Programacion"), this);
  aTareos = grid(oProgramacion, kDayHeadings, true);
  (new QVBoxLayout(oProgramacion))->addWidget(aTareos);
  right->addWidget(oProgramacion, 2);
  oRevision = grid(this, kDayHeadings, false);
  // Shown in the place of the roster by "Revisar", and named after it.
  oRevision->setAccessibleName(QStringLiteral("Revisar"));
  oRevision->hide();
  right->addWidget(oRevision, 3);
  body->addLayout(right, 4);
  layout->addLayout(body, 1);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->showMessage(QStringLiteral("Programacion de Horarios de Tareos de  Horario de Trabajo por Dias "));
  layout->addWidget(oStatusBar);
  resize(1200, 700);

  for (std::size_t i = 0; i < items.size(); ++i) bind(oHeader, itemNumbers[i], items[i].method);
  bind(oAplicarPeriodo, "ajustafechas");
  bind(oFiltrado, "ffiltrado", On::Change);
  bind(oAplicarHorario, "faplicarhor");
  bind(oLimpiar, "flimpiar");
  bind(aHorarios, "fasignar", On::DoubleClick);
  bind(apersonal, "feditatareo", On::DoubleClick);
  connect(apersonal->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { platform::runGuarded([this] { fmuestra(); }); });
}

// Sets a default period, fills the grids of people and schedules, lays out blank days, and only
// then asks about an existing work table. The question comes last so that the operator sees a
// filled window behind it.
void Ttareos::openWorkTable() {
  // The default period starts 30 days back and ends today: on 31 March it starts on 1 March.
  const QDate today = platform::clock().now().date();
  setPickerDate(ofechaini, toDate(today.addDays(-30)));
  setPickerDate(oFechafin, toDate(today));

  const auto work = platform::workingFolder();
  std::vector<widgets::GridRow> people;
  // A person marked deleted but not yet packed away is listed unless the
  // program hides deleted records. In code order, as the reader gives them.
  for (const auto& [code, p] : datastore::readPersonnel(work))
    if (!code.empty() && (!p.deleted || !dbf::hideDeleted()))
      people.push_back({q(code), q(p.name), q(p.dni), q(p.company), q(p.group), q(p.option), q(p.schedule)});
  apersonal->setRows(std::move(people));

  // schedules_ and the rows of aHorarios are built from the same filtered list in the same order,
  // because fasignar uses a row number as an index into schedules_. A schedule without a code is
  // left out of both.
  schedules_.clear();
  for (auto& s : loadSchedules(work))
    if (!s.code.empty()) schedules_.push_back(std::move(s));
  std::vector<widgets::GridRow> rows;
  for (const auto& s : schedules_)
    rows.push_back({q(s.code), q(s.general.entry), q(s.general.mealOut), q(s.general.mealIn), q(s.general.exit),
                    q(dayHours(s.general))});
  aHorarios->setRows(std::move(rows));

  days_ = blankDays(periodStart(), periodEnd());
  showDays(aTareos, days_);
  // The time pickers start with the first schedule's times; without schedules they are left alone.
  if (!schedules_.empty()) {
    const auto& g = schedules_.front().general;
    setTime(oT[0], g.entry);
    setTime(oT[1], g.mealOut);
    setTime(oT[2], g.mealIn);
    setTime(oT[3], g.exit);
  }
  if (keepWorkTable(QStringLiteral("Existe un Archivo de Programacion de Horarios "))) {
    // A kept table dictates the period. If it has no range, both pickers are left blank.
    const auto r = work_->range();
    setPickerDate(ofechaini, r ? r->first : dbf::Date());
    setPickerDate(oFechafin, r ? r->second : dbf::Date());
  } else {
    // Reached when there is no work table or the operator does not keep it; the pickers still hold
    // the default period.
    work_->rebuild(periodStart(), periodEnd());
  }
}

// False means "rebuild" to both callers. Without a work table it is false at once and no question
// is asked.
bool Ttareos::keepWorkTable(const QString& question) {
  if (!work_->exists()) return false;
  return platform::dialogs().question(this, QStringLiteral(" Desea Conservar el archivo? "), question);
}

// Empty when the picker stands blank, as it does over a kept table without a range.
dbf::Date Ttareos::periodStart() const { return pickerDate(ofechaini); }
dbf::Date Ttareos::periodEnd() const { return pickerDate(oFechafin); }

// Refills a grid with one row per day and puts back the selection and the current row, so the
// operator can assign several times to the same days without choosing them again.
void Ttareos::showDays(widgets::ArrayGrid* g, const std::vector<RosterDay>& days) {
  // Read before setRows, which replaces the rows they refer to.
  const std::vector<int> selected = g->selectedRows();
  const int current = g->currentIndex().isValid() ? g->currentIndex().row() : -1;
  std::vector<widgets::GridRow> rows;
  for (const auto& d : days)
    rows.push_back({toQDate(d.date), q(weekdayShort(d.date)), q(d.entry), q(d.mealOut), q(d.mealIn), q(d.exit),
                    q(d.hours), q(d.schedule)});
  g->setRows(std::move(rows));
  if (g->heldRowCount() == 0) return;
  if (!selected.empty()) g->selectGridRows(selected);
  // The new period may be shorter: row 20 is not restored in a grid of 10 days. NoUpdate moves the
  // current cell only and leaves the selection just restored untouched.
  if (current >= 0 && current < g->heldRowCount())
    g->selectionModel()->setCurrentIndex(g->model()->index(current, 0), QItemSelectionModel::NoUpdate);
}

// The rows to change: the multiple selection, or else the current row, or none. loadedRow turns
// the row on screen into its position among the rows given to the grid, which is also its index in
// days_, because showDays adds the days in order.
std::vector<int> Ttareos::chosenDays() const {
  std::vector<int> rows = aTareos->multiSelection();
  if (rows.empty() && aTareos->currentIndex().isValid()) rows.push_back(aTareos->loadedRow(aTareos->currentIndex().row()));
  return rows;
}

// The code under the cursor, empty when there is none. The row goes through loadedRow first, as
// the row on screen need not be the row as loaded.
std::string Ttareos::currentPerson() const {
  const QModelIndex i = apersonal->currentIndex();
  if (!i.isValid()) return {};
  return apersonal->row(apersonal->loadedRow(i.row()))[0].toString().toStdString();
}

// Falls back on the current person when nothing is selected. People without a code never enter the
// grid, so an empty result means there is no current row either.
std::vector<std::string> Ttareos::chosenPersons() const {
  std::vector<std::string> out;
  for (int r : apersonal->multiSelection()) out.push_back(apersonal->row(r)[0].toString().toStdString());
  if (out.empty() && !currentPerson().empty()) out.push_back(currentPerson());
  return out;
}

// Puts one set of times on the chosen days of days_. When assignTimes refuses them, the operator
// is told, the grid is not redrawn, and false tells fasignar to leave the pickers alone. The work
// table is not touched here.
bool Ttareos::setTimes(const DayTimes& times, const std::string& code) {
  if (!assignTimes(days_, chosenDays(), times, code)) {
    platform::dialogs().information(this, QStringLiteral("Ajuste este Horario "), QStringLiteral("Horario Incorrecto "));
    return false;
  }
  showDays(aTareos, days_);
  return true;
}

void Ttareos::fasignar() {
  const widgets::MethodTrace trace;
  const QModelIndex i = aHorarios->currentIndex();
  if (!i.isValid()) return;
  // Relies on schedules_ and the grid rows having been built together; at() throws instead of
  // reading past the end should they ever differ.
  const Schedule& s = schedules_.at(static_cast<std::size_t>(aHorarios->loadedRow(i.row())));
  if (!setTimes(s.general, s.code)) return;
  // Copied only after the times were accepted, which lets the operator adjust them and apply the
  // result with faplicarhor.
  setTime(oT[0], s.general.entry);
  setTime(oT[1], s.general.mealOut);
  setTime(oT[2], s.general.mealIn);
  setTime(oT[3], s.general.exit);
}

void Ttareos::faplicarhor() {
  const widgets::MethodTrace trace;
  // The "**" takes the place of a schedule code, because typed times belong to no listed schedule.
  setTimes({timeText(oT[0]), timeText(oT[1]), timeText(oT[2]), timeText(oT[3])}, "**");
}

// Clears the chosen days in days_ only; stored days change when faplicar is run.
void Ttareos::flimpiar() {
  const widgets::MethodTrace trace;
  clearDays(days_, chosenDays());
  showDays(aTareos, days_);
}

// Writes the same days_ to every chosen person as one table step, with the progress bar counting
// persons. The closing message appears only if the step went through.
void Ttareos::faplicar() {
  const widgets::MethodTrace trace;
  const auto persons = chosenPersons();
  if (persons.empty()) return;
  oAvance->setValue(0);
  const bool done = widgets::tableStep(
      [&] {
        // Lives exactly as long as the work in this step, so it also ends if writing a person
        // throws.
        const Busy busy(*this, {oHeader});
        for (std::size_t i = 0; i < persons.size(); ++i) {
          fgenerar(persons[i]);
          // Whole percent of persons done: the third of 8 gives 37 and the last gives 100. The
          // size is not zero, as an empty list has already returned.
          oAvance->setValue(static_cast<int>((i + 1) * 100 / persons.size()));
          widgets::keepPainted();
        }
      },
      QStringLiteral("temptareo"));
  if (!done) return;
  // Captioned with the program's title as its start set it, not the
  // version text that heads the windows.
  platform::dialogs().information(this, QCoreApplication::applicationName(), QStringLiteral("Proceso finalizado"));
}

void Ttareos::fgenerar(const std::string& person) { work_->apply(person, days_); }

// Brings the current person's days into the editable roster. From here on days_ is what load
// returned, so a later faplicar would write it to each chosen person, not only to this one.
void Ttareos::feditatareo() {
  const widgets::MethodTrace trace;
  const std::string person = currentPerson();
  if (person.empty()) return;
  days_ = work_->load(person, days_);
  showDays(aTareos, days_);
}

// Starts the roster afresh for the period in the pickers. The blank days come before the question,
// so times assigned but not applied are dropped whichever answer is given; the answer decides only
// about the work table.
void Ttareos::ajustafechas() {
  const widgets::MethodTrace trace;
  days_ = blankDays(periodStart(), periodEnd());
  showDays(aTareos, days_);
  if (!keepWorkTable(QStringLiteral("Existe Un Archivo de Programacion de Horarios "))) work_->rebuild(periodStart(), periodEnd());
}

void Ttareos::ffiltrado() {
  const widgets::MethodTrace trace;
  apersonal->setFilterRowVisible(oFiltrado->isChecked());
}

// Back to assigning: the schedules and the editable roster return, and moving among people no
// longer reads their stored days.
void Ttareos::programa() {
  const widgets::MethodTrace trace;
  oProgramacion->show();
  oHorarios->show();
  oRevision->hide();
  lrevision = false;
}

void Ttareos::frevisar() {
  const widgets::MethodTrace trace;
  oProgramacion->hide();
  oHorarios->hide();
  oRevision->show();
  // Must be set before fmuestra, which returns at once outside review mode.
  lrevision = true;
  fmuestra();
}

// Runs on each change of the current person and also after a withdrawal. With no current person it
// shows an empty list rather than the last person's days.
void Ttareos::fmuestra() {
  const widgets::MethodTrace trace;
  if (!lrevision) return;
  const std::string person = currentPerson();
  showDays(oRevision, person.empty() ? std::vector<RosterDay>{} : work_->review(person));
}

// Withdraws the current person, not the whole selection, and only in review mode. There are two
// separate steps with a question each: first the work table, then the main roster. Declining the
// second leaves the first done.
void Ttareos::fretirar() {
  const widgets::MethodTrace trace;
  if (!lrevision) {
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("Solo se puede retirar cuando la opcion de revision esta activada "));
    return;
  }
  const std::string person = currentPerson();
  if (person.empty()) return;
  if (!platform::dialogs().question(this, QStringLiteral("Confirme para aceptar "),
                                    QStringLiteral("Desea retirar a esta persona de la Seleccion de Horarios")))
    return;
  // If the work table could not be changed, the main roster is not offered.
  if (!widgets::tableStep([&] { work_->withdraw(person); }, QStringLiteral("temptareo"))) return;
  // Refreshed before the second question, so the operator answers it with the withdrawn person's
  // current days in view.
  fmuestra();
  if (platform::dialogs().question(this, QStringLiteral("Confirme para aceptar "),
                                   QStringLiteral("Desea revisar tambien el Archivo Principal de la Seleccion de Horarios")))
    fretirartareo(person, periodStart(), periodEnd());
}

// Marks the person's days between the two dates, which fretirar takes from the period pickers, and
// reports how many were marked.
void Ttareos::fretirartareo(const std::string& person, const dbf::Date& first, const dbf::Date& last) {
  widgets::tableStep(
      [&] {
        const std::size_t marked = work_->markWithdrawn(person, first, last);
        oStatusBar->showMessage(QStringLiteral("Dias marcados como retirados en el tareo: %1").arg(marked));
      },
      QStringLiteral("tareos"));
}

// Consolidates the work table. A dbf::Error that leaves the step becomes a notice to the operator;
// other exceptions pass on to the caller.
void Ttareos::fterminapersl() {
  const widgets::MethodTrace trace;
  try {
    widgets::tableStep([&] {
      const Busy busy(*this, {oHeader});
      // The callback runs during the consolidation and repaints after each percentage, because the
      // work keeps the event loop from doing so.
      const std::size_t rows = work_->consolidate([this](int percent) {
        oAvance->setValue(percent);
        widgets::keepPainted();
      });
      // Inside the step, so the count is shown only after consolidate has returned normally.
      oStatusBar->showMessage(QStringLiteral("Tareo consolidado: %1 dias programados").arg(rows));
    });
  } catch (const dbf::Error& e) {
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("No se pudo consolidar el tareo: %1").arg(QString::fromStdString(e.what())));
  }
}

// Opens the report window, unless no people are loaded. The dates only head the window; the report
// reads the roster for itself.
void Ttareos::flistado() {
  const widgets::MethodTrace trace;
  if (apersonal->rows().empty()) return;
  // A local object, so the runner must not return before the report is finished with, nor keep a
  // reference to it.
  tProgramacion report(this);
  report.setWindowTitle(QStringLiteral("Listado de Programacion de Horarios comprendido entre el %1 y el %2")
                            .arg(toQDate(periodStart()).toString(QStringLiteral("dd/MM/yyyy")),
                                 toQDate(periodEnd()).toString(QStringLiteral("dd/MM/yyyy"))));
  runReport_(report);
}

void Ttareos::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

// --- tProgramacion -----------------------------------------------------------

tProgramacion::tProgramacion(QWidget* owner) : widgets::TForm(owner) { CreateForm(); }

tProgramacion::~tProgramacion() = default;

void tProgramacion::CreateForm() {
  setWindowTitle(QStringLiteral("Reporte de Programacion de Horarios "));
  auto* layout = new QVBoxLayout(this);
  oHeader = new widgets::HeaderBar(this);
  // Caption and method name of each entry; the loop at the end pairs them with the header's
  // numbers by position.
  const std::array<std::pair<const char*, const char*>, 5> items = {{{"Proc- Horarios", "fgenerar"},
                                                                     {"Procesar Horas Dia", "fproceshora"},
                                                                     {"Proc. Por Horas", "ProcHoras"},
                                                                     {"Impresion", "fimprimir"},
                                                                     {"Salir", "fsalir"}}};
  std::vector<int> numbers;
  for (const auto& [caption, method] : items)
    numbers.push_back(oHeader->addItem(widgets::standardIcon(QStyle::SP_FileDialogDetailedView), QString::fromLatin1(caption)));
  layout->addWidget(oHeader);
  layout->addStretch(1);
  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->showMessage(QStringLiteral("Reportes de Programacion de Tareos "));
  layout->addWidget(oStatusBar);
  resize(1100, 600);

  for (std::size_t i = 0; i < items.size(); ++i) bind(oHeader, numbers[i], items[i].second);
}

// Reads the roster as one of the three kinds and shows it with a column per day. The grid is made
// at the first call and reused, so until then oProgramacion is null and the window has only its
// header and status bar.
void tProgramacion::build(int kind) {
  // Read before anything is changed: if this throws, the previous grid and its titles still belong
  // together.
  const RosterGrid g = buildRosterGrid(platform::workingFolder(), static_cast<RosterGrid::Kind>(kind));
  // Kept for fimprimir, which heads the printed day columns with them.
  atitulos = g.dayTitles;
  if (!oProgramacion) {
    oProgramacion = new widgets::ArrayGrid(this);
    // The layout made in CreateForm; position 1 is just below the header.
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    box->insertWidget(1, oProgramacion, 1);
  }
  QStringList headings = {QStringLiteral("Codigo"), QStringLiteral("Nombre")};
  for (const auto& t : g.dayTitles) headings << q(t);
  oProgramacion->setHeadings(headings);
  std::vector<widgets::GridRow> rows;
  for (const auto& r : g.rows) {
    // Code and name come first, then the cells in the order of the day titles, so day d stands in
    // column d + 2 counting from 0.
    widgets::GridRow row{q(r.code), q(r.name)};
    for (const auto& c : r.cells) row.append(q(c));
    rows.push_back(row);
  }
  oProgramacion->setRows(std::move(rows));
}

void tProgramacion::fgenerar() {
  const widgets::MethodTrace trace;
  build(static_cast<int>(RosterGrid::Kind::Schedules));
}

void tProgramacion::fproceshora() {
  const widgets::MethodTrace trace;
  build(static_cast<int>(RosterGrid::Kind::Hours));
}

void tProgramacion::ProcHoras() {
  const widgets::MethodTrace trace;
  build(static_cast<int>(RosterGrid::Kind::Times));
}

// Prints the rows the grid holds, with at most kPrintedDays day columns. It does nothing until one
// of the three reports has been built and has rows.
void tProgramacion::fimprimir() {
  const widgets::MethodTrace trace;
  if (!oProgramacion || oProgramacion->heldRowCount() == 0) return;
  widgets::PrintLayout layout;
  layout.title = QStringLiteral("LISTADO DE PROGRAMACION DE HORARIOS ");
  layout.font = {QStringLiteral("Arial"), 5, true};
  layout.rules = widgets::ReportRules::All;
  layout.columns.push_back(widgets::elementColumn(QStringLiteral("Codigo"), 1));
  layout.columns.push_back(widgets::elementColumn(QStringLiteral("Nombre"), 2, 30));
  const std::size_t printed = std::min(atitulos.size(), kPrintedDays);
  // elementColumn counts from 1, and code and name take 1 and 2, so the first day is element 3 and
  // the fifth is element 7.
  for (std::size_t d = 0; d < printed; ++d)
    layout.columns.push_back(widgets::elementColumn(q(atitulos[d]), static_cast<int>(d) + 3));
  // Tells the operator that the listing is cut short, since the paper itself would not show it.
  if (atitulos.size() > kPrintedDays)
    oStatusBar->showMessage(QStringLiteral("Se imprimen los primeros %1 de %2 dias").arg(kPrintedDays).arg(atitulos.size()));
  widgets::ListingRows rows;
  // The listing holds pointers to the grid's own rows, so the grid must not be refilled before
  // printRows has returned.
  for (int r : oProgramacion->heldRows()) rows.push_back(&oProgramacion->row(r));
  widgets::printRows(this, layout, rows);
}

void tProgramacion::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

std::unique_ptr<widgets::TForm> makeTtareos(QWidget* owner) { return std::make_unique<Ttareos>(owner); }

} // namespace schedules
