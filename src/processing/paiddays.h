#pragma once

#include "dbf/date.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The older computation of the computed workday table `bpasiste`, straight
// from the punch table: each person's shift-days with up to twenty marks,
// the expected times, worked time, lateness mark, overtime bands, night time
// and what the overtime is worth by the person's pay and pay mode.
//
// Two callers are built for it and nothing opens either: the personnel
// window's `fiprocesar` (one selection, as given) and the batch window
// `Tprocesaasistencia`, which also marks rest days and holidays, keeps a
// lateness text and leaves out the rows that start after the last day.
// The table goes into the station's temporary folder, as the per-person
// analysis leaves its own.
namespace processing {

// Which punches are taken. Blank texts take everyone; the punch type is
// " " for attendance punches and "M" for control punches.
struct PaidDaysRequest {
  std::string company; // AEMPRESA of the punch
  std::string group;   // AGRUPO of the punch
  std::string option;  // GPOPCIONAL of the punch's person
  std::string dni;     // CODSOC of the punch
  std::string code;    // CODPERSONA of the punch
  char punchType = ' ';
  dbf::Date first, last;
};

// What the batch window adds to the computation.
struct PaidDaysOptions {
  // Stores BPLDESCANS, BPLFERIADO and BPTARDANZA, counts a holiday as an
  // extra day, and drops the shift-days that start after the last day.
  bool batch = false;
};

// One row of `bpasiste` as computed, texts without padding.
struct PaidDay {
  std::string codperson, codsoc, horario, estado, opcion, empresa, grupo, dia;
  dbf::Date fechain, fechafin;
  std::array<std::string, 20> marca;
  std::string ultmarca;
  std::string ingreso, bpsalida, bphorasnor, tolerancia;
  std::string chorastrab;
  std::string diaextra; // "S" on an extra day, else "N"
  std::string tardanza; // "S" when the first mark is after the tolerance, else "N"
  std::string bphoraext1, bphoraext2, bphoraext3;
  double bphoraexj1 = 0, bphoraexj2 = 0, bphoraexj3 = 0;
  std::string bphoranoct, bpnocturno;
  double bphoranext = 1;
  double sueldodia = 0, sueldohora = 0;
  double valhoraex1 = 0, valhoraex2 = 0, valhoraex3 = 0, valtothora = 0;
  // Batch only.
  bool bpldescans = false, bplferiado = false;
  std::string bptardanza;
};

// Share done, 0 to 100, of the selected punches gone through.
using PaidDaysProgress = std::function<void(int percent)>;

// Computes the rows over the tables of `work` and writes them, in person and
// date order, as `bpasiste` (made anew) in the station's `temp` folder.
// Deleted punches and punches marked "XX" are never taken, whatever the
// hide-deleted switch says. An empty period, or a first day after the last,
// selects nothing. Throws dbf::Error when a table cannot be read or written.
std::vector<PaidDay> computePaidDays(const std::filesystem::path& work, const std::filesystem::path& temp,
                                     const PaidDaysRequest& request, const PaidDaysOptions& options = {},
                                     const PaidDaysProgress& progress = {});

// The overtime worth of one band: hour pay x (hours + minutes / 60) of the
// band's "HH:MM" x the night factor x the band's factor.
double bandValue(double hourPay, const std::string& band, double nightFactor, double bandFactor);

} // namespace processing
