#pragma once

#include "clockkeeper/protocol.h"
#include "emulator.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

class QIODevice;

// A blocking peer of the emulator for tests: it speaks the wire as the clock
// component does, waiting on the test's own thread while the emulator runs
// on its own.
class Client {
public:
  // Connects and says hello; nothing when the connection itself fails.
  static std::unique_ptr<Client> net(const QString& address, int proto = clockproto::kVersion);
  static std::unique_ptr<Client> usb(const QString& socket, int machine, int proto = clockproto::kVersion);
  ~Client();

  const clockproto::HelloReply& hello() const { return hello_; }

  // The call's return; nothing when the link closed before it came whole.
  std::optional<clockproto::Return> tryCall(const QString& name, const clockproto::Values& args = {},
                                            int timeoutMs = 5000);
  // The same, failing the test when no return came.
  clockproto::Return call(const QString& name, const clockproto::Values& args = {});
  bool ok(const QString& name, const clockproto::Values& args = {}) { return call(name, args).ok; }

  // A return that came after its call stopped waiting for it.
  std::optional<clockproto::Return> awaitReturn(int timeoutMs = 5000);
  // The next event, waiting up to the timeout.
  std::optional<clockproto::Event> event(int timeoutMs = 5000);
  // Events that arrived so far, without waiting for more.
  std::vector<clockproto::Event> eventsSoFar();
  // True when the peer closed the link within the timeout.
  bool waitClosed(int timeoutMs = 5000);
  // Bytes of a line the link closed in the middle of.
  QByteArray partial() const { return buffer_; }

private:
  explicit Client(QIODevice* io);
  bool pump(int timeoutMs);
  std::optional<clockproto::Frame> nextFrame(int timeoutMs);

  std::unique_ptr<QIODevice> io_;
  clockproto::HelloReply hello_;
  QByteArray buffer_;
  std::deque<clockproto::Event> events_;
  std::int64_t nextId_ = 1;
  bool closed_ = false;
};

// A loopback address of this test process's own: n picks one of three.
QString testAddress(int n = 0);

// A host clock fixed at 2011-12-05 08:00:00 unless a test moves it.
struct FixedClock {
  std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(QDate(2011, 12, 5), QTime(8, 0));
  clockemu::Device::HostClock fn() const {
    auto p = now;
    return [p] { return *p; };
  }
};
