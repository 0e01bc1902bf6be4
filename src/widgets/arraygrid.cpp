/*
 * Keeps listing rows in memory and shows them sorted and filtered, with text boxes under the
 * headings. Rows enter GridModel through ArrayGrid; GridFilter reads them there to decide order
 * and visibility; text typed in FilterHeader raises filterChanged, and applyFilter hands it to the
 * proxy. Two numberings run side by side: grid positions, as shown, and loaded rows, as stored;
 * loadedRow turns the first into the second. The proxy's dynamic sorting flag is shared state:
 * setRowInPlace turns it off, and loading, sorting or filtering turns it on again first.
 */
#include "widgets/arraygrid.h"

#include <QBrush>
#include <QDate>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <optional>

namespace widgets {

namespace {

// Judges the stored type, not the content: the text "10" is no number here, so lessThan puts it
// before the text "9".
bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double:
  case QMetaType::Float: return true;
  default: return false;
  }
}

// True for an empty date as well, which lets gridText show it as nothing and lessThan put it
// first.
bool isDate(const QVariant& v) { return v.typeId() == QMetaType::QDate; }

// A number typed or shown with a decimal point or comma; none for other text.
std::optional<double> numberIn(const QString& text) {
  QString t = text.trimmed();
  // "3,5" gives 3.5, but "1.234,5" becomes "1.234.5" and gives none: thousands separators are not
  // understood.
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double value = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// Text cells are parsed too, so a column flagged numeric may hold its amounts as strings.
std::optional<double> numberOf(const QVariant& v) {
  if (isNumber(v)) return v.toDouble();
  if (isDate(v)) return std::nullopt;
  return numberIn(v.toString());
}

} // namespace

// Display, the text filter and the text sort all use this form, so a filter finds what the user
// sees: "05/2024" finds 01/05/2024. A change of format here changes what filters match.
QString gridText(const QVariant& value) {
  if (isDate(value)) {
    const QDate d = value.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
  }
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
  if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
    return QString::number(value.toDouble(), 'g', 15);
  return value.toString();
}

// --- GridModel ---

int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The headings alone set the width; values beyond the last heading stay in the row, unseen but
// readable through rows().
int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const GridRow& row = rows_[static_cast<std::size_t>(index.row())];
  // value() gives an empty QVariant past the row's end, so a row shorter than the headings shows
  // blank cells.
  const QVariant value = row.value(index.column());
  if (role == Qt::DisplayRole) return gridText(value);
  if (role == Qt::UserRole) return value;
  // Runs while cells are being drawn, so the colour function must be quick.
  if (role == Qt::ForegroundRole && rowColour_) {
    const QColor colour = rowColour_(row);
    if (colour.isValid()) return QBrush(colour);
  }
  return {};
}

void GridModel::setRowColour(RowColour colour) {
  rowColour_ = std::move(colour);
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The record selector column shows no numbers.
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return headings_.value(section);
  if (role == Qt::ToolTipRole && section < tips_.size() && !tips_[section].isEmpty()) return tips_[section];
  return {};
}

void GridModel::setHeadings(const QStringList& headings) {
  // The column count may change, so the whole model is reset; views drop their current cell and
  // selection.
  beginResetModel();
  headings_ = headings;
  endResetModel();
}

void GridModel::setHeadingToolTips(const QStringList& tips) {
  tips_ = tips;
  if (!headings_.isEmpty()) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(headings_.size()) - 1);
}

void GridModel::setRows(std::vector<GridRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// The insertion is announced with the number the row will get (3 when three are loaded) before it
// is stored; unlike a reset, this keeps the view's selection.
void GridModel::appendRow(GridRow row) {
  const int at = rowCount();
  beginInsertRows({}, at, at);
  rows_.push_back(std::move(row));
  endInsertRows();
}

void GridModel::setRow(int row, GridRow values) {
  // at() throws for a row that is not loaded, before anything is changed or announced.
  rows_.at(static_cast<std::size_t>(row)) = std::move(values);
  emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}

// --- GridFilter ---

GridFilter::GridFilter(GridModel* rows, QObject* parent) : QSortFilterProxyModel(parent), rows_(rows) {
  setSourceModel(rows);
  setDynamicSortFilter(true);
}

// Text i belongs to column i. A shorter list leaves the remaining columns unfiltered, and an empty
// list lets every row through.
void GridFilter::setFilterTexts(const QStringList& texts) {
  filters_ = texts;
  upperFilters_.clear();
  for (const auto& t : texts) upperFilters_ << t.toUpper();
  invalidateFilter();
}

void GridFilter::setNumericColumn(int column, bool numeric) {
  if (column < 0) return;
  const auto at = static_cast<std::size_t>(column);
  // Flags grow on demand: setting column 4 first makes five, the other four false.
  if (numeric_.size() <= at) numeric_.resize(at + 1, false);
  numeric_[at] = numeric;
  invalidateFilter();
}

bool GridFilter::isNumericColumn(int column) const {
  return column >= 0 && static_cast<std::size_t>(column) < numeric_.size() && numeric_[static_cast<std::size_t>(column)];
}

bool GridFilter::matches(const QVariant& value, const QString& filter, bool numeric) const {
  if (filter.isEmpty()) return true;
  // Cells stored as numbers accept comparisons without the flag; the flag is for columns that hold
  // numbers as text.
  if (numeric || isNumber(value)) {
    // A comparison: "<", ">", "=", "<=", ">=" or "<>" and a number.
    int opLength = 0;
    // Takes at most two operator characters: "<=10" splits into "<=" and 10. A lone "<" has no
    // operand yet, so while it is being typed it is searched as plain text.
    while (opLength < 2 && opLength < filter.size() &&
           (filter[opLength] == u'<' || filter[opLength] == u'>' || filter[opLength] == u'='))
      ++opLength;
    const QString op = filter.left(opLength);
    const auto operand = numberIn(filter.mid(opLength));
    if (opLength > 0 && operand) {
      const auto v = numberOf(value);
      // A blank or non-numeric cell fails every comparison, even "<>5".
      if (!v) return false;
      const double x = *v, y = *operand;
      if (op == u"<") return x < y;
      if (op == u">") return x > y;
      if (op == u"=" || op == u"==") return x == y;
      if (op == u"<=" || op == u"=<") return x <= y;
      if (op == u">=" || op == u"=>") return x >= y;
      if (op == u"<>") return x != y;
    }
  }
  // Without an operator a number is searched as text too: "5" keeps 15 and 50, while "=5" keeps
  // only 5.
  return gridText(value).toUpper().contains(filter.toUpper());
}

// The source row is the loaded row number. Every filled filter must match; a cell missing from a
// short row counts as blank and fails.
bool GridFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  const GridRow& row = rows_->rows()[static_cast<std::size_t>(sourceRow)];
  for (int c = 0; c < filters_.size(); ++c) {
    if (filters_[c].isEmpty()) continue;
    if (!matches(row.value(c), filters_[c], isNumericColumn(c))) return false;
  }
  return true;
}

// The proxy passes source indexes, so their rows index the loaded rows directly.
bool GridFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const int column = left.column();
  const QVariant a = rows_->rows()[static_cast<std::size_t>(left.row())].value(column);
  const QVariant b = rows_->rows()[static_cast<std::size_t>(right.row())].value(column);
  if (isDate(a) && isDate(b)) {
    const QDate da = a.toDate();
    const QDate db = b.toDate();
    // Two empty dates compare as equal, since neither may come before the other in a valid sort
    // order.
    if (!da.isValid() || !db.isValid()) return !da.isValid() && db.isValid(); // the empty date first
    return da < db;
  }
  if (isNumber(a) && isNumber(b)) return a.toDouble() < b.toDouble();
  // Texts and mixed types compare by their shown form with case counted, so "Zeta" comes before
  // "alfa".
  return QString::compare(gridText(a), gridText(b)) < 0;
}

// --- FilterHeader ---

FilterHeader::FilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // Without this the header emits no sectionClicked, and clicks on headings would not sort.
  setSectionsClickable(true);
  setHighlightSections(false);
  connect(this, &QHeaderView::sectionCountChanged, this, [this] { rebuildEditors(); });
  connect(this, &QHeaderView::sectionResized, this, [this] { placeEditors(); });
  connect(this, &QHeaderView::sectionMoved, this, [this] { placeEditors(); });
}

// The size hint, the bottom margin and the boxes all use this height, so they must change
// together.
int FilterHeader::editorHeight() const { return fontMetrics().height() + 8; }

QSize FilterHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  if (visible_) s.rheight() += editorHeight();
  return s;
}

void FilterHeader::updateGeometries() {
  // The margin keeps a strip below the headings free; the boxes are children of the header itself,
  // not of its viewport, and sit there.
  setViewportMargins(0, 0, 0, visible_ ? editorHeight() : 0);
  QHeaderView::updateGeometries();
  placeEditors();
}

void FilterHeader::rebuildEditors() {
  // Typed texts are saved before the boxes are deleted and put back by position, not by heading.
  const QStringList kept = texts();
  for (QLineEdit* e : editors_) delete e;
  editors_.clear();
  for (int i = 0; i < count(); ++i) {
    auto* e = new QLineEdit(this);
    // Set before the connection below, so restoring a text does not raise filterChanged.
    e->setText(kept.value(i));
    connect(e, &QLineEdit::textChanged, this, &FilterHeader::filterChanged);
    editors_.push_back(e);
  }
  nameEditors();
  placeEditors();
}

void FilterHeader::nameEditors() {
  // Without a name a screen reader announces a bare text field over the
  // column.
  for (std::size_t i = 0; i < editors_.size(); ++i) {
    const QString heading =
        model() ? model()->headerData(static_cast<int>(i), Qt::Horizontal).toString().trimmed() : QString();
    editors_[i]->setAccessibleName(QStringLiteral("Filtro de %1").arg(heading));
  }
}

void FilterHeader::placeEditors() {
  const int top = height() - editorHeight();
  // Section positions count from the viewport, box positions from the header; this offset joins
  // the two.
  const int left = viewport()->geometry().left();
  for (std::size_t i = 0; i < editors_.size(); ++i) {
    QLineEdit* e = editors_[i];
    const int column = static_cast<int>(i);
    // A box is hidden, not removed, so that the index in editors_ stays the column number.
    if (!visible_ || isSectionHidden(column) || !filterable(column)) {
      e->hide();
      continue;
    }
    e->setGeometry(left + sectionViewportPosition(column), top, sectionSize(column), editorHeight());
    e->show();
  }
}

void FilterHeader::setFilterVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // Emptied after visible_ changes, so the filterChanged this raises already finds the row hidden.
  if (!visible) clearTexts();
  updateGeometry();
  updateGeometries();
}

void FilterHeader::setFilterable(int column, bool filterable) {
  if (filterable)
    unfiltered_.erase(column);
  else
    unfiltered_.insert(column);
  placeEditors();
  // No text changed, but the column's text starts or stops counting, so the filter must run again.
  emit filterChanged();
}

QLineEdit* FilterHeader::editor(int column) const {
  if (!filterable(column)) return nullptr;
  return column >= 0 && static_cast<std::size_t>(column) < editors_.size() ? editors_[static_cast<std::size_t>(column)]
                                                                            : nullptr;
}

QStringList FilterHeader::texts() const {
  QStringList out;
  for (std::size_t i = 0; i < editors_.size(); ++i)
    out << (filterable(static_cast<int>(i)) ? editors_[i]->text() : QString());
  return out;
}

void FilterHeader::clearTexts() {
  bool changed = false;
  for (QLineEdit* e : editors_) {
    if (e->text().isEmpty()) continue;
    // Silences each box so that clearing several of them filters once, not once per box.
    const QSignalBlocker quiet(e);
    e->clear();
    changed = true;
  }
  if (changed) emit filterChanged();
}

// --- ArrayGrid ---

ArrayGrid::ArrayGrid(QWidget* parent)
    : GridView(parent), model_(new GridModel(this)), filter_(new GridFilter(model_, this)),
      header_(new FilterHeader(this)) {
  setHorizontalHeader(header_);
  // The view shows the proxy, so its indexes and selection are grid positions, not loaded rows.
  setModel(filter_);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setAlternatingRowColors(false);
  // Every row the same height: the view never measures a hundred thousand.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Measured after the bold font is set, so the height fits the text as drawn.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setFixedWidth(14);
  header_->setSectionResizeMode(QHeaderView::Interactive);
  connect(header_, &QHeaderView::sectionClicked, this, &ArrayGrid::headingClicked);
  connect(header_, &FilterHeader::filterChanged, this, &ArrayGrid::applyFilter);
  // The boxes lie outside the scrolled viewport and must be moved whenever the columns scroll.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, header_, &FilterHeader::placeEditors);
}

void ArrayGrid::setHeadings(const QStringList& headings) {
  model_->setHeadings(headings);
  // The names are read from the model, so it must hold the new headings first.
  header_->nameEditors();
}
void ArrayGrid::setHeadingToolTips(const QStringList& tips) { model_->setHeadingToolTips(tips); }
void ArrayGrid::setRows(std::vector<GridRow> rows) {
  // Comes before the load, so the new rows are sorted and filtered as they arrive.
  placeByValues();
  model_->setRows(std::move(rows));
}

void ArrayGrid::appendRow(GridRow row) {
  placeByValues();
  model_->appendRow(std::move(row));
}

void ArrayGrid::setRow(int loadedRow, GridRow values) {
  placeByValues();
  model_->setRow(loadedRow, std::move(values));
}

void ArrayGrid::setRowInPlace(int loadedRow, GridRow values) {
  // Without dynamic sorting and filtering the proxy takes a changed row as
  // it stands; it still sorts and filters whenever it is asked to.
  filter_->setDynamicSortFilter(false);
  // The flag stays off on return, because turning it on would sort the grid again and move the
  // row.
  model_->setRow(loadedRow, std::move(values));
}

void ArrayGrid::placeByValues() {
  // Switching the flag on sorts again, so a run of appendRow calls that finds it on is spared that
  // cost.
  if (!filter_->dynamicSortFilter()) filter_->setDynamicSortFilter(true);
}

void ArrayGrid::setSortable(bool sortable) { sortable_ = sortable; }

void ArrayGrid::headingClicked(int column) {
  if (!sortable_) {
    // The header turns its indicator on a click; a grid that does not sort
    // shows none.
    header_->setSortIndicatorShown(false);
    return;
  }
  // Clicks on column 2 give ascending, descending, ascending; a click on another column starts
  // ascending again.
  const Qt::SortOrder order =
      column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  sortBy(column, order);
}

// Works whatever setSortable says; that setting governs only clicks on headings.
void ArrayGrid::sortBy(int column, Qt::SortOrder order) {
  sortColumn_ = column;
  sortOrder_ = order;
  placeByValues();
  filter_->sort(column, order);
  header_->setSortIndicatorShown(true);
  header_->setSortIndicator(column, order);
  // The indicator takes room beside the heading.
  fitColumns();
}

void ArrayGrid::clearSort() {
  sortColumn_ = -1;
  sortOrder_ = Qt::AscendingOrder;
  placeByValues();
  // Column -1 makes the proxy return to the source order.
  filter_->sort(-1);
  header_->setSortIndicatorShown(false);
}

void ArrayGrid::setNumericColumn(int column, bool numeric) { filter_->setNumericColumn(column, numeric); }

void ArrayGrid::setFilterRowVisible(bool visible) {
  header_->setFilterVisible(visible);
  updateGeometries();
  // Showing an empty row raises no filterChanged, and texts set while it was hidden take effect
  // only now.
  applyFilter();
}

void ArrayGrid::setFilterableColumn(int column, bool filterable) { header_->setFilterable(column, filterable); }

void ArrayGrid::setFilterText(int column, const QString& text) {
  if (QLineEdit* e = header_->editor(column)) e->setText(text); // the editor tells the filter
}

QString ArrayGrid::filterText(int column) const {
  const QLineEdit* e = header_->editor(column);
  return e ? e->text() : QString();
}

void ArrayGrid::applyFilter() {
  placeByValues();
  // A hidden filter row sends no texts, whatever its boxes hold.
  filter_->setFilterTexts(header_->filterVisible() ? header_->texts() : QStringList());
}

int ArrayGrid::heldRowCount() const { return filter_->rowCount(); }

// With loaded rows shown in the order 2, 0, 1, position 0 gives 2. A position outside the grid
// gives -1.
int ArrayGrid::loadedRow(int gridRow) const { return filter_->mapToSource(filter_->index(gridRow, 0)).row(); }

std::vector<int> ArrayGrid::heldRows() const {
  const int n = filter_->rowCount();
  std::vector<int> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(loadedRow(i));
  return out;
}

std::vector<int> ArrayGrid::selectedRows() const {
  std::vector<int> gridRows;
  if (!selectionModel()) return gridRows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) gridRows.push_back(index.row());
  // The selection model promises no order, so positions are sorted before they become loaded rows;
  // sorting afterwards would give load order.
  std::sort(gridRows.begin(), gridRows.end());
  std::vector<int> out;
  out.reserve(gridRows.size());
  for (const int r : gridRows) out.push_back(loadedRow(r));
  return out;
}

std::vector<int> ArrayGrid::multiSelection() const {
  auto rows = selectedRows();
  if (rows.size() < 2) rows.clear();
  return rows;
}

void ArrayGrid::selectGridRows(const std::vector<int>& gridRows) {
  // Gathered into one selection so that it is applied in a single change; an empty list just
  // clears the old one.
  QItemSelection selection;
  const int lastColumn = std::max(0, filter_->columnCount() - 1);
  for (const int r : gridRows) selection.select(filter_->index(r, 0), filter_->index(r, lastColumn));
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace widgets
