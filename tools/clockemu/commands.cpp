/*
 * Turns text commands into calls on the emulator. splitWords() cuts a line into words, and
 * runCommand() picks the branch for the first word, checks the count and form of the rest, calls
 * the Emulator and returns a JSON value: null for commands that only act, data for those that ask.
 * Bad input is reported by throwing std::invalid_argument, from usage() or from the parsing
 * helpers. Records and users are filled in locally before they are handed over, so a wrong option
 * leaves the emulator as it was.
 */
#include "commands.h"

#include "emulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace clockemu {

namespace {

// Being noreturn lets callers use it as the last statement of a branch or of a function that
// returns a value.
[[noreturn]] void usage(const char* text) { throw std::invalid_argument(std::string("usage: ") + text); }

// The whole word must be a decimal number. An empty word, trailing letters or a value beyond 64
// bits leave `ok` false. `what` names the argument in the message.
std::int64_t number(const QString& word, const char* what) {
  bool ok = false;
  const qlonglong n = word.toLongLong(&ok);
  if (!ok) throw std::invalid_argument(std::string(what) + " must be a number: " + word.toStdString());
  return n;
}

// The limit of a thousand million either way lies inside a 32-bit int, so the cast loses nothing.
int smallNumber(const QString& word, const char* what) {
  const std::int64_t n = number(word, what);
  if (n < -1'000'000'000 || n > 1'000'000'000) throw std::invalid_argument(std::string(what) + " out of range");
  return static_cast<int>(n);
}

// Words from `from` on: a time given as two words is joined back.
QStringList options(const QStringList& words, qsizetype from) {
  QStringList out;
  for (qsizetype i = from; i < words.size(); ++i) {
    QString w = words[i];
    // 15 characters are "time=" and a ten-character date, so the clock time must be the next word:
    // "time=2024-05-01" and "08:30:00" become one option. A time quoted as a whole is longer and
    // is left alone.
    if (w.startsWith(QLatin1String("time=")) && w.size() == 15 && i + 1 < words.size()) w += u' ' + words[++i];
    out << w;
  }
  return out;
}

// Takes one word, or two when the first is just a ten-character date, and moves `i` past them so
// that the caller can go on from there. Past the end it gives an empty string rather than failing.
QString takeTime(const QStringList& words, qsizetype& i) {
  QString t = words.value(i++);
  if (t.size() == 10 && i < words.size()) t += u' ' + words[i++];
  return t;
}

void applyLogOptions(LogRecord& r, const QStringList& opts) {
  for (const auto& o : opts) {
    const qsizetype eq = o.indexOf(u'=');
    // Split at the first equals sign, so a value may contain more of them. Without one, left(-1)
    // and mid(0) both give the whole word, and the check below refuses it.
    const QString key = o.left(eq), value = o.mid(eq + 1);
    if (eq < 0) throw std::invalid_argument("not key=value: " + o.toStdString());
    if (key == QLatin1String("verify")) r.verify = smallNumber(value, "verify");
    else if (key == QLatin1String("state")) r.state = smallNumber(value, "state");
    else if (key == QLatin1String("workcode")) r.workcode = smallNumber(value, "workcode");
    else if (key == QLatin1String("time")) r.time = value;
    else throw std::invalid_argument("unknown option: " + key.toStdString());
  }
}

// Goes through the same JSON as "dump", so a single part looks just as it does there. A key that
// is not present gives an undefined value.
QJsonValue fromState(const State& state, const char* key) {
  return QJsonDocument::fromJson(toJson(state)).object().value(QLatin1String(key));
}

bool onOff(const QString& w, const char* text) {
  if (w == QLatin1String("on")) return true;
  if (w == QLatin1String("off")) return false;
  usage(text);
}

} // namespace

// Splits at white space outside double quotes. The quotes are removed and may open in the middle
// of a word: name="uno dos" gives the one word name=uno dos. There is no escape for a quote
// itself.
QStringList splitWords(const QString& line) {
  QStringList out;
  QString word;
  // `any` records that a word has begun, even an empty one, so that "" yields an empty word while
  // a run of spaces yields none.
  bool quoted = false, any = false;
  for (const QChar c : line) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && c.isSpace()) {
      if (any) out << word;
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (quoted) throw std::invalid_argument("unbalanced quotes");
  if (any) out << word;
  return out;
}

// Command names are matched exactly, case included. Branches with subcommands end in usage(), so a
// known command with wrong arguments never reaches the unknown-command error at the end.
QJsonValue runCommand(Emulator& emu, const QStringList& words) {
  if (words.isEmpty()) usage("COMMAND [ARG...]");
  const QString cmd = words[0];
  // Gives an empty string past the last word, so a branch can compare arg(1) before it has checked
  // the count.
  const auto arg = [&](qsizetype i) { return words.value(i); };

  if (cmd == QLatin1String("punch")) {
    if (words.size() < 2) usage("punch ID [verify=N] [state=N] [workcode=N] [time=T]");
    LogRecord r;
    r.id = arg(1);
    applyLogOptions(r, options(words, 2));
    emu.punch(r);
    return {};
  }
  if (cmd == QLatin1String("card")) {
    if (words.size() != 2) usage("card NUMBER");
    // Card numbers keep the full 64 bits; smallNumber() would refuse those above a thousand
    // million.
    emu.cardRead(number(arg(1), "card"));
    return {};
  }
  if (cmd == QLatin1String("finger")) {
    const int times = words.size() > 1 ? smallNumber(arg(1), "count") : 1;
    if (times < 1) usage("finger [COUNT]");
    emu.fingerPlaced(times);
    return {};
  }
  if (cmd == QLatin1String("enroll-result")) {
    const char* text = "enroll-result ok|fail|short [LENGTH]";
    const QString w = arg(1);
    EnrollResult result = EnrollResult::Ok;
    if (w == QLatin1String("ok"))
      result = EnrollResult::Ok;
    else if (w == QLatin1String("fail"))
      result = EnrollResult::Fail;
    else if (w == QLatin1String("short"))
      result = EnrollResult::Short;
    else
      usage(text);
    // A failed enrolment makes no template, so it has no length to give.
    if (words.size() > 3 || (words.size() == 3 && result == EnrollResult::Fail)) usage(text);
    // 0 tells the emulator that no length was given; a length of 0 typed by the user is refused on
    // the next line.
    const int length = words.size() == 3 ? smallNumber(arg(2), "length") : 0;
    if (words.size() == 3 && length < 1) usage(text);
    emu.setEnrollResult(result, length);
    return {};
  }
  if (cmd == QLatin1String("enroll-auto")) {
    if (words.size() != 2) usage("enroll-auto MS|off");
    // "off" is passed on as a delay of 0, so typing 0 does the same.
    emu.setEnrollAuto(arg(1) == QLatin1String("off") ? 0 : smallNumber(arg(1), "delay"));
    return {};
  }
  if (cmd == QLatin1String("raise")) {
    if (words.size() < 2) usage("raise EVENT [ARG...]");
    clockproto::Values args;
    // A word that reads as a whole number goes as a 64-bit integer, anything else as text. Quotes
    // are already gone by now, so "007" in quotes still becomes the number 7.
    for (qsizetype i = 2; i < words.size(); ++i) {
      bool ok = false;
      const qlonglong n = words[i].toLongLong(&ok);
      if (ok) args.emplace_back(std::int64_t{n});
      else args.emplace_back(words[i]);
    }
    emu.raise(arg(1), args);
    return {};
  }
  if (cmd == QLatin1String("time")) {
    if (words.size() == 1) return emu.time().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (arg(1) == QLatin1String("set")) {
      qsizetype i = 2;
      // Accepts the time as two words or as one quoted word. If it is missing, the empty string
      // does not parse and leads to the usage message.
      const QString t = takeTime(words, i);
      const QDateTime when = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      if (!when.isValid()) usage("time set yyyy-mm-dd hh:mm:ss");
      emu.setTime(when);
      return {};
    }
    if (arg(1) == QLatin1String("offset") && words.size() == 3) {
      emu.setOffset(number(arg(2), "offset"));
      return {};
    }
    usage("time | time set T | time offset SECONDS");
  }
  if (cmd == QLatin1String("user")) {
    if (arg(1) == QLatin1String("add") && words.size() >= 3) {
      // Starts from the defaults of User, so options left out keep those. Of a repeated option the
      // last one counts.
      User u;
      u.id = arg(2);
      for (qsizetype i = 3; i < words.size(); ++i) {
        const qsizetype eq = words[i].indexOf(u'=');
        if (eq < 0) throw std::invalid_argument("not key=value: " + words[i].toStdString());
        const QString key = words[i].left(eq), value = words[i].mid(eq + 1);
        if (key == QLatin1String("name")) u.name = value;
        else if (key == QLatin1String("password")) u.password = value;
        else if (key == QLatin1String("privilege")) u.privilege = smallNumber(value, "privilege");
        else if (key == QLatin1String("enabled")) u.enabled = number(value, "enabled") != 0;
        else if (key == QLatin1String("card")) u.card = number(value, "card");
        else throw std::invalid_argument("unknown option: " + key.toStdString());
      }
      emu.addUser(u);
      return {};
    }
    // The emulator's answer becomes the command's result, unlike "add", which returns null.
    if (arg(1) == QLatin1String("del") && words.size() == 3) return emu.deleteUser(arg(2));
    usage("user add ID [name=] [password=] [privilege=N] [enabled=0|1] [card=N] | user del ID");
  }
  if (cmd == QLatin1String("template")) {
    // The count is exact, so a template text with spaces in it has to be quoted.
    if (arg(1) == QLatin1String("add") && words.size() == 5) {
      emu.setTemplate(arg(2), smallNumber(arg(3), "finger"), arg(4));
      return {};
    }
    if (arg(1) == QLatin1String("del") && words.size() == 4)
      return emu.deleteTemplate(arg(2), smallNumber(arg(3), "finger"));
    usage("template add ID FINGER TEXT | template del ID FINGER");
  }
  if (cmd == QLatin1String("log")) {
    if (arg(1) == QLatin1String("add") && words.size() >= 4) {
      LogRecord r;
      r.id = arg(2);
      qsizetype i = 3;
      r.time = takeTime(words, i);
      // `i` now stands after the time. In "log add 7 2024-05-01 08:30:00 verify=1" the time takes
      // words 3 and 4, and the options start at 5.
      applyLogOptions(r, options(words, i));
      emu.addLog(r);
      return {};
    }
    if (arg(1) == QLatin1String("del") && words.size() == 3) {
      const std::int64_t index = number(arg(2), "index");
      // A negative index answers false before the cast, which would turn -1 into a huge unsigned
      // number.
      return index >= 0 && emu.deleteLog(static_cast<std::size_t>(index));
    }
    if (arg(1) == QLatin1String("clear") && words.size() == 2) {
      emu.clearLog();
      return {};
    }
    usage("log add ID T [verify=N] [state=N] [workcode=N] | log del INDEX | log clear");
  }
  if (cmd == QLatin1String("dump")) return QJsonDocument::fromJson(toJson(emu.state())).object();
  if (cmd == QLatin1String("calls")) {
    if (arg(1) == QLatin1String("clear")) {
      emu.clearCalls();
      return {};
    }
    return fromState(emu.state(), "calls");
  }
  if (cmd == QLatin1String("voice")) return fromState(emu.state(), "voice");
  if (cmd == QLatin1String("sessions")) {
    QJsonArray out;
    for (const auto& s : emu.sessions())
      out.append(QJsonObject{{QStringLiteral("session"), s.id},
                             {QStringLiteral("link"), s.link},
                             {QStringLiteral("peer"), s.peer},
                             {QStringLiteral("mask"), static_cast<int>(s.mask)}});
    return out;
  }
  if (cmd == QLatin1String("save")) {
    emu.save();
    return {};
  }
  if (cmd == QLatin1String("export-dat")) {
    if (words.size() != 2) usage("export-dat FILE");
    emu.exportUsbLog(arg(1));
    return {};
  }
  if (cmd == QLatin1String("refuse-connect")) {
    emu.refuseConnections(onOff(arg(1), "refuse-connect on|off"));
    return {};
  }
  if (cmd == QLatin1String("fail")) {
    // "clear" is refused as a call name because ending faults is a command of its own, "faults
    // clear".
    if (arg(1) == QLatin1String("clear") || words.size() < 2 || words.size() > 3)
      usage("fail CALL [TIMES|always]; faults clear ends every fault");
    // No count means once, and "always" is passed as -1. Zero is refused below.
    const int times = words.size() == 2 ? 1 : arg(2) == QLatin1String("always") ? -1 : smallNumber(arg(2), "times");
    if (times == 0) usage("fail CALL [TIMES|always]");
    emu.failCall(arg(1), times);
    return {};
  }
  if (cmd == QLatin1String("delay")) {
    if (words.size() < 2 || words.size() > 3) usage("delay MS [CALL]");
    // Without a CALL the delay is set under the name "*".
    emu.delayCall(words.size() == 3 ? arg(2) : QStringLiteral("*"), smallNumber(arg(1), "delay"));
    return {};
  }
  if (cmd == QLatin1String("drop-after-records")) {
    if (words.size() != 2) usage("drop-after-records K");
    const std::int64_t k = number(arg(1), "records");
    // Checked before the cast to an unsigned type. Zero is allowed.
    if (k < 0) usage("drop-after-records K");
    emu.dropAfterRecords(static_cast<std::size_t>(k));
    return {};
  }
  if (cmd == QLatin1String("drop")) {
    if (words.size() > 2) usage("drop [CALL]");
    // With a CALL the drop is tied to that call; without one the sessions are dropped directly.
    if (words.size() == 2)
      emu.dropAtCall(arg(1));
    else
      emu.dropSessions();
    return {};
  }
  if (cmd == QLatin1String("punch-after")) {
    if (words.size() < 3) usage("punch-after CALL ID [verify=N] [state=N] [workcode=N] [time=T]");
    LogRecord r;
    r.id = arg(2);
    // Options start at word 3, one later than for "punch", because the CALL stands before the ID.
    applyLogOptions(r, options(words, 3));
    emu.injectAfter(arg(1), r);
    return {};
  }
  if (cmd == QLatin1String("faults") && arg(1) == QLatin1String("clear")) {
    emu.clearFaults();
    // Refusing connections is switched by a call of its own, so it is turned off here beside
    // clearFaults().
    emu.refuseConnections(false);
    return {};
  }
  throw std::invalid_argument("unknown command: " + cmd.toStdString());
}

} // namespace clockemu
