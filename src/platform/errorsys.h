#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <variant>
#include <vector>

// The program's run-time error handler: the error record, the call-stack
// trace it reports, the log "Error.log" and the decision what a failed
// operation does next (use 0, retry, take its default result, or end).
namespace platform {

class TErrorForm;

struct TraceFrame {
  QString routine;
  int line = 0;
  bool credentials = false;
};

// Pushed by each window method and routine for as long as it runs, so the
// log can list the calls that led to an error. A routine that handles
// passwords or keys says so: no error raised under it carries argument
// values, and the log never sees them.
//
// The line listed is where the trace is made, which is where the routine is
// entered; a dispatcher that knows a better line for the routine it runs
// (where that routine was written down) passes it instead.
class Trace {
public:
  enum Kind { Plain, HoldsCredentials };
  explicit Trace(const char* routine, Kind kind = Plain, std::source_location where = std::source_location::current());
  Trace(const char* routine, int line, Kind kind = Plain);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

private:
  int uncaught_;
};

// The routines running now, innermost first.
std::vector<TraceFrame> callStack();

// An argument's value: nil, character, numeric, logical or date.
using ErrorValue = std::variant<std::monostate, QString, double, bool, QDate>;

inline constexpr int kDivisionByZero = 5;
inline constexpr int kOpenError = 21;
inline constexpr int kAppendLockError = 40;
inline constexpr int kOsFileInUse = 32;

struct RtError {
  int genCode = 0;
  int osCode = 0; // 0: none
  QString subSystem;
  std::optional<int> subCode;
  QString description;
  QString operation;
  QString fileName;
  std::vector<ErrorValue> args;
  int severity = 2; // above 1 an error, otherwise a warning
  bool canRetry = false;
  bool canDefault = false;
  QString routine;
  int line = 0;
  std::vector<TraceFrame> stack; // innermost first
  std::size_t liveDepth = 0;     // routines still running when it was taken

  // Takes the routine, line and call stack from where the program stands;
  // inside a catch block, also the routines the exception has left. Drops
  // the argument values when a credential routine is among them.
  void capture();
};

// The record for what a catch block holds (a dbf::Error or any exception).
RtError errorFromException(std::exception_ptr error, bool canRetry, bool canDefault);

QString ERRORMESSAGE(const RtError& oError);
QString ARGUMENTS(const RtError& oError);
// Writes "Error.log" in the current folder; false in every case. The exit
// code becomes 1 even when the file cannot be written.
bool LOGERROR(const RtError& oError);
// The option chosen (from 1); 1 when the dialog is closed without a choice.
int SHOWERROR(const QString& cMessage, const QStringList& aOptions);

enum class Handling { Zero, Retry, Default };

// Thrown by the handler when the person chose to quit, after the quit action
// has run: it unwinds the operation under way, and the top of the program
// closes the tables and ends with exitCode().
class QuitProgram : public std::exception {
public:
  const char* what() const noexcept override { return "Fin del programa"; }
};

Handling XSERROR(RtError oError);
// Installs the handler for what escapes a window method: such an error is
// offered with quit and ignore (ignore abandons the action).
void ERRORSYS();

// The program-wide exit code the main program returns.
int exitCode();
void setExitCode(int code);
bool quitRequested();
// A new run of the program (and each test) starts without a quit request.
void clearQuitRequest();
// What quitting does before the unwinding; by default it ends every event
// loop so that the main program returns. Tests record it instead.
void setQuitAction(std::function<void()> action);
// Answers the error dialog in its place (tests); nothing: the dialog shows.
void setChooser(std::function<int(const TErrorForm&)> chooser);

// The language of the handler's labels: the user's (Spanish, or English for
// any other) unless fixed here (tests).
void setErrorLanguage(std::optional<QLocale::Language> language);

// A division whose divisor is 0 gives 0.
double safeDivide(double a, double b);
// The notice a caller shows when a table it needed is held by another station.
void showTableInUse(const QString& table);

} // namespace platform
