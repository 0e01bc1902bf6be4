#pragma once

#include "dbf/date.h"
#include "schedules/schedule.h"

#include <string>
#include <string_view>
#include <vector>

// The fixed material the generator draws from: names, companies, groups,
// optional codes, the schedules every generated folder holds and the
// holiday calendar.
namespace gendata::catalogue {

struct Company {
  std::string_view name, ruc, address;
};
struct Described {
  std::string_view name, line1, line2;
};

const std::vector<Company>& companies();   // five
const std::vector<Described>& groups();    // twenty
const std::vector<Described>& options();   // five
const std::vector<std::string_view>& surnames();
const std::vector<std::string_view>& maleNames();
const std::vector<std::string_view>& femaleNames();
const std::vector<std::string_view>& streets();
const std::vector<std::string_view>& jobTitles();

// Codes 01-08: the same times every working day (08 without a meal break);
// 09-10: times per weekday; 11-12: night shifts crossing midnight, with
// their cut-off. Written as the schedule editor saves them.
const std::vector<schedules::Schedule>& schedules();
const schedules::Schedule& schedule(std::string_view code);
// Whether the schedule's shift crosses midnight on a day it works.
bool crossesMidnight(const schedules::Schedule& s);

// The roster's working times: the morning, afternoon and night shifts
// rostered persons rotate through week by week, by schedule code.
inline constexpr std::string_view kRosterBase = "02";
inline constexpr std::string_view kRosterAfternoon = "05";
inline constexpr std::string_view kRosterNight = "11";

struct HolidayDate {
  dbf::Date date;
  std::string reason;
};
// The public holidays of a year, in date order (Holy Thursday and Good
// Friday from that year's Easter).
std::vector<HolidayDate> holidays(int year);

} // namespace gendata::catalogue
