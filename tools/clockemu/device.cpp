/*
 * Plays an attendance clock in memory: call() answers the requests of connected programs, while
 * the other public methods act as people at the clock, edit its data or plan faults. Both sides
 * work on the same state_, and changes to it set dirty_, which takeDirty() hands over. A request
 * passes the shape check and the planned faults before its entry in handlers_ runs. Walks over
 * users and log read copies kept in the session, so changes made meanwhile do not disturb them.
 * Events leave through sink_ together with the bit of their kind.
 */
#include "device.h"

#include <QCryptographicHash>

#include <algorithm>
#include <stdexcept>

namespace clockemu {

using clockproto::asBool;
using clockproto::asInt;
using clockproto::asText;
using clockproto::Value;
using clockproto::Values;

namespace {

// The width is fixed: timeParts() cuts the fields by position, so the two must change together.
constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";
// Templates a finished enrolment leaves: a good one, and one too short to be
// usable (callers keep only templates longer than 150).
constexpr int kGoodTemplate = 512;
constexpr int kShortTemplate = 120;
// The longest length setEnrollResult() takes, itself included.
constexpr int kLongestTemplate = 65536;

Value num(std::int64_t v) { return Value{v}; }

// Plain ASCII digits only, unlike QChar::isDigit(), which takes those of other scripts too. A
// sign, a blank or an empty text fails.
bool isDigits(const QString& s) {
  return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The parts of a "yyyy-mm-dd hh:mm:ss" text, whatever their values.
std::array<std::int64_t, 6> timeParts(const QString& t) {
  // "2024-03-05 07:08:09" gives 2024, 3, 5, 7, 8, 9. A part that is no number becomes 0, so
  // callers that care must check the text first.
  return {t.mid(0, 4).toLongLong(), t.mid(5, 2).toLongLong(), t.mid(8, 2).toLongLong(),
          t.mid(11, 2).toLongLong(), t.mid(14, 2).toLongLong(), t.mid(17, 2).toLongLong()};
}

bool isFinger(std::int64_t f) { return f >= 0 && f <= 9; }

// Passwords stay out of the call log.
Values masked(const QString& name, const Values& args) {
  // Works on a copy, as the handler still needs the real password. Index 3 fits both calls, whose
  // fields start at 2 with the name. An empty password stays visible as empty.
  Values out = args;
  if ((name == QLatin1String("SSR_SETUSERINFO") || name == QLatin1String("SETUSERINFO")) && out.size() > 3) {
    if (const auto* p = std::get_if<QString>(&out[3]); p && !p->isEmpty()) out[3] = QStringLiteral("***");
  }
  return out;
}

} // namespace

// The handlers capture this, so a Device must stay where it was built. Construction throws when a
// call of the protocol has no handler.
Device::Device(State state, HostClock hostClock, EventSink sink)
    : state_(std::move(state)), hostClock_(std::move(hostClock)), sink_(std::move(sink)) {
  addHandlers();
}

// Reading clears the flag in the same step: a second call with no change in between returns false.
bool Device::takeDirty() { return std::exchange(dirty_, false); }

// Only the distance from the host's time is kept, so a clock that was set goes on running.
QDateTime Device::now() const { return hostClock_().addSecs(state_.timeOffset); }

QString Device::nowText() const { return now().toString(QLatin1String(kTimeFormat)); }

// Stamped with the host's time, not the clock's, so setting the clock does not shift the call log.
// Refused calls are logged too and also set dirty_.
void Device::logCall(int session, const QString& name, const Values& args, bool ok) {
  state_.calls.push_back(
      {hostClock_().toString(Qt::ISODateWithMs), session, name, masked(name, args), ok});
  dirty_ = true;
}

// The pointer goes into the users vector: adding or erasing a user makes it invalid.
User* Device::findUser(const QString& id) {
  for (auto& u : state_.users)
    if (u.id == id) return &u;
  return nullptr;
}

// A plain call names the user by number; the clock keeps it as its decimal
// text, so on a clock of text ids "7" is reached and "007" is not.
QString Device::plainId(std::int64_t id) const { return QString::number(id); }

// A plain clock takes 1 to 9 digits with a value above 0, so "000" is refused; a clock of text ids
// takes up to 24 characters without control characters.
bool Device::validId(const QString& id) const {
  if (id.isEmpty() || id.size() > 24) return false;
  if (!state_.identity.tft) return isDigits(id) && id.size() <= 9 && id.toLongLong() > 0;
  return std::none_of(id.begin(), id.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// Throws before anything is stored, so a refused record leaves no trace.
void Device::validateRecord(const LogRecord& r) const {
  if (!validId(r.id)) throw std::invalid_argument("not a user id of this clock: " + r.id.toStdString());
  if (!isLogTime(r.time)) throw std::invalid_argument("time must be yyyy-mm-dd hh:mm:ss: " + r.time.toStdString());
}

// The order of the checks matters: shape, delay, planned drop, planned failure, then the handler.
// ret.error is set only for an unknown name or wrong arguments; a refusal by the clock itself
// leaves it alone. Each way out logs the call once.
Outcome Device::call(Session& session, const clockproto::Call& call) {
  Outcome out;
  out.ret.id = call.id;
  const auto* shape = clockproto::callShape(call.name);
  if (!shape) {
    out.ret.error = QStringLiteral("unknown call");
    logCall(session.id, call.name, call.args, false);
    return out;
  }
  // The handlers index their arguments without looking at the count or the types, so nothing may
  // get past this check to them.
  if (!clockproto::matches(shape->args, call.args)) {
    out.ret.error = QStringLiteral("bad arguments");
    logCall(session.id, call.name, call.args, false);
    return out;
  }
  // A user write takes the staged card along whatever its outcome: a card
  // left staged by a refused write would go to the next user written.
  struct ClearStage {
    Session& s;
    bool on;
    // Runs on each return below, planned drops and failures included. After a successful write the
    // card is already taken and the reset changes nothing.
    ~ClearStage() {
      if (on) s.stagedCard.reset();
    }
  } const clearStage{session, call.name == QLatin1String("SSR_SETUSERINFO") || call.name == QLatin1String("SETUSERINFO")};
  // A delay for the call's own name wins over the one for "*". It is read before the faults, so a
  // call that is to fail comes late as well.
  if (auto d = delays_.find(call.name); d != delays_.end())
    out.delayMs = d->second;
  else if (auto all = delays_.find(QStringLiteral("*")); all != delays_.end())
    out.delayMs = all->second;

  // erase() tests and disarms in one step: one drop per plan. A call dropped here does not use up
  // a planned failure.
  if (dropAt_.erase(call.name)) {
    // The link goes as the call arrives: the clock never acts on it.
    out.dropLink = true;
    logCall(session.id, call.name, call.args, false);
    return out;
  }
  if (auto f = failures_.find(call.name); f != failures_.end()) {
    // With 2 planned, the first call leaves 1, the second reaches 0 and removes the entry, and
    // both fail; the third goes through. A negative count is never lowered and fails until it is
    // cleared.
    if (f->second > 0 && --f->second == 0) failures_.erase(f);
    logCall(session.id, call.name, call.args, false);
    return out;
  }
  // The SSR_ calls are those of clocks of text ids; a plain clock has none.
  if (call.name.startsWith(QLatin1String("SSR_")) && !state_.identity.tft) {
    logCall(session.id, call.name, call.args, false);
    return out;
  }
  // at() finds an entry for each known call, because addHandlers() has compared the table with the
  // protocol's list.
  out.ret.ok = handlers_.at(call.name)(session, call.args, out);
  // A call that answers with rows carries a row list even when its handler set none.
  if (shape->rows && !out.ret.rows) out.ret.rows = std::vector<Values>{};
  logCall(session.id, call.name, call.args, out.ret.ok);
  // A refused call leaves the planned punch waiting for the next success of the same call.
  if (out.ret.ok && inject_ && inject_->first == call.name) {
    const LogRecord punchRecord = inject_->second;
    inject_.reset();
    // The punch is handed to the caller to run, not made here. It keeps its own copy of the
    // record, but needs the Device to be still alive. A record without a time gets the time of
    // that moment.
    out.after = [this, punchRecord] { punch(punchRecord); };
  }
  return out;
}

// The end of a session other than the one that froze the clock changes nothing. As 0 stands for
// "not frozen", session ids must not be 0.
void Device::sessionEnded(Session& session) {
  // A program that froze the clock and went away must not leave it frozen.
  if (disabledBy_ == session.id) {
    disabledBy_ = 0;
    releaseHeld();
  }
}

// The fields name, password, privilege and enabled are read from index from onwards. Id and
// privilege are checked before a user is added, so a refused write leaves no half-made user. A new
// user without a staged card gets card 0.
bool Device::writeUser(Session& s, const QString& id, const Values& a, std::size_t from) {
  if (!validId(id)) return false;
  const std::int64_t privilege = asInt(a[from + 2]);
  if (privilege < 0 || privilege > 255) return false;
  User* u = findUser(id);
  if (!u) {
    state_.users.push_back(User{id, {}, {}, 0, true, 0});
    // Taken after push_back, which may move the whole vector.
    u = &state_.users.back();
  }
  u->name = asText(a[from]);
  u->password = asText(a[from + 1]);
  u->privilege = static_cast<int>(privilege);
  u->enabled = asBool(a[from + 3]);
  // The staged card goes with this write only; without one the card stays.
  if (s.stagedCard) u->card = *std::exchange(s.stagedCard, std::nullopt);
  dirty_ = true;
  return true;
}

// 0 to 9 delete one finger's template, 10 the password, 11 all templates, 12 the user with its
// templates. Deleting a finger that has no template fails, while 10 and 11 succeed even when there
// is nothing to remove.
bool Device::deleteEnroll(const QString& id, std::int64_t backup) {
  User* u = findUser(id);
  if (!u) return false;
  auto t = state_.templates.find(id);
  if (isFinger(backup)) {
    if (t == state_.templates.end() || !t->second.erase(static_cast<int>(backup))) return false;
    // A user with no templates left has no entry in the map.
    if (t->second.empty()) state_.templates.erase(t);
  } else if (backup == 10) {
    u->password.clear();
  } else if (backup == 11) {
    if (t != state_.templates.end()) state_.templates.erase(t);
  } else if (backup == 12) {
    if (t != state_.templates.end()) state_.templates.erase(t);
    // The index comes from the pointer's distance to the start of the vector; u must not be used
    // after this.
    state_.users.erase(state_.users.begin() + (u - state_.users.data()));
  } else {
    return false;
  }
  dirty_ = true;
  return true;
}

// A handler returns whether the clock did the call and puts what it answers into the Outcome.
// Calls that come in two forms share one helper; the plain form first turns its number into text
// with plainId().
void Device::addHandlers() {
  auto& h = handlers_;
  const auto ok = [](Session&, const Values&, Outcome&) { return true; };

  h["ISTFTMACHINE"] = [this](Session&, const Values&, Outcome&) { return state_.identity.tft; };
  h["GETSERIALNUMBER"] = [this](Session&, const Values&, Outcome& o) {
    o.ret.out = {state_.identity.serial};
    return true;
  };
  h["GETDEVICESTATUS"] = [this](Session&, const Values& a, Outcome& o) {
    // 1 counts users with a privilege, 2 users, 3 templates over all users, 4 users with a
    // password, 6 log records; other numbers are refused.
    std::int64_t value = 0;
    switch (asInt(a[1])) {
    case 1:
      value = std::count_if(state_.users.begin(), state_.users.end(), [](const User& u) { return u.privilege != 0; });
      break;
    case 2: value = static_cast<std::int64_t>(state_.users.size()); break;
    case 3:
      for (const auto& [user, fingers] : state_.templates) value += static_cast<std::int64_t>(fingers.size());
      break;
    case 4:
      value = std::count_if(state_.users.begin(), state_.users.end(), [](const User& u) { return !u.password.isEmpty(); });
      break;
    case 6: value = static_cast<std::int64_t>(state_.log.size()); break;
    default: return false;
    }
    o.ret.out = {num(value)};
    return true;
  };
  h["GETDEVICETIME"] = [this](Session&, const Values&, Outcome& o) {
    const auto p = timeParts(nowText());
    o.ret.out = {num(p[0]), num(p[1]), num(p[2]), num(p[3]), num(p[4]), num(p[5])};
    return true;
  };
  h["SETDEVICETIME"] = [this](Session&, const Values& a, Outcome&) {
    // The range is checked before the casts to int: 4294967298 would otherwise shrink to 2 and
    // pass as a month. Dates such as 30 February are left to QDate.
    for (std::size_t i = 1; i < 7; ++i)
      if (asInt(a[i]) < 0 || asInt(a[i]) > 9999) return false;
    const QDate d(static_cast<int>(asInt(a[1])), static_cast<int>(asInt(a[2])), static_cast<int>(asInt(a[3])));
    const QTime t(static_cast<int>(asInt(a[4])), static_cast<int>(asInt(a[5])), static_cast<int>(asInt(a[6])));
    if (!d.isValid() || !t.isValid()) return false;
    setTime(QDateTime(d, t));
    return true;
  };
  h["CLEARADMINISTRATORS"] = [this](Session&, const Values&, Outcome&) {
    for (auto& u : state_.users) u.privilege = 0;
    dirty_ = true;
    return true;
  };
  h["ENABLEDEVICE"] = [this](Session& s, const Values& a, Outcome&) {
    // Any session may end the freeze, not just the one that began it; the punches held meanwhile
    // then land.
    if (asBool(a[1])) {
      disabledBy_ = 0;
      releaseHeld();
    } else {
      // The last session to freeze the clock owns the freeze, and only its end lifts it in
      // sessionEnded().
      disabledBy_ = s.id;
    }
    return true;
  };
  h["REFRESHDATA"] = ok;
  // Drops a running enrolment without sending an event.
  h["STARTIDENTIFY"] = [this](Session&, const Values&, Outcome&) {
    enrolment_.reset();
    return true;
  };
  // Copies the handler, so it must follow the assignment above; placed before it, an empty
  // function would be stored, and the check at the end would still find an entry.
  h["CANCELOPERATION"] = h["STARTIDENTIFY"];
  h["REGEVENT"] = [](Session& s, const Values& a, Outcome&) {
    // Bits outside the known events are dropped.
    s.mask = static_cast<unsigned>(asInt(a[1]) & clockproto::kAllEvents);
    return true;
  };
  h["PLAYVOICEBYINDEX"] = [this](Session&, const Values& a, Outcome&) {
    if (asInt(a[0]) < 0 || asInt(a[0]) > 255) return false;
    state_.voice.push_back({static_cast<int>(asInt(a[0])), nowText()});
    dirty_ = true;
    return true;
  };

  // Attendance log: the snapshot goes whole to the caller, which walks it;
  // the link keeps a copy for callers that walk here.
  h["READALLGLOGDATA"] = [this](Session& s, const Values&, Outcome& o) {
    // Both walking calls below read this copy; a punch made after it shows up with the next read.
    // The cursor starts again with each read.
    s.logCopy = state_.log;
    s.logCursor = 0;
    std::vector<Values> rows;
    rows.reserve(state_.log.size());
    for (const auto& r : state_.log) rows.push_back({r.id, num(r.verify), num(r.state), r.time, num(r.workcode)});
    o.ret.rows = std::move(rows);
    // The plan serves one read only. All rows are still handed over, with the place of the cut
    // beside them.
    if (dropAfter_) o.cutAfterRows = *std::exchange(dropAfter_, std::nullopt);
    return true;
  };
  h["SSR_GETGENERALLOGDATA"] = [](Session& s, const Values&, Outcome& o) {
    // False marks the end of the walk: after a read of 2 records, the third call fails.
    if (s.logCursor >= s.logCopy.size()) return false;
    const LogRecord& r = s.logCopy[s.logCursor++];
    const auto p = timeParts(r.time);
    o.ret.out = {r.id, num(r.verify), num(r.state), num(p[0]), num(p[1]), num(p[2]),
                 num(p[3]), num(p[4]), num(p[5]), num(r.workcode)};
    return true;
  };
  h["GETGENERALLOGDATASTR"] = [](Session& s, const Values&, Outcome& o) {
    // The cursor is shared with the call above, so mixing the two skips no record and repeats
    // none.
    if (s.logCursor >= s.logCopy.size()) return false;
    const LogRecord& r = s.logCopy[s.logCursor++];
    o.ret.out = {num(r.id.toLongLong()), num(r.verify), num(r.state), r.time};
    return true;
  };
  h["CLEARGLOG"] = [this](Session&, const Values&, Outcome&) {
    // Sessions in the middle of a walk still reach the end of their copies.
    clearLog();
    return true;
  };

  // Users.
  h["READALLUSERID"] = [this](Session& s, const Values&, Outcome& o) {
    s.userCopy = state_.users;
    s.userCursor = 0;
    std::vector<Values> rows;
    rows.reserve(state_.users.size());
    for (const auto& u : state_.users)
      rows.push_back({u.id, u.name, u.password, num(u.privilege), u.enabled, num(u.card)});
    o.ret.rows = std::move(rows);
    return true;
  };
  // Every template in one transfer, user by user in the clock's order; the
  // caller reads them from its copy.
  h["READALLTEMPLATE"] = [this](Session&, const Values&, Outcome& o) {
    std::vector<Values> rows;
    // Going by users and not by the map keeps the users' order and leaves out templates whose id
    // has no user.
    for (const auto& u : state_.users) {
      const auto t = state_.templates.find(u.id);
      if (t == state_.templates.end()) continue;
      for (const auto& [finger, text] : t->second) rows.push_back({u.id, num(finger), text});
    }
    o.ret.rows = std::move(rows);
    return true;
  };
  // A user walked is a user read: CARDNUMBER tells its card next, as after
  // GETUSERINFO.
  h["SSR_GETALLUSERINFO"] = [](Session& s, const Values&, Outcome& o) {
    if (s.userCursor >= s.userCopy.size()) return false;
    const User& u = s.userCopy[s.userCursor++];
    s.lastReadCard = u.card;
    o.ret.out = {u.id, u.name, u.password, num(u.privilege), u.enabled};
    return true;
  };
  h["GETALLUSERINFO"] = [](Session& s, const Values&, Outcome& o) {
    if (s.userCursor >= s.userCopy.size()) return false;
    const User& u = s.userCopy[s.userCursor++];
    s.lastReadCard = u.card;
    o.ret.out = {num(u.id.toLongLong()), u.name, u.password, num(u.privilege), u.enabled};
    return true;
  };
  h["GETUSERINFO"] = [this](Session& s, const Values& a, Outcome& o) {
    const User* u = findUser(plainId(asInt(a[1])));
    // Set to 0 for an unknown user, so that CARDNUMBER does not tell the card of the user read
    // before.
    s.lastReadCard = u ? u->card : 0;
    if (!u) return false;
    o.ret.out = {u->name, u->password, num(u->privilege), u->enabled, num(u->card)};
    return true;
  };
  h["CARDNUMBER"] = [](Session& s, const Values& a, Outcome& o) {
    if (asInt(a[0]) != 0) return false;
    o.ret.out = {num(s.lastReadCard)};
    return true;
  };
  h["SETSTRCARDNUMBER"] = [](Session& s, const Values& a, Outcome&) {
    const QString card = asText(a[0]).trimmed();
    if (card.isEmpty()) {
      // An empty text stages card 0, which takes the card away at the next write. That differs
      // from staging nothing, which keeps it.
      s.stagedCard = 0;
      return true;
    }
    // 15 digits fit into 64 bits. A refused text leaves a card staged earlier in place.
    if (!isDigits(card) || card.size() > 15) return false;
    s.stagedCard = card.toLongLong();
    return true;
  };
  h["SSR_SETUSERINFO"] = [this](Session& s, const Values& a, Outcome&) { return writeUser(s, asText(a[1]), a, 2); };
  h["SETUSERINFO"] = [this](Session& s, const Values& a, Outcome&) { return writeUser(s, plainId(asInt(a[1])), a, 2); };
  const auto enable = [this](const QString& id, bool on) {
    User* u = findUser(id);
    if (!u) return false;
    u->enabled = on;
    dirty_ = true;
    return true;
  };
  h["SSR_ENABLEUSER"] = [enable](Session&, const Values& a, Outcome&) { return enable(asText(a[1]), asBool(a[2])); };
  h["ENABLEUSER"] = [this, enable](Session&, const Values& a, Outcome&) {
    return enable(plainId(asInt(a[1])), asBool(a[4]));
  };

  // Templates.
  const auto getTemplate = [this](const QString& id, std::int64_t finger, Outcome& o) {
    const auto t = state_.templates.find(id);
    if (!isFinger(finger) || t == state_.templates.end()) return false;
    const auto f = t->second.find(static_cast<int>(finger));
    if (f == t->second.end()) return false;
    // The length counts UTF-8 bytes, which exceeds the number of characters once the text is not
    // plain ASCII.
    o.ret.out = {f->second, num(f->second.toUtf8().size())};
    return true;
  };
  h["SSR_GETUSERTMPSTR"] = [getTemplate](Session&, const Values& a, Outcome& o) {
    return getTemplate(asText(a[1]), asInt(a[2]), o);
  };
  h["GETUSERTMPSTR"] = [this, getTemplate](Session&, const Values& a, Outcome& o) {
    return getTemplate(plainId(asInt(a[1])), asInt(a[2]), o);
  };
  const auto setTemplateCall = [this](const QString& id, std::int64_t finger, const QString& text) {
    // Unlike an enrolment, this needs a user who is already there. A template already held by the
    // finger is replaced.
    if (!findUser(id) || !isFinger(finger) || text.isEmpty()) return false;
    state_.templates[id][static_cast<int>(finger)] = text;
    dirty_ = true;
    return true;
  };
  h["SSR_SETUSERTMPSTR"] = [setTemplateCall](Session&, const Values& a, Outcome&) {
    return setTemplateCall(asText(a[1]), asInt(a[2]), asText(a[3]));
  };
  h["SETUSERTMPSTR"] = [this, setTemplateCall](Session&, const Values& a, Outcome&) {
    return setTemplateCall(plainId(asInt(a[1])), asInt(a[2]), asText(a[3]));
  };
  h["SSR_DELUSERTMP"] = [this](Session&, const Values& a, Outcome&) {
    // The finger is tested at full width before the cast, since 4294967296 would turn into finger
    // 0.
    return isFinger(asInt(a[2])) && deleteTemplate(asText(a[1]), static_cast<int>(asInt(a[2])));
  };
  h["DELUSERTMP"] = [this](Session&, const Values& a, Outcome&) {
    return isFinger(asInt(a[2])) && deleteTemplate(plainId(asInt(a[1])), static_cast<int>(asInt(a[2])));
  };
  h["SSR_DELETEENROLLDATA"] = [this](Session&, const Values& a, Outcome&) {
    return deleteEnroll(asText(a[1]), asInt(a[2]));
  };
  h["DELETEENROLLDATA"] = [this](Session&, const Values& a, Outcome&) {
    // The number of what to delete sits at index 3 here, one later than in the SSR_ form.
    return deleteEnroll(plainId(asInt(a[1])), asInt(a[3]));
  };

  // Enrolment: refused while the finger already holds a template; the clock
  // then waits for three placements of the finger.
  const auto startEnroll = [this](const QString& id, std::int64_t finger, Outcome& o) {
    // The id must be well formed, but its user need not exist; completeEnrolment() adds one if
    // needed.
    if (!validId(id) || !isFinger(finger)) return false;
    const auto t = state_.templates.find(id);
    if (t != state_.templates.end() && t->second.count(static_cast<int>(finger))) return false;
    // Replaces an enrolment still running, whose placements are lost.
    enrolment_ = Enrolment{id, static_cast<int>(finger), 0};
    o.enrolmentStarted = true;
    return true;
  };
  h["STARTENROLL"] = [this, startEnroll](Session&, const Values& a, Outcome& o) {
    return startEnroll(plainId(asInt(a[0])), asInt(a[1]), o);
  };
  h["STARTENROLLEX"] = [this, startEnroll](Session&, const Values& a, Outcome& o) {
    if (!state_.identity.tft) return false;
    return startEnroll(asText(a[0]), asInt(a[1]), o);
  };

  // Fails at construction, not at the first use of a call that was added to the protocol without a
  // handler.
  for (const auto& shape : clockproto::calls())
    if (!handlers_.count(QLatin1String(shape.name)))
      throw std::logic_error(std::string("no handler for ") + shape.name);
}

bool Device::storePunch(const LogRecord& r) {
  // Stored before the event goes out, so a listener that reacts by reading the log finds the
  // record. The events carry state before verify, the reverse of the log rows.
  state_.log.push_back(r);
  dirty_ = true;
  const auto p = timeParts(r.time);
  if (state_.identity.tft) {
    sink_({QStringLiteral("OnAttTransactionEx"),
           {r.id, num(0), num(r.state), num(r.verify), num(p[0]), num(p[1]), num(p[2]), num(p[3]), num(p[4]),
            num(p[5]), num(r.workcode)}},
          clockproto::eventShape(QStringLiteral("OnAttTransactionEx"))->bit);
  } else {
    sink_({QStringLiteral("OnAttTransaction"),
           {num(r.id.toLongLong()), num(0), num(r.state), num(r.verify), num(p[0]), num(p[1]), num(p[2]), num(p[3]),
            num(p[4]), num(p[5])}},
          clockproto::eventShape(QStringLiteral("OnAttTransaction"))->bit);
  }
  return true;
}

void Device::punch(LogRecord record) {
  // The time is fixed before the punch may be held: one made at 08:00:00 and released at 08:05:00
  // is logged with 08:00:00. Checking it here too lets releaseHeld() store it without another
  // check.
  if (record.time.isEmpty()) record.time = nowText();
  validateRecord(record);
  // A frozen clock keeps the person waiting: the punch lands once the clock
  // works again.
  if (disabledBy_) {
    held_.push_back(record);
    return;
  }
  storePunch(record);
}

void Device::releaseHeld() {
  // The list is taken out first, so a punch held anew while the events go out cannot change the
  // list being walked. Punches land in the order they were made.
  auto held = std::exchange(held_, {});
  for (const auto& r : held) storePunch(r);
}

void Device::cardRead(std::int64_t card) {
  // The upper bound itself is refused. Whether a user owns the card is not looked up, and nothing
  // is logged.
  if (card <= 0 || card >= clockproto::kMaxInteger) throw std::invalid_argument("card number out of range");
  sink_({QStringLiteral("OnHIDNum"), {num(card)}}, clockproto::eventShape(QStringLiteral("OnHIDNum"))->bit);
}

void Device::fingerPlaced() {
  sink_({QStringLiteral("OnFinger"), {}}, clockproto::eventShape(QStringLiteral("OnFinger"))->bit);
  // The enrolment is tested after the event went out. On the third placement OnFinger therefore
  // comes first and the result of the enrolment second.
  if (enrolment_ && ++enrolment_->samples >= 3) completeEnrolment();
}

QString Device::makeTemplate(const QString& id, int finger, int length) {
  // The counter makes each template differ, even for the same finger. Each round of the loop adds
  // 43 characters, so 512 takes 12 rounds (516) and the rest is cut off.
  QByteArray seed = id.toUtf8() + '/' + QByteArray::number(finger) + '/' + QByteArray::number(++templatesMade_);
  QByteArray text;
  while (text.size() < length) {
    seed = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
    text += seed.toBase64(QByteArray::OmitTrailingEquals);
  }
  return QString::fromLatin1(text.left(length));
}

void Device::completeEnrolment() {
  // An enrolment must be running when this is called. It is ended, and the planned result used up,
  // before the event goes out, so the next enrolment succeeds with the usual length unless planned
  // otherwise.
  const Enrolment e = *enrolment_;
  enrolment_.reset();
  const EnrollResult result = std::exchange(nextEnroll_, EnrollResult::Ok);
  const int given = std::exchange(nextLength_, 0);
  int length = 0;
  if (result != EnrollResult::Fail) {
    // A given length wins over both defaults: Short with 140 makes 140 characters, Ok with 0 makes
    // 512.
    length = given > 0 ? given : result == EnrollResult::Ok ? kGoodTemplate : kShortTemplate;
    // A plain clock enrols a user it does not know yet.
    if (!findUser(e.id)) state_.users.push_back(User{e.id, {}, {}, 0, true, 0});
    state_.templates[e.id][e.finger] = makeTemplate(e.id, e.finger, length);
    dirty_ = true;
  }
  // A failure reports code 1 and length 0 and stores nothing, whatever length was planned.
  const std::int64_t code = result == EnrollResult::Fail ? 1 : 0;
  if (state_.identity.tft)
    sink_({QStringLiteral("OnEnrollFingerEx"), {e.id, num(e.finger), num(code), num(length)}},
          clockproto::eventShape(QStringLiteral("OnEnrollFingerEx"))->bit);
  else
    sink_({QStringLiteral("OnEnrollFinger"), {num(e.id.toLongLong()), num(e.finger), num(code), num(length)}},
          clockproto::eventShape(QStringLiteral("OnEnrollFinger"))->bit);
}

// Holds for the next enrolment only; length 0 stands for the usual length of the result.
void Device::setEnrollResult(EnrollResult result, int length) {
  if (length < 0 || length > kLongestTemplate) throw std::invalid_argument("template length out of range");
  nextEnroll_ = result;
  nextLength_ = length;
}

// Sends the event alone: neither log, users nor a running enrolment change.
void Device::raise(const QString& name, const Values& args) {
  const auto* shape = clockproto::eventShape(name);
  if (!shape) throw std::invalid_argument("no such event: " + name.toStdString());
  if (!clockproto::matches(shape->args, args)) throw std::invalid_argument("wrong arguments for " + name.toStdString());
  sink_({name, args}, shape->bit);
}

void Device::setTime(const QDateTime& time) {
  // With the host at 10:00:00, setting 10:05:00 keeps 300, and a minute later now() gives
  // 10:06:00.
  state_.timeOffset = hostClock_().secsTo(time);
  dirty_ = true;
}

void Device::setOffset(std::int64_t seconds) {
  state_.timeOffset = seconds;
  dirty_ = true;
}

// A known id is overwritten whole, card included, where writeUser() keeps the card. Its templates
// stay, as they are kept apart under the id.
void Device::addUser(const User& user) {
  if (!validId(user.id)) throw std::invalid_argument("not a user id of this clock: " + user.id.toStdString());
  if (user.card < 0 || user.card >= clockproto::kMaxInteger) throw std::invalid_argument("card number out of range");
  if (User* u = findUser(user.id))
    *u = user;
  else
    state_.users.push_back(user);
  dirty_ = true;
}

bool Device::deleteUser(const QString& id) { return deleteEnroll(id, 12); }

void Device::setTemplate(const QString& user, int finger, const QString& text) {
  if (!findUser(user)) throw std::invalid_argument("no such user: " + user.toStdString());
  if (!isFinger(finger)) throw std::invalid_argument("finger must be 0 to 9");
  if (text.isEmpty()) throw std::invalid_argument("an empty template");
  state_.templates[user][finger] = text;
  dirty_ = true;
}

bool Device::deleteTemplate(const QString& user, int finger) {
  // The finger test keeps 10 to 12 away from deleteEnroll(), where they would delete far more than
  // one template.
  return findUser(user) && isFinger(finger) && deleteEnroll(user, finger);
}

// Goes to the end of the log whatever its time, without an event and without waiting for a frozen
// clock.
void Device::addLog(const LogRecord& record) {
  validateRecord(record);
  state_.log.push_back(record);
  dirty_ = true;
}

bool Device::deleteLog(std::size_t index) {
  if (index >= state_.log.size()) return false;
  state_.log.erase(state_.log.begin() + static_cast<std::ptrdiff_t>(index));
  dirty_ = true;
  return true;
}

void Device::clearLog() {
  // Punches held by a frozen clock are kept apart and still land later.
  state_.log.clear();
  dirty_ = true;
}

void Device::failCall(const QString& name, int times) {
  if (!clockproto::callShape(name)) throw std::invalid_argument("no such call: " + name.toStdString());
  // 0 is refused because call() would never count it down, and the call would fail for good.
  // Negative counts are the way to ask for that.
  if (times == 0) throw std::invalid_argument("times must not be 0");
  failures_[name] = times;
}

void Device::delayCall(const QString& name, int ms) {
  if (name != QLatin1String("*") && !clockproto::callShape(name))
    throw std::invalid_argument("no such call: " + name.toStdString());
  if (ms < 0) throw std::invalid_argument("a delay is not negative");
  // Ends only the entry named: with "*" at 500 and a call at 100, 0 for that call brings it back
  // to 500.
  if (ms == 0)
    delays_.erase(name);
  else
    delays_[name] = ms;
}

// Presence is what counts, so 0 is a planned cut too.
void Device::dropAfterRecords(std::size_t records) { dropAfter_ = records; }

void Device::dropAtCall(const QString& name) {
  if (!clockproto::callShape(name)) throw std::invalid_argument("no such call: " + name.toStdString());
  dropAt_.insert(name);
}

void Device::injectAfter(const QString& callName, const LogRecord& punchRecord) {
  if (!clockproto::callShape(callName)) throw std::invalid_argument("no such call: " + callName.toStdString());
  LogRecord r = punchRecord;
  // Checked now, so a bad record is refused here and not when the punch is made. An empty time is
  // allowed and filled in then. Only one punch can be planned; a new one replaces it.
  if (!r.time.isEmpty()) validateRecord(r);
  else if (!validId(r.id)) throw std::invalid_argument("not a user id of this clock: " + r.id.toStdString());
  inject_ = std::make_pair(callName, r);
}

// Leaves alone what is no planned fault: a freeze, the held punches and the result set for the
// next enrolment.
void Device::clearFaults() {
  failures_.clear();
  delays_.clear();
  dropAfter_.reset();
  dropAt_.clear();
  inject_.reset();
}

} // namespace clockemu
