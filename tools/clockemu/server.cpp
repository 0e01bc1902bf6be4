/*
 * Serves the emulated clock over TCP and a local socket, all on one thread. accept() files each
 * connection under an id, onReadable() cuts its bytes into frames, and handle() demands a hello
 * before it passes calls to the Device; answer() then carries out the Outcome, at once or after a
 * delay. Events go the other way, from the Device through broadcast() to the links whose mask asks
 * for them. close() lets written data go out first, while endLink() frees the link. Changes lead
 * to a delayed save through changed().
 */
#include "server.h"

#include <QDir>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace clockemu {

using clockproto::Link;

// One connection. io is a child of the Server and not owned here; greeted turns true when a hello
// is accepted; closing stops reading and writing while the socket sends what is left.
struct Server::Link {
  int id = 0;
  QIODevice* io = nullptr;
  clockproto::Link kind = clockproto::Link::Net;
  QString peer;
  Session session;
  clockproto::LineReader reader{clockproto::kMaxClientFrame};
  bool greeted = false;
  bool closing = false;
};

// Opens nothing yet: the listeners are made in start(), which must run on the thread the server
// ends up on.
Server::Server(const Options& options, State state, Device::HostClock clock)
    : options_(options),
      device_(std::move(state), std::move(clock),
              [this](const clockproto::Event& e, unsigned bit) { broadcast(e, bit); }) {
  saveTimer_ = new QTimer(this);
  saveTimer_->setSingleShot(true);
  connect(saveTimer_, &QTimer::timeout, this, [this] {
    // No caller is there to catch what a timer's slot throws, so a failed save is logged.
    try {
      save();
    } catch (const std::exception& e) {
      qWarning("clockemu: %s", e.what());
    }
  });
}

Server::~Server() = default;

void Server::start() {
  if (!options_.address.isEmpty()) {
    QHostAddress address;
    // setAddress also takes IPv6 text such as ::1, hence the second test.
    if (!address.setAddress(options_.address) || address.protocol() != QAbstractSocket::IPv4Protocol)
      throw std::runtime_error("not a dotted IPv4 address: " + options_.address.toStdString());
    tcp_ = new QTcpServer(this);
    connect(tcp_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = tcp_->nextPendingConnection())
        accept(s, clockproto::Link::Net, s->peerAddress().toString() + u':' + QString::number(s->peerPort()));
    });
  }
  if (!options_.usbFolder.isEmpty()) {
    if (!QDir().mkpath(options_.usbFolder))
      throw std::runtime_error("cannot create the folder " + options_.usbFolder.toStdString());
    usbPath_ = clockproto::usbSocketPath(options_.usbFolder, device_.state().identity.machine);
    // A live emulator of the same machine keeps its socket; a stale socket
    // file left by one that died is removed.
    QLocalSocket probe;
    probe.connectToServer(usbPath_);
    if (probe.waitForConnected(500)) throw std::runtime_error("another clock answers on " + usbPath_.toStdString());
    QLocalServer::removeServer(usbPath_);
    local_ = new QLocalServer(this);
    local_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(local_, &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* s = local_->nextPendingConnection()) accept(s, clockproto::Link::Usb, QStringLiteral("usb"));
    });
  }
  if (!tcp_ && !local_) throw std::runtime_error("neither an address nor a USB folder to listen on");
  listen();
}

void Server::listen() {
  // Listeners already open are passed over, so refuseConnections(false) can call this even when
  // nothing was closed.
  if (tcp_ && !tcp_->isListening()) listenNet();
  if (local_ && !local_->isListening() && !local_->listen(usbPath_))
    throw std::runtime_error("cannot listen on " + usbPath_.toStdString() + ": " +
                             local_->errorString().toStdString());
}

void Server::listenNet() {
  QHostAddress address(options_.address);
  // With nextAddresses 2 at most three addresses are tried: left is 2, 1 and 0, and a failure at 0
  // throws. Errors other than a taken address throw at once.
  for (int left = options_.nextAddresses;; --left) {
    if (tcp_->listen(address, options_.port)) break;
    if (tcp_->serverError() != QAbstractSocket::AddressInUseError || left <= 0) {
      const std::string tried = address.toString() == options_.address
                                    ? options_.address.toStdString()
                                    : options_.address.toStdString() + " to " + address.toString().toStdString();
      throw std::runtime_error("cannot listen on " + tried + ":" + std::to_string(options_.port) + ": " +
                               tcp_->errorString().toStdString());
    }
    // Host parts 0 and 255 are left out: some tools take them for a network
    // or a broadcast address.
    quint32 next = address.toIPv4Address() + 1;
    while ((next & 0xffu) == 0 || (next & 0xffu) == 0xffu) ++next;
    address.setAddress(next);
  }
  // Clients are pointed at the address found; listening again after refused
  // connections must not wander off it.
  options_.address = address.toString();
  options_.nextAddresses = 0;
}

void Server::refuseConnections(bool refuse) {
  refusing_ = refuse;
  if (refuse) {
    if (tcp_) tcp_->close();
    if (local_) local_->close();
  } else {
    if (local_) QLocalServer::removeServer(usbPath_);
    listen();
  }
}

void Server::accept(QIODevice* io, clockproto::Link kind, const QString& peer) {
  auto link = std::make_unique<Link>();
  link->id = nextId_++;
  link->io = io;
  link->kind = kind;
  link->peer = peer;
  link->session.id = link->id;
  // The callbacks hold the id and look the link up again, since it may be gone by the time they
  // run.
  const int id = link->id;
  io->setParent(this);
  connect(io, &QIODevice::readyRead, this, [this, id] { onReadable(id); });
  if (auto* t = qobject_cast<QTcpSocket*>(io))
    connect(t, &QTcpSocket::disconnected, this, [this, id] { endLink(id); });
  else if (auto* l = qobject_cast<QLocalSocket*>(io))
    connect(l, &QLocalSocket::disconnected, this, [this, id] { endLink(id); });
  links_.emplace(id, std::move(link));
  // Bytes that arrived before readyRead was connected may raise no further signal, so they are
  // read now.
  if (io->bytesAvailable() > 0) onReadable(id);
}

void Server::onReadable(int id) {
  auto it = links_.find(id);
  if (it == links_.end()) return;
  Link& link = *it->second;
  link.reader.append(link.io->readAll());
  try {
    while (!link.closing) {
      const auto line = link.reader.next();
      if (!line) break;
      handle(link, *line);
      // Handling a frame can end the link and free it, so neither link nor its reader may be
      // touched before this lookup.
      if (links_.find(id) == links_.end()) return;
    }
  } catch (const std::exception&) {
    // A peer that does not speak the protocol gets no answer.
    close(link);
  }
  changed();
}

void Server::handle(Link& link, const QByteArray& line) {
  const clockproto::Frame frame = clockproto::decode(line);
  if (!link.greeted) {
    const auto* hello = std::get_if<clockproto::Hello>(&frame);
    if (!hello) throw clockproto::ProtocolError("the first frame must be a hello");
    const Identity& identity = device_.state().identity;
    clockproto::HelloReply reply;
    const QString name = link.kind == clockproto::Link::Usb ? QStringLiteral("CONNECT_USB") : QStringLiteral("CONNECT_NET");
    const clockproto::Values args = link.kind == clockproto::Link::Usb ? clockproto::Values{std::int64_t{hello->machine}}
                                                                        : clockproto::Values{link.peer};
    // The first check that fails gives the reason. This link is not greeted yet and so does not
    // count itself: with maxSessions 2 and two greeted links, a third is refused.
    if (!clockproto::versionAccepted(*hello))
      reply.error = QStringLiteral("protocol version %1 is not served (this clock speaks %2)")
                        .arg(hello->proto)
                        .arg(clockproto::kVersion);
    else if (hello->link != link.kind)
      reply.error = QStringLiteral("wrong link kind");
    else if (hello->link == clockproto::Link::Usb && hello->machine != identity.machine)
      reply.error = QStringLiteral("this is machine %1").arg(identity.machine);
    else if (options_.maxSessions > 0 &&
             std::count_if(links_.begin(), links_.end(), [](const auto& l) { return l.second->greeted; }) >=
                 options_.maxSessions)
      reply.error = QStringLiteral("busy: %1 sessions open").arg(options_.maxSessions);
    reply.ok = reply.error.isEmpty();
    if (reply.ok) {
      reply.machine = identity.machine;
      reply.tft = identity.tft;
      reply.serial = identity.serial;
      link.greeted = true;
    }
    device_.logCall(link.id, name, args, reply.ok);
    write(link, clockproto::encode(reply));
    if (!reply.ok) close(link);
    return;
  }
  const auto* call = std::get_if<clockproto::Call>(&frame);
  if (!call) throw clockproto::ProtocolError("a client sends only calls");
  Outcome outcome = device_.call(link.session, *call);
  // With 200 ms the finger is placed at 200, 400 and 600 ms. The generation lets timers of an
  // earlier enrolment see that a newer one has begun and do nothing.
  if (outcome.enrolmentStarted && enrollAutoMs_ > 0) {
    const int generation = ++enrolmentGeneration_;
    for (int i = 1; i <= 3; ++i)
      QTimer::singleShot(enrollAutoMs_ * i, this, [this, generation] {
        if (generation != enrolmentGeneration_ || !device_.enrolling()) return;
        device_.fingerPlaced();
        changed();
      });
  } else if (outcome.enrolmentStarted) {
    // The generation moves on here as well, or leftover timers would place fingers in an enrolment
    // that waits for manual ones.
    ++enrolmentGeneration_;
  }
  const int id = link.id;
  if (outcome.delayMs > 0) {
    const int delay = outcome.delayMs;
    // A timer keeps the thread free for other links meanwhile. The id is passed because the link
    // may end before the answer is due.
    QTimer::singleShot(delay, this, [this, id, o = std::move(outcome)]() mutable { answer(id, std::move(o)); });
  } else {
    answer(id, std::move(outcome));
  }
}

void Server::answer(int id, Outcome outcome) {
  auto it = links_.find(id);
  if (it != links_.end() && !it->second->closing) {
    Link& link = *it->second;
    if (outcome.dropLink) {
      device_.logCall(link.id, QStringLiteral("DROP"), {}, true);
      QIODevice* io = link.io;
      // Disconnected first, so that the signal from abort() does not reach endLink, which is
      // called once below. Unlike close(), abort() throws away unsent bytes.
      io->disconnect(this);
      if (auto* t = qobject_cast<QTcpSocket*>(io))
        t->abort();
      else if (auto* l = qobject_cast<QLocalSocket*>(io))
        l->abort();
      endLink(id);
      changed();
      return;
    } else if (outcome.cutAfterRows) {
      write(link, clockproto::encodeCut(outcome.ret, *outcome.cutAfterRows));
      device_.logCall(link.id, QStringLiteral("DROP"), {}, true);
      close(link);
    } else {
      write(link, clockproto::encode(outcome.ret));
    }
  }
  // Runs even when the link ended during the delay, but not after dropLink, which has returned
  // above.
  if (outcome.after) outcome.after();
  changed();
}

void Server::write(Link& link, const QByteArray& bytes) {
  if (link.closing) return;
  link.io->write(bytes);
}

void Server::close(Link& link) {
  if (link.closing) return;
  // Set before the disconnect, which may emit its signal at once and so free the link through
  // endLink.
  link.closing = true;
  // Whatever was written still goes out before the link closes.
  if (auto* t = qobject_cast<QTcpSocket*>(link.io))
    t->disconnectFromHost();
  else if (auto* l = qobject_cast<QLocalSocket*>(link.io))
    l->disconnectFromServer();
}

void Server::endLink(int id) {
  auto it = links_.find(id);
  if (it == links_.end()) return;
  // Taken out of the map first, so a nested call for the same id finds nothing.
  std::unique_ptr<Link> link = std::move(it->second);
  links_.erase(it);
  if (link->greeted) device_.logCall(link->id, QStringLiteral("DISCONNECT"), {}, true);
  device_.sessionEnded(link->session);
  link->io->disconnect(this);
  // Deleted later, because this may run inside a signal of that very socket.
  link->io->deleteLater();
  changed();
}

void Server::dropSessions() {
  // endLink erases from links_, which would break a loop over the map itself, so the ids are
  // copied first.
  std::vector<int> ids;
  for (const auto& [id, link] : links_) ids.push_back(id);
  for (const int id : ids) {
    auto it = links_.find(id);
    if (it == links_.end()) continue;
    QIODevice* io = it->second->io;
    io->disconnect(this);
    if (auto* t = qobject_cast<QTcpSocket*>(io))
      t->abort();
    else if (auto* l = qobject_cast<QLocalSocket*>(io))
      l->abort();
    endLink(id);
  }
}

void Server::broadcast(const clockproto::Event& event, unsigned bit) {
  const QByteArray bytes = clockproto::encode(event);
  for (auto& [id, link] : links_)
    if (link->greeted && !link->closing && (link->session.mask & bit)) write(*link, bytes);
}

std::vector<SessionInfo> Server::sessions() const {
  std::vector<SessionInfo> out;
  for (const auto& [id, link] : links_)
    if (link->greeted && !link->closing)
      out.push_back({id, link->kind == clockproto::Link::Usb ? QStringLiteral("usb") : QStringLiteral("net"),
                     link->peer, link->session.mask});
  return out;
}

void Server::changed() {
  if (device_.takeDirty()) scheduleSave();
}

void Server::scheduleSave() {
  // A running timer is not restarted, so steady changes cannot put the save off: with 200 ms,
  // changes at 0, 50 and 150 lead to one save at 200.
  if (!options_.stateFile.isEmpty() && !saveTimer_->isActive()) saveTimer_->start(options_.saveDelayMs);
}

// Writes at once, changed or not, and stops the pending timer, which would write the same state
// again.
void Server::save() {
  device_.takeDirty();
  saveTimer_->stop();
  if (options_.stateFile.isEmpty()) return;
  try {
    saveState(options_.stateFile, device_.state());
  } catch (const StateError& e) {
    throw std::runtime_error(e.what());
  }
}

void Server::shutdown() {
  // Comes before the save, so that what the ending sessions change in the device is in the file.
  dropSessions();
  if (tcp_) tcp_->close();
  if (local_) local_->close();
  save();
}

} // namespace clockemu
