#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

// The clock component as its host sees it: one abstract object per hosted
// control, made by the factory that `clockkeeper.dll` exports. The host never
// links the component; it loads the library registered under the ProgID and
// calls the factory, so this header is all the two share.
//
// Calls keep the clock's names and argument order. Each blocks on the caller's
// (GUI) thread until the clock answers, the link drops or the clock stays
// silent longer than the call timeout; no event of the program runs meanwhile.
// A call returns the clock's logical result; "out" arguments are written only
// when it is true. A call without a connection, on a dropped link or after a
// timeout returns false and leaves the outs as they were; a dropped or
// timed-out link is closed, so later calls are calls without a connection.
//
// Enrol numbers are numbers in the plain calls and decimal text in the SSR_
// calls. The snapshot reads (READALLGLOGDATA, READALLUSERID) move the whole
// list in one transfer; the walk calls read that local copy and return false
// at its end, or at once when the last snapshot read failed. READALLTEMPLATE
// moves every template at once; the template reads are answered from that
// copy until the next call through the same object that changes users or
// templates (or starts an enrolment), and go to the clock again after it.
//
// Events reach the event handler only from the event loop of the thread that
// made the object, also a nested one (a message box); an event that arrives
// while a call blocks is kept and handed on after the call has returned.
namespace clockkeeper {

inline constexpr const char* kProgId = "clockkeeper.Clock.1";
// The host and the component agree on this interface by its number.
inline constexpr int kInterfaceVersion = 1;

using Value = std::variant<bool, std::int64_t, QString>;
using Values = std::vector<Value>;
using EventHandler = std::function<void(const QString& event, const Values& args)>;

class Clock {
public:
  // Ends the object: the link closes now; the memory goes at once, or as
  // soon as the event being handed on returns when it is released from
  // inside its own event handler.
  virtual void release() = 0;

  // One handler for every event; an empty one drops them.
  virtual void setEventHandler(EventHandler handler) = 0;
  // Folder of the sockets of the "USB" links.
  virtual void setUsbFolder(const QString& folder) = 0;
  // How long a connection may take, and how long a call may wait without a
  // byte from the clock (a big snapshot keeps a call alive while it flows).
  virtual void setTimeouts(int connectMs, int callMs) = 0;
  virtual bool connected() const = 0;
  // Why the last connection or call failed; empty after one that succeeded.
  virtual QString lastError() const = 0;

  // Connection. An object already connected closes its link first.
  virtual bool CONNECT_NET(const QString& address, int port) = 0; // dotted IPv4 only
  virtual bool CONNECT_USB(int machine) = 0;
  virtual void DISCONNECT() = 0;
  virtual bool ISTFTMACHINE(int machine) = 0;

  // Device.
  virtual bool GETSERIALNUMBER(int machine, QString& serial) = 0;
  // 1 administrators, 2 users, 3 templates, 4 passwords, 6 attendance records.
  virtual bool GETDEVICESTATUS(int machine, int status, int& value) = 0;
  virtual bool GETDEVICETIME(int machine, int& year, int& month, int& day, int& hour, int& minute,
                             int& second) = 0;
  // Sets the clock to this computer's local date and time at the call.
  virtual bool SETDEVICETIME(int machine) = 0;
  virtual bool CLEARADMINISTRATORS(int machine) = 0;
  virtual bool ENABLEDEVICE(int machine, bool enabled) = 0;
  virtual bool REFRESHDATA(int machine) = 0;
  virtual bool STARTIDENTIFY() = 0;
  virtual bool CANCELOPERATION() = 0;
  virtual bool REGEVENT(int machine, int mask) = 0;
  virtual bool PLAYVOICEBYINDEX(int index) = 0;

  // Attendance log.
  virtual bool READALLGLOGDATA(int machine) = 0;
  virtual bool SSR_GETGENERALLOGDATA(int machine, QString& enrollNumber, int& verifyMode, int& inOutMode,
                                     int& year, int& month, int& day, int& hour, int& minute, int& second,
                                     int& workCode) = 0;
  // The time as "yyyy-mm-dd hh:mm:ss".
  virtual bool GETGENERALLOGDATASTR(int machine, std::int64_t& enrollNumber, int& verifyMode, int& inOutMode,
                                    QString& time) = 0;
  virtual bool CLEARGLOG(int machine) = 0;

  // Users.
  virtual bool READALLUSERID(int machine) = 0;
  virtual bool READALLTEMPLATE(int machine) = 0;
  virtual bool SSR_GETALLUSERINFO(int machine, QString& enrollNumber, QString& name, QString& password,
                                  int& privilege, bool& enabled) = 0;
  virtual bool GETALLUSERINFO(int machine, std::int64_t& enrollNumber, QString& name, QString& password,
                              int& privilege, bool& enabled) = 0;
  virtual bool GETUSERINFO(int machine, std::int64_t enrollNumber, QString& name, QString& password,
                           int& privilege, bool& enabled) = 0;
  // The card of the user read last, by GETUSERINFO or by a step of the user
  // walk (SSR_GETALLUSERINFO, GETALLUSERINFO); 0 for none.
  virtual std::int64_t CARDNUMBER(int index) = 0;
  // The card goes with the next user write of this object only.
  virtual bool SETSTRCARDNUMBER(const QString& card) = 0;
  virtual bool SSR_SETUSERINFO(int machine, const QString& enrollNumber, const QString& name,
                               const QString& password, int privilege, bool enabled) = 0;
  virtual bool SETUSERINFO(int machine, std::int64_t enrollNumber, const QString& name, const QString& password,
                           int privilege, bool enabled) = 0;
  virtual bool SSR_ENABLEUSER(int machine, const QString& enrollNumber, bool enabled) = 0;
  virtual bool ENABLEUSER(int machine, std::int64_t enrollNumber, int enrollMachine, int backupNumber,
                          bool enabled) = 0;

  // Templates and enrolment.
  virtual bool SSR_GETUSERTMPSTR(int machine, const QString& enrollNumber, int finger, QString& tmpl,
                                 int& length) = 0;
  virtual bool GETUSERTMPSTR(int machine, std::int64_t enrollNumber, int finger, QString& tmpl, int& length) = 0;
  virtual bool SSR_SETUSERTMPSTR(int machine, const QString& enrollNumber, int finger, const QString& tmpl) = 0;
  virtual bool SETUSERTMPSTR(int machine, std::int64_t enrollNumber, int finger, const QString& tmpl) = 0;
  virtual bool SSR_DELUSERTMP(int machine, const QString& enrollNumber, int finger) = 0;
  virtual bool DELUSERTMP(int machine, std::int64_t enrollNumber, int finger) = 0;
  // Backup numbers: 0-9 that finger, 10 the password, 11 every template,
  // 12 the whole user.
  virtual bool SSR_DELETEENROLLDATA(int machine, const QString& enrollNumber, int backupNumber) = 0;
  virtual bool DELETEENROLLDATA(int machine, std::int64_t enrollNumber, int enrollMachine, int backupNumber) = 0;
  virtual bool STARTENROLL(std::int64_t enrollNumber, int finger) = 0;
  virtual bool STARTENROLLEX(const QString& enrollNumber, int finger) = 0;

protected:
  virtual ~Clock() = default;
};

} // namespace clockkeeper

// The library's entry points, looked up by these names.
//
// The factory makes an object for a ProgID the library serves, after checking
// that every part of the installation beside it is present and whole. It
// returns null, with the reason in `why` (UTF-8, cut to `whyLength` bytes with
// its terminating zero), for another interface version, another ProgID or an
// incomplete installation.
//
// The registration entry checks the installation the same way and records
// the ProgID with this library's full path in the component registry file
// (unregistering removes the ProgID). Both return 0 on success.
extern "C" {
using ClockkeeperCreate = clockkeeper::Clock* (*)(int interfaceVersion, const char* progId, char* why,
                                                  std::size_t whyLength);
using ClockkeeperRegister = int (*)(const char* registryFile, char* why, std::size_t whyLength);
}

namespace clockkeeper {
inline constexpr const char* kCreateSymbol = "clockkeeper_create";
inline constexpr const char* kRegisterSymbol = "DllRegisterServer";
inline constexpr const char* kUnregisterSymbol = "DllUnregisterServer";
} // namespace clockkeeper
