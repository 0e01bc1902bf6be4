/*
 * Enrols one person's fingers on a time clock and keeps the resulting templates in a table.
 * Construction builds the two hands and the clock object; fcargar then reads the slot, colours the
 * spots from the table and connects, and fenrolar refuses to work before that. A left click on a
 * spot reaches a numbered method by name through Clicks, goes on through leftClick to fenrolar,
 * and a new template passes to storeTemplate, which has the spots read again. Clock events arrive
 * while fenrolar waits in a message box and leave their results in nlenhuella and samples_.
 * Fingers are numbered 0 to 9 in the code and 1 to 10 in the texts shown.
 */
#include "clocks/windows/tregistrarhuella.h"

#include "clocks/fingerprints.h"
#include "clocks/windows/clocksession.h"
#include "clocks/windows/heldusers.h"
#include "clocks/windows/slotconnection.h"
#include "clocks/windows/tcclock.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "shell/session.h"
#include "widgets/drawnicon.h"
#include "widgets/headerbar.h"
#include "widgets/methodtrace.h"
#include "widgets/tablestep.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QTransform>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace clocks {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Where each finger's spot sits on its hand picture (its centre): the left
// hand from the little finger to the thumb, the right hand from the thumb
// to the little finger, as the pictures draw them.
constexpr std::array<std::pair<int, int>, 10> kSpotCentres = {
    {{36, 75}, {71, 43}, {106, 29}, {141, 43}, {185, 138}, {35, 138}, {79, 43}, {114, 29}, {149, 43}, {184, 75}}};
// Indexed by finger number, in the same order as kSpotCentres.
constexpr std::array<const char*, 10> kSpotNames = {"oDedo0", "oDedo1", "oDedo2", "oDedo3", "oDedo4",
                                                    "oDedo5", "oDedo6", "oDedo7", "oDedo8", "oDedo9"};
constexpr int kSpotSize = 18;
// The right hand's centres are the left's mirrored in this width: finger 4 at x 185 gives 220 -
// 185 = 35 for finger 5. A new width needs the right half of kSpotCentres worked out again, or the
// spots leave the nails.
constexpr int kHandWidth = 220;
constexpr int kHandHeight = 240;

QPixmap picture(const char* name) { return QPixmap(QStringLiteral(":/velmora/%1.png").arg(QLatin1String(name))); }

// An open hand, palm towards the person, drawn at the pixels of the screen
// it is shown on; each nail's centre is the finger's spot. The right hand is
// the left one seen in a mirror.
QPixmap handPicture(bool left, qreal ratio) {
  // Only the left hand's centres, 0 to 4, are used in the drawing; the right hand comes from the
  // mirrored painter.
  return widgets::drawnPixmap(QSize(kHandWidth, kHandHeight), ratio, [left](QPainter& p) {
    if (!left) {
      // Together the two calls send x to 220 - x. The shift has to come first: scaling before it
      // would put the whole hand at negative x, off the picture.
      p.translate(kHandWidth, 0);
      p.scale(-1, 1);
    }
    const auto spot = [](std::size_t n) { return QPointF(kSpotCentres[n].first, kSpotCentres[n].second); };
    constexpr double width = 26;
    QPainterPath hand;
    // The fingers, palm and thumb overlap. The default odd-even rule would leave holes where two
    // of them cross; winding fill makes them one solid shape.
    hand.setFillRule(Qt::WindingFill);
    for (std::size_t n = 0; n < 4; ++n) {
      const QPointF tip = spot(n);
      // Each finger starts 14 above its spot and ends at y 150, well inside the palm that starts
      // at 112, so no gap shows. For finger 2, with its spot at y 29, that is a bar from 15 to
      // 150.
      hand.addRoundedRect(QRectF(tip.x() - width / 2, tip.y() - 14, width, 150 - (tip.y() - 14)), width / 2, width / 2);
    }
    hand.addRoundedRect(QRectF(20, 112, 150, 118), 20, 20);
    // The thumb leans out from the palm towards its spot.
    QTransform thumb;
    // The thumb is drawn around its own spot as origin, so the turn leaves the nail in place. Its
    // far end, 66 below the spot, swings to about (154, 196), which lies within the palm.
    thumb.translate(spot(4).x(), spot(4).y());
    thumb.rotate(28);
    QPainterPath thumbPath;
    thumbPath.addRoundedRect(QRectF(-width / 2, -14, width, 80), width / 2, width / 2);
    hand.addPath(thumb.map(thumbPath));
    const QColor outline(170, 110, 70);
    p.setPen(QPen(outline, 2));
    p.setBrush(QColor(246, 208, 164));
    // simplified() merges the pieces, so the outline runs round the hand and not across the palm
    // where the fingers join it.
    p.drawPath(hand.simplified());
    p.setBrush(QColor(252, 232, 214));
    p.setPen(QPen(outline, 1.5));
    for (std::size_t n = 0; n < 4; ++n) p.drawRoundedRect(QRectF(spot(n) - QPointF(7, 8), QSizeF(14, 16)), 6, 6);
    p.save();
    // The true combines the thumb's transform with the present one. Replacing it would lose the
    // right hand's mirroring and the screen ratio's scaling, if the painter carries one.
    p.setTransform(thumb, true);
    p.drawRoundedRect(QRectF(-7, -8, 14, 16), 6, 6);
    p.restore();
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: from 200 degrees over 140 more, the lower
    // curve of the ellipse.
    p.drawArc(QRectF(55, 150, 80, 45), 200 * 16, 140 * 16);
  });
}

// Naranja leaves the switch for the last return, so that every path gives a name.
const char* pictureName(TRegistrarHuella::Spot spot) {
  switch (spot) {
  case TRegistrarHuella::Spot::Azul: return "azul";
  case TRegistrarHuella::Spot::Blanco: return "blanco";
  case TRegistrarHuella::Spot::Naranja: break;
  }
  return "naranja";
}

// Runs the window's methods named for a picture's clicks: a left click (a
// press and its release) and a press of the right button. Either name may
// be empty.
class Clicks final : public QObject {
public:
  // The target owns this object, so it needs no other owner and goes when the picture goes. The
  // form is held by a QPointer, which turns null if the form is destroyed first.
  Clicks(widgets::TForm* form, QWidget* target, std::string left, std::string right)
      : QObject(target), form_(form), left_(std::move(left)), right_(std::move(right)) {
    target->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    const bool press = event->type() == QEvent::MouseButtonPress;
    const std::string* method = nullptr;
    // A left click runs its method on the release, and only if the pointer is still inside the
    // widget: pressing and then dragging off cancels it.
    if (mouse->button() == Qt::LeftButton && !left_.empty()) {
      // The press is taken, so that its release comes here too.
      if (!press && widget->rect().contains(mouse->position().toPoint())) method = &left_;
    } else if (mouse->button() == Qt::RightButton && press && !right_.empty()) {
      // The right button acts on the press; its release falls to the branch below and passes on.
      method = &right_;
    } else {
      return false;
    }
    // The event must be both accepted and reported as handled. A spot lies inside its hand's group
    // box, which has a filter of its own, so a click passed upward would also run fcargar there
    // and restart the session.
    event->accept();
    if (method && form_) {
      // The name is copied because the method may open dialogs and run for long, and this object
      // lives only as long as its target.
      const std::string name = *method;
      platform::runGuarded([&] { form_->call(name); });
    }
    return true;
  }

private:
  QPointer<widgets::TForm> form_;
  std::string left_, right_;
};

} // namespace

// CreateForm must run before mcargadatos, which hides the spot labels that CreateForm makes. The
// fill matches the orange pictures CreateForm gives them, so that spot() agrees with the screen
// from the start.
TRegistrarHuella::TRegistrarHuella(int reloj, std::int64_t usuario, const QString& codigo, const QString& dni,
                                   QWidget* parent)
    : ClockSessionForm(parent), nReloj(reloj), nusuario(usuario), cUsuario(codigo), cDni(dni) {
  spots_.fill(Spot::Naranja);
  CreateForm();
  mcargadatos();
}

TRegistrarHuella::~TRegistrarHuella() = default;

void TRegistrarHuella::CreateForm() {
  const widgets::MethodTrace trace;
  setWindowTitle(QStringLiteral("Registrar  Huella"));
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  oHeader1->setObjectName(QStringLiteral("oHeader1"));
  const int hEnrolar = oHeader1->addItem(style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Enrolar"));
  const int hSalir = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  layout->addWidget(oHeader1);

  auto* hands = new QHBoxLayout;
  // Builds one hand; `pictureFile` serves both as the label's object name, after an "o", and as
  // the choice between left and right drawing.
  const auto hand = [&](const char* title, const char* name, const char* pictureFile, QLabel*& label) {
    auto* group = new QGroupBox(QString::fromLatin1(title), this);
    group->setObjectName(QString::fromLatin1(name));
    auto* inside = new QVBoxLayout(group);
    label = new QLabel(group);
    label->setObjectName(QStringLiteral("o%1").arg(QLatin1String(pictureFile)));
    label->setPixmap(handPicture(std::string_view(pictureFile) == "manoizquierda", devicePixelRatioF()));
    // The spots sit at fixed places on the picture.
    label->setFixedSize(kHandWidth, kHandHeight);
    inside->addWidget(label, 0, Qt::AlignCenter);
    hands->addWidget(group);
    return group;
  };
  oManoIzquierda = hand("Mano Izquierda", "oManoIzquierda", "manoizquierda", omanoizquierda);
  oManoDerecha = hand("Mano Derecha", "oManoDerecha", "manoderecha", omanoderecha);
  layout->addLayout(hands);
  for (std::size_t n = 0; n < oDedo.size(); ++n) {
    QLabel* on = n < 5 ? omanoizquierda : omanoderecha;
    // The spot is a child of the hand picture, so its position counts from the picture's corner
    // and follows it through any layout.
    oDedo[n] = new QLabel(on);
    oDedo[n]->setObjectName(QLatin1String(kSpotNames[n]));
    oDedo[n]->setFixedSize(kSpotSize, kSpotSize);
    oDedo[n]->setPixmap(picture("naranja"));
    // move() sets the top left corner, so half the spot's size comes off the centre: finger 0 at
    // (36, 75) goes to (27, 66).
    oDedo[n]->move(kSpotCentres[n].first - kSpotSize / 2, kSpotCentres[n].second - kSpotSize / 2);
    oDedo[n]->setCursor(Qt::PointingHandCursor);
  }

  auto* state = new QHBoxLayout;
  oLabel1 = makeConnectionLabel();
  state->addWidget(oLabel1, 1);
  oHuellita = new QLabel(this);
  oHuellita->setObjectName(QStringLiteral("oHuellita"));
  oHuellita->setPixmap(picture("huella"));
  oHuellita->hide();
  state->addWidget(oHuellita);
  oNmuestras = new QLabel(QStringLiteral("0"), this);
  oNmuestras->setObjectName(QStringLiteral("oNmuestras"));
  QFont big = oLabel1->font();
  big.setPointSize(big.pointSize() * 2);
  oNmuestras->setFont(big);
  oNmuestras->hide();
  state->addWidget(oNmuestras);
  layout->addLayout(state);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(new QLabel(QStringLiteral("Registrar Huella de Usuario"), oStatusBar1));
  oMensaje = new QLabel(oStatusBar1);
  oMensaje->setObjectName(QStringLiteral("oMensaje"));
  oStatusBar1->addWidget(oMensaje, 1);
  layout->addWidget(oStatusBar1);
  setFixedSize(560, 430);

  bind(oHeader1, hEnrolar, "fcargar");
  bind(oHeader1, hSalir, "fsalidas");
  // A left click on a hand outside its spots does the same as "Enrolar".
  new Clicks(this, oManoIzquierda, "fcargar", {});
  new Clicks(this, oManoDerecha, "fcargar", {});
  // The method names are built from the index: spot 3 runs fenrola3 and fdenrola3. Renaming or
  // renumbering those methods breaks the clicks without a compile error.
  for (std::size_t n = 0; n < oDedo.size(); ++n)
    new Clicks(this, oDedo[n], "fenrola" + std::to_string(n), "fdenrola" + std::to_string(n));
}

// Maps a finger number to its named flag through member pointers, so both forms reach the same
// variable. A number outside 0 to 9 throws from at(); a negative one becomes a huge index and
// throws too.
bool& TRegistrarHuella::ldedo(int finger) {
  static constexpr std::array<bool TRegistrarHuella::*, 10> flags = {
      &TRegistrarHuella::ldedo0, &TRegistrarHuella::ldedo1, &TRegistrarHuella::ldedo2, &TRegistrarHuella::ldedo3,
      &TRegistrarHuella::ldedo4, &TRegistrarHuella::ldedo5, &TRegistrarHuella::ldedo6, &TRegistrarHuella::ldedo7,
      &TRegistrarHuella::ldedo8, &TRegistrarHuella::ldedo9};
  return this->*flags.at(static_cast<std::size_t>(finger));
}

// The one place that changes a spot after construction, so that spots_ and the picture stay in
// step. The finger must be 0 to 9: the index is not checked here.
void TRegistrarHuella::setSpot(int finger, Spot picture_) {
  const auto n = static_cast<std::size_t>(finger);
  spots_[n] = picture_;
  oDedo[n]->setPixmap(picture(pictureName(picture_)));
}

void TRegistrarHuella::showSpots(bool shown) {
  for (QLabel* spot : oDedo) spot->setVisible(shown);
}

// Creates the clock object without connecting it. The spots stay hidden until fcargar has found
// the slot's record.
void TRegistrarHuella::mcargadatos() {
  const widgets::MethodTrace trace;
  oClock = new TCCLOCK(this);
  oClock->Create();
  showSpots(false);
}

// The table is read before the clock is connected, so that a person without a row, or a table in
// use elsewhere, ends the attempt with no connection made.
void TRegistrarHuella::fcargar() {
  const widgets::MethodTrace trace;
  // One session at a time: the clock's earlier session ends before the new
  // one begins.
  dropSession(lconectado, oLabel1);
  oMensaje->clear();
  // Without a record for the slot the method stops here, with the earlier session already ended
  // and the spots as they were.
  const auto record = readSlot(nReloj);
  if (!record) return;
  showSpots(true);

  switch (showFingers()) {
  case Row::Held: return;
  case Row::Missing:
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral(" Aviso "),
                                QStringLiteral("No se Puede Registrar No existe usuario "));
    close();
    return;
  case Row::Shown: break;
  }

  const SlotConnection link = connectSession(
      nReloj, *record, record->network() ? platform::MessageKind::Warning : platform::MessageKind::Information);
  if (!link.connected) {
    oLabel1->hide();
    return;
  }
  // Set only after a successful connection: fenrolar refuses, and fsalida has nothing to release,
  // while it is false.
  lconectado = true;
  oClock->REGEVENT(nReloj, 65535);
  oLabel1->setText(q(connectedLabel(nReloj)));
  oLabel1->show();
}

// The result is ignored on purpose of use: when the row is missing or the table held, the spots
// just keep their present pictures.
void TRegistrarHuella::FCHECKESTADO() {
  const widgets::MethodTrace trace;
  showFingers();
}

// The templates are copied out of the table step, and the spots change only after it has
// succeeded. An empty optional after a successful step means that the person has no row.
TRegistrarHuella::Row TRegistrarHuella::showFingers() {
  std::optional<std::array<std::string, kFingers>> templates;
  if (!widgets::tableStep(
          [&] {
            TemplateReader reader(platform::workingFolder());
            templates = reader.templates(cUsuario.toStdString());
            reader.close();
          },
          QStringLiteral("hphuella")))
    return Row::Held;
  if (!templates) return Row::Missing;
  for (int n = 0; n < kFingers; ++n) {
    const bool held = hasTemplate((*templates)[static_cast<std::size_t>(n)]);
    // The spot follows the table both ways, but the flag is only ever raised here. A finger that
    // disappears from the table turns white and still asks for confirmation on a left click.
    if (held) ldedo(n) = true;
    setSpot(n, held ? Spot::Azul : Spot::Blanco);
  }
  return Row::Shown;
}

// Both kinds of clock follow the same plan: save the old template, delete it from the clock, start
// the enrolment, wait in a message box, read the new template, then store it or give the old one
// back. The old one must be read before the deletion, as `previous` is then the copy used to
// restore it.
bool TRegistrarHuella::fenrolar(int f) {
  const widgets::MethodTrace trace;
  if (!lconectado || !oClock) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Aviso "),
                                QStringLiteral("Debe Conectar Primero "));
    return false;
  }
  // A code that is no number of the clock would enrol another user's
  // finger, or nobody's.
  const auto number = enrolNumber(cUsuario.toStdString());
  if (!number) {
    oMensaje->setText(QStringLiteral("El codigo %1 no es un numero de usuario de reloj").arg(cUsuario.trimmed()));
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("No se puede enrolar: el codigo %1 no es un numero de usuario "
                                                   "de reloj.")
                                        .arg(cUsuario.trimmed()));
    return false;
  }
  const QString id = q(*number);
  Busy busy(*this, {oHeader1});
  const bool tft = oClock->ISTFTMACHINE(nReloj);

  // The template the clock holds for the finger goes back to it when this
  // enrolment gives no new one, so that the person can still punch with it.
  QString previous;
  QString tmpl;
  int length = 0;
  bool started = false;
  // The enrolment runs on the clock while this box is open. enrolling_ holds the finger just for
  // that time, which is how fenrolare tells a current event from a late one. The sample count
  // starts again at 0 for each finger.
  const auto presentFinger = [&](const QString& title, const QString& text) {
    enrolling_ = f;
    samples_ = 0;
    oNmuestras->setText(QStringLiteral("0"));
    oNmuestras->hide();
    oHuellita->hide();
    platform::dialogs().message(this, platform::MessageKind::Warning, title, text);
    enrolling_ = -1;
  };

  if (tft) {
    // The person's clock privilege and password stay as the clock has them.
    HeldUsers users;
    // A failed read ends the enrolment before anything on the clock has changed; going on would
    // write the user back without the password and privilege it had.
    if (!users.read(*oClock, nReloj, true)) {
      oMensaje->setText(QStringLiteral("No se pudo leer la lista de Usuarios del Reloj %1").arg(nReloj));
      platform::dialogs().information(
          this, QStringLiteral("Aviso "),
          QStringLiteral("No se pudo leer la lista de Usuarios del Reloj %1; no se enrolo el dedo.").arg(nReloj));
      return false;
    }
    const HeldUsers::Held held = users.forUser(id);
    oClock->SSR_SETUSERINFO(nReloj, id, cDni, held.password, held.privilege, true);
    // The deletion happens only once the old template is in hand. If the read fails, `previous` is
    // emptied, so that nothing half-read is later sent back as a template.
    if (oClock->SSR_GETUSERTMPSTR(nReloj, id, f, previous, length))
      oClock->SSR_DELETEENROLLDATA(nReloj, id, f);
    else
      previous.clear();
    oClock->REGEVENT(nReloj, 65535);
    oClock->OnFinger = "fmuestralectura";
    oClock->STARTIDENTIFY();
    oClock->SSR_SETUSERINFO(nReloj, id, cDni, held.password, held.privilege, true);
    oClock->SSR_ENABLEUSER(nReloj, id, true);
    started = oClock->STARTENROLLEX(id, f);
    if (started) {
      presentFinger(QStringLiteral(" Por Favor Espere"), QStringLiteral("Enrolando Huella ") + id +
                                                             QStringLiteral("  Dedo Nº : ") +
                                                             q(rightAligned(f + 1, 2)));
      oClock->REFRESHDATA(nReloj);
      // A failed read empties tmpl, so the enrolment counts as not made whatever the call left in
      // it.
      if (!oClock->SSR_GETUSERTMPSTR(nReloj, id, f, tmpl, length)) tmpl.clear();
    }
    const bool made = hasTemplate(tmpl.toStdString());
    bool restored = false;
    if (!made) {
      // The clock must stop waiting for the finger before it gets the old
      // template back, or a late finger would replace it.
      if (started) oClock->CANCELOPERATION();
      if (!previous.isEmpty()) restored = oClock->SSR_SETUSERTMPSTR(nReloj, id, f, previous);
    }
    // A template that was made but not stored stays on the clock: the old one is restored only
    // when none was made.
    const bool stored = made && storeTemplate(f, id, tmpl);
    oClock->REFRESHDATA(nReloj);
    const bool lost = linkLost();
    tellOutcome(f, started, made, stored, !previous.isEmpty(), restored, lost);
    return stored;
  }

  // From here the clock is addressed by the numeric nusuario, and the new template is fetched only
  // if fenrolare reported a length for it.
  oClock->CANCELOPERATION();
  if (!oClock->GETUSERTMPSTR(nReloj, nusuario, f, previous, length)) previous.clear();
  oClock->DELETEENROLLDATA(nReloj, nusuario, nReloj, f);
  oClock->OnEnrollFinger = "fenrolare";
  // The samples count on these clocks too.
  oClock->OnFinger = "fmuestralectura";
  // Only this enrolment's own event may say how long its template is.
  nlenhuella = 0;
  started = oClock->STARTENROLL(nusuario, f);
  if (started) {
    presentFinger(QStringLiteral("Por Favor Espere"), QStringLiteral("Enrolando Huella "));
    oClock->REFRESHDATA(nReloj);
    // fenrolare sets the length while the box is open. With no event, a failed one or a box closed
    // too early it is still 0, and tmpl stays empty. A length of 150 is refused too; 151 is the
    // first accepted.
    if (nlenhuella > 150) {
      oClock->ENABLEDEVICE(nReloj, true);
      if (!oClock->GETUSERTMPSTR(nReloj, nusuario, f, tmpl, length)) tmpl.clear();
    }
  }
  const bool made = hasTemplate(tmpl.toStdString());
  const bool stored = made && storeTemplate(f, id, tmpl);
  // These two calls run whether or not a template came, so that the clock is returned to normal
  // use after a failed enrolment as well.
  oClock->ENABLEDEVICE(nReloj, true);
  oClock->STARTIDENTIFY();
  // The write-back is tried only when no template was made and there was an old one; otherwise
  // `restored` stays false without a call to the clock.
  const bool restored = !made && !previous.isEmpty() && oClock->SETUSERTMPSTR(nReloj, nusuario, f, previous);
  oClock->REFRESHDATA(nReloj);
  const bool lost = linkLost();
  tellOutcome(f, started, made, stored, !previous.isEmpty(), restored, lost);
  return stored;
}

void TRegistrarHuella::tellOutcome(int f, bool started, bool made, bool stored, bool hadPrevious, bool restored,
                                   bool lost) {
  // True only if the clock had a template, got no new one and did not take the old one back. With
  // hadPrevious false nothing was lost, so a failed enrolment gives just the status text.
  const bool gone = !made && hadPrevious && !restored;
  const QString kept = restored ? QStringLiteral("; el Reloj conserva la anterior")
                       : gone   ? QStringLiteral("; el Reloj ya no tiene la huella de este dedo")
                                : QString();
  // When a template was made but not stored, no branch applies, and the reason storeTemplate wrote
  // in the status bar stays. For f = 2 with the old template restored, the text reads "No se
  // obtuvo huella del dedo 3; el Reloj conserva la anterior".
  if (stored)
    oMensaje->setText(QStringLiteral("Huella del dedo %1 guardada").arg(f + 1));
  else if (!started)
    oMensaje->setText(QStringLiteral("El Reloj %1 no inicio el enrolamiento del dedo %2").arg(nReloj).arg(f + 1) +
                      kept);
  else if (!made)
    oMensaje->setText(QStringLiteral("No se obtuvo huella del dedo %1").arg(f + 1) + kept);
  if (!gone) return;
  // The table still holds the finger only when it had it before.
  const QString back =
      ldedo(f)
          ? QStringLiteral("\"Transferir\" de la ventana de huellas le devuelve la que guarda la tabla de huellas.")
          : QStringLiteral("La tabla de huellas no la tiene: hay que enrolar el dedo de nuevo.");
  platform::dialogs().information(
      this, QStringLiteral("Aviso "),
      QStringLiteral("El dedo %1 de %2 ya no esta en el Reloj %3: no se le pudo devolver su huella anterior%4.\n%5")
          .arg(f + 1)
          .arg(cUsuario.trimmed())
          .arg(nReloj)
          .arg(lost ? QStringLiteral(" (se perdio la conexion)") : QString())
          .arg(back));
}

// The results leave the table step through `found` and `outcome`, so that the store is closed
// before a notice waits for the user or FCHECKESTADO opens the table again.
bool TRegistrarHuella::storeTemplate(int f, const QString& id, const QString& tmpl) {
  bool found = false;
  TemplateStore::Outcome outcome = TemplateStore::Outcome::Empty;
  // A table another station holds: the notice names it, and the new
  // template stays on the clock for "Cargar Datos" to bring in later.
  if (!widgets::tableStep(
          [&] {
            TemplateStore store(platform::workingFolder());
            // store() takes no user: findUser has to pick the row first, and nothing is written
            // when it finds none.
            found = store.findUser(id.toStdString());
            if (found) outcome = store.store(f, tmpl.toStdString());
            store.close();
          },
          QStringLiteral("hphuella")))
    return false;
  if (!found) {
    oMensaje->setText(QStringLiteral("Sin fila de huellas para %1").arg(cUsuario.trimmed()));
    platform::dialogs().information(
        this, QStringLiteral("Aviso "),
        QStringLiteral("La huella quedo en el Reloj %1, pero la tabla de huellas no tiene a %2; no se guardo.")
            .arg(nReloj)
            .arg(cUsuario.trimmed()));
    return false;
  }
  // Refused is the one outcome treated as a failure; any other goes on to the refresh and returns
  // true.
  if (outcome == TemplateStore::Outcome::Refused) {
    oMensaje->setText(QStringLiteral("Huella del dedo %1 no guardada").arg(f + 1));
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("La huella del dedo %1 quedo en el Reloj %2, pero la tabla no "
                                                   "puede guardarla completa; se conserva la anterior.")
                                        .arg(f + 1)
                                        .arg(nReloj));
    return false;
  }
  // Reading the table again turns the finger blue and raises its flag, so the next left click on
  // it asks first.
  FCHECKESTADO();
  return true;
}

// The qualified name is required: this method hides the base one of the same name, which takes the
// window's flag and label.
bool TRegistrarHuella::linkLost() { return ClockSessionForm::linkLost(lconectado, oLabel1); }

// The question is asked only when the finger's flag is set; an empty finger goes straight to
// enrolment. Answering No leaves the enrolment out.
void TRegistrarHuella::leftClick(int finger) {
  if (!ldedo(finger) || platform::dialogs().question(this, QStringLiteral("Confirme "),
                                                     QStringLiteral("Desea enrolar Nuevamente este dedo"))) {
    // Orange marks the finger being enrolled. On the left hand it remains after a failure, while a
    // stored template turns it blue through storeTemplate.
    setSpot(finger, Spot::Naranja);
    fenrolar(finger);
  }
  // The right hand shows the table's state again whatever happened; the
  // left hand's spot stays as the enrolment left it.
  if (finger >= 5) FCHECKESTADO();
}

// Clicks calls by name without arguments, so each finger needs a method of its own that passes its
// number to leftClick.
void TRegistrarHuella::fenrola0() {
  const widgets::MethodTrace trace;
  leftClick(0);
}
void TRegistrarHuella::fenrola2() {
  const widgets::MethodTrace trace;
  leftClick(2);
}
void TRegistrarHuella::fenrola4() {
  const widgets::MethodTrace trace;
  leftClick(4);
}
void TRegistrarHuella::fenrola3() {
  const widgets::MethodTrace trace;
  leftClick(3);
}
void TRegistrarHuella::fenrola9() {
  const widgets::MethodTrace trace;
  leftClick(9);
}
void TRegistrarHuella::fenrola8() {
  const widgets::MethodTrace trace;
  leftClick(8);
}
void TRegistrarHuella::fenrola7() {
  const widgets::MethodTrace trace;
  leftClick(7);
}
void TRegistrarHuella::fenrola6() {
  const widgets::MethodTrace trace;
  leftClick(6);
}
void TRegistrarHuella::fenrola5() {
  const widgets::MethodTrace trace;
  leftClick(5);
}
void TRegistrarHuella::fenrola1() {
  const widgets::MethodTrace trace;
  leftClick(1);
}

void TRegistrarHuella::fsalidas() {
  const widgets::MethodTrace trace;
  close();
}

// Only finger 1 answers the right button: it enrols again without asking.
void TRegistrarHuella::fdenrola3() { const widgets::MethodTrace trace; }
void TRegistrarHuella::fdenrola1() {
  const widgets::MethodTrace trace;
  // The right button can only replace a template already known to the window; an empty finger 1
  // must be enrolled with the left button.
  if (!ldedo1) return;
  setSpot(1, Spot::Naranja);
  fenrolar(1);
}
// The empty methods are there because CreateForm gives every spot a right-button name, fdenrola0
// to fdenrola9.
void TRegistrarHuella::fdenrola0() { const widgets::MethodTrace trace; }
void TRegistrarHuella::fdenrola2() { const widgets::MethodTrace trace; }
void TRegistrarHuella::fdenrola4() { const widgets::MethodTrace trace; }
void TRegistrarHuella::fdenrola5() { const widgets::MethodTrace trace; }
void TRegistrarHuella::fdenrola6() { const widgets::MethodTrace trace; }
void TRegistrarHuella::fdenrola7() { const widgets::MethodTrace trace; }
void TRegistrarHuella::fdenrola8() { const widgets::MethodTrace trace; }
void TRegistrarHuella::fdenrola9() { const widgets::MethodTrace trace; }

void TRegistrarHuella::fenrolare(TCCLOCK*, qint64 nEnrollNumber, int nFingerIndex, int nActionResult,
                                 int nTemplateLength) {
  const widgets::MethodTrace trace;
  // Another user's or finger's event, or one after the box closed, says
  // nothing of this enrolment.
  if (enrolling_ < 0 || nEnrollNumber != nusuario || nFingerIndex != enrolling_) return;
  // Result 0 is the success case. A result of 0 with length 600 passes the test in fenrolar; any
  // other result leaves 0, which fenrolar takes as no template.
  nlenhuella = nActionResult == 0 ? nTemplateLength : 0;
}

// Each call counts one sample, and the count and its picture appear with the first; presentFinger
// hides them again before the next finger.
void TRegistrarHuella::fmuestralectura() {
  const widgets::MethodTrace trace;
  ++samples_;
  oNmuestras->setText(QString::number(samples_));
  oNmuestras->show();
  oHuellita->show();
}

// The clock is enabled and set identifying while the link is still up, as neither could reach it
// after DISCONNECT. Clearing the flag makes a second call do nothing.
void TRegistrarHuella::fsalida() {
  const widgets::MethodTrace trace;
  if (!lconectado || !oClock) return;
  oClock->ENABLEDEVICE(nReloj, true);
  oClock->STARTIDENTIFY();
  oClock->DISCONNECT();
  lconectado = false;
  oLabel1->hide();
}

// The clock is released before the base class finishes the window.
void TRegistrarHuella::done(int result) {
  fsalida();
  widgets::TForm::done(result);
}

// True tells that the window was shown, not that a finger was enrolled. The window lives in this
// function's frame, so it has to be run modally and be finished before the return.
bool openEnrolment(QWidget* mainWindow, int nReloj, std::int64_t nusuario, const QString& cUsuario,
                   const QString& cDni) {
  if (!platform::dialogs().question(mainWindow, QStringLiteral("Confirme para Enrolar"),
                                    QStringLiteral("Desea Enrolar el Usuario ") + cUsuario +
                                        QStringLiteral(" seleccionado del Reloj ") + q(rightAligned(nReloj, 2))))
    return false;
  TRegistrarHuella window(nReloj, nusuario, cUsuario, cDni, mainWindow);
  window.setCaption(q(shell::session().CVERSION), QStringLiteral(" - Registrar Huella Digital "));
  window.openModal();
  return true;
}

} // namespace clocks
