#pragma once

#include "dbf/date.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The clock and calendar rules every subsystem shares: clock texts to seconds
// or minutes and back, worked time and lateness from a day's punches, sums of
// durations, weekday names, rest days and the texts of the status codes.
//
// Clock texts are "HH:MM" (schedules, rosters, day rows) or "HH:MM:SS"
// (punches); a punch row that only carries a status code holds "xx" and reads
// as 0. Unreadable texts read as 0; no routine reports an error.
namespace datastore {

// The numeric value of a text as the stored forms are read: leading blanks
// skipped, an optional sign, digits and a decimal point, nothing after the
// first other character; 0 when there are no digits.
double textValue(std::string_view text);

// Minutes of "HH:MM": value of the first two characters x 60 + value of the
// last two. Callers pass the first five characters of a punch time.
int clockMinutes(std::string_view text);

// Seconds of "HH:MM:SS"; a punch written "H:MM:SS" reads as "0H:MM:SS".
int clockSeconds(std::string_view text);

// Seconds of t, a day later when t is earlier than ref. A t that begins
// "00:00" is 0 and is never moved; a blank t and a leave mark are 0; "H:MM"
// reads as "0H:MM".
int FSEG(std::string_view t, std::string_view ref);

// "HH:MM" of s seconds; the hours keep their last two digits from 100 hours on
// and show "**" from 900 hours. "**:**" for -1 (and any other negative count).
std::string FTIME(long long s);

// "HH:MM" of m minutes, hours as FTIME shows them; "**:**" for negative m.
// The per-person analysis prints its weekly and period totals with it.
std::string FCMINUTO(long long m);

// "hhh:MM" of m minutes for period totals, hours right-aligned in three
// characters, "***" from 1000 hours; "***:**" for negative m. The per-person
// analysis prints its period's hours with it.
std::string FCTMINUTO(long long m);

// Lateness of the actual entry against the expected one, "00:00" when on time.
// A schedule without an expected entry (blank, or "00:00" which schedules use
// as blank) makes nobody late.
std::string FCALCTARD(std::string_view expected, std::string_view actual);

// t2 - t1, both placed against ref, as "HH:MM"; "00:00" when negative, "**"
// hours from 100 hours. The dates are part of the callers' interface only.
// Nothing calls it yet: it is one of the duration routines offered to every
// subsystem, beside FCALCTARD.
std::string FCALCANTES(std::string_view t1, std::string_view t2, dbf::Date d1, dbf::Date d2,
                       std::string_view ref);

// Minutes from (d2, t2) to (d1, t1) where d2 is d1 or the day after it;
// nothing when d2 is before d1. For the per-person analysis' computations.
std::optional<int> FCALH(std::string_view t1, std::string_view t2, dbf::Date d1, dbf::Date d2);

// Sum of six "HH:MM" durations as "HH:MM"; "  " when the sum is zero, "**"
// hours from 100 hours.
std::string FSUMHORA(std::string_view a, std::string_view b, std::string_view c,
                     std::string_view d, std::string_view e, std::string_view f);

// Seconds from (d2, t2) to (d1, t1); negative when (d1, t1) is the earlier.
// For the punch adjustment and generation windows.
long long FCALCULADIFERENCIA(dbf::Date d1, dbf::Date d2, std::string_view t1, std::string_view t2);

// The punch time t shifted by n seconds as "HH:MM:SS", wrapped into the day.
// The seconds are scaled by 59/60 (rounded, halves up) as the stored punches
// always were, so 59 seconds show as 58. For the punch adjustment and
// generation windows.
std::string FAGREGASEGUNDOS(std::string_view t, long long n);

// Worked time of up to twenty marks paired (1,2) .. (19,20), as FTIME shows
// it; "**:**" when a pair ends before it starts (an odd mark without its
// partner). Marks earlier than the first lie on the next day; a last mark at
// "00:00" after an earlier mark is midnight at the end of the shift-day.
// Marks after the twentieth are not read.
std::string FCALCULAHORAS(std::span<const std::string_view> marks);

// "Domingo" .. "Sabado" without accents, "" for the empty date. Every call
// leaves the program-wide date settings at "dd/mm/yyyy" with epoch 1950.
std::string FDIASEM(dbf::Date date);

// Days in the date's month (Gregorian); 0 for the empty date.
int FDIASUT(dbf::Date date);

// Whether the date's weekday is a rest day of a schedule's rest-day string of
// three-character tokens ("DO_", "LU_", ... "SA_"); a token without its third
// character does not count. False for the empty date.
bool FIDESCANSO(dbf::Date date, std::string_view rest);

// Whether a schedule day crosses midnight, from its first entry and exit and
// its second pair: a second exit "00:00" after a second entry is midnight
// (the shift crosses); with no second entry, "00:00" or blank means no
// second pair.
bool FPROCHOR(std::string_view entry1, std::string_view exit1, std::string_view entry2,
              std::string_view exit2);

// The fragment the day observations append for a punch's status code.
std::string FCESTADO(std::string_view code);

// The display text of a status code, for the daily views.
std::string VTIP(std::string_view code);

// Night time of a workday from the pay mode's night start `night` ("HH:MM"):
// "   " when the day's status code `estado` is a leave (one of
// "VHSMNGLD"), when nothing was worked, when it comes out above nine hours or
// above ten by its hours; never more than `worked`. The status is that of the
// computed-day row the caller is on. For the per-person analysis'
// computations.
std::string FCALCULANOCT(std::string_view m1, std::string_view night, std::string_view worked, std::string_view m2,
                         std::string_view m3, char estado);

} // namespace datastore
