#pragma once

#include "platform/printdocument.h"
#include "widgets/report.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace organisation {

// The per-person reports on paper: a sheet of 2800 by 2150 units with
// margins of 80 (left and right), 120 (top) and 150 (bottom), each of the
// first `width` characters of a line in a cell of its own, so that the
// columns stand where the text puts them whatever the font's metrics. The
// line pitch is that of `lines` lines and five more; lines below the bottom
// margin go on to the next sheet at the same pitch.
class CharacterGridDocument final : public platform::PrintDocument {
public:
  static constexpr double kSheetWidth = 2800, kSheetHeight = 2150;
  static constexpr double kLeft = 80, kRight = 80, kTop = 120, kBottom = 150;

  // `text`: lines ending in CR LF (or LF).
  CharacterGridDocument(const QString& text, int width, int lines, QString jobName);

  // Courier, bold, 7 points above 150 characters, 7.5 above 140, else 8.
  static widgets::ReportFont font(int width);

  double columnPitch() const { return columnPitch_; }
  double linePitch() const { return linePitch_; }
  int linesPerPage() const { return linesPerPage_; }
  // The page model (from 0): one placed text per character that shows.
  widgets::Page page(int index) const;

  int pageCount() const override;
  QPageLayout::Orientation orientation() const override { return QPageLayout::Landscape; }
  QString jobName() const override { return jobName_; }
  void paintPage(QPainter& painter, int index) const override;
  // The lines of the page, each cut at the width.
  QStringList pageTexts(int index) const override;

private:
  QStringList lines_; // cut at the width
  int width_ = 1;
  double columnPitch_ = 1, linePitch_ = 1;
  int linesPerPage_ = 1;
  QString jobName_;
};

} // namespace organisation
