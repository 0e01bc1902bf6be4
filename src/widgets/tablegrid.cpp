/*
 * Shows a table's records in a grid by holding their record numbers and reading cell values when
 * the view asks for them. The model walks the table once per refresh to list the record numbers,
 * then moves it to a listed record to fill one cached row at a time; a guard object undoes each of
 * these moves. The grid owns its model, replaces it whole for another table, and translates
 * between rows and record numbers for its callers.
 */
#include "widgets/tablegrid.h"

#include "dbf/table.h"
#include "widgets/arraygrid.h"

#include <QDate>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

namespace widgets {

namespace {

// Reaching this count empties the whole cache instead of dropping single rows, so scrolling
// through a large table keeps memory bounded.
constexpr int kCachedRows = 2048;

// Leaves the table on the record it was on when the reader is done.
class KeepRecord {
public:
  explicit KeepRecord(dbf::Table& table) : table_(table), recno_(table.recNo()) {}
  ~KeepRecord() { table_.go(recno_); }
  KeepRecord(const KeepRecord&) = delete;
  KeepRecord& operator=(const KeepRecord&) = delete;

private:
  dbf::Table& table_;
  std::uint32_t recno_;
};

} // namespace

TableColumn TableColumn::field(const QString& heading, const std::string& fieldName) {
  // The field name is captured by copy because the function lives on in the column after this
  // call.
  return {heading, [fieldName](const dbf::Table& t) -> QVariant {
            const dbf::Field& f = t.field(fieldName);
            switch (f.type) {
            case dbf::FieldType::Date: {
              const dbf::Date d = t.date(fieldName);
              return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day());
            }
            case dbf::FieldType::Numeric: return QString::fromStdString(t.text(fieldName)).trimmed();
            case dbf::FieldType::Logical: return QString(t.logical(fieldName) ? QLatin1Char('T') : QLatin1Char('F'));
            case dbf::FieldType::Memo: return QString::fromStdString(t.memo(fieldName));
            // Leaves the switch for the untrimmed return below it; numbers are trimmed above.
            case dbf::FieldType::Character: break;
            }
            return QString::fromStdString(t.text(fieldName));
          }};
}

TableGridModel::TableGridModel(dbf::Table& table, std::vector<TableColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns)) {
  refresh();
}

int TableGridModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a flat table have no children.
  return parent.isValid() ? 0 : static_cast<int>(recnos_.size());
}

int TableGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The answer refers into the cache, and a later call may clear that cache, so use it at once and
// do not keep it.
const QVector<QVariant>& TableGridModel::values(int row) const {
  auto it = cache_.find(row);
  if (it != cache_.end()) return *it;
  if (cache_.size() >= kCachedRows) cache_.clear();
  QVector<QVariant> v;
  v.reserve(static_cast<int>(columns_.size()));
  {
    const KeepRecord keep(table_);
    table_.go(recnos_[static_cast<std::size_t>(row)]);
    for (const auto& c : columns_) v.push_back(c.value ? c.value(table_) : QVariant());
  }
  return *cache_.insert(row, std::move(v));
}

QVariant TableGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::UserRole) return {};
  const QVariant& value = values(index.row()).at(index.column());
  return role == Qt::DisplayRole ? QVariant(gridText(value)) : value;
}

QVariant TableGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section >= 0 && static_cast<std::size_t>(section) < columns_.size()
             ? QVariant(columns_[static_cast<std::size_t>(section)].heading)
             : QVariant();
}

// The cache is keyed by row, not by record, so it must go together with the row list: after a new
// sort, row 5 may be another record. A closed table leaves the model with no rows.
void TableGridModel::refresh() {
  beginResetModel();
  cache_.clear();
  recnos_.clear();
  if (table_.isOpen()) {
    const KeepRecord keep(table_);
    recnos_.reserve(table_.recCount());
    // Navigation follows the controlling index and skips what the program
    // hides.
    for (table_.goTop(); !table_.eof(); table_.skip()) recnos_.push_back(table_.recNo());
  }
  endResetModel();
}

std::uint32_t TableGridModel::recnoAt(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < recnos_.size() ? recnos_[static_cast<std::size_t>(row)] : 0;
}

// A linear search through the listed records, so its cost grows with the table.
int TableGridModel::rowOf(std::uint32_t recno) const {
  const auto it = std::find(recnos_.begin(), recnos_.end(), recno);
  return it == recnos_.end() ? -1 : static_cast<int>(it - recnos_.begin());
}

TableGrid::TableGrid(QWidget* parent) : GridView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setFixedWidth(14);
}

// The view gets its new model before the old one is deleted, so it never points at a deleted
// model. setModel makes a new selection model and leaves the old one alive, hence the separate
// delete, and the connection must come after it.
void TableGrid::setTable(dbf::Table& table, std::vector<TableColumn> columns) {
  table_ = &table;
  auto* oldModel = model_;
  QItemSelectionModel* oldSelection = selectionModel();
  model_ = new TableGridModel(table, std::move(columns), this);
  setModel(model_);
  delete oldSelection;
  delete oldModel;
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { emit recordChanged(model_->recnoAt(current.row())); });
}

void TableGrid::clearTable() {
  if (!model_) return;
  auto* oldModel = model_;
  QItemSelectionModel* oldSelection = selectionModel();
  // The view is detached first; the old objects may be deleted only then.
  setModel(nullptr);
  delete oldSelection;
  delete oldModel;
  model_ = nullptr;
  table_ = nullptr;
}

void TableGrid::refresh() {
  if (!model_) return;
  // The model reset drops the current index, so the record number carries the place across. A
  // record that is no longer listed is simply not selected again.
  const std::uint32_t recno = currentRecno();
  model_->refresh();
  if (recno != 0) selectRecno(recno);
}

std::uint32_t TableGrid::currentRecno() const {
  return model_ && currentIndex().isValid() ? model_->recnoAt(currentIndex().row()) : 0;
}

bool TableGrid::selectRecno(std::uint32_t recno) {
  if (!model_) return false;
  const int row = model_->rowOf(recno);
  if (row < 0) return false;
  setCurrentIndex(model_->index(row, 0));
  selectRow(row);
  return true;
}

void TableGrid::goToCurrent() {
  if (table_ && currentRecno() != 0) table_->go(currentRecno());
}

} // namespace widgets
