#pragma once

#include "platform/services.h"
#include "widgets/arraygrid.h"
#include "widgets/form.h"
#include "widgets/gridprint.h"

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
// the grid holds (widgets/gridprint.h), and the spreadsheet export of the
// same rows into the export folder. Printing and export take the grid's rows
// as they stand, in the grid's order.
namespace reports {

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

// The export's text (Windows-1252, without the end-of-file byte). Throws
// dbf::Error(InvalidValue) for text that has no Windows-1252 form.
std::string exportBytes(const ExportLayout& layout, const widgets::ListingRows& rows);
// Writes the export as `fileName` in the export folder (made when missing)
// and shows the completion message; when it cannot be written, an "Aviso "
// says why and no completion message follows. The file written, or none.
std::optional<std::filesystem::path> exportRows(QWidget* parent, const QString& fileName, const ExportLayout& layout,
                                                const widgets::ListingRows& rows, const Completion& completion = {});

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
  // A listing whose status line tells what it loaded (the condensed
  // summary's period) replaces it.
  void setStatusText(const QString& text);

  // Whether the tables that the period processing leaves are there to be
  // listed. A period not yet prepared is an ordinary state of a new
  // installation, not a fault: it is told in a line of its own above the
  // empty grid, clear of the status line, and the answer is false.
  bool periodTablesReady(const std::vector<std::filesystem::path>& tables);

  // Tells in a text of its own at the end of the status line, clear of the
  // listing's own status text (which some print as their title), when the
  // period last processed on this station was run over control punches: its
  // listings then show control visits, not attendance, and nothing else on
  // the window says so. Each listing of the processed period calls it as it
  // loads.
  void tellPeriodKind();

  // The rows the grid holds, in its order.
  widgets::ListingRows heldRows() const;

  // Shows or hides the grid's filter row as the filter box says: what the
  // listing's filter method does.
  void followFilterBox();

  void printListing(const widgets::PrintLayout& layout);
  std::optional<std::filesystem::path> exportListing(const QString& fileName, const ExportLayout& layout,
                                                     const Completion& completion = {});

protected:
  // Builds the frame's controls: the header bar, the grid with its
  // headings, the filter box with its caption bound to `filterMethod`, and
  // the status bar with its text. Each listing names its filter method its
  // own way, so it declares the method itself (calling followFilterBox).
  void buildFrame(const QStringList& headings, const QString& filterCaption, std::string_view filterMethod,
                  const QString& statusText, bool sortable);
  // A header-bar button bound to one of the window's methods, by name.
  int addHeaderButton(const QString& caption, std::string_view method,
                      QStyle::StandardPixmap icon = QStyle::SP_FileIcon);

private:
  widgets::HeaderBar* header_ = nullptr;
  widgets::ArrayGrid* grid_ = nullptr;
  QCheckBox* filterBox_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QLabel* periodKind_ = nullptr;
};

} // namespace reports
