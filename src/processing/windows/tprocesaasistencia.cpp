/*
 * Runs the paid-days computation once, by itself, when the window is first shown. The opener fills
 * the public filter and period fields; showEvent queues fprocesa, which copies them into a
 * request, makes sure of the temporary folder and calls computePaidDays, with the progress fed
 * back to the bar. The number of rows ends in rows_ and in the result label, while a missing
 * folder or a table error is told in a message.
 */
#include "processing/windows/tprocesaasistencia.h"

#include "dbf/date.h"
#include "dbf/error.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "processing/paiddays.h"
#include "widgets/drawnicon.h"
#include "widgets/tablestep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace processing {

namespace {

dbf::Date toDate(const QDate& d) {
  // A period field never set is an invalid QDate and becomes an empty date, as does one that
  // fromYmd refuses; no error is raised.
  if (!d.isValid()) return {};
  return dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date());
}

// A clock face beside a coin over a dusk gradient: hours turned into pay,
// drawn at the pixels of the screen it is shown on.
QPixmap background(qreal ratio) {
  const QSize size(320, 120);
  return widgets::drawnPixmap(size, ratio, [size](QPainter& p) {
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(250, 236, 214));
    g.setColorAt(1, QColor(120, 134, 176));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setPen(QPen(QColor(60, 70, 110), 4));
    p.setBrush(Qt::white);
    const QPointF clock(80, 60);
    p.drawEllipse(clock, 42, 42);
    // The hands start at the centre (80, 60) and end at (80, 30) and (102, 68); y grows downwards,
    // so -30 points up.
    p.drawLine(clock, clock + QPointF(0, -30));
    p.drawLine(clock, clock + QPointF(22, 8));
    p.setBrush(QColor(226, 182, 72));
    p.setPen(QPen(QColor(150, 110, 30), 3));
    p.drawEllipse(QPointF(230, 62), 34, 34);
    p.drawEllipse(QPointF(230, 62), 22, 22);
  });
}

} // namespace

Tprocesaasistencia::Tprocesaasistencia(QWidget* owner) : widgets::TForm(owner) { CreateForm(); }

Tprocesaasistencia::~Tprocesaasistencia() = default;

void Tprocesaasistencia::CreateForm() {
  setWindowTitle(QStringLiteral("  "));
  auto* layout = new QVBoxLayout(this);
  oFondo = new QLabel(this);
  oFondo->setPixmap(background(devicePixelRatioF()));
  oFondo->setAlignment(Qt::AlignCenter);
  layout->addWidget(oFondo);
  oLabel1 = new QLabel(QStringLiteral("Procesando informacion "), this);
  layout->addWidget(oLabel1);
  oBarra = new QProgressBar(this);
  oBarra->setRange(0, 100);
  oBarra->setValue(0);
  layout->addWidget(oBarra);
  oResultado = new QLabel(this);
  layout->addWidget(oResultado);
}

void Tprocesaasistencia::showEvent(QShowEvent* event) {
  widgets::TForm::showEvent(event);
  // A window can get several show events, for instance when hidden and shown again; the flag keeps
  // the computation to the first.
  if (started_) return;
  started_ = true;
  // After the window has been painted, so that the bar is seen moving.
  QMetaObject::invokeMethod(this, "fprocesa", Qt::QueuedConnection);
}

void Tprocesaasistencia::fprocesa() {
  const widgets::MethodTrace trace;
  PaidDaysRequest request;
  request.company = company;
  request.group = group;
  request.option = option;
  request.dni = dni;
  request.code = code;
  // Anything but 'M' counts as attendance punches, so the request holds one of two values only.
  request.punchType = punchType == 'M' ? 'M' : ' ';
  request.first = toDate(first);
  request.last = toDate(last);
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  QString why;
  // On failure `why` holds the reason, which goes into the message, and nothing has been computed
  // yet.
  const auto temp = paths.ensureFolder(QStringLiteral("c:\\velmora\\temp"), &why);
  if (!temp) {
    platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("No se pudo procesar: ") + why);
    return;
  }
  PaidDaysOptions options;
  options.batch = true;
  try {
    const bool done = widgets::tableStep([&] {
      // Lives as long as the lambda, so the busy state ends on a normal return and on an exception
      // alike, before the messages below appear.
      const Busy busy(*this, {});
      oBarra->setValue(0);
      // Only the count of the returned rows is kept. The callback repaints after each step because
      // the computation runs inside this call, with no return to the event loop in between. If it
      // throws, rows_ keeps its former value.
      rows_ = computePaidDays(platform::workingFolder(), *temp, request, options, [this](int percent) {
                oBarra->setValue(percent);
                widgets::keepPainted();
              }).size();
    });
    // The step did not go through: the result label stays empty and the bar stays where it was.
    if (!done) return;
  } catch (const dbf::Error& e) {
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("No se pudo procesar: ") + QString::fromStdString(e.what()));
    return;
  }
  oBarra->setValue(100);
  oResultado->setText(QStringLiteral("%1 dias calculados").arg(rows_));
}

std::unique_ptr<widgets::TForm> makeTprocesaasistencia(QWidget* owner) {
  return std::make_unique<Tprocesaasistencia>(owner);
}

} // namespace processing
