#pragma once

#include "dbf/date.h"
#include "processing/dayrows.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The per-person period analysis of the personnel window: one person's
// punches of a period numbered by shift-day, made into the period processing's
// day rows (with the analysis' own texts), and laid out as the attendance
// report or the marks report, fixed-width texts of 154, 142 or 128
// characters for 8, 6 or 4 marks a day.
//
// The work tables it leaves are the station's own, in its temporary folder:
// the selected punches `rasiste` (index `irasiscod`), the shift-day rows
// `bpasiste` (index `ibpasist`), which the person's daily views read after
// it, and the report rows `bpreport`.
namespace processing {

enum class AnalysisKind {
  Attendance, // attendance punches: hours, lateness, overtime
  Marks,      // control punches: the marks of each day and their number
};

struct AnalysisRequest {
  std::string code; // CODPERSON, with or without its padding
  dbf::Date first, last;
  AnalysisKind kind = AnalysisKind::Attendance;
  int marksPerRow = 4; // 4, 6 or 8
};

// The person and the company the printouts head with.
struct AnalysisPerson {
  std::string code, name, dni;                  // as stored, padded
  std::string companyName, taxNumber, dataLine; // GPRAZONSOC, GPERUC, GPDAT1 as stored
  std::string restDays;                         // DESCANSO of the person's schedule
};

// A note of the person in the period (`incidencia`).
struct AnalysisNote {
  dbf::Date fecha;
  std::string hora, descripcio, operador; // as stored
};

// A row of the report table `bpreport`, texts without padding.
struct ReportRow {
  std::string dia;
  dbf::Date fecha;
  std::string ho, entrada;
  std::array<std::string, 8> marca;
  std::string marcae, salida, tardanza, demora, antes, horas, estado, diasextra, horasextra, horalab;
  std::string hed25, hed35, hed100, hend25, hend35, descanso, observaci;
  int nmarcas = 0;
};

struct Analysis {
  AnalysisKind kind = AnalysisKind::Attendance;
  int marksPerRow = 4;
  dbf::Date first, last;
  AnalysisPerson person;
  std::vector<ReportRow> rows;
  std::vector<AnalysisNote> notes; // attendance only, in date and time order
  std::size_t punches = 0, shiftDays = 0;
};

// What the analysis asks of the shared day rows: its programmed-rest text
// " Desc. Prog.", a worked rest day keeping its expected hours, and a row for
// every day of the period even without punches.
DayRowOptions analysisOptions(AnalysisKind kind, const std::string& storedCode);

// The day observation of the analysis: the period processing's with the
// analysis' texts; a rest day writes the row's `HED100` only.
std::string FREVALUACION(dbf::Date date, const std::string& code, const std::string& schedule, const std::string& hours,
                         DayRow& row, const EvaluationData& data, bool* restDay = nullptr);

// The number of non-empty marks, right-aligned in four characters.
std::string FNMARCAS(const std::array<std::string, 8>& marks);

// The attendance report's row of a day row, after the observation.
ReportRow attendanceRow(const DayRow& day);
// The marks report's row of a day row, `restDays` the person's rest days.
ReportRow marksRow(const DayRow& day, const std::string& restDays);

// The report's width for the marks shown each day: 154, 142 or 128.
int reportWidth(int marksPerRow);

// The texts, lines ending in CR LF (the closing dash line of the figures has
// none; the notes follow it after four blanks).
std::string attendanceReport(const Analysis& analysis);
std::string marksReport(const Analysis& analysis);
std::string reportText(const Analysis& analysis);

// The lines the printout is laid out for: the attendance report's lines
// counted at 160 characters each, 62 for the marks report.
int reportLines(const Analysis& analysis, const std::string& text);

// Share done, 0 to 100, of the person's punches gone through.
using AnalysisProgress = std::function<void(int percent)>;

// Runs the analysis over the tables of `work`, leaving `rasiste`,
// `bpasiste` and `bpreport` in the station's `temp` folder. Throws
// dbf::Error when a table cannot be read or written (InUse when another
// holds it), std::invalid_argument for a missing date or a person not on
// file. A first day after the last is no error: no day lies in that period.
Analysis analysePeriod(const std::filesystem::path& work, const std::filesystem::path& temp,
                       const AnalysisRequest& request, const AnalysisProgress& progress = {});

} // namespace processing
