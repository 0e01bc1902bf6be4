#include "widgets/pickers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace widgets {

namespace {

// A click selects the whole part under the pointer, so that what is typed
// next replaces it; left alone, the click puts the cursor inside the part,
// where a full part takes no more digits.
class ClickSelectsPart final : public QObject {
public:
  explicit ClickSelectsPart(QDateTimeEdit* picker) : QObject(picker), picker_(picker) {}

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // By the release the press has put the cursor, and with it the current
    // part, where the pointer is; a press refused by the leaving-the-field
    // check left the focus elsewhere.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton && picker_->hasFocus())
      picker_->setSelectedSection(picker_->currentSection());
    return false;
  }

private:
  QDateTimeEdit* picker_;
};

// Left and Right select the part before or after the selected one; the
// parts at the ends stay selected. False for any other key.
bool selectNeighbour(QDateTimeEdit* picker, const QKeyEvent* key) {
  int step = 0;
  if (key->key() == Qt::Key_Left) step = -1;
  else if (key->key() == Qt::Key_Right) step = 1;
  if (step == 0 || (key->modifiers() & Qt::ShiftModifier)) return false;
  const int part = std::clamp(picker->currentSectionIndex() + step, 0, picker->sectionCount() - 1);
  picker->setCurrentSectionIndex(part);
  picker->setSelectedSection(picker->sectionAt(part));
  return true;
}

} // namespace

DatePicker::DatePicker(const QString& format, QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat(format);
  setCalendarPopup(true);
  lineEdit()->installEventFilter(new ClickSelectsPart(this));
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

void DatePicker::keyPressEvent(QKeyEvent* event) {
  if (selectNeighbour(this, event)) {
    event->accept();
    return;
  }
  QDateEdit::keyPressEvent(event);
}

// Tab leaves the field, whatever part is selected.
bool DatePicker::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

TimePicker::TimePicker(const QString& format, QWidget* parent) : QTimeEdit(parent) {
  setDisplayFormat(format);
  lineEdit()->installEventFilter(new ClickSelectsPart(this));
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

void TimePicker::keyPressEvent(QKeyEvent* event) {
  if (selectNeighbour(this, event)) {
    event->accept();
    return;
  }
  QTimeEdit::keyPressEvent(event);
}

// Tab leaves the field, whatever part is selected.
bool TimePicker::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

} // namespace widgets
