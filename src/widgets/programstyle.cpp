/*
 * Supplies five standard icons from the desktop's icon theme, with small vector drawings as
 * fallback, and leaves the other icons to the base style. standardIcon pairs a theme name with one
 * of the local drawing functions, which take nothing but a painter and work in coordinates between
 * 0 and 16. useProgramStyle installs the style for the whole application.
 */
#include "widgets/programstyle.h"

#include "widgets/drawnicon.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace widgets {

namespace {

// Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The arc
// runs from 60 to 340 degrees round (8, 8) with radius 5.5, so it starts near (10.75, 3.2),
// beneath the arrow head.
void reload(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(40, 120, 60), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
  QPainterPath head;
  head.moveTo(9.2, 0.6);
  head.lineTo(13.6, 3.4);
  head.lineTo(9.0, 6.2);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 120, 60));
  p.drawPath(head);
}

void stop(QPainter& p) {
  QPainterPath octagon;
  // The two values mirror each other about the centre, 4.6 + 11.4 = 16, which keeps the octagon
  // symmetrical.
  const double a = 4.6, b = 11.4;
  octagon.moveTo(a, 1);
  octagon.lineTo(b, 1);
  octagon.lineTo(15, a);
  octagon.lineTo(15, b);
  octagon.lineTo(b, 15);
  octagon.lineTo(a, 15);
  octagon.lineTo(1, b);
  octagon.lineTo(1, a);
  octagon.closeSubpath();
  p.setPen(QPen(QColor(140, 20, 20), 0.8));
  p.setBrush(QColor(210, 40, 40));
  p.drawPath(octagon);
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
  p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
}

void play(QPainter& p) {
  QPainterPath triangle;
  triangle.moveTo(3.5, 2);
  triangle.lineTo(13.5, 8);
  triangle.lineTo(3.5, 14);
  triangle.closeSubpath();
  p.setPen(QPen(QColor(30, 100, 40), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(60, 160, 70));
  p.drawPath(triangle);
}

void mediaStop(QPainter& p) {
  p.setPen(QPen(QColor(60, 60, 70), 0.8));
  p.setBrush(QColor(90, 90, 105));
  p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.2, 1.2);
}

// A drive with the cable that takes it to the network.
void networkDrive(QPainter& p) {
  p.setPen(QPen(QColor(70, 80, 95), 0.8));
  p.setBrush(QColor(200, 206, 216));
  p.drawRoundedRect(QRectF(1, 2.5, 14, 6.5), 1.2, 1.2);
  p.setBrush(QColor(60, 180, 80));
  p.drawEllipse(QPointF(12, 5.75), 0.9, 0.9);
  p.setPen(QPen(QColor(70, 80, 95), 1.2));
  p.drawLine(QPointF(8, 9), QPointF(8, 12.5));
  p.drawLine(QPointF(3, 13), QPointF(13, 13));
  p.setBrush(QColor(52, 120, 200));
  p.setPen(QPen(QColor(30, 70, 130), 0.6));
  p.drawRect(QRectF(6.5, 11.5, 3, 3));
}

} // namespace

ProgramStyle::ProgramStyle(const QString& base) : QProxyStyle(base) {}

QIcon ProgramStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const {
  const auto themed = [](const char* name, void (*draw)(QPainter&)) {
    // fromTheme returns its second argument when the theme lacks the name.
    return QIcon::fromTheme(QLatin1String(name), drawnIcon(draw));
  };
  switch (which) {
  case SP_BrowserReload: return themed("view-refresh", reload);
  case SP_BrowserStop: return themed("process-stop", stop);
  case SP_MediaPlay: return themed("media-playback-start", play);
  case SP_MediaStop: return themed("media-playback-stop", mediaStop);
  case SP_DriveNetIcon: return themed("network-server", networkDrive);
  default: return QProxyStyle::standardIcon(which, option, widget);
  }
}

// setStyle takes ownership and disposes of the style set before, so the new one is given the old
// one's name, not its pointer, and builds a base of its own.
void useProgramStyle() { QApplication::setStyle(new ProgramStyle(QApplication::style()->name())); }

} // namespace widgets
