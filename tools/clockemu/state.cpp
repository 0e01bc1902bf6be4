/*
 * Turns the remembered state of an emulated clock into JSON and back, and lays out its attendance
 * log as the text a clock puts on a USB memory. Loading runs from loadState through fromJson,
 * where small typed readers fetch one value each, fill in a default when the key is absent and
 * throw StateError when the type is wrong. The first fault ends the load, so a caller gets a
 * complete State or an exception. Saving runs from saveState through toJson. Users are read before
 * templates, because each template must name a user already loaded.
 */
#include "state.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace clockemu {

namespace {

// Being noreturn, it may end a function that returns a value, as in fromJsonValue and the catch in
// loadState.
[[noreturn]] void fail(const QString& what) { throw StateError(what.toStdString()); }

// JSON numbers are doubles, so an integer argument comes back exact only up to 2^53 in size.
QJsonValue toJsonValue(const clockproto::Value& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return std::get<QString>(v);
}

// The JSON type alone picks the alternative: true becomes a bool, 1 an integer and "1" a text.
// Null, lists and objects are refused.
clockproto::Value fromJsonValue(const QJsonValue& j) {
  if (j.isBool()) return j.toBool();
  if (j.isString()) return j.toString();
  if (j.isDouble()) return static_cast<std::int64_t>(j.toDouble());
  fail(QStringLiteral("a call argument is not a logical, number or text"));
}

// Only an absent key gives the default; a key that is present but null is not undefined and is
// refused as no text.
QString text(const QJsonObject& o, const char* key, const QString& def = {}) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return def;
  if (!v.isString()) fail(QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
  return v.toString();
}

// The cast to an integer and back exposes a fraction: 2.5 becomes 2, then 2.0, which differs and
// is refused, while 3.0 passes.
std::int64_t integer(const QJsonValue& v, const QString& what, std::int64_t def) {
  if (v.isUndefined()) return def;
  if (!v.isDouble() || v.toDouble() != static_cast<double>(static_cast<std::int64_t>(v.toDouble())))
    fail(what + QStringLiteral(" must be a whole number"));
  return static_cast<std::int64_t>(v.toDouble());
}

// The bounds lie inside a 32-bit int, so the narrowing cast cannot change the value. The default
// passes through the same check.
int smallInt(const QJsonValue& v, const QString& what, int def) {
  const std::int64_t n = integer(v, what, def);
  if (n < -1'000'000'000 || n > 1'000'000'000) fail(what + QStringLiteral(" out of range"));
  return static_cast<int>(n);
}

// Numbers do not count as logicals: 0 or 1 in the file is an error, not false or true.
bool logical(const QJsonObject& o, const char* key, bool def) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return def;
  if (!v.isBool()) fail(QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
  return v.toBool();
}

// An absent key reads as an empty list, so the loops in fromJson need no test of their own for it.
QJsonArray array(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return {};
  if (!v.isArray()) fail(QStringLiteral("\"%1\" must be a list").arg(QLatin1String(key)));
  return v.toArray();
}

// Takes a value rather than a key so that it also serves list elements. There is no default: an
// undefined value fails like any other non-object.
QJsonObject object(const QJsonValue& v, const QString& what) {
  if (!v.isObject()) fail(what + QStringLiteral(" must be an object"));
  return v.toObject();
}

} // namespace

// Checks the shape only, so "2011-99-99 99:99:99" passes. The length test comes first and keeps
// the fixed indexes in range.
bool isLogTime(const QString& t) {
  if (t.size() != 19) return false;
  for (qsizetype i = 0; i < 19; ++i) {
    const QChar c = t[i];
    // isDigit also accepts digits of other scripts; the limit of 128 leaves just 0 to 9.
    const bool ok = (i == 4 || i == 7) ? c == u'-' : i == 10 ? c == u' ' : (i == 13 || i == 16) ? c == u':' : c.isDigit() && c.unicode() < 128;
    if (!ok) return false;
  }
  return true;
}

// Writes every key, even those holding defaults, so a saved file does not change meaning if a
// default in fromJson does.
QByteArray toJson(const State& s) {
  QJsonObject root;
  root.insert(QStringLiteral("format"), QStringLiteral("clockemu-state"));
  root.insert(QStringLiteral("version"), 1);
  root.insert(QStringLiteral("identity"),
              QJsonObject{{QStringLiteral("serial"), s.identity.serial},
                          {QStringLiteral("machine"), s.identity.machine},
                          {QStringLiteral("tft"), s.identity.tft}});
  root.insert(QStringLiteral("time_offset"), static_cast<double>(s.timeOffset));
  QJsonArray users;
  for (const auto& u : s.users)
    users.append(QJsonObject{{QStringLiteral("id"), u.id},
                             {QStringLiteral("name"), u.name},
                             {QStringLiteral("password"), u.password},
                             {QStringLiteral("privilege"), u.privilege},
                             {QStringLiteral("enabled"), u.enabled},
                             {QStringLiteral("card"), static_cast<double>(u.card)}});
  root.insert(QStringLiteral("users"), users);
  QJsonArray templates;
  // The nested map is flattened to one object per user and finger, in map order: by id as text, so
  // "10" comes before "9".
  for (const auto& [user, fingers] : s.templates)
    for (const auto& [finger, t] : fingers)
      templates.append(QJsonObject{{QStringLiteral("user"), user},
                                   {QStringLiteral("finger"), finger},
                                   {QStringLiteral("template"), t}});
  root.insert(QStringLiteral("templates"), templates);
  QJsonArray log;
  // Records are bare lists whose positions carry the meaning; fromJson reads the same five
  // positions, so both must change together.
  for (const auto& r : s.log) log.append(QJsonArray{r.id, r.verify, r.state, r.time, r.workcode});
  root.insert(QStringLiteral("log"), log);
  QJsonArray voice;
  for (const auto& v : s.voice)
    voice.append(QJsonObject{{QStringLiteral("index"), v.index}, {QStringLiteral("time"), v.time}});
  root.insert(QStringLiteral("voice"), voice);
  QJsonArray calls;
  for (const auto& c : s.calls) {
    QJsonArray args;
    for (const auto& a : c.args) args.append(toJsonValue(a));
    calls.append(QJsonObject{{QStringLiteral("time"), c.time},
                             {QStringLiteral("session"), c.session},
                             {QStringLiteral("name"), c.name},
                             {QStringLiteral("args"), args},
                             {QStringLiteral("ok"), c.ok}});
  }
  root.insert(QStringLiteral("calls"), calls);
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Fills a local State and returns it only at the end, so no half-read state gets out. Keys it does
// not know are ignored.
State fromJson(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) fail(QStringLiteral("not JSON: ") + error.errorString());
  if (!doc.isObject()) fail(QStringLiteral("the state is not a JSON object"));
  const QJsonObject root = doc.object();
  // The default equals the expected text, so a file without "format" is accepted; the version
  // check works the same way.
  const QString format = text(root, "format", QStringLiteral("clockemu-state"));
  if (format != QLatin1String("clockemu-state")) fail(QStringLiteral("not a clock emulator state: ") + format);
  if (smallInt(root.value(QLatin1String("version")), QStringLiteral("version"), 1) != 1)
    fail(QStringLiteral("unknown state version"));

  State s;
  // The test is needed because object() refuses an absent value, while a file without an identity
  // should keep the defaults.
  if (root.contains(QLatin1String("identity"))) {
    const QJsonObject id = object(root.value(QLatin1String("identity")), QStringLiteral("identity"));
    s.identity.serial = text(id, "serial", s.identity.serial);
    s.identity.machine = smallInt(id.value(QLatin1String("machine")), QStringLiteral("machine"), 1);
    s.identity.tft = logical(id, "tft", true);
    if (s.identity.machine < 1 || s.identity.machine > 255) fail(QStringLiteral("machine must be 1 to 255"));
  }
  s.timeOffset = integer(root.value(QLatin1String("time_offset")), QStringLiteral("time_offset"), 0);
  for (const auto& v : array(root, "users")) {
    const QJsonObject o = object(v, QStringLiteral("a user"));
    User u;
    u.id = text(o, "id");
    if (u.id.isEmpty()) fail(QStringLiteral("a user without id"));
    u.name = text(o, "name");
    u.password = text(o, "password");
    u.privilege = smallInt(o.value(QLatin1String("privilege")), QStringLiteral("privilege"), 0);
    u.enabled = logical(o, "enabled", true);
    u.card = integer(o.value(QLatin1String("card")), QStringLiteral("card"), 0);
    // Ids are compared as text, so "7" and "07" are two users. Each new user is checked against
    // all earlier ones, which makes the cost grow with the square of the list.
    for (const auto& other : s.users)
      if (other.id == u.id) fail(QStringLiteral("user %1 twice").arg(u.id));
    s.users.push_back(u);
  }
  for (const auto& v : array(root, "templates")) {
    const QJsonObject o = object(v, QStringLiteral("a template"));
    const QString user = text(o, "user");
    // The default of -1 makes a missing finger fail the range check below instead of passing as
    // finger 0.
    const int finger = smallInt(o.value(QLatin1String("finger")), QStringLiteral("finger"), -1);
    const QString t = text(o, "template");
    if (finger < 0 || finger > 9) fail(QStringLiteral("finger must be 0 to 9"));
    if (t.isEmpty()) fail(QStringLiteral("an empty template"));
    bool known = false;
    // A template without a user has an empty id, which no loaded user can have, so it is refused
    // here too.
    for (const auto& u : s.users) known = known || u.id == user;
    if (!known) fail(QStringLiteral("template of unknown user %1").arg(user));
    // A second template for the same user and finger replaces the first without an error.
    s.templates[user][finger] = t;
  }
  for (const auto& v : array(root, "log")) {
    if (!v.isArray()) fail(QStringLiteral("a log record must be a list"));
    const QJsonArray a = v.toArray();
    // The size is tested before the elements are indexed. The three numbers are left to smallInt,
    // which refuses null or text in their place.
    if (a.size() != 5 || !a[0].isString() || !a[3].isString())
      fail(QStringLiteral("a log record is [id, verify, state, time, workcode]"));
    LogRecord r;
    r.id = a[0].toString();
    r.verify = smallInt(a[1], QStringLiteral("verify"), 0);
    r.state = smallInt(a[2], QStringLiteral("state"), 0);
    r.time = a[3].toString();
    r.workcode = smallInt(a[4], QStringLiteral("workcode"), 0);
    if (r.id.isEmpty() || !isLogTime(r.time))
      fail(QStringLiteral("log record with a bad id or time: %1 %2").arg(r.id, r.time));
    s.log.push_back(r);
  }
  for (const auto& v : array(root, "voice")) {
    const QJsonObject o = object(v, QStringLiteral("a voice play"));
    s.voice.push_back({smallInt(o.value(QLatin1String("index")), QStringLiteral("index"), 0), text(o, "time")});
  }
  for (const auto& v : array(root, "calls")) {
    const QJsonObject o = object(v, QStringLiteral("a call"));
    CallRecord c;
    c.time = text(o, "time");
    c.session = smallInt(o.value(QLatin1String("session")), QStringLiteral("session"), 0);
    c.name = text(o, "name");
    for (const auto& a : array(o, "args")) c.args.push_back(fromJsonValue(a));
    // A call without a result is read as failed.
    c.ok = logical(o, "ok", false);
    s.calls.push_back(c);
  }
  return s;
}

State loadState(const QString& file) {
  QFile f(file);
  // A missing file is not an error, so a clock can start without one; a file that exists but
  // cannot be opened or parsed is.
  if (!f.exists()) return {};
  if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1: %2").arg(file, f.errorString()));
  try {
    return fromJson(f.readAll());
  } catch (const StateError& e) {
    // Thrown again with the path in front, since fromJson sees only bytes and cannot name the
    // file.
    fail(file + QStringLiteral(": ") + QString::fromStdString(e.what()));
  }
}

// QSaveFile collects the data in a temporary file that replaces the target on commit.
void saveState(const QString& file, const State& state) {
  QSaveFile f(file);
  if (!f.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot write %1: %2").arg(file, f.errorString()));
  const QByteArray json = toJson(state);
  // After a short write commit is not reached, and the destructor then discards the temporary
  // file, leaving the old state in place.
  if (f.write(json) != json.size() || !f.commit())
    fail(QStringLiteral("cannot write %1: %2").arg(file, f.errorString()));
}

QByteArray usbLogFile(const State& state) {
  QByteArray out;
  const QByteArray machine = QByteArray::number(state.identity.machine);
  for (const auto& r : state.log) {
    // The width counts UTF-8 bytes. "12" gets seven blanks in front; an id longer than nine bytes
    // is not cut and widens its line.
    out += r.id.toUtf8().rightJustified(9, ' ');
    out += '\t';
    out += r.time.toUtf8();
    // State comes before verify here, the reverse of the JSON record. For ["12", 1, 0, ..., 0] on
    // machine 1 the last four columns are 1, 0, 1, 0.
    out += '\t' + machine + '\t' + QByteArray::number(r.state) + '\t' + QByteArray::number(r.verify) + '\t' +
           QByteArray::number(r.workcode) + "\r\n";
  }
  return out;
}

} // namespace clockemu
