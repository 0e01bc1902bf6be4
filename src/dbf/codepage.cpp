/*
 * Converts text between Windows-1252 bytes and UTF-8, one code point at a time. On the way out
 * decodeByte gives the code point of a byte and appendUtf8 writes it; on the way in nextCodePoint
 * reads one sequence and encodeChar finds its byte. fromUtf8 and length give an empty result at
 * the first character that cannot be read or has no byte, so a caller never gets part of a text.
 */
#include "dbf/codepage.h"

#include <array>
#include <cstdint>

namespace dbf::cp1252 {
namespace {

// 0x80..0x9F; the rest of the upper half equals Latin-1.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t decodeByte(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80u];
  return b;
}

// U+0080 to U+009F cannot pass straight through. U+0081 is in the table and gives 0x81; U+0080 is
// not, because byte 0x80 is the euro sign, and gives nothing. The euro, 0x20AC, stands at index 0
// and gives 0x80.
std::optional<unsigned char> encodeChar(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

// Three bytes are enough, since the largest code point decodeByte yields is 0x2122. For 0xE9 the
// two-byte branch writes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Empty on malformed input
// (overlong forms, surrogates and truncated sequences included).
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1; c = b0 & 0x1Fu; min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2; c = b0 & 0x0Fu; min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3; c = b0 & 0x07u; min = 0x10000;
  } else {
    return std::nullopt;
  }
  // The last byte needed is at i + extra, so a cut sequence is refused before the loop can read
  // past the end.
  if (i + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3Fu);
  }
  // min catches overlong forms: 0xC0 0x80 decodes to 0, below 0x80.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += static_cast<std::size_t>(extra) + 1;
  return c;
}

} // namespace

std::string toUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out.push_back(ch);
    else
      appendUtf8(out, decodeByte(b));
  }
  return out;
}

std::optional<std::string> fromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) {
      out.push_back(utf8[i++]);
      continue;
    }
    const auto c = nextCodePoint(utf8, i);
    if (!c) return std::nullopt;
    const auto e = encodeChar(*c);
    if (!e) return std::nullopt;
    out.push_back(static_cast<char>(*e));
  }
  return out;
}

// Takes the same two steps as fromUtf8, so the count equals the size of the string that would
// return.
std::optional<std::size_t> length(std::string_view utf8) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = nextCodePoint(utf8, i);
    if (!c || !encodeChar(*c)) return std::nullopt;
    ++n;
  }
  return n;
}

} // namespace dbf::cp1252
