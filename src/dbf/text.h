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

// Whether a text is a number written with ASCII digits alone (not empty).
inline bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A text cut or padded with blanks on the right to `width` characters, as a
// character field stores it; a UTF-8 sequence counts as one character and
// is never split.
inline std::string fitted(std::string_view utf8, std::size_t width) {
  std::string out;
  std::size_t count = 0, end = 0;
  for (; end < utf8.size(); ++end) {
    if ((static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) continue; // inside a sequence
    if (count == width) break;
    ++count;
  }
  out.assign(utf8.substr(0, end));
  out.append(width - count, ' ');
  return out;
}

} // namespace dbf
