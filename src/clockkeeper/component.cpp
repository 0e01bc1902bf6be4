// clockkeeper.dll: the clock component. One object per hosted control; each
// holds at most one link to a clock, the local copies its snapshot reads
// took, and the events on their way to the host.

#include "clockkeeper/clock.h"
#include "clockkeeper/links.h"
#include "clockkeeper/manifest.h"
#include "clockkeeper/protocol.h"
#include "clockkeeper/registry.h"
#include "clockkeeper/session.h"

#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>
#include <QObject>
#include <QPointer>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace clockkeeper {
namespace {

using clockproto::Kind;

// Clamps instead of cutting the 64-bit number down, so an oversized value from the clock keeps its
// sign and order: 3000000000 becomes 2147483647, where a plain cast would give a negative number.
int toInt(const Value& v) {
  const std::int64_t x = clockproto::asInt(v);
  return static_cast<int>(std::clamp<std::int64_t>(x, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Names the integer alternative of Value outright, so an int or a 64-bit id goes out as a number
// and the choice among bool, integer and text is not left to the variant.
Value num(std::int64_t x) { return Value{x}; }

// The parts of "yyyy-mm-dd hh:mm:ss", whatever they hold.
std::array<int, 6> timeParts(const QString& t) {
  // Cuts at fixed positions: "2024-03-05 08:07:09" gives {2024, 3, 5, 8, 7, 9}. The separators are
  // not looked at, and a part that is missing or not a number becomes 0, so a short text gives
  // zeros rather than an error.
  return {t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt(),
          t.mid(11, 2).toInt(), t.mid(14, 2).toInt(), t.mid(17, 2).toInt()};
}

// Columns: enrol number, verify mode, in/out mode, time text, work code. The log walk calls index
// rows by these positions without checking again, so the order here and the indexes there must
// change together.
const std::vector<Kind> kLogRow{Kind::Text, Kind::Int, Kind::Int, Kind::Text, Kind::Int};
// Columns: enrol number, name, password, privilege, enabled, card.
const std::vector<Kind> kUserRow{Kind::Text, Kind::Text, Kind::Text, Kind::Int, Kind::Bool, Kind::Int};
// Columns: enrol number, finger, template text.
const std::vector<Kind> kTemplateRow{Kind::Text, Kind::Int, Kind::Text};

// Calls after which a template copy may no longer be what the clock holds:
// they change users or templates, or start an enrolment that will.
bool changesTemplates(const char* name) {
  // The names must match the ones the methods pass to simple() letter for letter. A new call that
  // changes users or templates has to be added here, or template reads go on being answered from
  // an outdated copy.
  static const char* const kChanging[] = {
      "CLEARADMINISTRATORS", "SSR_SETUSERINFO", "SETUSERINFO",    "SSR_ENABLEUSER", "ENABLEUSER",
      "SSR_SETUSERTMPSTR",   "SETUSERTMPSTR",   "SSR_DELUSERTMP", "DELUSERTMP",     "SSR_DELETEENROLLDATA",
      "DELETEENROLLDATA",    "STARTENROLL",     "STARTENROLLEX"};
  // Compares the characters, since two equal literals need not share an address.
  return std::any_of(std::begin(kChanging), std::end(kChanging),
                     [name](const char* c) { return std::strcmp(c, name) == 0; });
}

// Lives on the heap and ends itself through release(). It is a QObject so that events can be
// posted to it and handed on later from its thread's event loop. Most calls go through invoke()
// and answer(), which keep lastError_, the link and the template copy in step; the walk calls and
// fromCopy() work on local copies but still demand an open link.
class ClockObject final : public QObject, public Clock {
public:
  ClockObject() = default;
  ~ClockObject() override { closeLink(); }

  void release() override {
    // Set before closeLink(), which collects the session's last events: with the flag up,
    // postDispatch() posts nothing for an object about to go, and a dispatch loop already running
    // stops before its next event.
    released_ = true;
    // Empties only the member. A handler running at this moment is a copy held by dispatch(), so
    // its captures stay alive until it returns.
    handler_ = {};
    queue_.clear();
    closeLink();
    // Released by its own event handler: the handing-on loop still runs in
    // this object and ends it when it returns.
    if (dispatching_ == 0) delete this;
  }

  // Takes effect with the next event handed on, even one already queued, because dispatch() reads
  // the handler anew for each event.
  void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }
  void setUsbFolder(const QString& folder) override { usbFolder_ = folder; }
  void setTimeouts(int connectMs, int callMs) override {
    // Zero and negative values become 1 ms, so links and session are not given a wait without a
    // positive length.
    connectMs_ = std::max(1, connectMs);
    callMs_ = std::max(1, callMs);
  }
  // Both tests are needed: after a link drops, the session object stays here, closed, until the
  // next call or connection clears it away.
  bool connected() const override { return session_ && session_->isOpen(); }
  QString lastError() const override { return lastError_; }

  // --- connection ---------------------------------------------------------

  bool CONNECT_NET(const QString& address, int port) override {
    // The old link goes before the new address is tried, so a failed connection leaves the object
    // without any link.
    closeLink();
    QString why;
    auto io = openNetLink(address, port, connectMs_, &why);
    return io ? open(std::move(io), clockproto::Hello{clockproto::kVersion, clockproto::Link::Net, 0})
              : failed(why);
  }

  bool CONNECT_USB(int machine) override {
    closeLink();
    QString why;
    // The machine number is used twice: to open the link here, and in the hello that follows.
    auto io = openUsbLink(usbFolder_, machine, connectMs_, &why);
    return io ? open(std::move(io), clockproto::Hello{clockproto::kVersion, clockproto::Link::Usb, machine})
              : failed(why);
  }

  // Leaves lastError_ and the local copies alone; the copies cannot be read until there is a link
  // again, and open() empties them then.
  void DISCONNECT() override { closeLink(); }

  bool ISTFTMACHINE(int machine) override { return simple("ISTFTMACHINE", {num(machine)}); }

  // --- device ---------------------------------------------------------------

  bool GETSERIALNUMBER(int machine, QString& serial) override {
    const auto r = invoke("GETSERIALNUMBER", {num(machine)});
    if (!r) return false;
    // Indexing out without a size check is sound here and in the calls below: answer() has already
    // matched a true answer against the call's shape.
    serial = clockproto::asText(r->out[0]);
    return true;
  }

  bool GETDEVICESTATUS(int machine, int status, int& value) override {
    const auto r = invoke("GETDEVICESTATUS", {num(machine), num(status)});
    if (!r) return false;
    value = toInt(r->out[0]);
    return true;
  }

  bool GETDEVICETIME(int machine, int& year, int& month, int& day, int& hour, int& minute, int& second) override {
    const auto r = invoke("GETDEVICETIME", {num(machine)});
    if (!r) return false;
    year = toInt(r->out[0]);
    month = toInt(r->out[1]);
    day = toInt(r->out[2]);
    hour = toInt(r->out[3]);
    minute = toInt(r->out[4]);
    second = toInt(r->out[5]);
    return true;
  }

  bool SETDEVICETIME(int machine) override {
    // Read once and then split, so date and time belong to the same instant. Two readings around
    // midnight could pair the old day with 00:00:00 and set the clock a day back.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return simple("SETDEVICETIME", {num(machine), num(d.year()), num(d.month()), num(d.day()), num(t.hour()),
                                    num(t.minute()), num(t.second())});
  }

  bool CLEARADMINISTRATORS(int machine) override { return simple("CLEARADMINISTRATORS", {num(machine)}); }
  bool ENABLEDEVICE(int machine, bool enabled) override { return simple("ENABLEDEVICE", {num(machine), enabled}); }
  bool REFRESHDATA(int machine) override { return simple("REFRESHDATA", {num(machine)}); }
  bool STARTIDENTIFY() override { return simple("STARTIDENTIFY", {}); }
  bool CANCELOPERATION() override { return simple("CANCELOPERATION", {}); }
  bool REGEVENT(int machine, int mask) override { return simple("REGEVENT", {num(machine), num(mask)}); }
  bool PLAYVOICEBYINDEX(int index) override { return simple("PLAYVOICEBYINDEX", {num(index)}); }

  // --- attendance log -------------------------------------------------------

  bool READALLGLOGDATA(int machine) override { return snapshot("READALLGLOGDATA", machine, kLogRow, logRows_, logAt_); }

  // Shares logRows_ and logAt_ with GETGENERALLOGDATASTR, so mixing the two forms moves along one
  // list and gives each record once, not once per form.
  bool SSR_GETGENERALLOGDATA(int machine, QString& enrollNumber, int& verifyMode, int& inOutMode, int& year,
                             int& month, int& day, int& hour, int& minute, int& second, int& workCode) override {
    const Values* row = walk(machine, logRows_, logAt_);
    if (!row) return false;
    const auto p = timeParts(clockproto::asText((*row)[3]));
    enrollNumber = clockproto::asText((*row)[0]);
    verifyMode = toInt((*row)[1]);
    inOutMode = toInt((*row)[2]);
    year = p[0];
    month = p[1];
    day = p[2];
    hour = p[3];
    minute = p[4];
    second = p[5];
    workCode = toInt((*row)[4]);
    return true;
  }

  bool GETGENERALLOGDATASTR(int machine, std::int64_t& enrollNumber, int& verifyMode, int& inOutMode,
                            QString& time) override {
    const Values* row = walk(machine, logRows_, logAt_);
    if (!row) return false;
    // An id that is not a whole decimal number comes out as 0, and leading zeros are lost: "0042"
    // gives 42.
    enrollNumber = clockproto::asText((*row)[0]).toLongLong();
    verifyMode = toInt((*row)[1]);
    inOutMode = toInt((*row)[2]);
    time = clockproto::asText((*row)[3]);
    return true;
  }

  // The local copy is not touched: records read before can still be walked after the clock's log
  // is cleared.
  bool CLEARGLOG(int machine) override { return simple("CLEARGLOG", {num(machine)}); }

  // --- users ----------------------------------------------------------------

  bool READALLUSERID(int machine) override {
    // Forgotten even if the read fails, so that CARDNUMBER then asks the clock and does not answer
    // from an earlier walk.
    walkedCard_.reset();
    return snapshot("READALLUSERID", machine, kUserRow, userRows_, userAt_);
  }
  bool READALLTEMPLATE(int machine) override {
    // The old copy goes first: if anything below fails, template reads return to the clock instead
    // of using what an earlier read left.
    templates_.reset();
    std::vector<Values> rows;
    // Only there because snapshot() resets a position; this list is turned into a map and not
    // walked.
    std::size_t at = 0;
    if (!snapshot("READALLTEMPLATE", machine, kTemplateRow, rows, at)) return false;
    Templates copy;
    for (const auto& row : rows) {
      const std::int64_t finger = clockproto::asInt(row[1]);
      // Checked before the finger becomes an index into the ten slots. One bad row rejects the
      // whole list, since a partial copy would report templates as absent that the clock does
      // hold.
      if (finger < 0 || finger > 9) return failed(QStringLiteral("READALLTEMPLATE: dedo no valido"));
      // The first row of a user creates the entry with ten empty slots. If a user and finger come
      // twice, the later row wins.
      copy[clockproto::asText(row[0])][static_cast<std::size_t>(finger)] = clockproto::asText(row[2]);
    }
    // Set only after the last row has passed. An empty list still makes a copy, an empty one, and
    // template reads then fail without asking the clock.
    templates_ = std::move(copy);
    return true;
  }

  bool SSR_GETALLUSERINFO(int machine, QString& enrollNumber, QString& name, QString& password, int& privilege,
                          bool& enabled) override {
    const Values* row = walk(machine, userRows_, userAt_);
    if (!row) return false;
    enrollNumber = clockproto::asText((*row)[0]);
    readUser(*row, name, password, privilege, enabled);
    // Kept for CARDNUMBER. A card of 0 is stored as well, so "no card" is also answered without
    // asking the clock.
    walkedCard_ = clockproto::asInt((*row)[5]);
    return true;
  }

  bool GETALLUSERINFO(int machine, std::int64_t& enrollNumber, QString& name, QString& password, int& privilege,
                      bool& enabled) override {
    const Values* row = walk(machine, userRows_, userAt_);
    if (!row) return false;
    enrollNumber = clockproto::asText((*row)[0]).toLongLong();
    readUser(*row, name, password, privilege, enabled);
    walkedCard_ = clockproto::asInt((*row)[5]);
    return true;
  }

  bool GETUSERINFO(int machine, std::int64_t enrollNumber, QString& name, QString& password, int& privilege,
                   bool& enabled) override {
    // From here the clock knows the user read last.
    walkedCard_.reset();
    const auto r = invoke("GETUSERINFO", {num(machine), num(enrollNumber)});
    if (!r) return false;
    name = clockproto::asText(r->out[0]);
    password = clockproto::asText(r->out[1]);
    privilege = toInt(r->out[2]);
    enabled = clockproto::asBool(r->out[3]);
    return true;
  }

  // 0 stands both for a user without a card and for a failed call; lastError_, empty after
  // success, tells them apart. An index other than 0 goes to the clock even after a walk step.
  std::int64_t CARDNUMBER(int index) override {
    // A walked user's card came with the snapshot; the clock is not asked.
    if (walkedCard_ && index == 0) {
      // The card is at hand, but without a link this fails as the other calls do.
      if (!connected()) {
        failed(QStringLiteral("sin conexion"));
        return 0;
      }
      lastError_.clear();
      return *walkedCard_;
    }
    const auto r = invoke("CARDNUMBER", {num(index)});
    return r ? clockproto::asInt(r->out[0]) : 0;
  }

  bool SETSTRCARDNUMBER(const QString& card) override { return simple("SETSTRCARDNUMBER", {card}); }

  bool SSR_SETUSERINFO(int machine, const QString& enrollNumber, const QString& name, const QString& password,
                       int privilege, bool enabled) override {
    return simple("SSR_SETUSERINFO", {num(machine), enrollNumber, name, password, num(privilege), enabled});
  }
  bool SETUSERINFO(int machine, std::int64_t enrollNumber, const QString& name, const QString& password,
                   int privilege, bool enabled) override {
    return simple("SETUSERINFO", {num(machine), num(enrollNumber), name, password, num(privilege), enabled});
  }
  bool SSR_ENABLEUSER(int machine, const QString& enrollNumber, bool enabled) override {
    return simple("SSR_ENABLEUSER", {num(machine), enrollNumber, enabled});
  }
  bool ENABLEUSER(int machine, std::int64_t enrollNumber, int enrollMachine, int backupNumber, bool enabled) override {
    return simple("ENABLEUSER", {num(machine), num(enrollNumber), num(enrollMachine), num(backupNumber), enabled});
  }

  // --- templates and enrolment ---------------------------------------------

  bool SSR_GETUSERTMPSTR(int machine, const QString& enrollNumber, int finger, QString& tmpl, int& length) override {
    // Only a clock of text ids takes the SSR_ calls, copy or not.
    if (templates_) return tft_ && fromCopy("SSR_GETUSERTMPSTR", enrollNumber, finger, tmpl, length);
    // Reached only without a copy; the clock then gives both the text and its length.
    return templateOut(invoke("SSR_GETUSERTMPSTR", {num(machine), enrollNumber, num(finger)}), tmpl, length);
  }
  bool GETUSERTMPSTR(int machine, std::int64_t enrollNumber, int finger, QString& tmpl, int& length) override {
    // The clock keeps a number as its decimal text.
    if (templates_) return fromCopy("GETUSERTMPSTR", QString::number(enrollNumber), finger, tmpl, length);
    return templateOut(invoke("GETUSERTMPSTR", {num(machine), num(enrollNumber), num(finger)}), tmpl, length);
  }
  bool SSR_SETUSERTMPSTR(int machine, const QString& enrollNumber, int finger, const QString& tmpl) override {
    return simple("SSR_SETUSERTMPSTR", {num(machine), enrollNumber, num(finger), tmpl});
  }
  bool SETUSERTMPSTR(int machine, std::int64_t enrollNumber, int finger, const QString& tmpl) override {
    return simple("SETUSERTMPSTR", {num(machine), num(enrollNumber), num(finger), tmpl});
  }
  bool SSR_DELUSERTMP(int machine, const QString& enrollNumber, int finger) override {
    return simple("SSR_DELUSERTMP", {num(machine), enrollNumber, num(finger)});
  }
  bool DELUSERTMP(int machine, std::int64_t enrollNumber, int finger) override {
    return simple("DELUSERTMP", {num(machine), num(enrollNumber), num(finger)});
  }
  bool SSR_DELETEENROLLDATA(int machine, const QString& enrollNumber, int backupNumber) override {
    return simple("SSR_DELETEENROLLDATA", {num(machine), enrollNumber, num(backupNumber)});
  }
  bool DELETEENROLLDATA(int machine, std::int64_t enrollNumber, int enrollMachine, int backupNumber) override {
    return simple("DELETEENROLLDATA", {num(machine), num(enrollNumber), num(enrollMachine), num(backupNumber)});
  }
  bool STARTENROLL(std::int64_t enrollNumber, int finger) override {
    return simple("STARTENROLL", {num(enrollNumber), num(finger)});
  }
  bool STARTENROLLEX(const QString& enrollNumber, int finger) override {
    return simple("STARTENROLLEX", {enrollNumber, num(finger)});
  }

private:
  // Returns false so that a caller can record the reason and give up in one statement.
  bool failed(const QString& why) {
    lastError_ = why;
    return false;
  }

  // The session stays local until the clock has answered the hello. On failure it is destroyed on
  // return together with its link, and session_ remains empty.
  bool open(std::unique_ptr<QIODevice> io, const clockproto::Hello& hello) {
    auto session = std::make_unique<Session>(std::move(io));
    QString why;
    const auto reply = session->hello(hello, connectMs_, &why);
    if (!reply) return failed(why);
    session_ = std::move(session);
    // Passing this as the context ties the connection to the object, which is what lets
    // closeLink() undo it with disconnect(this).
    connect(session_.get(), &Session::eventsArrived, this, [this] { collectEvents(); });
    // A link the clock cut or that dropped is told as the clock's own
    // OnDisConnected, so that a window waiting only for events hears of it;
    // a DISCONNECT of the program's own is not (closeLink lets go of the
    // session's signals first).
    connect(session_.get(), &Session::linkLost, this, [this] {
      // First the events already received, then the loss, so OnDisConnected reaches the host after
      // what the clock sent before it.
      collectEvents();
      tellLoss();
    });
    lossTold_ = false;
    lastError_.clear();
    tft_ = reply->tft;
    // The lists and positions belong to the previous link. Kept, they would let a walk on the new
    // link give out another clock's records. Events still queued are left in place and are handed
    // on.
    logRows_.clear();
    userRows_.clear();
    logAt_ = userAt_ = 0;
    walkedCard_.reset();
    templates_.reset();
    // Events that came with the hello's answer go on as any other.
    collectEvents();
    return true;
  }

  void closeLink() {
    if (!session_) return;
    // Events the clock sent before the link closed are still handed on.
    collectEvents();
    // Nothing of the program runs inside the session's own signals (they
    // only post), so it can go at once.
    session_->disconnect(this);
    session_.reset();
  }

  // The call's return when the clock understood it and said yes or no in
  // the expected shape; nothing otherwise. A false answer is a return whose
  // `ok` is false; callers that need the outs test it.
  std::optional<clockproto::Return> answer(const char* name, const Values& args) {
    // Every request to the clock passes through here. It refuses without an open link, drops the
    // template copy if needed, waits for the reply, and sorts the outcome: no reply or a wrong
    // shape ends the link, while an error text or a plain false leaves it open.
    if (!session_ || !session_->isOpen()) {
      failed(QStringLiteral("sin conexion"));
      return std::nullopt;
    }
    // Dropped before the call goes out: a call that fails may still have
    // changed the clock.
    if (changesTemplates(name)) templates_.reset();
    QString why;
    // Blocks until there is a reply or a reason in why. Events that came in meanwhile are queued
    // right after, whatever the outcome.
    auto r = session_->call(QLatin1String(name), args, callMs_, &why);
    collectEvents();
    if (!r) {
      // closeLink() disconnects the session's signals, so the loss has to be told explicitly;
      // lossTold_ keeps it to one event if linkLost was quicker.
      closeLink();
      tellLoss();
      failed(why);
      return std::nullopt;
    }
    // The clock's own refusal. The exchange itself worked, so the link stays.
    if (!r->error.isEmpty()) {
      failed(QStringLiteral("%1: %2").arg(QLatin1String(name), r->error));
      return std::nullopt;
    }
    // The shape is used directly, so every name handed to this method must be one callShape()
    // knows.
    const auto* shape = clockproto::callShape(QLatin1String(name));
    // Rows must be present exactly when the shape calls for them; snapshot() relies on that. Only
    // a true answer is checked, so the outs of a false one must not be read.
    if (r->ok && (!clockproto::matches(shape->out, r->out) || shape->rows != r->rows.has_value())) {
      // A clock that answers in another shape cannot be trusted further.
      closeLink();
      tellLoss();
      failed(QStringLiteral("%1: respuesta no valida").arg(QLatin1String(name)));
      return std::nullopt;
    }
    if (r->ok)
      lastError_.clear();
    else
      failed(QStringLiteral("%1: el reloj respondio falso").arg(QLatin1String(name)));
    return r;
  }

  // Turns a false answer into nothing as well, so a caller that holds a result may read its outs
  // without looking at ok.
  std::optional<clockproto::Return> invoke(const char* name, const Values& args) {
    auto r = answer(name, args);
    if (r && !r->ok) return std::nullopt;
    return r;
  }

  bool simple(const char* name, const Values& args) { return invoke(name, args).has_value(); }

  // Fills rows and at, which belong to the caller: the log, the users or a temporary list. Success
  // means every row fits the given shape, so later readers can index columns directly.
  bool snapshot(const char* name, int machine, const std::vector<Kind>& shape, std::vector<Values>& rows,
                std::size_t& at) {
    // A failed read leaves nothing to walk, never an earlier or partial list.
    rows.clear();
    at = 0;
    auto r = invoke(name, {num(machine)});
    if (!r) return false;
    // One row of the wrong shape rejects the list, and rows stays empty. Unlike a wrong shape of
    // the whole answer, this does not close the link.
    for (const auto& row : *r->rows)
      if (!clockproto::matches(shape, row)) return failed(QStringLiteral("%1: fila no valida").arg(QLatin1String(name)));
    rows = std::move(*r->rows);
    return true;
  }

  // Gives the row at the position and moves on: with three rows, calls return rows 0, 1 and 2,
  // then null until a new snapshot. The machine number plays no part. The pointer is into the
  // vector and holds only until the next snapshot or connection, so callers copy the fields at
  // once.
  const Values* walk(int, const std::vector<Values>& rows, std::size_t& at) {
    if (!connected()) {
      failed(QStringLiteral("sin conexion"));
      return nullptr;
    }
    // The end sets no error text, whereas a missing link does; that is how the two kinds of false
    // differ.
    if (at >= rows.size()) return nullptr;
    return &rows[at++];
  }

  // Leaves column 0 to the callers, because one gives the id as text and the other as a number.
  static void readUser(const Values& row, QString& name, QString& password, int& privilege, bool& enabled) {
    name = clockproto::asText(row[1]);
    password = clockproto::asText(row[2]);
    privilege = toInt(row[3]);
    enabled = clockproto::asBool(row[4]);
  }

  // Needs templates_ to be set; both callers test it first. Finds by exact text, so "0042" and
  // "42" are different users here.
  bool fromCopy(const char* name, const QString& user, int finger, QString& tmpl, int& length) {
    if (!connected()) return failed(QStringLiteral("sin conexion"));
    const auto u = templates_->find(user);
    // The order matters: the range test guards the index, and the end test guards u. A wrong
    // finger, an unknown user and an empty slot all get the message a false answer from the clock
    // would give.
    if (finger < 0 || finger > 9 || u == templates_->end() || !u->second[static_cast<std::size_t>(finger)])
      return failed(QStringLiteral("%1: el reloj respondio falso").arg(QLatin1String(name)));
    tmpl = *u->second[static_cast<std::size_t>(finger)];
    // The length the clock gives: the text's bytes.
    length = static_cast<int>(tmpl.toUtf8().size());
    lastError_.clear();
    return true;
  }

  // Leaves both outs as they were when there is no result.
  static bool templateOut(const std::optional<clockproto::Return>& r, QString& tmpl, int& length) {
    if (!r) return false;
    tmpl = clockproto::asText(r->out[0]);
    length = toInt(r->out[1]);
    return true;
  }

  // Moves what the session has received to the back of queue_, keeping its order. Without a
  // session it does nothing, so it can be called at any point.
  void collectEvents() {
    if (!session_) return;
    for (auto& e : session_->takeEvents()) queue_.push_back(std::move(e));
    postDispatch();
  }

  // Once per link that went other than by DISCONNECT.
  void tellLoss() {
    if (lossTold_) return;
    lossTold_ = true;
    queue_.push_back(clockproto::Event{QStringLiteral("OnDisConnected"), {}});
    postDispatch();
  }

  void postDispatch() {
    // At most one dispatch is waiting at a time; it empties the whole queue, so further events
    // need no posting of their own.
    if (queue_.empty() || dispatchPosted_ || released_) return;
    // Handed on from the event loop, never from inside a call or a signal
    // of the link.
    dispatchPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { dispatch(); }, Qt::QueuedConnection);
  }

  void dispatch() {
    // Cleared before any handler runs. If a handler opens a message box, events arriving meanwhile
    // can then post a second dispatch, which the nested loop runs on the same queue; left set,
    // they would wait until the box closes.
    dispatchPosted_ = false;
    // Counts nesting: 2 while a dispatch runs inside a handler's message box. release() and the
    // end of this method both use it to keep the object alive until the outermost loop is done.
    ++dispatching_;
    while (!queue_.empty() && !released_) {
      // Taken out before the handler is called, since the handler may empty the queue through
      // release() or run a nested dispatch that takes further events.
      const clockproto::Event e = std::move(queue_.front());
      queue_.pop_front();
      // Works on a copy, so a handler that replaces itself or releases the object does not destroy
      // the function being executed. With no handler set the event is simply dropped.
      if (const EventHandler handler = handler_) handler(e.name, e.args);
    }
    --dispatching_;
    // Deferred to the event loop, because the queued call on this object is still returning.
    if (released_ && dispatching_ == 0) deleteLater();
  }

  std::unique_ptr<Session> session_;
  bool lossTold_ = false;
  EventHandler handler_;
  QString usbFolder_;
  int connectMs_ = 5000;
  int callMs_ = 15000;
  QString lastError_;
  // Rows of the last good snapshot and the index of the next one to give; the user pair below
  // works the same way.
  std::vector<Values> logRows_;
  std::size_t logAt_ = 0;
  std::vector<Values> userRows_;
  std::size_t userAt_ = 0;
  // The card of the user the last user walk gave, until GETUSERINFO or a
  // new snapshot makes the clock the one to ask.
  std::optional<std::int64_t> walkedCard_;
  // Template texts by user id and finger, from the last READALLTEMPLATE
  // since the last change; nothing: the reads go to the clock.
  using Templates = std::map<QString, std::array<std::optional<QString>, 10>>;
  // Nothing and an empty map differ: nothing sends reads to the clock, an empty map answers that
  // there is no template.
  std::optional<Templates> templates_;
  // Taken from the hello's reply, so it holds for the current link.
  bool tft_ = false;
  std::deque<clockproto::Event> queue_;
  bool dispatchPosted_ = false;
  int dispatching_ = 0;
  bool released_ = false;
};

// Writes at most length bytes including the zero: with length 8 and a text of 20 bytes, 7 bytes
// and the zero are stored. Without a buffer it does nothing, so callers need not test for one.
void tell(char* why, std::size_t length, const QString& text) {
  if (!why || length == 0) return;
  const QByteArray utf8 = text.toUtf8();
  const std::size_t n = std::min(length - 1, static_cast<std::size_t>(utf8.size()));
  std::memcpy(why, utf8.constData(), n);
  why[n] = '\0';
}

// This library's own file, wherever it was loaded from.
QString libraryPath() {
  // Asks the dynamic loader which file holds the address of tell(), a function of this library, so
  // the answer is the library and not the host program. Empty when the loader cannot say.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&tell), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

// Nothing means the installation is complete; otherwise the text says what is wrong. An unknown
// path counts as a problem, as there is then no folder to check.
std::optional<QString> installationProblem() {
  const QString path = libraryPath();
  if (path.isEmpty()) return QStringLiteral("no se sabe desde donde se cargo el componente");
  return manifest::check(QFileInfo(path).absolutePath());
}

} // namespace
} // namespace clockkeeper

extern "C" {

// Tests in order the interface number, the ProgID and the installation, and reports the first that
// fails. The object comes without a link or a parent; the caller owns it and ends it with
// release().
Q_DECL_EXPORT clockkeeper::Clock* clockkeeper_create(int interfaceVersion, const char* progId, char* why,
                                                     std::size_t whyLength) {
  using namespace clockkeeper;
  if (interfaceVersion != kInterfaceVersion) {
    tell(why, whyLength, QStringLiteral("el componente es de la interfaz %1, no de la %2").arg(kInterfaceVersion).arg(interfaceVersion));
    return nullptr;
  }
  // Letter case is ignored, so "CLOCKKEEPER.clock.1" is accepted. The null test comes first, which
  // makes a missing ProgID an ordinary refusal.
  if (!progId || QString::fromUtf8(progId).compare(QLatin1String(kProgId), Qt::CaseInsensitive) != 0) {
    tell(why, whyLength, QStringLiteral("el componente no sirve %1").arg(QString::fromUtf8(progId ? progId : "")));
    return nullptr;
  }
  if (const auto problem = installationProblem()) {
    tell(why, whyLength, QStringLiteral("instalacion incompleta: %1").arg(*problem));
    return nullptr;
  }
  return new ClockObject;
}

// Returns 1 for an installation problem and 2 when the registry file could not be written, with
// the reason in why. The check comes first, so an incomplete installation is not recorded.
Q_DECL_EXPORT int DllRegisterServer(const char* registryFile, char* why, std::size_t whyLength) {
  using namespace clockkeeper;
  if (const auto problem = installationProblem()) {
    tell(why, whyLength, QStringLiteral("instalacion incompleta: %1").arg(*problem));
    return 1;
  }
  QString reason;
  if (!registry::record(QString::fromUtf8(registryFile ? registryFile : ""), QLatin1String(kProgId), libraryPath(),
                        &reason)) {
    tell(why, whyLength, reason);
    return 2;
  }
  // On success why carries the library's full path, the same one that was recorded, so it is not a
  // sign of failure; the return value decides.
  tell(why, whyLength, libraryPath());
  return 0;
}

// Does not check the installation, so a damaged one can still be unregistered. That is why 1 is
// not among its results: 2 is failure, 0 success.
Q_DECL_EXPORT int DllUnregisterServer(const char* registryFile, char* why, std::size_t whyLength) {
  using namespace clockkeeper;
  QString reason;
  if (!registry::remove(QString::fromUtf8(registryFile ? registryFile : ""), QLatin1String(kProgId), &reason)) {
    tell(why, whyLength, reason);
    return 2;
  }
  tell(why, whyLength, libraryPath());
  return 0;
}

} // extern "C"
