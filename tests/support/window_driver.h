#pragma once

#include "widgets/headerbar.h"

#include <QString>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace testsupport {

// How a person presses a header-bar item: a click, or a double click for
// the items a window binds to one.
enum class Press { Click, DoubleClick };

// Presses the item with that caption through the mouse, as a person does;
// the test fails when the bar has no such item.
inline void press(widgets::HeaderBar* bar, const QString& caption, Press how = Press::Click) {
  const int item = bar->indexOf(caption);
  ASSERT_GE(item, 0) << caption.toStdString();
  if (how == Press::DoubleClick)
    QTest::mouseDClick(bar->button(item), Qt::LeftButton);
  else
    QTest::mouseClick(bar->button(item), Qt::LeftButton);
}

} // namespace testsupport
