// Run on a screen scaled twice over: every logical pixel is two by two
// device pixels, and whatever is drawn at the logical size and enlarged shows
// blurred.

#include "platform/previewwindow.h"
#include "platform/printdocument.h"
#include "shell/windows/glyphs.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kScale = 2.0;

// One page whose top tenth is striped one device pixel at a time: only a
// page drawn at the screen's own pixels keeps every other row black.
class Stripes final : public platform::PrintDocument {
public:
  int pageCount() const override { return 1; }
  QPageLayout::Orientation orientation() const override { return QPageLayout::Portrait; }
  QString jobName() const override { return QStringLiteral("Rayas"); }
  void paintPage(QPainter& painter, int) const override {
    const auto* d = painter.device();
    for (int y = 0; y < d->height() / 10; y += 2) painter.fillRect(QRect(0, y, d->width(), 1), Qt::black);
  }
  QStringList pageTexts(int) const override { return {}; }
};

struct ZoomCase {
  double zoom;
  QSize unscaled; // the page's pixels on a screen that is not scaled: A4 at 96 dots an inch, zoomed
};

class PreviewAtScaleTwo : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(PreviewAtScaleTwo, ThePageHasTwiceThePixelsEachWayAndShowsThemOneToOne) {
  ASSERT_EQ(qApp->devicePixelRatio(), kScale) << "run with QT_SCALE_FACTOR=2";
  const ZoomCase& c = GetParam();
  Stripes doc;
  platform::PreviewWindow w(doc, QStringLiteral("Rayas"));
  w.setZoom(c.zoom);
  w.show();
  QApplication::processEvents();

  const QImage page = w.pageImage();
  EXPECT_EQ(page.size(), c.unscaled * kScale);
  EXPECT_EQ(page.devicePixelRatio(), kScale);

  const QImage shot = w.grab().toImage();
  ASSERT_EQ(shot.devicePixelRatio(), kScale);
  const QWidget* sheet = w.findChild<QScrollArea*>()->widget();
  EXPECT_EQ(sheet->size(), c.unscaled);
  const QPoint at = sheet->mapTo(&w, QPoint(10, 0)) * kScale;
  for (int row = 0; row < 8; ++row)
    EXPECT_EQ(shot.pixelColor(at.x(), at.y() + row), row % 2 == 0 ? QColor(Qt::black) : QColor(Qt::white))
        << "device row " << row << " of the page on the window";
}

INSTANTIATE_TEST_SUITE_P(Zooms, PreviewAtScaleTwo,
                         ::testing::Values(ZoomCase{1.0, QSize(794, 1123)}, ZoomCase{2.0, QSize(1587, 2245)}),
                         [](const auto& param) { return "Zoom" + std::to_string(static_cast<int>(param.param.zoom)); });

// The glyph as it looks drawn straight at a number of device pixels.
QImage drawnAt(shell::Glyph glyph, int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(pixels / 16.0, pixels / 16.0);
  shell::drawGlyph(p, glyph);
  p.end();
  return image;
}

QImage premultiplied(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(1.0);
  return out;
}

struct IconCase {
  shell::Glyph glyph;
  int size; // as a menu (16) and the header bar (28) ask
};

class IconAtScaleTwo : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconAtScaleTwo, IsDrawnAtTheDevicePixelsAskedForNotEnlarged) {
  const IconCase& c = GetParam();
  const QIcon icon = shell::glyphIcon(c.glyph);
  const QImage wanted = drawnAt(c.glyph, static_cast<int>(c.size * kScale));
  // The small picture enlarged, as a fixed-size pixmap would show.
  const QImage enlarged = drawnAt(c.glyph, c.size).scaled(wanted.size());
  ASSERT_NE(wanted, enlarged);

  const QPixmap asked = icon.pixmap(QSize(c.size, c.size));
  EXPECT_EQ(asked.deviceIndependentSize(), QSizeF(c.size, c.size));
  EXPECT_EQ(premultiplied(asked.toImage()), wanted);

  // Painted straight onto a scaled surface, as a style paints a button's icon.
  QImage surface(wanted.size(), QImage::Format_ARGB32_Premultiplied);
  surface.setDevicePixelRatio(kScale);
  surface.fill(Qt::transparent);
  QPainter p(&surface);
  icon.paint(&p, QRect(0, 0, c.size, c.size));
  p.end();
  EXPECT_EQ(premultiplied(surface), wanted);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, IconAtScaleTwo,
                         ::testing::Values(IconCase{shell::Glyph::Person, 16}, IconCase{shell::Glyph::Clock, 16},
                                           IconCase{shell::Glyph::Fingerprint, 28}, IconCase{shell::Glyph::Report, 28},
                                           IconCase{shell::Glyph::Exit, 28}),
                         [](const auto& param) { return "Glyph" + std::to_string(param.index); });

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
