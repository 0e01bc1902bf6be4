#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

// The wire between the clock component and a clock peer (our emulator).
//
// Links: the network link is TCP to the clock's dotted IPv4 address, port
// 4370; the "USB" link of machine n is the local (Unix) socket
// "usb<n>.sock" in the folder of the "USB" sockets.
//
// Frames: one JSON object per line, UTF-8, ended by "\n" (never inside a
// frame: strings escape control characters). Keys appear in the order given
// here; readers must not rely on it. Integers are JSON numbers without a
// fraction within +-2^53; texts are JSON strings; logicals are true/false.
//
//   client -> peer, first frame of every link:
//     {"op":"hello","proto":1,"link":"net"}
//     {"op":"hello","proto":1,"link":"usb","machine":3}
//   peer -> client, the answer:
//     {"op":"hello","proto":1,"ok":true,"machine":3,"tft":true,"serial":"EMU0000003"}
//     {"op":"hello","proto":1,"ok":false,"error":"..."}   then the peer closes.
//     A peer refuses a hello whose "proto" differs from its own, a link kind it
//     does not serve, or a session beyond its limit.
//   client -> peer, a call (ids increase per link; one call at a time):
//     {"op":"call","id":7,"name":"GETDEVICETIME","args":[1]}
//   peer -> client, its return:
//     {"op":"ret","id":7,"ok":true,"out":[2011,12,5,8,1,30]}
//     {"op":"ret","id":8,"ok":true,"out":[],"rows":[[...],[...]]}   snapshot reads
//     {"op":"ret","id":9,"ok":false,"out":[],"error":"unknown call"} the call was
//       not understood (a false "ok" without "error" is the call's own false).
//   peer -> client, an event, only on links that registered for it (REGEVENT):
//     {"op":"evt","name":"OnHIDNum","args":[45678]}
//   Events may arrive between a call and its return; the client keeps them for
//   later. Closing the link is the disconnect; there is no goodbye frame.
//
// Calls: the names and argument order of the clock calls; "out" holds the
// by-reference results in order. The table `kCalls` below is the contract;
// `callShape` looks a name up. Beyond the calls' own arguments:
//   SETDEVICETIME carries the caller's local date and time (year, month, day,
//     hour, minute, second) after the machine number.
//   READALLGLOGDATA returns the whole log in "rows":
//     [id text, verify mode, in/out state, "yyyy-mm-dd hh:mm:ss", work code].
//   READALLUSERID returns every user in "rows":
//     [id text, name, password, privilege, enabled, card number (0: none)].
//   READALLTEMPLATE returns every fingerprint template in "rows":
//     [user id text, finger 0-9, template text]; the client answers the
//     template reads from them until it writes to the clock again.
//   The walk calls (SSR_GETGENERALLOGDATA, GETGENERALLOGDATASTR,
//   SSR_GETALLUSERINFO, GETALLUSERINFO) are meant to be answered by the
//   client from those rows; a peer also answers them from the link's own copy
//   taken by the last snapshot read.
//   GETUSERINFO returns the user's card as a fifth out; CARDNUMBER(0) returns
//   the card of the user the link read last, with GETUSERINFO or a user walk
//   call (a client that walks its own rows answers it from them).
//   SETSTRCARDNUMBER stages a card for the next user write on the same link
//   only, which takes it along even when it fails; a user write without a
//   staged card keeps the user's card.
//   GETDEVICESTATUS: 1 administrators, 2 users, 3 templates, 4 passwords,
//   6 attendance-log records.
//   DELETEENROLLDATA backup numbers: 0-9 that finger's template, 10 the
//   password, 11 every template, 12 the whole user (templates and card too).
//
// Events carry the parameters of the clock's events in order (`kEvents`); the
// enrol number is a number in the plain events and text in the Ex ones. The
// REGEVENT mask has one bit per event, in `kEvents` order, the Ex events
// sharing the bit of their plain twin; 65535 registers every event.
namespace clockproto {

inline constexpr int kVersion = 1;
inline constexpr std::uint16_t kPort = 4370;
// Largest frame a client accepts from a peer (a big attendance log in one
// snapshot) and a peer from a client (a call with a template).
inline constexpr qsizetype kMaxPeerFrame = qsizetype{512} * 1024 * 1024;
inline constexpr qsizetype kMaxClientFrame = qsizetype{4} * 1024 * 1024;
// Integers travel as JSON numbers, exact up to this magnitude.
inline constexpr std::int64_t kMaxInteger = std::int64_t{1} << 53;

class ProtocolError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using Value = std::variant<bool, std::int64_t, QString>;
using Values = std::vector<Value>;

enum class Link { Net, Usb };

struct Hello {
  int proto = kVersion;
  Link link = Link::Net;
  int machine = 0; // the USB link's machine number; 0 on the network
  bool operator==(const Hello&) const = default;
};

struct HelloReply {
  int proto = kVersion;
  bool ok = false;
  QString error;  // why the link was refused
  int machine = 0;
  bool tft = false; // the clock takes the SSR_ calls
  QString serial;
  bool operator==(const HelloReply&) const = default;
};

struct Call {
  std::int64_t id = 0;
  QString name;
  Values args;
  bool operator==(const Call&) const = default;
};

struct Return {
  std::int64_t id = 0;
  bool ok = false;
  Values out;
  std::optional<std::vector<Values>> rows; // snapshot reads only
  QString error;                           // the call was not understood
  bool operator==(const Return&) const = default;
};

struct Event {
  QString name;
  Values args;
  bool operator==(const Event&) const = default;
};

using Frame = std::variant<Hello, HelloReply, Call, Return, Event>;

// One frame as one line, "\n" included.
QByteArray encode(const Frame& frame);
// The frame of one line (with or without its "\n"); ProtocolError names what
// is wrong with it.
Frame decode(const QByteArray& line);

// The start of a return whose rows are cut after `rows` of them, exactly the
// bytes a link dropped in the middle of that return would have carried.
QByteArray encodeCut(const Return& ret, std::size_t rows);

// Cuts a byte stream into lines. A line longer than the limit is an error
// (the link is then useless: the reader stays failed).
class LineReader {
public:
  explicit LineReader(qsizetype maxLine) : maxLine_(maxLine) {}
  void append(const QByteArray& bytes);
  // The next complete line without its "\n"; nothing when none is complete.
  // Throws ProtocolError once a line has outgrown the limit.
  std::optional<QByteArray> next();
  bool hasPartial() const { return !buffer_.isEmpty(); }

private:
  QByteArray buffer_;
  qsizetype scanned_ = 0;
  qsizetype maxLine_;
  bool failed_ = false;
};

// A hello the peer can serve: the version must be ours.
bool versionAccepted(const Hello& hello);

enum class Kind { Bool, Int, Text };

struct CallShape {
  const char* name;
  std::vector<Kind> args;
  std::vector<Kind> out;
  bool rows = false; // returns "rows"
};

struct EventShape {
  const char* name;
  std::vector<Kind> args;
  unsigned bit; // REGEVENT mask bit
};

const std::vector<CallShape>& calls();
const std::vector<EventShape>& events();
const CallShape* callShape(const QString& name);
const EventShape* eventShape(const QString& name);
// True when the values have the kinds, in number and order.
bool matches(const std::vector<Kind>& kinds, const Values& values);

inline constexpr unsigned kAllEvents = 65535;

// The local socket of the "USB" link of a machine in a folder.
QString usbSocketPath(const QString& folder, int machine);

// Convenience accessors; they throw ProtocolError on a wrong kind.
bool asBool(const Value& v);
std::int64_t asInt(const Value& v);
QString asText(const Value& v);

} // namespace clockproto
