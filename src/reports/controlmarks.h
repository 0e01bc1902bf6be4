#pragma once

#include "dbf/date.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The control-mark listing: the shift-days of the last period run over
// control punches, as that run left them in the station's `bppasist`, with
// their first six marks, how many marks they hold and their status text.
namespace reports {

inline constexpr int kControlMarkElements = 15;

// One shift-day: its 15 elements, numbered from 1 by the window: 1 `DIA`,
// 2 `FECHAIN` (dd/mm/yyyy), 3 `CODSOC`, 4 the person's `NOMPERSON`,
// 5 `INGRESO`, 6-11 `MARCA1` to `MARCA6`, 12 the number of marks of
// `MARCA1` to `MARCA8`, 13 `EMPRESA`, 14 `GRUPO`, 15 the status text of
// `ESTADO`. Texts as stored, blank-padded to their widths.
struct ControlMarkDay {
  dbf::Date fechain;
  int marks = 0; // element 12 as a number
  std::array<std::string, kControlMarkElements> elements;

  const std::string& element(int n) const { return elements[static_cast<std::size_t>(n - 1)]; }
};

// The rows of the shift-day table `bppasist` whose report type is "M", in
// stored order; the name is that of the row's own person (its personnel
// code) in the personnel table of `workFolder`, whoever else shares the
// DNI; blank for a code not on file. Nothing when a table could not be
// opened and the error handler was told to go on without it.
std::optional<std::vector<ControlMarkDay>> controlMarkDays(const std::filesystem::path& bppasist,
                                                           const std::filesystem::path& workFolder);

} // namespace reports
