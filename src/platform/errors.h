#pragma once

#include <functional>
#include <string>

// Errors that escape a window's event method must not unwind through Qt's
// event loop: each method runs guarded, and what escapes is reported to the
// person. The program's full error handler (its log and its dialog) takes the
// reporter's place when it is installed.
namespace platform {

using ErrorReporter = std::function<void(const std::string& description)>;

// The reporter in use; by default a message box with the error's text.
void setErrorReporter(ErrorReporter reporter);

// Runs `method`; an exception it lets out is reported and the program goes on.
void runGuarded(const std::function<void()>& method) noexcept;

} // namespace platform
