/*
 * Builds the connection settings window and runs its actions on the clock slot chosen there. The
 * connection test and the supervisor clearing take the same path: slot() gives the number,
 * showSlot() brings the stored record into the controls and into the session's LET and CIP,
 * connectSlot() opens the clock, and the action disconnects before it reports. Saving runs the
 * other way, from the controls into the slot's record, and changes LET and CIP only once the
 * record is written.
 */
#include "clocks/windows/tcongeneral.h"

#include "clocks/windows/slotconnection.h"
#include "clocks/windows/tcclock.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "shell/session.h"
#include "widgets/headerbar.h"
#include "widgets/tablestep.h"
#include "widgets/tedit.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace clocks {

namespace {

QString version() { return QString::fromStdString(shell::session().CVERSION); }

// This window reports a clock that does not answer as a warning, over the
// network and over USB alike.
SlotFailure unanswered() {
  SlotFailure f;
  f.kind = platform::MessageKind::Warning;
  return f;
}

// The parent matters beyond ownership: Qt makes radio buttons exclusive among those with the same
// parent, so each group box keeps its own single choice.
QRadioButton* radio(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QRadioButton(text, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

} // namespace

TConGeneral::TConGeneral(QWidget* owner) : widgets::TForm(owner) { CreateForm(); }

void TConGeneral::CreateForm() {
  const widgets::MethodTrace trace;
  // The constructor already calls this method, and it can also be invoked by name; a second run
  // would build all the controls again.
  if (oHeader) return;
  setWindowTitle(QStringLiteral("Configuracion General"));
  auto* layout = new QVBoxLayout(this);

  oHeader = new widgets::HeaderBar(this);
  // Handlers are bound by name, so renaming one of these methods means changing its string here as
  // well.
  bind(oHeader, oHeader->addItem(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Leer")),
       "fextraer");
  bind(oHeader, oHeader->addItem(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Grabar")),
       "fguardar");
  bind(oHeader, oHeader->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir")),
       "fsalir");
  layout->addWidget(oHeader);

  auto* body = new QGridLayout;

  oGroupBox2 = new QGroupBox(QStringLiteral("Equipo"), this);
  oGroupBox2->setObjectName(QStringLiteral("oGroupBox2"));
  auto* slotColumn = new QVBoxLayout(oGroupBox2);
  oReloj1 = radio(QStringLiteral("Reloj 1"), "oReloj1", oGroupBox2);
  oReloj2 = radio(QStringLiteral("Reloj 2"), "oReloj2", oGroupBox2);
  oReloj3 = radio(QStringLiteral("Reloj 3"), "oReloj3", oGroupBox2);
  oReloj4 = radio(QStringLiteral("Reloj 4"), "oReloj4", oGroupBox2);
  oReloj5 = radio(QStringLiteral("Reloj 5"), "oReloj5", oGroupBox2);
  for (auto* b : {oReloj1, oReloj2, oReloj3, oReloj4, oReloj5}) slotColumn->addWidget(b);
  body->addWidget(oGroupBox2, 0, 0, 2, 1);

  oGroupBox3 = new QGroupBox(QStringLiteral("Uso de Equipo"), this);
  oGroupBox3->setObjectName(QStringLiteral("oGroupBox3"));
  auto* use = new QVBoxLayout(oGroupBox3);
  oAsistencia = radio(QStringLiteral("Asistencia"), "oAsistencia", oGroupBox3);
  oMarcacion = radio(QStringLiteral("Marcacion"), "oMarcacion", oGroupBox3);
  use->addWidget(oAsistencia);
  use->addWidget(oMarcacion);
  body->addWidget(oGroupBox3, 0, 1);
  fcargarpantalla(); // the creation of the "Uso de Equipo" group

  oGroupBox1 = new QGroupBox(QStringLiteral("Conexion"), this);
  oGroupBox1->setObjectName(QStringLiteral("oGroupBox1"));
  auto* link = new QGridLayout(oGroupBox1);
  oSay1 = new QLabel(QStringLiteral("IP"), oGroupBox1);
  oIp = new widgets::TEdit(oGroupBox1);
  oIp->setObjectName(QStringLiteral("oIp"));
  // Room for the longest dotted IPv4 address: four groups of three digits and three dots, 4 * 3 +
  // 3 = 15.
  oIp->setMaxLength(15);
  oSay1->setBuddy(oIp);
  oUsb = radio(QStringLiteral("USB"), "oUsb", oGroupBox1);
  oeternet = radio(QStringLiteral("ETHERNET"), "oeternet", oGroupBox1);
  link->addWidget(oSay1, 0, 0);
  link->addWidget(oIp, 0, 1, 1, 2);
  link->addWidget(oUsb, 1, 1);
  link->addWidget(oeternet, 1, 2);
  body->addWidget(oGroupBox1, 1, 1);
  fcargarlapant(); // the creation of the "Conexion" group

  auto* buttons = new QHBoxLayout;
  oButton1 = new QPushButton(QStringLiteral("Probar "), this);
  oButton1->setObjectName(QStringLiteral("oButton1"));
  oButton2 = new QPushButton(QStringLiteral("Borrar Supervisor"), this);
  oButton2->setObjectName(QStringLiteral("oButton2"));
  // Neither button is the default one: Enter in the address field moves on.
  oButton1->setAutoDefault(false);
  oButton2->setAutoDefault(false);
  buttons->addWidget(oButton1);
  buttons->addWidget(oButton2);
  buttons->addStretch(1);
  body->addLayout(buttons, 2, 0, 1, 2);

  oequipo = new QGroupBox(QStringLiteral("Equipo"), this);
  oequipo->setObjectName(QStringLiteral("oequipo"));
  auto* device = new QHBoxLayout(oequipo);
  auto* serialLabel = new QLabel(QStringLiteral("Serial "), oequipo);
  device->addWidget(serialLabel);
  oSerial = new widgets::TEdit(oequipo);
  serialLabel->setBuddy(oSerial);
  oSerial->setObjectName(QStringLiteral("oSerial"));
  oSerial->setReadOnly(true);
  device->addWidget(oSerial, 1);
  body->addWidget(oequipo, 3, 0, 1, 2);
  oequipo->hide();
  layout->addLayout(body);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->addWidget(new QLabel(QStringLiteral("Configurar el Reloj a Trabajar con el Sistema "), oStatusBar), 1);
  layout->addWidget(oStatusBar);

  bind(oButton1, "fprobar");
  // Bound to the double click, unlike the test button, so that one stray click does not take
  // rights away on the clock.
  bind(oButton2, "borraadmin", On::DoubleClick);

  // Room for the serial group, which a read shows later.
  oequipo->show();
  // A layout leaves hidden widgets out of its size hint, hence the group is shown while measuring.
  // The larger value wins in each direction: a hint of 400 by 300 gives 460 by 300, and the 0
  // leaves the height to the layout.
  const QSize size = sizeHint().expandedTo(QSize(460, 0));
  oequipo->hide();
  setFixedSize(size);
}

int TConGeneral::slot() const {
  // The order of the list is the slot numbering, counted from 1, and 0 stands for no checked
  // button.
  const int n = checkedSlot({oReloj1, oReloj2, oReloj3, oReloj4, oReloj5});
  return n == 0 ? 1 : n;
}

// When the slot cannot be read, the record, the controls and the session all stay as they were. On
// success LET and CIP change at once, before any connection is tried, so they keep the new values
// even if the clock then does not answer.
bool TConGeneral::showSlot(int n, SlotRecord* record) {
  const auto read = readSlot(n);
  if (!read) return false;
  *record = *read;
  shell::Session& s = shell::session();
  s.LET = record->network();
  s.CIP = record->trimmedAddress();
  if (s.LET)
    oeternet->setChecked(true);
  else
    oUsb->setChecked(true);
  // The field gets the address as stored, while CIP above takes the trimmed form.
  oIp->setText(QString::fromStdString(record->address));
  if (record->control)
    oMarcacion->setChecked(true);
  else
    oAsistencia->setChecked(true);
  return true;
}

// Tests the stored record and not what is typed: showSlot() overwrites the controls first, so
// edits that were not saved with fguardar() are replaced.
void TConGeneral::fprobar() {
  const widgets::MethodTrace trace;
  const int n = slot();
  SlotRecord record;
  if (!showSlot(n, &record)) return;
  const SlotConnection c = connectSlot(this, n, record, unanswered());
  if (!c.connected) return;
  QString serial;
  c.clock->GETSERIALNUMBER(n, serial);
  oSerial->setText(serial);
  // The session ends before the message appears, so the clock is not held while the user reads it.
  c.clock->DISCONNECT();
  platform::dialogs().information(this, version(), QStringLiteral("Conexion Satisfactoria"));
  oequipo->show();
}

void TConGeneral::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void TConGeneral::fguardar() {
  const widgets::MethodTrace trace;
  const int n = slot();
  const bool network = oeternet->isChecked();
  const QString address = oIp->text();
  bool written = false;
  // Two different failures are kept apart: tableStep() gives false when the step on the table did
  // not go through, whereas written stays false when the table was reached but holds no record for
  // this slot. Both leave before the session is touched.
  if (!widgets::tableStep(
          [&] {
            written =
                writeSlotRecord(platform::workingFolder(), n, network, address.toStdString(), oMarcacion->isChecked());
          },
          QString::fromLatin1(kSettingsFile)))
    return;
  if (!written) {
    // The table is shipped with one record per slot and never grows.
    platform::dialogs().information(
        this, QStringLiteral("Aviso "),
        QStringLiteral("No se grabo: %1 no tiene el registro del Reloj %2").arg(QLatin1String(kSettingsFile)).arg(n));
    return;
  }
  shell::Session& s = shell::session();
  s.LET = network;
  // A temporary record is built only to borrow trimmedAddress(), so that CIP has the same form
  // here as after showSlot().
  s.CIP = SlotRecord{true, {}, address.toStdString(), false}.trimmedAddress();
  platform::dialogs().information(this, version(), QStringLiteral("Configuracion Actualizada "));
}

// CreateForm() calls this before the "Conexion" group is built, so oIp, oUsb and oeternet are
// still null here.
void TConGeneral::fcargarpantalla() { const widgets::MethodTrace trace; }

// Needs the slot and use groups to exist already. It checks neither oUsb nor oeternet; one of them
// becomes checked when a record is shown or the user picks it.
void TConGeneral::fcargarlapant() {
  const widgets::MethodTrace trace;
  oReloj1->setChecked(true);
  oAsistencia->setChecked(true);
}

void TConGeneral::borraadmin() {
  const widgets::MethodTrace trace;
  const int n = slot();
  SlotRecord record;
  if (!showSlot(n, &record)) return;
  const SlotConnection c = connectSlot(this, n, record, unanswered());
  if (!c.connected) return;
  QString serial;
  c.clock->GETSERIALNUMBER(n, serial);
  oSerial->setText(serial);
  // The answer is kept in a variable so that the disconnection comes first, whether or not the
  // clock agreed.
  const bool cleared = c.clock->CLEARADMINISTRATORS(n);
  c.clock->DISCONNECT();
  oequipo->show();
  if (cleared)
    platform::dialogs().information(this, version(), QStringLiteral("Proceso Satisfactorio"));
  else
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("El reloj no quito los supervisores"));
}

void TConGeneral::fextraer() {
  const widgets::MethodTrace trace;
  fprobar();
}

std::unique_ptr<widgets::TForm> makeTConGeneral(QWidget* owner) { return std::make_unique<TConGeneral>(owner); }

} // namespace clocks
