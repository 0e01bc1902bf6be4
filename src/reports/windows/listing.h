#pragma once

#include "platform/services.h"
#include "widgets/arraygrid.h"
#include "widgets/form.h"
#include "widgets/report.h"

#include <QStyle>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QLabel;
class QStatusBar;

namespace widgets {
class HeaderBar;
}

// The frame every listing window follows: its rows in an array grid that a
// filter row narrows and a click on a heading sorts, a printout of the rows
// the grid holds through the report engine with a preview, and the
// spreadsheet export of the same rows into the export folder. Printing and
// export take the grid's rows as they stand, in the grid's order.
namespace reports {

// Rows as printed or exported: the grid's, in its order.
using ListingRows = std::vector<const widgets::GridRow*>;

// The element `n` of a row as the listings count them, from 1, as the grid
// shows it (dates dd/mm/yyyy); empty past the row's end.
QString element(const widgets::GridRow& row, int n);

// A printed column: its heading and its text for a row (`number` counts the
// printed rows from 1).
struct PrintColumn {
  QString heading;
  std::function<QString(const widgets::GridRow& row, int number)> value;
  Qt::Alignment alignment = Qt::AlignLeft;
};

// A column printing element `n`, cut to its first `maxChars` characters
// when given.
PrintColumn elementColumn(const QString& heading, int n, int maxChars = 0);

struct PrintLayout {
  QString title;
  widgets::ReportFont font;
  std::vector<PrintColumn> columns;
  widgets::ReportRules rules = widgets::ReportRules::None;
  QString pageWord = QStringLiteral("Page: ");
  QString jobName;
  double columnGap = 0; // 16 where a listing gives a gap
  bool picture = true;  // the page picture, when the program holds one
  bool ruleAboveHeadings = false;
  // Consecutive rows with the same key form a group; its footer prints
  // after its last row.
  std::function<QString(const widgets::GridRow&)> groupKey;
  std::function<QString(const widgets::GridRow& lastRow)> groupFooter;
};

struct ExportLayout {
  enum class Form { Lines, Run };
  Form form = Form::Lines;
  QString fontSize = QStringLiteral("10"); // lines form
  QString title;                           // run form: the title row
  QString bodyText;                        // lines form: after "<BODY>"
  QString tableText;                       // lines form: after "<TABLE>"
  bool closingCell = true;
  QStringList headings;
  std::vector<std::function<QString(const widgets::GridRow&)>> cells;
};

// Cells of elements `first` to `last` (from 1).
std::vector<std::function<QString(const widgets::GridRow&)>> elementCells(int first, int last);

// The message shown once the export is written.
struct Completion {
  QString text = QStringLiteral("Proceso finalizado ");
  QString title; // empty: the file's full path
  platform::MessageKind kind = platform::MessageKind::Information;
};

// The report a printout of these rows makes; the date line is now. The
// report reads the rows whenever a page is drawn, so they must outlive it.
widgets::Report makeReport(const PrintLayout& layout, const ListingRows& rows);
// Shows the printout in the preview, from which the person prints it.
void printRows(QWidget* parent, const PrintLayout& layout, const ListingRows& rows);

// The export's text (Windows-1252, without the end-of-file byte). Throws
// dbf::Error(InvalidValue) for text that has no Windows-1252 form.
std::string exportBytes(const ExportLayout& layout, const ListingRows& rows);
// Writes the export as `fileName` in the export folder (made when missing)
// and shows the completion message; when it cannot be written, an "Aviso "
// says why and no completion message follows. The file written, or none.
std::optional<std::filesystem::path> exportRows(QWidget* parent, const QString& fileName, const ExportLayout& layout,
                                                const ListingRows& rows, const Completion& completion = {});

// The export folder: the program's CEXPORT through the path map, made when
// missing. None, with the reason in `why`, when it cannot be.
std::optional<std::filesystem::path> exportFolder(QString* why = nullptr);

class ListingWindow : public widgets::TForm {
  Q_OBJECT

public:
  explicit ListingWindow(QWidget* parent = nullptr);

  widgets::HeaderBar* header() const { return header_; }
  widgets::ArrayGrid* grid() const { return grid_; }
  QCheckBox* filterBox() const { return filterBox_; }
  QStatusBar* statusBar() const { return statusBar_; }
  // The status bar's fixed text (some listings print it as their title).
  QString statusText() const;
  void setStatusText(const QString& text);

  // The rows the grid holds, in its order.
  ListingRows heldRows() const;

  // Shows or hides the grid's filter row as the filter box says: what the
  // listing's filter method does.
  void followFilterBox();

  void printListing(const PrintLayout& layout);
  std::optional<std::filesystem::path> exportListing(const QString& fileName, const ExportLayout& layout,
                                                     const Completion& completion = {});

protected:
  // Builds the frame's controls: the header bar, the grid with its
  // headings, the filter box with its caption bound to `filterMethod`, and
  // the status bar with its text.
  void buildFrame(const QStringList& headings, const QString& filterCaption, std::string_view filterMethod,
                  const QString& statusText, bool sortable);
  // A header-bar button bound to a registered method.
  int addHeaderButton(const QString& caption, std::string_view method,
                      QStyle::StandardPixmap icon = QStyle::SP_FileIcon);

private:
  widgets::HeaderBar* header_ = nullptr;
  widgets::ArrayGrid* grid_ = nullptr;
  QCheckBox* filterBox_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* statusLabel_ = nullptr;
};

} // namespace reports
