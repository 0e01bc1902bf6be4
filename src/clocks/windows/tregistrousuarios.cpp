/*
 * Shows the staff in a grid with the current person in a detail panel, and exchanges user and card
 * data with one connected time clock. persons_ and onClock_ run in parallel by load index, and a
 * hidden last element in the grid rows carries that index through sorting and filtering. A
 * connection has to be opened first: it sets nreloj, lconectado and oClock, which saving, sending
 * the list and reading it back depend on. A card seen by the reader lands in the card field;
 * fgrabar() then checks it, writes the user to the clock and stores the card unless another person
 * holds it.
 */
#include "clocks/windows/tregistrousuarios.h"

#include "clocks/cards.h"
#include "clocks/connsettings.h"
#include "clocks/fingerprints.h"
#include "clocks/windows/clocksession.h"
#include "clocks/windows/heldusers.h"
#include "clocks/windows/slotconnection.h"
#include "clocks/windows/tcclock.h"
#include "dbf/table.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/methodtrace.h"
#include "widgets/tablestep.h"
#include "widgets/tedit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace clocks {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Elements of a list row: the ten columns, then the row's place in the
// person list.
constexpr int kColumns = 10;
// Index 10, one past the ten headings. It is the way back from a sorted or filtered row to
// persons_ and onClock_, so a new column must be added before it.
constexpr int kEntry = kColumns;

// While a job walks the list, the list is scrolled to its current row only
// as often as the window is painted: scrolling for every person took most of
// the job.
class FollowWhenPainted {
public:
  // was_ takes the grid's setting in the initializer list, before the body switches scrolling off,
  // so the destructor can put back what the caller had.
  explicit FollowWhenPainted(widgets::ArrayGrid* grid) : grid_(grid), was_(grid->hasAutoScroll()) {
    grid_->setAutoScroll(false);
  }
  // The closing scroll is needed because advance() scrolls only when the bar moves: the current
  // row may have moved on since then.
  ~FollowWhenPainted() {
    grid_->setAutoScroll(was_);
    grid_->scrollTo(grid_->currentIndex());
  }
  FollowWhenPainted(const FollowWhenPainted&) = delete;
  FollowWhenPainted& operator=(const FollowWhenPainted&) = delete;

private:
  widgets::ArrayGrid* grid_;
  bool was_;
};

// Moves the bar, and lets the window be painted only when the bar moved.
void advance(QProgressBar* bar, widgets::ArrayGrid* grid, std::size_t done, std::size_t count) {
  // In a long list several neighbouring rows share one percentage, and their calls end at the
  // comparison below without scrolling or painting.
  const int value = progressPercent(done, count);
  if (value == bar->value()) return;
  bar->setValue(value);
  grid->scrollTo(grid->currentIndex());
  widgets::keepPainted();
}

// Column 7 is the "Est." text that gridRow() fills from activeColumn(). Upper-casing makes "Ok"
// and "OK" count alike.
bool activeRow(const widgets::GridRow& row) { return row.value(7).toString().toUpper() == QLatin1String("OK"); }

} // namespace

// The order matters: fcargardatos() fills aPersonal, selects its first row and checks oReloj[0],
// all of which CreateForm() has to create first.
tRegistrousuarios::tRegistrousuarios(QWidget* owner) : ClockSessionForm(owner) {
  CreateForm();
  fcargardatos();
}

tRegistrousuarios::~tRegistrousuarios() = default;

// Builds the widgets, brings the locks in line with their check boxes, and connects the handlers
// last, so that nothing set up here runs a handler early.
void tRegistrousuarios::CreateForm() {
  const widgets::MethodTrace trace;
  setWindowTitle(QStringLiteral("Registrousuarios"));
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  oHeader1->setObjectName(QStringLiteral("oHeader1"));
  const int hActivar =
      oHeader1->addItem(style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Activar Lector"));
  const int hParar = oHeader1->addItem(style()->standardIcon(QStyle::SP_MediaStop), QStringLiteral("Parar Lector "));
  const int hTransferir = oHeader1->addItem(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Transferir"));
  const int hLeer = oHeader1->addItem(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Leer Reloj"));
  const int hFinalizar =
      oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Finalizar"));
  layout->addWidget(oHeader1);

  auto* top = new QHBoxLayout;
  oEquipo = new QGroupBox(QStringLiteral("Equipo a Utilizar"), this);
  oEquipo->setObjectName(QStringLiteral("oEquipo"));
  // The slots stand from the fifth down to the first.
  makeSlotButtons(oEquipo, oReloj, true);
  top->addWidget(oEquipo);

  auto* state = new QVBoxLayout;
  oLabel1 = makeConnectionLabel();
  state->addWidget(oLabel1);
  oAvance = new QLabel(QStringLiteral("Avance del Proceso "), this);
  oAvance->setObjectName(QStringLiteral("oAvance"));
  state->addWidget(oAvance);
  oMedidor = new QProgressBar(this);
  oMedidor->setObjectName(QStringLiteral("oMedidor"));
  oMedidor->setRange(0, 100);
  oMedidor->setValue(0);
  oAvance->setBuddy(oMedidor);
  state->addWidget(oMedidor);
  top->addLayout(state, 1);
  layout->addLayout(top);

  aPersonal = new widgets::ArrayGrid(this);
  aPersonal->setObjectName(QStringLiteral("aPersonal"));
  aPersonal->setHeadings({QStringLiteral("Cod."), QStringLiteral("Nombre"), QStringLiteral("DNI"),
                          QStringLiteral("Tarjeta"), QStringLiteral("Rfi/Tarj."), QStringLiteral("Emp."),
                          QStringLiteral("Grupo"), QStringLiteral("Est."), QStringLiteral("Cod/Eq."),
                          QStringLiteral("Rfi/Eq.")});
  aPersonal->setSortable(true);
  layout->addWidget(aPersonal, 1);

  auto* bottom = new QHBoxLayout;
  oDetalle = new QGroupBox(this);
  oDetalle->setObjectName(QStringLiteral("oDetalle"));
  auto* form = new QFormLayout(oDetalle);
  oCodigo = new widgets::TEdit(oDetalle);
  oCodigo->setObjectName(QStringLiteral("oCodigo"));
  oCodigo->setReadOnly(true);
  form->addRow(QStringLiteral("Codigo "), oCodigo);
  oDni = new widgets::MaskedEdit(QStringLiteral("99999999"), oDetalle);
  oDni->setObjectName(QStringLiteral("oDni"));
  form->addRow(QStringLiteral("DNI"), oDni);
  oNombre = new widgets::MaskedEdit(QString(50, QLatin1Char('!')), oDetalle);
  oNombre->setObjectName(QStringLiteral("oNombre"));
  form->addRow(QStringLiteral("Nombres"), oNombre);
  oNumero = new widgets::TEdit(oDetalle);
  oNumero->setObjectName(QStringLiteral("oNumero"));
  oNumero->setMaxLength(11); // FOTOCHECK's width
  form->addRow(QStringLiteral("Tarjeta"), oNumero);
  // The mask has kCardDigits places, the same limit that fltarjeta() and fgrabar() quote when they
  // turn a card down.
  oRficard = new widgets::MaskedEdit(QString(static_cast<qsizetype>(kCardDigits), QLatin1Char('9')), oDetalle);
  oRficard->setObjectName(QStringLiteral("oRficard"));
  form->addRow(QStringLiteral("RFIDCARD"), oRficard);
  oActivo = new QCheckBox(QStringLiteral("Activo"), oDetalle);
  oActivo->setObjectName(QStringLiteral("oActivo"));
  form->addRow(oActivo);
  oButton1 = new QPushButton(QStringLiteral("Grabar"), oDetalle);
  oButton1->setObjectName(QStringLiteral("oButton1"));
  form->addRow(oButton1);
  bottom->addWidget(oDetalle, 2);

  auto* options = new QVBoxLayout;
  oEdicion = new QGroupBox(QStringLiteral("Edicion"), this);
  oEdicion->setObjectName(QStringLiteral("oEdicion"));
  auto* edits = new QVBoxLayout(oEdicion);
  const auto checkBox = [&](const char* caption, const char* name) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), oEdicion);
    box->setObjectName(QString::fromLatin1(name));
    edits->addWidget(box);
    return box;
  };
  oEdNombres = checkBox("Nombres", "oEdNombres");
  oEdDni = checkBox("DNI", "oEdDni");
  oEdNumero = checkBox("Numero", "oEdNumero");
  oEdRficard = checkBox("RFIDCARD", "oEdRficard");
  oEdGrabar = checkBox("Grabar", "oEdGrabar");
  options->addWidget(oEdicion);
  oFiltrado = new QCheckBox(QStringLiteral("Filtrado Especial"), this);
  oFiltrado->setObjectName(QStringLiteral("oFiltrado"));
  options->addWidget(oFiltrado);
  options->addStretch(1);
  bottom->addLayout(options, 1);
  layout->addLayout(bottom);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(new QLabel(QStringLiteral("Registrar Tarjetas en Relojes "), oStatusBar1));
  oMensaje = new QLabel(oStatusBar1);
  oMensaje->setObjectName(QStringLiteral("oMensaje"));
  oStatusBar1->addWidget(oMensaje, 1);
  layout->addWidget(oStatusBar1);
  resize(1000, 680);

  // The boxes start as the fields they govern: name, DNI and badge locked,
  // the card open for typing, the button shown.
  oEdRficard->setChecked(true);
  oEdGrabar->setChecked(true);
  // These calls apply the starting state by hand: the handlers are not bound yet, and a box that
  // stays unchecked would send no change anyway.
  fnombre();
  fckdni();
  fcknumero();
  frficard();
  fckgrabare();
  ffiltro();

  // Handlers are named as text, so the compiler does not check them. Renaming one of these methods
  // means changing its string here too.
  bind(oHeader1, hActivar, "fconectare");
  bind(oHeader1, hParar, "fparar");
  bind(oHeader1, hTransferir, "ftransfiere");
  bind(oHeader1, hLeer, "facpturatarjeta");
  bind(oHeader1, hFinalizar, "fsalir");
  bind(oButton1, "fgrabar");
  bind(oEdNombres, "fnombre", On::Change);
  bind(oEdDni, "fchedni", On::Change);
  bind(oEdNumero, "fcknumeros", On::Change);
  // This box has two handlers, and both end in frficard(). Running it twice does no harm, since it
  // just sets the read-only state from the box again.
  bind(oEdRficard, "frficard");
  bind(oEdRficard, "ffrfi", On::Change);
  bind(oEdGrabar, "fckgrabare", On::Change);
  bind(oFiltrado, "ffiltros", On::Change);
  // The signal comes for a row chosen by the user and for one set by selectGridRow(). A move to
  // another column of the same row does not raise it.
  connect(aPersonal->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { platform::runGuarded([this] { call("fmostrar"); }); });
}

// loaded_ is false when the personnel file could not be read or held nobody; the caller then gets
// Rejected without a window having opened.
int tRegistrousuarios::exec() {
  if (!loaded_) return QDialog::Rejected;
  return widgets::TForm::exec();
}

// The clock is disconnected before the form ends. If the session was already closed, lconectado is
// false and fcerrar() sends nothing.
void tRegistrousuarios::done(int result) {
  fcerrar();
  widgets::TForm::done(result);
}

int tRegistrousuarios::checkedSlot() const { return chosenSlot(oReloj); }

// The widgets both list jobs hand to Busy. oActivo is named by itself because its group box,
// oDetalle, is not in the list.
std::vector<QWidget*> tRegistrousuarios::commands() const {
  return {oHeader1, oEquipo, oButton1, oEdicion, oFiltrado, oActivo};
}

// The values follow the order of the headings in CreateForm(), and ftransfiere() reads columns 0,
// 2, 4 and 7 back by number, so a change of order must be made in all three places. `entry` must
// be a valid index of persons_; onClock_ is kept at the same size.
widgets::GridRow tRegistrousuarios::gridRow(std::size_t entry) const {
  const CardPerson& p = persons_[entry];
  const OnClock& c = onClock_[entry];
  return {q(p.code),
          q(p.name),
          q(p.dni),
          q(p.badge),
          q(p.card),
          q(p.company),
          q(p.group),
          q(activeColumn(p.activo)),
          c.number,
          c.card,
          static_cast<int>(entry)};
}

// Rows are loaded in persons_ order, so the loaded row number and the entry are the same number.
void tRegistrousuarios::showRow(std::size_t entry) { aPersonal->setRow(static_cast<int>(entry), gridRow(entry)); }

// Goes from the grid position to the loaded row and from there to the stored entry. If sorting
// puts person 7 on top, current.row() is 0, loadedRow(0) gives 7, and element kEntry of that row
// holds 7.
std::optional<std::size_t> tRegistrousuarios::currentEntry() const {
  const QModelIndex current = aPersonal->currentIndex();
  if (!current.isValid()) return std::nullopt;
  const int loaded = aPersonal->loadedRow(current.row());
  if (loaded < 0) return std::nullopt;
  return static_cast<std::size_t>(aPersonal->row(loaded).value(kEntry).toInt());
}

// The entry is noted before the rows are replaced, because it still names the same person
// afterwards while a grid position may not.
void tRegistrousuarios::reloadRows() {
  const auto shown = currentEntry();
  std::vector<widgets::GridRow> rows;
  rows.reserve(persons_.size());
  for (std::size_t i = 0; i < persons_.size(); ++i) rows.push_back(gridRow(i));
  aPersonal->setRows(std::move(rows));
  if (shown) selectEntry(*shown);
}

// heldRows() gives the loaded row behind each grid position, so the place where the entry is found
// is the row to select. With {4, 0, 2}, entry 0 is at grid row 1. An entry the grid does not hold
// leaves the current row alone.
void tRegistrousuarios::selectEntry(std::size_t entry) {
  const std::vector<int> held = aPersonal->heldRows();
  const auto at = std::find(held.begin(), held.end(), static_cast<int>(entry));
  if (at != held.end()) selectGridRow(static_cast<int>(at - held.begin()));
}

// Takes a position in the grid as it now stands, not an entry. Moving to a different row also
// raises currentRowChanged, which leads to fmostrar().
void tRegistrousuarios::selectGridRow(int gridRow) {
  aPersonal->selectionModel()->setCurrentIndex(aPersonal->model()->index(gridRow, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Passes this window's own flag and label to the base class. fgrabar() and the list jobs ask once,
// after their last call to the clock, and use the answer to word the reason.
bool tRegistrousuarios::linkLost() { return ClockSessionForm::linkLost(lconectado, oLabel1); }

void tRegistrousuarios::fcargardatos() {
  const widgets::MethodTrace trace;
  // Switched on for the rest of the run, as the other windows over the
  // personnel file leave it.
  dbf::setHideDeleted(true);
  loaded_ = false;
  // The load goes into a local list, so a failed read leaves persons_ and the grid as they were,
  // with loaded_ false.
  std::vector<CardPerson> persons;
  if (!widgets::tableStep([&] { persons = loadCardPersons(platform::workingFolder()); }, QStringLiteral("personal")))
    return;
  persons_ = std::move(persons);
  // Gives onClock_ one empty record per person. Code that indexes both vectors with the same entry
  // relies on the sizes being equal.
  onClock_.assign(persons_.size(), {});
  std::vector<widgets::GridRow> rows;
  rows.reserve(persons_.size());
  for (std::size_t i = 0; i < persons_.size(); ++i) rows.push_back(gridRow(i));
  aPersonal->setRows(std::move(rows));
  if (persons_.empty()) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("NO HAY DATOS "),
                                QStringLiteral("No es posible Trabajar "));
    return;
  }
  loaded_ = true;
  selectGridRow(0);
  // Called directly as well, so the detail fields are filled even if row 0 was already current and
  // the selection raised no signal.
  fmostrar();
  oReloj[0]->setChecked(true);
}

// Refills the panel from persons_, not from the grid texts, and so overwrites anything typed but
// not saved. With no current row the fields keep what they show.
void tRegistrousuarios::fmostrar() {
  const widgets::MethodTrace trace;
  const auto entry = currentEntry();
  if (!entry) return;
  const CardPerson& p = persons_[*entry];
  oCodigo->setText(q(p.code));
  oNombre->setText(q(p.name));
  oDni->setText(q(p.dni));
  oNumero->setText(q(p.badge));
  oRficard->setText(q(p.card));
  oActivo->setChecked(activeColumn(p.activo) == "Ok");
}

void tRegistrousuarios::fconectare() {
  const widgets::MethodTrace trace;
  // One session at a time: the earlier clock object ends its session before
  // a new one begins, and its reader no longer reaches the window.
  dropSession(lconectado, oLabel1);
  oMensaje->clear();
  // The slot is read after the old session is dropped. If readSlot() gives no record, the window
  // therefore stays disconnected rather than on the former clock.
  const int slot = checkedSlot();
  const auto record = readSlot(slot);
  if (!record) return;
  FiCONECTAR(slot, q(record->address), record->network());
}

void tRegistrousuarios::FiCONECTAR(int slot, const QString& address, bool network) {
  const widgets::MethodTrace trace;
  const SlotConnection link = connectSession(slot, address, network);
  // Set even when the connection failed, so nreloj alone does not tell that a clock is there;
  // lconectado does.
  nreloj = slot;
  if (!link.connected) {
    oLabel1->hide();
    return;
  }
  lconectado = true;
  // The handler is named before events are asked for, so that a card read right after registration
  // already has somewhere to go. A refused REGEVENT is just reported: the link stays open and
  // lconectado stays true.
  oClock->OnHIDNum = "fltarjeta";
  if (!oClock->REGEVENT(slot, 65535))
    oMensaje->setText(QStringLiteral("El Reloj %1 no aviso que enviara las lecturas de tarjetas").arg(slot));
  oLabel1->setText(q(connectedLabel(slot)));
  oLabel1->show();
}

// Ends the link but leaves oClock set, which is why the commands test lconectado as well as the
// pointer.
void tRegistrousuarios::fparar() {
  const widgets::MethodTrace trace;
  if (!lconectado || !oClock) return;
  oClock->DISCONNECT();
  oLabel1->hide();
  lconectado = false;
}

void tRegistrousuarios::fsalir() {
  const widgets::MethodTrace trace;
  endSession(lconectado, oLabel1);
  close();
}

// Can be called repeatedly: after the first call the flag is false and no second DISCONNECT is
// sent.
void tRegistrousuarios::fcerrar() {
  const widgets::MethodTrace trace;
  if (lconectado && oClock) oClock->DISCONNECT();
  lconectado = false;
}

void tRegistrousuarios::fltarjeta(TCCLOCK* sender, qint64 nCardNumber) {
  const widgets::MethodTrace trace;
  // A reading from a clock object other than the present one is dropped, so an earlier session
  // cannot change the card field.
  if (sender != oClock) return;
  // cardText() gives nothing for a number with more than kCardDigits digits; the field then keeps
  // its former card.
  const auto text = cardText(nCardNumber);
  if (!text) {
    platform::dialogs().message(
        this, platform::MessageKind::Warning, QStringLiteral("Aviso "),
        QStringLiteral("La tarjeta leida (%1) no cabe en el archivo de personal: tiene mas de %2 digitos")
            .arg(nCardNumber)
            .arg(kCardDigits));
    return;
  }
  oRficard->setText(q(*text));
}

// The current entry is passed along as the one to leave out, since a person's own card is no
// duplicate. With no current row, persons_.size() is passed, an index that matches nobody.
std::optional<std::size_t> tRegistrousuarios::fchecktarjeta(const std::string& card) const {
  const widgets::MethodTrace trace;
  const auto entry = currentEntry();
  return cardHolder(persons_, entry ? *entry : persons_.size(), card);
}

// Checks everything that can stop the job first, then writes the clock, then the file, and last
// moves to the next row. A duplicate card does not stop it: the user still goes to the clock, but
// the card is neither sent nor stored.
void tRegistrousuarios::fgrabar() {
  const widgets::MethodTrace trace;
  if (!lconectado || !oClock) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Debe Conectar Equipo"),
                                QStringLiteral("No se puede Registrar "));
    return;
  }
  const auto entry = currentEntry();
  if (!entry) return;
  // The check box and the card are read once, before any message opens. A card seen by the reader
  // while a message is up does not change what is checked, sent and stored here.
  const bool active = oActivo->isChecked();
  const std::string card = oRficard->text().trimmed().toStdString();
  const CardPerson& person = persons_[*entry];
  if (!validCard(card)) {
    platform::dialogs().information(
        this, QStringLiteral("Aviso "),
        QStringLiteral("La tarjeta %1 no es valida: solo digitos, hasta %2").arg(q(card)).arg(kCardDigits));
    return;
  }
  const auto number = enrolNumber(person.code);
  if (!number) {
    // A code that is no number would reach another user of the clock, or
    // none.
    platform::dialogs().information(
        this, QStringLiteral("Aviso "),
        QStringLiteral("El codigo %1 no es un numero de usuario de reloj; no se envio ni se grabo nada")
            .arg(q(person.code)));
    return;
  }
  const auto holder = fchecktarjeta(card);
  if (holder) {
    const CardPerson& other = persons_[*holder];
    oMensaje->setText(QStringLiteral("La tarjeta %1 es de %2 %3").arg(q(card), q(other.code), q(other.name)));
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Solo se registran Datos "),
                                QStringLiteral("Tarjeta Duplicada "));
  }

  // The record is had before the clock hears of the person, so that a
  // personnel file held at another station stops everything at once.
  std::optional<CardStore> store;
  if (!widgets::tableStep([&] { store.emplace(platform::workingFolder()); }, QStringLiteral("personal"))) return;
  // find() also places the store on the person's record, which grabardatos() later writes to.
  // Closing the store on the way out lets go of the file before the message waits for the user.
  if (!store->find(person)) {
    store->close();
    platform::dialogs().information(
        this, QStringLiteral("Aviso "),
        QStringLiteral("El codigo %1 ya no esta en el archivo de personal; no se envio ni se grabo nada")
            .arg(q(person.code)));
    return;
  }

  const bool tft = oClock->ISTFTMACHINE(nreloj);
  const QString id = q(*number);
  // enrolNumber() has already accepted the code, so stoll() gets digits. ENABLEUSER takes this
  // plain number on both kinds of clock.
  const std::int64_t plain = std::stoll(*number);
  // The DNI goes into the argument where the reading calls return the user's name. It comes from
  // the field, so a DNI edited on screen is sent, although grabardatos() stores nothing but the
  // card.
  const QString dni = oDni->text();
  // False for a card of another person and for an empty one. The user is then written without
  // SETSTRCARDNUMBER being called.
  const bool sendCard = !holder && !card.empty();
  // A user the clock holds keeps the privilege and password it has there;
  // without the clock's list the user is not written, or an administrator
  // could go back as a plain user.
  HeldUsers users;
  const bool listed = users.read(*oClock, nreloj, tft);
  const HeldUsers::Held keep = users.forUser(id);
  // The starting values decide what counts as failure: a card that was not to be sent is no
  // failure, while a user not written because the list could not be read is one.
  bool cardSet = true;
  bool written = false, enabled = false;
  if (listed) {
    // The card is set before the user is written, because the clock takes it up with the
    // SETUSERINFO call that follows.
    if (sendCard) cardSet = oClock->SETSTRCARDNUMBER(q(card));
    if (tft) {
      written = oClock->SSR_SETUSERINFO(nreloj, id, dni, keep.password, keep.privilege, active);
      enabled = oClock->SSR_ENABLEUSER(nreloj, id, active);
      // The call stands to the left of && so that it is made even when SSR_ENABLEUSER failed. Both
      // have to succeed for `enabled` to be true.
      enabled = oClock->ENABLEUSER(nreloj, plain, 0, 0, active) && enabled;
    } else {
      written = oClock->SETUSERINFO(nreloj, plain, dni, keep.password, keep.privilege, active);
      enabled = oClock->ENABLEUSER(nreloj, plain, 0, 0, active);
    }
  }

  // The personnel file keeps the card whatever the clock did: it is what
  // "Transferir" sends again. A duplicate stays with the person who had it.
  if (!holder) grabardatos(*store, *entry, card);
  store->close();
  OnClock& known = onClock_[*entry];
  // The clock columns change only for what the clock accepted. After a refusal they keep what was
  // last learnt of this person.
  if (written) known.number = id;
  if (sendCard && cardSet && written) known.card = q(card);
  showRow(*entry);

  const bool lost = linkLost();
  if (!cardSet || !written || !enabled) {
    // sendCard implies that there was no holder, so grabardatos() has run and the first text may
    // say that the card was stored in the file.
    const QString what = sendCard ? QStringLiteral("la tarjeta %1 quedo grabada en el archivo de personal, pero el "
                                                   "Reloj %2 no la recibio")
                                        .arg(q(card))
                                        .arg(nreloj)
                                  : QStringLiteral("el Reloj %1 no recibio los datos del usuario").arg(nreloj);
    // A lost link is named first, since it may also be why the list could not be read.
    const QString why = lost      ? QStringLiteral("; se perdio la conexion")
                        : !listed ? QStringLiteral("; no se pudo leer la lista de Usuarios del Reloj")
                                  : QString();
    oMensaje->setText(QStringLiteral("Codigo %1: %2%3").arg(q(person.code), what, why));
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("Codigo %1: %2%3").arg(q(person.code), what, why));
  } else if (!holder) {
    // For a duplicate this is skipped, so the status bar goes on naming the person who holds the
    // card.
    oMensaje->setText(QStringLiteral("Codigo %1 grabado en el Reloj %2").arg(q(person.code)).arg(nreloj));
  }

  // Moves by grid position, following the sort order on screen. On the last row nothing is
  // selected and no signal comes, so fmostrar() is called directly to show the stored values
  // again.
  const int next = aPersonal->currentIndex().row() + 1;
  if (next < aPersonal->heldRowCount()) selectGridRow(next);
  fmostrar();
}

void tRegistrousuarios::grabardatos(CardStore& store, std::size_t entry, const std::string& card) {
  const widgets::MethodTrace trace;
  // The file is written first: if storeCard() throws, the list still shows the card the file had.
  store.storeCard(card);
  persons_[entry].card = card;
}

// Makes the connection check for fleeusuariorfi(), which uses oClock without testing it.
void tRegistrousuarios::facpturatarjeta() {
  const widgets::MethodTrace trace;
  if (!lconectado || !oClock) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Debe Conectar Equipo"),
                                QStringLiteral("No se puede Registrar "));
    return;
  }
  fleeusuariorfi();
}

// Fills onClock_ in one of two ways: a TFT clock hands over its whole user list, which is matched
// to persons by number, while another clock is asked about the grid's rows one at a time. Both
// redraw the grid once, at the end.
void tRegistrousuarios::fleeusuariorfi() {
  const widgets::MethodTrace trace;
  Busy busy(*this, commands());
  const FollowWhenPainted follow(aPersonal);
  oMedidor->setValue(0);
  widgets::keepPainted();
  const bool tft = oClock->ISTFTMACHINE(nreloj);
  std::size_t read = 0, absent = 0;
  bool listed = true;
  QString name, password;
  int privilege = 0;
  bool enabled = true;
  // CARDNUMBER gives the card of the user read last, so this must run before the next user is
  // fetched. "0" means no card and becomes an empty text, as does a number too long for
  // cardText().
  const auto cardOf = [&] {
    const auto text = cardText(oClock->CARDNUMBER(0));
    return text && *text != "0" ? q(*text) : QString();
  };
  if (tft) {
    // The users come in one transfer and each tells its card from it; a
    // user reaches the row whose code has its number.
    listed = oClock->READALLUSERID(nreloj);
    // If the list cannot be read, the results of an earlier reading stay in onClock_ and in the
    // grid, and both counts remain 0.
    if (listed) {
      // A multimap, because the codes of several persons may give the same number; the clock's
      // user is then shown for all of them. Codes without a number are left out and end up counted
      // as absent.
      std::multimap<long long, std::size_t> byNumber;
      for (std::size_t i = 0; i < persons_.size(); ++i) {
        onClock_[i] = {};
        if (const auto n = personNumber(persons_[i].code)) byNumber.emplace(*n, i);
      }
      // Marks persons rather than counting matches, so a user number that comes twice counts once.
      // With 5 persons and 3 marked, read is 3 and absent is 2.
      std::vector<bool> seen(persons_.size(), false);
      QString id;
      std::size_t walked = 0;
      while (oClock->SSR_GETALLUSERINFO(nreloj, id, name, password, privilege, enabled)) {
        ++walked;
        const QString card = cardOf();
        if (const auto n = personNumber(id.toStdString())) {
          const auto [from, to] = byNumber.equal_range(*n);
          for (auto it = from; it != to; ++it) {
            onClock_[it->second] = {QString::number(*n), card};
            seen[it->second] = true;
          }
        }
        advance(oMedidor, aPersonal, walked, persons_.size());
      }
      read = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true));
      absent = persons_.size() - read;
      reloadRows();
    }
  } else {
    // Only rows the grid holds are asked about; the others keep their earlier result. The loop
    // changes onClock_ and not the rows, so grid position k goes on matching held[k].
    const std::vector<int> held = aPersonal->heldRows();
    for (std::size_t k = 0; k < held.size(); ++k) {
      advance(oMedidor, aPersonal, k + 1, held.size());
      selectGridRow(static_cast<int>(k));
      const auto entry = static_cast<std::size_t>(aPersonal->row(held[k]).value(kEntry).toInt());
      const auto number = enrolNumber(persons_[entry].code);
      if (!number) {
        ++absent;
        continue;
      }
      if (oClock->GETUSERINFO(nreloj, std::stoll(*number), name, password, privilege, enabled)) {
        onClock_[entry] = {q(*number), cardOf()};
        ++read;
      } else {
        // Not on this clock, as far as a working link tells.
        if (oClock->connected()) onClock_[entry] = {};
        ++absent;
      }
    }
    reloadRows();
  }
  oMedidor->setValue(100);
  const bool lost = linkLost();
  // Ends the busy state before the message below, which waits for the user.
  busy.done();
  const QString counts = QStringLiteral("Reloj %1: con usuario %2   sin usuario %3").arg(nreloj).arg(read).arg(absent);
  oMensaje->setText(counts);
  if (!listed || lost) {
    const QString why = lost ? QStringLiteral("Se perdio la conexion con el Reloj %1 antes de terminar.").arg(nreloj)
                             : QStringLiteral("No se pudo leer la lista de Usuarios del Reloj %1.").arg(nreloj);
    platform::dialogs().information(this, QStringLiteral("Aviso "), why + QLatin1Char('\n') + counts);
  }
}

// Sends the rows the grid holds, with the values shown in them. Text typed in the detail panel is
// not included until fgrabar() has stored it, and of that panel it stores just the card.
void tRegistrousuarios::ftransfiere() {
  const widgets::MethodTrace trace;
  if (!lconectado || !oClock) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Dispositivo Desconectado "),
                                QStringLiteral("No se puede Transferir "));
    return;
  }
  Busy busy(*this, commands());
  const FollowWhenPainted follow(aPersonal);
  oMedidor->setValue(0);
  widgets::keepPainted();
  const bool tft = oClock->ISTFTMACHINE(nreloj);
  // Each user the clock holds goes back with its own privilege and
  // password; without the clock's list nobody is written.
  HeldUsers users;
  const bool listed = users.read(*oClock, nreloj, tft);
  const std::vector<int> held = aPersonal->heldRows();
  std::size_t done = 0, refused = 0, noNumber = 0;
  for (std::size_t k = 0; k < held.size(); ++k) {
    advance(oMedidor, aPersonal, k + 1, held.size());
    selectGridRow(static_cast<int>(k));
    const widgets::GridRow& row = aPersonal->row(held[k]);
    const auto number = enrolNumber(row.value(0).toString().toStdString());
    if (!number) {
      ++noNumber;
      continue;
    }
    // Without the list, persons with a number count as refused and the loop runs on to complete
    // the totals. Of 10 rows with 2 lacking a number, it ends with 0 sent, 8 refused and 2 without
    // number.
    if (!listed) {
      ++refused;
      continue;
    }
    const HeldUsers::Held keep = users.forUser(q(*number));
    const bool active = activeRow(row);
    const QString card = row.value(4).toString();
    const QString dni = row.value(2).toString();
    bool ok = true;
    // Low and empty cards are not sent; the clock then keeps what it holds
    // for the person, never the card sent for the person before.
    if (transfersCard(card.toStdString())) ok = oClock->SETSTRCARDNUMBER(card);
    // The user call stands before `&& ok`, so the user is written even if the clock refused the
    // card. Such a person still counts as refused.
    ok = (tft ? oClock->SSR_SETUSERINFO(nreloj, q(*number), dni, keep.password, keep.privilege, active)
              : oClock->SETUSERINFO(nreloj, std::stoll(*number), dni, keep.password, keep.privilege, active)) &&
         ok;
    ++(ok ? done : refused);
  }
  const bool lost = linkLost();
  busy.done();
  const QString counts = QStringLiteral("Personas enviadas: %1   Con rechazo del reloj: %2   Sin numero de reloj: %3")
                             .arg(done)
                             .arg(refused)
                             .arg(noNumber);
  oMensaje->setText(counts);
  if (refused == 0 && noNumber == 0 && !lost) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Aviso "),
                                QStringLiteral("Proceso Finalizado "));
    return;
  }
  const QString why =
      lost      ? QStringLiteral("Se perdio la conexion con el Reloj %1 antes de terminar.").arg(nreloj)
      : !listed ? QStringLiteral("No se pudo leer la lista de Usuarios del Reloj %1; no se envio a nadie.").arg(nreloj)
                : QStringLiteral("El Reloj %1 no recibio todo lo enviado.").arg(nreloj);
  platform::dialogs().information(this, QStringLiteral("Aviso "), why + QLatin1Char('\n') + counts);
}

// Shows or hides the grid's filter row. Both list jobs work through heldRows(), so what the grid
// holds also decides whom they cover.
void tRegistrousuarios::ffiltro() {
  const widgets::MethodTrace trace;
  aPersonal->setFilterRowVisible(oFiltrado->isChecked());
}

void tRegistrousuarios::ffiltros() {
  const widgets::MethodTrace trace;
  ffiltro();
}

// The field can be typed in only while its box is checked. The same rule serves the badge, card
// and name fields below.
void tRegistrousuarios::fckdni() {
  const widgets::MethodTrace trace;
  oDni->setReadOnly(!oEdDni->isChecked());
}

void tRegistrousuarios::fcknumero() {
  const widgets::MethodTrace trace;
  oNumero->setReadOnly(!oEdNumero->isChecked());
}

void tRegistrousuarios::frficard() {
  const widgets::MethodTrace trace;
  oRficard->setReadOnly(!oEdRficard->isChecked());
}

// Hides the button instead of disabling it; the stored values and the detail fields are not
// touched.
void tRegistrousuarios::fckgrabare() {
  const widgets::MethodTrace trace;
  oButton1->setVisible(oEdGrabar->isChecked());
}

void tRegistrousuarios::fnombre() {
  const widgets::MethodTrace trace;
  oNombre->setReadOnly(!oEdNombres->isChecked());
}

void tRegistrousuarios::fchedni() {
  const widgets::MethodTrace trace;
  fckdni();
}

void tRegistrousuarios::fcknumeros() {
  const widgets::MethodTrace trace;
  fcknumero();
}

void tRegistrousuarios::ffrfi() {
  const widgets::MethodTrace trace;
  frficard();
}

// The constructor has already loaded the list by the time this returns. A form comes back even if
// that failed, and its exec() then answers Rejected.
std::unique_ptr<widgets::TForm> maketRegistrousuarios(QWidget* owner) {
  return std::make_unique<tRegistrousuarios>(owner);
}

} // namespace clocks
