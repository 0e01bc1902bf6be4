#pragma once

#include "dbf/date.h"
#include "dbf/field.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace schedules {
struct Schedule;
}

// The period processing: the punches of a date range turned into one row per
// person and calendar day of the processed-period table `preporte`, with the
// shift-day rows of `bppasist` and the selected punches of `jasiste` beside
// it, all three replaced together at the end of a run.
namespace processing {

// Which punches a run takes. Blank codes take every company, group, option.
struct PeriodRequest {
  std::string company;
  std::string group;
  std::string option;
  char punchType = ' '; // ' ' attendance punches, 'M' control punches
  dbf::Date first, last;
  // The generated punches of `fasiste` with the roster work table, instead
  // of the punch table: their own dates, no filter.
  bool reviewGenerated = false;
};

// A run that cannot start: nothing was replaced.
class PeriodError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct PeriodSummary {
  dbf::Date first, last;  // the period processed
  std::size_t punches = 0;
  std::size_t shiftDays = 0;
  std::size_t dayRows = 0;
  std::size_t persons = 0;
};

// Share done, 0 to 100, of the persons whose steps (numbering, day rows,
// observations) are through.
using Progress = std::function<void(int percent)>;

// Whether the working folder holds generated punches waiting for review.
bool generatedPunchesExist(const std::filesystem::path& workFolder);

// The processed-period table's fields, in stored order.
const std::vector<dbf::FieldDef>& preporteFields();

// Runs the period processing over the tables of `workFolder`, writing
// `preporte.dbf` into `tempFolder`. Throws PeriodError when the first day
// is after the last, dbf::Error when a table cannot be read or replaced
// (InUse when one is held elsewhere): in every failure the three result
// tables stay as they were.
PeriodSummary processPeriod(const std::filesystem::path& workFolder, const std::filesystem::path& tempFolder,
                            const PeriodRequest& request, const Progress& progress = {});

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

// Fills a day row's worked-day fields from the shift-day's marks (the first
// ten count for the hours, the first eight are shown) and its expected
// times: hours, expected entry, exit and hours, overtime at 25 % (up to two
// hours) and 35 %, lateness.
void fillWorkedDay(DayRow& row, const std::vector<std::string>& marks, const Expected& expected);

// What the day observation looks at: holidays, roster rows, the period's
// punches and the schedules' rest days, as look-ups the caller answers from
// whatever it holds.
struct EvaluationData {
  std::function<bool(dbf::Date)> holiday;
  // HORAS of the person's roster row of that date; none without a row.
  std::function<const std::string*(const std::string& person, dbf::Date)> rosterHours;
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

// The day observation of a row, built from a holiday or programmed rest,
// the status texts of the day's valid punches, a rest day of the schedule,
// or " Falta " alone for a day without anything. On a rest day (of the
// schedule or programmed by the roster) the day's hours become its 100 %
// overtime and its expected hours.
std::string FPEVALUACION(dbf::Date date, const std::string& code, const std::string& schedule,
                         const std::string& hours, DayRow& row, const EvaluationData& data);

// Sets the day flags (and, on a worked day, the overtime sum) from the
// whole observation text.
void classifyDay(DayRow& row, const std::string& observation);

} // namespace processing
