/*
 * Lays a number out in a picture by working on its decimal digits as text. The value is first
 * rounded to the picture's decimals, because a carry can add an integer digit; the integer places
 * are then filled from right to left and the decimals from left to right. Whatever digit or sign
 * finds no place turns the whole result into asterisks.
 */
#include "platform/picture.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace platform {
namespace {

bool isDigitPlace(QChar c) { return c == u'9'; }

// The integer and decimal digits of `value` rounded to `decimals` places,
// half away from zero on the value as written (1.005 gives 1.01, 0.125 gives
// 0.13), as a person reading the number would round it.
std::pair<std::string, std::string> rounded(double value, int decimals) {
  // Without a precision, to_chars writes the shortest text that reads back as the same double, so
  // 1.005 is "1.005" though stored slightly lower. The value must be finite and not negative: a
  // sign would end up among the digits.
  std::array<char, 512> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed).ptr;
  const std::string text(buffer.data(), end);
  const auto dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);

  const auto places = static_cast<std::size_t>(decimals);
  // Read before the resize below, which cuts this digit off or pads a short fraction with zeros.
  const bool roundUp = fraction.size() > places && fraction[places] >= '5';
  fraction.resize(places, '0');
  if (roundUp) {
    std::string digits = whole + fraction;
    auto i = digits.rbegin();
    // Trailing nines turn to 0 and the digit before them goes up. 9.996 to two places: "999"
    // becomes "000", then "1000", and splitting from the right gives "10" and "00".
    for (; i != digits.rend() && *i == '9'; ++i) *i = '0';
    if (i == digits.rend())
      digits.insert(digits.begin(), '1');
    else
      ++*i;
    whole = digits.substr(0, digits.size() - places);
    fraction = digits.substr(digits.size() - places);
  }
  return {whole, fraction};
}

} // namespace

QString formatPicture(double value, QStringView picture) {
  const QString overflow(picture.size(), u'*');
  if (!std::isfinite(value)) return overflow;

  const qsizetype point = picture.indexOf(u'.');
  const qsizetype integerEnd = point < 0 ? picture.size() : point;
  int decimals = 0;
  int integerPlaces = 0;
  for (qsizetype i = 0; i < picture.size(); ++i)
    if (isDigitPlace(picture[i])) ++(i < integerEnd ? integerPlaces : decimals);

  auto [whole, fraction] = rounded(std::fabs(value), decimals);
  // The sign is decided after rounding: -0.004 in "9.99" shows as 0.00 without a minus.
  const bool negative = value < 0 && (whole.find_first_not_of('0') != std::string::npos ||
                                      fraction.find_first_not_of('0') != std::string::npos);
  // A picture without integer places shows ".50", not "0.50".
  if (whole == "0" && integerPlaces == 0) whole.clear();

  QString out = picture.toString();
  auto next = whole.rbegin();
  bool minusDue = negative;
  bool digitOnRight = false;
  for (qsizetype i = integerEnd - 1; i >= 0; --i) {
    const QChar c = picture[i];
    if (isDigitPlace(c)) {
      if (next != whole.rend()) {
        out[i] = QChar::fromLatin1(*next++);
        // The first free place after the digits takes the minus: -12.5 in "999.99" gives "-12.50".
        digitOnRight = true;
      } else if (minusDue) {
        out[i] = u'-';
        minusDue = false;
        digitOnRight = false;
      } else {
        out[i] = u' ';
        digitOnRight = false;
      }
    } else if (c == u',') {
      // The comma stays only while more digits are to come: -1234 in "9,999,999" keeps one comma,
      // but -123 in "9,999" gives " -123", the minus taking the comma's place.
      if (digitOnRight && next != whole.rend()) continue;
      // The sign stands right before the digits, not a blank away.
      out[i] = minusDue && digitOnRight ? u'-' : u' ';
      if (out[i] == u'-') minusDue = false;
      digitOnRight = false;
    }
  }
  // 1000 in "999" leaves a digit over and -123 leaves the sign, so both give "***".
  if (next != whole.rend() || minusDue) return overflow;

  auto nextDecimal = fraction.begin();
  for (qsizetype i = integerEnd + 1; i < picture.size(); ++i)
    if (isDigitPlace(picture[i])) out[i] = QChar::fromLatin1(*nextDecimal++);
  return out;
}

} // namespace platform
