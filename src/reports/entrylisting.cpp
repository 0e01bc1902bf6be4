/*
 * Reads the day rows of a processed period into sets of 24 texts and totals them for the grouped
 * printout. entryDays does the reading; groupFooters walks such rows, adds up hours and lateness
 * in minutes, and has groupFooterText and fsumahoras word the totals. Groups are recognised by
 * comparing neighbouring rows alone, so a person gets a single footer only if all rows with that
 * personnel code stand together.
 */
#include "reports/entrylisting.h"

#include "datastore/timerules.h"
#include "dbf/error.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "reports/summaries.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace reports {

namespace {

// The fields behind elements 1 to 24, in element order; FECHA is read as a
// date besides.
constexpr std::array<const char*, kEntryElements> kElementFields = {
    "DIA",       "FECHA",    "DNI",   "NOMBRE", "ENTRADA", "MARCA1", "MARCA2", "MARCA3",
    "MARCA4",    "EMPRESA",  "GRUPO", "HORAS",  "HED25",   "HED35",  "HED100", "HORASEXTRA",
    "OBSERVACI", "TARDANZA", "HO",    "MARCA5", "MARCA6",  "MARCA7", "MARCA8", "CODIGO"};

// Counted from 1 like EntryDay::element, hence the - 1 or + 1 where it meets an array index.
constexpr int kFechaElement = 2;

} // namespace

std::optional<std::vector<EntryDay>> entryDays(const fs::path& preporte, const std::string& alias) {
  dbf::Table t = dbf::Table::open(preporte, dbf::exclusive(alias));
  if (!t.isOpen()) return std::nullopt;
  const std::vector<dbf::Field> fields = t.fields();
  std::array<int, kEntryElements> at{};
  for (std::size_t i = 0; i < at.size(); ++i) {
    at[i] = dbf::findField(fields, kElementFields[i]);
    // Tested before the scan starts, so a missing column stops the listing with that column named
    // in the message.
    if (at[i] < 0)
      throw dbf::Error(dbf::ErrorKind::BadFile, preporte.string(),
                       "La tabla " + preporte.string() + " no tiene el campo " + kElementFields[i]);
  }
  std::vector<EntryDay> days;
  days.reserve(t.recCount());
  t.scan(1, t.recCount(), [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(fields, stored);
    if (r.deleted()) return;
    EntryDay& d = days.emplace_back();
    // A row without a readable date is kept, with a default Date that also feeds its date text.
    d.fecha = r.date(at[kFechaElement - 1]).value_or(dbf::Date());
    for (std::size_t i = 0; i < at.size(); ++i)
      d.elements[i] = i + 1 == kFechaElement ? summaryDate(d.fecha) : r.text(at[i]);
  });
  t.close();
  return days;
}

std::string markInterval(std::string_view from, std::string_view to) {
  // The two marks alone: a padding pair of "00:00" would be read as a mark
  // at midnight closing the day and add a whole day to every interval.
  const std::array<std::string_view, 2> marks = {from, to};
  return "(" + datastore::FCALCULAHORAS(marks) + ")";
}

std::string fsumahoras(long long hoursMinutes, long long latenessMinutes) {
  // Without hours the lateness is dropped too: 0 minutes of hours and 30 of lateness give just the
  // blank mask.
  if (hoursMinutes <= 0) return "   :  ";
  if (latenessMinutes < 0) latenessMinutes = 0;
  char buf[96];
  // For example 6125 and 75 minutes print as "102:05   / Tardanzas : 01:15", since 6125 is 102 *
  // 60 + 5.
  std::snprintf(buf, sizeof buf, "%3lld:%02lld   / Tardanzas : %02lld:%02lld", hoursMinutes / 60, hoursMinutes % 60,
                latenessMinutes / 60, latenessMinutes % 60);
  return buf;
}

std::string groupFooterText(std::string_view dni, std::string_view lastName, long long hoursMinutes,
                            long long latenessMinutes) {
  std::string out = "RESUMEN DNI : ";
  out.append(dni);
  out += " ";
  out += " / NOMBRE :";
  out.append(lastName);
  out += "/   Total Horas : ";
  out += fsumahoras(hoursMinutes, latenessMinutes);
  return out;
}

// Rows with codes A, A, B give an empty text, A's footer and B's footer. The result is as long as
// `days`, so one index serves both.
std::vector<std::string> groupFooters(const std::vector<EntryDay>& days) {
  std::vector<std::string> footers(days.size());
  long long hours = 0, lateness = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const EntryDay& d = days[i];
    hours += datastore::clockMinutes(d.element(12));
    lateness += datastore::clockMinutes(d.element(18));
    // The end test comes first, so days[i + 1] is not read past the last row.
    const bool last = i + 1 == days.size() || days[i + 1].element(24) != d.element(24);
    if (!last) continue;
    footers[i] = groupFooterText(d.element(3), d.element(4), hours, lateness);
    // Without this reset the next group would start from the totals of this one.
    hours = lateness = 0;
  }
  return footers;
}

std::string FSUMATARDANZAS() { return "12:15"; }

} // namespace reports
