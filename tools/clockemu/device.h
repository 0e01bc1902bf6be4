#pragma once

#include "clockkeeper/protocol.h"
#include "state.h"

#include <QDateTime>

#include <functional>
#include <map>
#include <optional>
#include <set>

// The emulated clock itself: its memory, the answer to every clock call and
// the events its people cause (a punch, a card, a finger). It knows nothing of
// sockets; the server hands it each call with the state of the link it came
// on, and sends the events it raises to the links that registered for them.
namespace clockemu {

// What a link holds on the clock's side between calls.
struct Session {
  int id = 0;
  unsigned mask = 0; // REGEVENT
  std::optional<std::int64_t> stagedCard;
  std::int64_t lastReadCard = 0;
  std::vector<LogRecord> logCopy;
  std::size_t logCursor = 0;
  std::vector<User> userCopy;
  std::size_t userCursor = 0;
};

// How the server carries out an answer.
struct Outcome {
  clockproto::Return ret;
  std::optional<std::size_t> cutAfterRows; // the link drops inside the rows
  bool dropLink = false;                   // the link drops with no answer
  int delayMs = 0;
  bool enrolmentStarted = false;
  std::function<void()> after; // runs once the return is on its way
};

enum class EnrollResult { Ok, Fail, Short };

class Device {
public:
  using HostClock = std::function<QDateTime()>;
  using EventSink = std::function<void(const clockproto::Event&, unsigned bit)>;

  Device(State state, HostClock hostClock, EventSink sink);

  const State& state() const { return state_; }
  State& state() { return state_; }
  // Set whenever the state that the state file keeps has changed.
  bool takeDirty();
  void markDirty() { dirty_ = true; }

  QDateTime now() const;
  QString nowText() const; // the clock's time as the log writes it

  Outcome call(Session& session, const clockproto::Call& call);
  void logCall(int session, const QString& name, const clockproto::Values& args, bool ok);
  void sessionEnded(Session& session);

  // What happens at the clock. Each throws std::invalid_argument for a value
  // the clock could not hold.
  void punch(LogRecord record); // empty time: the clock's time now
  void cardRead(std::int64_t card);
  void fingerPlaced();
  // How the next enrolment finishes; a length other than 0 is that of the
  // template an Ok or Short enrolment makes and reports.
  void setEnrollResult(EnrollResult result, int length = 0);
  bool enrolling() const { return enrolment_.has_value(); }
  // Any declared event, to the links registered for it.
  void raise(const QString& name, const clockproto::Values& args);

  void setTime(const QDateTime& time);
  void setOffset(std::int64_t seconds);

  void addUser(const User& user); // replaces a user of the same id
  bool deleteUser(const QString& id);
  void setTemplate(const QString& user, int finger, const QString& text);
  bool deleteTemplate(const QString& user, int finger);
  void addLog(const LogRecord& record); // no event: a record made earlier
  bool deleteLog(std::size_t index);
  void clearLog();
  bool enabled() const { return !disabledBy_; }

  // Faults.
  void failCall(const QString& name, int times); // times < 0: until cleared
  void delayCall(const QString& name, int ms);   // name "*": every call
  void dropAfterRecords(std::size_t records);
  // The link that makes the next call of that name drops there, unanswered.
  void dropAtCall(const QString& name);
  void injectAfter(const QString& callName, const LogRecord& punch);
  void clearFaults();

private:
  using Handler = std::function<bool(Session&, const clockproto::Values&, Outcome&)>;
  void addHandlers();
  User* findUser(const QString& id);
  QString plainId(std::int64_t id) const;
  bool validId(const QString& id) const;
  bool writeUser(Session& s, const QString& id, const clockproto::Values& a, std::size_t from);
  bool deleteEnroll(const QString& id, std::int64_t backup);
  bool storePunch(const LogRecord& r);
  void releaseHeld();
  void completeEnrolment();
  QString makeTemplate(const QString& id, int finger, int length);
  void validateRecord(const LogRecord& r) const;

  State state_;
  HostClock hostClock_;
  EventSink sink_;
  bool dirty_ = false;
  std::map<QString, Handler> handlers_;

  int disabledBy_ = 0; // session that disabled the clock; 0: enabled
  std::vector<LogRecord> held_;
  struct Enrolment {
    QString id;
    int finger = 0;
    int samples = 0;
  };
  std::optional<Enrolment> enrolment_;
  EnrollResult nextEnroll_ = EnrollResult::Ok;
  int nextLength_ = 0;
  int templatesMade_ = 0;

  std::map<QString, int> failures_;
  std::map<QString, int> delays_;
  std::optional<std::size_t> dropAfter_;
  std::set<QString> dropAt_;
  std::optional<std::pair<QString, LogRecord>> inject_;
};

} // namespace clockemu
