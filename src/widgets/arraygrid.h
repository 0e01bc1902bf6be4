#pragma once

#include "widgets/gridview.h"

#include <QColor>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QVector>

#include <functional>
#include <set>
#include <utility>
#include <vector>

class QLineEdit;

// The array grid of the listings: rows held in memory (each an array of
// values: texts, dates, numbers), shown through a model so that a hundred
// thousand rows open and scroll at once. A click on a heading sorts by that
// column, ascending and descending in turn; a filter row under the headings
// keeps the rows that hold every text typed in it; several rows can be
// selected. What the grid holds, in its order, is what listings print and
// export.
namespace widgets {

// One listing row; it may hold more values than the grid shows.
using GridRow = QVector<QVariant>;

// A value as the grid shows it: a date as dd/mm/yyyy (an empty date as
// nothing), a number in its shortest form, a text as it stands.
QString gridText(const QVariant& value);

class GridModel final : public QAbstractTableModel {
  Q_OBJECT

public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void setHeadings(const QStringList& headings);
  const QStringList& headings() const { return headings_; }
  void setHeadingToolTips(const QStringList& tips);
  void setRows(std::vector<GridRow> rows);
  void appendRow(GridRow row);
  // Replaces one row in place; the view keeps its current row and selection.
  void setRow(int row, GridRow values);
  const std::vector<GridRow>& rows() const { return rows_; }

  // The text colour of a row as it is drawn; an invalid colour, or no
  // function, leaves the style's own.
  using RowColour = std::function<QColor(const GridRow& row)>;
  void setRowColour(RowColour colour);

private:
  QStringList headings_;
  QStringList tips_;
  std::vector<GridRow> rows_;
  RowColour rowColour_;
};

// Sorting by value (dates as dates, numbers as numbers, texts as texts,
// keeping the order of equal rows) and the filter row's test.
class GridFilter final : public QSortFilterProxyModel {
  Q_OBJECT

public:
  explicit GridFilter(GridModel* rows, QObject* parent = nullptr);

  void setFilterTexts(const QStringList& texts); // one per column; empty: none
  const QStringList& filterTexts() const { return filters_; }
  void setNumericColumn(int column, bool numeric);
  bool isNumericColumn(int column) const;

  // Whether `value` passes the filter text typed for its column.
  bool matches(const QVariant& value, const QString& filter, bool numeric) const;

protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
  GridModel* rows_;
  QStringList filters_;
  QStringList upperFilters_;
  std::vector<bool> numeric_;
};

// A heading row with a row of text boxes under it, one per column, that
// follow the columns as they are resized and scrolled.
class FilterHeader final : public QHeaderView {
  Q_OBJECT

public:
  explicit FilterHeader(QWidget* parent = nullptr);

  void setFilterVisible(bool visible);
  bool filterVisible() const { return visible_; }
  // A column without a text box: nothing typed filters by it.
  void setFilterable(int column, bool filterable);
  bool filterable(int column) const { return unfiltered_.count(column) == 0; }
  // None for a column without a text box.
  QLineEdit* editor(int column) const;
  QStringList texts() const;
  void clearTexts();
  void placeEditors();
  // Gives each text box the name of its column's heading; called again
  // when the headings change.
  void nameEditors();

  QSize sizeHint() const override;

signals:
  void filterChanged();

protected:
  void updateGeometries() override;

private:
  void rebuildEditors();
  int editorHeight() const;

  bool visible_ = false;
  std::vector<QLineEdit*> editors_;
  std::set<int> unfiltered_;
};

class ArrayGrid : public GridView {
  Q_OBJECT

public:
  explicit ArrayGrid(QWidget* parent = nullptr);

  // The headings: the grid shows one column per heading.
  void setHeadings(const QStringList& headings);
  QStringList headings() const { return model_->headings(); }
  void setHeadingToolTips(const QStringList& tips);

  void setRows(std::vector<GridRow> rows);
  void appendRow(GridRow row);
  // Replaces the loaded row in place: the current row and the selection
  // stay (a sorted or filtered grid places it again by its new values).
  void setRow(int loadedRow, GridRow values);
  // Replaces the loaded row and leaves it where it stands: a sorted grid does
  // not move it and the filter does not drop it, until the grid is next
  // sorted, filtered or loaded, or a row is replaced by setRow.
  void setRowInPlace(int loadedRow, GridRow values);
  void clearRows() { setRows({}); }
  // Asked again whenever a row is drawn, so it follows the rows' values.
  void setRowColour(GridModel::RowColour colour) { model_->setRowColour(std::move(colour)); }
  // All rows loaded, in load order, whatever the filter and the order.
  const std::vector<GridRow>& rows() const { return model_->rows(); }
  const GridRow& row(int loadedRow) const { return model_->rows().at(static_cast<std::size_t>(loadedRow)); }

  // A click on a heading sorts (ascending first, then the other way round on
  // each click on the same heading).
  void setSortable(bool sortable);
  bool sortable() const { return sortable_; }
  void sortBy(int column, Qt::SortOrder order);
  // Back to the load order.
  void clearSort();
  int sortColumn() const { return sortColumn_; }
  Qt::SortOrder sortOrder() const { return sortOrder_; }

  // A column whose filter text may be a comparison ("<5", ">=10", "=3").
  void setNumericColumn(int column, bool numeric = true);

  // The filter row. Hiding it empties it and shows every row again.
  void setFilterRowVisible(bool visible);
  bool filterRowVisible() const { return header_->filterVisible(); }
  void setFilterText(int column, const QString& text);
  QString filterText(int column) const;
  QLineEdit* filterEditor(int column) const { return header_->editor(column); }
  // A column the filter row leaves without a text box.
  void setFilterableColumn(int column, bool filterable);

  // The rows the grid holds now, in its order, as numbers of loaded rows.
  std::vector<int> heldRows() const;
  int heldRowCount() const;
  // The loaded row shown at a position of the grid.
  int loadedRow(int gridRow) const;

  // The selected rows in grid order (loaded row numbers).
  std::vector<int> selectedRows() const;
  // The selection that operations on several rows act on: one selected row
  // counts as none.
  std::vector<int> multiSelection() const;
  // Selects the given grid positions (from 0), replacing the selection.
  void selectGridRows(const std::vector<int>& gridRows);

  GridModel* gridModel() const { return model_; }
  GridFilter* gridFilter() const { return filter_; }
  FilterHeader* filterHeader() const { return header_; }

private:
  void headingClicked(int column);
  void applyFilter();
  // Ends what setRowInPlace held: rows are placed by their values again.
  void placeByValues();

  GridModel* model_;
  GridFilter* filter_;
  FilterHeader* header_;
  bool sortable_ = false;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace widgets
