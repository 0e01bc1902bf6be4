#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace dbf {

bool isLeapYear(int year);      // Gregorian rule
int daysInMonth(int year, int month);

// A calendar date as a date field holds it; a default-constructed Date is the
// empty date (eight blanks in the file).
class Date {
public:
  constexpr Date() = default;

  // Empty when the day does not exist.
  static std::optional<Date> fromYmd(int year, int month, int day);
  // "yyyymmdd"; blanks (and, as other writers leave them, zeros) give the
  // empty date; anything else that is not a real day gives nothing.
  static std::optional<Date> fromDtos(std::string_view text);
  static Date fromDays(long days); // days since 1970-01-01

  bool empty() const { return year_ == 0; }
  int year() const { return year_; }
  int month() const { return month_; }
  int day() const { return day_; }

  // "yyyymmdd", eight blanks for the empty date.
  std::string dtos() const;
  // Days since 1970-01-01; the empty date has none (0 is returned).
  long days() const;
  Date addDays(long n) const { return empty() ? *this : fromDays(days() + n); }
  // 0 Sunday .. 6 Saturday; -1 for the empty date.
  int weekday() const;

  // The empty date sorts first, as its blanks do in a key.
  friend constexpr auto operator<=>(const Date&, const Date&) = default;

private:
  constexpr Date(int y, int m, int d) : year_(y), month_(m), day_(d) {}
  int year_ = 0;
  int month_ = 0;
  int day_ = 0;
};

} // namespace dbf
