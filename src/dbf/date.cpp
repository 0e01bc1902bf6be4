/*
 * Builds calendar dates from numbers, stored text or day counts and turns them back, leaving the
 * calendar arithmetic to std::chrono. fromDtos splits its text and hands the parts to fromYmd,
 * which checks them; addDays and weekday work through the day count. Year 0 marks the empty date,
 * so the conversions out test empty() first.
 */
#include "dbf/date.h"

#include <chrono>

namespace dbf {

namespace chr = std::chrono;

bool isLeapYear(int year) { return chr::year{year}.is_leap(); }

int daysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  const chr::year_month_day_last last{chr::year{year}, chr::month_day_last{chr::month{static_cast<unsigned>(month)}}};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

// The year starts at 1 because 0 marks the empty date, and ends at 9999 because dtos() has four
// digits for it. 2023-02-29 gives nothing, as daysInMonth returns 28.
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

// Days since 1970-01-01 on the proleptic Gregorian calendar.
Date Date::fromDays(long z) {
  const chr::year_month_day ymd{chr::sys_days{chr::days{z}}};
  return Date(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
              static_cast<int>(static_cast<unsigned>(ymd.day())));
}

long Date::days() const {
  // 0 is also the day count of 1970-01-01, so a caller must test empty() to tell the two apart.
  if (empty()) return 0;
  const chr::sys_days d{chr::year{year_} / chr::month{static_cast<unsigned>(month_)} /
                        chr::day{static_cast<unsigned>(day_)}};
  return static_cast<long>(d.time_since_epoch().count());
}

int Date::weekday() const {
  if (empty()) return -1;
  return static_cast<int>(chr::weekday{chr::sys_days{chr::days{days()}}}.c_encoding()); // Sunday is 0
}

std::string Date::dtos() const {
  if (empty()) return std::string(8, ' ');
  std::string s(8, '0');
  int y = year_;
  // Fills the year from its last digit back, so a short year keeps its leading zeros: 987 becomes
  // "0987".
  for (int i = 3; i >= 0; --i, y /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + y % 10);
  s[4] = static_cast<char>('0' + month_ / 10);
  s[5] = static_cast<char>('0' + month_ % 10);
  s[6] = static_cast<char>('0' + day_ / 10);
  s[7] = static_cast<char>('0' + day_ % 10);
  return s;
}

} // namespace dbf
