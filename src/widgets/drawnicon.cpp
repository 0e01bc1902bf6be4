/*
 * Wraps a drawing function as an icon engine, so an icon's pixels come from running that function
 * on request. Painting an icon works out the device pixels needed and goes through the same
 * rendering as a direct pixmap request, which also applies the mode. The two remaining helpers
 * stand apart from the engine and work in logical pixels, not on the 16-unit square.
 */
#include "widgets/drawnicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <utility>

namespace widgets {

namespace {

class DrawnEngine final : public QIconEngine {
public:
  explicit DrawnEngine(std::function<void(QPainter&)> picture) : picture_(std::move(picture)) {}

  QIconEngine* clone() const override { return new DrawnEngine(picture_); }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    if (size.isEmpty()) return {};
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    {
      // The painter must end before the pixmap is returned or handed to the style, hence the inner
      // block.
      QPainter p(&pixmap);
      p.setRenderHint(QPainter::Antialiasing);
      // Each axis has its own factor: 32x48 gives 2 and 3, so a size that is not square stretches
      // the picture.
      p.scale(size.width() / 16.0, size.height() / 16.0);
      picture_(p);
    }
    if (mode == QIcon::Normal || mode == QIcon::Active) return pixmap;
    // Disabled and selected entries look as the style makes them for any
    // other icon.
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A 16x16 rect at ratio 1.5 is rendered as 24x24 pixels, and the ratio set next makes them
    // cover 16x16 again.
    QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
    drawn.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, drawn);
  }

  // The sizes the program shows them at (menus, header bars, the window's
  // icon), for whoever needs a list; any other size is drawn too.
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(16, 16), QSize(28, 28), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
  }

private:
  std::function<void(QPainter&)> picture_;
};

} // namespace

// The icon takes ownership of the engine.
QIcon drawnIcon(std::function<void(QPainter&)> picture) { return QIcon(new DrawnEngine(std::move(picture))); }

QPixmap drawnPixmap(QSize size, qreal ratio, const std::function<void(QPainter&)>& picture) {
  QPixmap pixmap(size * ratio);
  // Set before the painter opens, so that the picture draws in logical coordinates.
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  picture(p);
  return pixmap;
}

void paintSoftGround(QPainter& painter, QSize size) {
  QLinearGradient g(0, 0, 0, size.height());
  g.setColorAt(0, QColor(232, 240, 250));
  g.setColorAt(1, QColor(196, 214, 236));
  painter.fillRect(QRect(QPoint(0, 0), size), g);
}

} // namespace widgets
