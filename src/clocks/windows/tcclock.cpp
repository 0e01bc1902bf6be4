/*
 * Stands between a window and a clock component that lives in a separately loaded library. Create
 * finds the library through the registry file, has it make the clock object and leads its events
 * to deliver. The clock calls go through forward, which opens a trace and fetches the object,
 * raising an error that can be retried when there is none. In the other direction, a window method
 * is looked up by name and checked when it is bound to an event, then called through Qt's
 * meta-object system when the event comes. creationError_ carries the reason of a failed creation
 * to the calls made later.
 */
#include "clocks/windows/tcclock.h"

#include "clockkeeper/protocol.h"
#include "clockkeeper/registry.h"
#include "platform/errors.h"
#include "platform/errorsys.h"
#include "platform/settings.h"

#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace clocks {
namespace {

using clockkeeper::Value;
using clockkeeper::Values;

// Libraries stay loaded for the life of the program: objects made by them
// may outlive any one window.
ClockkeeperCreate factory(const QString& path, QString* why) {
  // The map and its lock are shared by all TCCLOCK objects. The lock is held during the load as
  // well, so two threads cannot both load the same path.
  static QMutex mutex;
  static std::map<QString, QLibrary*> loaded;
  QMutexLocker lock(&mutex);
  // Keyed by absolute path, so that a relative and a full spelling of one file share an entry.
  const QString key = QFileInfo(path).absoluteFilePath();
  QLibrary* library = nullptr;
  if (const auto it = loaded.find(key); it != loaded.end()) {
    library = it->second;
  } else {
    // Never unloaded, so never deleted; every symbol is bound at once, so
    // that a component missing one of its parts is refused here.
    library = new QLibrary(key);
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
      *why = QStringLiteral("no se puede cargar %1: %2").arg(key, library->errorString());
      // A failed load is not recorded, so a later retry tries the file afresh.
      delete library;
      return nullptr;
    }
    loaded.emplace(key, library);
  }
  // Resolved on each call, also for a library loaded earlier. A library without the symbol stays
  // in the map, and asking for it again comes straight to this check.
  const QFunctionPointer symbol = library->resolve(clockkeeper::kCreateSymbol);
  if (!symbol) {
    *why = QStringLiteral("%1 no es un componente (no exporta %2)").arg(key, QLatin1String(clockkeeper::kCreateSymbol));
    return nullptr;
  }
  return reinterpret_cast<ClockkeeperCreate>(symbol);
}

// The integer is cast because std::int64_t is not the same type as qlonglong on every platform.
// What is neither bool nor integer has to be text, or std::get throws.
QVariant variantOf(const Value& v) {
  if (const auto* b = std::get_if<bool>(&v)) return QVariant(*b);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return QVariant(static_cast<qlonglong>(*i));
  return QVariant(std::get<QString>(v));
}

// Has to name the same types that variantOf produces: find uses these to ask whether a conversion
// exists, and invoke later converts the values variantOf made.
QMetaType metaTypeOf(clockproto::Kind kind) {
  switch (kind) {
  case clockproto::Kind::Bool: return QMetaType::fromType<bool>();
  case clockproto::Kind::Int: return QMetaType::fromType<qlonglong>();
  case clockproto::Kind::Text: break;
  }
  return QMetaType::fromType<QString>();
}

} // namespace

// --- event properties ------------------------------------------------------

EventProperty& EventProperty::operator=(const QString& method) {
  // Assigning a name binds it, so a window sets a handler as if the event were a plain property.
  // The result of bindEvent is not passed on; method() tells what is bound afterwards.
  owner_->bindEvent(QLatin1String(event_), method);
  return *this;
}

QString EventProperty::method() const { return owner_->boundMethod(QLatin1String(event_)); }

// --- the object --------------------------------------------------------------

TCCLOCK::TCCLOCK(QWidget* window) : QObject(window), window_(window) {}

// The handler is cleared first, so that an event during the release does not come into an object
// being destroyed. The clock object was made inside the library and is given back through release,
// not deleted here.
TCCLOCK::~TCCLOCK() {
  if (clock_) {
    clock_->setEventHandler({});
    clock_->release();
  }
}

// Does nothing once an object exists, so it can be called again, as object() does on a retry. Each
// failure leaves clock_ null and its reason in creationError_.
void TCCLOCK::Create() {
  if (clock_) return;
  creationError_.clear();
  const platform::Settings settings;
  const auto path = clockkeeper::registry::lookup(settings.registryFile(), cCLSID);
  if (!path) {
    creationError_ = QStringLiteral("%1 no esta registrado en %2").arg(cCLSID, settings.registryFile());
    return;
  }
  QString why;
  const ClockkeeperCreate create = factory(*path, &why);
  if (!create) {
    creationError_ = why;
    return;
  }
  // Zeroed, so that a component that refuses without writing a reason gives empty text and not
  // stray bytes.
  char reason[1024] = {};
  clockkeeper::Clock* made = create(clockkeeper::kInterfaceVersion, cCLSID.toUtf8().constData(), reason, sizeof reason);
  if (!made) {
    creationError_ = QString::fromUtf8(reason);
    return;
  }
  clock_ = made;
  clock_->setUsbFolder(settings.usbFolder());
  // Applies waits that were set before the object existed. setTimeouts stores at least 1, so the
  // test passes whenever it was called earlier.
  if (connectMs_ > 0) clock_->setTimeouts(connectMs_, callMs_);
  // The handler holds a guarded pointer and not a bare this: an event that comes after the wrapper
  // is gone finds it null and is dropped.
  QPointer<TCCLOCK> self(this);
  clock_->setEventHandler([self](const QString& event, const Values& args) {
    if (self) self->deliver(event, args);
  });
}

// With an object this is the clock's own last error; without one it is why the creation failed, so
// callers need not tell the cases apart.
QString TCCLOCK::lastError() const { return clock_ ? clock_->lastError() : creationError_; }

bool TCCLOCK::connected() const { return clock_ && clock_->connected(); }

void TCCLOCK::setTimeouts(int connectMs, int callMs) {
  // Both waits are raised to at least 1, so setTimeouts(3000, 0) keeps 3000 and 1. They are stored
  // even without an object, for Create to apply.
  connectMs_ = std::max(1, connectMs);
  callMs_ = std::max(1, callMs);
  if (clock_) clock_->setTimeouts(connectMs_, callMs_);
}

// Gives the object or, when there is none, raises an error with the latest creation reason. Retry
// runs Create and looks again, so a registry entry put right meanwhile is picked up; any other
// answer that returns here gives null.
clockkeeper::Clock* TCCLOCK::object(const char* call) {
  while (!clock_) {
    platform::RtError e;
    e.subSystem = QStringLiteral("TCCLOCK");
    e.subCode = 1000;
    e.description = QStringLiteral("No se puede crear el objeto %1 (%2)").arg(cCLSID, creationError_);
    e.operation = QLatin1String(call);
    e.canRetry = true;
    e.canDefault = true;
    e.capture();
    // Quit unwinds from here; ignore goes on without the object.
    if (platform::XSERROR(e) != platform::Handling::Retry) return nullptr;
    Create();
  }
  return clock_;
}

template <typename Call>
bool TCCLOCK::forward(const char* name, Call call, std::source_location where) {
  // The trace is opened before the object is fetched, so an error raised in object() falls inside
  // it. False means either that the clock refused or that there is no object. The call runs before
  // forward returns, which is why the lambdas below may capture their parameters by reference.
  const platform::Trace trace(name, platform::Trace::Plain, where);
  clockkeeper::Clock* c = object(name);
  return c ? call(*c) : false;
}

// --- events ------------------------------------------------------------------

std::optional<TCCLOCK::Binding> TCCLOCK::find(const QString& event, const QString& method, QString* why) const {
  // Whatever can be known before an event arrives is checked here, so an unfit method is refused
  // when it is bound and not in the middle of an event. Each path that returns nothing first sets
  // the reason.
  const auto* shape = clockproto::eventShape(event);
  if (!shape) {
    *why = QStringLiteral("el reloj no tiene el evento %1").arg(event);
    return std::nullopt;
  }
  if (!window_) {
    *why = QStringLiteral("el objeto no tiene ventana");
    return std::nullopt;
  }
  // This is the window's actual class, so its own methods are found along with inherited ones.
  // Signals are passed over below, as only methods and slots can handle an event.
  const QMetaObject* mo = window_->metaObject();
  QMetaMethod found;
  for (int i = 0; i < mo->methodCount(); ++i) {
    const QMetaMethod m = mo->method(i);
    if (m.methodType() != QMetaMethod::Method && m.methodType() != QMetaMethod::Slot) continue;
    const QString name = QString::fromLatin1(m.name());
    // Exact spelling first; the clock windows' code names methods without
    // regard to case.
    if (name == method) {
      found = m;
      break;
    }
    // The first loose match is kept while the search goes on, because an exact one further along
    // wins. Binding "FTIMBRE" takes a method ftimbre only if the window has no FTIMBRE.
    if (!found.isValid() && name.compare(method, Qt::CaseInsensitive) == 0) found = m;
  }
  if (found.isValid()) {
    const int count = found.parameterCount();
    // A handler takes the clock object first and the event's values after it, and may leave off
    // values at the end. For an event with two values, methods with zero to three parameters pass
    // and one with four is refused.
    if (count > 1 + static_cast<int>(shape->args.size())) {
      *why = QStringLiteral("%1 pide mas parametros de los que trae %2").arg(method, event);
      return std::nullopt;
    }
    if (count > 0) {
      // The first parameter may be a pointer to this object's class or to one of its bases, so
      // QObject* fits as well. Any other type would make the method read the object as something
      // it is not.
      const QMetaType first = found.parameterMetaType(0);
      if (!(first.flags() & QMetaType::PointerToQObject) || !first.metaObject() ||
          !metaObject()->inherits(first.metaObject())) {
        *why = QStringLiteral("el primer parametro de %1 no es el objeto del reloj").arg(method);
        return std::nullopt;
      }
    }
    // Parameter i takes the event's value i - 1, since the clock object fills position 0. This
    // compares types only: text to int passes here, and text that is no number fails later in
    // invoke.
    for (int i = 1; i < count; ++i) {
      const QMetaType from = metaTypeOf(shape->args[static_cast<std::size_t>(i - 1)]);
      if (!QMetaType::canConvert(from, found.parameterMetaType(i))) {
        *why = QStringLiteral("el parametro %1 de %2 no admite lo que trae %3").arg(i + 1).arg(method, event);
        return std::nullopt;
      }
    }
    // Keeps the name as the window declares it, so boundMethod may give back a different case from
    // the one that was assigned.
    return Binding{QString::fromLatin1(found.name()), found};
  }
  *why = QStringLiteral("la ventana no tiene el metodo %1").arg(method);
  return std::nullopt;
}

// An empty or blank name unbinds the event and counts as success, without checking that such an
// event exists.
bool TCCLOCK::bindEvent(const QString& event, const QString& method) {
  const QString name = method.trimmed();
  if (name.isEmpty()) {
    bindings_.erase(event);
    return true;
  }
  for (;;) {
    QString why;
    if (auto binding = find(event, name, &why)) {
      // Written only once the new method has passed, so a refused name leaves the earlier binding
      // in force. Binding again replaces the method, as an event has one handler at most.
      bindings_[event] = std::move(*binding);
      return true;
    }
    platform::RtError e;
    e.subSystem = QStringLiteral("TCCLOCK");
    e.subCode = 1002;
    e.description = QStringLiteral("No se puede asignar %1 a %2: %3").arg(name, event, why);
    e.operation = event;
    e.canRetry = true;
    e.canDefault = true;
    e.capture();
    if (platform::XSERROR(e) != platform::Handling::Retry) return false;
  }
}

// Gives empty text for an event with no handler, which is also the text that unbinds, so a saved
// name can be assigned back as it is.
QString TCCLOCK::boundMethod(const QString& event) const {
  const auto it = bindings_.find(event);
  return it == bindings_.end() ? QString() : it->second.method;
}

void TCCLOCK::deliver(const QString& event, const Values& args) {
  // Told late, after a new connection was made, it is no news.
  if (event == QLatin1String("OnDisConnected") && !connected()) {
    // A receiver of linkLost may destroy this object, so the guard is tested before any member is
    // used again.
    QPointer<TCCLOCK> self(this);
    emit linkLost();
    if (!self) return;
  }
  const auto it = bindings_.find(event);
  if (it == bindings_.end() || !window_) return;
  // A copy: the method may bind another handler, or end this object.
  const Binding binding = it->second;
  QPointer<TCCLOCK> self(this);
  // eventArgs_ holds the values of the event being handled. If the method causes another event,
  // that one puts these back when it ends, so the outer method still finds its own. Nothing is
  // restored when the method destroyed this object.
  const Values previous = std::exchange(eventArgs_, args);
  platform::runGuarded([&] { invoke(binding, args); });
  if (self) eventArgs_ = previous;
}

// Builds the argument array Qt expects: entry 0 is for the return value, left null because it is
// not wanted, and the parameters follow. A method with three parameters gets four entries: null,
// the clock object, the first value and the second value.
void TCCLOCK::invoke(const Binding& binding, const Values& args) {
  QWidget* window = window_.data();
  if (!window) return;
  // The method names itself in the error log with its own trace.
  const int count = binding.meta.parameterCount();
  QObject* sender = this;
  std::vector<QVariant> values;
  // The room is reserved up front because argv points into these variants. Growing the vector
  // would move them and leave the earlier pointers dangling.
  values.reserve(static_cast<std::size_t>(count));
  std::vector<void*> argv(static_cast<std::size_t>(count) + 1, nullptr);
  // The entry is the address of the pointer, not the pointer itself, so sender has to live until
  // the call is over.
  if (count > 0) argv[1] = &sender;
  for (int i = 1; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i - 1);
    // A value the event did not bring becomes an invalid variant, which fails to convert. That
    // case and text such as "abc" for an int both raise the error, so the method is not called
    // with a made-up value. The number in the message counts the clock object as parameter 1.
    QVariant v = at < args.size() ? variantOf(args[at]) : QVariant();
    if (!v.convert(binding.meta.parameterMetaType(i)))
      throw std::runtime_error(QStringLiteral("%1: parametro %2 no valido").arg(binding.method).arg(i + 1).toStdString());
    values.push_back(std::move(v));
    argv[static_cast<std::size_t>(i) + 1] = values.back().data();
  }
  // The window's own method, called directly on this (its) thread with as
  // many parameters as it takes.
  QMetaObject::metacall(window, QMetaObject::InvokeMetaMethod, binding.meta.methodIndex(), argv.data());
}

// --- calls ---------------------------------------------------------------------

bool TCCLOCK::CONNECT_NET(const QString& address, int port) {
  return forward("CONNECT_NET", [&](clockkeeper::Clock& c) { return c.CONNECT_NET(address, port); });
}
// connectSlot passes the slot number as the machine.
bool TCCLOCK::CONNECT_USB(int machine) {
  return forward("CONNECT_USB", [&](clockkeeper::Clock& c) { return c.CONNECT_USB(machine); });
}
// The component's call gives no result, so the lambda returns true only to fit forward. Without an
// object this raises the same error as the other calls.
void TCCLOCK::DISCONNECT() {
  forward("DISCONNECT", [&](clockkeeper::Clock& c) {
    c.DISCONNECT();
    return true;
  });
}
bool TCCLOCK::ISTFTMACHINE(int machine) {
  return forward("ISTFTMACHINE", [&](clockkeeper::Clock& c) { return c.ISTFTMACHINE(machine); });
}
// The result parameter is a reference that is written only if the call reaches the clock object.
// Without one it keeps what the caller had in it, so the return value has to be tested first; the
// same holds for the other calls that fill references.
bool TCCLOCK::GETSERIALNUMBER(int machine, QString& serial) {
  return forward("GETSERIALNUMBER", [&](clockkeeper::Clock& c) { return c.GETSERIALNUMBER(machine, serial); });
}
bool TCCLOCK::GETDEVICESTATUS(int machine, int status, int& value) {
  return forward("GETDEVICESTATUS", [&](clockkeeper::Clock& c) { return c.GETDEVICESTATUS(machine, status, value); });
}
bool TCCLOCK::GETDEVICETIME(int machine, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  return forward("GETDEVICETIME",
                 [&](clockkeeper::Clock& c) { return c.GETDEVICETIME(machine, year, month, day, hour, minute, second); });
}
bool TCCLOCK::SETDEVICETIME(int machine) {
  return forward("SETDEVICETIME", [&](clockkeeper::Clock& c) { return c.SETDEVICETIME(machine); });
}
bool TCCLOCK::CLEARADMINISTRATORS(int machine) {
  return forward("CLEARADMINISTRATORS", [&](clockkeeper::Clock& c) { return c.CLEARADMINISTRATORS(machine); });
}
bool TCCLOCK::ENABLEDEVICE(int machine, bool enabled) {
  return forward("ENABLEDEVICE", [&](clockkeeper::Clock& c) { return c.ENABLEDEVICE(machine, enabled); });
}
bool TCCLOCK::REFRESHDATA(int machine) {
  return forward("REFRESHDATA", [&](clockkeeper::Clock& c) { return c.REFRESHDATA(machine); });
}
bool TCCLOCK::STARTIDENTIFY() {
  return forward("STARTIDENTIFY", [&](clockkeeper::Clock& c) { return c.STARTIDENTIFY(); });
}
bool TCCLOCK::CANCELOPERATION() {
  return forward("CANCELOPERATION", [&](clockkeeper::Clock& c) { return c.CANCELOPERATION(); });
}
bool TCCLOCK::REGEVENT(int machine, int mask) {
  return forward("REGEVENT", [&](clockkeeper::Clock& c) { return c.REGEVENT(machine, mask); });
}
// A false does not say whether the link is gone; TAlarma asks connected() next to find out.
bool TCCLOCK::PLAYVOICEBYINDEX(int index) {
  return forward("PLAYVOICEBYINDEX", [&](clockkeeper::Clock& c) { return c.PLAYVOICEBYINDEX(index); });
}
bool TCCLOCK::READALLGLOGDATA(int machine) {
  return forward("READALLGLOGDATA", [&](clockkeeper::Clock& c) { return c.READALLGLOGDATA(machine); });
}
bool TCCLOCK::SSR_GETGENERALLOGDATA(int machine, QString& enrollNumber, int& verifyMode, int& inOutMode, int& year,
                                    int& month, int& day, int& hour, int& minute, int& second, int& workCode) {
  return forward("SSR_GETGENERALLOGDATA", [&](clockkeeper::Clock& c) {
    return c.SSR_GETGENERALLOGDATA(machine, enrollNumber, verifyMode, inOutMode, year, month, day, hour, minute,
                                   second, workCode);
  });
}
// Gives the moment as one text, where the SSR_ form fills separate numbers for the date and the
// time.
bool TCCLOCK::GETGENERALLOGDATASTR(int machine, std::int64_t& enrollNumber, int& verifyMode, int& inOutMode,
                                   QString& time) {
  return forward("GETGENERALLOGDATASTR", [&](clockkeeper::Clock& c) {
    return c.GETGENERALLOGDATASTR(machine, enrollNumber, verifyMode, inOutMode, time);
  });
}
bool TCCLOCK::CLEARGLOG(int machine) {
  return forward("CLEARGLOG", [&](clockkeeper::Clock& c) { return c.CLEARGLOG(machine); });
}
// Comes before the user walk: HeldUsers calls this once and then asks for one user after another
// until the answer is false.
bool TCCLOCK::READALLUSERID(int machine) {
  return forward("READALLUSERID", [&](clockkeeper::Clock& c) { return c.READALLUSERID(machine); });
}
bool TCCLOCK::READALLTEMPLATE(int machine) {
  return forward("READALLTEMPLATE", [&](clockkeeper::Clock& c) { return c.READALLTEMPLATE(machine); });
}
// A false ends the walk, at the end of the list but also on a lost link, so a caller that needs
// the whole list checks connected() afterwards. The SSR_ calls name a user by text, the plain ones
// by number.
bool TCCLOCK::SSR_GETALLUSERINFO(int machine, QString& enrollNumber, QString& name, QString& password, int& privilege,
                                 bool& enabled) {
  return forward("SSR_GETALLUSERINFO", [&](clockkeeper::Clock& c) {
    return c.SSR_GETALLUSERINFO(machine, enrollNumber, name, password, privilege, enabled);
  });
}
bool TCCLOCK::GETALLUSERINFO(int machine, std::int64_t& enrollNumber, QString& name, QString& password,
                             int& privilege, bool& enabled) {
  return forward("GETALLUSERINFO", [&](clockkeeper::Clock& c) {
    return c.GETALLUSERINFO(machine, enrollNumber, name, password, privilege, enabled);
  });
}
bool TCCLOCK::GETUSERINFO(int machine, std::int64_t enrollNumber, QString& name, QString& password, int& privilege,
                          bool& enabled) {
  return forward("GETUSERINFO", [&](clockkeeper::Clock& c) {
    return c.GETUSERINFO(machine, enrollNumber, name, password, privilege, enabled);
  });
}
// Returns the number itself and no success flag, so without a clock object the answer is 0.
std::int64_t TCCLOCK::CARDNUMBER(int index) {
  std::int64_t card = 0;
  forward("CARDNUMBER", [&](clockkeeper::Clock& c) {
    card = c.CARDNUMBER(index);
    return true;
  });
  return card;
}
bool TCCLOCK::SETSTRCARDNUMBER(const QString& card) {
  return forward("SETSTRCARDNUMBER", [&](clockkeeper::Clock& c) { return c.SETSTRCARDNUMBER(card); });
}
// Privilege and password go along with the name on each write. A caller that means to change the
// name alone has to pass the values the clock already holds, which HeldUsers reads.
bool TCCLOCK::SSR_SETUSERINFO(int machine, const QString& enrollNumber, const QString& name, const QString& password,
                              int privilege, bool enabled) {
  return forward("SSR_SETUSERINFO", [&](clockkeeper::Clock& c) {
    return c.SSR_SETUSERINFO(machine, enrollNumber, name, password, privilege, enabled);
  });
}
bool TCCLOCK::SETUSERINFO(int machine, std::int64_t enrollNumber, const QString& name, const QString& password,
                          int privilege, bool enabled) {
  return forward("SETUSERINFO", [&](clockkeeper::Clock& c) {
    return c.SETUSERINFO(machine, enrollNumber, name, password, privilege, enabled);
  });
}
bool TCCLOCK::SSR_ENABLEUSER(int machine, const QString& enrollNumber, bool enabled) {
  return forward("SSR_ENABLEUSER", [&](clockkeeper::Clock& c) { return c.SSR_ENABLEUSER(machine, enrollNumber, enabled); });
}
// The number form takes two values more than the text form, so code that handles both kinds of
// clock cannot just swap the type of the user's id.
bool TCCLOCK::ENABLEUSER(int machine, std::int64_t enrollNumber, int enrollMachine, int backupNumber, bool enabled) {
  return forward("ENABLEUSER", [&](clockkeeper::Clock& c) {
    return c.ENABLEUSER(machine, enrollNumber, enrollMachine, backupNumber, enabled);
  });
}
bool TCCLOCK::SSR_GETUSERTMPSTR(int machine, const QString& enrollNumber, int finger, QString& tmpl, int& length) {
  return forward("SSR_GETUSERTMPSTR",
                 [&](clockkeeper::Clock& c) { return c.SSR_GETUSERTMPSTR(machine, enrollNumber, finger, tmpl, length); });
}
bool TCCLOCK::GETUSERTMPSTR(int machine, std::int64_t enrollNumber, int finger, QString& tmpl, int& length) {
  return forward("GETUSERTMPSTR",
                 [&](clockkeeper::Clock& c) { return c.GETUSERTMPSTR(machine, enrollNumber, finger, tmpl, length); });
}
bool TCCLOCK::SSR_SETUSERTMPSTR(int machine, const QString& enrollNumber, int finger, const QString& tmpl) {
  return forward("SSR_SETUSERTMPSTR",
                 [&](clockkeeper::Clock& c) { return c.SSR_SETUSERTMPSTR(machine, enrollNumber, finger, tmpl); });
}
bool TCCLOCK::SETUSERTMPSTR(int machine, std::int64_t enrollNumber, int finger, const QString& tmpl) {
  return forward("SETUSERTMPSTR",
                 [&](clockkeeper::Clock& c) { return c.SETUSERTMPSTR(machine, enrollNumber, finger, tmpl); });
}
bool TCCLOCK::SSR_DELUSERTMP(int machine, const QString& enrollNumber, int finger) {
  return forward("SSR_DELUSERTMP", [&](clockkeeper::Clock& c) { return c.SSR_DELUSERTMP(machine, enrollNumber, finger); });
}
bool TCCLOCK::DELUSERTMP(int machine, std::int64_t enrollNumber, int finger) {
  return forward("DELUSERTMP", [&](clockkeeper::Clock& c) { return c.DELUSERTMP(machine, enrollNumber, finger); });
}
bool TCCLOCK::SSR_DELETEENROLLDATA(int machine, const QString& enrollNumber, int backupNumber) {
  return forward("SSR_DELETEENROLLDATA",
                 [&](clockkeeper::Clock& c) { return c.SSR_DELETEENROLLDATA(machine, enrollNumber, backupNumber); });
}
// Here the number form adds only enrollMachine, as both forms take the backup number.
bool TCCLOCK::DELETEENROLLDATA(int machine, std::int64_t enrollNumber, int enrollMachine, int backupNumber) {
  return forward("DELETEENROLLDATA", [&](clockkeeper::Clock& c) {
    return c.DELETEENROLLDATA(machine, enrollNumber, enrollMachine, backupNumber);
  });
}
bool TCCLOCK::STARTENROLL(std::int64_t enrollNumber, int finger) {
  return forward("STARTENROLL", [&](clockkeeper::Clock& c) { return c.STARTENROLL(enrollNumber, finger); });
}
// The text counterpart of STARTENROLL, though it has no SSR_ prefix. Neither of the two takes a
// machine number.
bool TCCLOCK::STARTENROLLEX(const QString& enrollNumber, int finger) {
  return forward("STARTENROLLEX", [&](clockkeeper::Clock& c) { return c.STARTENROLLEX(enrollNumber, finger); });
}

} // namespace clocks
