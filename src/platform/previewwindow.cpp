/*
 * Shows a document page by page on screen and sends it to a printer, both through the document's
 * own paintPage. Page and zoom changes are clamped first and then redraw through render, which
 * derives the label, the enabled buttons and the sheet image from the current page and zoom.
 * Printing sets up the printer, lets the person confirm it in a dialog and only then paints the
 * pages.
 */
#include "platform/previewwindow.h"

#include "platform/printdocument.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;
// A factor, not an amount, so one step in and one step out cancel between the limits. From 1, six
// steps in give about 3.81 and the seventh is held at 4; a step out from there gives 3.2.
constexpr double kZoomStep = 1.25;
constexpr double kScreenDpi = 96.0;

// The button belongs to `parent`, which deletes it and also supplies the style its icon comes
// from.
QToolButton* toolButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setText(text);
  b->setToolTip(text);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setAutoRaise(true);
  return b;
}

} // namespace

// To be called before printDocument, as the first page is laid out when painting begins. Full page
// puts the origin at the corner of the paper rather than of the printable area, so the document's
// positions count from the paper's edge, as in the preview.
void preparePrinter(QPrinter& printer, const PrintDocument& document, const QString& title) {
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(document.orientation());
  printer.setFullPage(true);
  const QString job = document.jobName();
  printer.setDocName(job.isEmpty() ? title : job);
}

bool printDocument(QPrinter& printer, const PrintDocument& document) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  for (int i = 0; i < document.pageCount(); ++i) {
    // Beginning to paint already opens the first page, so a new one is asked for only from the
    // second on; asking each time would put a blank sheet in front.
    if (i > 0 && !printer.newPage()) return false;
    // Saved and restored around each page, so a pen, font or transform set on one page does not
    // carry over to the next.
    painter.save();
    document.paintPage(painter, i);
    painter.restore();
  }
  return painter.end();
}

PreviewWindow::PreviewWindow(const PrintDocument& document, const QString& title, QWidget* parent)
    : QDialog(parent), document_(document), title_(title) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  firstButton = toolButton(this, QStyle::SP_MediaSkipBackward, QStringLiteral("Primera"));
  previousButton = toolButton(this, QStyle::SP_MediaSeekBackward, QStringLiteral("Anterior"));
  pageLabel = new QLabel(this);
  nextButton = toolButton(this, QStyle::SP_MediaSeekForward, QStringLiteral("Siguiente"));
  lastButton = toolButton(this, QStyle::SP_MediaSkipForward, QStringLiteral("Última"));
  zoomOutButton = toolButton(this, QStyle::SP_ArrowDown, QStringLiteral("Alejar"));
  zoomInButton = toolButton(this, QStyle::SP_ArrowUp, QStringLiteral("Acercar"));
  printButton = toolButton(this, QStyle::SP_DialogSaveButton, QStringLiteral("Imprimir"));
  auto* closeButton = toolButton(this, QStyle::SP_DialogCloseButton, QStringLiteral("Cerrar"));
  // The casts give the list one element type; its order is the order of the controls from left to
  // right.
  for (QWidget* w : {static_cast<QWidget*>(firstButton), static_cast<QWidget*>(previousButton),
                     static_cast<QWidget*>(pageLabel), static_cast<QWidget*>(nextButton),
                     static_cast<QWidget*>(lastButton), static_cast<QWidget*>(zoomOutButton),
                     static_cast<QWidget*>(zoomInButton), static_cast<QWidget*>(printButton)})
    bar->addWidget(w);
  bar->addStretch(1);
  bar->addWidget(closeButton);
  layout->addLayout(bar);

  area_ = new QScrollArea(this);
  area_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  area_->setBackgroundRole(QPalette::Dark);
  sheet_ = new QLabel(area_);
  // The area does not resize its widget by itself, so render must give the sheet its size each
  // time.
  area_->setWidget(sheet_);
  layout->addWidget(area_, 1);

  // The handlers pass page numbers unchecked, even -1 for the last page of an empty document, and
  // rely on setPage to clamp them.
  connect(firstButton, &QToolButton::clicked, this, [this] { setPage(0); });
  connect(previousButton, &QToolButton::clicked, this, [this] { setPage(page_ - 1); });
  connect(nextButton, &QToolButton::clicked, this, [this] { setPage(page_ + 1); });
  connect(lastButton, &QToolButton::clicked, this, [this] { setPage(pageCount() - 1); });
  connect(zoomInButton, &QToolButton::clicked, this, &PreviewWindow::zoomIn);
  connect(zoomOutButton, &QToolButton::clicked, this, &PreviewWindow::zoomOut);
  connect(printButton, &QToolButton::clicked, this, &PreviewWindow::print);
  connect(closeButton, &QToolButton::clicked, this, &QDialog::accept);

  resize(900, 1000);
  // Comes last because render uses the buttons, the label and the sheet made above.
  render();
}

int PreviewWindow::pageCount() const { return document_.pageCount(); }

void PreviewWindow::setPage(int page) {
  // With three pages, 3 becomes 2 and -1 becomes 0. The inner max keeps the upper bound at 0 for
  // an empty document, since clamp needs bounds in order.
  page_ = std::clamp(page, 0, std::max(0, pageCount() - 1));
  render();
}

void PreviewWindow::setZoom(double zoom) {
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  render();
}

void PreviewWindow::zoomIn() { setZoom(zoom_ * kZoomStep); }
void PreviewWindow::zoomOut() { setZoom(zoom_ / kZoomStep); }

void PreviewWindow::render() {
  const int count = pageCount();
  // Pages count from 0 inside and from 1 in the label; an empty document reads "Página 0 de 0".
  pageLabel->setText(QStringLiteral("Página %1 de %2").arg(count == 0 ? 0 : page_ + 1).arg(count));
  firstButton->setEnabled(page_ > 0);
  previousButton->setEnabled(page_ > 0);
  nextButton->setEnabled(page_ + 1 < count);
  lastButton->setEnabled(page_ + 1 < count);
  // An exact comparison is enough: clamp stores the limit itself once it is reached.
  zoomInButton->setEnabled(zoom_ < kMaxZoom);
  zoomOutButton->setEnabled(zoom_ > kMinZoom);

  const QSizeF mm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
  QSizeF sheet = document_.orientation() == QPageLayout::Landscape ? mm.transposed() : mm;
  // Dots per millimetre, before the screen's scaling: at zoom 1 about 3.78, so an upright A4 sheet
  // of 210 x 297 mm is shown at 794 x 1123.
  const double dots = kScreenDpi * zoom_ / 25.4;
  const QSize shown(static_cast<int>(std::lround(sheet.width() * dots)),
                    static_cast<int>(std::lround(sheet.height() * dots)));
  // One image pixel per screen pixel, or a scaled screen shows the page
  // blurred. The ratio is set only once the page is drawn: the documents
  // lay themselves out over the device's pixels.
  ratio_ = devicePixelRatioF();
  QImage image(shown * ratio_, QImage::Format_RGB32);
  // A new image holds undefined pixels; filled, it also serves as the blank sheet of an empty
  // document.
  image.fill(Qt::white);
  if (count > 0) {
    // The inner block ends the painter before the image is changed and copied below.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    document_.paintPage(painter, page_);
  }
  image.setDevicePixelRatio(ratio_);
  shown_ = image;
  sheet_->setPixmap(QPixmap::fromImage(image));
  // In logical pixels, not image pixels: at a ratio of 2 the image is 1588 x 2246 but the label
  // stays 794 x 1123.
  sheet_->resize(shown);
}

void PreviewWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The screen the window opens on may scale otherwise than the one it was
  // built for.
  if (!qFuzzyCompare(devicePixelRatioF(), ratio_)) render();
}

namespace {
// One name for all preview windows, kept only while the program runs; empty means no printer was
// chosen.
QString& chosenPrinterName() {
  static QString name;
  return name;
}
} // namespace

void setChosenPrinter(const QString& name) { chosenPrinterName() = name; }
QString chosenPrinter() { return chosenPrinterName(); }

void PreviewWindow::print() {
  QPrinter printer(QPrinter::HighResolution);
  preparePrinter(printer, document_, title_);
  // Set before the dialog is made, so that it opens on this printer. What the person picks there
  // applies to this print only and is not stored as the chosen printer.
  if (!chosenPrinter().isEmpty()) printer.setPrinterName(chosenPrinter());
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  printDocument(printer, document_);
}

} // namespace platform
