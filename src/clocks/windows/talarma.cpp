/*
 * Rings a clock by having it play one voice message again and again from a timer. factiva connects
 * to the chosen slot, starts the timer and plays once; each tick runs ftimbre, which counts, plays
 * again and ends a one-minute run through fdesactiva. play is the step they share, and it also
 * stops the bell when the link is gone. lconectado tells the stopping methods whether there is a
 * connection to drop.
 */
#include "clocks/windows/talarma.h"

#include "clocks/windows/slotconnection.h"
#include "clocks/windows/tcclock.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "widgets/headerbar.h"
#include "widgets/methodtrace.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace clocks {

namespace {

constexpr int kVoice = 13;
// Ten of these intervals make 60000 ms, the minute that kMinuteTicks counts, so the two constants
// have to change together.
constexpr int kEveryMs = 6000;
// Plays after the first one that make up a minute.
constexpr int kMinuteTicks = 10;

} // namespace

TAlarma::TAlarma(QWidget* owner) : widgets::TForm(owner) {
  finicia();
  CreateForm();
}

TAlarma::~TAlarma() = default;

void TAlarma::CreateForm() {
  const widgets::MethodTrace trace;
  setWindowTitle(QStringLiteral("Alarma "));
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  oHeader1->setObjectName(QStringLiteral("oHeader1"));
  const int hActivar = oHeader1->addItem(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Activar"));
  const int hDesactivar = oHeader1->addItem(style()->standardIcon(QStyle::SP_MediaStop), QStringLiteral("Desactivar"));
  const int hSalir = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  layout->addWidget(oHeader1);

  oTimer1 = new QTimer(this);
  oTimer1->setObjectName(QStringLiteral("oTimer1"));
  oTimer1->setInterval(platform::timers().interval(kEveryMs));
  connect(oTimer1, &QTimer::timeout, this, [this] { platform::runGuarded([this] { call("ftimbre"); }); });

  auto* body = new QHBoxLayout;
  auto* choices = new QVBoxLayout;
  oEquipos = new QGroupBox(QStringLiteral("Equipos"), this);
  oEquipos->setObjectName(QStringLiteral("oEquipos"));
  auto* slotRow = new QHBoxLayout(oEquipos);
  for (std::size_t i = 0; i < oSlot.size(); ++i) {
    oSlot[i] = new QRadioButton(QStringLiteral("Reloj %1").arg(i + 1), oEquipos);
    oSlot[i]->setObjectName(QStringLiteral("oReloj%1").arg(i + 1));
    slotRow->addWidget(oSlot[i]);
  }
  oSlot[0]->setChecked(true);
  choices->addWidget(oEquipos);

  // Radio buttons exclude each other within one parent, so a second group box keeps the duration a
  // separate choice from the slot.
  oGroupBox1 = new QGroupBox(QStringLiteral("GroupBox1"), this);
  oGroupBox1->setObjectName(QStringLiteral("oGroupBox1"));
  auto* durationRow = new QHBoxLayout(oGroupBox1);
  oRadio1 = new QRadioButton(QStringLiteral("Permanente"), oGroupBox1);
  oRadio1->setObjectName(QStringLiteral("oRadio1"));
  oRadio3 = new QRadioButton(QStringLiteral("1 Minuto"), oGroupBox1);
  oRadio3->setObjectName(QStringLiteral("oRadio3"));
  oRadio3->setChecked(true);
  durationRow->addWidget(oRadio1);
  durationRow->addWidget(oRadio3);
  choices->addWidget(oGroupBox1);
  body->addLayout(choices, 1);

  oTimbre = new QLabel(this);
  oTimbre->setObjectName(QStringLiteral("oTimbre"));
  oTimbre->setPixmap(QPixmap(QStringLiteral(":/velmora/timbre.png")));
  oTimbre->setAlignment(Qt::AlignCenter);
  oTimbre->setMinimumSize(100, 100);
  // Hidden until factiva has connected, so that the picture stands for a bell that is ringing.
  oTimbre->hide();
  body->addWidget(oTimbre);
  layout->addLayout(body, 1);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setObjectName(QStringLiteral("oStatusBar1"));
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(new QLabel(QStringLiteral("Activar Timbre del Reloj"), oStatusBar1));
  oMensaje = new QLabel(oStatusBar1);
  oMensaje->setObjectName(QStringLiteral("oMensaje"));
  oStatusBar1->addWidget(oMensaje, 1);
  layout->addWidget(oStatusBar1);
  fversion();
  resize(560, 260);

  bind(oHeader1, hActivar, "factiva");
  bind(oHeader1, hDesactivar, "fdesactiva");
  bind(oHeader1, hSalir, "fsalir");
}

void TAlarma::finicia() {
  const widgets::MethodTrace trace;
  oClock = new TCCLOCK(this);
  oClock->Create();
}

void TAlarma::fversion() { const widgets::MethodTrace trace; }

void TAlarma::setClockTimeouts(int connectMs, int callMs) {
  connectMs_ = connectMs;
  callMs_ = callMs;
  if (oClock) oClock->setTimeouts(connectMs, callMs);
}

// A false from the clock has two meanings, told apart by connected(). With the link up it is one
// missed play and the timer goes on to the next; with the link down the bell stops.
void TAlarma::play() {
  if (!oClock || oClock->PLAYVOICEBYINDEX(kVoice)) return;
  if (oClock->connected()) {
    oMensaje->setText(QStringLiteral("El Reloj %1 no toco el mensaje: %2").arg(nReloj).arg(oClock->lastError()));
    return;
  }
  // Nothing more can sound, so the bell must not go on looking active.
  oTimer1->stop();
  oTimbre->hide();
  oMensaje->setText(QStringLiteral("Se perdio la Conexion con el Reloj %1").arg(nReloj));
}

void TAlarma::factiva() {
  const widgets::MethodTrace trace;
  const int slot = chosenSlot(oSlot);
  const auto record = readSlot(slot);
  // Nothing has been changed up to here, so a bell that is already ringing goes on when the record
  // cannot be read.
  if (!record) return;
  nReloj = slot;
  oMensaje->clear();
  if (!oClock || !connectSlot(*oClock, this, slot, *record)) {
    // A new connection drops the one before it, so a bell that was ringing
    // has stopped too.
    oTimer1->stop();
    oTimbre->hide();
    return;
  }
  oTimer1->setInterval(platform::timers().interval(kEveryMs));
  // The timer starts before the first play because play stops it on a lost link. Started
  // afterwards, it would go on ticking with no clock to ring.
  oTimer1->start();
  lconectado = true;
  oTimbre->show();
  nVeces = 1;
  play();
}

void TAlarma::ftimbre() {
  const widgets::MethodTrace trace;
  ++nVeces;
  play();
  // factiva counted the first play as 1, so the tenth tick brings the count to 11 and ends the
  // bell after 11 plays in 60 seconds. The choice is read at each tick: changing from "Permanente"
  // to "1 Minuto" later than that stops it at the next one.
  if (nVeces > kMinuteTicks && oRadio3->isChecked()) fdesactiva();
}

void TAlarma::fdesactiva() {
  const widgets::MethodTrace trace;
  if (!lconectado) return;
  if (oClock) oClock->DISCONNECT();
  oTimer1->stop();
  oTimbre->hide();
}

void TAlarma::fsalir() {
  const widgets::MethodTrace trace;
  fcerrar();
  close();
}

void TAlarma::fcerrar() {
  const widgets::MethodTrace trace;
  if (!lconectado) return;
  if (oClock) oClock->DISCONNECT();
  oTimer1->stop();
  // Both fsalir and done come through here; with the flag cleared, a second call returns at once.
  lconectado = false;
}

// Drops the connection before the base class ends the dialog, also when it ends without fsalir.
void TAlarma::done(int result) {
  fcerrar();
  widgets::TForm::done(result);
}

std::unique_ptr<widgets::TForm> makeTAlarma(QWidget* owner) { return std::make_unique<TAlarma>(owner); }

} // namespace clocks
