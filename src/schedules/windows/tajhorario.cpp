/*
 * Lists the personnel beside the schedules and writes a chosen schedule code into one person's
 * record of personal.dbf. finicio fills both grids and loaded_ when the window is built. After
 * that, moving in the person grid selects that person's schedule, and moving in either grid
 * redraws the rest-day boxes and the week panel through fmostrarch. Only fajustahora writes; a
 * double click on a schedule and both "Aceptar" entries lead to it, and it refreshes just the
 * changed row.
 */
#include "schedules/windows/tajhorario.h"

#include "datastore/personnel.h"
#include "datastore/schema.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "schedules/windows/weekpanels.h"
#include "widgets/headerbar.h"
#include "widgets/tablestep.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBox>
#include <QVBoxLayout>

#include <algorithm>

namespace schedules {

namespace {

// The order is that of the columns of people_: personValues reads the fields in turn and
// showPersonRow puts value n into column n. finicio builds its rows in the same order by hand, so
// a new column must be added in both places, and fmostrarh counts on HORARIO being column 5.
const std::array<const char*, 6> kPersonFields = {"CODPERSON", "NOMPERSON", "DNIPERSON", "GPEMPRESA", "GPGRUPO", "HORARIO"};

QString q(const std::string& s) { return QString::fromStdString(s); }

std::vector<std::string> personValues(const dbf::Table& t) {
  std::vector<std::string> v;
  for (const char* f : kPersonFields) v.push_back(t.trimmedText(f));
  return v;
}

int currentRow(const QTableView* v) {
  const QModelIndex i = v->selectionModel()->currentIndex();
  return i.isValid() ? i.row() : -1;
}

// Moves the current row while the selection model is silent, so the currentRowChanged handlers do
// not run. The caller must therefore refresh the panels itself.
void setCurrentQuietly(QTableView* v, int row) {
  const QSignalBlocker quiet(v->selectionModel());
  v->selectionModel()->setCurrentIndex(v->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace

// finicio fills models and selects rows that CreateForm makes, so the two calls cannot change
// places.
tAjhorario::tAjhorario(QWidget* owner) : widgets::TForm(owner) {
  CreateForm();
  finicio();
}

tAjhorario::~tAjhorario() = default;

void tAjhorario::CreateForm() {
  setWindowTitle(QStringLiteral("Ajuste de Horarios del Personal "));
  auto* layout = new QVBoxLayout(this);
  oMenu = new QMenuBar(this);
  oArchivo = oMenu->addMenu(QStringLiteral("Archivo"));
  oAceptar = oArchivo->addAction(QStringLiteral("Aceptar"));
  oSalirMenu = oMenu->addAction(QStringLiteral("Salir"));
  layout->setMenuBar(oMenu);

  oHeader = new widgets::HeaderBar(this);
  const int aceptar = oHeader->addItem(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Aceptar"));
  const int salir = oHeader->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  layout->addWidget(oHeader);

  auto* body = new QHBoxLayout;
  oExplorer = new QToolBox(this);
  auto* schedulePage = new QWidget(oExplorer);
  auto* sl = new QVBoxLayout(schedulePage);
  schedules_ = new QStandardItemModel(0, 5, this);
  schedules_->setHorizontalHeaderLabels({QStringLiteral("Cod"), QStringLiteral("Ingr"), QStringLiteral("S/Ref"),
                                         QStringLiteral("I/Ref"), QStringLiteral("Sal.")});
  oArhorario = listGrid(schedulePage, schedules_);
  sl->addWidget(oArhorario, 1);
  oDescansos = restDayBoxes(schedulePage, oDias);
  sl->addWidget(oDescansos);
  oExplorer->addItem(schedulePage, QStringLiteral("Horario"));

  auto* weekPage = new QWidget(oExplorer);
  auto* wl = new QVBoxLayout(weekPage);
  oPanel = new QGroupBox(QStringLiteral("Horarios a la Semana"), weekPage);
  days_ = weekModel(this);
  ahordias = listGrid(oPanel, days_);
  (new QVBoxLayout(oPanel))->addWidget(ahordias);
  wl->addWidget(oPanel);
  // Stays hidden until fmostrarch shows a schedule of type 'V'.
  oPanel->hide();
  oExplorer->addItem(weekPage, QStringLiteral("Horarios Semanales "));
  oExplorer->setMinimumWidth(260);
  body->addWidget(oExplorer);

  auto* right = new QVBoxLayout;
  oFiltrado = new QCheckBox(QStringLiteral("Filtrado Especial"), this);
  right->addWidget(oFiltrado);
  people_ = new QStandardItemModel(0, 6, this);
  people_->setHorizontalHeaderLabels({QStringLiteral("Cod."), QStringLiteral("Nombres"), QStringLiteral("DNI"),
                                      QStringLiteral("Local"), QStringLiteral("Grupo"), QStringLiteral("Ho")});
  ahorario = listGrid(this, people_);
  right->addWidget(ahorario, 1);
  body->addLayout(right, 1);
  layout->addLayout(body, 1);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->addWidget(
      new QLabel(QStringLiteral("Mantenimiento y ajuste de Horarios  de Trabajo  Semanales"), oStatusBar), 1);
  layout->addWidget(oStatusBar);
  resize(1000, 560);

  // The methods are named as text, so renaming one means changing its string here too.
  bind(oAceptar, "fagrega");
  bind(oSalirMenu, "fsale");
  bind(oHeader, aceptar, "fagregah");
  bind(oHeader, salir, "fsalir");
  bind(oArhorario, "fajustahora", On::DoubleClick);
  // A view has a selection model only once its model is set, so these connections must follow the
  // listGrid calls.
  connect(ahorario->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { platform::runGuarded([this] { fmostrarh(); }); });
  connect(oArhorario->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { platform::runGuarded([this] { fmuestra(); }); });
}

void tAjhorario::finicio() {
  const widgets::MethodTrace trace;
  const auto work = platform::workingFolder();
  // In code order, as the reader gives them; a deleted person is gone for
  // this window.
  std::vector<std::vector<std::string>> persons;
  for (const auto& [code, p] : datastore::readPersonnel(work))
    if (!p.deleted) persons.push_back({code, p.name, p.dni, p.company, p.group, p.schedule});
  loaded_ = loadSchedules(work);
  {
    // Silent because removing rows moves the current row, and fmostrarh would then read cells that
    // are not filled yet: item() gives null for a cell that setRowCount has only made room for.
    const QSignalBlocker quiet(ahorario->selectionModel());
    people_->removeRows(0, people_->rowCount());
    // The rows arrive in one notice: row by row, the grid fitted its columns
    // to the rows in view once per person, which took most of the opening.
    people_->setRowCount(static_cast<int>(persons.size()));
    {
      const QSignalBlocker filling(people_);
      for (std::size_t r = 0; r < persons.size(); ++r)
        for (std::size_t c = 0; c < persons[r].size(); ++c)
          people_->setItem(static_cast<int>(r), static_cast<int>(c), new QStandardItem(q(persons[r][c])));
    }
    // The model was silent while the cells were set, so this is the notice that they have content.
    // Without persons the last row would be -1, which is no index.
    if (!persons.empty())
      emit people_->dataChanged(people_->index(0, 0),
                                people_->index(people_->rowCount() - 1, people_->columnCount() - 1));
  }
  {
    // loaded_ is already the new list while the grid still holds the old one, so a notice here
    // would look up an old code in the new list.
    const QSignalBlocker quiet(oArhorario->selectionModel());
    schedules_->removeRows(0, schedules_->rowCount());
    // The code must be column 0: selectedSchedule and fmostrarh read it back from the grid there.
    for (const auto& s : loaded_) {
      QList<QStandardItem*> row;
      for (const std::string& v : {s.code, s.general.entry, s.general.mealOut, s.general.mealIn, s.general.exit})
        row.append(new QStandardItem(q(v)));
      schedules_->appendRow(row);
    }
  }
  // The first person is chosen silently and shown by the direct call, so the opening display is
  // drawn once.
  if (people_->rowCount() > 0) {
    setCurrentQuietly(ahorario, 0);
    fmostrarh();
  }
}

// Taken from column 0 of the current row; empty when no row is current.
std::string tAjhorario::selectedPerson() const {
  const int r = currentRow(ahorario);
  return r < 0 ? std::string() : people_->item(r, 0)->text().toStdString();
}

std::string tAjhorario::selectedSchedule() const {
  const int r = currentRow(oArhorario);
  return r < 0 ? std::string() : schedules_->item(r, 0)->text().toStdString();
}

// Brings the schedule grid and the panels in line with the current person. A code that matches no
// schedule leaves the last row selected, but the panels go by the person's own code: with
// schedules 01, 02 and 03 and a person on 07, row 2 is selected and no details are shown.
void tAjhorario::fmostrarh() {
  const widgets::MethodTrace trace;
  const int r = currentRow(ahorario);
  if (r < 0) return;
  const std::string code = people_->item(r, 5)->text().toStdString();
  if (schedules_->rowCount() > 0) {
    int match = schedules_->rowCount() - 1;
    for (int i = 0; i < schedules_->rowCount(); ++i)
      if (schedules_->item(i, 0)->text().toStdString() == code) {
        match = i;
        break;
      }
    // Silent, or fmuestra would first draw the selected row's schedule, which need not be the
    // person's.
    setCurrentQuietly(oArhorario, match);
  }
  fmostrarch(code);
}

// Previews the schedule under the cursor without writing anything; the person keeps the old code
// until fajustahora runs.
void tAjhorario::fmuestra() {
  const widgets::MethodTrace trace;
  fmostrarch(selectedSchedule());
}

// Searches loaded_ by code. An empty or unknown code clears the rest days and hides the week
// panel, and an empty code counts as none even if a loaded schedule has one.
void tAjhorario::fmostrarch(const std::string& code) {
  const auto found = std::find_if(loaded_.begin(), loaded_.end(), [&](const Schedule& s) { return s.code == code; });
  const Schedule* shown = found == loaded_.end() || code.empty() ? nullptr : &*found;
  showRestDays(oDias, shown ? restDaysOf(shown->rest) : RestDays{});
  const bool varied = shown && shown->type == 'V';
  showWeek(days_, varied ? shown : nullptr);
  oPanel->setVisible(varied);
  widgets::keepPainted();
}

// Changes the text of existing items, so the row must already have been filled by finicio.
void tAjhorario::showPersonRow(int row, const std::vector<std::string>& values) {
  for (std::size_t c = 0; c < values.size(); ++c) people_->item(row, static_cast<int>(c))->setText(q(values[c]));
}

// Does nothing without a current person and a current schedule. The seek key is filled with blanks
// to 8 characters, so "12" gets six and an 8-character code none; the size test also keeps the
// unsigned subtraction from wrapping on a longer code.
void tAjhorario::fajustahora() {
  const widgets::MethodTrace trace;
  const int row = currentRow(ahorario);
  const std::string person = selectedPerson();
  const std::string schedule = selectedSchedule();
  if (row < 0 || schedule.empty()) return;
  const auto work = platform::workingFolder();
  // Held elsewhere, nothing is written: the operator must know the person
  // kept the old schedule.
  widgets::tableStep(
      [&] {
        dbf::Table t = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
        // The seek below goes through this index, so a missing one is built before it is attached.
        if (!dbf::findExisting(work / "icodpers.ntx")) datastore::buildStandardIndexes(t, datastore::tableDef("personal"));
        t.setIndexes({work / "icodpers.ntx"});
        // The whole stored width, or "12" would find "123".
        if (!t.seek(person + std::string(person.size() < 8 ? 8 - person.size() : 0, ' '))) return;
        t.setText("HORARIO", schedule);
        t.flush();
        // Read back from the record rather than from the grids, so the row also picks up other
        // fields changed since the window opened. It must happen here, while the table is still
        // open.
        showPersonRow(row, personValues(t));
      },
      QStringLiteral("personal"));
}

void tAjhorario::fagregar() {
  const widgets::MethodTrace trace;
  fajustahora();
}

void tAjhorario::fagrega() {
  const widgets::MethodTrace trace;
  fagregar();
}

void tAjhorario::fagregah() {
  const widgets::MethodTrace trace;
  fagregar();
}

void tAjhorario::fsale() {
  const widgets::MethodTrace trace;
  close();
}

void tAjhorario::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

std::unique_ptr<widgets::TForm> makeTAjhorario(QWidget* owner) { return std::make_unique<tAjhorario>(owner); }

} // namespace schedules
