#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QTableView>

#include <map>
#include <set>
#include <vector>

class QHeaderView;

namespace widgets {

// A table view whose columns fit what they show. A column is as wide as its
// heading and the widest of the rows in view (a row no wider than a limit),
// so headings are never cut and short columns leave room for long ones; the
// last column takes whatever width is left, so the grid has no empty band
// on the right. Contents are measured again when they change and when the
// view is resized; scrolling only widens, so columns do not jump under the
// operator's eyes. A width the operator drags, or one the window fixes,
// stays for the life of the view.
class GridView : public QTableView {
  Q_OBJECT

public:
  explicit GridView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;

  // A column the window gives a width of its own: it is never fitted.
  void setFixedColumnWidth(int column, int width);
  // Whether the column keeps a width chosen by the operator or the window.
  bool keepsWidth(int column) const { return kept_.count(column) != 0; }

  // Measures the columns again (the view does it by itself as its contents
  // and size change).
  void fitColumns();
  // Gives the columns the operator dragged their fitted widths back and
  // measures every column again: the grid fitted to the window anew. Widths
  // the window fixed stay.
  void refit();

  // The widest a fitted column grows for the rows it holds.
  int fittedWidthLimit() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  enum class Fit { Measure, Widen };
  void fit(Fit how);
  void followHeader();
  void sectionResized(int column, int newSize);
  // The rows now in view, in the model's numbering.
  std::vector<int> rowsInView() const;
  int lastShownColumn() const;

  std::map<int, int> kept_;
  std::set<int> fixedByWindow_; // of the kept ones
  // Each column's width for its contents, before the last one is stretched.
  std::vector<int> natural_;
  std::vector<QMetaObject::Connection> modelLinks_;
  QPointer<QHeaderView> followed_;
  bool fitting_ = false;
  bool headerPressed_ = false;
};

} // namespace widgets
