/*
 * Drives a small three-page document through the preview window, through the modeless preview of
 * the Qt dialog service and through the scripted dialogs. The document counts its own paint calls,
 * so the tests can tell which pages were painted as well as what is on show. Each page has its
 * band at a different height, and sampling one pixel of the window's image is enough to recognise
 * the page. The scripted tests then look at the recorded texts and at a PDF written from the same
 * document.
 */
#include "platform/previewwindow.h"
#include "platform/printdocument.h"
#include "platform/scripted.h"
#include "support/scripted_test.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Three pages, each drawing a black band at a height of its own, that count
// how often they were drawn.
class Bands final : public platform::PrintDocument {
public:
  // Mutable because paintPage is const and still has to count. It holds one entry per page, so its
  // length must stay equal to pageCount.
  mutable std::vector<int> drawn = std::vector<int>(3, 0);

  int pageCount() const override { return 3; }
  QPageLayout::Orientation orientation() const override { return QPageLayout::Portrait; }
  QString jobName() const override { return QStringLiteral("Bandas"); }
  void paintPage(QPainter& painter, int index) const override {
    // The index counts from 0 and must be below 3, since the vector is read without a bounds
    // check.
    ++drawn[static_cast<std::size_t>(index)];
    const auto* d = painter.device();
    // The band starts at (index + 1) / 4 of the height and is a twentieth of it thick. On a device
    // 1000 high, index 1 fills rows 500 to 550. Working in shares keeps the position the same at
    // every zoom and in the PDF.
    painter.fillRect(QRectF(0, d->height() * (index + 1) / 4.0, d->width(), d->height() / 20.0), Qt::black);
  }
  QStringList pageTexts(int index) const override { return {QStringLiteral("Banda %1").arg(index + 1)}; }
};

// Looks two pixels below the given share, so rounding at the band's upper edge does not matter. In
// an image 800 high, 0.25 gives row 202, inside the first page's band of 200 to 240.
bool blackAt(const QImage& image, double heightShare) {
  return image.pixelColor(image.width() / 2, static_cast<int>(image.height() * heightShare) + 2) == QColor(Qt::black);
}

} // namespace

TEST(PreviewWindow, ShowsOnePageAtATimeAndMovesBetweenThem) {
  Bands doc;
  platform::PreviewWindow w(doc, QStringLiteral("Listado"));
  EXPECT_EQ(w.windowTitle(), "Listado");
  EXPECT_EQ(w.pageLabel->text(), "Página 1 de 3");
  EXPECT_TRUE(blackAt(w.pageImage(), 0.25));
  EXPECT_FALSE(w.previousButton->isEnabled());
  EXPECT_TRUE(w.nextButton->isEnabled());
  // Only the page on show was drawn.
  EXPECT_EQ(doc.drawn, (std::vector<int>{1, 0, 0}));

  // From here the page index counts from 0 while the label counts from 1, so index 2 reads "Página
  // 3 de 3".
  QTest::mouseClick(w.nextButton, Qt::LeftButton);
  EXPECT_EQ(w.page(), 1);
  EXPECT_TRUE(blackAt(w.pageImage(), 0.5));
  QTest::mouseClick(w.lastButton, Qt::LeftButton);
  EXPECT_EQ(w.pageLabel->text(), "Página 3 de 3");
  EXPECT_TRUE(blackAt(w.pageImage(), 0.75));
  EXPECT_FALSE(w.nextButton->isEnabled());
  w.setPage(10); // kept within the document
  EXPECT_EQ(w.page(), 2);
  QTest::mouseClick(w.firstButton, Qt::LeftButton);
  EXPECT_EQ(w.page(), 0);
}

TEST(PreviewWindow, ZoomsInAndOutWithinLimits) {
  Bands doc;
  platform::PreviewWindow w(doc, QStringLiteral("Listado"));
  // The size at the starting zoom is the reference for the comparisons below.
  const QSize base = w.pageImage().size();
  // A4 at the screen's size keeps the sheet's shape.
  EXPECT_NEAR(static_cast<double>(base.height()) / base.width(), 297.0 / 210.0, 0.01);
  QTest::mouseClick(w.zoomInButton, Qt::LeftButton);
  EXPECT_GT(w.pageImage().width(), base.width());
  // One step in was taken, so two steps out are needed to end below the starting width.
  QTest::mouseClick(w.zoomOutButton, Qt::LeftButton);
  QTest::mouseClick(w.zoomOutButton, Qt::LeftButton);
  EXPECT_LT(w.pageImage().width(), base.width());
  // Zoom is a factor held between 0.25 and 4.0: 100 becomes 4.0 and 0.01 becomes 0.25. At each
  // limit the button that would go further is disabled.
  w.setZoom(100);
  EXPECT_DOUBLE_EQ(w.zoom(), 4.0);
  EXPECT_FALSE(w.zoomInButton->isEnabled());
  w.setZoom(0.01);
  EXPECT_DOUBLE_EQ(w.zoom(), 0.25);
  EXPECT_FALSE(w.zoomOutButton->isEnabled());
}

// The preview of the person's card: the person goes on in the window behind.
TEST(PreviewWindow, AModelessPreviewReturnsAtOnceAndKeepsItsDocumentWhileOpen) {
  QWidget owner;
  owner.show();
  auto doc = std::make_shared<Bands>();
  // A weak pointer sees whether the document is alive without keeping it so. Once doc is moved
  // away below, the test owns no reference and cannot hide an early release.
  const std::weak_ptr<Bands> watch = doc;
  platform::qtServices().dialogs->showPreview(&owner, QStringLiteral("Ficha"), std::move(doc));
  // The window is found through its owner, which works because the preview is made a child of it.
  platform::PreviewWindow* shown = owner.findChild<platform::PreviewWindow*>();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_FALSE(shown->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(shown->windowTitle(), "Ficha");
  EXPECT_FALSE(watch.expired()) << "the preview keeps its pages";
  shown->close();
  // The release may need the event loop to run, so this handles events for up to 2000 ms and does
  // not check straight after close().
  EXPECT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, 2000)) << "closing the preview lets its pages go";
  EXPECT_EQ(owner.findChild<platform::PreviewWindow*>(), nullptr);
}

class ScriptedPreview : public testsupport::ScriptedTest {};

TEST_F(ScriptedPreview, RecordsTheTextsOfEveryPageAndDrawsThemIntoAPdf) {
  testsupport::TempDir dir;
  const QString pdf = QString::fromStdString((dir / "bandas.pdf").string());
  Bands doc;
  // The first step names a file and so draws the pages into a PDF; the second names none and only
  // records.
  scripted.dialogs().expectPreview(pdf).expectPreview();
  platform::dialogs().preview(nullptr, QStringLiteral("Listado"), doc);
  platform::dialogs().preview(nullptr, QStringLiteral("Otra vez"), doc);

  ASSERT_EQ(scripted.dialogs().shown().size(), 2u);
  const auto& first = scripted.dialogs().shown()[0];
  EXPECT_EQ(first.kind, platform::ScriptedDialogs::Kind::Preview);
  EXPECT_EQ(first.title, "Listado");
  EXPECT_EQ(first.text, "Bandas");
  EXPECT_EQ(first.pages, (std::vector<QStringList>{{"Banda 1"}, {"Banda 2"}, {"Banda 3"}}));
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5) == "%PDF-");
  // Every page drawn once for the PDF; the second preview drew nothing.
  EXPECT_EQ(doc.drawn, (std::vector<int>{1, 1, 1}));
  // The texts come from pageTexts, not from painting, so they are recorded even when no page is
  // drawn.
  EXPECT_EQ(scripted.dialogs().shown()[1].pages.size(), 3u);
}
