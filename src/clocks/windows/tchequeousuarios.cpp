/*
 * Compares the users held in a clock with the personnel on file, shows both lists side by side,
 * prints the comparison and deletes users from the clock. fconecta reads the personnel into
 * persons_, copies them to system_, opens the link and lets loadClock fill clock_; fcompara then
 * rebuilds system_ from persons_ and clock_, and flistado prints it. Grid rows point into clock_
 * and system_ by index, so a change to either vector has to be followed by showClock or
 * showSystem. Deleting needs an open session, which lConectado and oClock stand for, and ends by
 * reading the clock's list again.
 */
#include "clocks/windows/tchequeousuarios.h"

#include "clocks/windows/clocksession.h"
#include "clocks/windows/slotconnection.h"
#include "clocks/windows/tcclock.h"
#include "datastore/personnel.h"
#include "dbf/table.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/gridprint.h"
#include "widgets/headerbar.h"
#include "widgets/methodtrace.h"
#include "widgets/tablestep.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace clocks {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The hidden element of a grid row that points back at its list entry.
constexpr int kEntry = 4;

} // namespace

TChequeousuarios::TChequeousuarios(QWidget* owner) : ClockSessionForm(owner) { CreateForm(); }

TChequeousuarios::~TChequeousuarios() = default;

// Builds the controls from top to bottom and binds the header items last, because bind needs the
// numbers addItem returned for them.
void TChequeousuarios::CreateForm() {
  const widgets::MethodTrace trace;
  setWindowTitle(QStringLiteral("Chequeo de Usuarios"));
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  oHeader1->setObjectName(QStringLiteral("oHeader1"));
  const int hConectar = oHeader1->addItem(style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Conectar"));
  const int hCompara =
      oHeader1->addItem(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Compara"));
  const int hListado =
      oHeader1->addItem(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Listado"));
  const int hSalir = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  const int hAnular = oHeader1->addItem(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Anular"));
  layout->addWidget(oHeader1);

  auto* top = new QHBoxLayout;
  oEquipos = new QGroupBox(QStringLiteral("Equipos"), this);
  auto* slotRow = new QHBoxLayout(oEquipos);
  for (std::size_t i = 0; i < oSlot.size(); ++i) {
    oSlot[i] = new QRadioButton(QStringLiteral("Reloj %1").arg(i + 1), oEquipos);
    oSlot[i]->setObjectName(QStringLiteral("oReloj%1").arg(i + 1));
    slotRow->addWidget(oSlot[i]);
  }
  // The first slot starts checked, so checkedSlot has a choice to work with before the operator
  // touches the buttons.
  oSlot[0]->setChecked(true);
  top->addWidget(oEquipos);
  auto* progress = new QVBoxLayout;
  oConex = new QLabel(QStringLiteral("Intentando Coneccion ...."), this);
  oConex->setObjectName(QStringLiteral("oConex"));
  QFont bold = oConex->font();
  bold.setBold(true);
  oConex->setFont(bold);
  oConex->hide();
  progress->addWidget(oConex);
  ometerelimina = new QProgressBar(this);
  ometerelimina->setObjectName(QStringLiteral("ometerelimina"));
  // The bar counts in percent; felimina works out its values on this scale and shows it only when
  // several users go.
  ometerelimina->setRange(0, 100);
  ometerelimina->hide();
  progress->addWidget(ometerelimina);
  top->addLayout(progress, 1);
  layout->addLayout(top);

  auto* lists = new QHBoxLayout;
  oGrupoReloj = new QGroupBox(QStringLiteral("Usuarios Reloj"), this);
  auto* rl = new QVBoxLayout(oGrupoReloj);
  oReloj = new widgets::ArrayGrid(oGrupoReloj);
  oReloj->setObjectName(QStringLiteral("oReloj"));
  oReloj->setHeadings(
      {QStringLiteral("Usuario"), QStringLiteral("Dni"), QStringLiteral("Est."), QStringLiteral("Tipo")});
  oReloj->setSelectionMode(QAbstractItemView::ExtendedSelection);
  oReloj->setRowColour([this](const widgets::GridRow& row) { return fcondicion1(row); });
  // "Anular" deletes several users in the order the operator picked them,
  // which the grid's selection does not keep.
  connect(oReloj->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            // The signal brings an index for each column, so only column 0 is looked at and a row
            // counts once. picked_ keeps loaded row numbers, not display positions, because
            // felimina compares them with multiSelection and passes them to row().
            for (const QModelIndex& index : deselected.indexes())
              if (index.column() == 0) std::erase(picked_, oReloj->loadedRow(index.row()));
            std::vector<int> rows;
            for (const QModelIndex& index : selected.indexes())
              if (index.column() == 0) rows.push_back(index.row());
            // One signal can bring a whole range, in no promised order; sorting makes a range
            // count as picked from top to bottom. Picking display row 7, then row 2, then adding
            // rows 3 to 5 at once gives the order 7, 2, 3, 4, 5.
            std::sort(rows.begin(), rows.end());
            for (const int row : rows) {
              const int loaded = oReloj->loadedRow(row);
              // A row already in picked_ keeps its earlier place and is not added twice, so a user
              // is not deleted twice.
              if (std::find(picked_.begin(), picked_.end(), loaded) == picked_.end()) picked_.push_back(loaded);
            }
          });
  rl->addWidget(oReloj, 1);
  oRelojPie = new QLabel(oGrupoReloj);
  oRelojPie->setObjectName(QStringLiteral("oRelojPie"));
  oRelojPie->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  oRelojPie->setFont(bold);
  rl->addWidget(oRelojPie);
  lists->addWidget(oGrupoReloj, 2);

  oGrupoSistema = new QGroupBox(QStringLiteral("Usuarios Sistema"), this);
  auto* sl = new QVBoxLayout(oGrupoSistema);
  oSistema = new widgets::ArrayGrid(oGrupoSistema);
  oSistema->setObjectName(QStringLiteral("oSistema"));
  oSistema->setHeadings(
      {QStringLiteral("Codigo"), QStringLiteral("DNI"), QStringLiteral("Nombre"), QStringLiteral("Estado")});
  oSistema->setSelectionMode(QAbstractItemView::SingleSelection);
  oSistema->setRowColour([this](const widgets::GridRow& row) { return fcondicion2(row); });
  sl->addWidget(oSistema, 1);
  lists->addWidget(oGrupoSistema, 3);
  layout->addLayout(lists, 1);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(new QLabel(QStringLiteral("Chequeo y Comparacionj de Usuarios "), oStatusBar1));
  oMensaje = new QLabel(oStatusBar1);
  oMensaje->setObjectName(QStringLiteral("oMensaje"));
  oStatusBar1->addWidget(oMensaje, 1);
  layout->addWidget(oStatusBar1);
  resize(940, 600);

  bind(oHeader1, hConectar, "fconecta");
  bind(oHeader1, hCompara, "fcompara");
  bind(oHeader1, hListado, "flistado");
  bind(oHeader1, hSalir, "fsalir");
  bind(oHeader1, hAnular, "felimina");
}

int TChequeousuarios::checkedSlot() const { return chosenSlot(oSlot); }

// The colour depends on the found mark of the entry in clock_ that the row's hidden element points
// to, so the row itself carries no copy of the mark.
QColor TChequeousuarios::fcondicion1(const widgets::GridRow& row) const {
  return knownColour(row, kEntry, clock_, &ClockRow::found);
}

QColor TChequeousuarios::fcondicion2(const widgets::GridRow& row) const {
  return knownColour(row, kEntry, system_, &SystemRow::matched);
}

// Rebuilds the clock grid from clock_. The fifth element of a row, past the four headings, is the
// entry's index: the row made from clock_[2] carries 2, and felimina finds the user by it however
// the grid orders its rows.
void TChequeousuarios::showClock() {
  std::vector<widgets::GridRow> rows;
  rows.reserve(clock_.size());
  for (std::size_t i = 0; i < clock_.size(); ++i) {
    const ClockUser& u = clock_[i].user;
    rows.push_back(
        {q(u.id), q(u.name), q(enabledColumn(u.enabled)), q(privilegeColumn(u.privilege)), static_cast<int>(i)});
  }
  // A list loaded again starts with nothing selected.
  picked_.clear();
  oReloj->setRows(std::move(rows));
}

// Rebuilds the system grid from system_ with the same hidden index, which fcondicion2 and flistado
// use to get back to the full entry.
void TChequeousuarios::showSystem() {
  std::vector<widgets::GridRow> rows;
  rows.reserve(system_.size());
  for (std::size_t i = 0; i < system_.size(); ++i) {
    const SystemRow& r = system_[i];
    rows.push_back({q(r.code), q(r.dni), q(r.name), q(r.state), static_cast<int>(i)});
  }
  oSistema->setRows(std::move(rows));
}

// Reads the user list into the clock and then walks it one user at a time until a call returns
// false. No value means the list could not be read at all, while an empty vector means the walk
// gave no users; loadClock passes that difference on to its callers.
std::optional<std::vector<ClockUser>> TChequeousuarios::readUsers() {
  const bool tft = oClock->ISTFTMACHINE(nReloj);
  if (!oClock->READALLUSERID(nReloj)) return std::nullopt;
  std::vector<ClockUser> users;
  QString name, password;
  int privilege = 0;
  bool enabled = true;
  // The walk writes its outs only for a user it has, so each call starts
  // from blank values rather than the previous user's.
  const auto reset = [&] {
    name.clear();
    password.clear();
    privilege = 0;
    enabled = true;
  };
  if (tft) {
    QString id;
    // These clocks give the user number as text, which is trimmed so that padding does not become
    // part of the id. The reset runs before the first call and again before each later one.
    for (reset(), id.clear(); oClock->SSR_GETALLUSERINFO(nReloj, id, name, password, privilege, enabled);
         reset(), id.clear())
      users.push_back({id.trimmed().toStdString(), name.toStdString(), privilege, enabled});
  } else {
    std::int64_t id = 0;
    // Here the number comes as an integer and is stored as plain decimal text, so both kinds of
    // clock fill the same field; deleteUser turns it back into a number.
    for (reset(), id = 0; oClock->GETALLUSERINFO(nReloj, id, name, password, privilege, enabled); reset(), id = 0)
      users.push_back({std::to_string(id), name.toStdString(), privilege, enabled});
  }
  return users;
}

// Reads the clock's users again and redraws both grids. It returns false when the list could not
// be read, and clock_ is then empty.
bool TChequeousuarios::loadClock() {
  clock_.clear();
  // The marks of an earlier reading are dropped first, so a person whose user has since left the
  // clock does not stay marked as matched.
  for (auto& row : system_) row.matched = false;
  int count = 0;
  // The footer shows the count the clock itself reports, not the size of the list read below; it
  // is blank when the clock does not answer.
  oRelojPie->setText(oClock->GETDEVICESTATUS(nReloj, 2, count) ? q(userCountText(count)) : QString());
  const auto users = readUsers();
  if (users) clock_ = clockRows(*users, system_);
  showClock();
  showSystem();
  // Selecting the first row fires selectionChanged, which puts it in picked_. It has to come after
  // showClock, which empties picked_ and replaces the rows.
  if (!clock_.empty())
    oReloj->selectionModel()->setCurrentIndex(oReloj->model()->index(0, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return users.has_value();
}

// Starts a session from nothing: the old link is closed and the lists are emptied before anything
// can fail, so an early return does not leave one clock's users on show under another slot.
void TChequeousuarios::fconecta() {
  const widgets::MethodTrace trace;
  if (lConectado && oClock) oClock->DISCONNECT();
  lConectado = false;
  persons_.clear();
  system_.clear();
  clock_.clear();
  showClock();
  showSystem();
  oRelojPie->clear();
  oMensaje->clear();

  const int slot = checkedSlot();
  oConex->setText(QStringLiteral("Intentando Coneccion ...."));
  oConex->show();
  const auto record = readSlot(slot);
  if (!record) {
    oConex->hide();
    return;
  }
  nReloj = slot;
  lred = record->network();
  ctip = q(record->trimmedAddress());
  ltipo = record->control;

  Busy busy(*this, {oHeader1, oEquipos});
  dbf::setHideDeleted(true);
  datastore::PersonsOnFile persons;
  // The personnel are read before the clock is tried; when the table step fails, no connection is
  // attempted.
  if (!widgets::tableStep([&] { persons = datastore::readPersonnel(platform::workingFolder()); },
                          QStringLiteral("personal"))) {
    oConex->hide();
    return;
  }
  // persons_ stays as read and is what each comparison starts from, while system_ is the copy that
  // gets marked, replaced and shown.
  persons_ = personRows(persons);
  system_ = persons_;
  showSystem();
  // Lets the personnel list appear before the connection attempt, which can keep the window
  // waiting.
  widgets::keepPainted();

  if (oClock) delete oClock.data();
  // A refused connection leaves the attempt on show.
  const SlotConnection link = connectSession(slot, *record, platform::MessageKind::Information);
  if (!link.connected) return;
  // Set only after the connection is accepted; felimina and the closing methods go by it.
  lConectado = true;
  oConex->setText(q(connectedText(slot, ltipo)));
  if (lred)
    platform::dialogs().information(this, QStringLiteral("Conexion Satisfactoria"), QStringLiteral("Reloj  Ok "));
  if (!loadClock())
    platform::dialogs().information(
        this, QStringLiteral("Aviso "),
        QStringLiteral("No se pudieron leer los Usuarios del Reloj %1 ").arg(slot) +
            (linkLost(lConectado, oConex) ? QStringLiteral("(se perdio la conexion)") : QString()));
  // After a failed read clock_ is empty, so this line shows 0 users in the clock beside the
  // personnel count.
  oMensaje->setText(QStringLiteral("Usuarios en Reloj: %1   Personal: %2").arg(clock_.size()).arg(persons_.size()));
}

// Compares from persons_ rather than from the last result, so pressing it again does not build on
// an earlier comparison. The new system_ makes the old row indexes stale, hence the redraw.
void TChequeousuarios::fcompara() {
  const widgets::MethodTrace trace;
  system_ = compare(persons_, clock_);
  showSystem();
}

// Prints the rows the system grid holds, in the order heldRows gives them. The cells come from the
// system_ entries, because the listing has six columns and the grid shows four.
void TChequeousuarios::flistado() {
  const widgets::MethodTrace trace;
  std::vector<widgets::GridRow> printed;
  const std::vector<int> held = oSistema->heldRows();
  printed.reserve(held.size());
  for (const int loaded : held) {
    const auto at = static_cast<std::size_t>(oSistema->row(loaded).value(kEntry).toInt());
    widgets::GridRow row;
    for (const auto& cell : listingCells(system_.at(at))) row.push_back(q(cell));
    printed.push_back(std::move(row));
  }
  widgets::PrintLayout layout;
  // Before a first connection nReloj is not positive, and the title takes the slot checked on
  // screen.
  layout.title = q(listingTitle(nReloj > 0 ? nReloj : checkedSlot(), ltipo));
  layout.font = {QStringLiteral("Arial"), 8, true};
  layout.rules = widgets::ReportRules::Vertical;
  layout.pageWord = QStringLiteral("Pag: ");
  const std::array<QString, 6> headings = {QStringLiteral("Us.Reloj  "),  QStringLiteral("Us.Siste"),
                                           QStringLiteral("Dni.Reloj  "), QStringLiteral("Dni.Siste"),
                                           QStringLiteral("Nombre"),      QStringLiteral("Estado")};
  // Columns are numbered from 1, so headings[0] takes the first cell of a row. The order of the
  // headings must therefore match the order of listingCells.
  for (std::size_t i = 0; i < headings.size(); ++i)
    layout.columns.push_back(widgets::elementColumn(headings[i], static_cast<int>(i) + 1));
  widgets::ListingRows rows;
  rows.reserve(printed.size());
  // These are pointers into printed, which must neither change nor go away until printRows
  // returns.
  for (const auto& row : printed) rows.push_back(&row);
  widgets::printRows(this, layout, rows);
}

bool TChequeousuarios::deleteUser(const ClockUser& user) {
  // The whole user goes with backup number 12; the template call before it
  // clears what the clock keeps apart, and its answer tells nothing more.
  if (oClock->ISTFTMACHINE(nReloj)) {
    const QString id = q(user.id);
    oClock->SSR_DELUSERTMP(nReloj, id, 12);
    return oClock->SSR_DELETEENROLLDATA(nReloj, id, 12);
  }
  bool number = false;
  // An id that is not a whole number cannot be passed to this kind of clock: "15" becomes 15,
  // while "A7" returns false without calling the clock and so counts as refused.
  const std::int64_t id = q(user.id).toLongLong(&number);
  if (!number) return false;
  oClock->DELUSERTMP(nReloj, id, 12);
  return oClock->DELETEENROLLDATA(nReloj, id, nReloj, 12);
}

// Deletes the selected users, or the current one when none is selected, then reads the list again
// and reports from what it finds. Answering no deletes nothing, but the list is still read again
// and the closing message still appears.
void TChequeousuarios::felimina() {
  const widgets::MethodTrace trace;
  if (!lConectado || !oClock) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Aviso "),
                                QStringLiteral("Debe Conectarse Primero "));
    return;
  }
  if (clock_.empty()) return;
  const QModelIndex current = oReloj->currentIndex();
  // Kept as a display position, because the row itself may be gone after the reload.
  const int position = current.isValid() ? current.row() : 0;
  const QString slotText = QStringLiteral("%1").arg(nReloj, 2);

  // Holds copies of the users, not references or indexes: loadClock empties clock_ before the
  // result is checked against them.
  std::vector<ClockUser> chosen;
  const std::vector<int> selected = oReloj->multiSelection();
  bool yes = false;
  if (!selected.empty()) {
    yes = platform::dialogs().question(this, QStringLiteral("Confirme para Eliminar"),
                                       QStringLiteral("Desea Eliminar %1 Usuarios seleccionados del Reloj %2")
                                           .arg(static_cast<int>(selected.size()), 4)
                                           .arg(slotText));
    // In the order picked; a row selected some other way goes after them.
    std::vector<int> order;
    // With picked_ holding 7, 2 and a selection of 2, 5, 7, the first loop gives 7, 2 and the
    // second adds 5. Picked rows that are no longer selected are left out.
    for (const int loaded : picked_)
      if (std::find(selected.begin(), selected.end(), loaded) != selected.end()) order.push_back(loaded);
    for (const int loaded : selected)
      if (std::find(order.begin(), order.end(), loaded) == order.end()) order.push_back(loaded);
    for (const int loaded : order)
      chosen.push_back(clock_.at(static_cast<std::size_t>(oReloj->row(loaded).value(kEntry).toInt())).user);
  } else {
    const int loaded = oReloj->loadedRow(position);
    const ClockUser& user = clock_.at(static_cast<std::size_t>(oReloj->row(loaded).value(kEntry).toInt())).user;
    yes = platform::dialogs().question(
        this, QStringLiteral("Confirme para Eliminar"),
        QStringLiteral("Desea Eliminar el Usuario %1 seleccionado del Reloj %2").arg(q(user.id), slotText));
    chosen.push_back(user);
  }

  Busy busy(*this, {oHeader1, oEquipos});
  std::set<std::string> refused;
  if (yes) {
    const bool several = chosen.size() > 1;
    if (several) {
      ometerelimina->setValue(0);
      ometerelimina->show();
      widgets::keepPainted();
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (several) {
        // Counts the user about to be deleted, so three users show 33, 66 and 100.
        ometerelimina->setValue(static_cast<int>((i + 1) * 100 / chosen.size()));
        widgets::keepPainted();
      }
      // A refusal does not stop the loop; the id is noted for the case where the list cannot be
      // read afterwards.
      if (!deleteUser(chosen[i])) refused.insert(chosen[i].id);
    }
  }
  oClock->REFRESHDATA(nReloj);
  ometerelimina->hide();
  const bool read = loadClock();
  const bool lost = linkLost(lConectado, oConex);
  const int rows = oReloj->model()->rowCount();
  // Goes back to the earlier position, or to the last row when the list became shorter: with
  // position 9 and 9 rows left, row 8 is chosen.
  if (rows > 0)
    oReloj->selectionModel()->setCurrentIndex(oReloj->model()->index(rows > position ? position : rows - 1, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Ended here rather than at the end of the method, because the message boxes come next.
  busy.done();

  // A user is gone when the clock no longer lists it; without a list, when
  // the clock said it deleted it.
  QStringList left;
  // When the list was read it alone decides: a user whose deletion was refused but who is not
  // listed counts as gone, and one reported deleted but still listed counts as left.
  for (const auto& user : chosen) {
    const bool listed =
        std::any_of(clock_.begin(), clock_.end(), [&](const ClockRow& r) { return r.user.id == user.id; });
    if (read ? listed : refused.count(user.id) != 0) left << q(user.id);
  }
  if (lost) {
    // Without the link the list could not be read again: what the clock
    // now holds is not known, and no success is claimed.
    const QString gone = QStringLiteral("Se perdio la conexion con el Reloj %1").arg(nReloj);
    const QString notDeleted = left.isEmpty() ? QString()
                                              : QStringLiteral("\nNo se eliminaron del Reloj %1 los Usuarios: %2")
                                                    .arg(nReloj)
                                                    .arg(left.join(QStringLiteral(", ")));
    oMensaje->setText(gone);
    platform::dialogs().information(this, QStringLiteral("Aviso "), gone + QLatin1Char('.') + notDeleted);
    return;
  }
  if (!yes || left.isEmpty()) {
    if (yes) oMensaje->setText(QStringLiteral("Usuarios eliminados del Reloj %1: %2").arg(nReloj).arg(chosen.size()));
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Verifique  "),
                                QStringLiteral("Proceso Finalizado "));
    return;
  }
  // With 5 chosen and 2 left this shows 3 deleted and 2 not deleted.
  oMensaje->setText(QStringLiteral("Eliminados: %1   No eliminados: %2")
                        .arg(static_cast<int>(chosen.size()) - static_cast<int>(left.size()))
                        .arg(left.size()));
  platform::dialogs().information(this, QStringLiteral("Aviso "),
                                  QStringLiteral("No se eliminaron del Reloj %1 los Usuarios: %2")
                                      .arg(nReloj)
                                      .arg(left.join(QStringLiteral(", "))));
}

// Clears lConectado before closing, so if closing leads to fsalida the link is not disconnected a
// second time.
void TChequeousuarios::fsalir() {
  const widgets::MethodTrace trace;
  if (lConectado && oClock) oClock->DISCONNECT();
  lConectado = false;
  close();
}

void TChequeousuarios::fsalida() {
  const widgets::MethodTrace trace;
  if (lConectado && oClock) oClock->DISCONNECT();
  lConectado = false;
}

// Ending the dialog drops the link first, so a window closed without the exit button does not keep
// the clock connected.
void TChequeousuarios::done(int result) {
  fsalida();
  widgets::TForm::done(result);
}

std::unique_ptr<widgets::TForm> makeTChequeousuarios(QWidget* owner) {
  return std::make_unique<TChequeousuarios>(owner);
}

} // namespace clocks
