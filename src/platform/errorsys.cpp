/*
 * Takes an error from its throw to the person's answer. Trace objects keep the running routines of
 * each thread, `errorFromException` turns an exception into an RtError with those frames, and
 * XSERROR logs it, shows the dialog and returns the choice. ERRORSYS connects this to failed table
 * steps and to exceptions escaping event methods. The log must be written before the dialog is
 * made, because the dialog reads it. Quitting sets a flag, runs the quit action and throws
 * QuitProgram, which unwinds the running action up to the reporter.
 */
#include "platform/errorsys.h"

#include "dbf/areas.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "platform/errorform.h"
#include "platform/errors.h"
#include "platform/services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QtGlobal>

#include <algorithm>

namespace platform {
namespace {

thread_local std::vector<TraceFrame> liveFrames;    // innermost last
// Filled by ~Trace while an exception unwinds, emptied by `capture` or by the next Trace made with
// no exception in flight.
thread_local std::vector<TraceFrame> leftByThrow;   // innermost first

int& exitCodeValue() {
  static int code = 0;
  return code;
}
bool& quitFlag() {
  static bool on = false;
  return on;
}
std::function<void()>& quitAction() {
  // The exit code is read when the action runs, so a code set after this default was installed
  // still counts.
  static std::function<void()> action = [] { QCoreApplication::exit(exitCode()); };
  return action;
}
std::function<int(const TErrorForm&)>& chooser() {
  static std::function<int(const TErrorForm&)> c;
  return c;
}

// Does not return: even with no action set, or after one that returns, the throw ends the caller.
// The flag is set first, so the action already sees `quitRequested()` as true.
[[noreturn]] void quit() {
  quitFlag() = true;
  if (quitAction()) quitAction()();
  throw QuitProgram();
}

// One marked frame anywhere in the calls is enough to have the arguments withheld.
bool holdsCredentials(const std::vector<TraceFrame>& frames) {
  return std::any_of(frames.begin(), frames.end(), [](const TraceFrame& f) { return f.credentials; });
}

QString valueText(const ErrorValue& v) {
  struct Text {
    QString operator()(std::monostate) const { return QStringLiteral("NIL"); }
    QString operator()(const QString& s) const { return s; }
    // Fifteen significant digits keep binary rounding out of the text: 0.1 stays "0.1".
    QString operator()(double d) const { return QString::number(d, 'g', 15); }
    QString operator()(bool b) const { return b ? QStringLiteral(".T.") : QStringLiteral(".F."); }
    QString operator()(const QDate& d) const { return d.toString(QStringLiteral("dd/MM/yyyy")); }
  };
  return std::visit(Text{}, v);
}

QChar typeLetter(const ErrorValue& v) {
  // Indexed by the variant's alternative, so the letters must stand in the order of ErrorValue's
  // types; a new type needs a letter here and an overload in `valueText`.
  static const char letters[] = {'U', 'C', 'N', 'L', 'D'};
  return QLatin1Char(letters[v.index()]);
}

QString centred(const QString& text, QChar pad) {
  // Lines are filled to 79 characters, an odd place going to the right: " Error log file " has 16,
  // so 63 remain, 31 before and 32 after. A longer text gets no padding.
  const qsizetype room = std::max<qsizetype>(0, 79 - text.size());
  const qsizetype left = room / 2;
  return QString(left, pad) + text + QString(room - left, pad);
}

QString labelled(const QString& label, const QString& value) { return label.rightJustified(16) + QStringLiteral(": ") + value; }

QString runtimeLibrary() {
#if defined(_LIBCPP_VERSION)
  return QStringLiteral("libc++ %1").arg(_LIBCPP_VERSION);
#elif defined(__GLIBCXX__)
  return QStringLiteral("libstdc++ %1 (GCC %2)").arg(__GLIBCXX__).arg(_GLIBCXX_RELEASE);
#else
  return QStringLiteral("C++ %1").arg(__cplusplus);
#endif
}

QString compiler() {
#if defined(__clang__)
  return QStringLiteral("Clang " __clang_version__);
#elif defined(__GNUC__)
  return QStringLiteral("GCC " __VERSION__);
#else
  return QStringLiteral("C++ %1").arg(__cplusplus);
#endif
}

bool ownRoutine(const QString& name) {
  // Matched anywhere in the name and with case, so a longer name containing one of the marks is
  // left out of the trace as well.
  for (const char* mark : {"ERRORSYS", "__ERRRT", "HBOBJECT", "(b)HBOBJECT"})
    if (name.contains(QLatin1String(mark))) return true;
  return false;
}

// The handler's labels in the person's language: Spanish, or English for
// any language without a set of its own.
struct Labels {
  const char* inside;      // %1 text, %2 line
  const char* quit;
  const char* retry;
  const char* ignore;
  const char* argument;    // %1 number, %2 type, %3 value
  const char* banner;
  const char* date;
  const char* time;
  const char* memory;
  const char* area;
  const char* versions;
  const char* details;
  const char* subsystem;
  const char* code;
  const char* status;
  const char* description;
  const char* operation;
  const char* arguments;
  const char* file;
  const char* osCode;
  const char* trace;
  const char* areas;
  const char* areaNo;
  const char* alias;
  const char* recno;
  const char* filter;
  const char* relation;
  const char* order;
  const char* key;
};

// Filled by position. All fields are of one type, so a swapped or misplaced text still compiles; a
// new label must take the same place in the struct and in both sets.
const Labels kSpanish = {
    "%1 en módulo ERRORSYS, línea: %2", "&Salir", "&Reintentar", "&Ignorar", "[%1] = Tipo: %2 Valor: %3",
    " Registro de errores ", "           Fecha: ", "            Hora: ", "   Memoria libre: ",
    "     Area actual: ", " Información del compilador ", " Información detallada del error ",
    "      Subsistema: ", " Código de error: ", "          Estado: ", "     Descripción: ",
    "       Operación: ", "      Argumentos: ", "         Fichero: ", " Código error SO: ", "Pila de llamadas:",
    " Información detallada de áreas de trabajo ", "            Area: ", "           Alias: ",
    "        Registro: ", "          Filtro: ", "        Relación: ", "Orden del índice: ", "    Clave activa: "};

const Labels kEnglish = {
    "%1 inside ERRORSYS, line: %2", "&Quit", "&Retry", "&Ignore", "[%1] = Type: %2 Val: %3", " Error log file ",
    "            Date: ", "            Time: ", "Available Memory: ", "    Current Area: ", " Compiler Information ",
    " Internal Error Handling Information ", "  Subsystem Call: ", "     System Code: ", "  Default Status: ",
    "     Description: ", "       Operation: ", "       Arguments: ", "   Involved File: ", "  Dos Error Code: ",
    "Trace Through:", " Detailed Work Area Items ", "   Work Area No.: ", "   Alias Alias  : ", "  Current Recno : ",
    "  Current Filter: ", "   Relation Exp.: ", "     Index Order: ", "      Active Key: "};

std::optional<QLocale::Language>& chosenLanguage() {
  static std::optional<QLocale::Language> language;
  return language;
}

const Labels& labels() {
  // Looked up at each call: a language set by `setErrorLanguage` wins over the system's, and
  // clearing it returns to the system's.
  const QLocale::Language language = chosenLanguage().value_or(QLocale::system().language());
  return language == QLocale::Spanish ? kSpanish : kEnglish;
}

QString L(const char* text) { return QString::fromUtf8(text); }

// The calls to list: those of the handler made since the error was taken,
// then the error's own, from its routine outwards.
std::vector<TraceFrame> traceThrough(const RtError& e) {
  std::vector<TraceFrame> all = callStack();
  if (!e.stack.empty() || e.liveDepth > 0) {
    // The surplus over `liveDepth` is what was entered since the capture. With 5 calls live now
    // and 3 then, the 2 innermost belong to the handler; the other 3 are dropped because `e.stack`
    // already holds them.
    const std::size_t handler = all.size() > e.liveDepth ? all.size() - e.liveDepth : 0;
    all.resize(handler);
    all.insert(all.end(), e.stack.begin(), e.stack.end());
  }
  // The listing begins at the frame the error names, which passes over the handler's calls before
  // it; if no frame matches, the whole list is kept.
  auto from = std::find_if(all.begin(), all.end(), [&](const TraceFrame& f) {
    return !e.routine.isEmpty() && f.routine == e.routine && f.line == e.line;
  });
  if (from == all.end()) from = all.begin();
  std::vector<TraceFrame> out;
  std::copy_if(from, all.end(), std::back_inserter(out), [](const TraceFrame& f) { return !ownRoutine(f.routine); });
  return out;
}

QString logText(RtError e) {
  // Both the calls at the error and those running now are checked, since either may handle
  // credentials. `e` is a copy, so the caller's arguments stay.
  if (holdsCredentials(e.stack) || holdsCredentials(callStack())) e.args.clear();
  const SystemFacts facts = system().facts();
  const QDateTime now = clock().now();
  QStringList l;
  l << centred(L(labels().banner), QLatin1Char('*')) << QString();
  l << QStringLiteral("             Exe: ") + QCoreApplication::applicationFilePath();
  l << QStringLiteral("         Version: ") + QCoreApplication::applicationVersion();
  l << QStringLiteral("       User name: ") + facts.userName;
  l << QStringLiteral("   Computer name: ") + facts.computerName;
  l << L(labels().date) + now.toString(QStringLiteral("dd/MM/yyyy"));
  l << L(labels().time) + now.toString(QStringLiteral("hh:mm:ss"));
  l << L(labels().memory) + QString::number(facts.freeMemoryBytes / 1024);
  l << L(labels().area) + QString::number(dbf::currentArea());
  l << QString();
  l << centred(L(labels().versions), QLatin1Char('-')) << QString();
  l << labelled(QStringLiteral("Biblioteca GUI"), QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
  l << labelled(QStringLiteral("Biblioteca C++"), runtimeLibrary());
  l << labelled(QStringLiteral("Compilador"), compiler());
  l << labelled(QStringLiteral("Sistema"), QSysInfo::prettyProductName() + QStringLiteral(" (") +
                                                  QSysInfo::kernelType() + QLatin1Char(' ') +
                                                  QSysInfo::kernelVersion() + QLatin1Char(')'));
  l << centred(L(labels().details), QLatin1Char('-')) << QString();
  l << L(labels().subsystem) + e.subSystem;
  l << L(labels().code) + (e.subCode ? QString::number(*e.subCode) : QString());
  l << L(labels().status) + (e.canDefault ? QStringLiteral(".T.") : QStringLiteral(".F."));
  l << L(labels().description) + e.description;
  l << L(labels().operation) + e.operation;
  l << L(labels().arguments) + ARGUMENTS(e);
  l << L(labels().file) + e.fileName;
  l << L(labels().osCode) + QString::number(e.osCode);
  l << QString() << L(labels().trace);
  for (const auto& f : traceThrough(e))
    l << QStringLiteral("  %1 (%2)").arg(f.routine).arg(f.line);
  l << QString();
  bool first = true;
  for (const auto& a : dbf::openAreas()) {
    // The first area numbered above 600 ends the listing.
    if (a.number > 600) break;
    // The heading is written with the first area, so a log without open areas has no empty
    // section.
    if (first) l << centred(L(labels().areas), QLatin1Char('-'));
    first = false;
    const QString order = QString::number(a.state.order);
    l << QString();
    l << L(labels().areaNo) + QString::number(a.number);
    l << L(labels().alias) + QString::fromStdString(a.state.alias);
    l << L(labels().recno) + QString::number(a.state.recno);
    l << L(labels().filter);
    l << L(labels().relation);
    l << L(labels().order) + order;
    l << L(labels().key) + order;
  }
  QString text;
  for (const auto& line : l) text += line + QStringLiteral("\r\n");
  return text;
}

// Windows-1252 as the program's other files; a character it lacks is '?'.
QByteArray logBytes(const QString& text) {
  QByteArray out;
  for (const QChar c : text) {
    const auto b = dbf::cp1252::fromUtf8(QString(c).toStdString());
    out += b && b->size() == 1 ? QByteArray(b->data(), 1) : QByteArray("?");
  }
  return out;
}

QString dbfFileName(const dbf::Error& e) { return QString::fromStdString(e.path()); }

} // namespace

// --- trace -------------------------------------------------------------------

Trace::Trace(const char* routine, Kind kind, std::source_location where)
    : Trace(routine, static_cast<int>(where.line()), kind) {}

Trace::Trace(const char* routine, int line, Kind kind) : uncaught_(std::uncaught_exceptions()) {
  // Frames left behind by an exception that was handled meanwhile say
  // nothing about the next error.
  if (uncaught_ == 0) leftByThrow.clear();
  // Paired with the pop in the destructor: Trace objects must end in the reverse order of their
  // making and on the same thread, as local variables do.
  liveFrames.push_back({QString::fromUtf8(routine), line, kind == HoldsCredentials});
}

Trace::~Trace() {
  TraceFrame f = std::move(liveFrames.back());
  liveFrames.pop_back();
  // More exceptions in flight than at construction means this scope is being left by a throw.
  // Comparing with the stored count, not with zero, keeps out a Trace that begins and ends
  // normally inside a destructor during unwinding.
  if (std::uncaught_exceptions() > uncaught_) leftByThrow.push_back(std::move(f));
}

std::vector<TraceFrame> callStack() { return {liveFrames.rbegin(), liveFrames.rend()}; }

// Joins the frames the throw left behind with those still running. If A calls B, B calls C, and C
// throws up to a catch in A, the stack becomes C, B, A with `liveDepth` 1, and C is named as the
// routine. A Trace made in the catch block before this call would already have cleared C and B.
void RtError::capture() {
  const auto live = callStack();
  stack.clear();
  // Outside a catch block the left frames belong to an earlier exception and are not used; they
  // are cleared either way.
  if (std::current_exception()) stack = leftByThrow;
  leftByThrow.clear();
  stack.insert(stack.end(), live.begin(), live.end());
  liveDepth = live.size();
  if (!stack.empty()) {
    routine = stack.front().routine;
    line = stack.front().line;
  }
  if (holdsCredentials(stack)) args.clear();
}

// To be called from within the catch block: `capture` takes the thrown frames only while an
// exception is being handled. The exception is rethrown here just to learn its type.
RtError errorFromException(std::exception_ptr error, bool canRetry, bool canDefault) {
  RtError e;
  e.canRetry = canRetry;
  e.canDefault = canDefault;
  e.subSystem = QStringLiteral("BASE");
  try {
    if (error) std::rethrow_exception(error);
  } catch (const dbf::Error& x) {
    e.subSystem = QStringLiteral("DBF");
    e.description = QString::fromStdString(x.what());
    e.fileName = dbfFileName(x);
    // NotFound, Ambiguous and InUse share `kOpenError`; the system code tells them apart, and
    // XSERROR relies on `kOsFileInUse` to recognise a file in use.
    switch (x.kind()) {
    case dbf::ErrorKind::NotFound: e.genCode = kOpenError; e.osCode = 2; break;
    case dbf::ErrorKind::Ambiguous: e.genCode = kOpenError; break;
    case dbf::ErrorKind::InUse: e.genCode = kOpenError; e.osCode = kOsFileInUse; break;
    case dbf::ErrorKind::BadFile: e.genCode = 32; break;
    case dbf::ErrorKind::Io: e.genCode = 24; break;
    case dbf::ErrorKind::InvalidValue: e.genCode = 33; break;
    case dbf::ErrorKind::InvalidArgument: e.genCode = 1; break;
    }
    // For instance, InvalidArgument has general code 1 and so becomes 1001, BadFile with 32
    // becomes 1032.
    e.subCode = 1000 + e.genCode;
  } catch (const std::exception& x) {
    e.description = QString::fromStdString(x.what());
  } catch (...) {
    e.description = QStringLiteral("Error desconocido");
  }
  e.capture();
  return e;
}

// --- texts -------------------------------------------------------------------

QString ERRORMESSAGE(const RtError& oError) {
  QString m = oError.severity > 1 ? QStringLiteral("Error ") : QStringLiteral("Warning ");
  m += oError.subSystem.isEmpty() ? QStringLiteral("???") : oError.subSystem;
  m += QLatin1Char('/') + (oError.subCode ? QString::number(*oError.subCode) : QStringLiteral("???"));
  if (!oError.description.isEmpty()) m += QStringLiteral("  ") + oError.description;
  if (!oError.fileName.isEmpty())
    m += QStringLiteral(": ") + oError.fileName;
  else if (!oError.operation.isEmpty())
    m += QStringLiteral(": ") + oError.operation;
  return m;
}

QString ARGUMENTS(const RtError& oError) {
  QString s;
  for (std::size_t i = 0; i < oError.args.size(); ++i)
    s += (QLatin1Char(' ') + L(labels().argument))
             .arg(static_cast<qulonglong>(i + 1), 2)
             .arg(typeLetter(oError.args[i]))
             .arg(valueText(oError.args[i]));
  return s;
}

bool LOGERROR(const RtError& oError) {
  // Set before the file is opened, so the program's exit code tells of the error even when no log
  // can be written.
  setExitCode(1);
  QFile f(QStringLiteral("Error.log"));
  // Truncating leaves only the latest error in the log.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  f.write(logBytes(logText(oError)));
  f.close();
  return false;
}

int SHOWERROR(const QString& cMessage, const QStringList& aOptions) {
  TErrorForm form(cMessage, aOptions, QApplication::activeWindow());
  const int chosen = chooser() ? chooser()(form) : form.exec();
  // Closing the dialog gives 0, and a chooser may return any number; whatever is out of range
  // counts as the first option, which XSERROR makes Quit.
  return chosen >= 1 && chosen <= aOptions.size() ? chosen : 1;
}

// --- handler -----------------------------------------------------------------

Handling XSERROR(RtError oError) {
  // This case and the next are answered before anything is logged or shown. A file in use or a
  // failed append lock with a default only raises the network error flag, which the code that
  // tried the operation has to look at.
  if (oError.genCode == kDivisionByZero) return Handling::Zero;
  if ((oError.genCode == kOpenError && oError.osCode == kOsFileInUse && oError.canDefault) ||
      (oError.genCode == kAppendLockError && oError.canDefault)) {
    dbf::setNetworkError(true);
    return Handling::Default;
  }

  // An error while the handler itself runs cannot be handled again: it is
  // told once and the program ends.
  static bool handling = false;
  // Holds the line of the stage being run, for the message of `fatal` if that stage itself fails.
  int step = __LINE__;
  auto fatal = [&](const QString& what) {
    // Reset before the message and the throw in `quit`, otherwise the next error would be taken
    // for one inside the handler.
    handling = false;
    dialogs().information(QApplication::activeWindow(), QStringLiteral("Velmora..... Mensaje de Error "),
                          L(labels().inside).arg(what).arg(step));
    quit();
  };
  if (handling) {
    step = __LINE__;
    fatal(ERRORMESSAGE(oError));
  }
  handling = true;
  Trace trace("XSERROR");

  QStringList options{L(labels().quit)};
  if (oError.canRetry) options << L(labels().retry);
  if (oError.canDefault) options << L(labels().ignore);

  QString chosen;
  try {
    step = __LINE__;
    LOGERROR(oError);
    step = __LINE__;
    // SHOWERROR returns between 1 and the number of options, so the index stays within the list.
    chosen = options[SHOWERROR(ERRORMESSAGE(oError), options) - 1];
  } catch (const QuitProgram&) {
    // A quit passing through must clear the mark as well, since this function is left without
    // reaching the reset below.
    handling = false;
    throw;
  } catch (...) {
    // The failure of the log or dialog is told here, not the error being handled; `fatal` does not
    // return.
    fatal(ERRORMESSAGE(errorFromException(std::current_exception(), false, false)));
  }
  handling = false;

  // Compared by label because positions shift: Ignore is third after Retry but second without it.
  // The language must therefore stay the same from building the options to this point.
  if (chosen == L(labels().retry)) return Handling::Retry;
  if (chosen == L(labels().ignore)) return Handling::Default;
  quit();
}

void ERRORSYS() {
  // A failed open or write asks at the step itself: retry runs it again.
  dbf::setStepErrorHandler([](const dbf::Error&, bool canDefault) {
    // The step has not been given up yet, so retry is offered here; the reporter below passes
    // false, as the method has already been unwound.
    const RtError e = errorFromException(std::current_exception(), true, canDefault);
    switch (XSERROR(e)) {
    case Handling::Retry: return dbf::StepAnswer::Retry;
    case Handling::Default: return dbf::StepAnswer::Default;
    // Handling::Zero lands here, so the error is raised to the caller.
    default: return dbf::StepAnswer::Raise;
    }
  });
  setErrorReporter([](const std::string& what) {
    // Null when the reporter is called outside a catch block; then the text is all there is and
    // the RtError is made by hand.
    const std::exception_ptr escaped = std::current_exception();
    RtError e;
    if (escaped) {
      try {
        std::rethrow_exception(escaped);
      } catch (const QuitProgram&) {
        return; // the person chose to quit; the unwinding is over
      } catch (...) {
        e = errorFromException(escaped, false, true);
      }
    } else {
      e.subSystem = QStringLiteral("BASE");
      e.description = QString::fromStdString(what);
      e.canDefault = true;
      e.capture();
    }
    try {
      // Cleared first, so that a set flag after XSERROR can only come from this error and the
      // table named is the one that was in use.
      dbf::setNetworkError(false);
      XSERROR(e);
      if (dbf::networkError()) {
        dbf::setNetworkError(false);
        showTableInUse(QFileInfo(e.fileName).completeBaseName());
      }
    } catch (const QuitProgram&) {
      // Quit has been asked of the event loops; this action just ends.
    }
  });
}

// --- program state -----------------------------------------------------------

int exitCode() { return exitCodeValue(); }
void setExitCode(int code) { exitCodeValue() = code; }
bool quitRequested() { return quitFlag(); }
void clearQuitRequest() { quitFlag() = false; }
void setQuitAction(std::function<void()> action) { quitAction() = std::move(action); }
void setChooser(std::function<int(const TErrorForm&)> c) { chooser() = std::move(c); }
void setErrorLanguage(std::optional<QLocale::Language> language) { chosenLanguage() = language; }

// Gives 0 for a zero divisor instead of infinity or NaN: 5 / 0 is 0.
double safeDivide(double a, double b) { return b == 0.0 ? 0.0 : a / b; }

void showTableInUse(const QString& table) {
  dialogs().information(QApplication::activeWindow(), QStringLiteral("Aviso "),
                        QStringLiteral("La tabla %1 está siendo usada por otro puesto").arg(table));
}

} // namespace platform
