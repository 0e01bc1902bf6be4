#pragma once

#include "widgets/gridview.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <functional>
#include <vector>

namespace dbf {
class Table;
}

// The grid of the maintenance windows: an open table's records shown
// through a model, in the table's order (its controlling index, if any),
// without the deleted ones while the program hides them. Only the rows on
// the screen are read, so a large table opens at once.
namespace widgets {

struct TableColumn {
  QString heading;
  // The column's value for the table's current record: a text, a date or a
  // number.
  std::function<QVariant(const dbf::Table&)> value;

  // A field as the table holds it: text as stored, a date as a date, a
  // number's text without its leading blanks.
  static TableColumn field(const QString& heading, const std::string& fieldName);
};

class TableGridModel final : public QAbstractTableModel {
  Q_OBJECT

public:
  TableGridModel(dbf::Table& table, std::vector<TableColumn> columns, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Reads the table's order again (after records were added, deleted or
  // changed). The table stays on the record it was on.
  void refresh();
  std::uint32_t recnoAt(int row) const;
  int rowOf(std::uint32_t recno) const; // -1 when not shown

private:
  const QVector<QVariant>& values(int row) const;

  dbf::Table& table_;
  std::vector<TableColumn> columns_;
  std::vector<std::uint32_t> recnos_;
  mutable QHash<int, QVector<QVariant>> cache_;
};

class TableGrid : public GridView {
  Q_OBJECT

public:
  explicit TableGrid(QWidget* parent = nullptr);

  // Shows the table; the grid keeps a reference, so the table must stay
  // open for as long as the grid shows it.
  void setTable(dbf::Table& table, std::vector<TableColumn> columns);
  // Lets go of the table, which may then be closed or made anew; the grid
  // shows nothing until it is given a table again.
  void clearTable();
  void refresh();
  TableGridModel* tableModel() const { return model_; }

  // The record of the current row; 0 when there is none.
  std::uint32_t currentRecno() const;
  // Makes the row of that record current; false when it is not shown.
  bool selectRecno(std::uint32_t recno);
  // Puts the table on the current row's record.
  void goToCurrent();

signals:
  // The person (or the program) moved to another record.
  void recordChanged(std::uint32_t recno);

private:
  dbf::Table* table_ = nullptr;
  TableGridModel* model_ = nullptr;
};

} // namespace widgets
