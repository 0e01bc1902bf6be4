#include "widgets/gridview.h"

#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <algorithm>

namespace widgets {

namespace {

// Wide enough for a name as the personnel file stores it: 50 characters,
// in capitals.
constexpr int kFittedCharacters = 50;

// What the operator sees of a cell's text: the blanks that pad a stored
// field to its width show nothing and take no room.
QString shownText(const QModelIndex& index) {
  QString text = index.data(Qt::DisplayRole).toString();
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

// Cells draw the text their column was measured on: a field's padding would
// otherwise push a DNI or a whole name past its column and cut it short.
class ShownTextDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    qsizetype end = option->text.size();
    while (end > 0 && option->text.at(end - 1).isSpace()) --end;
    option->text.truncate(end);
  }
};

} // namespace

GridView::GridView(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new ShownTextDelegate(this));
  followHeader();
}

void GridView::setModel(QAbstractItemModel* model) {
  QTableView::setModel(model);
  for (const auto& link : modelLinks_) disconnect(link);
  modelLinks_.clear();
  followHeader();
  if (model) {
    // New contents are measured from scratch; rows that come and go, a new
    // order or a changed value only widen, so the filter boxes and the
    // columns stay put while the operator narrows the rows down.
    const auto measure = [this] { fit(Fit::Measure); };
    const auto widen = [this] { fit(Fit::Widen); };
    modelLinks_ = {
        connect(model, &QAbstractItemModel::modelReset, this, measure),
        connect(model, &QAbstractItemModel::headerDataChanged, this, measure),
        connect(model, &QAbstractItemModel::columnsInserted, this, measure),
        connect(model, &QAbstractItemModel::columnsRemoved, this, measure),
        connect(model, &QAbstractItemModel::rowsInserted, this, widen),
        connect(model, &QAbstractItemModel::rowsRemoved, this, widen),
        connect(model, &QAbstractItemModel::layoutChanged, this, widen),
        connect(model, &QAbstractItemModel::dataChanged, this, widen),
    };
  }
  fit(Fit::Measure);
}

void GridView::setFixedColumnWidth(int column, int width) {
  kept_[column] = width;
  fixedByWindow_.insert(column);
  fit(Fit::Widen);
}

void GridView::fitColumns() { fit(Fit::Measure); }

void GridView::refit() {
  std::erase_if(kept_, [this](const auto& kept) { return fixedByWindow_.count(kept.first) == 0; });
  fit(Fit::Measure);
}

int GridView::fittedWidthLimit() const {
  return fontMetrics().horizontalAdvance(QString(kFittedCharacters, QLatin1Char('N')));
}

void GridView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  fit(Fit::Widen);
}

void GridView::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  if (dy != 0) fit(Fit::Widen);
}

// The header can be replaced after construction; the operator's drags are
// told from the view's own fitting by the mouse being down on the header.
void GridView::followHeader() {
  QHeaderView* header = horizontalHeader();
  if (header == followed_) return;
  followed_ = header;
  header->viewport()->installEventFilter(this);
  connect(header, &QHeaderView::sectionResized, this,
          [this](int column, int, int newSize) { sectionResized(column, newSize); });
}

bool GridView::eventFilter(QObject* watched, QEvent* event) {
  if (followed_ && watched == followed_->viewport()) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: headerPressed_ = true; break;
    case QEvent::MouseButtonRelease: headerPressed_ = false; break;
    default: break;
    }
  }
  return QTableView::eventFilter(watched, event);
}

void GridView::sectionResized(int column, int newSize) {
  if (fitting_ || !headerPressed_ || newSize <= 0) return;
  kept_[column] = newSize;
  // The last column takes up what the drag gave or took.
  fit(Fit::Widen);
}

std::vector<int> GridView::rowsInView() const {
  std::vector<int> rows;
  const QHeaderView* vertical = verticalHeader();
  if (vertical->count() == 0) return rows;
  const int height = std::max(1, viewport()->height());
  const int top = std::max(0, vertical->visualIndexAt(0));
  int bottom = vertical->visualIndexAt(height - 1);
  if (bottom < 0) bottom = vertical->count() - 1; // the rows end above the bottom edge
  // No more than fit in the view, even while the rows' positions are being
  // worked out again (a filter taking rows away in batches).
  const int lowest = std::max(1, std::min(vertical->minimumSectionSize(), vertical->defaultSectionSize()));
  bottom = std::min(bottom, top + height / lowest + 1);
  for (int visual = top; visual <= bottom; ++visual) {
    const int row = vertical->logicalIndex(visual);
    if (row >= 0 && !vertical->isSectionHidden(row)) rows.push_back(row);
  }
  return rows;
}

int GridView::lastShownColumn() const {
  const QHeaderView* header = horizontalHeader();
  for (int visual = header->count() - 1; visual >= 0; --visual) {
    const int column = header->logicalIndex(visual);
    if (!header->isSectionHidden(column)) return column;
  }
  return -1;
}

void GridView::fit(Fit how) {
  QHeaderView* header = horizontalHeader();
  if (!model() || fitting_ || header->count() == 0) return;
  const QScopedValueRollback busy(fitting_, true);
  const int columns = header->count();
  if (how == Fit::Measure || static_cast<int>(natural_.size()) != columns)
    natural_.assign(static_cast<std::size_t>(columns), 0);
  const std::vector<int> rows = rowsInView();
  const int limit = fittedWidthLimit();
  // A cell's width as the style lays its text out (margins, fractions of a
  // pixel), and the grid line beside it.
  QStyleOptionViewItem cell;
  initViewItemOption(&cell);
  cell.features |= QStyleOptionViewItem::HasDisplay;
  const int gridLine = showGrid() ? 1 : 0;
  const auto cellWidth = [&](const QModelIndex& index) {
    cell.index = index;
    cell.text = shownText(index);
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), this).width() + gridLine;
  };

  std::vector<int> widths(static_cast<std::size_t>(columns), 0);
  int total = 0;
  for (int column = 0; column < columns; ++column) {
    if (header->isSectionHidden(column)) continue;
    int& width = widths[static_cast<std::size_t>(column)];
    if (const auto kept = kept_.find(column); kept != kept_.end()) {
      width = kept->second;
    } else {
      int contents = 0;
      for (const int row : rows) contents = std::max(contents, cellWidth(model()->index(row, column, rootIndex())));
      int& natural = natural_[static_cast<std::size_t>(column)];
      natural = std::max({natural, header->sectionSizeHint(column), std::min(contents, limit)});
      width = natural;
    }
    total += width;
  }
  const int last = lastShownColumn();
  if (last >= 0 && !keepsWidth(last))
    widths[static_cast<std::size_t>(last)] += std::max(0, viewport()->width() - total);

  for (int column = 0; column < columns; ++column) {
    const int width = widths[static_cast<std::size_t>(column)];
    if (width > 0 && header->sectionSize(column) != width) header->resizeSection(column, width);
  }
}

} // namespace widgets
