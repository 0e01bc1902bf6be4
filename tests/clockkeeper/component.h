#pragma once

#include "clockkeeper/clock.h"
#include "emulator.h"

#include "support/tempdir.h"

#include <QString>

#include <memory>
#include <vector>

// The built component and emulated clocks for its tests.
namespace cktest {

// A loopback address of this test process's own (n picks one of two), apart
// from those the emulator's own tests take.
QString address(int n = 0);

struct Release {
  void operator()(clockkeeper::Clock* c) const {
    if (c) c->release();
  }
};
using ClockPtr = std::unique_ptr<clockkeeper::Clock, Release>;

// A fresh object of the component built beside the tests (fails the test
// when it cannot be made).
ClockPtr makeClock(const QString& usbFolder);

// An emulated clock listening on the test's address and on its USB folder.
struct EmulatedClock {
  testsupport::TempDir dir;
  QString usbFolder;
  std::unique_ptr<clockemu::Emulator> emu;

  explicit EmulatedClock(bool tft = true, int machine = 1, int addressIndex = 0);
  QString address() const { return address_; }
  std::vector<QString> callNames() const;

private:
  QString address_;
};

// Events as a handler saw them.
struct SeenEvent {
  QString name;
  clockkeeper::Values args;
};

} // namespace cktest
