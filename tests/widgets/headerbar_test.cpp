/*
 * Tests the header bar's items: which gesture sets each one off, its function key, its tool tip
 * and how it treats the focus. Bar puts a click item and a double-click item above an edit field,
 * and counts how often each action runs. The mouse cases repeat over both ClickPath values with a
 * fresh Bar each time, so the counts start from zero. Cases that send input call ready() first,
 * which shows the window and puts the focus in the field.
 */
#include "widgets/headerbar.h"
#include "widgets/tedit.h"

#include "window_events.h"

#include <QDialog>
#include <QKeySequence>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

using namespace widgets;
using widgettests::ClickPath;

namespace {

// A window with a header bar over an edit field that holds the focus.
struct Bar {
  // The order of these members matters, as they are initialised from top to bottom: the dialog
  // before its children, and the bar before addItem is called on it. The field also precedes the
  // items, which puts it ahead of them in the Tab order. The actions capture `this`, so a Bar must
  // stay where it was built.
  QDialog dialog;
  HeaderBar* bar = new HeaderBar(&dialog);
  TEdit* field = new TEdit(&dialog);
  int personal = 0;
  int grabar = 0;
  int itemPersonal = bar->addItem(QIcon(), QStringLiteral("Personal"), [this] { ++personal; });
  int itemGrabar =
      bar->addItem(QIcon(), QStringLiteral("Grabar"), [this] { ++grabar; }, HeaderBar::Trigger::DoubleClick);

  Bar() {
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(bar);
    layout->addWidget(field);
  }
  ::testing::AssertionResult ready() {
    auto shown = widgettests::showActive(dialog);
    // The focus is set after the window is shown. The result of showing is handed back for the
    // caller to assert.
    field->setFocus();
    return shown;
  }
};

} // namespace

TEST(HeaderBarTest, ClickItemsActOnAClickDoubleClickItemsOnlyOnADoubleClick) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    Bar b;
    ASSERT_TRUE(b.ready());
    QSignalSpy triggered(b.bar, &HeaderBar::triggered);

    widgettests::click(b.bar->button(b.itemPersonal), path);
    EXPECT_EQ(b.personal, 1);
    widgettests::click(b.bar->button(b.itemGrabar), path);
    EXPECT_EQ(b.grabar, 0);
    widgettests::doubleClick(b.bar->button(b.itemGrabar), path);
    EXPECT_EQ(b.grabar, 1);

    // Two signals for three gestures: the single click on the double-click item must not report a
    // trigger.
    ASSERT_EQ(triggered.count(), 2);
    EXPECT_EQ(triggered.at(0).at(0).toInt(), b.itemPersonal);
    EXPECT_EQ(triggered.at(1).at(0).toInt(), b.itemGrabar);
  }
}

TEST(HeaderBarTest, AClickItemMayDoSomethingElseOnADoubleClick) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    Bar b;
    ASSERT_TRUE(b.ready());
    int second = 0;
    // Adds a second action beside the click action given to addItem; a single click must still run
    // only the first.
    b.bar->setDoubleClickAction(b.itemPersonal, [&] { ++second; });
    widgettests::click(b.bar->button(b.itemPersonal), path);
    EXPECT_EQ(b.personal, 1);
    EXPECT_EQ(second, 0);
    widgettests::doubleClick(b.bar->button(b.itemPersonal), path);
    EXPECT_EQ(second, 1);

    b.bar->setItemEnabled(b.itemPersonal, false);
    widgettests::doubleClick(b.bar->button(b.itemPersonal), path);
    EXPECT_EQ(second, 1);
  }
}

TEST(HeaderBarTest, DisabledItemsDoNothing) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    Bar b;
    ASSERT_TRUE(b.ready());
    b.bar->setItemEnabled(b.itemPersonal, false);
    b.bar->setItemEnabled(b.itemGrabar, false);
    EXPECT_FALSE(b.bar->isItemEnabled(b.itemPersonal));
    widgettests::click(b.bar->button(b.itemPersonal), path);
    // Both gestures are tried on the click item, since a double click also contains a click.
    widgettests::doubleClick(b.bar->button(b.itemPersonal), path);
    widgettests::doubleClick(b.bar->button(b.itemGrabar), path);
    EXPECT_EQ(b.personal, 0);
    EXPECT_EQ(b.grabar, 0);

    // Enabling the item again is enough; its action was kept while it was disabled.
    b.bar->setItemEnabled(b.itemPersonal, true);
    widgettests::click(b.bar->button(b.itemPersonal), path);
    EXPECT_EQ(b.personal, 1);
  }
}

TEST(HeaderBarTest, AClickTakesNoFocusButTabReachesTheItems) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    Bar b;
    ASSERT_TRUE(b.ready());
    // Without this starting point, finding the focus in the field afterwards would prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), b.field);
    widgettests::click(b.bar->button(b.itemPersonal), path);
    widgettests::doubleClick(b.bar->button(b.itemGrabar), path);
    EXPECT_EQ(b.personal, 1);
    EXPECT_EQ(b.grabar, 1);
    EXPECT_EQ(QApplication::focusWidget(), b.field);
    // The items were made after the field, so Tab goes on to them.
    QTest::keyClick(b.field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), b.bar->button(b.itemPersonal));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), b.bar->button(b.itemGrabar));
  }
}

TEST(HeaderBarTest, EachItemHasAFunctionKeyThatActsAsItsTriggerWithoutTakingTheFocus) {
  Bar b;
  ASSERT_TRUE(b.ready());
  // Keys are given in the order the items were added, starting at F2.
  EXPECT_EQ(b.bar->shortcut(b.itemPersonal), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(b.bar->shortcut(b.itemGrabar), QKeySequence(Qt::Key_F3));
  QSignalSpy triggered(b.bar, &HeaderBar::triggered);

  // The key is sent to the edit field, not to the bar, so it has to work as a shortcut while the
  // operator is typing.
  QTest::keyClick(b.field, Qt::Key_F2);
  EXPECT_EQ(b.personal, 1);
  // The double-click item acts on its key alone, once.
  QTest::keyClick(b.field, Qt::Key_F3);
  EXPECT_EQ(b.grabar, 1);
  EXPECT_EQ(triggered.count(), 2);
  EXPECT_EQ(QApplication::focusWidget(), b.field);

  // A disabled item's key is as dead as its click.
  b.bar->setItemEnabled(b.itemGrabar, false);
  QTest::keyClick(b.field, Qt::Key_F3);
  EXPECT_EQ(b.grabar, 1);
}

TEST(HeaderBarTest, SpaceActsOnTheFocusedItemAsItsTriggerSays) {
  Bar b;
  ASSERT_TRUE(b.ready());
  b.bar->button(b.itemGrabar)->setFocus();
  // One press is enough although the item asks for a double click with the mouse.
  QTest::keyClick(b.bar->button(b.itemGrabar), Qt::Key_Space);
  EXPECT_EQ(b.grabar, 1);
  b.bar->button(b.itemPersonal)->setFocus();
  QTest::keyClick(b.bar->button(b.itemPersonal), Qt::Key_Space);
  EXPECT_EQ(b.personal, 1);
  EXPECT_EQ(b.grabar, 1);
}

TEST(HeaderBarTest, TheToolTipKeepsTheWindowsTextAndTellsTheKeyAndTheDoubleClick) {
  Bar b;
  // Key names can differ by platform, so the expected text is built by the same Qt conversion
  // instead of being written out.
  const QString f2 = QKeySequence(Qt::Key_F2).toString(QKeySequence::NativeText);
  const QString f3 = QKeySequence(Qt::Key_F3).toString(QKeySequence::NativeText);
  EXPECT_EQ(b.bar->button(b.itemPersonal)->toolTip(), f2);
  EXPECT_EQ(b.bar->button(b.itemGrabar)->toolTip(), QStringLiteral("Doble clic o ") + f3);
  b.bar->setItemToolTip(b.itemGrabar, QStringLiteral("Guarda los datos "));
  // The bar returns the window's own text unchanged, trailing blank included; the key hint appears
  // only in the button's tool tip, on a line of its own.
  EXPECT_EQ(b.bar->itemToolTip(b.itemGrabar), QStringLiteral("Guarda los datos "));
  EXPECT_EQ(b.bar->button(b.itemGrabar)->toolTip(), QStringLiteral("Guarda los datos \nDoble clic o ") + f3);
  // Changing the trigger rebuilds the tip at once: the double-click words go, while the window's
  // text and the key stay.
  b.bar->setTrigger(b.itemGrabar, HeaderBar::Trigger::Click);
  EXPECT_EQ(b.bar->button(b.itemGrabar)->toolTip(), QStringLiteral("Guarda los datos \n") + f3);
}

TEST(HeaderBarTest, ItemsKeepCaptionsOrderAndActions) {
  HeaderBar bar;
  int chosen = 0;
  const int salir = bar.addItem(QIcon(), QStringLiteral("Salir"));
  EXPECT_EQ(bar.count(), 1);
  EXPECT_EQ(bar.caption(salir), QStringLiteral("Salir"));
  EXPECT_EQ(bar.indexOf(QStringLiteral("Salir")), salir);
  EXPECT_EQ(bar.indexOf(QStringLiteral("Otro")), -1);
  EXPECT_EQ(bar.trigger(salir), HeaderBar::Trigger::Click);
  bar.button(salir)->click(); // no action yet
  bar.setAction(salir, [&chosen] { ++chosen; });
  bar.button(salir)->click();
  EXPECT_EQ(chosen, 1);
  // The action stays set, but a plain click no longer runs it, so the count remains 1.
  bar.setTrigger(salir, HeaderBar::Trigger::DoubleClick);
  bar.button(salir)->click();
  EXPECT_EQ(chosen, 1);
}
