#pragma once

#include "clockkeeper/clock.h"
#include "clockkeeper/registry.h"
#include "emulator.h"
#include "shell/operators.h"
#include "support/work_folder.h"

#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

// A test's own clock world: a C: root with its system folder, a working
// folder with the shipped connection settings, a component registry, a
// folder of "USB" sockets, and emulated clocks on loopback addresses no other
// test program uses.
namespace clocktest {

namespace fs = std::filesystem;

inline QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

// A 127.x.y.z address of this test program's own; n tells clocks apart.
inline QString address(int n) {
  const auto pid = static_cast<unsigned>(::getpid());
  return QStringLiteral("127.%1.%2.%3")
      .arg(1u + 32u * static_cast<unsigned>(n) + ((pid >> 16) & 31u))
      .arg((pid >> 8) & 255)
      .arg(pid & 255);
}

class ClockEnv {
public:
  ClockEnv() {
    fs::create_directories(dir / "usb");
    place.env()
        .set("VELMORA_REGISTRY", registryFile().string().c_str())
        .set("VELMORA_USB_FOLDER", (dir / "usb").string().c_str());
    shell::createShippedClockSettings(work);
  }

  fs::path registryFile() const { return dir / "config" / "componentes.ini"; }

  // The component as the build made it, registered without an installation.
  void registerBuiltComponent() const {
    QString why;
    ASSERT_TRUE(clockkeeper::registry::record(qs(registryFile()), QString::fromLatin1(clockkeeper::kProgId),
                                              QStringLiteral(CLOCKKEEPER_DRIVER_DIR "/clockkeeper.dll"), &why))
        << why.toStdString();
  }

  // A clock on address(n) and on the "USB" socket of `machine`.
  std::unique_ptr<clockemu::Emulator> clock(int n, int machine, const QString& serial = {}) const {
    clockemu::Emulator::Options o;
    o.address = address(n);
    o.usbFolder = qs(dir / "usb");
    o.machine = machine;
    if (!serial.isEmpty()) o.serial = serial;
    return std::make_unique<clockemu::Emulator>(o);
  }

  testsupport::WorkFolder place{"trabajo"};
  fs::path dir = place.root();
  fs::path root = place.cRoot();
  fs::path system32 = root / "Windows" / "System32";
  fs::path work = place.path();
};

} // namespace clocktest
