/*
 * Turns bytes into two lower-case hex digits each and back, rejecting text that isn't whole pairs.
 */
#include "support/hex.h"

#include <charconv>
#include <stdexcept>

namespace testsupport {

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char ch : bytes) {
    // Without the cast, a byte such as 0xE9 could be negative and index before the table.
    const auto c = static_cast<unsigned char>(ch);
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0x0F]);
  }
  return out;
}

std::string unhex(std::string_view text) {
  if (text.size() % 2 != 0) throw std::runtime_error("odd hex: " + std::string(text));
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto res = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // Parsing "4g" succeeds but stops after the 4, so the end pointer is checked too.
    if (res.ec != std::errc() || res.ptr != text.data() + i + 2)
      throw std::runtime_error("bad hex: " + std::string(text));
    out.push_back(static_cast<char>(value));
  }
  return out;
}

} // namespace testsupport
