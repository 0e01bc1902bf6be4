#pragma once

#include "clockkeeper/clock.h"

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <source_location>

class QWidget;

// The clock object of the clock windows: a control of its window that hosts
// the clock component registered under its ProgID. The component's calls go
// through it by their own names; its events run methods of the window named
// in its event properties.
namespace clocks {

class TCCLOCK;

// An event property: the name of the window method that handles the event.
// Assigning a name replaces the handler before it (an event runs one method,
// once); an empty name unbinds it. A name the window lacks is a run-time
// error when it is assigned, and the earlier handler stays.
//
// The method is found by name on the window: a method of its meta-object
// (Q_INVOKABLE or a slot) taking the clock object first and then the event's
// parameters in order (as many of them as it wants, each as a type the value
// converts to); one that takes none reads them through TCCLOCK::eventArgs()
// while it runs. Like every window method it starts with its
// widgets::MethodTrace.
class EventProperty {
public:
  EventProperty(TCCLOCK* owner, const char* event) : owner_(owner), event_(event) {}
  EventProperty(const EventProperty&) = delete;
  EventProperty& operator=(const EventProperty&) = delete;
  EventProperty& operator=(const QString& method);
  EventProperty& operator=(const char* method) { return *this = QString::fromUtf8(method); }
  QString method() const;
  const char* event() const { return event_; }

private:
  TCCLOCK* owner_;
  const char* event_;
};

class TCCLOCK : public QObject {
  Q_OBJECT

public:
  // A control of `window`; it dies with it.
  explicit TCCLOCK(QWidget* window);
  ~TCCLOCK() override;
  TCCLOCK(const TCCLOCK&) = delete;
  TCCLOCK& operator=(const TCCLOCK&) = delete;

  QString cCLSID = QString::fromLatin1(clockkeeper::kProgId);

  // Creates the component's object for cCLSID through the component
  // registry. When a step fails the object stays uncreated (nothing is
  // shown now): each call then raises a run-time error, whose retry tries
  // the creation again and whose ignore makes the call return false.
  void Create();
  bool isCreated() const { return clock_ != nullptr; }
  // Why the last creation failed; empty once it succeeded.
  QString creationError() const { return creationError_; }
  // Why the last call failed, as the component says.
  QString lastError() const;
  // Whether the object holds a link to a clock: false before a connection,
  // after DISCONNECT, and once the link was lost (a walk that ended early
  // tells a dropped link from the end of the list by it).
  bool connected() const;
  // Waits of the component's calls (tests shorten them); before or after Create.
  void setTimeouts(int connectMs, int callMs);

  // Declared events, in the clock's order.
  EventProperty OnAttTransaction{this, "OnAttTransaction"};
  EventProperty OnKeyPress{this, "OnKeyPress"};
  EventProperty OnEnrollFinger{this, "OnEnrollFinger"};
  EventProperty OnNewUser{this, "OnNewUser"};
  EventProperty OnEMData{this, "OnEMData"};
  EventProperty OnConnected{this, "OnConnected"};
  EventProperty OnDisConnected{this, "OnDisConnected"};
  EventProperty OnFinger{this, "OnFinger"};
  EventProperty OnVerify{this, "OnVerify"};
  EventProperty OnFingerFeature{this, "OnFingerFeature"};
  EventProperty OnHIDNum{this, "OnHIDNum"};
  EventProperty OnDoor{this, "OnDoor"};
  EventProperty OnAlarm{this, "OnAlarm"};
  EventProperty OnWriteCard{this, "OnWriteCard"};
  EventProperty OnEmptyCard{this, "OnEmptyCard"};
  EventProperty OnDeleteTemplate{this, "OnDeleteTemplate"};
  EventProperty OnAttTransactionEx{this, "OnAttTransactionEx"};
  EventProperty OnEnrollFingerEx{this, "OnEnrollFingerEx"};

  // The same by the event's name; false (after the run-time error) when the
  // window has no such method or the clock no such event.
  bool bindEvent(const QString& event, const QString& method);
  QString boundMethod(const QString& event) const;
  // The parameters of the event being handled, for a method that takes none.
  const clockkeeper::Values& eventArgs() const { return eventArgs_; }

  // The component's calls (see clockkeeper/clock.h).
  bool CONNECT_NET(const QString& address, int port);
  bool CONNECT_USB(int machine);
  void DISCONNECT();
  bool ISTFTMACHINE(int machine);
  bool GETSERIALNUMBER(int machine, QString& serial);
  bool GETDEVICESTATUS(int machine, int status, int& value);
  bool GETDEVICETIME(int machine, int& year, int& month, int& day, int& hour, int& minute, int& second);
  bool SETDEVICETIME(int machine);
  bool CLEARADMINISTRATORS(int machine);
  bool ENABLEDEVICE(int machine, bool enabled);
  bool REFRESHDATA(int machine);
  bool STARTIDENTIFY();
  bool CANCELOPERATION();
  bool REGEVENT(int machine, int mask);
  bool PLAYVOICEBYINDEX(int index);
  bool READALLGLOGDATA(int machine);
  bool SSR_GETGENERALLOGDATA(int machine, QString& enrollNumber, int& verifyMode, int& inOutMode, int& year,
                             int& month, int& day, int& hour, int& minute, int& second, int& workCode);
  bool GETGENERALLOGDATASTR(int machine, std::int64_t& enrollNumber, int& verifyMode, int& inOutMode, QString& time);
  bool CLEARGLOG(int machine);
  bool READALLUSERID(int machine);
  bool READALLTEMPLATE(int machine);
  bool SSR_GETALLUSERINFO(int machine, QString& enrollNumber, QString& name, QString& password, int& privilege,
                          bool& enabled);
  bool GETALLUSERINFO(int machine, std::int64_t& enrollNumber, QString& name, QString& password, int& privilege,
                      bool& enabled);
  bool GETUSERINFO(int machine, std::int64_t enrollNumber, QString& name, QString& password, int& privilege,
                   bool& enabled);
  std::int64_t CARDNUMBER(int index);
  bool SETSTRCARDNUMBER(const QString& card);
  bool SSR_SETUSERINFO(int machine, const QString& enrollNumber, const QString& name, const QString& password,
                       int privilege, bool enabled);
  bool SETUSERINFO(int machine, std::int64_t enrollNumber, const QString& name, const QString& password,
                   int privilege, bool enabled);
  bool SSR_ENABLEUSER(int machine, const QString& enrollNumber, bool enabled);
  bool ENABLEUSER(int machine, std::int64_t enrollNumber, int enrollMachine, int backupNumber, bool enabled);
  bool SSR_GETUSERTMPSTR(int machine, const QString& enrollNumber, int finger, QString& tmpl, int& length);
  bool GETUSERTMPSTR(int machine, std::int64_t enrollNumber, int finger, QString& tmpl, int& length);
  bool SSR_SETUSERTMPSTR(int machine, const QString& enrollNumber, int finger, const QString& tmpl);
  bool SETUSERTMPSTR(int machine, std::int64_t enrollNumber, int finger, const QString& tmpl);
  bool SSR_DELUSERTMP(int machine, const QString& enrollNumber, int finger);
  bool DELUSERTMP(int machine, std::int64_t enrollNumber, int finger);
  bool SSR_DELETEENROLLDATA(int machine, const QString& enrollNumber, int backupNumber);
  bool DELETEENROLLDATA(int machine, std::int64_t enrollNumber, int enrollMachine, int backupNumber);
  bool STARTENROLL(std::int64_t enrollNumber, int finger);
  bool STARTENROLLEX(const QString& enrollNumber, int finger);

signals:
  // The link went other than by DISCONNECT (the clock cut it, or it
  // dropped), from the event loop; whether an OnDisConnected handler is
  // bound or not. A window that only waits for events learns it here.
  void linkLost();

private:
  struct Binding {
    QString method;
    QMetaMethod meta;
  };

  // The component's object; nothing when it is not created and the person
  // chose to go on without it.
  clockkeeper::Clock* object(const char* call);
  // Traced at the line of the call that forwards, which is where the error
  // log finds that call.
  template <typename Call>
  bool forward(const char* name, Call call, std::source_location where = std::source_location::current());
  void deliver(const QString& event, const clockkeeper::Values& args);
  void invoke(const Binding& binding, const clockkeeper::Values& args);
  // The window's method for the event, or why there is none.
  std::optional<Binding> find(const QString& event, const QString& method, QString* why) const;

  QPointer<QWidget> window_;
  clockkeeper::Clock* clock_ = nullptr;
  QString creationError_;
  int connectMs_ = 0;
  int callMs_ = 0;
  std::map<QString, Binding> bindings_; // event -> method
  clockkeeper::Values eventArgs_;

  friend class EventProperty;
};

} // namespace clocks
