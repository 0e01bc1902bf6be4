/*
 * Runs a request and reply exchange over one socket that can also deliver events at any moment.
 * All input passes through drain(), called by the socket's signals and by waitFor(), which sorts
 * frames into the event queue, the hello answer or the awaited return. hello() and call() clear
 * their slot, write the frame and wait until drain() fills it. busy_ holds back event
 * announcements during an exchange, and lost_, once set, is never cleared, so a dropped session
 * cannot be used again.
 */
#include "clockkeeper/session.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTcpSocket>

namespace clockkeeper {

namespace {

// The socket types are asked for their connection state, because a socket can still be open as a
// device after its peer has gone. A null device counts as not connected.
bool linkConnected(const QIODevice* io) {
  if (const auto* t = qobject_cast<const QTcpSocket*>(io)) return t->state() == QAbstractSocket::ConnectedState;
  if (const auto* l = qobject_cast<const QLocalSocket*>(io)) return l->state() == QLocalSocket::ConnectedState;
  return io && io->isOpen();
}

void abortLink(QIODevice* io) {
  if (auto* t = qobject_cast<QTcpSocket*>(io))
    t->abort();
  else if (auto* l = qobject_cast<QLocalSocket*>(io))
    l->abort();
  else
    io->close();
}

} // namespace

Session::Session(std::unique_ptr<QIODevice> io) : io_(std::move(io)) {
  connect(io_.get(), &QIODevice::readyRead, this, &Session::drain);
  const auto gone = [this] {
    // Whatever the clock sent before it went is still read.
    drain();
    // Does nothing if drain() has just failed on a bad frame, so the first reason is the one kept.
    lose(QStringLiteral("el reloj cerro la conexion"));
  };
  if (auto* t = qobject_cast<QTcpSocket*>(io_.get()))
    connect(t, &QTcpSocket::disconnected, this, gone);
  else if (auto* l = qobject_cast<QLocalSocket*>(io_.get()))
    connect(l, &QLocalSocket::disconnected, this, gone);
}

Session::~Session() { close(); }

bool Session::isOpen() const { return io_ && !lost_ && linkConnected(io_.get()); }

void Session::close() {
  if (!io_) return;
  // Disconnected before the abort; otherwise the abort's own signal would come back through lose()
  // and report a deliberate close as a lost link.
  io_->disconnect(this);
  abortLink(io_.get());
  // The link may be the sender of the signal being handled: it goes once
  // that is over.
  if (draining_)
    io_.release()->deleteLater();
  else
    io_.reset();
  lost_ = true;
}

void Session::lose(const QString& why) {
  // linkLost goes out at most once, and not at all after close(), which sets lost_ itself.
  if (lost_) return;
  lost_ = true;
  lostWhy_ = why;
  emit linkLost();
}

std::deque<clockproto::Event> Session::takeEvents() { return std::exchange(events_, {}); }

void Session::drain() {
  // Waiting on the socket can emit readyRead and a handler of linkLost may call back in; the flag
  // keeps a nested call from reading in the middle of a frame loop.
  if (!io_ || draining_) return;
  draining_ = true;
  bool announce = false;
  try {
    reader_.append(io_->readAll());
    while (const auto line = reader_.next()) {
      clockproto::Frame frame = clockproto::decode(*line);
      if (auto* e = std::get_if<clockproto::Event>(&frame)) {
        events_.push_back(std::move(*e));
        announce = true;
      } else if (auto* r = std::get_if<clockproto::Return>(&frame)) {
        // A return nobody waits for any more is dropped.
        if (r->id == awaited_) return_ = std::move(*r);
      } else if (auto* h = std::get_if<clockproto::HelloReply>(&frame)) {
        helloReply_ = std::move(*h);
      } else {
        throw clockproto::ProtocolError("a clock sends no calls");
      }
    }
  } catch (const std::exception& e) {
    lose(QStringLiteral("el reloj no habla el protocolo: %1").arg(QString::fromUtf8(e.what())));
    // Runs while draining_ is still set, so that close() defers deleting the socket whose signal
    // may have led here.
    close();
    draining_ = false;
    return;
  }
  draining_ = false;
  // Events queued during a call are not announced when it ends; the caller finds them with
  // hasEvents().
  if (announce && !busy_) emit eventsArrived();
}

bool Session::write(const QByteArray& bytes, int timeoutMs, QString* why) {
  if (!isOpen()) {
    if (why) *why = lostWhy_.isEmpty() ? QStringLiteral("sin conexion") : lostWhy_;
    return false;
  }
  if (io_->write(bytes) != bytes.size()) {
    if (why) *why = QStringLiteral("no se pudo enviar: %1").arg(io_->errorString());
    return false;
  }
  const QDeadlineTimer deadline(timeoutMs);
  // Waiting may deliver the disconnect signal, and its handler can end in close(), so io_ is
  // tested again on each turn.
  while (io_ && io_->bytesToWrite() > 0) {
    if (!io_->waitForBytesWritten(static_cast<int>(deadline.remainingTime())) || deadline.hasExpired()) {
      // If the last bytes left just as the time ran out, the write still counts as done.
      if (io_ && io_->bytesToWrite() == 0) break;
      if (why) *why = QStringLiteral("no se pudo enviar");
      return false;
    }
  }
  return io_ != nullptr;
}

template <typename Done>
bool Session::waitFor(Done done, int idleMs, QString* why) {
  // The answer may already be in the socket's buffer, and waiting for new bytes would not report
  // it.
  drain();
  QDeadlineTimer deadline(idleMs);
  // Tested before the link state, so an answer that came just ahead of the disconnect is still
  // accepted.
  while (!done()) {
    if (!io_ || lost_ || !linkConnected(io_.get())) {
      if (why) *why = lostWhy_.isEmpty() ? QStringLiteral("el reloj cerro la conexion") : lostWhy_;
      return false;
    }
    const qint64 remaining = deadline.remainingTime();
    if (remaining == 0) {
      if (why) *why = QStringLiteral("el reloj no respondio en %1 ms").arg(idleMs);
      return false;
    }
    if (io_->waitForReadyRead(static_cast<int>(remaining))) {
      drain();
      // The limit is on silence, not on the whole answer: with 3000 ms, bytes arriving at 2900 ms
      // extend the wait to 5900 ms.
      deadline = QDeadlineTimer(idleMs); // bytes came: the clock is alive
    } else {
      drain();
    }
  }
  return true;
}

std::optional<clockproto::HelloReply> Session::hello(const clockproto::Hello& h, int timeoutMs, QString* why) {
  busy_ = true;
  helloReply_.reset();
  const bool sent = write(clockproto::encode(h), timeoutMs, why);
  const bool answered = sent && waitFor([this] { return helloReply_.has_value(); }, timeoutMs, why);
  busy_ = false;
  if (!answered) {
    close();
    return std::nullopt;
  }
  if (!helloReply_->ok) {
    if (why) *why = QStringLiteral("el reloj rechazo la conexion: %1").arg(helloReply_->error);
    close();
    return std::nullopt;
  }
  return helloReply_;
}

std::optional<clockproto::Return> Session::call(const QString& name, const clockproto::Values& args, int idleMs,
                                                QString* why) {
  if (!isOpen()) {
    if (why) *why = lostWhy_.isEmpty() ? QStringLiteral("sin conexion") : lostWhy_;
    return std::nullopt;
  }
  busy_ = true;
  return_.reset();
  awaited_ = nextId_++;
  QByteArray frame;
  try {
    frame = clockproto::encode(clockproto::Call{awaited_, name, args});
  } catch (const clockproto::ProtocolError& e) {
    // Nothing has been sent yet, so the link stays open and only this call fails.
    busy_ = false;
    if (why) *why = QString::fromUtf8(e.what());
    return std::nullopt;
  }
  const bool sent = write(frame, idleMs, why);
  const bool answered = sent && waitFor([this] { return return_.has_value(); }, idleMs, why);
  busy_ = false;
  awaited_ = 0;
  if (!answered) {
    close();
    return std::nullopt;
  }
  return std::exchange(return_, std::nullopt);
}

} // namespace clockkeeper
