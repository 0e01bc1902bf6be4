#include "widgets/headerbar.h"
#include "widgets/tedit.h"

#include "window_events.h"

#include <QDialog>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

using namespace widgets;
using widgettests::ClickPath;

namespace {

// A window with a header bar over an edit field that holds the focus.
struct Bar {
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
    widgettests::doubleClick(b.bar->button(b.itemPersonal), path);
    widgettests::doubleClick(b.bar->button(b.itemGrabar), path);
    EXPECT_EQ(b.personal, 0);
    EXPECT_EQ(b.grabar, 0);

    b.bar->setItemEnabled(b.itemPersonal, true);
    widgettests::click(b.bar->button(b.itemPersonal), path);
    EXPECT_EQ(b.personal, 1);
  }
}

TEST(HeaderBarTest, ItemsTakeNoFocus) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    Bar b;
    ASSERT_TRUE(b.ready());
    ASSERT_EQ(QApplication::focusWidget(), b.field);
    widgettests::click(b.bar->button(b.itemPersonal), path);
    widgettests::doubleClick(b.bar->button(b.itemGrabar), path);
    EXPECT_EQ(b.personal, 1);
    EXPECT_EQ(b.grabar, 1);
    EXPECT_EQ(QApplication::focusWidget(), b.field);
    // Nor by Tab.
    QTest::keyClick(b.field, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), b.bar->button(b.itemPersonal));
    EXPECT_NE(QApplication::focusWidget(), b.bar->button(b.itemGrabar));
  }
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
  bar.setTrigger(salir, HeaderBar::Trigger::DoubleClick);
  bar.button(salir)->click();
  EXPECT_EQ(chosen, 1);
}
