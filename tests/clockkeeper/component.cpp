/*
 * Joins the two ends of a test: a driver object made through the factory symbol of a library
 * loaded at run time, and an emulator that serves the same USB folder and a loopback address
 * derived from the process id.
 */
#include "component.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

namespace cktest {

QString address(int n) {
  const auto pid = static_cast<unsigned>(::getpid());
  return QStringLiteral("127.%1.%2.%3")
      .arg(1u + 32u * static_cast<unsigned>(n) + ((pid >> 16) & 31u))
      .arg((pid >> 8) & 255)
      .arg(pid & 255);
}

ClockPtr makeClock(const QString& usbFolder) {
  // Static, so the library is loaded on the first call and never closed; a failed load is not
  // tried again.
  static void* handle = dlopen(CLOCKKEEPER_DRIVER_DIR "/clockkeeper.dll", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    ADD_FAILURE() << "cannot load the component: " << dlerror();
    return nullptr;
  }
  auto create = reinterpret_cast<ClockkeeperCreate>(dlsym(handle, clockkeeper::kCreateSymbol));
  if (!create) {
    ADD_FAILURE() << "no factory";
    return nullptr;
  }
  char why[512] = {};
  ClockPtr c(create(clockkeeper::kInterfaceVersion, clockkeeper::kProgId, why, sizeof why));
  if (!c) {
    ADD_FAILURE() << "no object: " << why;
    return nullptr;
  }
  c->setUsbFolder(usbFolder);
  c->setTimeouts(5000, 5000);
  return c;
}

EmulatedClock::EmulatedClock(bool tft, int machine, int addressIndex) : address_(cktest::address(addressIndex)) {
  usbFolder = QString::fromStdString((dir / "usb").string());
  clockemu::Emulator::Options o;
  o.address = address_;
  o.usbFolder = usbFolder;
  o.machine = machine;
  o.tft = tft;
  emu = std::make_unique<clockemu::Emulator>(o);
}

std::vector<QString> EmulatedClock::callNames() const {
  std::vector<QString> out;
  for (const auto& c : emu->state().calls) out.push_back(c.name);
  return out;
}

} // namespace cktest
