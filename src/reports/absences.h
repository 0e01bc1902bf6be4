#pragma once

#include "datastore/holidays.h"
#include "dbf/date.h"
#include "processing/punchset.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The quick absence summary: for a date range, the absences of the active
// staff, their presences with the first punch time, or each day's detailed
// text, straight from the punch table, the roster and the schedules, without
// a period being processed. A run copies the range's punches into the
// station's work table `lasiste` (index `ilasis`) and answers from them.
namespace reports {

// The three runs of one procedure: "Faltas ", "Presencias", "Faltas/Detalle".
enum class AbsenceRun { Absences, Presences, Detail };

// The word the counter's label takes during a run.
std::string absenceRunWord(AbsenceRun run);

inline constexpr int kAbsenceElements = 7;

// One listed day of a person: 1 the weekday's first three letters, 2 the
// date (dd/mm/yyyy), 3 `CODPERSON`, 4 `NOMPERSON`, 5 `DNIPERSON` (as
// stored), 6 the day's text (one blank for a presence), 7 the first punch
// time of a presence (empty otherwise).
struct AbsenceRow {
  dbf::Date fecha;
  std::array<std::string, kAbsenceElements> elements;

  const std::string& element(int n) const { return elements[static_cast<std::size_t>(n - 1)]; }
};

struct AbsenceSummary {
  std::vector<AbsenceRow> rows;
  // The personnel records counted (deleted ones left out); 0 stops a run
  // right after the punches are copied.
  std::size_t persons = 0;
};

// While the staff is walked: the personnel records counted, and the share
// done, 0 to 100, of those walked; called each time the share moves.
using AbsenceProgress = std::function<void(std::size_t persons, int percent)>;

// What a day of a person was, from the copied punches, the roster rows and
// the holidays of the range.
class AbsenceDays {
public:
  // The punches of the range in person, date and time order, the roster
  // rows of its persons and the holidays. Codes given to the look-ups are
  // CODPERSON as stored (padded), in UTF-8.
  AbsenceDays(processing::PunchSet punches, processing::Rosters rosters, datastore::HolidayCache holidays);
  AbsenceDays(const AbsenceDays&) = delete;
  AbsenceDays& operator=(const AbsenceDays&) = delete;

  const processing::PunchSet& punches() const { return punches_; }

  // The day's text: " Falta " for a rostered working day without a punch,
  // " Falta" for an unrostered working day without one; with `detail` also
  // " Descanso Prog." (a programmed rest), " Descanso " (a rest day of the
  // schedule, by its rest-day string `rest`), " Feriado" (a holiday with
  // neither a punch nor a rostered working day) and the status text of the
  // day's first punch. Empty for a day not to be listed. A holiday is no
  // working day of a person without a roster row for it.
  std::string VERFALTA(std::string_view code, dbf::Date date, std::string_view schedule, std::string_view rest,
                       bool detail) const;
  // The person's first punch time of the day ("HH:MM:SS"), or empty.
  std::string VERPRESENCIA(std::string_view code, dbf::Date date, std::string_view schedule) const;

private:
  // The person's first punch of the date; none without one. `code` as
  // stored (padded) in UTF-8.
  const processing::Punch* firstPunch(std::string_view code, dbf::Date date) const;

  processing::PunchSet punches_;
  processing::Rosters rosters_;
  datastore::HolidayCache holidays_;
  std::unordered_map<std::string, std::span<const processing::Punch>> byPerson_; // trimmed stored code
};

// One run over `first` to `last`: the punches copied into `lasiste.dbf` of
// `tempFolder` (replaced, with its index), then every personnel record of
// `workFolder` in DNI order, each active person's days tested in date
// order. A first date after the last lists nothing. Throws dbf::Error when
// a table cannot be read or the work table written (InUse when another
// holds it); nothing when a table could not be opened and the error handler
// was told to go on without it.
std::optional<AbsenceSummary> absenceSummary(AbsenceRun run, dbf::Date first, dbf::Date last,
                                             const std::filesystem::path& workFolder,
                                             const std::filesystem::path& tempFolder,
                                             const AbsenceProgress& progress = {});

} // namespace reports
