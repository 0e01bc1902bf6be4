/*
 * Lists the schedules and shows the rest days, cut-off, weekly total and daily times of the
 * selected one. load fills schedules_ and the grid together in the same order, so a grid row
 * number also indexes schedules_, and fmostrarh depends on that. Adding and editing pass through
 * openEditor, which gives the editor its mode and code by way of shell::session() and then
 * reloads; fanular deletes from horario.dbf and reloads too. The menu, header and double-click
 * methods all lead to these few actions.
 */
#include "schedules/windows/thorario.h"

#include "dbf/table.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "schedules/windows/ehorarios.h"
#include "shell/session.h"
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

namespace schedules {

namespace {


QString q(const std::string& s) { return QString::fromStdString(s); }


} // namespace

THorario::THorario(QWidget* owner, EditorRunner runEditor)
    : widgets::TForm(owner), runEditor_(std::move(runEditor)) {
  // Must be settled before finicio, which opens the editor from within this constructor when there
  // are no schedules; calling an empty std::function would throw.
  if (!runEditor_) runEditor_ = [](Ehorarios& e) { return e.openModal(); };
  CreateForm();
  finicio();
}

THorario::~THorario() = default;

void THorario::CreateForm() {
  setWindowTitle(QStringLiteral("Mantenimiento y ajuste de Horarios  de Trabajo Semanales"));
  auto* layout = new QVBoxLayout(this);

  oMenu = new QMenuBar(this);
  oArchivo = oMenu->addMenu(QStringLiteral("Archivo"));
  oAgregar = oArchivo->addAction(QStringLiteral("Agregar"));
  oEditar = oArchivo->addAction(QStringLiteral("Editar"));
  oAnular = oArchivo->addAction(QStringLiteral("Anular"));
  oReorganizar = oArchivo->addAction(QStringLiteral("Reorganizar"));
  // Offered like its neighbours, but bound to nothing: choosing it changes
  // nothing.
  oSalirMenu = oMenu->addAction(QStringLiteral("Salir"));
  layout->setMenuBar(oMenu);

  oHeader = new widgets::HeaderBar(this);
  const int agregar = oHeader->addItem(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Agregar"));
  const int editar =
      oHeader->addItem(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Editar"));
  const int anular = oHeader->addItem(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Anular"));
  const int salir = oHeader->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  layout->addWidget(oHeader);

  auto* body = new QHBoxLayout;
  oExplorer = new QToolBox(this);
  auto* restPage = new QWidget(oExplorer);
  auto* rl = new QVBoxLayout(restPage);
  oDescansos = restDayBoxes(restPage, oDias);
  rl->addWidget(oDescansos);
  oJornada = new QGroupBox(QStringLiteral("JornadaSemanal"), restPage);
  oTotal = new QLabel(QStringLiteral("00:00"), oJornada);
  (new QVBoxLayout(oJornada))->addWidget(oTotal);
  rl->addWidget(oJornada);
  oCorteHorario = new QGroupBox(QStringLiteral("Corte Horario"), restPage);
  oTelerancia2 = new QLabel(QStringLiteral("00:00"), oCorteHorario);
  (new QVBoxLayout(oCorteHorario))->addWidget(oTelerancia2);
  rl->addWidget(oCorteHorario);
  rl->addStretch(1);
  oExplorer->addItem(restPage, QStringLiteral("Descansos y Tolerancia"));

  auto* weekPage = new QWidget(oExplorer);
  auto* wl = new QVBoxLayout(weekPage);
  oPanel = new QGroupBox(QStringLiteral("Horarios a la Semana"), weekPage);
  days_ = weekModel(this);
  ahordias = listGrid(oPanel, days_);
  (new QVBoxLayout(oPanel))->addWidget(ahordias);
  wl->addWidget(oPanel);
  oPanel->hide();
  oExplorer->addItem(weekPage, QStringLiteral("Horarios Semanales "));
  oExplorer->setMinimumWidth(260);
  body->addWidget(oExplorer);

  rows_ = new QStandardItemModel(0, 7, this);
  rows_->setHorizontalHeaderLabels({QStringLiteral("Cod."), QStringLiteral("Tipo"), QStringLiteral("Entrada"),
                                    QStringLiteral("Sal/Ref."), QStringLiteral("Ing/Ref"), QStringLiteral("Salida"),
                                    QStringLiteral("Tolerancia")});
  ahorario = listGrid(this, rows_);
  body->addWidget(ahorario, 1);
  layout->addLayout(body, 1);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->addWidget(new QLabel(QStringLiteral("Mantenimiento y ajuste de Horarios  de Trabajo Semanales"), oStatusBar), 1);
  layout->addWidget(oStatusBar);
  resize(900, 520);

  bind(oAgregar, "fagrega");
  bind(oEditar, "fedita");
  bind(oAnular, "fanula");
  bind(oSalirMenu, "fsale");
  bind(oHeader, agregar, "fagregah");
  bind(oHeader, editar, "feditah");
  bind(oHeader, anular, "fanular");
  bind(oHeader, salir, "fsalir");
  bind(ahorario, "feditarh", On::DoubleClick);
  // Connected once the grid has its model, since the selection model does not exist before.
  connect(ahorario->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { platform::runGuarded([this] { fmostrarh(); }); });
}

// Rereads the schedules into schedules_ and the grid. No row is current afterwards, so the caller
// must follow with selectRow, fmostrarh or the editor to bring the details up to date.
void THorario::load() {
  ensureCodeIndex(platform::workingFolder());
  schedules_ = loadSchedules(platform::workingFolder());
  // schedules_ is already replaced while the grid still has its old rows; a notice now would make
  // fmostrarh pair an old row number with a new schedule.
  const QSignalBlocker quiet(ahorario->selectionModel());
  rows_->removeRows(0, rows_->rowCount());
  for (const auto& s : schedules_) {
    QList<QStandardItem*> row;
    // Only type 'V' is listed as "Variado"; whatever else the type holds is listed as "Normal".
    // The code goes first because selectedCode reads column 0.
    for (const std::string& v : {s.code, std::string(s.type == 'V' ? "Variado" : "Normal"), s.general.entry,
                                 s.general.mealOut, s.general.mealIn, s.general.exit, s.tolerance})
      row.append(new QStandardItem(q(v)));
    rows_->appendRow(row);
  }
}

void THorario::finicio() {
  const widgets::MethodTrace trace;
  load();
  if (rows_->rowCount() > 0) {
    selectRow(0);
    return;
  }
  // Nothing can be listed until a schedule exists: offer to make one. The
  // operator who does not may still leave the window.
  openEditor(true);
}

// The row number, or -1 when no row is current; selectedCode and fmostrarh both build on it.
int THorario::selectedRow() const {
  const QModelIndex i = ahorario->selectionModel()->currentIndex();
  return i.isValid() ? i.row() : -1;
}

std::string THorario::selectedCode() const {
  const int r = selectedRow();
  return r < 0 ? std::string() : rows_->item(r, 0)->text().toStdString();
}

// Accepts a row number from before a reload and brings it into range: after deleting row 4 of five
// rows, four remain and row 3 is selected, and -1 becomes 0. The empty grid is handled first
// because std::clamp needs an upper bound that is not below the lower one.
void THorario::selectRow(int row) {
  if (rows_->rowCount() == 0) {
    fmostrarh();
    return;
  }
  row = std::clamp(row, 0, rows_->rowCount() - 1);
  {
    // Silent, so that the call below is the only refresh. That call is needed in any case, since
    // the current row may have the same number as before while its schedule differs.
    const QSignalBlocker quiet(ahorario->selectionModel());
    ahorario->selectionModel()->setCurrentIndex(rows_->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  fmostrarh();
}

// Clears the boxes and the total before looking at the selection, so the early return leaves no
// details of the previous schedule behind.
void THorario::fmostrarh() {
  const widgets::MethodTrace trace;
  for (QCheckBox* c : oDias) c->setChecked(false);
  oTotal->setText(QStringLiteral("00:00"));
  const int r = selectedRow();
  // A row without a schedule behind it is treated like no selection.
  if (r < 0 || static_cast<std::size_t>(r) >= schedules_.size()) {
    oPanel->hide();
    oTelerancia2->setText(QStringLiteral("00:00"));
    return;
  }
  const Schedule& s = schedules_[static_cast<std::size_t>(r)];
  const RestDays rest = restDaysOf(s.rest);
  showRestDays(oDias, rest);
  oTelerancia2->setText(q(s.cutOff));
  // A copy, because for a schedule that is not 'V' all seven days are overwritten with the general
  // times just to compute the total; the stored schedule must stay as loaded.
  std::array<DayTimes, 7> week = s.week;
  showWeek(days_, s.type == 'V' ? &s : nullptr);
  if (s.type == 'V') {
    oPanel->show();
  } else {
    // One day's times hold on every working day.
    week.fill(s.general);
    oPanel->hide();
  }
  oTotal->setText(q(weeklyTotal(weekHours(week, rest))));
}

// Runs the editor for a new schedule or the selected one, then reloads whatever the editor
// returned. The row is noted first because load loses the selection. After adding, the row that
// was current is selected again, not the new schedule.
void THorario::openEditor(bool adding) {
  const int row = selectedRow();
  // The mode and the code must be in the session before the editor is made. When adding, CCODIGO
  // keeps its previous value.
  shell::session().LAGREGAR = adding;
  if (!adding) shell::session().CCODIGO = selectedCode();
  {
    // The inner block ends the editor's life before load rereads the schedules.
    Ehorarios editor(this);
    editor.setWindowTitle(QStringLiteral("Edicion de Horarios "));
    runEditor_(editor);
  }
  load();
  // With no row noted beforehand, as when the first schedule has just been added, row 0 is taken.
  // If the list is still empty, fmostrarh clears the details.
  if (rows_->rowCount() > 0) selectRow(adding && row < 0 ? 0 : row);
  else fmostrarh();
}

void THorario::fagregar() {
  const widgets::MethodTrace trace;
  openEditor(true);
}

// The guard keeps the editor from opening in edit mode with an empty code.
void THorario::feditar() {
  const widgets::MethodTrace trace;
  if (selectedRow() < 0) return;
  openEditor(false);
}

void THorario::feditarh() {
  const widgets::MethodTrace trace;
  feditar();
}

// Deletes the selected schedule after a confirmation. Code and row are taken before the question,
// and the row number is used again after the reload to land on the next schedule, or on the last
// one if the deleted row was the last.
void THorario::fanular() {
  const widgets::MethodTrace trace;
  const std::string code = selectedCode();
  if (code.empty()) return;
  const int row = selectedRow();
  if (!platform::dialogs().question(this, QStringLiteral("Confirme "), QStringLiteral("Esta seguro de Eliminar el Horario")))
    return;
  const bool done = widgets::tableStep(
      [&] {
        // Opened for this program alone, because pack rewrites the whole table.
        dbf::Table t = dbf::Table::open(platform::workingFolder() / "horario.dbf", dbf::exclusive());
        t.setIndexes({platform::workingFolder() / "icodhora.ntx"});
        // pack removes for good the records marked deleted, including those marked earlier, and it
        // runs even if the code is no longer found.
        if (t.seekExact(code)) t.deleteRecord();
        t.pack();
      },
      QStringLiteral("horario"));
  // If the step did not go through, the list and the selection stay as they were.
  if (!done) return;
  load();
  selectRow(row);
}

void THorario::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void THorario::fsale() {
  const widgets::MethodTrace trace;
  fsalir();
}

void THorario::fagrega() {
  const widgets::MethodTrace trace;
  fagregar();
}

void THorario::fagregah() {
  const widgets::MethodTrace trace;
  fagregar();
}

void THorario::fedita() {
  const widgets::MethodTrace trace;
  feditar();
}

void THorario::feditah() {
  const widgets::MethodTrace trace;
  feditar();
}

void THorario::fanula() {
  const widgets::MethodTrace trace;
  fanular();
}

std::unique_ptr<widgets::TForm> makeTHorario(QWidget* owner) { return std::make_unique<THorario>(owner); }

} // namespace schedules
