#include "widgets/methodtrace.h"

#include <algorithm>
#include <cctype>

namespace widgets {

namespace {

// The qualified name in a compiler's function signature: what stands
// between the return type and the parameter list.
std::string qualifiedName(std::string_view signature) {
  std::string text(signature);
  // Clang writes a namespace without a name in parentheses, which would
  // pass for the start of the parameters; GCC writes it in braces.
  static constexpr std::string_view unnamed = "(anonymous namespace)";
  for (auto at = text.find(unnamed); at != std::string::npos; at = text.find(unnamed, at))
    text.replace(at, unnamed.size(), "{anonymous}");
  text.erase(std::min(text.find('('), text.size()));
  // Template arguments may hold blanks; the return type ends at the last
  // blank outside them.
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<')
      ++depth;
    else if (text[i] == '>')
      --depth;
    else if (text[i] == ' ' && depth == 0)
      start = i + 1;
  }
  return text.substr(start);
}

std::string_view withoutTemplateArguments(std::string_view part) { return part.substr(0, part.find('<')); }

} // namespace

std::string traceName(std::string_view functionName) {
  const std::string whole = qualifiedName(functionName);
  const std::string_view qualified = whole;
  // Split at the last two "::" outside template arguments.
  std::size_t last = std::string_view::npos;
  std::size_t before = std::string_view::npos;
  int depth = 0;
  for (std::size_t i = 0; i + 1 < qualified.size(); ++i) {
    const char c = qualified[i];
    if (c == '<')
      ++depth;
    else if (c == '>')
      --depth;
    else if (depth == 0 && c == ':' && qualified[i + 1] == ':') {
      before = last;
      last = i;
      ++i;
    }
  }
  std::string name;
  if (last == std::string_view::npos) {
    name = withoutTemplateArguments(qualified);
  } else {
    const std::size_t classStart = before == std::string_view::npos ? 0 : before + 2;
    name = withoutTemplateArguments(qualified.substr(classStart, last - classStart));
    name += ':';
    name += withoutTemplateArguments(qualified.substr(last + 2));
  }
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

MethodTrace::MethodTrace(platform::Trace::Kind kind, std::source_location where)
    : trace_(traceName(where.function_name()).c_str(), static_cast<int>(where.line()), kind) {}

} // namespace widgets
