#pragma once

#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include <QString>
#include <QToolButton>

#include <gtest/gtest.h>

// What the end-to-end tests do to windows: press a header-bar item, read a
// cell of an array grid.
namespace road {

inline void press(widgets::HeaderBar* bar, const char* caption) {
  const int item = bar->indexOf(QString::fromLatin1(caption));
  ASSERT_GE(item, 0) << caption;
  bar->button(item)->click();
}

inline QString cell(const widgets::ArrayGrid* g, int heldRow, int column) {
  return widgets::gridText(g->row(g->heldRows().at(static_cast<std::size_t>(heldRow)))[column]);
}

} // namespace road
