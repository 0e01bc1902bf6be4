// Run on a screen scaled twice over: every logical pixel is two by two
// device pixels, and whatever is drawn at the logical size and enlarged shows
// blurred.

#include "clocks/windows/tregistrarhuella.h"
#include "datastore/schema.h"
#include "datastore/windows/tindexarchivos.h"
#include "platform/previewwindow.h"
#include "platform/printdocument.h"
#include "processing/windows/tprocesaasistencia.h"
#include "processing/windows/tprocperiodo.h"
#include "shell/windows/glyphs.h"
#include "support/scripted_test.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"
#include "widgets/programstyle.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Has to match the QT_SCALE_FACTOR that main() sets; the expected device sizes below are logical
// sizes times this.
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
    // Rows 0, 2, 4 and so on are black, each one row high. With a page 2246 device pixels high the
    // loop stops before row 224, which makes 112 stripes. Drawn at half the size and enlarged,
    // neighbouring rows would come out alike.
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
  // Stops here if the screen is not scaled by two, since the numbers that follow would mean
  // nothing.
  ASSERT_EQ(qApp->devicePixelRatio(), kScale) << "run with QT_SCALE_FACTOR=2";
  const ZoomCase& c = GetParam();
  Stripes doc;
  platform::PreviewWindow w(doc, QStringLiteral("Rayas"));
  w.setZoom(c.zoom);
  w.show();
  // Lets the queued show and paint events run before the page and the window are looked at.
  QApplication::processEvents();

  const QImage page = w.pageImage();
  // At zoom 1 this is 1588 x 2246 device pixels for a sheet of 794 x 1123 logical ones.
  EXPECT_EQ(page.size(), c.unscaled * kScale);
  EXPECT_EQ(page.devicePixelRatio(), kScale);

  const QImage shot = w.grab().toImage();
  ASSERT_EQ(shot.devicePixelRatio(), kScale);
  const QWidget* sheet = w.findChild<QScrollArea*>()->widget();
  EXPECT_EQ(sheet->size(), c.unscaled);
  // Ten logical pixels in from the sheet's left edge, on its top row. mapTo() answers in logical
  // pixels of the window, while the grabbed picture is indexed in device pixels, hence the factor.
  const QPoint at = sheet->mapTo(&w, QPoint(10, 0)) * kScale;
  // The stripes start black on the page's first row, so even rows must be black and odd ones
  // white, with no grey from smoothing.
  for (int row = 0; row < 8; ++row)
    EXPECT_EQ(shot.pixelColor(at.x(), at.y() + row), row % 2 == 0 ? QColor(Qt::black) : QColor(Qt::white))
        << "device row " << row << " of the page on the window";
}

// A4 is 210 x 297 mm: 210 / 25.4 x 96 = 793.7 and 297 / 25.4 x 96 = 1122.5, rounded to 794 x 1123.
// Twice the size is rounded after zooming, so 1587.4 gives 1587 and not 1588. The test name drops
// the fraction of the zoom; a case of 1.5 would clash with 1.0.
INSTANTIATE_TEST_SUITE_P(Zooms, PreviewAtScaleTwo,
                         ::testing::Values(ZoomCase{1.0, QSize(794, 1123)}, ZoomCase{2.0, QSize(1587, 2245)}),
                         [](const auto& param) { return "Zoom" + std::to_string(static_cast<int>(param.param.zoom)); });

// The glyph as it looks drawn straight at a number of device pixels.
QImage drawnAt(shell::Glyph glyph, int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the comparisons take in the background too.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Glyphs are drawn in a square of 16 units, so 56 pixels means a factor of 3.5.
  p.scale(pixels / 16.0, pixels / 16.0);
  shell::drawGlyph(p, glyph);
  p.end();
  return image;
}

// Images of different formats compare as different even when they show the same picture, so
// whatever came out of a pixmap is brought to the format drawnAt() uses, and to its ratio of 1.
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
  // If the sharp and the enlarged picture were equal, the checks below could not tell one from the
  // other.
  ASSERT_NE(wanted, enlarged);

  const QPixmap asked = icon.pixmap(QSize(c.size, c.size));
  EXPECT_EQ(asked.deviceIndependentSize(), QSizeF(c.size, c.size));
  EXPECT_EQ(premultiplied(asked.toImage()), wanted);

  // Painted straight onto a scaled surface, as a style paints a button's icon.
  QImage surface(wanted.size(), QImage::Format_ARGB32_Premultiplied);
  // Set before the painter starts, so that it paints in logical units: a rectangle of 28 then
  // covers all 56 device pixels.
  surface.setDevicePixelRatio(kScale);
  surface.fill(Qt::transparent);
  QPainter p(&surface);
  icon.paint(&p, QRect(0, 0, c.size, c.size));
  p.end();
  EXPECT_EQ(premultiplied(surface), wanted);
}

// Named by position because the sizes repeat, and test names must differ within a suite.
INSTANTIATE_TEST_SUITE_P(Glyphs, IconAtScaleTwo,
                         ::testing::Values(IconCase{shell::Glyph::Person, 16}, IconCase{shell::Glyph::Clock, 16},
                                           IconCase{shell::Glyph::Fingerprint, 28}, IconCase{shell::Glyph::Report, 28},
                                           IconCase{shell::Glyph::Exit, 28}),
                         [](const auto& param) { return "Glyph" + std::to_string(param.index); });

// The header bars' items take the style's standard icons at 28 logical
// pixels: on this screen each must come at 56 device pixels, not as a
// smaller picture the screen enlarges.
class HeaderIconAtScaleTwo : public ::testing::TestWithParam<QStyle::StandardPixmap> {};

TEST_P(HeaderIconAtScaleTwo, HasTwiceThePixelsEachWay) {
  widgets::HeaderBar bar;
  const int item = bar.addItem(QApplication::style()->standardIcon(GetParam()), QStringLiteral("Procesar"));
  const QToolButton* button = bar.button(item);
  const QPixmap asked = button->icon().pixmap(button->iconSize());
  EXPECT_EQ(button->iconSize(), QSize(28, 28));
  EXPECT_EQ(asked.size(), button->iconSize() * kScale);
  EXPECT_EQ(asked.devicePixelRatio(), kScale);
}

// The names carry the enum's number, so listing a pixmap twice would give two tests the same name.
INSTANTIATE_TEST_SUITE_P(HeaderItems, HeaderIconAtScaleTwo,
                         ::testing::Values(QStyle::SP_BrowserReload, QStyle::SP_BrowserStop, QStyle::SP_MediaPlay,
                                           QStyle::SP_MediaStop, QStyle::SP_DriveNetIcon, QStyle::SP_DialogCloseButton,
                                           QStyle::SP_DialogCancelButton, QStyle::SP_FileDialogNewFolder,
                                           QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogDetailedView,
                                           QStyle::SP_FileDialogListView, QStyle::SP_FileIcon, QStyle::SP_TrashIcon,
                                           QStyle::SP_ArrowUp, QStyle::SP_ArrowDown, QStyle::SP_DialogSaveButton,
                                           QStyle::SP_DialogOpenButton),
                         [](const auto& param) { return "Pixmap" + std::to_string(static_cast<int>(param.param)); });

// The windows' own pictures, drawn at the screen's pixels.
struct PictureCase {
  // Also becomes the test's name, so it may hold only letters and digits.
  const char* window;
  // A function and not a ready window, because the window may be built only inside the test, once
  // the application and the tables exist.
  std::function<std::unique_ptr<QWidget>()> open;
  std::function<const QLabel*(const QWidget&)> picture;
};

// The fixture already has a base class of its own, so the parameter comes in through
// WithParamInterface instead of TestWithParam.
class PictureAtScaleTwo : public testsupport::ScriptedTest, public ::testing::WithParamInterface<PictureCase> {
protected:
  testsupport::WorkFolder place_;
};

TEST_P(PictureAtScaleTwo, HasTwiceThePixelsOfItsPlace) {
  datastore::registerStandardIndexes();
  // The windows are opened on real tables, so these are made first.
  datastore::createMissingTables(place_.path());
  const std::unique_ptr<QWidget> window = GetParam().open();
  const QPixmap shown = GetParam().picture(*window)->pixmap();
  // An empty pixmap would pass the size check below, as zero is twice zero.
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.devicePixelRatio(), kScale);
  EXPECT_EQ(QSizeF(shown.size()), shown.deviceIndependentSize() * kScale);
}

// Each picture function casts to the very type its open function builds, without a check, so the
// two must be changed together. The fingerprint window appears twice to test both hands
// separately.
INSTANTIATE_TEST_SUITE_P(
    Windows, PictureAtScaleTwo,
    ::testing::Values(
        PictureCase{"TIndexArchivos", [] { return std::make_unique<datastore::TIndexArchivos>(); },
                    [](const QWidget& w) { return static_cast<const datastore::TIndexArchivos&>(w).oFondo; }},
        PictureCase{"TProcPeriodo", [] { return std::make_unique<processing::TProcPeriodo>(); },
                    [](const QWidget& w) { return static_cast<const processing::TProcPeriodo&>(w).oFondo; }},
        PictureCase{"Tprocesaasistencia", [] { return std::make_unique<processing::Tprocesaasistencia>(); },
                    [](const QWidget& w) { return static_cast<const processing::Tprocesaasistencia&>(w).oFondo; }},
        PictureCase{"TRegistrarHuellaLeftHand",
                    [] {
                      return std::make_unique<clocks::TRegistrarHuella>(1, 1, QStringLiteral("00000001"),
                                                                        QStringLiteral("11111111"));
                    },
                    [](const QWidget& w) { return static_cast<const clocks::TRegistrarHuella&>(w).omanoizquierda; }},
        PictureCase{"TRegistrarHuellaRightHand",
                    [] {
                      return std::make_unique<clocks::TRegistrarHuella>(1, 1, QStringLiteral("00000001"),
                                                                        QStringLiteral("11111111"));
                    },
                    [](const QWidget& w) { return static_cast<const clocks::TRegistrarHuella&>(w).omanoderecha; }}),
    [](const auto& param) { return std::string(param.param.window); });

} // namespace

// Both settings are read while QApplication is built, so they are put in place before it, and a
// value already in the environment is left alone. The program's style is chosen before the tests
// run because the header icons are taken from the application's style.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  widgets::useProgramStyle();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
