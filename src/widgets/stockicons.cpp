/*
 * Keeps the current application style's icons in a function-local cache keyed by pixmap number,
 * filled on first request and emptied as soon as the style object is another one.
 */
#include "widgets/stockicons.h"

#include <QApplication>
#include <QHash>
#include <QPointer>

namespace widgets {

QIcon standardIcon(QStyle::StandardPixmap which) {
  static QPointer<QStyle> madeBy;
  static QHash<int, QIcon> made;
  QStyle* style = QApplication::style();
  // A style set later draws its own icons.
  if (madeBy != style) {
    made.clear();
    madeBy = style;
  }
  const auto known = made.constFind(static_cast<int>(which));
  if (known != made.constEnd()) return *known;
  return *made.insert(static_cast<int>(which), style->standardIcon(which));
}

} // namespace widgets
