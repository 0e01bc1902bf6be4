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

  const std::filesystem::path& tempFolder() const;
  // The view's table and index in the temporary folder.
  std::filesystem::path viewTable() const;
  std::filesystem::path viewIndex() const;

private:
  struct Loaded;
  struct Built;

  const processing::DayRowTables& tablesFor(const std::string& code, dbf::Date first, dbf::Date last);
  void fprocesa(WorkCopy& copy, const std::string& code, dbf::Date first, dbf::Date last, std::size_t total,
                const ViewProgress& progress);
  void FPROCESARASISTENCIA();
  std::vector<ViewDay> FPERIODO(const std::string& code, dbf::Date first, dbf::Date last, std::size_t total,
                                const ViewProgress& progress);

  std::unique_ptr<Loaded> loaded_;
  std::unique_ptr<Built> built_;
};

} // namespace capture
