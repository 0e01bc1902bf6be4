#pragma once

#include "dbf/date.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The two summaries of a processed period: the condensed summary, one row
// per person with the period's hours, day counts, overtime and lateness, and
// the weekly summary, one row per person and seven-day window with the hours
// of each day. Both read what the period processing left (the processed
// period `preporte` and its shift-day rows `bppasist`) and compute no day
// row of their own. Their rows are texts of fixed widths, as the windows
// show, print and export them.
namespace reports {

// A listing row: its elements in order, numbered from 1 by the windows.
using SummaryRow = std::vector<std::string>;

// A date as the summaries write it, dd/mm/yyyy; ten blanks for none.
std::string summaryDate(dbf::Date date);

// --- Condensed summary -----------------------------------------------------

// One blank, the text without the blanks around it, one blank: how the
// full export writes its hour and company columns.
std::string FCTEXTO(std::string_view text);

// The minutes of a long-time text ("  2:05" gives "  125"): the value of
// what stands before the colon times 60 plus the two digits after it,
// right-aligned in five characters (wider only for a value that needs it).
std::string FMINUTOS(std::string_view longTime);

// Minutes as a long-time text: the whole hours right-aligned in three
// characters, a colon, the minutes as two digits ("  2:05", "  0:00").
// Hours that need more digits get them rather than being cut.
std::string longTimeText(long long minutes);

inline constexpr int kCondensedElements = 28;

struct CondensedSummary {
  dbf::Date first, last;        // the period: the first and the last record's date
  std::string status;           // "Reporte Condensado entre el " and the period
  std::vector<SummaryRow> rows; // 28 elements each
};

// Share done, 0 to 100, of the records read; called each time it moves.
using SummaryProgress = std::function<void(int percent)>;

// The condensed summary of the processed period `preporte`: a person is a
// run of consecutive records with one code, as the processing writes them.
// Nothing when the table could not be opened and the error handler was told
// to go on without it.
std::optional<CondensedSummary> condensedSummary(const std::filesystem::path& preporte,
                                                 const SummaryProgress& progress = {});

// --- Weekly summary --------------------------------------------------------

inline constexpr std::array<std::string_view, 7> kDayNames = {"Domingo", "Lunes",   "Martes", "Miercoles",
                                                              "Jueves",  "Viernes", "Sabado"};
inline constexpr int kWeeklyElements = 14;

// The fourteen headings of the weekly grid, the day names starting with
// the weekday of `first` (Domingo first for the empty date).
std::vector<std::string> weeklyHeadings(dbf::Date first);

// The hours of each processed day, looked up by date and personnel code.
class ProcessedHours {
public:
  // Nothing read: every day is "00:00".
  ProcessedHours() = default;
  // Every record of `preporte`; the first of a date and code stands.
  explicit ProcessedHours(const std::filesystem::path& preporte);

  // The `HORAS` of the processed row of that date and personnel code as
  // stored, or "00:00" when there is none.
  std::string FCALCDIA(dbf::Date date, std::string_view code) const;

  bool opened() const { return opened_; }

private:
  struct KeyHash {
    std::size_t operator()(const std::pair<long, std::string>& k) const noexcept;
  };
  std::unordered_map<std::pair<long, std::string>, std::string, KeyHash> hours_;
  bool opened_ = true;
};

// The week's hours and minutes as the total column shows them: the hours
// right-aligned in three characters, a colon, the minutes right-aligned in
// two with a blank before a single digit (" 45: 5").
std::string weekTotalText(long long hours, long long minutes);
// The hours above 48 of a week of that many minutes: the excess as hours
// right-aligned in two, a colon and the minutes right-aligned in two
// (48:30 gives " 0:30"); "--:--" when the week does not pass 48 hours.
std::string hoursAbove48Text(long long minutes);
// "Desde el " + the window's first date + "al " + its seventh date.
std::string weekPeriodText(dbf::Date first);
// "S", the week number in one character ("*" from the tenth), a blank.
std::string weekLabel(int week);

// The earliest and the latest shift date of the shift-day rows; both empty
// when there is none.
struct WeekSpan {
  dbf::Date first, last;
};
// Nothing when the table could not be opened and the error handler was told
// to go on without it.
std::optional<WeekSpan> weekSpan(const std::filesystem::path& bppasist);

// The weekly rows over the persons of the working folder's `personal` in
// code order, the hours from the processed period `preporte`: the first
// window starts on the span's first date; each later one is listed while
// its seventh day is not after the last. No rows for an empty span. Nothing
// when a table could not be opened and the error handler was told to go on
// without it.
std::optional<std::vector<SummaryRow>> weeklyRows(const WeekSpan& span, const std::filesystem::path& preporte,
                                                  const std::filesystem::path& workFolder);

struct WeeklySummary {
  dbf::Date first, last;             // the span
  std::vector<std::string> headings; // aTitulo: fourteen
  std::vector<SummaryRow> rows;      // 14 elements each
};

// Both steps at once.
std::optional<WeeklySummary> weeklySummary(const std::filesystem::path& bppasist,
                                           const std::filesystem::path& preporte,
                                           const std::filesystem::path& workFolder);

// The weekly export's and printout's DNI: element 1 from its fourth
// character for eight characters, as the other listings cut it.
std::string weeklyDni(std::string_view element1);
// The name: element 2 from its fourth character for 50 characters.
std::string weeklyName(std::string_view element2);

} // namespace reports
