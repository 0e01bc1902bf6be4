#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace dbf {

// What went wrong, so that callers can tell a table held by another station
// (which the program reports quietly) from a damaged file or a bad value.
enum class ErrorKind {
  NotFound,        // no file of that name
  Ambiguous,       // the name matches two files that differ only in case
  BadFile,         // the file is not a readable dBase III table, memo or index
  Io,              // the operating system refused a read or write
  InUse,           // another holder has the table (open or lock refused)
  InvalidValue,    // a value that the field cannot hold, or stored garbage
  InvalidArgument, // a call the table cannot honour (no field, no record, mode)
};

class Error : public std::runtime_error {
public:
  Error(ErrorKind kind, std::string path, const std::string& message)
      : std::runtime_error(message), kind_(kind), path_(std::move(path)) {}

  ErrorKind kind() const noexcept { return kind_; }
  // The host path of the file concerned; empty when no file is involved.
  const std::string& path() const noexcept { return path_; }

private:
  ErrorKind kind_;
  std::string path_;
};

// What the program's error handler answers for a failed step that can be
// tried again (opening a table, writing it): run it again, give up with the
// step's default result, or let the error go on to the caller.
enum class StepAnswer { Retry, Default, Raise };
using StepErrorHandler = std::function<StepAnswer(const Error& error, bool canDefault)>;

// The handler asked at such steps; none: every error goes to the caller.
// A table held by another holder never reaches it: that failure is the
// caller's to report.
void setStepErrorHandler(StepErrorHandler handler);
const StepErrorHandler& stepErrorHandler();

} // namespace dbf
