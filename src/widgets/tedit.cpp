/*
 * Gives the edit fields their focus colours, arrow-key movement and character limit. Both controls
 * ask focusStep what a key means and move the focus before the base class sees the key, and both
 * pass focus changes to a FocusLook, which swaps the palette and paints the frame. The single-line
 * field refuses text through a validator; the memo checks typed keys and pasted data itself.
 */
#include "widgets/tedit.h"

#include "dbf/codepage.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

namespace widgets {

bool hasCp1252Form(const QString& text) {
  return dbf::cp1252::length(text.toStdString()).has_value();
}

QValidator::State Cp1252Validator::validate(QString& input, int&) const {
  // Invalid, rather than Intermediate, makes QLineEdit drop the edit at once.
  return hasCp1252Form(input) ? Acceptable : Invalid;
}

int focusStep(const QWidget* control, const QKeyEvent& key) {
  const bool memo = qobject_cast<const TMemo*>(control) != nullptr;
  if (!memo && qobject_cast<const TEdit*>(control) == nullptr) return 0;
  switch (key.key()) {
  case Qt::Key_Up: return -1;
  case Qt::Key_Down: return 1;
  case Qt::Key_Return:
  case Qt::Key_Enter: return memo ? 0 : 1; // a memo keeps Enter for its new lines
  default: return 0;
  }
}

void FocusLook::enter(QWidget* control) {
  // The palette is saved on the first call alone: refresh calls enter again while focused, and
  // saving then would keep the focus colour as the control's own.
  if (!applied_) {
    // Must be read before setPalette below, which sets this attribute itself.
    ownPalette_ = control->testAttribute(Qt::WA_SetPalette);
    before_ = control->palette();
    applied_ = true;
  }
  QPalette focused = before_;
  focused.setColor(QPalette::Base, paneFocus);
  control->setPalette(focused);
  control->update();
}

void FocusLook::leave(QWidget* control) {
  if (!applied_) return;
  applied_ = false;
  // A palette of the window's own is given back; otherwise the control
  // follows its parent's again.
  control->setPalette(ownPalette_ ? before_ : QPalette());
  control->update();
}

void FocusLook::refresh(QWidget* control) {
  if (applied_) enter(control);
  else control->update();
}

// A one-pixel pen draws one pixel beyond the rectangle's width and height, hence the extra -1. On
// a 100 by 20 control the outer ring covers columns 0 to 99 and the inner one 1 to 98.
void FocusLook::paintFrame(QPainter& painter, const QRect& controlRect) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(controlRect.adjusted(0, 0, -1, -1));
  painter.drawRect(controlRect.adjusted(1, 1, -2, -2));
  painter.restore();
}

TEdit::TEdit(QWidget* parent) : TEdit(QString(), parent) {}

TEdit::TEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
  setValidator(new Cp1252Validator(this));
}

void TEdit::setNClrPaneFocus(const QColor& colour) {
  look_.paneFocus = colour;
  look_.refresh(this);
}

void TEdit::setNClrBorder(const QColor& colour) {
  look_.border = colour;
  look_.refresh(this);
}

bool TEdit::WMKeyDown(QKeyEvent* event) {
  const int step = focusStep(this, *event);
  if (!step) return false;
  // Consumed here, so Enter never reaches the dialog's default button.
  focusNextPrevChild(step > 0);
  event->accept();
  return true;
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  if (!WMKeyDown(event)) QLineEdit::keyPressEvent(event);
}

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  look_.enter(this);
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  look_.leave(this);
}

void TEdit::WMNCPaint(QPainter& painter) {
  if (hasFocus()) look_.paintFrame(painter, rect());
}

void TEdit::paintEvent(QPaintEvent* event) {
  // The base class paints first, so that the frame ends up on top.
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  WMNCPaint(painter);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
}

void TMemo::setNClrPaneFocus(const QColor& colour) {
  look_.paneFocus = colour;
  look_.refresh(this);
}

void TMemo::setNClrBorder(const QColor& colour) {
  look_.border = colour;
  look_.refresh(this);
  viewport()->update();
}

bool TMemo::event(QEvent* event) {
  // The memo's own surface is only its border (the text sits on the
  // viewport), and the scroll area paints it without going through
  // paintEvent.
  const bool handled = QPlainTextEdit::event(event);
  if (event->type() == QEvent::Paint && hasFocus()) {
    QPainter painter(this);
    look_.paintFrame(painter, rect());
  }
  return handled;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  if (const int step = focusStep(this, *event)) {
    // Named on QWidget to pass by QPlainTextEdit's own version, which can decline to move the
    // focus.
    QWidget::focusNextPrevChild(step > 0);
    event->accept();
    return;
  }
  // Keys without text, such as Delete or the side arrows, go on to the editor. A refused character
  // is accepted so that it does not travel up to the parent.
  if (!event->text().isEmpty() && !hasCp1252Form(event->text())) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (source->hasText() && !hasCp1252Form(source->text())) return;
  QPlainTextEdit::insertFromMimeData(source);
}

void TMemo::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  look_.enter(this);
  viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  look_.leave(this);
  viewport()->update();
}

void TMemo::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  if (hasFocus()) {
    // Where the style's border is thinner than the frame, the viewport
    // covers the frame's inner ring: draw that part on the viewport too.
    QPainter painter(viewport());
    // Shifts the painter to the control's coordinates: with the viewport at (1,1), the inner
    // ring's corner lands on viewport pixel (0,0) and the outer ring is clipped away.
    painter.translate(-viewport()->pos());
    look_.paintFrame(painter, rect());
  }
}

} // namespace widgets
