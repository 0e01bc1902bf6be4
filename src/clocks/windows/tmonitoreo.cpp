/*
 * Lists a clock's punches in a grid as the clock reports them, looking up the person behind each
 * one. A start reads the chosen slot's record, connects, names the handler that fits the clock and
 * then asks for events; the handler packs the event's values and addPunch() turns them into a row.
 * Whether oLabel1 is hidden doubles as the state of the monitor: a connection shows it, and
 * stopping, leaving, a refusal or a lost link hides it. The clock object is made once, by
 * finiciar(), and serves every later start.
 */
#include "clocks/windows/tmonitoreo.h"

#include "clocks/punchmonitor.h"
#include "clocks/windows/slotconnection.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "organisation/personnelfile.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/methodtrace.h"
#include "widgets/tablestep.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace clocks {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Code widths that the handlers pass through addPunch() to monitorRow().
constexpr std::size_t kFullCode = 8;
constexpr std::size_t kShortCode = 5;

// The seven numbers are all plain ints, so the compiler will not notice two that are swapped; keep
// the order of the clock's events, from the verification method down to the second. textIds
// records whether the clock gave the id as text or as a number.
MonitoredPunch punchOf(std::string id, bool textIds, int verify, int year, int month, int day, int hour, int minute,
                       int second) {
  MonitoredPunch p;
  p.id = std::move(id);
  p.textIds = textIds;
  p.verify = verify;
  p.year = year;
  p.month = month;
  p.day = day;
  p.hour = hour;
  p.minute = minute;
  p.second = second;
  return p;
}

} // namespace

TMonitoreo::TMonitoreo(QWidget* owner) : widgets::TForm(owner) { CreateForm(); }

TMonitoreo::~TMonitoreo() = default;

void TMonitoreo::CreateForm() {
  const widgets::MethodTrace trace;
  setWindowTitle(QStringLiteral("Monitoreo"));
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  oHeader1->setObjectName(QStringLiteral("oHeader1"));
  const int hInicio = oHeader1->addItem(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Inicio Monitor"));
  const int hParar = oHeader1->addItem(style()->standardIcon(QStyle::SP_MediaStop), QStringLiteral("Parar Monitor"));
  const int hSalir = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  layout->addWidget(oHeader1);

  auto* top = new QHBoxLayout;
  oEquipos = new QGroupBox(this);
  oEquipos->setObjectName(QStringLiteral("oEquipos"));
  auto* slotRow = new QHBoxLayout(oEquipos);
  for (std::size_t i = 0; i < oSlot.size(); ++i) {
    oSlot[i] = new QRadioButton(QStringLiteral("Reloj %1").arg(i + 1), oEquipos);
    // The first button's object name is spelled with a small r, "oreloj1", while the others run
    // from "oReloj2" on. Anything that finds the buttons by name depends on this spelling. The
    // index starts at 0, hence i + 1: i = 1 gives "Reloj 2".
    oSlot[i]->setObjectName(i == 0 ? QStringLiteral("oreloj1") : QStringLiteral("oReloj%1").arg(i + 1));
    slotRow->addWidget(oSlot[i]);
  }
  oSlot[0]->setChecked(true);
  top->addWidget(oEquipos);
  oLabel1 = new QLabel(QStringLiteral("Monitoreo Activo  .......  "), this);
  oLabel1->setObjectName(QStringLiteral("oLabel1"));
  QFont bold = oLabel1->font();
  bold.setBold(true);
  oLabel1->setFont(bold);
  oLabel1->hide();
  top->addWidget(oLabel1, 1);
  layout->addLayout(top);

  aMonitor = new widgets::ArrayGrid(this);
  aMonitor->setObjectName(QStringLiteral("aMonitor"));
  aMonitor->setHeadings({QStringLiteral("Fecha "), QStringLiteral("Hora"), QStringLiteral("Codigo"),
                         QStringLiteral("Dni "), QStringLiteral("Nombre"), QStringLiteral("Tipo ")});
  aMonitor->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(aMonitor, 1);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setObjectName(QStringLiteral("oStatusBar1"));
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(new QLabel(
      QStringLiteral("Sistema de Monitoreo en Linea de Marcaciones.....  No genera almacenamiento"), oStatusBar1));
  oMensaje = new QLabel(oStatusBar1);
  oMensaje->setObjectName(QStringLiteral("oMensaje"));
  oStatusBar1->addWidget(oMensaje, 1);
  layout->addWidget(oStatusBar1);
  // Comes after the label and the message field, which linkLost() uses, and before the buttons are
  // bound, so that a start finds the clock object in place.
  finiciar();
  resize(820, 520);

  bind(oHeader1, hInicio, "fmonitorear");
  bind(oHeader1, hParar, "fpararmonitor");
  bind(oHeader1, hSalir, "fsalir");
}

void TMonitoreo::finiciar() {
  const widgets::MethodTrace trace;
  oClock = new TCCLOCK(this);
  // Timeouts are handed over before Create(), and only when a connect time above 0 was set;
  // otherwise the clock object keeps its own.
  if (connectMs_ > 0) oClock->setTimeouts(connectMs_, callMs_);
  oClock->Create();
  // With this window as the context object, Qt drops the connection when the window is destroyed,
  // so the lambda cannot run on a dead window.
  connect(oClock.data(), &TCCLOCK::linkLost, this, [this] { platform::runGuarded([this] { linkLost(); }); });
}

void TMonitoreo::linkLost() {
  // Only a monitor still showing itself active has news to give.
  if (oLabel1->isHidden()) return;
  // Hidden before the dialog opens: if the signal comes again while the message is up, the check
  // above ends that second call. The same text stays in oMensaje until the next successful
  // connection clears it.
  oLabel1->hide();
  const QString text = QStringLiteral("Se perdio la conexion con el Reloj %1; no se monitorea ").arg(nReloj);
  oMensaje->setText(text);
  platform::dialogs().information(this, QStringLiteral("Aviso "), text);
}

// The values are kept for finiciar() and also passed on at once when the clock object already
// exists.
void TMonitoreo::setClockTimeouts(int connectMs, int callMs) {
  connectMs_ = connectMs;
  callMs_ = callMs;
  if (oClock) oClock->setTimeouts(connectMs, callMs);
}

void TMonitoreo::fmonitorear() {
  const widgets::MethodTrace trace;
  const int slot = chosenSlot(oSlot);
  const auto record = readSlot(slot);
  if (!record) return;
  nReloj = slot;
  const QString address = q(record->trimmedAddress());
  // A slot without an address cannot be monitored, since punches are followed over the network
  // only.
  if (address.isEmpty()) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Aviso"),
                                QStringLiteral("Opcion no es posible con este Modelo  "));
    return;
  }
  // Only a clock this start reached is asked for its punches: after an
  // earlier session, a failed start has nothing left to ask.
  if (!fconectar(slot, address, record->network()) || !oClock) return;
  // The two kinds of clock report through different events: one gives the user id as text, the
  // other as a number, and each handler's parameters fit its own event. The name is set before
  // REGEVENT() so that the first punch already finds its handler.
  if (oClock->ISTFTMACHINE(nReloj))
    oClock->OnAttTransactionEx = "f1transaccion1";
  else
    oClock->OnAttTransaction = "f1transaccion";
  // On success the session stays open and the punches arrive as events, until the monitor is
  // stopped, the window is left or the link is lost.
  if (oClock->REGEVENT(nReloj, 65535)) return;
  // A clock that will not report its punches must not look watched.
  oClock->DISCONNECT();
  oLabel1->hide();
  platform::dialogs().information(
      this, QStringLiteral("Aviso "),
      QStringLiteral("El Reloj %1 no acepto reportar sus marcaciones; no se monitorea ").arg(nReloj));
}

// Gives false without a message when the slot is not a network one or there is no clock object,
// and with a message when the clock does not answer.
bool TMonitoreo::fconectar(int, const QString& address, bool network) {
  const widgets::MethodTrace trace;
  if (!network || !oClock) return false;
  if (!oClock->CONNECT_NET(address, kClockPort)) {
    oLabel1->hide();
    platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("Fallo de Conexion "));
    return false;
  }
  // The label is shown as soon as the connection stands, before the clock has agreed to report;
  // fmonitorear() hides it again if the clock refuses.
  oLabel1->setText(QStringLiteral("Monitoreo activo "));
  oLabel1->show();
  oMensaje->clear();
  lConectado = true;
  return true;
}

void TMonitoreo::fpararmonitor() {
  const widgets::MethodTrace trace;
  // lConectado says that this window has connected at least once, not that a session is open now:
  // nothing here sets it back to false. DISCONNECT() can therefore be called again after a session
  // has ended.
  if (!lConectado) return;
  if (oClock) oClock->DISCONNECT();
  oLabel1->hide();
}

void TMonitoreo::fsalir() {
  const widgets::MethodTrace trace;
  if (lConectado && oClock) oClock->DISCONNECT();
  close();
}

void TMonitoreo::done(int result) {
  // However the window is left, the clock's session ends with it: a clock
  // that takes one session at a time would refuse the next window.
  if (lConectado && oClock) oClock->DISCONNECT();
  oLabel1->hide();
  widgets::TForm::done(result);
}

// The row ends in one of three ways: the person's dni and name when found, the unidentified()
// texts when the id gives no personnel code or the file has no such person, and blanks when the
// file could not be read. The punch is listed in all three cases.
void TMonitoreo::addPunch(const MonitoredPunch& punch, std::size_t codeWidth, bool toLast) {
  // Set again for each punch because the setting lives outside this window; with it the lookup
  // passes over records marked as deleted.
  dbf::setHideDeleted(true);
  ShownPerson shown = unidentified();
  if (const auto code = personnelCode(punch.id)) {
    std::optional<organisation::PersonRecord> person;
    // The table is opened and closed for each punch, so that nothing stays
    // open between events. When another station holds it the punch is still
    // listed, without a person rather than with the wrong verdict.
    if (!widgets::tableStep([&] { person = organisation::readPerson(platform::workingFolder(), *code); },
                            QStringLiteral("personal")))
      shown = {};
    else if (person)
      shown = {dbf::trimmed(person->row.dni), dbf::trimmed(person->row.name)};
  }
  const MonitorRow row = monitorRow(punch, shown, codeWidth);
  aMonitor->appendRow({q(row.date), q(row.time), q(row.code), q(row.dni), q(row.name), q(row.verification)});
  // Handlers for numeric ids pass true and the grid follows the newest punch; those for text ids
  // pass false, which leaves the selection and the scroll position alone.
  if (!toLast) return;
  const int rows = aMonitor->model()->rowCount();
  if (rows == 0) return;
  // Rows count from 0, so with 12 rows the last is 11; the check above keeps an empty grid from
  // asking for row -1.
  const QModelIndex last = aMonitor->model()->index(rows - 1, 0);
  aMonitor->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  aMonitor->scrollTo(last);
}

// Takes the id as a number, so its text has no leading zeros: 1234 becomes "1234", never
// "00001234". The unnamed parameters are event values that the list does not show.
void TMonitoreo::f1transaccion(TCCLOCK*, qint64 nEnrollNumber, int, int, int nVerifyMethod, int nYear, int nMonth,
                               int nDay, int nHour, int nMinute, int nSecond) {
  const widgets::MethodTrace trace;
  addPunch(punchOf(std::to_string(nEnrollNumber), false, nVerifyMethod, nYear, nMonth, nDay, nHour, nMinute, nSecond),
           kFullCode, true);
}

// Takes the id exactly as the clock's text, leading zeros included.
void TMonitoreo::f1transaccion1(TCCLOCK*, const QString& cEnrollNumber, int, int, int nVerifyMethod, int nYear,
                                int nMonth, int nDay, int nHour, int nMinute, int nSecond, int) {
  const widgets::MethodTrace trace;
  addPunch(punchOf(cEnrollNumber.toStdString(), true, nVerifyMethod, nYear, nMonth, nDay, nHour, nMinute, nSecond),
           kFullCode, false);
}

void TMonitoreo::f2transaccion(TCCLOCK*, qint64 nEnrollNumber, int, int, int nVerifyMethod, int nYear, int nMonth,
                               int nDay, int nHour, int nMinute, int nSecond) {
  const widgets::MethodTrace trace;
  addPunch(punchOf(std::to_string(nEnrollNumber), false, nVerifyMethod, nYear, nMonth, nDay, nHour, nMinute, nSecond),
           kFullCode, true);
}

// Differs from f1transaccion1() only in the code width, 5 instead of 8.
void TMonitoreo::f2transaccion1(TCCLOCK*, const QString& cEnrollNumber, int, int, int nVerifyMethod, int nYear,
                                int nMonth, int nDay, int nHour, int nMinute, int nSecond, int) {
  const widgets::MethodTrace trace;
  addPunch(punchOf(cEnrollNumber.toStdString(), true, nVerifyMethod, nYear, nMonth, nDay, nHour, nMinute, nSecond),
           kShortCode, false);
}

// Numeric ids with the short width; the grid still moves to the new row.
void TMonitoreo::f3transaccion(TCCLOCK*, qint64 nEnrollNumber, int, int, int nVerifyMethod, int nYear, int nMonth,
                               int nDay, int nHour, int nMinute, int nSecond) {
  const widgets::MethodTrace trace;
  addPunch(punchOf(std::to_string(nEnrollNumber), false, nVerifyMethod, nYear, nMonth, nDay, nHour, nMinute, nSecond),
           kShortCode, true);
}

void TMonitoreo::f3transaccion1(TCCLOCK*, const QString& cEnrollNumber, int, int, int nVerifyMethod, int nYear,
                                int nMonth, int nDay, int nHour, int nMinute, int nSecond, int) {
  const widgets::MethodTrace trace;
  addPunch(punchOf(cEnrollNumber.toStdString(), true, nVerifyMethod, nYear, nMonth, nDay, nHour, nMinute, nSecond),
           kShortCode, false);
}

void TMonitoreo::ffinger() { const widgets::MethodTrace trace; }

void TMonitoreo::fltarjeta() { const widgets::MethodTrace trace; }

void TMonitoreo::fkey() { const widgets::MethodTrace trace; }

std::unique_ptr<widgets::TForm> makeTMonitoreo(QWidget* owner) { return std::make_unique<TMonitoreo>(owner); }

} // namespace clocks
