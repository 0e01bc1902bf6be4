#pragma once

#include "platform/errorsys.h"

#include <source_location>
#include <string>
#include <string_view>

namespace widgets {

// The first statement of every event method and check of a window:
//
//   void Ttareos::fasignar() {
//     const widgets::MethodTrace trace;
//     ...
//
// For as long as the method runs, the error log's call stack lists it as
// "TTAREOS:FASIGNAR (line)", the line being this statement's. The name comes
// from the compiler's own name for the function, so a method renamed or
// moved needs nothing else changed. A method that handles passwords or keys
// says so (MethodTrace trace(platform::Trace::HoldsCredentials)), and no
// error raised under it carries argument values.
class MethodTrace {
public:
  explicit MethodTrace(platform::Trace::Kind kind = platform::Trace::Plain,
                       std::source_location where = std::source_location::current());
  MethodTrace(const MethodTrace&) = delete;
  MethodTrace& operator=(const MethodTrace&) = delete;

private:
  platform::Trace trace_;
};

// "TTAREOS:FASIGNAR" from "void schedules::Ttareos::fasignar()": the class
// without its namespaces, a colon, the method, all in capitals. A function
// of the global namespace gives its own name alone.
std::string traceName(std::string_view functionName);

} // namespace widgets
