#pragma once

#include "clockkeeper/protocol.h"
#include "device.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QIODevice;
class QLocalServer;
class QTcpServer;
class QTimer;

// The links of an emulated clock: a TCP listener on its address and port 4370
// and a local socket standing for its USB cable. Every link is a session of
// its own (its event registration, staged card and read copies); all run on
// the thread that owns the server, which is the only one touching the device.
namespace clockemu {

struct SessionInfo {
  int id = 0;
  QString link; // "net" or "usb"
  QString peer;
  unsigned mask = 0;
};

class Server : public QObject {
  Q_OBJECT
public:
  struct Options {
    QString address;   // dotted IPv4; empty: no network link
    quint16 port = clockproto::kPort;
    // When the address is taken at start, up to this many addresses after it
    // are tried in turn: on 127.x.y.z every one of them is this host, so a
    // clock can find a free one beside someone else's on the same port.
    int nextAddresses = 0;
    QString usbFolder; // empty: no USB link
    int maxSessions = 0; // 0: no limit
    QString stateFile;   // empty: nothing is saved
    int saveDelayMs = 200;
  };

  Server(const Options& options, State state, Device::HostClock clock);
  ~Server() override;

  // Opens the links; throws std::runtime_error when one cannot be opened.
  void start();
  // Ends every session and writes the state file.
  void shutdown();

  Device& device() { return device_; }
  QString usbSocket() const { return usbPath_; }
  // The network link's address once started: the one it listens on.
  QString address() const { return options_.address; }
  std::vector<SessionInfo> sessions() const;

  // Refused connections: the links stop listening, so a connect is refused
  // at once; sessions already open go on.
  void refuseConnections(bool refuse);
  bool refusing() const { return refusing_; }
  // Every session is cut at once, as a pulled cable does.
  void dropSessions();
  // Enrolments then finish by themselves: three placements, `ms` apart.
  void setEnrollAuto(int ms) { enrollAutoMs_ = ms; }
  // Writes the state file now; throws std::runtime_error when it cannot.
  void save();
  // To be called after changing the device from outside a call.
  void changed();

private:
  struct Link;
  void listen();
  void listenNet();
  void accept(QIODevice* io, clockproto::Link kind, const QString& peer);
  void onReadable(int id);
  void handle(Link& link, const QByteArray& line);
  void answer(int id, Outcome outcome);
  void write(Link& link, const QByteArray& bytes);
  void close(Link& link);
  void endLink(int id);
  void broadcast(const clockproto::Event& event, unsigned bit);
  void scheduleSave();

  Options options_;
  Device device_;
  QTcpServer* tcp_ = nullptr;
  QLocalServer* local_ = nullptr;
  QString usbPath_;
  QTimer* saveTimer_ = nullptr;
  std::map<int, std::unique_ptr<Link>> links_;
  int nextId_ = 1;
  bool refusing_ = false;
  int enrollAutoMs_ = 0;
  int enrolmentGeneration_ = 0;
};

} // namespace clockemu
