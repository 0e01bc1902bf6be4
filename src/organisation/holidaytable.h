#pragma once

#include "dbf/date.h"
#include "organisation/codes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The calendar of public holidays (`feriado`), keyed by the date through the
// index `iferiado` on DTOS(FECHA). One record per holiday date.
namespace organisation {

struct Holiday {
  dbf::Date date;
  std::string reason; // without its padding
  std::uint32_t recno = 0;

  friend bool operator==(const Holiday&, const Holiday&) = default;
};

// Every holiday not marked deleted, in date order; the date index is built
// anew first.
std::vector<Holiday> loadHolidays(const std::filesystem::path& folder);

// Whether a record holds the date (records marked deleted count unless the
// program-wide switch hides them).
bool holidayRegistered(const std::filesystem::path& folder, dbf::Date date);

// Appends date and reason on an exclusive open, unless a live record already
// holds the date (another station may have added it since the check).
Outcome appendHoliday(const std::filesystem::path& folder, Holiday& holiday);
// Writes the reason of the live record of that date; the date never changes.
Outcome updateHoliday(const std::filesystem::path& folder, const Holiday& holiday);
// Marks the live record of that date deleted and packs the table.
Outcome deleteHoliday(const std::filesystem::path& folder, dbf::Date date);

} // namespace organisation
