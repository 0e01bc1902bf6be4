/*
 * Shows a clock's date and time beside the computer's and sets the clock on request. fverhora ends
 * any earlier session, connects the chosen slot and starts the timer once a first reading has
 * succeeded; its ticks run fmuestra, which rereads both times through showTimes and gives up
 * through lose when the clock stops answering. fsincroniza connects again with the address and
 * link type that fverhora left in the shell session. Closing goes through done, which stops the
 * timer and disconnects.
 */
#include "clocks/windows/tsincrelojpc.h"

#include "clocks/windows/slotconnection.h"
#include "clocks/windows/tcclock.h"
#include "datastore/datesettings.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "shell/session.h"
#include "widgets/methodtrace.h"
#include "widgets/tedit.h"

#include <QAbstractButton>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace clocks {

namespace {

widgets::TEdit* readOnlyField(QWidget* parent, const char* name) {
  auto* field = new widgets::TEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setReadOnly(true);
  return field;
}

// Pads with a zero on the left, so 7 gives "07" and 12 stays "12".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

TSincRelojPc::TSincRelojPc(QWidget* owner) : widgets::TForm(owner) { CreateForm(); }

TSincRelojPc::~TSincRelojPc() = default;

void TSincRelojPc::CreateForm() {
  const widgets::MethodTrace trace;
  setWindowTitle(QStringLiteral("Sincronizar Reloj a la Pc"));
  auto* layout = new QVBoxLayout(this);

  oTimer = new QTimer(this);
  oTimer->setObjectName(QStringLiteral("oTimer"));
  oTimer->setInterval(platform::timers().interval(1000));
  // Qt does not support exceptions leaving a slot, so the tick does its work inside runGuarded.
  // The method is called by name and must stay invokable under that name.
  connect(oTimer, &QTimer::timeout, this, [this] { platform::runGuarded([this] { call("fmuestra"); }); });

  oEquipos = new QGroupBox(QStringLiteral("Equipos "), this);
  auto* slotRow = new QHBoxLayout(oEquipos);
  for (std::size_t i = 0; i < oSlot.size(); ++i) {
    oSlot[i] = new QRadioButton(QStringLiteral("Reloj %1").arg(i + 1), oEquipos);
    oSlot[i]->setObjectName(QStringLiteral("oReloj%1").arg(i + 1));
    slotRow->addWidget(oSlot[i]);
  }
  layout->addWidget(oEquipos);

  auto* groups = new QHBoxLayout;
  oEquipo = new QGroupBox(QStringLiteral("Equipo"), this);
  auto* clockFields = new QFormLayout(oEquipo);
  oSerie = readOnlyField(oEquipo, "oSerie");
  // Needs the slot buttons, so it has to come after the loop that makes them.
  fset();
  oFechareloj = readOnlyField(oEquipo, "oFechareloj");
  oHorareloj = readOnlyField(oEquipo, "oHorareloj");
  clockFields->addRow(QStringLiteral("Serie :"), oSerie);
  clockFields->addRow(QStringLiteral(" Fecha :"), oFechareloj);
  clockFields->addRow(QStringLiteral("Hora :"), oHorareloj);
  groups->addWidget(oEquipo, 1);

  oComputador = new QGroupBox(QStringLiteral("Computador "), this);
  auto* pcFields = new QFormLayout(oComputador);
  oFechapc = readOnlyField(oComputador, "oFechapc");
  oHorapc = readOnlyField(oComputador, "oHorapc");
  pcFields->addRow(QStringLiteral("Fecha"), oFechapc);
  pcFields->addRow(QStringLiteral("Hora "), oHorapc);
  groups->addWidget(oComputador, 1);
  layout->addLayout(groups);

  oMensaje = new QLabel(this);
  oMensaje->setObjectName(QStringLiteral("oMensaje"));
  oMensaje->setWordWrap(true);
  layout->addWidget(oMensaje);

  auto* buttons = new QHBoxLayout;
  oVer = new QPushButton(QStringLiteral("Ver "), this);
  oSincronizar = new QPushButton(QStringLiteral("Sincronizar"), this);
  oSalir = new QPushButton(QStringLiteral("Salir"), this);
  for (QPushButton* b : {oVer, oSincronizar, oSalir}) {
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  resize(560, 260);

  bind(oVer, "fverhora");
  bind(oSincronizar, "fsincroniza");
  bind(oSalir, "fsalir");
}

// Stores the waits for the next fverhora, which hands them to connectSlot; a connection already
// open is not changed.
void TSincRelojPc::setClockTimeouts(int connectMs, int callMs) {
  connectMs_ = connectMs;
  callMs_ = callMs;
}

void TSincRelojPc::fset() {
  const widgets::MethodTrace trace;
  // The radio buttons share one parent and exclude each other, so checking this one clears the
  // others.
  oSlot[0]->setChecked(true);
}

// Reads the clock first and the computer right after it, so the two times shown lie close
// together. On failure it returns before touching a field, and the last good values stay visible.
// For 5 March 2024 the clock's date reads 05-03-2024 and the computer's 05/03/2024.
bool TSincRelojPc::showTimes() {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!oClock || !oClock->GETDEVICETIME(nreloj, year, month, day, hour, minute, second)) return false;
  oFechareloj->setText(twoDigits(day) + QLatin1Char('-') + twoDigits(month) + QLatin1Char('-') +
                       QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')));
  oHorareloj->setText(twoDigits(hour) + QLatin1Char(':') + twoDigits(minute) + QLatin1Char(':') + twoDigits(second));
  const QDateTime now = platform::clock().now();
  oFechapc->setText(now.date().toString(QStringLiteral("dd/MM/yyyy")));
  oHorapc->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
  return true;
}

// Ends the session but keeps the clock object and the texts in the fields. It can also be called
// before a first connection, when oClock is still null.
void TSincRelojPc::lose() {
  // Stopped before anything is shown: a box waits, and the ticks must not
  // pile one box on another meanwhile.
  oTimer->stop();
  lConectado = false;
  if (oClock) oClock->DISCONNECT();
}

void TSincRelojPc::fverhora() {
  const widgets::MethodTrace trace;
  datastore::setDayMonthYearWithCentury();
  const std::array<QAbstractButton*, kSlotCount> buttons = {oSlot[0], oSlot[1], oSlot[2], oSlot[3], oSlot[4]};
  // Slots count from 1. A result below 1 is raised to 1, so the first slot is used.
  const int slot = std::max(1, checkedSlot(buttons));
  const auto record = readSlot(slot);
  // Returning here leaves an earlier session and its timer running, because nothing has been ended
  // yet.
  if (!record) return;
  nreloj = slot;
  // fsincroniza reconnects from these two values, so they must describe the same slot as nreloj.
  shell::session().LET = record->network();
  shell::session().CIP = record->trimmedAddress();

  // The session of an earlier "Ver " ends first: its ticks must not read a
  // clock the window no longer shows, nor a failed connection leave it
  // looking connected.
  lose();
  // oClock is a QPointer and turns null by itself when the object is deleted.
  if (oClock) delete oClock.data();
  oMensaje->clear();
  SlotFailure failure;
  failure.text = QStringLiteral("No hay Conexion ");
  failure.title = QStringLiteral("Verifique cableado");
  failure.connectMs = connectMs_;
  failure.callMs = callMs_;
  const SlotConnection link = connectSlot(this, slot, *record, failure);
  // Kept even when the connection failed. lConectado is still false then, so the object goes
  // unused until the next "Ver " deletes it.
  oClock = link.clock;
  if (!link.connected) return;
  lConectado = true;
  QString serial;
  // A missing serial number does not end the session; the field is just left empty.
  oSerie->setText(oClock->GETSERIALNUMBER(nreloj, serial) ? serial : QString());
  // The first reading is made before the timer starts, so a clock that connects but gives no time
  // is reported once and no ticks follow.
  if (!showTimes()) {
    lose();
    oMensaje->setText(QStringLiteral("El Reloj %1 no dio su Fecha y Hora").arg(nreloj));
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("No se ha establecido Conexion con el Reloj "));
    return;
  }
  oTimer->setInterval(platform::timers().interval(1000));
  oTimer->start();
}

void TSincRelojPc::fmuestra() {
  const widgets::MethodTrace trace;
  if (!lConectado) {
    // Only a tick already queued when the clock was lost gets here; the
    // person has been told once.
    oTimer->stop();
    return;
  }
  if (showTimes()) return;
  // lose comes before the box because the box runs its own event loop, in which further ticks
  // could fire.
  lose();
  oMensaje->setText(QStringLiteral("Se perdio la Conexion con el Reloj %1").arg(nreloj));
  platform::dialogs().information(this, QStringLiteral("Aviso "),
                                  QStringLiteral("No se ha establecido Conexion con el Reloj "));
}

void TSincRelojPc::fsincroniza() {
  const widgets::MethodTrace trace;
  // Both are tested because after a lost link the flag is false while the clock object may still
  // exist.
  if (!lConectado || !oClock) {
    platform::dialogs().information(this, QStringLiteral("Verifique conexion"),
                                    QStringLiteral("Debe Conectar el reloj Primero "));
    return;
  }
  if (!platform::dialogs().question(this, QStringLiteral("Confirme para aceptar "),
                                    QStringLiteral("Esta seguro de Actualizar los Datos de Fecha y Hora?")))
    return;
  const auto& s = shell::session();
  // A network clock is reached by the stored address and port, a USB one by its slot number.
  const bool connected =
      s.LET ? oClock->CONNECT_NET(QString::fromStdString(s.CIP), kClockPort) : oClock->CONNECT_USB(nreloj);
  if (!connected) {
    // The new connection replaced the old one, so nothing is left to read.
    lose();
    oMensaje->setText(QStringLiteral("Se perdio la Conexion con el Reloj %1").arg(nreloj));
    platform::dialogs().information(this, QStringLiteral("Verifique cableado"), QStringLiteral("No hay Conexion "));
    return;
  }
  // A refusal leaves the connection and the timer as they are, so the ticks go on showing the time
  // the clock holds.
  if (!oClock->SETDEVICETIME(nreloj)) {
    oMensaje->setText(oClock->lastError());
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("El Reloj %1 no acepto la Fecha y Hora de la Pc ").arg(nreloj));
  }
}

// The flag is cleared before close, so fsalidita, reached through done, does not disconnect a
// second time.
void TSincRelojPc::fsalir() {
  const widgets::MethodTrace trace;
  if (lConectado && oClock) oClock->DISCONNECT();
  lConectado = false;
  close();
}

void TSincRelojPc::fsalidita() {
  const widgets::MethodTrace trace;
  oTimer->stop();
  if (lConectado && oClock) oClock->DISCONNECT();
  lConectado = false;
}

// Accepting, rejecting and closing a visible dialog all end in done, which makes it the place to
// stop the timer. The clean-up runs before the base class finishes the dialog.
void TSincRelojPc::done(int result) {
  fsalidita();
  widgets::TForm::done(result);
}

std::unique_ptr<widgets::TForm> makeTSincRelojPc(QWidget* owner) { return std::make_unique<TSincRelojPc>(owner); }

} // namespace clocks
