/*
 * Turns a listing into pages of placed items and draws them on whatever device a painter has. The
 * Report constructor measures the texts, chooses the sheet and lists the printed lines; page()
 * then places one page from those measures, and paintReportPage scales it to the device. Text
 * extraction reads the same page model that is painted, so both show the same content.
 * PageDocument skips the layout and hands ready-made pages to the same painter.
 */
#include "widgets/report.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace widgets {

namespace {

// At 300 dots to the inch this is a third of an inch, about 8.5 mm.
constexpr double kMargin = 100;     // dots around the printed area
constexpr double kRuleWidth = 2;    // dots
constexpr double kDoubleRuleGap = 6; // between the two lines of a double rule

// Row and column stay at -1 here; page() fills them in for cells and headings.
PageItem text(PageItem::Role role, const QRectF& rect, const QString& s, Qt::Alignment alignment) {
  PageItem item;
  item.kind = PageItem::Kind::Text;
  item.role = role;
  item.rect = rect;
  item.text = s;
  item.alignment = alignment;
  return item;
}

// The rectangle has no height or no width for a straight line; the painter uses just its two
// corners.
PageItem rule(double x1, double y1, double x2, double y2) {
  PageItem item;
  item.kind = PageItem::Kind::Rule;
  item.role = PageItem::Role::Rule;
  item.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
  return item;
}

QSizeF a4Dots(QPageLayout::Orientation orientation) { return a4Sheet(orientation); }

} // namespace

// A4 is 210 by 297 mm, which gives about 2480.3 by 3507.9 dots; the fractions are kept, and
// landscape swaps the two.
QSizeF a4Sheet(QPageLayout::Orientation orientation) {
  const QSizeF mm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
  const QSizeF dots(mm.width() / 25.4 * kReportDpi, mm.height() / 25.4 * kReportDpi);
  return orientation == QPageLayout::Landscape ? dots.transposed() : dots;
}

PageDocument::PageDocument(std::vector<Page> pages, QString jobName, ReportFont font)
    : pages_(std::move(pages)), jobName_(std::move(jobName)), font_(std::move(font)) {}

// The first page decides for the whole document. A square page, or no page, counts as portrait.
QPageLayout::Orientation PageDocument::orientation() const {
  if (pages_.empty()) return QPageLayout::Portrait;
  const QSizeF size = pages_.front().size;
  return size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

void PageDocument::paintPage(QPainter& painter, int index) const {
  if (index < 0 || index >= pageCount()) return;
  // No page picture is handed over, so a picture item without an image of its own draws nothing.
  paintReportPage(painter, pages_[static_cast<std::size_t>(index)], font_, std::nullopt);
}

QStringList PageDocument::pageTexts(int index) const {
  if (index < 0 || index >= pageCount()) return {};
  return pages_[static_cast<std::size_t>(index)].lines();
}

std::optional<QImage> reportPicture() {
  for (const char* name : {":/velmora/NUEVO", ":/velmora/NUEVO.png", ":/velmora/NUEVO.bmp", ":/velmora/NUEVO.jpg"}) {
    const QString path = QString::fromLatin1(name);
    // A file that exists but cannot be decoded does not end the search; the next name is tried.
    if (!QFile::exists(path)) continue;
    QImage image(path);
    if (!image.isNull()) return image;
  }
  return std::nullopt;
}

QFont reportQFont(const ReportFont& font) {
  QFont f(font.family);
  f.setStyleHint(QFont::SansSerif);
  // The size is set in pixels, one per dot, so that measuring and drawing agree whatever the
  // device's resolution: 8 points give 8 * 300 / 72 = 33.3, rounded to 33. Qt refuses a pixel size
  // below 1, hence the lower bound.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.points * kReportDpi / 72.0))));
  f.setBold(font.bold);
  return f;
}

QStringList Page::texts(PageItem::Role role) const {
  QStringList out;
  for (const auto& item : items)
    if (item.kind == PageItem::Kind::Text && item.role == role) out << item.text;
  return out;
}

// Only neighbouring repeats are dropped, which is enough because page() places a row's cells one
// after the other.
std::vector<int> Page::rows() const {
  std::vector<int> out;
  for (const auto& item : items)
    if (item.role == PageItem::Role::Cell && (out.empty() || out.back() != item.row)) out.push_back(item.row);
  return out;
}

QStringList Page::lines() const {
  // Texts that share a top edge stand on one line.
  std::map<long, std::vector<const PageItem*>> byLine;
  // Tops are rounded to whole dots, so 100.2 and 100.4 share a line. The map's key order then
  // yields the lines from top to bottom.
  for (const auto& item : items)
    if (item.kind == PageItem::Kind::Text) byLine[std::lround(item.rect.top())].push_back(&item);
  QStringList out;
  for (auto& [top, line] : byLine) {
    // The order follows the left edges of the boxes, not where aligned text ends up inside them;
    // boxes with equal edges keep the order they were placed in.
    std::stable_sort(line.begin(), line.end(),
                     [](const PageItem* a, const PageItem* b) { return a->rect.left() < b->rect.left(); });
    QStringList parts;
    for (const PageItem* item : line) parts << item->text;
    out << parts.join(QLatin1Char(' '));
  }
  return out;
}

int Page::count(PageItem::Role role) const {
  return static_cast<int>(
      std::count_if(items.begin(), items.end(), [role](const PageItem& item) { return item.role == role; }));
}

Report::Report(ReportDefinition definition, int rowCount, QDateTime printedAt)
    : definition_(std::move(definition)), rowCount_(std::max(0, rowCount)),
      headerText_(printedAt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))) {
  // The column functions run here for measuring and again in page() for placing, so they must
  // return the same text both times; a longer one would not fit its box.
  const QFontMetricsF fm(reportQFont(definition_.font));
  lineHeight_ = fm.height();
  const bool ruledRows = definition_.rules == ReportRules::All;
  const double cellPad = definition_.rules == ReportRules::None ? 0 : fm.horizontalAdvance(QLatin1Char(' ')) / 2;
  rowHeight_ = ruledRows ? lineHeight_ * 1.3 : lineHeight_;

  // Each column as wide as its widest text, then a blank before the next.
  const double blank = fm.horizontalAdvance(QLatin1Char(' '));
  double x = kMargin;
  for (const auto& column : definition_.columns) {
    double widest = fm.horizontalAdvance(column.heading);
    if (column.value) {
      // Listings repeat their texts (days, dates, times): each is measured once.
      QSet<QString> measured;
      for (int r = 0; r < rowCount_; ++r) {
        const QString value = column.value(r);
        if (measured.contains(value)) continue;
        measured.insert(value);
        widest = std::max(widest, fm.horizontalAdvance(value));
      }
    }
    // With a widest text of 200, padding of 5, a blank of 10 and a gap of 16, the column takes 200
    // + 10 + 10 + 16 = 236 dots.
    const double width = widest + 2 * cellPad + blank + definition_.columnGap;
    lefts_.push_back(x);
    widths_.push_back(width);
    textWidths_.push_back(widest);
    x += width;
  }
  const double tableWidth = x - kMargin;

  // The sheet: portrait when the columns fit, else landscape, else a larger
  // landscape sheet that the painter draws smaller.
  pageSize_ = a4Dots(QPageLayout::Portrait);
  if (tableWidth > pageSize_.width() - 2 * kMargin) {
    orientation_ = QPageLayout::Landscape;
    pageSize_ = a4Dots(orientation_);
    const double room = pageSize_.width() - 2 * kMargin;
    if (tableWidth > room) {
      // Both sides grow by one factor, which keeps the sheet's shape. A table 4000 dots wide needs
      // 4200 with its margins, so the landscape sheet grows by 4200 / 3507.9, about 1.2, to
      // roughly 4200 by 2970.
      const double grow = (tableWidth + 2 * kMargin) / pageSize_.width();
      pageSize_ = QSizeF(pageSize_.width() * grow, pageSize_.height() * grow);
    }
  }

  // These steps must match the ones page() takes down to the headings' double rule, or the rows
  // would run into the headings or leave a gap. The rows start 4 dots below the lower rule.
  double y = kMargin + 2 * lineHeight_ + lineHeight_ / 2; // under the date line and the title
  if (definition_.ruleAboveHeadings) y += kDoubleRuleGap + kRuleWidth * 2 + lineHeight_ / 4;
  y += lineHeight_ + kDoubleRuleGap * 2 + kRuleWidth * 2; // the headings and their double rule
  bodyTop_ = y;
  // The page number takes the last line above the margin; the other half line keeps the rows clear
  // of it.
  bodyBottom_ = pageSize_.height() - kMargin - lineHeight_ * 1.5;
  // At least one line, even if the body has no room for it, since pageCount() divides by this. A
  // body of 3100 dots with rows of 38 holds 81.
  linesPerPage_ = std::max(1, static_cast<int>(std::floor((bodyBottom_ - bodyTop_) / rowHeight_)));

  lines_.reserve(static_cast<std::size_t>(rowCount_));
  const bool grouped = definition_.groupKey && definition_.groupFooter;
  // The key is asked for once per row by looking one row ahead. Keys A, A, B give row 0, row 1,
  // footer of 1, row 2, footer of 2. The last row closes its group whatever its key, even an empty
  // one.
  QString key = grouped && rowCount_ > 0 ? definition_.groupKey(0) : QString();
  for (int r = 0; r < rowCount_; ++r) {
    lines_.push_back({r, false});
    if (!grouped) continue;
    const QString next = r + 1 < rowCount_ ? definition_.groupKey(r + 1) : QString();
    if (r + 1 == rowCount_ || next != key) lines_.push_back({r, true});
    key = next;
  }
}

int Report::pageCount() const {
  const int lines = static_cast<int>(lines_.size());
  // Rounds up: 82 lines at 81 a page make 2 pages. A listing without rows still gets one page,
  // with its headings. Footers count as lines, so one may open the page after its group's last
  // row.
  return std::max(1, (lines + linesPerPage_ - 1) / linesPerPage_);
}

// An index past the last page yields a page with headings and page number but no rows.
Page Report::page(int index) const {
  Page p;
  p.number = index + 1;
  p.size = pageSize_;
  const double left = kMargin;
  const double right = pageSize_.width() - kMargin;
  const double tableRight = lefts_.empty() ? left : lefts_.back() + widths_.back();
  const bool ruled = definition_.rules != ReportRules::None;
  const double cellPad = ruled ? QFontMetricsF(reportQFont(definition_.font)).horizontalAdvance(QLatin1Char(' ')) / 2 : 0;

  // Items are drawn in list order, so being placed first puts the picture beneath the texts and
  // rules.
  if (definition_.picture) {
    PageItem picture;
    picture.kind = PageItem::Kind::Picture;
    picture.role = PageItem::Role::Picture;
    picture.rect = QRectF(QPointF(66, 66), QPointF(300, 250));
    p.items.push_back(picture);
  }

  double y = kMargin;
  p.items.push_back(text(PageItem::Role::Header, QRectF(left, y, right - left, lineHeight_), headerText_,
                         Qt::AlignLeft));
  y += lineHeight_;
  // The title's box spans the sheet from edge to edge, so it is centred on the paper and not on
  // the table.
  p.items.push_back(text(PageItem::Role::Title, QRectF(0, y, pageSize_.width(), lineHeight_), definition_.title,
                         Qt::AlignHCenter));
  y += lineHeight_ + lineHeight_ / 2;
  if (definition_.ruleAboveHeadings) {
    p.items.push_back(rule(left, y, tableRight, y));
    p.items.push_back(rule(left, y + kDoubleRuleGap, tableRight, y + kDoubleRuleGap));
    y += kDoubleRuleGap + kRuleWidth * 2 + lineHeight_ / 4;
  }
  for (std::size_t c = 0; c < definition_.columns.size(); ++c) {
    // The box is as wide as the column's widest text, without the blank and the gap, so
    // right-aligned text still stands clear of the next column.
    PageItem heading = text(PageItem::Role::Heading,
                            QRectF(lefts_[c] + cellPad, y, textWidths_[c], lineHeight_),
                            definition_.columns[c].heading, definition_.columns[c].alignment);
    heading.column = static_cast<int>(c);
    p.items.push_back(heading);
  }
  y += lineHeight_ + kDoubleRuleGap;
  p.items.push_back(rule(left, y, tableRight, y));
  p.items.push_back(rule(left, y + kDoubleRuleGap, tableRight, y + kDoubleRuleGap));
  const double rulesTop = y + kDoubleRuleGap;
  y = bodyTop_;

  const std::size_t first = static_cast<std::size_t>(index) * static_cast<std::size_t>(linesPerPage_);
  const std::size_t last = std::min(lines_.size(), first + static_cast<std::size_t>(linesPerPage_));
  // Rows with rules are 1.3 lines high; the extra is split evenly above and below the text, 6 dots
  // each for a line of 40.
  const double textOffset = (rowHeight_ - lineHeight_) / 2;
  for (std::size_t i = first; i < last; ++i) {
    const Line& line = lines_[i];
    if (line.footer) {
      p.items.push_back(text(PageItem::Role::GroupFooter, QRectF(left + cellPad, y + textOffset, right - left, lineHeight_),
                             definition_.groupFooter(line.row), Qt::AlignLeft));
    } else {
      for (std::size_t c = 0; c < definition_.columns.size(); ++c) {
        const auto& column = definition_.columns[c];
        PageItem cell = text(PageItem::Role::Cell,
                             QRectF(lefts_[c] + cellPad, y + textOffset, textWidths_[c], lineHeight_),
                             column.value ? column.value(line.row) : QString(), column.alignment);
        cell.row = line.row;
        cell.column = static_cast<int>(c);
        p.items.push_back(cell);
      }
    }
    y += rowHeight_;
    if (definition_.rules == ReportRules::All) p.items.push_back(rule(left, y, tableRight, y));
  }
  // The vertical rules start at the lower heading rule and end under the page's last line,
  // crossing group footers too. A page without lines gets none.
  if (ruled && !lefts_.empty() && last > first) {
    for (const double x : lefts_) p.items.push_back(rule(x, rulesTop, x, y));
    p.items.push_back(rule(tableRight, rulesTop, tableRight, y));
  }

  const double footerTop = pageSize_.height() - kMargin - lineHeight_;
  p.items.push_back(text(PageItem::Role::Footer, QRectF(left, footerTop, right - left, lineHeight_),
                         definition_.pageWord + QString::number(p.number), Qt::AlignRight));
  return p;
}

void Report::paintPage(QPainter& painter, int index) const {
  paintReportPage(painter, page(index), definition_.font, definition_.picture);
}

void paintReportPage(QPainter& painter, const Page& page, const ReportFont& font, const std::optional<QImage>& picture) {
  const QPaintDevice* device = painter.device();
  if (!device || page.size.isEmpty()) return;
  const double deviceWidth = device->width();
  const double deviceHeight = device->height();
  // The smaller ratio keeps the whole sheet on the device without distortion. A sheet grown to
  // 4200 dots drawn on a device 3508 wide gets about 0.84.
  const double scale = std::min(deviceWidth / page.size.width(), deviceHeight / page.size.height());

  painter.save();
  painter.scale(scale, scale);
  painter.setFont(reportQFont(font));
  QPen pen(Qt::black);
  pen.setWidthF(kRuleWidth);
  painter.setPen(pen);
  for (const auto& item : page.items) {
    switch (item.kind) {
    case PageItem::Kind::Text:
      if (item.font) painter.setFont(reportQFont(*item.font));
      painter.drawText(item.rect, static_cast<int>(item.alignment | Qt::AlignVCenter) | Qt::TextSingleLine, item.text);
      // Back to the page's font, because later items without one rely on it.
      if (item.font) painter.setFont(reportQFont(font));
      break;
    case PageItem::Kind::Rule: painter.drawLine(item.rect.topLeft(), item.rect.bottomRight()); break;
    case PageItem::Kind::Picture:
      if (!item.image.isNull()) {
        painter.drawImage(item.rect, item.image);
      } else if (picture) {
        // The picture's rectangle is in pixels of the printing device (taken
        // as dots of the sheet), whatever the scale of the rest of the page.
        painter.save();
        painter.resetTransform();
        // The plain A4 sheet is used here, not page.size, so a sheet grown for a wide table does
        // not shrink the picture.
        const QSizeF sheet = a4Dots(deviceWidth > deviceHeight ? QPageLayout::Landscape : QPageLayout::Portrait);
        const double dots = std::min(deviceWidth / sheet.width(), deviceHeight / sheet.height());
        painter.scale(dots, dots);
        painter.drawImage(item.rect, *picture);
        painter.restore();
      }
      break;
    }
  }
  painter.restore();
}

// The printer's resolution need not match the report's dots, as painting scales to the device. The
// result is the one printDocument gives.
bool writeReportPdf(const Report& report, const QString& file) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  platform::preparePrinter(printer, report, report.definition().title);
  return platform::printDocument(printer, report);
}

} // namespace widgets
