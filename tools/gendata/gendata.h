#pragma once

#include "dbf/date.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Builds a ready working folder full of believable data: companies, groups,
// optional codes, schedules (day, per-weekday and night shifts), persons,
// rosters, holidays and punches, some days late, some with a punch
// forgotten, some on leave, some with control punches. The punches of the
// days before the period are in `asiste` as downloads left them; those of
// the period go into `asiste` as well, or into the state file of an
// emulated clock, to be downloaded through the program.
namespace gendata {

// Shares of the days on which something out of the ordinary happens; each
// working day draws at most one of the first four.
struct Rates {
  double late = 0.05;        // the entry comes 1 to 45 minutes after the scheduled time
  double forgotten = 0.02;   // one punch after the entry is missing (an odd count)
  double absent = 0.015;     // no punch and no leave mark
  double leave = 0.03;       // a leave mark "xx" (vacation, medical, permits) instead of punches
  double shortOrLong = 0.05; // two punches (no meal punches) or six (an errand out and back)
  double overtime = 0.05;    // the exit comes 1 to 4 hours late (at most 2 on a night shift)
  double control = 0.01;     // two control punches on a control clock beside the day's punches
  double restWorked = 0.03;  // a rest day worked anyway (a morning)
  double holidayWorked = 0.10;
  double corrected = 0.5;    // of the forgotten punches before the period, those an operator added later
};

enum class Scenario {
  Random,  // as many persons as asked, drawn from the seed
  Handful, // five fixed persons over the week of 4-10 March 2024 (see handfulRequest)
};

struct Request {
  std::filesystem::path folder; // the working folder to fill
  Scenario scenario = Scenario::Random;
  int persons = 40;  // active
  int inactive = 10; // left before or during the dates covered
  int companies = 3; // 1..5
  int groups = 8;    // 1..20
  int options = 3;   // 1..5
  dbf::Date from, to;  // the period
  int historyDays = 30; // days of punches before the period, already in asiste
  std::uint64_t seed = 1;
  double rosterShare = 0.2; // share of active persons who work on a roster
  Rates rates;
  // Not empty: the period's attendance punches go to this emulated clock
  // state file (its users are the active persons), not into asiste.
  std::filesystem::path clockState;
  // Not empty: clock slot 1 is reached over the network at this address.
  std::string clockAddress;
  std::string cipherKey;     // key of the operators table
  std::string adminPassword; // of the operator ADMIN
  bool overwrite = false;    // a folder holding files may be filled (its tables are replaced)
};

// The Handful scenario: persons 00001001 and 00001002 on day schedules,
// 00001003 on a night shift crossing midnight, 00001004 late once and
// 00001005 with one forgotten punch, the period 4-10 March 2024 after one
// week of ordinary history.
Request handfulRequest(std::filesystem::path folder);

struct Person {
  std::string code; // 8 digits
  std::string dni;
  std::string name; // UTF-8
  std::string company, group, option;
  std::string schedule; // the person's own schedule code
  bool active = true;
  bool rostered = false; // has a roster row for every day
  dbf::Date hired, left;  // left: empty while active
  std::string clockUser() const; // the user id on the clock: the code's number
};

// What a test can check the processed period against. Dates are those of
// the shift-day's start (a night shift's entry).
struct LateArrival {
  std::string code;
  dbf::Date date;
  std::string expected; // "HH:MM", the scheduled or rostered entry
  std::string arrival;  // "HH:MM:SS", the first punch of the day
  int minutes = 0;      // arrival's HH:MM minus expected
};
struct ForgottenPunch {
  std::string code;
  dbf::Date date;
  std::string missing; // "HH:MM", when the punch not made would have come
  int punches = 0;     // punches made on that shift-day
};
struct LeaveMark {
  std::string code;
  dbf::Date date;
  char status = 'V';
};

struct Summary {
  int activePersons = 0, inactivePersons = 0;
  int schedules = 0, holidays = 0;
  std::uint64_t rosterRows = 0;
  std::uint64_t historyRows = 0; // asiste rows dated before the period
  std::uint64_t periodRows = 0;  // asiste rows dated within the period (or later)
  std::uint64_t clockPunches = 0; // period punches left on the clock
  std::uint64_t controlPunches = 0, leaveMarks = 0;
  int clockUsers = 0;
};

struct Result {
  std::vector<Person> persons; // active first, in code order
  std::vector<dbf::Date> holidays;
  // Within the period only, in date and code order.
  std::vector<LateArrival> late;
  std::vector<ForgottenPunch> forgotten;
  std::vector<LeaveMark> leave;
  Summary summary;
};

// Fills the folder (created when missing). Refuses, before writing
// anything, a folder holding files unless `overwrite`, an empty or reversed
// period and counts out of range: std::invalid_argument with a Spanish
// text. With `overwrite`, the folder's tables, indexes, memo files and
// "user020.dat" are removed first; nothing else is touched.
Result build(const Request& request);

// Points clock 1 of a filled folder at a network clock at `address`: its
// slot in "user020.dat" and its line in the clock list. Used when the
// emulated clock's address is known only once it listens (another clock may
// hold the one first meant). Throws std::invalid_argument with a Spanish
// text for an address the fields cannot hold, dbf::Error as the engine does.
void pointClock(const std::filesystem::path& folder, const std::string& address);

} // namespace gendata
