/*
 * Turns dates into text and back under one program-wide group of settings, read afresh at each
 * call. Text reads back as the same date only while the day and month order stays as it was, and,
 * with two-digit years, only for dates in the hundred years from the epoch on.
 */
#include "datastore/datesettings.h"

#include <cctype>
#include <cstdio>

namespace datastore {

DateSettings& dateSettings() {
  static DateSettings s;
  return s;
}

void setDayMonthYearWithCentury() {
  dateSettings().dayFirst = true;
  dateSettings().century = true;
}

std::string dateToText(dbf::Date date) {
  const auto& s = dateSettings();
  const std::size_t width = s.century ? 10 : 8;
  if (date.empty()) return std::string(width, ' ');
  const int first = s.dayFirst ? date.day() : date.month();
  const int second = s.dayFirst ? date.month() : date.day();
  char buf[16];
  if (s.century)
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", first, second, date.year());
  else
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", first, second, date.year() % 100);
  return buf;
}

std::optional<dbf::Date> textToDate(std::string_view text) {
  // A field left blank keeps only its separators: the empty date.
  if (text.find_first_not_of(" /-.") == std::string_view::npos) return dbf::Date();
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int part = 0;
  bool any = false;
  // Each part takes at most four digits, so the sums cannot overflow. Spaces are skipped even
  // between digits: "1 2/03/2024" has 12 as its first part.
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (part > 2 || digits[part] == 4) return std::nullopt;
      parts[part] = parts[part] * 10 + (c - '0');
      ++digits[part];
      any = true;
    } else if (c == '/' || c == '-' || c == '.') {
      if (digits[part] == 0 || ++part > 2) return std::nullopt;
    } else if (c != ' ') {
      return std::nullopt;
    }
  }
  if (!any || part != 2 || digits[2] == 0) return std::nullopt;
  const auto& s = dateSettings();
  const int day = s.dayFirst ? parts[0] : parts[1];
  const int month = s.dayFirst ? parts[1] : parts[0];
  int year = parts[2];
  // With epoch 1950, "75" gives 1900 + 75 = 1975, while "30" gives 1930, before the epoch, and
  // becomes 2030. Years of three or four digits stand as typed.
  if (digits[2] <= 2) {
    // The first year from the epoch on that ends in these two digits.
    year = s.epoch - s.epoch % 100 + year;
    if (year < s.epoch) year += 100;
  }
  return dbf::Date::fromYmd(year, month, day);
}

} // namespace datastore
