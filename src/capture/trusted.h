#pragma once

#include "capture/consolidate.h"
#include "capture/generate.h"
#include "capture/workcopy.h"
#include "dbf/date.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {
class Table;
}
namespace schedules {
struct Schedule;
}

// Punches generated for chosen staff (the trusted staff, and staff on a
// programmed roster) instead of, or beside, their clocked ones. A generation
// fills the work table `fasiste` of the working folder; "Consolidar" writes
// what it generated or changed into the punch table, once.
namespace capture {

// A person the generation works for, as the list shows them.
struct TrustedPerson {
  RowOwner owner;       // code, DNI, name, company, group
  std::string schedule; // the person's schedule code
};

// What becomes of the persons' clocked punches.
enum class Replacement {
  None,     // kept; the generated ones go beside them
  Replace,  // "Reemplazar segun  Horario": voided
  KeepLate, // "Dejar Solo Tardanzar": voided, but a late first punch stays
};

// The options of a generation.
struct TrustedRequest {
  dbf::Date first, last;           // the range ("Fecha Inicio", "Fecha Final ")
  std::array<bool, 7> weekdays{};  // Monday first; the schedule generation only
  bool restAndHolidays = false;    // "Feriados y Descansos"
  bool onlyWithAttendance = false; // "Marcar Solo Si Hay Asistencia"
  bool leaveMarksStop = false;     // "No Marcar Si Hay Marcas especiales "
  Replacement replacement = Replacement::None;
  int variation = 1;   // "Variacion Ajuste", minutes
  int lateMinutes = 1; // "Min. para Tardanza "
};

// The persons' statuses that say a day is taken by leave.
inline constexpr std::string_view kLeaveMarks = "VDLHNMPGSC";

// Minutes of a day of the cut-off that decides attendance; a cut-off before
// every time of the day.
inline constexpr int kBeforeEveryTime = -1;

// The work table in memory: the chosen persons' attendance rows of the range
// (marked "PROCESO") in the punch table's record order, then the generated
// punches in the order they were made. A row is written by "Consolidar" only
// when its LMODIF says this generation made or changed it.
class TrustedGeneration {
public:
  TrustedGeneration() = default;

  // The attendance punches, leave and event rows of the persons with these
  // codes (control punches left out) from `first` to `last`, read through
  // the punch index by person, never a deleted row.
  static TrustedGeneration read(const std::filesystem::path& workFolder, const std::vector<std::string>& codes,
                                dbf::Date first, dbf::Date last);

  // Takes a stored row as the reader does: marked "PROCESO", not changed.
  void addStored(PunchRow row);

  // Voids every valid punch; leave and event rows ("xx") and punches voided
  // before stay as they are. Returns how many.
  std::size_t voidPunches();

  // The attendance test of a person's day: the first of the person's rows of
  // that day in time order that is a leave mark (looked at when
  // `leaveMarks`) or a punch whose hour and minute lie after the cut-off
  // decides, a leave mark against the day. A row that holds no time is never
  // after the cut-off. No such row: no attendance.
  bool attended(std::string_view code, dbf::Date day, int cutOffMinutes, bool leaveMarks) const;

  // The late-first-punch rule: when the person's first clocked punch of the
  // day lies `minutes` or more after the scheduled entry "HH:MM", it stays
  // (voided here, it is valid again) and true says no entry is generated.
  bool keepsLateEntry(std::string_view code, dbf::Date day, std::string_view entry, int minutes);

  // Appends a generated punch of a scheduled time "HH:MM", shifted by its
  // own variation; a time that makes no punch adds nothing (false).
  bool addPunch(const TrustedPerson& person, dbf::Date fecha, std::string_view time, std::string_view scheduleCode,
                int variation, VariationSource& source);

  // Whether the day is marked: the attendance test when the request asks for
  // it, then rest days and holidays unless they are marked too.
  bool dayMarked(std::string_view code, dbf::Date day, int cutOffMinutes, std::string_view rest,
                 const TrustedRequest& request, const std::function<bool(dbf::Date)>& holiday) const;

  // The person's punches from the schedule over the request's days; nothing
  // without a schedule. Returns how many were generated.
  std::size_t generateFromSchedule(const TrustedPerson& person, const schedules::Schedule* schedule,
                                   const TrustedRequest& request, const std::function<bool(dbf::Date)>& holiday,
                                   VariationSource& source);

  // The punches of one roster row: its six times (a blank one is "00:00"),
  // each on the row's day or, earlier than the first, on the next day. The
  // schedule is the first of `rosterSchedules` (type "N" schedules in the
  // schedule table's order) whose first entry is the row's; with none the
  // punches carry "ZZ" and the day has no rest days and no cut-off. Returns
  // how many were generated.
  std::size_t generateFromRoster(const TrustedPerson& person, dbf::Date day, const std::array<std::string, 6>& times,
                                 const std::vector<schedules::Schedule>& rosterSchedules, const TrustedRequest& request,
                                 const std::function<bool(dbf::Date)>& holiday, VariationSource& source);

  const std::vector<PunchRow>& rows() const { return rows_; }
  std::size_t generated() const { return generated_; }
  // Rows voided by this generation and still voided.
  std::size_t voided() const;

  // Writes the rows as `fasiste.dbf` of the folder, with the punch table's
  // structure and the index `ifasiscod` (DNI, date, time), replacing the one
  // there. TableInUse when another station holds it.
  void writeTable(const std::filesystem::path& workFolder) const;

private:
  enum class Origin { Stored, Generated };
  std::size_t append(PunchRow row, Origin origin);
  // The person's rows of a day, in time order.
  std::vector<std::size_t> dayRows(std::string_view code, dbf::Date day) const;

  std::vector<PunchRow> rows_;
  std::vector<Origin> origin_;
  std::vector<bool> voidedHere_;
  std::map<std::string, std::vector<std::size_t>, std::less<>> byPersonDay_;
  std::size_t generated_ = 0;
};

// Minutes of the cut-off of a schedule day: a "V" schedule's is the day's
// entry less one hour (an entry in hour 00 gives kBeforeEveryTime), an "N"
// schedule's its CORTEDS.
int cutOffMinutes(const schedules::Schedule& schedule, std::string_view entry);

struct TrustedSummary {
  std::size_t stored = 0;    // rows of the punch table taken
  std::size_t generated = 0; // punches generated
  std::size_t voided = 0;    // punches voided
};

// "Procesar Seleccion" of the schedule window: `fasiste` replaced by the
// persons' rows of the range and their generated punches, each person's
// from the schedule of that code among `schedules`. Fewer than two persons
// is no selection: `fasiste` is left empty. `progress` gets the share done,
// 0 to 100, after each person. Holidays come from the folder's holiday table.
TrustedSummary generateForSchedules(const std::filesystem::path& workFolder, const std::vector<TrustedPerson>& persons,
                                    const std::vector<schedules::Schedule>& schedules, const TrustedRequest& request,
                                    VariationSource& source, const std::function<void(int)>& progress = {});

// One row of the roster work table `temptareo`: the person, the day and the
// six times as stored.
struct RosterRow {
  std::string code;
  dbf::Date fecha;
  std::array<std::string, 6> times; // ING1, SAL1, ING2, SAL2, ING3, SAL3
};

// The live rows of the folder's roster work table, in record order.
std::vector<RosterRow> readRosterRows(const std::filesystem::path& workFolder);

// The schedules of type "N" of the folder, in the schedule table's order.
std::vector<schedules::Schedule> readRosterSchedules(const std::filesystem::path& workFolder);

// "Procesar Seleccion" of the roster window: `fasiste` replaced by the
// chosen persons' rows of the range (none unless two or more are chosen),
// voided in replace mode, and the punches of every roster row whose person
// is on file, whoever is chosen. `progress` follows the roster rows.
TrustedSummary generateForRoster(const std::filesystem::path& workFolder, const std::vector<TrustedPerson>& chosen,
                                 const TrustedRequest& request, VariationSource& source,
                                 const std::function<void(int)>& progress = {});

// `fasiste` held exclusive for its consolidation.
class GeneratedTable {
public:
  // TableInUse ("fasiste") when another station holds it.
  explicit GeneratedTable(const std::filesystem::path& workFolder);
  ~GeneratedTable();
  GeneratedTable(const GeneratedTable&) = delete;
  GeneratedTable& operator=(const GeneratedTable&) = delete;

  static bool exists(const std::filesystem::path& workFolder);

  // Every record, deleted ones too.
  std::uint32_t recordCount() const;

  // Writes the rows of the table that the generation made or changed and no
  // consolidation wrote yet, skipping deleted rows, onto attendance punches
  // of the punch table (consolidate.h), under the operator's code; then
  // clears their LMODIF here, so that a second consolidation writes nothing.
  // TableInUse ("asiste") when the punch table is held: nothing written.
  ConsolidateResult consolidate(std::string_view operatorCode);

private:
  std::filesystem::path work_;
  std::unique_ptr<dbf::Table> table_;
};

} // namespace capture
