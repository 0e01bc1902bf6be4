#pragma once

#include "widgets/arraygrid.h"
#include "widgets/report.h"

#include <QString>

#include <functional>
#include <vector>

// A printout of a grid's rows through the report engine, with a preview from
// which the person prints: the listing windows print this way, and so do the
// maintenance windows that print their lists.
namespace widgets {

// Rows as printed (or exported): the grid's, in its order.
using ListingRows = std::vector<const GridRow*>;

// The element `n` of a row as the listings count them, from 1, as the grid
// shows it (dates dd/mm/yyyy); empty past the row's end.
QString element(const GridRow& row, int n);

// A printed column: its heading and its text for a row (`number` counts the
// printed rows from 1).
struct PrintColumn {
  QString heading;
  std::function<QString(const GridRow& row, int number)> value;
  Qt::Alignment alignment = Qt::AlignLeft;
};

// A column printing element `n`, cut to its first `maxChars` characters
// when given.
PrintColumn elementColumn(const QString& heading, int n, int maxChars = 0);

struct PrintLayout {
  QString title;
  ReportFont font;
  std::vector<PrintColumn> columns;
  ReportRules rules = ReportRules::None;
  QString pageWord = QStringLiteral("Page: ");
  QString jobName;
  double columnGap = 0; // 16 where a listing gives a gap
  bool picture = true;  // the page picture, when the program holds one
  bool ruleAboveHeadings = false;
  // Consecutive rows with the same key form a group; its footer prints
  // after its last row.
  std::function<QString(const GridRow&)> groupKey;
  std::function<QString(const GridRow& lastRow)> groupFooter;
};

// The report a printout of these rows makes; the date line is now. The
// report reads the rows whenever a page is drawn, so they must outlive it.
Report makeReport(const PrintLayout& layout, const ListingRows& rows);
// Shows the printout in the preview, from which the person prints it.
void printRows(QWidget* parent, const PrintLayout& layout, const ListingRows& rows);

} // namespace widgets
