#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The live monitor's rows: a punch as the clock reports it the moment it is
// made, turned into the row the monitor lists. Nothing here is stored.
namespace clocks {

// A punch as a clock's event brings it. Clocks of text ids (those that take
// the SSR_ calls) send the id as text; the others send a number, kept here
// as its decimal text.
struct MonitoredPunch {
  std::string id;
  bool textIds = false;
  int verify = 0;
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

// The personnel code a clock id names: an id of 1 to 8 digits (blanks
// around it aside), left-padded with zeros to eight. Any other id names
// nobody, as a longer one cut down to eight would name another person.
std::optional<std::string> personnelCode(std::string_view id);

// How the person proved who they were. The two kinds of clock number their
// methods differently, so 4 and 15 read differently on each.
std::string verificationText(int method, bool textIds);

// dd-mm-yyyy and hh:mm:ss.
std::string punchDateText(int year, int month, int day);
std::string punchTimeText(int hour, int minute, int second);

// What the row shows of the person.
struct ShownPerson {
  std::string dni, name;
};

// For an id that names nobody on file.
ShownPerson unidentified();

struct MonitorRow {
  std::string date, time, code, dni, name, verification;
};

// The row of a punch. The code column holds the id left-padded with zeros
// to `codeWidth` (never cut) when the id names a person's code, else the id
// as the clock sent it.
MonitorRow monitorRow(const MonitoredPunch& punch, const ShownPerson& person, std::size_t codeWidth = 8);

} // namespace clocks
