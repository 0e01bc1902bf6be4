#pragma once

#include "dbf/date.h"
#include "processing/dayrows.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The daily view of the attendance adjustment window: one row per day of the
// period, made from the window's work copy after every command by the period
// processing's own per-person steps (processing/dayrows.h) with the view's
// texts, so that the view never disagrees with what a processing of the same
// punches would give.
//
// A build numbers the copy's punches by shift-day (the numbering stays in the
// copy, its rows not marked changed), and leaves two work tables in the
// station's temporary folder: the shift-day rows `bpasiste` (index
// `ibpasist` on date and code) and the view `tperiodo` (index `itffecha` on
// the date), made anew each time. Nothing here reads or writes the work copy's
// files: the window writes the copy itself.
//
// The control-punch review's view is made the same way from its copy's
// control punches: the same numbering into the same shift-day table, from
// which its own 23-field view counts each day's marks and words its
// observations in upper case.
namespace capture {

class WorkCopy;

// A row of `tperiodo` as written: texts cut to their fields, without the
// blanks that pad them on the right (the observation keeps its own), blank
// fields empty. `ESTADO`, `DIASEXTRA`, `HEND25` and `HEND35` are never
// written by this view; `HED25` and `HED35` stay blank too, so `HORASEXTRA`
// ("H/Ext") holds only the hours of a worked rest day.
struct ViewDay {
  std::string dia; // "Lun" .. "Dom"
  dbf::Date fecha;
  std::string ho, entrada;
  std::array<std::string, 8> marca;
  std::string tardanza, horas, estado, diasextra, horasextra, horalab, salida;
  std::string hed25, hed35, hed100, hend25, hend35;
  std::string observaci; // up to 30 characters
};

// A row of the control-punch view (the 23 fields of `tperiodo` that the
// control-punch review shows), kept as ViewDay keeps its texts: the mark
// count right-aligned in three characters ("  4"), the observation with its
// own blanks. A day without a shift-day has only its date, weekday and
// observation.
struct ControlViewDay {
  std::string dia; // "Lun" .. "Dom"
  dbf::Date fecha;
  std::string ho, entrada;
  std::array<std::string, 8> marca;
  std::string tardanza, horas, estado, diasextra, horasextra;
  std::string hed25, hed35, hed100, hend25, hend35;
  std::string observaci; // up to 25 characters, upper case as the view words it
};

// The two overtime blocks of a shift-day from its worked time `CHORASTRAB`:
// the time beyond eight hours (`CHORASEXTR`), of which the first two hours
// (`HED25`, "02:00" at most) and the time beyond ten hours (`HED35`).
// "00:00" throughout for an empty worked time.
struct ControlOvertime {
  std::string chorasextr, hed25, hed35;
};
ControlOvertime controlOvertime(std::string_view chorastrab);

// Whether the control-punch review may turn the day into a swapped rest:
// no shift-day (no schedule code, no mark) and a blank observation, so
// neither a rest day, a holiday nor a leave.
bool swappableControlDay(const ControlViewDay& day);

// Where the view parts from the period processing: its programmed-rest text
// " Desca. Prog.", a rest day's hours going to `HED100` alone, no 25/35 %
// bands, a 30-character observation, a row for every day of the period even
// without punches, the row of a shift-day that starts on the day after the
// period, and the shared numbering's own rule for a blank schedule code.
// `storedCode` is CODPERSON as stored (padded to 8).
processing::DayRowOptions viewOptions(const std::string& storedCode);

// The view's day observation: the processing's evaluator with the view's
// texts; on a rest day it writes the row's `HED100` only.
std::string FEVALUACION(dbf::Date date, const std::string& code, const std::string& schedule,
                        const std::string& hours, processing::DayRow& row, const processing::EvaluationData& data,
                        bool* restDay = nullptr);

// Work done so far of a build: the copy's rows walked, then the view's days
// written.
using ViewProgress = std::function<void(std::size_t done, std::size_t total)>;

// What a window's builds share: the persons, schedules and holidays of the
// working folder, read when the window opens, and the person's roster rows,
// read at the first build of a person and period. Builds run on one thread.
class DailyView {
public:
  // Reads `personal`, `horario` and `feriado` from `workFolder`; the tables
  // of every build go into `tempFolder` (made when missing). Throws
  // dbf::Error when one cannot be read.
  DailyView(std::filesystem::path workFolder, std::filesystem::path tempFolder);
  ~DailyView();
  DailyView(const DailyView&) = delete;
  DailyView& operator=(const DailyView&) = delete;

  // Reads the tables again, rosters included, for what changed meanwhile.
  void refresh();

  // Numbers the copy's punches that count (`fprocesa`), writes the shift-day
  // rows (`FPROCESARASISTENCIA`) and the view (`FPERIODO`) of the person
  // `code` (CODPERSON, padded or not) from `first` to `last`, and returns the
  // view's rows in date order: one per day of the period, then the row of a
  // shift-day that starts on the day after it. Throws dbf::Error when a work
  // table cannot be written (InUse when it is held), std::invalid_argument
  // for a period without both dates or whose first day is after its last.
  std::vector<ViewDay> build(WorkCopy& copy, std::string_view code, dbf::Date first, dbf::Date last,
                             const ViewProgress& progress = {});

  // The control-punch view of the person from `first` to `last`
  // (`FMPERIODO`): the copy's control punches of those days that count
  // (neither excluded nor annulled) are numbered as build() numbers
  // attendance punches, into the same shift-day table, from which the view
  // is made anew in the same table file (23 fields here). Returns one row per
  // day of the period in date order (two for a date on which two shift-days
  // start); the shift-day rows keep the overtime blocks computed from their
  // worked time. Throws as build() does.
  std::vector<ControlViewDay> buildControl(WorkCopy& copy, std::string_view code, dbf::Date first, dbf::Date last,
                                           const ViewProgress& progress = {});

  const std::filesystem::path& tempFolder() const;
  // The view's table and index in the temporary folder.
  std::filesystem::path viewTable() const;
  std::filesystem::path viewIndex() const;

private:
  struct Loaded;
  struct Built;

  const processing::DayRowTables& tablesFor(const std::string& code, dbf::Date first, dbf::Date last);
  // Which punches a build numbers: attendance punches, or control punches
  // of the period's days.
  enum class Marks { Attendance, Control };
  void fprocesa(WorkCopy& copy, const std::string& code, dbf::Date first, dbf::Date last, std::size_t total,
                const ViewProgress& progress, Marks marks = Marks::Attendance);
  void FPROCESARASISTENCIA();
  std::vector<ViewDay> FPERIODO(const std::string& code, dbf::Date first, dbf::Date last, std::size_t total,
                                const ViewProgress& progress);
  std::vector<ControlViewDay> FMPERIODO(const std::string& code, dbf::Date first, dbf::Date last,
                                        std::size_t total, const ViewProgress& progress);
  // DESCANSO of a schedule; empty for a code no schedule has.
  std::string restOf(std::string_view schedule) const;

  std::unique_ptr<Loaded> loaded_;
  std::unique_ptr<Built> built_;
};

} // namespace capture
