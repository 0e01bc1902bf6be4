#pragma once

#include "dbf/date.h"
#include "dbf/field.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// The period processing: the punches of a date range turned into one row per
// person and calendar day of the processed-period table `preporte`, with the
// shift-day rows of `bppasist` and the selected punches of `jasiste` beside
// it, all three replaced together at the end of a run.
//
// The run is told in period.cpp; its parts are the punch set (punchset.h),
// the day rows of one person (dayrows.h), the result tables (results.h) and
// the one parallel helper (parallel.h).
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
// `jasiste.dbf` there and `preporte.dbf` with `bppasist.dbf` into the
// station's `tempFolder`. Throws PeriodError when the first day
// is after the last, dbf::Error when a table cannot be read or replaced
// (InUse when one is held elsewhere): in every failure the three result
// tables stay as they were.
PeriodSummary processPeriod(const std::filesystem::path& workFolder, const std::filesystem::path& tempFolder,
                            const PeriodRequest& request, const Progress& progress = {});

} // namespace processing
