#pragma once

#include "clockkeeper/protocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

// What an emulated clock remembers, and its state file.
//
// The state file is one JSON object (UTF-8). Every key may be left out; what
// is missing takes the default shown. Other programs (the data generator)
// write it, so the format only grows by new optional keys.
//
//   {
//     "format": "clockemu-state", "version": 1,
//     "identity": {"serial": "EMU0000001", "machine": 1, "tft": true},
//     "time_offset": 0,          seconds the clock runs ahead of the host
//     "users": [ {"id": "12", "name": "40123456", "password": "",
//                 "privilege": 0, "enabled": true, "card": 0}, ... ],
//     "templates": [ {"user": "12", "finger": 0, "template": "..."}, ... ],
//     "log": [ ["12", 1, 0, "2011-12-05 08:01:30", 0], ... ],
//     "voice": [ {"index": 13, "time": "2011-12-05 08:01:30"}, ... ],
//     "calls": [ {"time": "2011-12-05T08:01:30.123", "session": 1,
//                 "name": "GETDEVICETIME", "args": [1], "ok": true}, ... ]
//   }
//
// - identity: "tft" true for a clock that takes the SSR_ calls (user ids are
//   texts), false for a plain clock (user ids are numbers, written here as
//   their decimal text).
// - users: in the clock's order; "card" is the proximity card number, 0 for
//   none; "privilege" 0 user, 1-3 the clock's kinds of administrator.
// - templates: fingers 0-9 of existing users; the text is kept verbatim.
// - log: attendance records in arrival order: user id, verify mode, in/out
//   state, date and time "yyyy-mm-dd hh:mm:ss", work code. A date or time
//   that is no real one is kept as it stands (to test how a reader copes).
// - voice: voice messages played, with the clock's time of each.
// - calls: every call the clock answered, with its link's session number and
//   its result; non-empty passwords among the arguments are written "***".
namespace clockemu {

class StateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct Identity {
  QString serial = QStringLiteral("EMU0000001");
  int machine = 1;
  bool tft = true;
  bool operator==(const Identity&) const = default;
};

struct User {
  QString id;
  QString name;
  QString password;
  int privilege = 0;
  bool enabled = true;
  std::int64_t card = 0;
  bool operator==(const User&) const = default;
};

struct LogRecord {
  QString id;
  int verify = 1; // verify mode: 0 password, 1 finger, 2 card, ...
  int state = 0;  // in/out state
  QString time;   // "yyyy-mm-dd hh:mm:ss"
  int workcode = 0;
  bool operator==(const LogRecord&) const = default;
};

struct VoicePlay {
  int index = 0;
  QString time;
  bool operator==(const VoicePlay&) const = default;
};

struct CallRecord {
  QString time;
  int session = 0;
  QString name;
  clockproto::Values args;
  bool ok = false;
  bool operator==(const CallRecord&) const = default;
};

struct State {
  Identity identity;
  std::int64_t timeOffset = 0;
  std::vector<User> users;
  std::map<QString, std::map<int, QString>> templates; // user id -> finger -> text
  std::vector<LogRecord> log;
  std::vector<VoicePlay> voice;
  std::vector<CallRecord> calls;
  bool operator==(const State&) const = default;
};

QByteArray toJson(const State& state);
// Throws StateError naming what is wrong.
State fromJson(const QByteArray& json);

// Reads a state file; a file that does not exist gives the default state.
State loadState(const QString& file);
// Replaces the file in one step (a reader sees the old state or the new).
void saveState(const QString& file, const State& state);

// The attendance log in the layout a clock writes to a USB memory: per record
// the user id right-aligned in nine characters, a tab, the date, a blank, the
// time, then tab-separated the machine number, in/out state, verify mode and
// work code; lines end in CR LF.
QByteArray usbLogFile(const State& state);

// "yyyy-mm-dd hh:mm:ss" made only of digits where digits belong (the date
// need not exist).
bool isLogTime(const QString& text);

} // namespace clockemu
