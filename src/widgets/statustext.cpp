/*
 * Shows a label on one line and shortens it with an ellipsis at the right when space runs out.
 * Painting and eliding share textArea(), so the cut matches the width drawn into.
 */
#include "widgets/statustext.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace widgets {

StatusText::StatusText(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setWordWrap(false);
  // Markup in the text is shown as typed.
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QRect StatusText::textArea() const {
  const int m = margin();
  return contentsRect().adjusted(m, m, -m, -m);
}

QString StatusText::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
}

QSize StatusText::sizeHint() const {
  const QSize whole = QLabel::sizeHint();
  // Asks for the full text's width but one line's height.
  return {whole.width(), minimumSizeHint().height()};
}

// One line high, and as narrow as the layout likes: the text gives way.
QSize StatusText::minimumSizeHint() const {
  const QMargins frame = contentsMargins();
  const int height = fontMetrics().height() + 2 * margin() + frame.top() + frame.bottom();
  return {0, height};
}

bool StatusText::event(QEvent* event) {
  // A tooltip set by the caller goes to QLabel; otherwise a cut text is shown whole.
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    const auto* help = static_cast<QHelpEvent*>(event);
    if (isCut())
      QToolTip::showText(help->globalPos(), text(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QLabel::event(event);
}

void StatusText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  // Swaps left and right in right-to-left layouts.
  const auto align = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()).toInt());
  style()->drawItemText(&painter, textArea(), align, palette(), isEnabled(), shownText(), foregroundRole());
}

} // namespace widgets
