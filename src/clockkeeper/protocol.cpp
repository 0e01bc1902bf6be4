/*
 * Turns protocol frames into single JSON lines and back, and holds the tables that give the
 * argument and result kinds of calls and events. On the receiving side, bytes go into a
 * LineReader, its complete lines go to decode, and the resulting names and values can then be
 * tested with the shape lookups and matches. Decoding checks only the structure of a frame:
 * whether the version is accepted, the name is known or the arguments fit is left to those
 * separate functions. Malformed input and integers out of range are reported by throwing
 * ProtocolError.
 */
#include "clockkeeper/protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace clockproto {

namespace {

// Frames are written by hand rather than through QJsonDocument: the keys keep
// a fixed order (the rows of a snapshot last, so that a cut return is a true
// prefix of the whole one) and a big snapshot is written without building a
// document first.
void putText(QByteArray& out, const QString& text) {
  out += '"';
  const QByteArray utf8 = text.toUtf8();
  for (const char c : utf8) {
    // Plain char may be signed, in which case the bytes of a multi-byte UTF-8 character would be
    // negative and pass the test for control characters. As unsigned values they are 0x80 or more
    // and are copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (u < 0x20 || u == 0x7F) {
        static const char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[u >> 4];
        out += hex[u & 0xF];
      } else {
        out += c;
      }
    }
  }
  out += '"';
}

void putValue(QByteArray& out, const Value& v) {
  if (const auto* b = std::get_if<bool>(&v)) {
    out += *b ? "true" : "false";
  } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
    // Beyond this magnitude a reader that holds numbers as doubles could get a different integer,
    // so the value is refused instead of being sent altered. Both limits themselves are allowed.
    if (*i > kMaxInteger || *i < -kMaxInteger)
      throw ProtocolError("integer out of range: " + std::to_string(*i));
    out += QByteArray::number(static_cast<qlonglong>(*i));
  } else {
    putText(out, std::get<QString>(v));
  }
}

void putValues(QByteArray& out, const Values& values) {
  out += '[';
  bool first = true;
  for (const auto& v : values) {
    if (!first) out += ',';
    first = false;
    putValue(out, v);
  }
  out += ']';
}

QByteArray linkName(Link link) { return link == Link::Usb ? "usb" : "net"; }

// The part of a return before its rows, and its rows one by one.
QByteArray returnHead(const Return& r) {
  // The object is left open on purpose: encode adds any rows and the closing brace, while
  // encodeCut stops partway. Anything added to a return must be written here, ahead of the rows,
  // for the cut form to stay a prefix.
  QByteArray out = "{\"op\":\"ret\",\"id\":";
  out += QByteArray::number(static_cast<qlonglong>(r.id));
  out += ",\"ok\":";
  out += r.ok ? "true" : "false";
  out += ",\"out\":";
  putValues(out, r.out);
  // The key is left out when there is no error text, because its presence is what separates a call
  // that was not understood from one that simply answered false.
  if (!r.error.isEmpty()) {
    out += ",\"error\":";
    putText(out, r.error);
  }
  return out;
}

// Being noreturn lets functions such as valueOf and decode end in a call to it without a return
// value.
[[noreturn]] void fail(const QString& what) { throw ProtocolError(what.toStdString()); }

Value valueOf(const QJsonValue& j) {
  switch (j.type()) {
  case QJsonValue::Bool: return j.toBool();
  case QJsonValue::String: return j.toString();
  case QJsonValue::Double: {
    const double d = j.toDouble();
    // JSON has a single number type, so whole numbers are told apart here: 5.0 is taken as 5,
    // while 3.5 is refused. The range test also makes the cast below well defined.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > static_cast<double>(kMaxInteger))
      fail(QStringLiteral("not an integer: %1").arg(d));
    return static_cast<std::int64_t>(d);
  }
  default: fail(QStringLiteral("not a logical, integer or text value"));
  }
}

Values valuesOf(const QJsonObject& o, const char* key) {
  const QJsonValue j = o.value(QLatin1String(key));
  // A missing key gives an undefined value and fails here too, so a frame without arguments or
  // results must still carry an empty list.
  if (!j.isArray()) fail(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
  Values out;
  const QJsonArray a = j.toArray();
  out.reserve(static_cast<std::size_t>(a.size()));
  for (const auto& e : a) out.push_back(valueOf(e));
  return out;
}

std::int64_t intOf(const QJsonObject& o, const char* key) {
  const QJsonValue j = o.value(QLatin1String(key));
  // Testing the type first gives an error that names the key, and it ensures that valueOf returns
  // an integer, so the std::get can't throw.
  if (!j.isDouble()) fail(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
  return std::get<std::int64_t>(valueOf(j));
}

int smallIntOf(const QJsonObject& o, const char* key) {
  const std::int64_t v = intOf(o, key);
  // The limits make the narrowing to int lossless. Protocol versions and machine numbers pass
  // through here, so a negative one never leaves decode.
  if (v < 0 || v > 1'000'000) fail(QStringLiteral("\"%1\" out of range").arg(QLatin1String(key)));
  return static_cast<int>(v);
}

bool boolOf(const QJsonObject& o, const char* key) {
  const QJsonValue j = o.value(QLatin1String(key));
  if (!j.isBool()) fail(QStringLiteral("\"%1\" is not a logical").arg(QLatin1String(key)));
  return j.toBool();
}

QString textOf(const QJsonObject& o, const char* key, bool required) {
  const QJsonValue j = o.value(QLatin1String(key));
  // Optional means that the key may be absent, not that it may have another type: a JSON null is
  // not undefined and fails below even when the text isn't required.
  if (j.isUndefined() && !required) return {};
  if (!j.isString()) fail(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
  return j.toString();
}

} // namespace

QByteArray encode(const Frame& frame) {
  QByteArray out;
  if (const auto* h = std::get_if<Hello>(&frame)) {
    out = "{\"op\":\"hello\",\"proto\":" + QByteArray::number(h->proto) + ",\"link\":\"" + linkName(h->link) + '"';
    // The machine number is written for USB only. One set on a network hello is dropped, and
    // decode leaves the field at 0.
    if (h->link == Link::Usb) out += ",\"machine\":" + QByteArray::number(h->machine);
    out += '}';
  } else if (const auto* r = std::get_if<HelloReply>(&frame)) {
    out = "{\"op\":\"hello\",\"proto\":" + QByteArray::number(r->proto) + ",\"ok\":" + (r->ok ? "true" : "false");
    if (r->ok) {
      out += ",\"machine\":" + QByteArray::number(r->machine) + ",\"tft\":" + (r->tft ? "true" : "false") +
             ",\"serial\":";
      putText(out, r->serial);
    } else {
      out += ",\"error\":";
      putText(out, r->error);
    }
    out += '}';
  } else if (const auto* c = std::get_if<Call>(&frame)) {
    out = "{\"op\":\"call\",\"id\":" + QByteArray::number(static_cast<qlonglong>(c->id)) + ",\"name\":";
    putText(out, c->name);
    out += ",\"args\":";
    putValues(out, c->args);
    out += '}';
  } else if (const auto* ret = std::get_if<Return>(&frame)) {
    out = returnHead(*ret);
    // This tests whether rows exist, not whether there are some: an empty snapshot is written as
    // "rows":[], which decode tells apart from a return without rows.
    if (ret->rows) {
      out += ",\"rows\":[";
      bool first = true;
      for (const auto& row : *ret->rows) {
        if (!first) out += ',';
        first = false;
        putValues(out, row);
      }
      out += ']';
    }
    out += '}';
  } else {
    const auto& e = std::get<Event>(frame);
    out = "{\"op\":\"evt\",\"name\":";
    putText(out, e.name);
    out += ",\"args\":";
    putValues(out, e.args);
    out += '}';
  }
  out += '\n';
  return out;
}

QByteArray encodeCut(const Return& ret, std::size_t rows) {
  QByteArray out = returnHead(ret) + ",\"rows\":[";
  if (!ret.rows) return out;
  // A count above the number of rows is lowered to it. With 2 of 5 rows the text ends right after
  // the second row's bracket, without a comma; with 0 it ends at the opening bracket of the list.
  // No closing bracket, brace or newline follows in either case.
  const std::size_t n = std::min(rows, ret.rows->size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    putValues(out, (*ret.rows)[i]);
  }
  return out;
}

Frame decode(const QByteArray& line) {
  QByteArray text = line;
  if (text.endsWith('\n')) text.chop(1);
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) fail(QStringLiteral("not JSON: ") + error.errorString());
  if (!doc.isObject()) fail(QStringLiteral("a frame is a JSON object"));
  const QJsonObject o = doc.object();
  const QString op = textOf(o, "op", true);
  if (op == QLatin1String("hello")) {
    // The version is read but not judged, so that a peer can decode a hello of another version and
    // answer it with a refusal.
    const int proto = smallIntOf(o, "proto");
    // Both directions use the same op, and only the answer has "ok", so that key decides which of
    // the two types is built.
    if (o.contains(QLatin1String("ok"))) {
      HelloReply r;
      r.proto = proto;
      r.ok = boolOf(o, "ok");
      if (r.ok) {
        r.machine = smallIntOf(o, "machine");
        r.tft = boolOf(o, "tft");
        r.serial = textOf(o, "serial", true);
      } else {
        r.error = textOf(o, "error", false);
      }
      return r;
    }
    Hello h;
    h.proto = proto;
    const QString link = textOf(o, "link", true);
    if (link == QLatin1String("usb")) {
      h.link = Link::Usb;
      h.machine = smallIntOf(o, "machine");
    } else if (link == QLatin1String("net")) {
      h.link = Link::Net;
    } else {
      fail(QStringLiteral("unknown link: ") + link);
    }
    return h;
  }
  if (op == QLatin1String("call")) {
    Call c;
    c.id = intOf(o, "id");
    c.name = textOf(o, "name", true);
    // An empty name is malformed, but an unknown one passes: looking it up is left to callShape,
    // so the receiver still has the id to answer with.
    if (c.name.isEmpty()) fail(QStringLiteral("a call without a name"));
    c.args = valuesOf(o, "args");
    return c;
  }
  if (op == QLatin1String("ret")) {
    Return r;
    r.id = intOf(o, "id");
    r.ok = boolOf(o, "ok");
    r.out = valuesOf(o, "out");
    r.error = textOf(o, "error", false);
    // Without the key the optional stays empty. With it, each cell goes through valueOf, so a
    // single bad cell rejects the whole frame.
    if (o.contains(QLatin1String("rows"))) {
      const QJsonValue rows = o.value(QLatin1String("rows"));
      if (!rows.isArray()) fail(QStringLiteral("\"rows\" is not a list"));
      std::vector<Values> all;
      const QJsonArray a = rows.toArray();
      all.reserve(static_cast<std::size_t>(a.size()));
      for (const auto& row : a) {
        if (!row.isArray()) fail(QStringLiteral("a row is not a list"));
        Values values;
        const QJsonArray cells = row.toArray();
        values.reserve(static_cast<std::size_t>(cells.size()));
        for (const auto& cell : cells) values.push_back(valueOf(cell));
        all.push_back(std::move(values));
      }
      r.rows = std::move(all);
    }
    return r;
  }
  if (op == QLatin1String("evt")) {
    Event e;
    e.name = textOf(o, "name", true);
    e.args = valuesOf(o, "args");
    return e;
  }
  fail(QStringLiteral("unknown frame: ") + op);
}

// The length limit is tested in next(), not here. One append may complete several lines, so call
// next() until it returns nothing.
void LineReader::append(const QByteArray& bytes) { buffer_ += bytes; }

std::optional<QByteArray> LineReader::next() {
  if (failed_) throw ProtocolError("frame too long");
  // The search resumes where the last one ended, so a long line arriving in pieces isn't rescanned
  // each time. With "abc" buffered, scanned_ is 3; after "d\n" arrives, the newline is found at 4
  // and "abcd" is returned.
  const qsizetype at = buffer_.indexOf('\n', scanned_);
  if (at < 0) {
    scanned_ = buffer_.size();
    // A buffer of exactly maxLine_ bytes is still fine, as the newline may come next. One byte
    // more can't become a valid line, so the reader fails without waiting for its end.
    if (buffer_.size() > maxLine_) {
      failed_ = true;
      buffer_.clear();
      throw ProtocolError("frame too long");
    }
    return std::nullopt;
  }
  // An oversized line can arrive complete with its newline in one append and so skip the test
  // above; this applies the same limit to it.
  if (at > maxLine_) {
    failed_ = true;
    buffer_.clear();
    throw ProtocolError("frame too long");
  }
  QByteArray line = buffer_.left(at);
  buffer_.remove(0, at + 1);
  // The bytes that move to the front have not been searched yet, so the next scan must start at 0.
  scanned_ = 0;
  return line;
}

bool versionAccepted(const Hello& hello) { return hello.proto == kVersion; }

const std::vector<CallShape>& calls() {
  using K = Kind;
  const K B = K::Bool, I = K::Int, T = K::Text;
  // Each entry lists the argument kinds, then the result kinds; a final true marks the three calls
  // that return rows. GETDEVICETIME, for instance, takes one integer and gives back six. The table
  // is built once and never changes, so pointers from callShape stay valid.
  static const std::vector<CallShape> table = {
      // connection and device
      {"ISTFTMACHINE", {I}, {}},
      {"GETSERIALNUMBER", {I}, {T}},
      {"GETDEVICESTATUS", {I, I}, {I}},
      {"GETDEVICETIME", {I}, {I, I, I, I, I, I}},
      {"SETDEVICETIME", {I, I, I, I, I, I, I}, {}},
      {"CLEARADMINISTRATORS", {I}, {}},
      {"ENABLEDEVICE", {I, B}, {}},
      {"REFRESHDATA", {I}, {}},
      {"STARTIDENTIFY", {}, {}},
      {"CANCELOPERATION", {}, {}},
      {"REGEVENT", {I, I}, {}},
      {"PLAYVOICEBYINDEX", {I}, {}},
      // attendance log
      {"READALLGLOGDATA", {I}, {}, true},
      {"SSR_GETGENERALLOGDATA", {I}, {T, I, I, I, I, I, I, I, I, I}},
      {"GETGENERALLOGDATASTR", {I}, {I, I, I, T}},
      {"CLEARGLOG", {I}, {}},
      // users
      {"READALLUSERID", {I}, {}, true},
      {"READALLTEMPLATE", {I}, {}, true},
      {"SSR_GETALLUSERINFO", {I}, {T, T, T, I, B}},
      {"GETALLUSERINFO", {I}, {I, T, T, I, B}},
      {"GETUSERINFO", {I, I}, {T, T, I, B, I}},
      {"CARDNUMBER", {I}, {I}},
      {"SETSTRCARDNUMBER", {T}, {}},
      {"SSR_SETUSERINFO", {I, T, T, T, I, B}, {}},
      {"SETUSERINFO", {I, I, T, T, I, B}, {}},
      {"SSR_ENABLEUSER", {I, T, B}, {}},
      {"ENABLEUSER", {I, I, I, I, B}, {}},
      // templates and enrolment
      {"SSR_GETUSERTMPSTR", {I, T, I}, {T, I}},
      {"GETUSERTMPSTR", {I, I, I}, {T, I}},
      {"SSR_SETUSERTMPSTR", {I, T, I, T}, {}},
      {"SETUSERTMPSTR", {I, I, I, T}, {}},
      {"SSR_DELUSERTMP", {I, T, I}, {}},
      {"DELUSERTMP", {I, I, I}, {}},
      {"SSR_DELETEENROLLDATA", {I, T, I}, {}},
      {"DELETEENROLLDATA", {I, I, I, I}, {}},
      {"STARTENROLL", {I, I}, {}},
      {"STARTENROLLEX", {T, I}, {}},
  };
  return table;
}

const std::vector<EventShape>& events() {
  using K = Kind;
  const K I = K::Int, T = K::Text;
  // The plain events use bits 0 to 15, which together make 65535, or kAllEvents. The two Ex events
  // reuse bits 0 and 2, so a mask of 5 covers four events: OnAttTransaction, OnEnrollFinger and
  // their Ex twins.
  static const std::vector<EventShape> table = {
      {"OnAttTransaction", {I, I, I, I, I, I, I, I, I, I}, 1u << 0},
      {"OnKeyPress", {I}, 1u << 1},
      {"OnEnrollFinger", {I, I, I, I}, 1u << 2},
      {"OnNewUser", {I}, 1u << 3},
      {"OnEMData", {I, I, T}, 1u << 4},
      {"OnConnected", {}, 1u << 5},
      {"OnDisConnected", {}, 1u << 6},
      {"OnFinger", {}, 1u << 7},
      {"OnVerify", {I}, 1u << 8},
      {"OnFingerFeature", {I}, 1u << 9},
      {"OnHIDNum", {I}, 1u << 10},
      {"OnDoor", {I}, 1u << 11},
      {"OnAlarm", {I, I, I}, 1u << 12},
      {"OnWriteCard", {I, I, I}, 1u << 13},
      {"OnEmptyCard", {I}, 1u << 14},
      {"OnDeleteTemplate", {I, I}, 1u << 15},
      {"OnAttTransactionEx", {T, I, I, I, I, I, I, I, I, I, I}, 1u << 0},
      {"OnEnrollFingerEx", {T, I, I, I}, 1u << 2},
  };
  return table;
}

const CallShape* callShape(const QString& name) {
  // Names are compared exactly, including case. An unknown one gives null, which the caller must
  // test for before using the shape.
  for (const auto& c : calls())
    if (name == QLatin1String(c.name)) return &c;
  return nullptr;
}

const EventShape* eventShape(const QString& name) {
  for (const auto& e : events())
    if (name == QLatin1String(e.name)) return &e;
  return nullptr;
}

bool matches(const std::vector<Kind>& kinds, const Values& values) {
  // Equal sizes are required first, which also keeps values[i] in range below.
  if (kinds.size() != values.size()) return false;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // Kinds are never converted. SSR_ENABLEUSER takes an integer, a text and a logical, so
    // [1,"7",true] matches but [1,"7",1] does not.
    const bool ok = (kinds[i] == Kind::Bool && std::holds_alternative<bool>(values[i])) ||
                    (kinds[i] == Kind::Int && std::holds_alternative<std::int64_t>(values[i])) ||
                    (kinds[i] == Kind::Text && std::holds_alternative<QString>(values[i]));
    if (!ok) return false;
  }
  return true;
}

QString usbSocketPath(const QString& folder, int machine) {
  // Only builds the text, without touching the file system: "/tmp/x" and 3 give
  // "/tmp/x/usb3.sock".
  return folder + QStringLiteral("/usb") + QString::number(machine) + QStringLiteral(".sock");
}

bool asBool(const Value& v) {
  // This and the two accessors below don't convert either: an integer 1 throws here instead of
  // counting as true.
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  throw ProtocolError("not a logical");
}

std::int64_t asInt(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  throw ProtocolError("not an integer");
}

QString asText(const Value& v) {
  if (const auto* t = std::get_if<QString>(&v)) return *t;
  throw ProtocolError("not a text");
}

} // namespace clockproto
