/*
 * Opens every window listed at the end, once per case, and checks two things a screen reader
 * relies on: a label standing left of an input is its buddy, and a filter box over a grid column
 * carries the heading in its accessible name. Both checks work on a window already shown, since
 * the first one measures positions and visibility. They return how many items they looked at, and
 * the test holds that against the case's figures, so a check that stops matching anything fails
 * wherever matches are expected.
 */
#include "registered_windows_fixture.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/settings.h"
#include "schedules/windows/ehorarios.h"
#include "shell/operators.h"
#include "shell/session.h"
#include "shell/windows/menuvelmora.h"
#include "shell/windows/tingreso.h"
#include "support/scripted_test.h"
#include "support/work_folder.h"
#include "velmoralite/windows.h"
#include "widgets/arraygrid.h"
#include "widgets/form.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

bool isInput(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w);
}

// The part of an input a person sees as the field: a date box, not the text
// box inside it.
bool isOuterInput(const QWidget* w, const QWidget* window) {
  if (!isInput(w)) return false;
  // Stops short of the window itself, so only containers within it can make this an inner part:
  // the line edit of a date box is rejected, the date box is kept.
  for (const QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
    if (isInput(up)) return false;
  return true;
}

bool inStatusBar(const QWidget* w) {
  for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget())
    if (qobject_cast<const QStatusBar*>(up)) return true;
  return false;
}

// Every visible label with a text whose nearest neighbour to its right, on
// its line, is an input must have that input as its buddy. Returns how many
// such labels it found.
int checkLabelsBesideInputs(const QWidget& window) {
  // Widgets sit in different containers, so their rectangles are compared in the window's
  // coordinates.
  const auto place = [&window](const QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
  std::vector<const QWidget*> neighbours;
  for (const QWidget* w : window.findChildren<const QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    // Labels, buttons and item views are collected too because they block: a label followed by a
    // button and then an input isn't required to name that input.
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
        qobject_cast<const QAbstractItemView*>(w) || isOuterInput(w, &window))
      neighbours.push_back(w);
  }
  int found = 0;
  for (const QLabel* label : window.findChildren<const QLabel*>()) {
    // A blank label is not checked, yet it stays among the neighbours and can still stand between
    // a label and an input.
    if (!label->isVisibleTo(&window) || label->text().trimmed().isEmpty() || inStatusBar(label)) continue;
    const QRect at = place(label);
    const QWidget* nearest = nullptr;
    int nearestLeft = 0;
    for (const QWidget* w : neighbours) {
      if (w == label) continue;
      const QRect r = place(w);
      // Keeps what starts at or past the label's right edge and spans its middle height. A label
      // at x 10, 50 wide, has right() 59, so a box at x 59 or more qualifies.
      if (r.left() < at.right() || r.top() > at.center().y() || r.bottom() < at.center().y()) continue;
      if (!nearest || r.left() < nearestLeft) {
        nearest = w;
        nearestLeft = r.left();
      }
    }
    if (!nearest || !isInput(nearest)) continue;
    ++found;
    EXPECT_EQ(label->buddy(), nearest) << "\"" << label->text().toStdString() << "\" beside "
                                       << nearest->metaObject()->className() << " "
                                       << nearest->objectName().toStdString();
  }
  return found;
}

// Each text box over a grid's column is named after the column's heading; a
// column the window leaves without one has nothing to name.
int checkFilterNames(const QWidget& window) {
  int named = 0;
  for (const widgets::FilterHeader* header : window.findChildren<const widgets::FilterHeader*>()) {
    for (int c = 0; c < header->count(); ++c) {
      if (!header->filterable(c)) {
        EXPECT_EQ(header->editor(c), nullptr) << "column " << c;
        continue;
      }
      const QString heading = header->model()->headerData(c, Qt::Horizontal).toString().trimmed();
      const QLineEdit* editor = header->editor(c);
      // A missing editor fails the expectation here instead of being dereferenced.
      EXPECT_TRUE(editor && editor->accessibleName() == QStringLiteral("Filtro de ") + heading)
          << "column " << c << " \"" << heading.toStdString() << "\"";
      ++named;
    }
  }
  return named;
}

struct WindowCase {
  // Serves as the key for openWindow and as the test's name suffix, so it must be unique and hold
  // only characters GoogleTest accepts there.
  const char* name;
  int labelsBesideInputs; // on every page of the window together
  bool hasFilters;
};

// The two windows named here are constructed directly; any other name goes to the shell's opener,
// with no parent, leaving the returned pointer as owner.
std::unique_ptr<QWidget> openWindow(const std::string& name) {
  if (name == "Ehorarios") return std::make_unique<schedules::Ehorarios>();
  if (name == "Tingreso") return std::make_unique<shell::Tingreso>();
  return shell::opener(name)(nullptr);
}

class WindowLabels : public RegisteredWindowsTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowLabels, EveryLabelBesideAnInputNamesItAndEveryFilterIsNamed) {
  const WindowCase& c = GetParam();
  std::unique_ptr<QWidget> window = openWindow(c.name);
  ASSERT_NE(window, nullptr);
  // The neighbour search depends on the layout, so the size is fixed before anything is measured.
  window->resize(1280, 800);
  window->show();
  int labels = 0;
  const auto pages = window->findChildren<QTabWidget*>();
  if (pages.isEmpty()) {
    labels = checkLabelsBesideInputs(*window);
  } else {
    for (QTabWidget* tabs : pages)
      for (int i = 0; i < tabs->count(); ++i) {
        // Widgets on a page that isn't current don't count as visible, so each page is brought
        // forward before its labels are measured. A label outside the tabs is counted again for
        // each page: one beside an input adds 3 to the total with three pages.
        tabs->setCurrentIndex(i);
        labels += checkLabelsBesideInputs(*window);
      }
  }
  EXPECT_EQ(labels, c.labelsBesideInputs);
  // Runs once, after the pages, because it takes headers whether visible or not.
  EXPECT_EQ(checkFilterNames(*window) > 0, c.hasFilters);
  window->hide();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowLabels,
                         ::testing::Values(WindowCase{"TProcPeriodo", 5, false}, WindowCase{"Trelojes", 3, true},
                                           WindowCase{"Tempresa", 7, true}, WindowCase{"TGrupos", 4, true},
                                           WindowCase{"TOpciones", 4, true}, WindowCase{"TFeriados", 2, true},
                                           WindowCase{"TConGeneral", 1, false}, WindowCase{"Ttareos", 2, true},
                                           WindowCase{"Ehorarios", 12, false}, WindowCase{"TOperadores", 5, false},
                                           WindowCase{"Tingreso", 2, false}, WindowCase{"Timportarreloji", 0, true},
                                           WindowCase{"TChequeousuarios", 0, true},
                                           WindowCase{"TSincRelojPc", 5, false}, WindowCase{"TPERSONAL", 7, true},
                                           WindowCase{"TMonitoreo", 0, true}, WindowCase{"TAlarma", 0, false},
                                           WindowCase{"TListmarcas", 0, true}, WindowCase{"Tfaltas", 4, true},
                                           WindowCase{"Tprocesoespecial", 4, true}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
