/*
 * Gives the listing windows their common frame and their way from grid to paper or spreadsheet. A
 * derived window calls buildFrame first, then adds its header buttons and loads its rows; the
 * other methods work on the widgets made there. Printing and exporting both start from the rows
 * the grid holds, passed as pointers and not as copies. An export turns them into bytes by a
 * layout, makes sure of the export folder, writes the file and tells the user how it went.
 */
#include "reports/windows/listing.h"

#include "reports/export.h"
#include "reports/periodlistings.h"

#include "dbf/error.h"
#include "dbf/paths.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/textfile.h"
#include "shell/session.h"
#include "widgets/headerbar.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace fs = std::filesystem;

namespace reports {

// Both ends are included, so elementCells(13, 14) gives two cells; a first above last gives none.
// Each cell keeps its own copy of n, as a reference to the loop variable would not outlive the
// loop.
std::vector<std::function<QString(const widgets::GridRow&)>> elementCells(int first, int last) {
  std::vector<std::function<QString(const widgets::GridRow&)>> cells;
  for (int n = first; n <= last; ++n)
    cells.push_back([n](const widgets::GridRow& row) { return widgets::element(row, n); });
  return cells;
}

std::string exportBytes(const ExportLayout& layout, const widgets::ListingRows& rows) {
  auto e = layout.form == ExportLayout::Form::Run ? SpreadsheetExport::runForm(layout.title.toStdString())
                                                  : SpreadsheetExport::linesForm(layout.fontSize.toStdString());
  // The body and table texts are passed on for the Lines form only; a Run layout that sets them
  // has them ignored.
  if (layout.form == ExportLayout::Form::Lines) {
    e.bodyText(layout.bodyText.toStdString());
    e.tableText(layout.tableText.toStdString());
  }
  if (!layout.closingCell) e.withoutClosingCell();
  // One buffer serves the headings and then every row, so it must be cleared before each row or
  // the cells would pile up.
  std::vector<std::string> line;
  for (const auto& h : layout.headings) line.push_back(h.toStdString());
  e.headings(line);
  for (const widgets::GridRow* row : rows) {
    line.clear();
    // A cell without a function gives an empty text. Calling it would throw, and skipping it would
    // move the later cells under the wrong headings.
    for (const auto& cell : layout.cells) line.push_back(cell ? cell(*row).toStdString() : std::string());
    e.row(line);
  }
  return e.bytes();
}

// Resolves the session's export folder under the configured root. Without a value in return, why
// carries the reason to show the user.
std::optional<fs::path> exportFolder(QString* why) {
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  return paths.ensureFolder(QString::fromStdString(shell::session().CEXPORT), why);
}

// Returns the path written, or no value once the user has been told of the failure, so callers
// need not report it again.
std::optional<fs::path> exportRows(QWidget* parent, const QString& fileName, const ExportLayout& layout,
                                   const widgets::ListingRows& rows, const Completion& completion) {
  const QString aviso = QStringLiteral("Aviso ");
  QString why;
  const auto folder = exportFolder(&why);
  if (!folder) {
    platform::dialogs().information(parent, aviso, QStringLiteral("No se pudo grabar ") + fileName + QStringLiteral(": ") + why);
    return std::nullopt;
  }
  // Declared outside the try so that the catch can still name the file.
  fs::path file = *folder / fs::path(fileName.toStdString());
  try {
    const std::string bytes = exportBytes(layout, rows);
    // The path given back here replaces the first one, so the file written, the path shown and the
    // path returned are the same.
    file = dbf::pathForWrite(file);
    // The bytes are complete before writing starts, so an error while building them leaves the
    // file untouched. Only dbf::Error is handled here; other exceptions pass to the caller.
    platform::writeTextFileBytes(file, bytes);
  } catch (const dbf::Error& error) {
    platform::dialogs().information(parent, aviso,
                                    QStringLiteral("No se pudo grabar ") + platform::displayPath(file) +
                                        QStringLiteral(": ") + QString::fromStdString(error.what()));
    return std::nullopt;
  }
  // An empty completion title is replaced by the path of the file, which shows the user where it
  // went.
  platform::dialogs().message(parent, completion.kind,
                              completion.title.isEmpty() ? platform::displayPath(file) : completion.title, completion.text);
  return file;
}

ListingWindow::ListingWindow(QWidget* parent) : widgets::TForm(parent) {}

// The pointers lead into the grid's own rows, so use them at once and don't keep them across a
// setRows. Before buildFrame the list is empty.
widgets::ListingRows ListingWindow::heldRows() const {
  widgets::ListingRows rows;
  if (!grid_) return rows;
  const auto held = grid_->heldRows();
  rows.reserve(held.size());
  for (const int r : held) rows.push_back(&grid_->row(r));
  return rows;
}

QString ListingWindow::statusText() const { return statusLabel_ ? statusLabel_->text() : QString(); }

void ListingWindow::setStatusText(const QString& text) {
  if (statusLabel_) statusLabel_->setText(text);
}

bool ListingWindow::periodTablesReady(const std::vector<fs::path>& tables) {
  // One missing table is enough to fail; an empty list counts as ready.
  if (std::all_of(tables.begin(), tables.end(), [](const fs::path& t) { return fs::exists(t); })) return true;
  // The notice is found by its object name, so a second failed load doesn't add another.
  if (findChild<QLabel*>(QStringLiteral("oAvisoPeriodo"))) return false;
  auto* notice = new QLabel(QStringLiteral("Aun no se ha preparado un periodo de control"), this);
  notice->setObjectName(QStringLiteral("oAvisoPeriodo"));
  notice->setAlignment(Qt::AlignCenter);
  notice->setWordWrap(true);
  QFont bold = notice->font();
  bold.setBold(true);
  notice->setFont(bold);
  auto* box = qobject_cast<QBoxLayout*>(layout());
  // Takes the place of the grid in the layout, which moves the grid down one and puts the notice
  // just above it.
  if (box && grid_) box->insertWidget(box->indexOf(grid_), notice);
  // A window already on screen shows it now, not once its events are next
  // seen to.
  notice->show();
  return false;
}

void ListingWindow::tellPeriodKind() {
  if (!periodKind_) return;
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  // The kind is read from the shift-day table in the temporary folder, whichever tables the window
  // itself lists.
  const bool control = controlPunchPeriod(dbf::tableFile(paths.tempFolder(), "bppasist"));
  // The text is cleared as well as hidden, so a control period's label doesn't linger after an
  // ordinary one is loaded.
  periodKind_->setText(control ? QStringLiteral("Periodo procesado con Marcaciones de Control") : QString());
  periodKind_->setVisible(control);
}

void ListingWindow::followFilterBox() {
  if (grid_ && filterBox_) grid_->setFilterRowVisible(filterBox_->isChecked());
}

void ListingWindow::printListing(const widgets::PrintLayout& layout) { widgets::printRows(this, layout, heldRows()); }

std::optional<fs::path> ListingWindow::exportListing(const QString& fileName, const ExportLayout& layout,
                                                     const Completion& completion) {
  return exportRows(this, fileName, layout, heldRows(), completion);
}

// Call it once, before addHeaderButton, which uses header_ without a check. The widgets are
// stacked in the order they are added: header, grid, filter box, status bar.
void ListingWindow::buildFrame(const QStringList& headings, const QString& filterCaption,
                               std::string_view filterMethod, const QString& statusText, bool sortable) {
  auto* layout = new QVBoxLayout(this);
  header_ = new widgets::HeaderBar(this);
  layout->addWidget(header_);
  grid_ = new widgets::ArrayGrid(this);
  grid_->setHeadings(headings);
  grid_->setSortable(sortable);
  // The stretch of 1 gives the grid the spare height when the window grows.
  layout->addWidget(grid_, 1);
  filterBox_ = new QCheckBox(filterCaption, this);
  layout->addWidget(filterBox_);
  statusBar_ = new QStatusBar(this);
  statusBar_->setSizeGripEnabled(false);
  statusLabel_ = new QLabel(statusText, statusBar_);
  statusBar_->addWidget(statusLabel_, 1);
  periodKind_ = new QLabel(statusBar_);
  periodKind_->setObjectName(QStringLiteral("oTipoPeriodo"));
  periodKind_->hide();
  // A permanent widget sits at the right of the bar and is not covered by temporary messages,
  // unlike the status label.
  statusBar_->addPermanentWidget(periodKind_);
  layout->addWidget(statusBar_);
  bind(filterBox_, filterMethod, On::Change);
  resize(1000, 600);
}

// The returned item number identifies the button in the header; the method is bound to that
// number, not to the caption.
int ListingWindow::addHeaderButton(const QString& caption, std::string_view method, QStyle::StandardPixmap icon) {
  const int item = header_->addItem(style()->standardIcon(icon), caption);
  bind(header_, item, method);
  return item;
}

} // namespace reports
