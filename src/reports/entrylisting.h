#pragma once

#include "dbf/date.h"
#include "processing/dayrows.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The entry/exit listing of a processed period: every day row of `preporte`
// with its first punches, hours and overtime, and the totals of the grouped
// printout. The rows keep the stored texts (blank-padded to their widths),
// as the grid shows and the exports write them.
namespace reports {

inline constexpr int kEntryElements = 24;

// One day row: its 24 elements, numbered from 1 by the windows: 1 `DIA`,
// 2 `FECHA` (dd/mm/yyyy), 3 `DNI`, 4 `NOMBRE`, 5 `ENTRADA`, 6-9 `MARCA1` to
// `MARCA4`, 10 `EMPRESA`, 11 `GRUPO`, 12 `HORAS`, 13 `HED25`, 14 `HED35`,
// 15 `HED100`, 16 `HORASEXTRA`, 17 `OBSERVACI`, 18 `TARDANZA`, 19 `HO`,
// 20-23 `MARCA5` to `MARCA8`, 24 `CODIGO`.
struct EntryDay {
  dbf::Date fecha;
  std::array<std::string, kEntryElements> elements;

  const std::string& element(int n) const { return elements[static_cast<std::size_t>(n - 1)]; }
};

// Every live record of the processed period, in stored order, the table
// opened under `alias` (the grouped printout opens it under one of its
// own). Nothing when the table could not be opened and the error handler
// was told to go on without it.
std::optional<std::vector<EntryDay>> entryDays(const std::filesystem::path& preporte,
                                               const std::string& alias = "bppasist");

// The time between two marks as the interval layout prints it: the worked
// time of the pair, between parentheses ("(05:00)").
std::string markInterval(std::string_view from, std::string_view to);

// A group's footer total from its minutes of hours and of lateness: the
// whole hours right-aligned in three characters, a colon and the minutes,
// then "   / Tardanzas : " and the lateness as hours of at least two digits,
// a colon and the minutes. A period total is never cut to fit, so 100 hours
// or more show whole. A group without hours shows the blank mask "   :  ".
std::string fsumahoras(long long hoursMinutes, long long latenessMinutes);

// The footer after a group of the grouped printout.
std::string groupFooterText(std::string_view dni, std::string_view lastName, long long hoursMinutes,
                            long long latenessMinutes);

// The grouped printout's footers, one per row: a group is a run of
// consecutive rows with one personnel code (two persons who share a DNI, or
// have none, are still two groups); its last row carries the footer with
// the totals of the group's rows, every other row an empty text. One pass
// over the rows.
std::vector<std::string> groupFooters(const std::vector<EntryDay>& days);

// The listing module's lateness total; no window asks for it.
std::string FSUMATARDANZAS();

// The day evaluator the listing module offers is the period processing's
// own: there is one in the program.
using processing::FPEVALUACION;

} // namespace reports
