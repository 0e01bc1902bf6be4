#pragma once

#include "platform/printdocument.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// The report engine of the listings: a listing's rows laid out on pages (the
// date and time line at the top, the title under it, the column headings,
// the rows, "Page: " and the number at the bottom) as a page model of placed
// texts, rules and pictures, and one painter that draws a page of it on the
// preview, the printer or a PDF file.
//
// Positions are in dots of 1/300 inch on the sheet. A listing wider than the
// sheet is laid out on a larger sheet of the same shape and drawn smaller,
// so that no column is ever cut off.
namespace widgets {

inline constexpr double kReportDpi = 300.0;

// The one font of a printout: headings, rows, header and footer alike.
struct ReportFont {
  QString family = QStringLiteral("Arial");
  double points = 8;
  bool bold = false;
};

enum class ReportRules {
  None,     // no rules between rows or columns
  All,      // rules between all rows and columns
  Vertical, // rules between columns only
};

struct ReportColumn {
  QString heading;
  // The column's text for a row (numbered from 0 in print order).
  std::function<QString(int row)> value;
  Qt::Alignment alignment = Qt::AlignLeft;
};

struct ReportDefinition {
  QString title;
  ReportFont font;
  std::vector<ReportColumn> columns;
  ReportRules rules = ReportRules::None;
  QString pageWord = QStringLiteral("Page: ");
  QString jobName;
  // Extra space between columns, in dots; listings that give a column gap
  // give 16.
  double columnGap = 0;
  // The double rule above the headings (the grouped layout keeps it).
  bool ruleAboveHeadings = false;
  // Drawn at the start of every page into the device-pixel rectangle left
  // 66, top 66, right 300, bottom 250; none: nothing is drawn.
  std::optional<QImage> picture;
  // Groups: consecutive rows with the same key form a group, and after its
  // last row the footer of that row prints on a line of its own.
  std::function<QString(int row)> groupKey;
  std::function<QString(int lastRow)> groupFooter;
};

// The page picture the listings draw, "NUEVO" of the program's resources;
// none when the program holds no picture of that name.
std::optional<QImage> reportPicture();

// The listing's font, in dots.
QFont reportQFont(const ReportFont& font);

struct PageItem {
  enum class Kind { Text, Rule, Picture };
  // Placed: a text or picture a free-drawn page (the person's card) puts
  // where it wants, in a font of its own.
  enum class Role { Header, Title, Heading, Cell, GroupFooter, Footer, Rule, Picture, Placed };
  Kind kind = Kind::Text;
  Role role = Role::Cell;
  // Text: the box the text is aligned in; Rule: from the top-left corner to
  // the bottom-right one (a horizontal or vertical line); Picture: the
  // target in device pixels, or in dots of the page for a picture of the
  // item's own.
  QRectF rect;
  QString text;
  Qt::Alignment alignment = Qt::AlignLeft;
  int row = -1;    // Cell: the row it belongs to
  int column = -1; // Cell and Heading: the column
  // A text in a font of its own rather than the page's.
  std::optional<ReportFont> font;
  // A picture of the item's own (a person's photo), stretched over `rect`;
  // a null image draws the page picture the painter is given.
  QImage image;
};

struct Page {
  int number = 0; // from 1
  QSizeF size;    // in dots
  std::vector<PageItem> items;

  // The texts of one role, in the order they were placed.
  QStringList texts(PageItem::Role role) const;
  // The rows printed on the page (numbers in print order).
  std::vector<int> rows() const;
  // The texts of the page line by line, top to bottom, each line's texts
  // joined by a blank in their left-to-right order.
  QStringList lines() const;
  int count(PageItem::Role role) const;
};

// A laid-out printout over `rowCount` rows. The date and time line is
// taken when the report is made.
class Report final : public platform::PrintDocument {
public:
  Report(ReportDefinition definition, int rowCount, QDateTime printedAt);

  const ReportDefinition& definition() const { return definition_; }
  int rowCount() const { return rowCount_; }
  QSizeF pageSize() const { return pageSize_; }
  // Where each column starts and how wide it is, in dots.
  const std::vector<double>& columnLefts() const { return lefts_; }
  const std::vector<double>& columnWidths() const { return widths_; }
  int linesPerPage() const { return linesPerPage_; }

  // The page laid out (from 0); built when asked for.
  Page page(int index) const;

  int pageCount() const override;
  QPageLayout::Orientation orientation() const override { return orientation_; }
  QString jobName() const override { return definition_.jobName; }
  void paintPage(QPainter& painter, int index) const override;
  QStringList pageTexts(int index) const override { return page(index).lines(); }

private:
  // A printed line: a row, or the footer of the group that ends at a row.
  struct Line {
    int row;
    bool footer;
  };

  ReportDefinition definition_;
  int rowCount_ = 0;
  QString headerText_;
  QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
  QSizeF pageSize_;
  double lineHeight_ = 0;
  double rowHeight_ = 0;
  double bodyTop_ = 0;
  double bodyBottom_ = 0;
  int linesPerPage_ = 1;
  std::vector<double> lefts_;
  std::vector<double> widths_;
  std::vector<double> textWidths_; // the widest text; the blank and the gap follow it
  std::vector<Line> lines_;
};

// Pages laid out by their author, item by item (the person's card): a
// document for the preview, the printer and a PDF file like any report.
class PageDocument final : public platform::PrintDocument {
public:
  PageDocument(std::vector<Page> pages, QString jobName, ReportFont font = {});

  const std::vector<Page>& pages() const { return pages_; }
  int pageCount() const override { return static_cast<int>(pages_.size()); }
  QPageLayout::Orientation orientation() const override;
  QString jobName() const override { return jobName_; }
  void paintPage(QPainter& painter, int index) const override;
  QStringList pageTexts(int index) const override;

private:
  std::vector<Page> pages_;
  QString jobName_;
  ReportFont font_;
};

// The sheet the report engine lays pages on, A4, in dots.
QSizeF a4Sheet(QPageLayout::Orientation orientation = QPageLayout::Portrait);

// Draws a page of the model over the whole of the painter's device.
void paintReportPage(QPainter& painter, const Page& page, const ReportFont& font, const std::optional<QImage>& picture);

// Writes the report to a PDF file; false when the file could not be made.
// The program prints through the preview; this is for reading a report's
// text back from paper (pdftotext) where the preview is not at hand.
bool writeReportPdf(const Report& report, const QString& file);

} // namespace widgets
