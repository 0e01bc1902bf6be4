/*
 * Holds one blocking link to the emulator. net() and usb() open a socket, send the hello and keep
 * the reply. Frames come from nextFrame(), which cuts lines out of buffer_ and has pump() fetch
 * more bytes when no whole line is there. Returns and events share one stream, so awaitReturn()
 * sets events aside in events_, where event() and eventsSoFar() look for them. Once closed_ is
 * set, it stays set.
 */
#include "client.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

Client::Client(QIODevice* io) : io_(io) {}

Client::~Client() = default;

// Null also when no hello reply comes in time. A reply that refuses still yields a client, so
// callers have to look at hello().ok.
std::unique_ptr<Client> Client::net(const QString& address, int proto) {
  auto* s = new QTcpSocket;
  std::unique_ptr<Client> c(new Client(s));
  s->connectToHost(address, clockproto::kPort);
  if (!s->waitForConnected(5000)) return nullptr;
  clockproto::Hello hello{proto, clockproto::Link::Net, 0};
  s->write(clockproto::encode(hello));
  const auto reply = c->nextFrame(5000);
  if (!reply || !std::holds_alternative<clockproto::HelloReply>(*reply)) return nullptr;
  c->hello_ = std::get<clockproto::HelloReply>(*reply);
  return c;
}

std::unique_ptr<Client> Client::usb(const QString& socket, int machine, int proto) {
  auto* s = new QLocalSocket;
  std::unique_ptr<Client> c(new Client(s));
  s->connectToServer(socket);
  if (!s->waitForConnected(5000)) return nullptr;
  clockproto::Hello hello{proto, clockproto::Link::Usb, machine};
  s->write(clockproto::encode(hello));
  const auto reply = c->nextFrame(5000);
  if (!reply || !std::holds_alternative<clockproto::HelloReply>(*reply)) return nullptr;
  c->hello_ = std::get<clockproto::HelloReply>(*reply);
  return c;
}

bool Client::pump(int timeoutMs) {
  if (closed_) return false;
  if (auto* t = qobject_cast<QTcpSocket*>(io_.get())) {
    // A dropped link counts as open while it has unread bytes, so what the peer sent before
    // closing still reaches buffer_.
    if (t->state() != QAbstractSocket::ConnectedState && t->bytesAvailable() == 0) {
      closed_ = true;
      return false;
    }
  } else if (auto* l = qobject_cast<QLocalSocket*>(io_.get())) {
    if (l->state() != QLocalSocket::ConnectedState && l->bytesAvailable() == 0) {
      closed_ = true;
      return false;
    }
  }
  if (io_->bytesAvailable() == 0 && !io_->waitForReadyRead(timeoutMs)) {
    if (auto* t = qobject_cast<QTcpSocket*>(io_.get()); t && t->state() != QAbstractSocket::ConnectedState)
      closed_ = true;
    if (auto* l = qobject_cast<QLocalSocket*>(io_.get()); l && l->state() != QLocalSocket::ConnectedState)
      closed_ = true;
    buffer_ += io_->readAll();
    return false;
  }
  buffer_ += io_->readAll();
  return true;
}

std::optional<clockproto::Frame> Client::nextFrame(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    // Searched before the time is checked, so a line already here is returned even with a timeout
    // of 0, as eventsSoFar() needs.
    const qsizetype nl = buffer_.indexOf('\n');
    if (nl >= 0) {
      const QByteArray line = buffer_.left(nl);
      buffer_.remove(0, nl + 1);
      return clockproto::decode(line);
    }
    // Each wait gets only what remains: 3800 ms when 1200 of 5000 have gone.
    const qint64 left = timeoutMs - timer.elapsed();
    if (left <= 0 || !pump(static_cast<int>(left))) {
      if (closed_ || left <= 0) return std::nullopt;
    }
  }
}

std::optional<clockproto::Return> Client::tryCall(const QString& name, const clockproto::Values& args, int timeoutMs) {
  const std::int64_t id = nextId_++;
  io_->write(clockproto::encode(clockproto::Call{id, name, args}));
  auto r = awaitReturn(timeoutMs);
  // A return that came too late for its own call must be taken with awaitReturn() before the next
  // call, or it ends up here.
  if (r && r->id != id) throw clockproto::ProtocolError("a return for another call");
  return r;
}

std::optional<clockproto::Return> Client::awaitReturn(int timeoutMs) {
  for (;;) {
    const auto frame = nextFrame(timeoutMs);
    if (!frame) return std::nullopt;
    if (const auto* e = std::get_if<clockproto::Event>(&*frame)) {
      events_.push_back(*e);
      continue;
    }
    const auto* r = std::get_if<clockproto::Return>(&*frame);
    if (!r) throw clockproto::ProtocolError("a peer sent neither a return nor an event");
    return *r;
  }
}

clockproto::Return Client::call(const QString& name, const clockproto::Values& args) {
  auto r = tryCall(name, args);
  if (!r) {
    ADD_FAILURE() << "no return for " << name.toStdString();
    return {};
  }
  return *r;
}

std::optional<clockproto::Event> Client::event(int timeoutMs) {
  if (events_.empty()) {
    const auto frame = nextFrame(timeoutMs);
    if (!frame) return std::nullopt;
    const auto* e = std::get_if<clockproto::Event>(&*frame);
    if (!e) throw clockproto::ProtocolError("a frame other than an event while none was asked for");
    return *e;
  }
  auto e = events_.front();
  events_.pop_front();
  return e;
}

std::vector<clockproto::Event> Client::eventsSoFar() {
  while (pump(0)) {
  }
  while (buffer_.contains('\n')) {
    const auto frame = nextFrame(0);
    // Frames of other kinds are dropped, so no return may be outstanding here.
    if (frame && std::holds_alternative<clockproto::Event>(*frame)) events_.push_back(std::get<clockproto::Event>(*frame));
  }
  std::vector<clockproto::Event> out(events_.begin(), events_.end());
  events_.clear();
  return out;
}

bool Client::waitClosed(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!closed_ && timer.elapsed() < timeoutMs) pump(50);
  return closed_;
}

QString testAddress(int n) {
  const auto pid = static_cast<unsigned>(::getpid());
  // For pid 70000 and n = 0 this gives 127.65.17.112. n may be 0 to 2, which puts the second
  // number in 64 to 127, 128 to 191 or 192 to 255; 3 would pass 255.
  return QStringLiteral("127.%1.%2.%3")
      .arg(64u * static_cast<unsigned>(n + 1) + ((pid >> 16) & 63u))
      .arg((pid >> 8) & 255)
      .arg(pid & 255);
}
