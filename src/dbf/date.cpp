#include "dbf/date.h"

namespace dbf {

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<Date> Date::fromYmd(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month))
    return std::nullopt;
  return Date(year, month, day);
}

std::optional<Date> Date::fromDtos(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  if (text.find_first_not_of(' ') == std::string_view::npos ||
      text == "00000000")
    return Date();
  int v[3] = {0, 0, 0};
  const std::size_t len[3] = {4, 2, 2};
  std::size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    for (std::size_t i = 0; i < len[k]; ++i, ++pos) {
      const char c = text[pos];
      if (c < '0' || c > '9') return std::nullopt;
      v[k] = v[k] * 10 + (c - '0');
    }
  }
  return fromYmd(v[0], v[1], v[2]);
}

// Civil-from-days and days-from-civil after H. Hinnant's public algorithms.
Date Date::fromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = yoe + era * 400;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  return Date(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

long Date::days() const {
  if (empty()) return 0;
  const long y = year_ - (month_ <= 2 ? 1 : 0);
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long m = month_;
  const long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day_ - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int Date::weekday() const {
  if (empty()) return -1;
  long w = (days() + 4) % 7; // 1970-01-01 was a Thursday
  if (w < 0) w += 7;
  return static_cast<int>(w);
}

std::string Date::dtos() const {
  if (empty()) return std::string(8, ' ');
  std::string s(8, '0');
  int y = year_;
  for (int i = 3; i >= 0; --i, y /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + y % 10);
  s[4] = static_cast<char>('0' + month_ / 10);
  s[5] = static_cast<char>('0' + month_ % 10);
  s[6] = static_cast<char>('0' + day_ / 10);
  s[7] = static_cast<char>('0' + day_ % 10);
  return s;
}

} // namespace dbf
