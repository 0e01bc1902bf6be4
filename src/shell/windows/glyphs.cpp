/*
 * Paints small pictures with QPainter in a 16-unit square and wraps them as icons. Helpers draw
 * the shapes that several pictures share, and drawGlyph combines them or paints shapes directly.
 * Pen and brush are the state they have in common: a helper may leave another pen behind, so a
 * shape drawn after it may need its pen set again. Order also matters because later shapes cover
 * earlier ones. The icon functions hand the painting on as a callback.
 */
#include "shell/windows/glyphs.h"

#include "widgets/drawnicon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace shell {

namespace {

// Sets only the brush; the outline takes the caller's pen. Sizes are multiples of `scale` around
// `at`: for (8, 8) and scale 1 the head spans y 2.4 to 7.2 and the body, from x 3.5 to 12.5, rests
// on y 13.
void person(QPainter& p, QPointF at, double scale, const QColor& colour) {
  p.setBrush(colour);
  p.drawEllipse(QPointF(at.x(), at.y() - 3.2 * scale), 2.4 * scale, 2.4 * scale);
  QPainterPath body;
  body.moveTo(at.x() - 4.5 * scale, at.y() + 5 * scale);
  // Both control points lie at one height, so the shoulders are symmetric. The curve rises three
  // quarters of the way to them, to about y 8.9 for (8, 8) at scale 1, and so stays clear of the
  // head.
  body.cubicTo(at.x() - 4.5 * scale, at.y() - 0.5 * scale, at.x() + 4.5 * scale, at.y() - 0.5 * scale,
               at.x() + 4.5 * scale, at.y() + 5 * scale);
  body.closeSubpath();
  p.drawPath(body);
}

// The sheet's edge takes the caller's pen, but the pen left behind is the one for the lines.
void page(QPainter& p, const QColor& lines) {
  p.setBrush(QColor(252, 252, 246));
  p.drawRect(QRectF(3, 1.5, 10, 13));
  p.setPen(QPen(lines, 1.0));
  // Gives four lines, at y 4.5, 6.7, 8.9 and 11.1; the next, 13.3, is past the limit.
  for (double y = 4.5; y < 13; y += 2.2) p.drawLine(QPointF(5, y), QPointF(11, y));
}

// Returns with no pen set, so a caller that goes on to draw strokes or outlines must set one
// first.
void calendar(QPainter& p, const QColor& band) {
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 2.5, 13, 12));
  p.setBrush(band);
  p.drawRect(QRectF(1.5, 2.5, 13, 3.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(90, 90, 90));
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 4; ++col) p.drawRect(QRectF(3.2 + col * 2.6, 7.8 + row * 2.8, 1.4, 1.4));
}

// Rim and hands take the caller's pen; without one only a white disc would show. As y grows
// downwards, the negative offset points the long hand at twelve.
void clockFace(QPainter& p, QPointF centre, double radius) {
  p.setBrush(Qt::white);
  p.drawEllipse(centre, radius, radius);
  p.drawLine(centre, centre + QPointF(0, -radius * 0.7));
  p.drawLine(centre, centre + QPointF(radius * 0.55, 0));
}

void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
  p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(from, to);
  const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
  // The rear corners of the head lie 3.5 units back from the tip, 0.6 radians to either side of
  // the shaft. For a shaft from (8, 1.5) to (8, 11) they come to about (6.0, 8.1) and (10.0, 8.1).
  const QPointF a = to - QPointF(std::cos(angle - 0.6) * 3.5, std::sin(angle - 0.6) * 3.5);
  const QPointF b = to - QPointF(std::cos(angle + 0.6) * 3.5, std::sin(angle + 0.6) * 3.5);
  p.setBrush(colour);
  // Keeps the shaft's wide pen from thickening the head; the painter goes back to the caller
  // without a pen.
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygonF({to, a, b}));
}

} // namespace

// Returns without restoring pen or brush, so a caller that goes on painting must set its own.
void drawGlyph(QPainter& p, Glyph glyph) {
  const QPen outline(QColor(40, 48, 64), 0.9);
  p.setPen(outline);
  switch (glyph) {
  case Glyph::Person: person(p, {8, 8}, 1.0, QColor(52, 120, 200)); break;
  case Glyph::Card:
    p.setBrush(QColor(236, 196, 64));
    p.drawRoundedRect(QRectF(1, 3.5, 14, 9), 1.5, 1.5);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(1, 5.5, 14, 2));
    break;
  case Glyph::Building:
    p.setBrush(QColor(150, 160, 176));
    p.drawRect(QRectF(3, 1.5, 10, 13));
    p.setBrush(QColor(250, 232, 150));
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 2; ++col) p.drawRect(QRectF(4.8 + col * 4, 3 + row * 2.8, 2, 1.6));
    break;
  case Glyph::Clock: clockFace(p, {8, 8}, 6.5); break;
  case Glyph::Group:
    person(p, {5.5, 8.5}, 0.8, QColor(90, 160, 90));
    person(p, {10.5, 8.5}, 0.8, QColor(52, 120, 200));
    break;
  case Glyph::Options:
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i) {
      p.drawRect(QRectF(2, 2.5 + i * 4, 3, 3));
      p.drawLine(QPointF(7, 4 + i * 4), QPointF(14, 4 + i * 4));
    }
    p.setPen(QPen(QColor(30, 150, 60), 1.4));
    p.drawLine(QPointF(2.5, 4), QPointF(3.5, 5));
    p.drawLine(QPointF(3.5, 5), QPointF(5.5, 2));
    break;
  case Glyph::Gear: {
    p.setBrush(QColor(128, 136, 150));
    // The axes turn about (8, 8) to place eight teeth 45 degrees apart. After the restore the disc
    // is drawn in plain coordinates and covers the inner ends of the teeth.
    p.save();
    p.translate(8, 8);
    for (int i = 0; i < 8; ++i) {
      p.drawRect(QRectF(-1.2, -7.2, 2.4, 3));
      p.rotate(45);
    }
    p.restore();
    p.drawEllipse(QPointF(8, 8), 5, 5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 2, 2);
    break;
  }
  case Glyph::Key:
    p.setBrush(QColor(222, 180, 40));
    p.drawEllipse(QPointF(5, 8), 3.5, 3.5);
    p.drawRect(QRectF(8, 7, 7, 2));
    p.drawRect(QRectF(12, 9, 1.5, 2.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(4.5, 8), 1.2, 1.2);
    break;
  case Glyph::Calendar: calendar(p, QColor(210, 60, 50)); break;
  case Glyph::Database:
    p.setBrush(QColor(90, 150, 210));
    p.drawRect(QRectF(3, 3.5, 10, 9));
    p.drawEllipse(QRectF(3, 10.5, 10, 4));
    p.drawEllipse(QRectF(3, 1.5, 10, 4));
    break;
  case Glyph::Assign:
    calendar(p, QColor(60, 130, 200));
    // The calendar has taken the pen away; without this the small clock would lose its rim and
    // hands.
    p.setPen(outline);
    clockFace(p, {11.5, 11.5}, 3.8);
    break;
  case Glyph::Play:
    p.setBrush(QColor(40, 160, 80));
    p.drawEllipse(QPointF(8, 8), 7, 7);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(6, 4.5), QPointF(12, 8), QPointF(6, 11.5)}));
    break;
  case Glyph::Device:
    p.setBrush(QColor(70, 74, 84));
    p.drawRoundedRect(QRectF(3, 1, 10, 14), 1.5, 1.5);
    p.setBrush(QColor(120, 200, 240));
    p.drawRect(QRectF(4.5, 2.5, 7, 4.5));
    p.setBrush(QColor(220, 220, 220));
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 3; ++col) p.drawRect(QRectF(4.6 + col * 2.5, 8.6 + row * 2.6, 1.6, 1.6));
    break;
  case Glyph::CheckUser:
    person(p, {6.5, 8}, 0.9, QColor(52, 120, 200));
    p.setPen(QPen(QColor(30, 150, 60), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 11), QPointF(11.5, 13.5));
    p.drawLine(QPointF(11.5, 13.5), QPointF(15, 8.5));
    break;
  case Glyph::Sync:
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 120, 200), 1.8));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: the blue
    // arc runs from 30 to 180 degrees, the green from 210 to 360, and each arrowhead sits near the
    // end of its arc.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
    p.setPen(QPen(QColor(40, 160, 80), 1.8));
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
    arrow(p, {3.5, 6.5}, {2.6, 8.8}, QColor(40, 120, 200));
    arrow(p, {12.5, 9.5}, {13.4, 7.2}, QColor(40, 160, 80));
    break;
  case Glyph::Fingerprint:
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(150, 70, 40), 1.1));
    // Four upper half circles around (8, 9), with radii 1.5, 3.1, 4.7 and 6.3; the loop below
    // stops at 4.7, giving three lower arcs.
    for (double r = 1.5; r < 7; r += 1.6) p.drawArc(QRectF(8 - r, 9 - r, 2 * r, 2 * r), 0, 180 * 16);
    for (double r = 1.5; r < 6; r += 1.6) p.drawArc(QRectF(8 - r, 9 - r, 2 * r, 2 * r), 200 * 16, 140 * 16);
    break;
  case Glyph::Transfer:
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(2, 11, 12, 3.5));
    arrow(p, {8, 1.5}, {8, 11}, QColor(40, 120, 200));
    break;
  case Glyph::Report: page(p, QColor(70, 110, 170)); break;
  case Glyph::Period:
    calendar(p, QColor(230, 140, 30));
    p.setPen(QPen(QColor(30, 150, 60), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 10.5), QPointF(7.5, 13));
    p.drawLine(QPointF(7.5, 13), QPointF(12.5, 7.5));
    break;
  case Glyph::Camera:
    p.setBrush(QColor(60, 64, 72));
    p.drawRoundedRect(QRectF(1, 4.5, 14, 9.5), 1.5, 1.5);
    p.drawRect(QRectF(5, 2.5, 5, 2.5));
    p.setBrush(QColor(120, 200, 240));
    p.drawEllipse(QPointF(8, 9.2), 3, 3);
    break;
  case Glyph::Magnifier:
    page(p, QColor(150, 150, 150));
    p.setPen(QPen(QColor(40, 48, 64), 1.2));
    // Partly transparent, so the lines of the page show through the lens.
    p.setBrush(QColor(200, 230, 250, 200));
    p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
    p.setPen(QPen(QColor(40, 48, 64), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11.6, 10.6), QPointF(14.5, 13.5));
    break;
  case Glyph::Chip:
    p.setPen(QPen(QColor(140, 140, 140), 1.0));
    // The lines cross the whole square; the body painted over them afterwards leaves only their
    // ends showing as pins.
    for (double x = 5; x <= 11; x += 2) {
      p.drawLine(QPointF(x, 1), QPointF(x, 15));
      p.drawLine(QPointF(1, x), QPointF(15, x));
    }
    p.setPen(outline);
    p.setBrush(QColor(40, 44, 52));
    p.drawRect(QRectF(3.5, 3.5, 9, 9));
    break;
  case Glyph::Exit:
    p.setBrush(QColor(150, 96, 50));
    p.drawRect(QRectF(2, 1.5, 8, 13));
    p.setBrush(QColor(240, 220, 120));
    p.drawEllipse(QPointF(8, 8), 0.9, 0.9);
    arrow(p, {9, 8}, {15, 8}, QColor(200, 40, 40));
    break;
  case Glyph::Usb:
    p.setBrush(QColor(160, 166, 176));
    p.drawRect(QRectF(5, 1, 6, 5));
    p.setBrush(QColor(40, 44, 52));
    p.drawRoundedRect(QRectF(3.5, 6, 9, 9), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.2, 2.5, 1.2, 1.5));
    p.drawRect(QRectF(8.6, 2.5, 1.2, 1.5));
    break;
  case Glyph::Monitor:
    p.setBrush(QColor(60, 64, 72));
    p.drawRect(QRectF(1, 2, 14, 9.5));
    p.setBrush(QColor(120, 200, 240));
    p.drawRect(QRectF(2.5, 3.5, 11, 6.5));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(6, 11.5, 4, 2));
    p.drawRect(QRectF(4, 13.5, 8, 1.2));
    break;
  case Glyph::Bell: {
    p.setBrush(QColor(236, 186, 40));
    QPainterPath bell;
    bell.moveTo(2.5, 12.5);
    bell.cubicTo(4.5, 10, 3, 2.5, 8, 2.5);
    bell.cubicTo(13, 2.5, 11.5, 10, 13.5, 12.5);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawEllipse(QPointF(8, 14), 1.5, 1.2);
    break;
  }
  case Glyph::Absence:
    page(p, QColor(150, 150, 150));
    p.setPen(QPen(QColor(210, 40, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 6), QPointF(6, 12.5));
    break;
  }
}

QIcon glyphIcon(Glyph glyph) {
  // The glyph is captured by value because the painting may run after this call has returned.
  return widgets::drawnIcon([glyph](QPainter& p) { drawGlyph(p, glyph); });
}

QIcon programIcon() {
  return widgets::drawnIcon([](QPainter& p) {
    p.setPen(QPen(QColor(40, 48, 64), 0.9));
    clockFace(p, {8, 8}, 7);
    person(p, {11.5, 11.5}, 0.5, QColor(52, 120, 200));
  });
}

} // namespace shell
