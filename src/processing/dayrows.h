#pragma once

#include "datastore/holidays.h"
#include "datastore/shiftdays.h"
#include "dbf/date.h"
#include "processing/punchset.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace schedules {
struct Schedule;
}

// The day rows of one person: steps 2 to 4 of the period processing, for
// the person's punches of a period. `FIPROCASISTE` numbers the punches by
// shift-day (the rules of datastore/shiftdays.h) and makes one shift-day row of each
// shift-day's first ten marks (the rows of `bppasist`); `fpreparafinal`
// then makes one day row per calendar day of the period (the rows of
// `preporte`): the expected times (`expectedTimes`), the worked day
// (`fillWorkedDay`), the observation (`FPEVALUACION`) and the day flags
// (`classifyDay`).
//
// These are the functions the daily views of the adjustment windows and the
// per-person analysis call for their own rows: they build the same day rows
// from the same punches, rosters and schedules, each keeping its own texts
// where it shows others. Nothing here reads or writes a
// table; the caller reads what the steps look up (DayRowTables) once and
// gives each person's punches in a PersonContext.
namespace processing {

// One row of the processed period, as stored (texts without padding).
struct DayRow {
  std::string codigo, dni, nombre, dia;
  dbf::Date fecha;
  std::string ho, entrada;
  std::array<std::string, 8> marca;
  std::string marcae, salida, tardanza, demora, antes, horas, estado, diasextra, horasextra, horalab;
  std::string hed25, hed35, hed100, hend25, hend35;
  bool descanso = false, feriado = false, descmedi = false, vacacion = false, falta = false, permiso = false,
       natalidad = false, suspension = false, persingoc = false, remunerab = false, comision = false,
       laborado = false;
  std::string observaci;
  std::string empresa, grupo;
  bool bploficial = false;
};

// What a day was expected to be: entry, exit and hours.
struct Expected {
  std::string entry, exit, hours;
};
// The day's expected times: the roster row's when there is one (entry,
// exit, hours of the row), else the schedule's (the general times of an "N"
// schedule, the weekday's of a "V" one), else nothing.
Expected expectedTimes(const std::optional<std::array<std::string, 3>>& roster, const schedules::Schedule* schedule,
                       dbf::Date date);
// The same with the hours of the schedule's general times already known
// (schedules::dayHours of them), as a run over many days reckons them once.
Expected expectedTimes(const std::optional<std::array<std::string, 3>>& roster, const schedules::Schedule* schedule,
                       dbf::Date date, const std::string& generalHours);

// Fills a day row's worked-day fields from the shift-day's marks (the first
// ten count for the hours, the first eight are shown) and its expected
// times: hours, expected entry, exit and hours, overtime at 25 % (up to two
// hours) and 35 %, lateness.
void fillWorkedDay(DayRow& row, const std::vector<std::string>& marks, const Expected& expected);
// The same for the shift-days that start on one date and share its row:
// their marks follow one another, and the hours are the sum of each
// shift-day's own hours (each reckoned over its own marks, so a midnight
// exit closes its own shift), the overtime following from the sum.
void fillWorkedDay(DayRow& row, const std::vector<std::vector<std::string>>& shiftMarks, const Expected& expected);

// What the day observation looks at: holidays, roster rows, the period's
// punches and the schedules' rest days, as look-ups the caller answers from
// whatever it holds.
struct EvaluationData {
  std::function<bool(dbf::Date)> holiday;
  // HORAS of the person's roster row of that date; none without a row.
  std::function<std::optional<std::string_view>(const std::string& person, dbf::Date)> rosterHours;
  // Calls `each` with the status code and the CONTROL mark of every punch of
  // the person dated that day, in time order.
  std::function<void(const std::string& person, dbf::Date,
                     const std::function<void(const std::string& estado, const std::string& control)>& each)>
      punches;
  // DESCANSO of a schedule; none for a code no schedule has.
  std::function<const std::string*(const std::string& schedule)> scheduleRest;
  // The person's own schedule code; none for a person not on file.
  std::function<const std::string*(const std::string& person)> personSchedule;
};

// Where the callers of the day rows part from the period processing: the
// per-person analysis words a programmed rest day its own way, keeps a worked
// rest day's expected hours, and prints every day of the period even for a
// person without a punch in it.
struct DayRowOptions {
  std::string programmedRest = " Descanso Prog.";
  // A worked rest day's hours also become its expected hours.
  bool restSetsExpectedHours = true;
  // A person without shift-days still gets a row for every day; `person`
  // (CODPERSON as stored) then says whose rows they are.
  bool rowsWithoutPunches = false;
  std::string person;
  std::size_t observationWidth = 25;
  // The cut-off of a shift-day whose schedule code is blank; none: no
  // cut-off, as the shared numbering has it.
  std::string blankCodeCutoff = "23:59";
  // What the shift-day rows carry as their report type (`BPTREPORTE`): "M"
  // for the rows of a run over control punches, which the control-mark
  // listing lists; blank for attendance.
  std::string reportType;
  // Whether the hours beyond the expected ones are split into the 25 % and
  // 35 % bands; without, those stay blank and a day's overtime is only what
  // a rest day gives at 100 %.
  bool overtimeBands = true;
  // Whether a shift-day that starts after the last day (the punches given
  // may run into the day after it) keeps its row after the period's days.
  bool rowsAfterLastDay = false;
  // Whether a rest day whose worked time is "00:00" (event rows alone, or
  // punches within one minute) loses its expected entry and lateness as a
  // worked rest day does. The period processing keeps them on such a day,
  // which it counts as not worked.
  bool zeroTimeRestAsWorked = false;
};

// The day observation of a row, built from a holiday or programmed rest,
// the status texts of the day's valid punches, a rest day of the schedule,
// or " Falta " alone for a day without anything. On a rest day (of the
// schedule or programmed by the roster) the day's hours become its 100 %
// overtime and, as `options` say, its expected hours. `restDay`, when
// given, tells whether the day was a rest day, whatever the text says.
std::string FPEVALUACION(dbf::Date date, const std::string& code, const std::string& schedule,
                         const std::string& hours, DayRow& row, const EvaluationData& data,
                         const DayRowOptions& options = {}, bool* restDay = nullptr);

// Sets the day flags (and, on a worked day, the overtime sum) from the
// whole observation text. A worked rest day (its text holds "esca", or
// `restDay` says so) is paid at 100 % only: no lateness, no expected entry,
// no 25 or 35 % band.
void classifyDay(DayRow& row, const std::string& observation, bool restDay = false);

// The weekday's first three letters ("Lun" .. "Dom"), without touching the
// program-wide date settings, which the steps of several persons running
// side by side may not share.
std::string dayShort(dbf::Date d);

// What every person's steps look up, read once and shared by all of them;
// never changed while they run.
struct DayRowTables {
  const Persons& persons;
  const Schedules& schedules;
  const Rosters& rosters;          // the roster table: expected times and observations
  const Rosters& numberingRosters; // the rows the numbering follows (the roster work table when reviewing)
  const datastore::HolidayCache& holidays;
  std::map<std::string, datastore::ShiftSchedule> shiftSchedules; // the schedules as the numbering reads them
  std::map<std::string, std::string> generalHours; // each schedule's general times' hours

  DayRowTables(const Persons& persons, const Schedules& schedules, const Rosters& rosters,
               const Rosters& numberingRosters, const datastore::HolidayCache& holidays);
};

// One person's steps: the shared tables, the period, and the person's
// punches of the set (one code, in date and time order).
struct PersonContext {
  const DayRowTables& tables;
  dbf::Date first, last;
  const PunchSet& set;
  std::span<const Punch> punches;

  std::string code() const;     // CODPERSONA as stored (padded), in UTF-8
  const Person* person() const; // none for a code not on file
};

// A shift-day row of `bppasist`.
struct ShiftRow {
  std::string code, codsoc, horario, estado, opcion, empresa, grupo, dia, reporte;
  dbf::Date fechain;
  std::array<std::string, 10> marks;
};

// The fields of a punch the day rows read besides its time.
struct PunchDetail {
  std::string estado, control, codsoc, empresa, grupo;
};

// What FIPROCASISTE leaves of one person: each punch's numbering and
// details, in the order of the person's punches, and the shift-day rows.
struct NumberedPunches {
  std::vector<datastore::ShiftMark> marks;
  std::vector<PunchDetail> details;
  std::vector<ShiftRow> shiftRows;
};

// Step 2 for one person: the shift-day numbering of the punches, and one
// row per shift-day with its first ten marks.
NumberedPunches FIPROCASISTE(const PersonContext& person, const DayRowOptions& options = {});

// Steps 3 and 4 for one person: one row per calendar day of the period (none
// for a person without shift-days), then each row's observation and day
// flags.
std::vector<DayRow> fpreparafinal(const PersonContext& person, const NumberedPunches& numbered,
                                  const DayRowOptions& options = {});

} // namespace processing
