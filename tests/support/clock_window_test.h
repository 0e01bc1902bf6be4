#pragma once

#include "clocks/connsettings.h"
#include "datastore/schema.h"
#include "support/clock_env.h"
#include "support/hide_deleted.h"
#include "support/scripted_test.h"
#include "widgets/arraygrid.h"

#include <QBrush>
#include <QColor>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// What the tests of the clock windows set up alike: the clock world, the
// working folder's tables, a network slot and a USB slot, and the test's
// clock on both links.
namespace clocktest {

// A clock kind and the link the window reaches it by.
struct Kind {
  bool tft;
  int slot; // 1: over the network; 2: USB
  const char* name;
};

inline std::string kindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }

class ClockWindowTest : public testsupport::ScriptedTest {
protected:
  // `usbControlPunches`: whether the USB slot's clock takes control
  // punches.
  explicit ClockWindowTest(bool usbControlPunches = false) : usbControl_(usbControlPunches) {}

  ClockEnv world;
  std::filesystem::path work = world.work;
  testsupport::HideDeleted deletedShown{false};
  std::unique_ptr<clockemu::Emulator> emu;

  // Slot 1 reaches the test's clock over the network, slot 2 on USB.
  void SetUp() override {
    world.registerBuiltComponent();
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
    ASSERT_TRUE(clocks::writeSlotRecord(work, 1, true, address(0).toStdString(), false));
    ASSERT_TRUE(clocks::writeSlotRecord(work, 2, false, "", usbControl_));
  }

  // The test's clock as both slots reach it, with nothing on it yet.
  clockemu::Emulator::Options clockOptions(bool tft) const {
    clockemu::Emulator::Options o;
    o.address = address(0);
    o.usbFolder = qs(world.dir / "usb");
    o.machine = 2;
    o.tft = tft;
    return o;
  }

  // The grid's rows as shown, each its cells joined by "|", with "(red)"
  // after a row drawn red.
  static QStringList shown(const widgets::ArrayGrid* grid) {
    QStringList out;
    const auto* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
      QString line = cells.join(QLatin1Char('|'));
      if (m->index(r, 0).data(Qt::ForegroundRole).value<QBrush>().color() == QColor(255, 0, 0))
        line += QStringLiteral(" (red)");
      out << line;
    }
    return out;
  }

  // The calls the clock answered since the last clear, as their names.
  QStringList calls() const {
    QStringList out;
    for (const auto& c : emu->state().calls) out << c.name;
    return out;
  }

private:
  bool usbControl_;
};

} // namespace clocktest
