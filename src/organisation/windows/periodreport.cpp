/*
 * Lays plain text out as a grid of equal character cells on fixed-size sheets, for painting or
 * reading back as text. The constructor cuts the lines and fixes the cell size and rows per sheet;
 * paging, painting and text extraction all slice the same stored lines by that row count.
 */
#include "organisation/windows/periodreport.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace organisation {

CharacterGridDocument::CharacterGridDocument(const QString& text, int width, int lines, QString jobName)
    : width_(std::max(1, width)), jobName_(std::move(jobName)) {
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n")))) lines_ << line.left(width_);
  columnPitch_ = (kSheetWidth - kLeft - kRight) / width_;
  // The pitch shrinks to fit lines + 5 rows: 60 gives 65 rows a sheet. The 1e-9 below stops a
  // rounding excess from adding a 66th.
  linePitch_ = (kSheetHeight - kTop - kBottom) / (std::max(0, lines) + 5);
  // A line belongs on a sheet while it starts above the bottom margin.
  linesPerPage_ = std::max(1, static_cast<int>(std::ceil((kSheetHeight - kTop - kBottom) / linePitch_ - 1e-9)));
}

widgets::ReportFont CharacterGridDocument::font(int width) {
  return {QStringLiteral("Courier"), width > 150 ? 7.0 : width > 140 ? 7.5 : 8.0, true};
}

int CharacterGridDocument::pageCount() const {
  // Rounds up, so 131 lines at 65 a sheet make 3 pages.
  return std::max(1, static_cast<int>((lines_.size() + linesPerPage_ - 1) / linesPerPage_));
}

// Expects an index of 0 or more; past the last page it returns a sheet without items.
widgets::Page CharacterGridDocument::page(int index) const {
  widgets::Page p;
  p.number = index + 1;
  p.size = QSizeF(kSheetWidth, kSheetHeight);
  const auto first = static_cast<qsizetype>(index) * linesPerPage_;
  for (int j = 0; j < linesPerPage_ && first + j < lines_.size(); ++j) {
    const QString& line = lines_[first + j];
    for (int k = 0; k < line.size(); ++k) {
      if (line[k] == QLatin1Char(' ')) continue; // a blank cell draws nothing
      widgets::PageItem item;
      item.role = widgets::PageItem::Role::Placed;
      item.rect = QRectF(kLeft + k * columnPitch_, kTop + j * linePitch_, columnPitch_, linePitch_);
      item.text = line[k];
      item.row = j;
      item.column = k;
      item.alignment = Qt::AlignLeft;
      p.items.push_back(std::move(item));
    }
  }
  return p;
}

void CharacterGridDocument::paintPage(QPainter& painter, int index) const {
  if (index < 0 || index >= pageCount()) return;
  widgets::paintReportPage(painter, page(index), font(width_), std::nullopt);
}

QStringList CharacterGridDocument::pageTexts(int index) const {
  if (index < 0 || index >= pageCount()) return {};
  return lines_.mid(static_cast<qsizetype>(index) * linesPerPage_, linesPerPage_);
}

} // namespace organisation
