#pragma once

#include "device.h"
#include "server.h"
#include "state.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThread;

// An emulated clock running on a thread of its own, so that a program that
// blocks on a clock call (the component on the GUI thread) and the clock can
// live in one process. Every member may be called from any other thread; it
// waits until the clock thread has done it. Members that take a value the
// clock could not hold throw std::invalid_argument.
namespace clockemu {

class Emulator {
public:
  struct Options {
    // Loaded when it exists (else `state` is the start), written on change.
    QString stateFile;
    State state;
    // Given values override what the state file says.
    std::optional<int> machine;
    std::optional<QString> serial;
    std::optional<bool> tft;
    QString address; // dotted IPv4 of the network link; empty: none
    quint16 port = clockproto::kPort;
    int nextAddresses = 0; // tried after a taken address (see Server::Options)
    QString usbFolder; // folder of the USB socket; empty: none
    int maxSessions = 0;
    int saveDelayMs = 200;
    Device::HostClock hostClock; // the host's local time; empty: the real one
  };

  // Starts listening; throws std::runtime_error when the state cannot be
  // read or a link cannot be opened.
  explicit Emulator(Options options);
  // Ends every session and writes the state file.
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  QString usbSocket() const { return usbSocket_; }
  // The address the network link listens on (empty: none).
  QString address() const { return address_; }

  // At the clock.
  void punch(const LogRecord& record); // empty time: the clock's time now
  void cardRead(std::int64_t card);
  void fingerPlaced(int times = 1);
  void setEnrollResult(EnrollResult result, int length = 0); // 0: the outcome's own length
  void setEnrollAuto(int ms); // 0: enrolments wait for placed fingers
  void raise(const QString& event, const clockproto::Values& args);

  // The clock's memory.
  void setTime(const QDateTime& time);
  void setOffset(std::int64_t seconds);
  QDateTime time() const;
  void addUser(const User& user);
  bool deleteUser(const QString& id);
  void setTemplate(const QString& user, int finger, const QString& text);
  bool deleteTemplate(const QString& user, int finger);
  void addLog(const LogRecord& record);
  bool deleteLog(std::size_t index);
  void clearLog();
  void clearCalls();
  State state() const;
  std::vector<SessionInfo> sessions() const;
  bool enabled() const;
  void save();
  QByteArray usbLogFile() const;
  void exportUsbLog(const QString& file) const; // throws std::runtime_error

  // Faults.
  void refuseConnections(bool refuse);
  void failCall(const QString& name, int times = 1); // times < 0: until cleared
  void delayCall(const QString& name, int ms);       // "*": every call; 0 ends it
  void dropAfterRecords(std::size_t records);        // the next log snapshot
  void dropAtCall(const QString& name);              // the link making that call next
  void injectAfter(const QString& call, const LogRecord& punch);
  void dropSessions();
  void clearFaults();

private:
  void run(const std::function<void(Server&)>& work) const;

  std::unique_ptr<QThread> thread_;
  Server* server_ = nullptr;
  QString usbSocket_;
  QString address_;
};

} // namespace clockemu
