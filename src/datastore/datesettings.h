#pragma once

#include "dbf/date.h"

#include <optional>
#include <string>
#include <string_view>

// The program-wide date settings dates are written and read as text with:
// the order of day and month, whether the century shows, and the epoch that
// places a two-digit year in its century. The start of the program sets
// day/month/year with the century; the weekday routine sets the epoch 1950.
namespace datastore {

struct DateSettings {
  bool dayFirst = false;  // "dd/mm/yy" rather than "mm/dd/yy"
  bool century = false;   // four-digit years
  int epoch = 1900;       // a two-digit year yy means the first year >= epoch ending in yy
};

DateSettings& dateSettings();

// The start of the program: "dd/mm/yyyy".
void setDayMonthYearWithCentury();

// The date as text under the settings; blanks of the same width for the
// empty date.
std::string dateToText(dbf::Date date);
// A date typed as text under the settings ("/", "-" or "." between the
// parts); blank text is the empty date; nothing for text that is no date.
std::optional<dbf::Date> textToDate(std::string_view text);

} // namespace datastore
