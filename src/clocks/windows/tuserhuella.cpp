/*
 * Sets the persons of the system beside the users held in a clock and copies fingerprint templates
 * both ways. fcargardatos fills persons_ at the start; fconectare ends the old session and
 * ficonectar reads the new clock into clock_, after which matching sets the found marks that
 * colour both grids. While the session is open, fjjalar brings templates from the clock into the
 * table and ftransfiere sends chosen persons to the clock. Grid rows carry an index into persons_
 * or clock_, so a list and its rows must change together.
 */
#include "clocks/windows/tuserhuella.h"

#include "clocks/connsettings.h"
#include "clocks/fingerprints.h"
#include "clocks/windows/clocksession.h"
#include "clocks/windows/heldusers.h"
#include "clocks/windows/slotconnection.h"
#include "clocks/windows/tcclock.h"
#include "clocks/windows/tregistrarhuella.h"
#include "dbf/table.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/headerbar.h"
#include "widgets/methodtrace.h"
#include "widgets/tablestep.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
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
#include <optional>

namespace clocks {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The row's place in its list, past the shown columns: a person row holds
// ACTIVO and the found flag before it, a clock row the found flag.
constexpr int kPersonEntry = 9;
// A clock row shows columns 0 to 3, then holds the flag in 4 and the index in 5. A person row
// shows 0 to 6, then holds ACTIVO in 7, the flag in 8 and the index in 9. A new shown column
// shifts these numbers.
constexpr int kClockEntry = 5;

} // namespace

// The load writes to the grid, the footer and the slot buttons, so the form has to be built first.
Tuserhuella::Tuserhuella(QWidget* owner) : ClockSessionForm(owner) {
  CreateForm();
  fcargardatos();
}

Tuserhuella::~Tuserhuella() = default;

void Tuserhuella::CreateForm() {
  const widgets::MethodTrace trace;
  setWindowTitle(QStringLiteral("Registro de Huellas Digitales "));
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  oHeader1->setObjectName(QStringLiteral("oHeader1"));
  // The number addItem returns is what the bind calls at the end of this method use to tie the
  // item to its method.
  const int hConectar = oHeader1->addItem(style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Conectar"));
  const int hCargar = oHeader1->addItem(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Cargar Datos"));
  const int hTransferir = oHeader1->addItem(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Transferir"));
  hEnrolar = oHeader1->addItem(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("Enrolar"));
  const int hDesconectar =
      oHeader1->addItem(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("Desconectar"));
  const int hSalir = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  const int hPanel7 = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Panel7"));
  layout->addWidget(oHeader1);

  auto* top = new QHBoxLayout;
  oEquipos = new QGroupBox(QStringLiteral("Equipos "), this);
  oEquipos->setObjectName(QStringLiteral("oEquipos"));
  makeSlotButtons(oEquipos, oReloj, false);
  top->addWidget(oEquipos);

  oTransferencia = new QGroupBox(QStringLiteral("Transferencia"), this);
  oTransferencia->setObjectName(QStringLiteral("oTransferencia"));
  auto* options = new QHBoxLayout(oTransferencia);
  oHuellas = new QRadioButton(QStringLiteral("Huellas"), oTransferencia);
  oUsuarios = new QRadioButton(QStringLiteral("Usuarios"), oTransferencia);
  oAmbos = new QRadioButton(QStringLiteral("Ambos "), oTransferencia);
  oHuellas->setObjectName(QStringLiteral("oHuellas"));
  oUsuarios->setObjectName(QStringLiteral("oUsuarios"));
  oAmbos->setObjectName(QStringLiteral("oAmbos"));
  for (QRadioButton* b : {oHuellas, oUsuarios, oAmbos}) options->addWidget(b);
  top->addWidget(oTransferencia);

  auto* state = new QVBoxLayout;
  oFiltro = new QCheckBox(QStringLiteral("Activar Filtro Personal"), this);
  oFiltro->setObjectName(QStringLiteral("oFiltro"));
  state->addWidget(oFiltro);
  oLabel1 = makeConnectionLabel();
  const QFont bold = oLabel1->font();
  state->addWidget(oLabel1);
  oAviso = new QLabel(QStringLiteral("Por Favor espere Cargando Datos de Reloj"), this);
  oAviso->setObjectName(QStringLiteral("oAviso"));
  oAviso->setFont(bold);
  oAviso->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
  oAviso->hide();
  state->addWidget(oAviso);
  oMedidor = new QProgressBar(this);
  oMedidor->setObjectName(QStringLiteral("oMedidor"));
  oMedidor->setRange(0, 100);
  oMedidor->setValue(0);
  state->addWidget(oMedidor);
  top->addLayout(state, 1);
  layout->addLayout(top);

  auto* lists = new QHBoxLayout;
  oGrupoPersonal = new QGroupBox(QStringLiteral("Personal Registrado en el Sistema "), this);
  oGrupoPersonal->setObjectName(QStringLiteral("oGrupoPersonal"));
  auto* pl = new QVBoxLayout(oGrupoPersonal);
  apersonal = new widgets::ArrayGrid(oGrupoPersonal);
  apersonal->setObjectName(QStringLiteral("apersonal"));
  apersonal->setHeadings({QStringLiteral("Codigo"), QStringLiteral("Nombre "), QStringLiteral("Dni"),
                          QStringLiteral("Empresa"), QStringLiteral("Grupo"), QStringLiteral("Est."),
                          QStringLiteral("Huellas")});
  // Several persons can be marked at once; ftransfiere reads them through multiSelection.
  apersonal->setSelectionMode(QAbstractItemView::ExtendedSelection);
  apersonal->setSortable(true);
  // The colour comes from a callback that looks in persons_, so a changed found mark needs a
  // repaint and no new rows.
  apersonal->setRowColour([this](const widgets::GridRow& row) { return fcondicion2(row); });
  pl->addWidget(apersonal, 1);
  oPiePersonal = new QLabel(oGrupoPersonal);
  oPiePersonal->setObjectName(QStringLiteral("oPiePersonal"));
  // Fixed-pitch, so that the counts line up in their four characters.
  QFont figures = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  figures.setBold(true);
  oPiePersonal->setFont(figures);
  pl->addWidget(oPiePersonal);
  lists->addWidget(oGrupoPersonal, 3);

  oGrupoReloj = new QGroupBox(QStringLiteral("Personal Registrado en Reloj"), this);
  oGrupoReloj->setObjectName(QStringLiteral("oGrupoReloj"));
  auto* rl = new QVBoxLayout(oGrupoReloj);
  oAreloj = new widgets::ArrayGrid(oGrupoReloj);
  oAreloj->setObjectName(QStringLiteral("oAreloj"));
  oAreloj->setHeadings(
      {QStringLiteral("Codigo"), QStringLiteral("Nombre/dni"), QStringLiteral("Est."), QStringLiteral("Huellas")});
  oAreloj->setSortable(true);
  oAreloj->setRowColour([this](const widgets::GridRow& row) { return fcondicion1(row); });
  rl->addWidget(oAreloj, 1);
  oPieReloj = new QLabel(oGrupoReloj);
  oPieReloj->setObjectName(QStringLiteral("oPieReloj"));
  oPieReloj->setFont(figures);
  rl->addWidget(oPieReloj);
  lists->addWidget(oGrupoReloj, 2);
  layout->addLayout(lists, 1);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(
      new QLabel(QStringLiteral("Registro de Huellas y Tarjetas en  Equipos de  Marcacion y Asistencia"), oStatusBar1));
  oMensaje = new QLabel(oStatusBar1);
  oMensaje->setObjectName(QStringLiteral("oMensaje"));
  oStatusBar1->addWidget(oMensaje, 1);
  layout->addWidget(oStatusBar1);
  setFixedSize(1040, 640);

  bind(oHeader1, hConectar, "fconectare");
  bind(oHeader1, hCargar, "fcargarreloj");
  bind(oHeader1, hTransferir, "ftransfiere");
  bind(oHeader1, hEnrolar, "fenrolar");
  bind(oHeader1, hDesconectar, "fdesconectar");
  bind(oHeader1, hSalir, "fsalir");
  bind(oHeader1, hPanel7, "flistado");
  bind(oFiltro, "factivafiltro", On::Change);
}

// loaded_ is false when the personnel data could not be read or held nobody, and the window is
// then refused without being shown.
int Tuserhuella::exec() {
  if (!loaded_) return QDialog::Rejected;
  return widgets::TForm::exec();
}

int Tuserhuella::checkedSlot() const { return chosenSlot(oReloj); }

std::vector<QWidget*> Tuserhuella::commands() const { return {oHeader1, oEquipos, oTransferencia, oFiltro}; }

// Hands over the list and its found member besides the row, because the flag copied into the row
// dates from before the matching: ficonectar calls showClock first and fbususersistema afterwards.
QColor Tuserhuella::fcondicion1(const widgets::GridRow& row) const {
  return knownColour(row, kClockEntry, clock_, &ClockTemplateUser::found);
}

QColor Tuserhuella::fcondicion2(const widgets::GridRow& row) const {
  return knownColour(row, kPersonEntry, persons_, &PersonTemplates::found);
}

void Tuserhuella::showPersons() {
  std::vector<widgets::GridRow> rows;
  rows.reserve(persons_.size());
  for (std::size_t i = 0; i < persons_.size(); ++i) {
    const PersonTemplates& p = persons_[i];
    widgets::GridRow row{q(p.code),
                         q(p.name),
                         q(p.dni),
                         q(p.company),
                         q(p.group),
                         q(activeColumn(p.activo)),
                         q(rightAligned(p.templates, 4))};
    // The index travels with its row, so it still leads to the right person after the grid is
    // sorted, provided persons_ itself keeps its order.
    row << q(p.activo) << p.found << static_cast<int>(i);
    rows.push_back(std::move(row));
  }
  apersonal->setRows(std::move(rows));
}

// Rebuilds the whole grid from clock_. fconectare also uses it with an emptied clock_ to blank the
// grid.
void Tuserhuella::showClock() {
  std::vector<widgets::GridRow> rows;
  rows.reserve(clock_.size());
  for (std::size_t i = 0; i < clock_.size(); ++i) {
    const ClockTemplateUser& u = clock_[i];
    rows.push_back({q(u.id), q(u.name), q(clockEnabledColumn(u.enabled)), q(rightAligned(u.fingers, 3)), u.found,
                    static_cast<int>(i)});
  }
  oAreloj->setRows(std::move(rows));
}

// Asks for a redraw without replacing the rows, which is enough when just the found marks have
// changed.
void Tuserhuella::repaintLists() {
  apersonal->viewport()->update();
  oAreloj->viewport()->update();
}

void Tuserhuella::fcargardatos() {
  const widgets::MethodTrace trace;
  const auto work = platform::workingFolder();
  // Switched on for the rest of the run, as the other windows over the
  // personnel file leave it.
  dbf::setHideDeleted(true);
  TemplateLoad load;
  // Cleared before the first step that can fail, so an early return below leaves exec refusing the
  // window.
  loaded_ = false;
  if (!widgets::tableStep([&] { load = loadTemplateCounts(work); })) return;
  // The footer has to be made before the next line moves the persons out of load.
  oPiePersonal->setText(q(personFooter(load)));
  persons_ = std::move(load.persons);
  showPersons();
  if (persons_.empty()) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("NO HAY DATOS "),
                                QStringLiteral("No es posible Trabajar "));
    return;
  }
  loaded_ = true;
  // Gives the grid a current row, which ftransfiere falls back on when nothing is marked and which
  // fenrolar requires.
  apersonal->selectionModel()->setCurrentIndex(apersonal->model()->index(0, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  oReloj[0]->setChecked(true);
}

// Clears the old clock's users, marks and message before the slot is read. If the slot gives no
// record, the window therefore stays disconnected with an empty clock list and does not show
// another clock's users.
void Tuserhuella::fconectare() {
  const widgets::MethodTrace trace;
  // One session at a time: the clock's earlier session ends before the new
  // one begins.
  dropSession(lconectado, oLabel1);
  clock_.clear();
  for (auto& p : persons_) p.found = false;
  showClock();
  repaintLists();
  oMensaje->clear();
  const int slot = checkedSlot();
  const auto record = readSlot(slot);
  if (!record) return;
  ficonectar(slot, q(record->address), record->network());
}

bool Tuserhuella::linkLost() { return ClockSessionForm::linkLost(lconectado, oLabel1); }

// Appends the clock's users to clock_, each with a count of the fingers it has a template for.
// False means that the list could not be read or the link broke; the users read up to then stay in
// clock_, and ficonectar still shows them.
bool Tuserhuella::readClock(int users) {
  // Chooses the family of calls for the whole walk: the SSR_ calls take the user id as text, the
  // others as an integer.
  const bool tft = oClock->ISTFTMACHINE(nreloj);
  const bool read = oClock->READALLUSERID(nreloj);
  oClock->READALLTEMPLATE(nreloj);
  widgets::keepPainted();
  QString name, password, tmpl;
  int privilege = 0, length = 0;
  bool enabled = true;
  // The walk writes its outs only for a user it has, so each user starts
  // from blank values rather than the previous user's.
  const auto reset = [&] {
    name.clear();
    password.clear();
    privilege = 0;
    enabled = true;
  };
  // Shared by both kinds of clock: the caller supplies the id as text and a way to read one
  // finger, while name and enabled are taken from the variables the walk has just filled.
  const auto add = [&](std::string id, auto fingerRead) {
    // The clock's own count could be negative, and converted to size_t that would become a huge
    // total, so it is raised to 0 first.
    oMedidor->setValue(progressPercent(clock_.size(), static_cast<std::size_t>(std::max(0, users))));
    widgets::keepPainted();
    // A member used as a running count: it starts again for each user and ends up holding the last
    // user's figure.
    nHuellas = 0;
    for (int f = 0; f < kFingers; ++f)
      if (fingerRead(f)) ++nHuellas;
    clock_.push_back({std::move(id), name.toStdString(), enabled, nHuellas, false});
  };
  if (tft) {
    QString id;
    // The reset runs before the first call and again after each user, so no call starts with
    // values left from the one before.
    for (reset(), id.clear(); oClock->SSR_GETALLUSERINFO(nreloj, id, name, password, privilege, enabled);
         reset(), id.clear())
      add(id.toStdString(), [&](int f) { return oClock->SSR_GETUSERTMPSTR(nreloj, id, f, tmpl, length); });
  } else {
    std::int64_t id = 0;
    // The integer id is stored as text, 42 as "42", so clock_ has one form of id for both kinds of
    // clock.
    for (reset(), id = 0; oClock->GETALLUSERINFO(nreloj, id, name, password, privilege, enabled); reset(), id = 0)
      add(std::to_string(id), [&](int f) { return oClock->GETUSERTMPSTR(nreloj, id, f, tmpl, length); });
  }
  return read && !linkLost();
}

// Expects clock_ to be empty, as fconectare leaves it, because readClock only appends. The second
// half also runs after a failed connection, to redraw the empty list and settle the footer and
// marks.
void Tuserhuella::ficonectar(int slot, const QString& address, bool network) {
  const widgets::MethodTrace trace;
  nreloj = slot;
  const SlotConnection link = connectSession(slot, address, network);
  int templates = 0;
  bool whole = true;
  if (link.connected) {
    lconectado = true;
    if (network) oClock->REGEVENT(slot, 65535);
    oLabel1->setText(q(connectedLabel(slot)));
    oLabel1->show();
    // Lives to the end of this block, so the busy state is over before the message box further
    // down.
    Busy busy(*this, commands());
    int users = 0;
    oClock->GETDEVICESTATUS(slot, 2, users);
    oClock->GETDEVICESTATUS(slot, 3, templates);
    oAviso->show();
    // The clock's own figures are shown first, since reading the users finger by finger takes a
    // while.
    oPieReloj->setText(q(clockFooter(users, templates)));
    widgets::keepPainted();
    whole = readClock(users);
  } else {
    oLabel1->hide();
  }
  showClock();
  // The user figure now becomes the number actually read: if the clock announced 50 and 48 came,
  // the footer changes from 50 to 48. The template figure stays the one the clock gave.
  oPieReloj->setText(q(clockFooter(static_cast<int>(clock_.size()), templates)));
  oAviso->hide();
  fbususersistema();
  if (!link.connected) return;
  oMensaje->setText(QStringLiteral("Usuarios leidos del Reloj %1: %2").arg(slot).arg(clock_.size()));
  // Told last, when the partial list is already on show behind the box.
  if (!whole)
    platform::dialogs().information(
        this, QStringLiteral("Aviso "),
        QStringLiteral("No se pudo leer la lista completa de Usuarios del Reloj %1; se leyeron %2")
            .arg(slot)
            .arg(clock_.size()));
}

// Needs both lists filled, so it runs after readClock; the repaint then brings the new marks into
// both grids.
void Tuserhuella::fbususersistema() {
  const widgets::MethodTrace trace;
  matchLists(persons_, clock_);
  repaintLists();
}

void Tuserhuella::fcargarreloj() {
  const widgets::MethodTrace trace;
  // fjjalar uses oClock without testing it and relies on this check.
  if (!lconectado || !oClock) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("No se puede Procesar"),
                                QStringLiteral("Equipo Desconectado "));
    return;
  }
  fjjalar();
}

// Walks the clock's users, not persons_, and stores the templates of those found in the table.
// Users without a person are counted as read and otherwise passed over.
void Tuserhuella::fjjalar() {
  const widgets::MethodTrace trace;
  Busy busy(*this, commands());
  // An optional lets the store be constructed inside tableStep, where a failure is turned into a
  // false result, and still live on after that step.
  std::optional<TemplateStore> store;
  // Nothing is asked of the clock while the table cannot be had.
  if (!widgets::tableStep([&] { store.emplace(platform::workingFolder()); }, QStringLiteral("hphuella"))) return;
  const bool tft = oClock->ISTFTMACHINE(nreloj);
  const bool read = oClock->READALLUSERID(nreloj);
  oClock->READALLTEMPLATE(nreloj);
  oMedidor->setValue(0);
  widgets::keepPainted();

  std::size_t users = 0, matched = 0, written = 0, refused = 0;
  QString tmpl;
  int length = 0;
  const auto copy = [&](const std::string& id, auto fingerRead) {
    ++users;
    oMedidor->setValue(progressPercent(users, persons_.size()));
    // store takes a finger and a template but no user: it works on the user findUser has just
    // found, so this call must come first.
    if (store->findUser(id)) {
      ++matched;
      for (int f = 0; f < kFingers; ++f) {
        // Emptied for each finger, so a read that leaves it untouched cannot pass on the previous
        // finger's template.
        tmpl.clear();
        if (!fingerRead(f)) continue;
        // Unchanged and empty templates are counted nowhere, so a second run over the same data
        // can report 0 written and still end as a success.
        switch (store->store(f, tmpl.toStdString())) {
        case TemplateStore::Outcome::Written: ++written; break;
        case TemplateStore::Outcome::Refused: ++refused; break;
        case TemplateStore::Outcome::Unchanged:
        case TemplateStore::Outcome::Empty: break;
        }
      }
    }
    widgets::keepPainted();
  };
  QString name, password;
  int privilege = 0;
  bool enabled = true;
  if (tft) {
    QString id;
    // Just the id and the templates are used here, so the other outs need no reset between users
    // as they do in readClock.
    while (oClock->SSR_GETALLUSERINFO(nreloj, id, name, password, privilege, enabled))
      copy(id.toStdString(), [&](int f) { return oClock->SSR_GETUSERTMPSTR(nreloj, id, f, tmpl, length); });
  } else {
    std::int64_t id = 0;
    while (oClock->GETALLUSERINFO(nreloj, id, name, password, privilege, enabled))
      copy(std::to_string(id), [&](int f) { return oClock->GETUSERTMPSTR(nreloj, id, f, tmpl, length); });
  }
  store->close();
  // The walk stops on false both at the end of the list and when the clock no longer answers; this
  // check tells the two apart.
  const bool lost = linkLost();
  // Ended by hand because boxes follow in this same scope, and the guard would otherwise last
  // until they are closed.
  busy.done();

  const QString counts = QStringLiteral("Usuarios leidos: %1   Con personal: %2   Huellas grabadas: %3   "
                                        "Huellas no guardadas: %4")
                             .arg(users)
                             .arg(matched)
                             .arg(written)
                             .arg(refused);
  oMensaje->setText(counts);
  if (read && !lost && refused == 0) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("No se puede Procesar"),
                                QStringLiteral("Proceso Finalizado"));
    return;
  }
  QString why;
  // One cause is named, the earliest in this order. If the link broke and 3 templates were
  // refused, the text speaks of the link and the 3 appears in the counts.
  if (!read)
    why = QStringLiteral("No se pudo leer la lista de Usuarios del Reloj %1.").arg(nreloj);
  else if (lost)
    why = QStringLiteral("Se perdio la conexion con el Reloj %1 antes de terminar.").arg(nreloj);
  else
    why = QStringLiteral("Hay huellas que la tabla no puede guardar completas; se conservan las anteriores.");
  platform::dialogs().information(this, QStringLiteral("Aviso "), why + QLatin1Char('\n') + counts);
}

void Tuserhuella::ftransfiere() {
  const widgets::MethodTrace trace;
  if (!lconectado || !oClock) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Aviso "),
                                QStringLiteral("No se puede Transferir no Hay Equipo Conectado "));
    return;
  }
  // "Ambos " turns on both parts. With no option chosen both are false and the loop below is not
  // entered.
  const bool sendUsers = oUsuarios->isChecked() || oAmbos->isChecked();
  const bool sendTemplates = oHuellas->isChecked() || oAmbos->isChecked();
  std::vector<int> chosen = apersonal->multiSelection();
  // Taken before the fallback to the current row, so it stays false for a person sent that way;
  // the progress bar and STARTIDENTIFY depend on it.
  const bool several = !chosen.empty();
  // Sorting or filtering can put a row at another position than it was loaded in, so the shown
  // position is translated with loadedRow before it is used.
  if (!several && apersonal->currentIndex().isValid())
    chosen.push_back(apersonal->loadedRow(apersonal->currentIndex().row()));

  Busy busy(*this, commands());
  std::optional<TemplateReader> reader;
  // The template table is opened only when templates are to be sent, so sending users alone does
  // not depend on it.
  if (sendTemplates &&
      !widgets::tableStep([&] { reader.emplace(platform::workingFolder()); }, QStringLiteral("hphuella")))
    return;
  const bool tft = oClock->ISTFTMACHINE(nreloj);
  // The clock's user list is read once, for the first person who needs it. heldRead remembers the
  // outcome, so a failed read is not tried again for the next person.
  std::optional<HeldUsers> held;
  bool heldRead = false;
  std::size_t done = 0, refusedPersons = 0, noNumber = 0;
  if (several) {
    oMedidor->setValue(0);
    widgets::keepPainted();
  }
  for (std::size_t i = 0; i < chosen.size() && (sendUsers || sendTemplates); ++i) {
    if (several) {
      oMedidor->setValue(progressPercent(i + 1, chosen.size()));
      widgets::keepPainted();
    }
    const widgets::GridRow& row = apersonal->row(chosen[i]);
    const std::string code = row.value(0).toString().toStdString();
    const auto number = enrolNumber(code);
    if (!number) {
      // A code that is no number would reach another user, or none.
      ++noNumber;
      continue;
    }
    const QString id = q(*number);
    // std::stoll throws on text that is no number or does not fit, so this relies on the check of
    // number above.
    const std::int64_t plain = std::stoll(*number);
    const QString dni = row.value(2).toString();
    // The state sent to the clock is taken from the shown "Est." text. Changing what activeColumn
    // writes there would change who is enabled on the clock.
    const bool active = row.value(5).toString().toUpper() == QLatin1String("OK");
    std::optional<std::array<std::string, kFingers>> templates;
    if (sendTemplates) templates = reader->templates(code);
    const bool anyTemplate =
        templates && std::any_of(templates->begin(), templates->end(), [](const auto& t) { return hasTemplate(t); });
    // With templates alone chosen, a person who has none needs no call to the clock and counts as
    // done.
    if (!sendUsers && !anyTemplate) {
      ++done;
      continue;
    }
    // A user the clock holds keeps the privilege and password it has
    // there; without the clock's list nobody is written, or an
    // administrator could be sent as a plain user.
    if (!held) {
      held.emplace();
      heldRead = held->read(*oClock, nreloj, tft);
    }
    // Without the list, each person who gets this far is counted as refused, and the final message
    // says that nobody was sent.
    if (!heldRead) {
      ++refusedPersons;
      continue;
    }
    const HeldUsers::Held keep = held->forUser(id);
    // No card is set before these writes: the clock keeps the card the
    // person holds there.
    const auto writeUser = [&] {
      return tft ? oClock->SSR_SETUSERINFO(nreloj, id, dni, keep.password, keep.privilege, active)
                 : oClock->SETUSERINFO(nreloj, plain, dni, keep.password, keep.privilege, active);
    };
    const auto enableUser = [&] {
      return tft ? oClock->SSR_ENABLEUSER(nreloj, id, active) : oClock->ENABLEUSER(nreloj, plain, 0, 0, active);
    };
    bool ok = true;
    if (sendUsers) {
      // The call stands left of && so that it runs even after an earlier step failed, while ok,
      // once false, stays false.
      ok = writeUser() && ok;
      ok = enableUser() && ok;
    }
    if (templates) {
      for (int f = 0; f < kFingers; ++f) {
        const std::string& text = (*templates)[static_cast<std::size_t>(f)];
        if (!hasTemplate(text)) continue;
        // The user is written before each template, so with templates alone the clock is still
        // given the user they belong to. With "Ambos " and 2 templates the user is written 3
        // times.
        ok = writeUser() && ok;
        // The delete answers false for a finger the clock has no template
        // for; the write after it tells whether the finger got its own.
        if (tft)
          oClock->SSR_DELUSERTMP(nreloj, id, f);
        else
          oClock->DELUSERTMP(nreloj, plain, f);
        ok = (tft ? oClock->SSR_SETUSERTMPSTR(nreloj, id, f, q(text))
                  : oClock->SETUSERTMPSTR(nreloj, plain, f, q(text))) &&
             ok;
        ok = enableUser() && ok;
      }
    }
    // Counts persons, not calls: one refused step among several puts the person under the refused.
    ++(ok ? done : refusedPersons);
  }
  if (reader) reader->close();
  if (!several) oClock->STARTIDENTIFY();
  // Asked once, after all the writes. A false answer leads to the warning below even when no
  // person was refused.
  const bool refreshed = oClock->REFRESHDATA(nreloj);
  const bool lost = linkLost();
  busy.done();

  const QString counts = QStringLiteral("Personas enviadas: %1   Con rechazo del reloj: %2   Sin numero de reloj: %3")
                             .arg(done)
                             .arg(refusedPersons)
                             .arg(noNumber);
  oMensaje->setText(counts);
  if (refusedPersons == 0 && noNumber == 0 && refreshed) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Aviso "),
                                QStringLiteral("Proceso Finalizado "));
    return;
  }
  // The causes are tried in order and the first that holds is named. Testing held as well
  // separates a list that failed from one that was not needed.
  QString why =
      lost ? QStringLiteral("Se perdio la conexion con el Reloj %1 antes de terminar.").arg(nreloj)
      : held && !heldRead
          ? QStringLiteral("No se pudo leer la lista de Usuarios del Reloj %1; no se envio a nadie.").arg(nreloj)
      : refusedPersons > 0 || noNumber > 0 ? QStringLiteral("El Reloj %1 no recibio todo lo enviado.").arg(nreloj)
                                           : QStringLiteral("El Reloj %1 no actualizo sus datos.").arg(nreloj);
  platform::dialogs().information(this, QStringLiteral("Aviso "), why + QLatin1Char('\n') + counts);
}

// The first two calls need the open link, so DISCONNECT comes last. clock_ and its grid are left
// as they are, so flistado can still list the users after this.
void Tuserhuella::fdesconectar() {
  const widgets::MethodTrace trace;
  if (!lconectado || !oClock) return;
  oClock->ENABLEDEVICE(nreloj, true);
  oClock->STARTIDENTIFY();
  oClock->DISCONNECT();
  oLabel1->hide();
  lconectado = false;
}

void Tuserhuella::fsalir() {
  const widgets::MethodTrace trace;
  endSession(lconectado, oLabel1);
  close();
}

// Works from the current person row and needs no open connection. A sorted or filtered position is
// translated to the loaded row first.
void Tuserhuella::fenrolar() {
  const widgets::MethodTrace trace;
  const QModelIndex current = apersonal->currentIndex();
  if (!current.isValid()) return;
  const widgets::GridRow& row = apersonal->row(apersonal->loadedRow(current.row()));
  const QString code = row.value(0).toString();
  // The enrolment window is given this window's parent where there is one, and this window
  // otherwise.
  QWidget* mainWindow = parentWidget() ? parentWidget() : this;
  // A code that yields no number is passed on as 0, together with its text.
  openEnrolment(mainWindow, checkedSlot(), personNumber(code.toStdString()).value_or(0), code, row.value(2).toString());
}

void Tuserhuella::factivafiltro() {
  const widgets::MethodTrace trace;
  // One box governs both grids, so their filter rows appear and disappear together.
  apersonal->setFilterRowVisible(oFiltro->isChecked());
  oAreloj->setFilterRowVisible(oFiltro->isChecked());
}

// Takes the users from clock_ and not from the grid, so a filter or a sort on screen does not
// alter the list. The fingers column has the same three-character form as in the grid.
void Tuserhuella::flistado() {
  const widgets::MethodTrace trace;
  std::vector<ClockListRow> rows;
  rows.reserve(clock_.size());
  for (const auto& u : clock_) rows.push_back({u.id, u.name, rightAligned(u.fingers, 3)});
  widgets::tableStep([&] { writeClockList(platform::workingFolder(), rows); });
}

std::unique_ptr<widgets::TForm> makeTuserhuella(QWidget* owner) { return std::make_unique<Tuserhuella>(owner); }

} // namespace clocks
