#pragma once

#include <string>
#include <string_view>

namespace dbf {

// A stored text without the blanks that pad it on either side, in place.
inline std::string_view trimmedView(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The same as a text of its own.
inline std::string trimmed(std::string_view s) { return std::string(trimmedView(s)); }

} // namespace dbf
