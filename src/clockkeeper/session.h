#pragma once

#include "clockkeeper/protocol.h"

#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

class QIODevice;

// comms.dll: one open link to a clock, spoken in the wire protocol. Calls
// block on the calling thread without running its event loop: the link is
// read directly while the call waits, so no window message, timer or event
// handler of the program runs in the middle of a call. Events that come in
// the meantime are kept; they are announced (`eventsArrived`) only while no
// call is waiting.
namespace clockkeeper {

class Session final : public QObject {
  Q_OBJECT
public:
  explicit Session(std::unique_ptr<QIODevice> io);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Says hello; the clock's answer when it took the link. On a refusal, a
  // drop or a timeout the link is closed and `why` says which.
  std::optional<clockproto::HelloReply> hello(const clockproto::Hello& hello, int timeoutMs, QString* why);

  // Sends the call and waits for its return. The wait ends without one when
  // the link drops, or when `idleMs` pass without a byte from the clock (a
  // long return keeps the call alive while it flows); the link is then
  // closed, since a late return would answer the wrong call.
  std::optional<clockproto::Return> call(const QString& name, const clockproto::Values& args, int idleMs,
                                         QString* why);

  bool isOpen() const;
  // Closes the link at once; idempotent.
  void close();

  // The events received so far, oldest first.
  std::deque<clockproto::Event> takeEvents();
  bool hasEvents() const { return !events_.empty(); }

signals:
  // Events came while no call was waiting (from the event loop).
  void eventsArrived();
  // The link is gone: closed by the clock, dropped, or unusable.
  void linkLost();

private:
  void drain();
  bool write(const QByteArray& bytes, int timeoutMs, QString* why);
  // Waits until `done` holds; false on a drop or `idleMs` of silence.
  template <typename Done> bool waitFor(Done done, int idleMs, QString* why);
  void lose(const QString& why);

  std::unique_ptr<QIODevice> io_;
  clockproto::LineReader reader_{clockproto::kMaxPeerFrame};
  std::deque<clockproto::Event> events_;
  std::optional<clockproto::HelloReply> helloReply_;
  std::optional<clockproto::Return> return_;
  std::int64_t nextId_ = 1;
  std::int64_t awaited_ = 0;
  bool busy_ = false;
  bool draining_ = false;
  bool lost_ = false;
  QString lostWhy_;
};

} // namespace clockkeeper
