/*
 * Builds the Qt widgets that show a schedule's week and fills them from its data, in two separate
 * steps. restDayBoxes stores its check boxes in the caller's array, which showRestDays later
 * reads, so it must run first; weekModel likewise makes the model that showWeek refills. No state
 * is kept here: the widgets and models belong to the Qt parent passed in.
 */
#include "schedules/windows/weekpanels.h"

#include "widgets/gridview.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace schedules {

namespace {
const std::array<const char*, 7> kDayShort = {"Lun", "Mar", "Mie", "Jue", "Vie", "Sab", "Dom"};
}

QTableView* listGrid(QWidget* parent, QStandardItemModel* model) {
  auto* v = new widgets::GridView(parent);
  v->setModel(model);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->verticalHeader()->hide();
  return v;
}

QGroupBox* restDayBoxes(QWidget* parent, std::array<QCheckBox*, 7>& boxes) {
  auto* group = new QGroupBox(QStringLiteral("Descansos"), parent);
  auto* layout = new QVBoxLayout(group);
  for (std::size_t d = 0; d < boxes.size(); ++d) {
    boxes[d] = new QCheckBox(QString::fromLatin1(kDayNames[d]), group);
    boxes[d]->setAttribute(Qt::WA_TransparentForMouseEvents); // shows, never takes a change
    boxes[d]->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(boxes[d]);
  }
  return group;
}

// Box 0 (Lunes) reads rest[1], and box 6 (Domingo) wraps round to rest[0].
void showRestDays(const std::array<QCheckBox*, 7>& boxes, const RestDays& rest) {
  // Monday first here, Sunday first in the rest days.
  for (std::size_t d = 0; d < boxes.size(); ++d) boxes[d]->setChecked(rest[(d + 1) % 7]);
}

QStandardItemModel* weekModel(QObject* parent) {
  auto* m = new QStandardItemModel(0, 5, parent);
  m->setHorizontalHeaderLabels({QStringLiteral("Dia"), QStringLiteral("Ingr"), QStringLiteral("S/Ref"),
                                QStringLiteral("I/Reg"), QStringLiteral("Sal.")});
  return m;
}

void showWeek(QStandardItemModel* model, const Schedule* schedule) {
  // Removing the rows keeps the header labels, which clear() would drop.
  model->removeRows(0, model->rowCount());
  if (!schedule) return;
  for (std::size_t d = 0; d < 7; ++d) {
    const DayTimes& t = schedule->week[d];
    QList<QStandardItem*> row{new QStandardItem(QString::fromLatin1(kDayShort[d]))};
    // This order must follow weekModel's columns after "Dia"; the model takes ownership of the
    // items once the row is appended.
    for (const std::string& v : {t.entry, t.mealOut, t.mealIn, t.exit})
      row.append(new QStandardItem(QString::fromStdString(v)));
    model->appendRow(row);
  }
}

} // namespace schedules
