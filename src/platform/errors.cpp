/*
 * Runs event methods so that no exception leaves them, handing its text to a replaceable reporter.
 * The reporter is called inside the catch block, so it can still reach the exception through
 * std::current_exception.
 */
#include "platform/errors.h"

#include "platform/services.h"

#include <QApplication>

#include <exception>

namespace platform {
namespace {

void showInBox(const std::string& description) {
  dialogs().information(QApplication::activeWindow(), QStringLiteral("Velmora..... Mensaje de Error "),
                        QString::fromStdString(description));
}

ErrorReporter& reporter() {
  static ErrorReporter current = showInBox;
  return current;
}

} // namespace

// An empty function brings the message box back, so `reporter()` can be called without a test.
void setErrorReporter(ErrorReporter r) { reporter() = r ? std::move(r) : ErrorReporter(showInBox); }

void runGuarded(const std::function<void()>& method) noexcept {
  try {
    try {
      method();
    } catch (const std::exception& e) {
      reporter()(e.what());
    } catch (...) {
      reporter()("Error desconocido");
    }
  } catch (...) {
    // The report itself failed: nothing more can be said from here.
  }
}

} // namespace platform
