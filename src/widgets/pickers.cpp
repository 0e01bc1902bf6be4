#include "widgets/pickers.h"

#include <QPainter>

namespace widgets {

DatePicker::DatePicker(const QString& format, QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat(format);
  setCalendarPopup(true);
}

void DatePicker::setNClrPaneFocus(const QColor& colour) {
  look_.paneFocus = colour;
  look_.refresh(this);
}

void DatePicker::setNClrBorder(const QColor& colour) {
  look_.border = colour;
  look_.refresh(this);
}

void DatePicker::focusInEvent(QFocusEvent* event) {
  QDateEdit::focusInEvent(event);
  look_.enter(this);
}

void DatePicker::focusOutEvent(QFocusEvent* event) {
  QDateEdit::focusOutEvent(event);
  look_.leave(this);
}

void DatePicker::paintEvent(QPaintEvent* event) {
  QDateEdit::paintEvent(event);
  if (hasFocus()) {
    QPainter painter(this);
    look_.paintFrame(painter, rect());
  }
}

TimePicker::TimePicker(const QString& format, QWidget* parent) : QTimeEdit(parent) {
  setDisplayFormat(format);
}

void TimePicker::setNClrPaneFocus(const QColor& colour) {
  look_.paneFocus = colour;
  look_.refresh(this);
}

void TimePicker::setNClrBorder(const QColor& colour) {
  look_.border = colour;
  look_.refresh(this);
}

void TimePicker::focusInEvent(QFocusEvent* event) {
  QTimeEdit::focusInEvent(event);
  look_.enter(this);
}

void TimePicker::focusOutEvent(QFocusEvent* event) {
  QTimeEdit::focusOutEvent(event);
  look_.leave(this);
}

void TimePicker::paintEvent(QPaintEvent* event) {
  QTimeEdit::paintEvent(event);
  if (hasFocus()) {
    QPainter painter(this);
    look_.paintFrame(painter, rect());
  }
}

} // namespace widgets
