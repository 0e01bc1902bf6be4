/*
 * Checks the time and date rules against tables of inputs and exact results, including how each
 * one treats blank, malformed, negative and oversized values. Times are passed as text, and many
 * results are fixed-width text as well, so padding, blanks and asterisks in the expected values
 * matter. The routines differ in how they handle midnight and overflow, so a result in one table
 * cannot be carried over to another. One test touches shared state: FDIASEM changes the global
 * date settings, which that test saves and puts back.
 */
#include "datastore/timerules.h"

#include "datastore/datesettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace datastore;

namespace {

// The optional is dereferenced unchecked, so the arguments must form a real date.
dbf::Date ymd(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

// 8 March 2026 is a Sunday; the week runs to Saturday 14 March.
dbf::Date sunday() { return ymd(2026, 3, 8); }
// Takes 0 for Sunday up to 6 for Saturday, the numbering used by the weekday tables below; 3 gives
// Wednesday 11 March.
dbf::Date weekdayOf(int n) { return sunday().addDays(n); }

} // namespace

// The expected minutes are the hour times 60 plus the last two characters, so "08:30:15" gives 480
// + 15 = 495. The expected seconds add the last two characters to hours and minutes, so "08:30"
// counts its 30 twice: 28800 + 1800 + 30 = 30630. Text that is not a number counts as 0.
TEST(TimeRules, TextsReadAsNumbersAndClockTimes) {
  struct Case {
    const char* text;
    double value;
    int minutes;
    int seconds;
  } cases[] = {
      {"0x", 0, 0, 0},           {"**", 0, 0, 0},         {"8:", 8, 488, 28808},
      {" 4", 4, 244, 14404},     {"4 ", 4, 244, 14404},   {"-3", -3, -183, -10803},
      {"1.5", 1.5, 60, 3600},    {"", 0, 0, 0},           {"08:30", 8, 510, 28800 + 1800 + 30},
      {"8:30", 8, 510, 30630},   {"     ", 0, 0, 0},      {"xx      ", 0, 0, 0},
      {"08:30:15", 8, 495, 30615}, {"8:15:00", 8, 480, 29700},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(textValue(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(clockMinutes(c.text), c.minutes) << '"' << c.text << '"';
    EXPECT_EQ(clockSeconds(c.text), c.seconds) << '"' << c.text << '"';
  }
}

// A time earlier than the reference gets a full day added: 06:00 against 22:00 is 21600 + 86400 =
// 108000. An equal time is not moved, and "00:00" or "00:00:45" stays 0 even against 22:00.
// Surrounding blanks are ignored, and "8:30" gives 30600, without the extra 30 that clockSeconds
// would add.
TEST(TimeRules, FsegPlacesEarlierTimesOnTheNextDay) {
  struct Case {
    const char* t;
    const char* ref;
    int seconds;
  } cases[] = {
      {"06:00", "22:00", 108000},      {"00:00", "22:00", 0},
      {"", "22:00", 0},                {"     ", "22:00", 0},
      {"8:30", "00:00", 30600},        {"00:00:45", "22:00", 0},
      {"xx      ", "08:00", 0},        {"8:15:00", "", 29700},
      {"22:00:30", "06:00", 79230},    {"06:00:00", "06:00", 21600},
      {"  23:15  ", "08:00", 83700},   {"05:59", "06:00:00", 107940},
      {" 7:05:09", "8:15:00", 111909}, {"8", "", 28800},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FSEG(c.t, c.ref), c.seconds) << '"' << c.t << "\" against \"" << c.ref << '"';
}

// FTIME and FCMINUTO keep the last two digits of the hours up to 899, so 100 hours shows "00:00"
// and 899 shows "99"; from 900 on the hours become asterisks. FCTMINUTO has three places padded
// with blanks and overflows at 1000 hours (60000 minutes). Negative amounts turn both parts into
// asterisks.
TEST(TimeRules, FtimeFcminutoFctminutoShowDurations) {
  enum Routine { Seconds, Minutes, PeriodMinutes };
  struct Case {
    Routine routine;
    long long amount;
    const char* text;
  } cases[] = {
      {Seconds, 3660, "01:01"},       {Seconds, 0, "00:00"},
      {Seconds, -1, "**:**"},         {Seconds, -5, "**:**"},
      {Seconds, 86399, "23:59"},      {Seconds, 359999, "99:59"},
      {Seconds, 360000, "00:00"},     {Seconds, 899 * 3600 + 3599, "99:59"},
      {Seconds, 950 * 3600, "**:00"}, {Minutes, 0, "00:00"},
      {Minutes, 61, "01:01"},         {Minutes, 6000, "00:00"},
      {Minutes, 53940, "99:00"},      {Minutes, 54000, "**:00"},
      {Minutes, -1, "**:**"},         {PeriodMinutes, 480, "  8:00"},
      {PeriodMinutes, 2400, " 40:00"}, {PeriodMinutes, 9600, "160:00"},
      {PeriodMinutes, 125, "  2:05"}, {PeriodMinutes, 0, "  0:00"},
      {PeriodMinutes, 59999, "999:59"}, {PeriodMinutes, 60000, "***:00"},
      {PeriodMinutes, -1, "***:**"},
  };
  for (const auto& c : cases) {
    // The amount is in seconds for FTIME and in minutes for the other two, so the routine also
    // fixes the unit of each row.
    const std::string text = c.routine == Seconds   ? FTIME(c.amount)
                             : c.routine == Minutes ? FCMINUTO(c.amount)
                                                    : FCTMINUTO(c.amount);
    EXPECT_EQ(text, c.text) << "routine " << c.routine << " of " << c.amount;
  }
}

// An expected entry that is empty, blank or "00:00" means none is due, so nothing counts as late.
// An early arrival or a missing punch also gives "00:00" instead of a negative time.
TEST(TimeRules, FcalctardIsLatenessOnlyAgainstAnExpectedEntry) {
  struct Case {
    const char* expected;
    const char* actual;
    const char* late;
  } cases[] = {
      {"08:00", "08:05", "00:05"}, {"08:00", "07:55", "00:00"}, {"08:00", "08:00", "00:00"},
      {"08:00", "10:30", "02:30"}, {"8:00", "09:15", "01:15"},  {"     ", "08:05", "00:00"},
      {"", "08:05", "00:00"},      {"00:00", "08:05", "00:00"}, {"08:00", "", "00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FCALCTARD(c.expected, c.actual), c.late) << c.expected << " / " << c.actual;
}

// Both times are placed against the reference before subtracting: with 22:00, the end 06:00
// becomes 30:00, and 30:00 minus 22:00 is 08:00. A start of "00:00" stays 0, which is why the
// fourth row gives 30:00. Leftover seconds are cut off, so 110 seconds shows "00:01", and a
// negative span shows "00:00".
TEST(TimeRules, FcalcantesMeasuresAgainstAReference) {
  struct Case {
    const char* t1;
    const char* t2;
    const char* ref;
    const char* text;
  } cases[] = {
      {"08:00", "12:30", "00:00", "04:30"},       {"12:30", "08:00", "00:00", "00:00"},
      {"22:00", "06:00", "22:00", "08:00"},       {"00:00", "06:00", "22:00", "30:00"},
      {"08:00:50", "08:01:10", "00:00", "00:00"}, {"08:00:10", "08:02:00", "", "00:01"},
      {"", "", "", "00:00"},
  };
  const dbf::Date d = sunday();
  // Each row is run twice with different date pairs, the second one in reverse order, to pin that
  // only the times count.
  for (const auto& c : cases) {
    EXPECT_EQ(FCALCANTES(c.t1, c.t2, d, d.addDays(1), c.ref), c.text)
        << c.t1 << " to " << c.t2 << " against " << c.ref;
    // The dates do not change the result.
    EXPECT_EQ(FCALCANTES(c.t1, c.t2, d.addDays(5), d, c.ref), c.text);
  }
}

// The result is the first time minus the second, plus a day when the second date is the next one:
// 360 - 1320 + 1440 = 480. It may be negative on the same date, but a second date before the first
// gives no value at all. Seconds are dropped.
TEST(TimeRules, FcalhCountsMinutesAcrossMidnight) {
  struct Case {
    const char* t1;
    const char* t2;
    int secondDayOffset;
    std::optional<int> minutes;
  } cases[] = {
      {"17:00", "08:00", 0, 540},   {"08:00", "17:00", 0, -540},
      {"06:00", "22:00", 1, 480},   {"06:00", "22:00", -1, std::nullopt},
      {"00:00", "16:00", 1, 480},   {"17:00:59", "08:00", 0, 540},
  };
  const dbf::Date d = sunday();
  for (const auto& c : cases)
    EXPECT_EQ(FCALH(c.t1, c.t2, d, d.addDays(c.secondDayOffset)), c.minutes)
        << c.t1 << " " << c.t2 << " " << c.secondDayOffset;
}

// When nothing adds up the result is two blanks, not "00:00". The sum overflows at 100 hours: five
// times 10:00 plus 49:59 gives "99:59", and one minute more gives "**:00", where FTIME would show
// "00:00" for the same length.
TEST(TimeRules, FsumhoraAddsSixDurations) {
  struct Case {
    // Must hold exactly six entries, because the loop reads indexes 0 to 5 without a check.
    std::vector<std::string_view> parts;
    const char* sum;
  } cases[] = {
      {{"", "", "", "", "", ""}, "  "},
      {{"00:00", "00:00", "     ", "00:00", "", "00:00"}, "  "},
      {{"01:30", "00:45", "", "", "", ""}, "02:15"},
      {{"00:30", "00:30", "00:30", "00:30", "00:30", "00:30"}, "03:00"},
      {{"10:00", "10:00", "10:00", "10:00", "10:00", "49:59"}, "99:59"},
      {{"10:00", "10:00", "10:00", "10:00", "10:00", "50:00"}, "**:00"},
      {{"xx   ", "08:00", "", "", "", ""}, "08:00"},
  };
  for (const auto& c : cases) {
    const auto& p = c.parts;
    EXPECT_EQ(FSUMHORA(p[0], p[1], p[2], p[3], p[4], p[5]), c.sum) << p[0] << " " << p[1];
  }
}

// Counts the first moment minus the second, so the sign shows which came later. One day on at
// 06:00 against 22:00 is 86400 + 21600 - 79200 = 28800.
TEST(TimeRules, FcalculadiferenciaCountsSecondsBetweenDatedTimes) {
  struct Case {
    int firstDayOffset;
    const char* t1;
    const char* t2;
    long long seconds;
  } cases[] = {
      {0, "08:00:30", "08:00:00", 30},      {1, "06:00:00", "22:00:00", 28800},
      {-1, "22:00:00", "06:00:00", -28800}, {0, "8:15:00", "08:00:00", 900},
      {0, "08:00:00", "17:30:00", -34200},  {3, "08:00:00", "08:00:00", 259200},
  };
  const dbf::Date d = sunday();
  for (const auto& c : cases)
    EXPECT_EQ(FCALCULADIFERENCIA(d.addDays(c.firstDayOffset), d, c.t1, c.t2), c.seconds)
        << c.firstDayOffset << " " << c.t1 << " " << c.t2;
}

// The time wraps at midnight in both directions and the hour always comes back with two digits.
// The result is not plain addition for every second: 08:00:59 with 0 added gives 08:00:58, and
// 08:00:00 plus 31 gives 08:00:30, while plus 1 and plus 30 are exact. A rewrite has to reproduce
// these rows.
TEST(TimeRules, FagregasegundosShiftsAPunchTime) {
  struct Case {
    const char* t;
    long long n;
    const char* shifted;
  } cases[] = {
      {"08:00:00", 90, "08:01:30"},  {"08:00:00", -60, "07:59:00"},
      {"08:00:00", 59, "08:00:58"},  {"08:00:59", 0, "08:00:58"},
      {"08:00:00", 31, "08:00:30"},  {"08:00:00", 1, "08:00:01"},
      {"08:00:00", 30, "08:00:30"},  {"23:59:30", 60, "00:00:30"},
      {"00:00:10", -60, "23:59:10"}, {"8:15:00", 0, "08:15:00"},
      {"12:00:00", 3600, "13:00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FAGREGASEGUNDOS(c.t, c.n), c.shifted) << c.t << " + " << c.n;
}

// Marks are taken as entry and exit pairs and the spans are added: 22:00-23:30 and 00:30-06:00
// give 1:30 + 5:30 = 07:00. An exit at midnight counts as 24:00, even with seconds, and empty
// trailing marks add nothing. In the ten-mark row the last pair is not moved past midnight, so
// 4:00 - 16:30 is negative and shows asterisks. In the 21-mark row only the first 20 count.
TEST(TimeRules, FcalculahorasAddsTheWorkedPairs) {
  struct Case {
    std::vector<std::string_view> marks;
    const char* worked;
  } cases[] = {
      {{"08:00", "12:00", "13:00", "17:00", "", ""}, "08:00"},
      {{"22:00", "06:00"}, "08:00"},
      {{"08:00", "12:00", "13:00"}, "**:**"},
      {{"22:00", "23:30", "00:30", "06:00"}, "07:00"},
      {{"06:00", "23:00", "23:30", "07:00"}, "24:30"},
      {{"12:00", "08:00"}, "20:00"},
      {{}, "00:00"},
      {{"00:00", "08:00"}, "08:00"},
      {{"00:00"}, "00:00"},
      // A shift that ends at midnight.
      {{"16:00", "00:00"}, "08:00"},
      {{"16:00:00", "00:00:40"}, "08:00"},
      {{"20:00", "23:00", "23:30", "00:00"}, "03:30"},
      {{"16:00", "00:00", "", ""}, "08:00"},
      // Only marks 3 to 8 move past a midnight the earlier marks crossed.
      {{"06:00", "07:00", "23:00", "06:30"}, "08:30"},
      {{"06:00", "07:00", "08:00", "09:00", "10:00", "11:00", "12:00", "13:00", "23:00", "06:30"},
       "**:**"},
      {{"01:00", "02:00", "03:00", "04:00", "05:00", "06:00", "07:00", "08:00", "09:00", "10:00",
        "11:00", "12:00", "13:00", "14:00", "15:00", "16:00", "17:00", "18:00", "19:00", "20:00",
        "21:00"},
       "10:00"},
      {{"8:00:00", "12:00:00"}, "04:00"},
      {{"8:00", "12:00"}, "04:00"},
  };
  for (const auto& c : cases) {
    // Joins the marks into one text so that a failure message names the row.
    std::string shown;
    for (auto m : c.marks) shown += std::string(m) + ",";
    EXPECT_EQ(FCALCULAHORAS(c.marks), c.worked) << shown;
  }
}

TEST(TimeRules, FdiasemNamesTheWeekdayAndResetsTheDateSettings) {
  // A copy, not a reference, because the loop overwrites the global settings that other tests may
  // read.
  const DateSettings saved = dateSettings();
  struct Case {
    std::optional<int> day;
    const char* name;
  } cases[] = {
      {0, "Domingo"}, {1, "Lunes"},   {2, "Martes"},  {3, "Miercoles"},
      {4, "Jueves"},  {5, "Viernes"}, {6, "Sabado"},  {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // Set on every pass to values unlike the ones FDIASEM leaves behind, so that the checks below
    // prove this call did the reset. The row with an empty date shows that it happens even when
    // there is no weekday to name.
    dateSettings() = {false, false, 1900};
    EXPECT_EQ(FDIASEM(c.day ? weekdayOf(*c.day) : dbf::Date()), c.name);
    EXPECT_EQ(dateToText(ymd(2026, 3, 9)), "09/03/2026") << c.name;
    EXPECT_EQ(dateSettings().epoch, 1950);
    // With the epoch at 1950 a two-digit year falls in 1950 to 2049, so 49 reads as 2049 and 50 as
    // 1950.
    EXPECT_EQ(textToDate("01/01/49"), ymd(2049, 1, 1));
    EXPECT_EQ(textToDate("01/01/50"), ymd(1950, 1, 1));
  }
  // Reached even after a failed check, because EXPECT does not leave the test.
  dateSettings() = saved;
}

// The century rule is covered from both sides: 2000 is a leap year, while 1900 and 2100 are not.
TEST(TimeRules, FdiasutCountsTheDaysOfTheMonth) {
  struct Case {
    int year;
    int month;
    int days;
  } cases[] = {
      {2012, 2, 29}, {2000, 2, 29}, {2004, 2, 29}, {2010, 2, 28}, {2048, 2, 29},
      {2052, 2, 29}, {2100, 2, 28}, {1900, 2, 28}, {2026, 4, 30}, {2026, 12, 31},
      {2026, 1, 31}, {2026, 9, 30},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FDIASUT(ymd(c.year, c.month, 10)), c.days) << c.year << "-" << c.month;
  // An empty date belongs to no month and counts 0 days.
  EXPECT_EQ(FDIASUT(dbf::Date()), 0);
}

// The expected results fit a text read in groups of three from its first non-blank character, each
// group being two letters and an underscore in either case. "LUXDO_" therefore matches in its
// second group, while "XDO_" splits into "XDO" and "_" and does not. An empty date is never a rest
// day.
TEST(TimeRules, FidescansoFindsRestDayTokens) {
  struct Case {
    std::optional<int> day;
    const char* rest;
    bool resting;
  } cases[] = {
      {0, "DO_", true},
      {0, "DO", false},
      {0, "LU_DO_", true},
      {0, "LU_DO", false},
      {0, "do_", true},
      {0, "  DO_", true},
      {0, "", false},
      {0, "XDO_", false},
      {0, "LUXDO_", true},
      {3, "MA_", false},
      {3, "MA_MI_", true},
      {6, "DO_LU_MA_MI_JU_VI_SA", false}, // the 20-character field cuts the last token
      {0, "DO_LU_MA_MI_JU_VI_SA", true},
      {6, "DO_LU_MA_MI_JU_VI_SA_", true},
      {std::nullopt, "DO_LU_MA_MI_JU_VI_", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FIDESCANSO(c.day ? weekdayOf(*c.day) : dbf::Date(), c.rest), c.resting)
        << (c.day ? *c.day : -1) << " \"" << c.rest << '"';
}

// What counts is the first entry against the last exit: 20:00-23:00 with 01:00-23:30 does not
// cross, because 23:30 is later than 20:00, although the middle times go past midnight. Equal
// times do not cross either.
TEST(TimeRules, FprochorTellsWhetherAScheduleDayCrossesMidnight) {
  struct Case {
    const char* entry1;
    const char* exit1;
    const char* entry2;
    const char* exit2;
    bool crosses;
  } cases[] = {
      {"22:00", "06:00", "", "", true},           {"08:00", "13:00", "14:00", "18:00", false},
      {"08:00", "13:00", "", "", false},          {"08:00", "08:00", "", "", false},
      {"16:00", "00:00", "", "", true},           {"22:00", "02:00", "03:00", "06:00", true},
      {"20:00", "23:00", "23:30", "02:00", true}, {"20:00", "23:00", "01:00", "23:30", false},
      // A second pair ending at "00:00" ends at midnight; "00:00" with no
      // second pair is no time at all.
      {"12:30", "16:30", "17:00", "00:00", true}, {"08:00", "13:00", "14:00", "00:00", true},
      {"22:00", "00:00", "00:00", "00:00", true}, {"00:00", "00:00", "00:00", "00:00", false},
      {"", "", "", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FPROCHOR(c.entry1, c.exit1, c.entry2, c.exit2), c.crosses)
        << c.entry1 << "-" << c.exit1 << " " << c.entry2 << "-" << c.exit2;
}

// The code is matched in upper case only, and trailing blanks do not matter: "V  " works like "V",
// but "v" gives nothing. The two texts are independent, as "A" has a fragment but no display text
// and "I" the reverse. Leading and trailing blanks are part of the expected texts.
TEST(TimeRules, StatusCodesHaveTheirObservationAndDisplayTexts) {
  struct Case {
    const char* code;
    const char* fragment;
    const char* display;
    const char* classifiedBy; // what the day classification looks for
  } cases[] = {
      {"D", " Desc. medico ", "Descanso medico ", "medico"},
      {"A", " Desc. Perm. ", "", "Perm"},
      {"S", " Suspension ", "Suspendido", "Susp"},
      {"N", " Desc. Pre/Nat", "Desc. Med. Pre Natal", "/Nat"},
      {"M", " Desc. Pos/Nat", "Desc. Med. Post Natal", "/Nat"},
      {"V", " Vac. ", "Vacaciones", "Vac."},
      {"P", " Per C/Goce haber", "Permiso Goce Haber ", "C/Goce"},
      {"G", " Per S/Goce haber", "Perm. S/G de Haber", "S/Goce"},
      {"L", " Lic C/Goce haber", "Lic. Goce Haber ", "C/Goce"},
      {"H", " Lic S/Goce haber", "Lic. Sin Goce Haber", "S/Goce"},
      {"C", " Com. Servicio", "Comision de Servicio", "Com."},
      {"O", " Onomastico", "Onomástico", "Onom"},
      {"T", " Per/Hor", "Per/Hor", ""},
      {"R", ".. ", "..", ""},
      {"B", " Paro Sindical", "Paro Sindical", "Paro"},
      {"U", " Huelga N/A ", "Huelga N/A ", "Huelga"},
      {"E", " Permiso Esp ", "Permiso Esp.", "Perm"},
      {"I", "", "Personal Especial ", ""},
      {"V  ", " Vac. ", "Vacaciones", "Vac."},
      {"X", "", "", ""},
      {"v", "", "", ""},
      {" ", "", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const std::string fragment = FCESTADO(c.code);
    EXPECT_EQ(fragment, c.fragment) << '"' << c.code << '"';
    EXPECT_EQ(VTIP(c.code), c.display) << '"' << c.code << '"';
    // Ties each fragment to the word searched for in it, so rewording one without the other fails
    // here. An empty search word is found in any text, so those rows pass this check trivially.
    EXPECT_NE(fragment.find(c.classifiedBy), std::string::npos) << '"' << c.code << '"';
  }
}

// The time is the first mark minus the night start, plus the worked time, and then no more than
// the worked time. The nine-hour limit applies to the sum before that cap: 1 h + 9 h = 10 h gives
// blanks, although the cap would have brought it down to 9. A first mark at 06:00 gives -16 h + 9
// h, which is negative and shows asterisks.
TEST(TimeRules, NightTimeOfAWorkday) {
  struct Case {
    const char *m1, *night, *worked, *m2, *m3;
    char estado;
    const char* result;
  } cases[] = {
      {"22:00", "22:00", "08:00", "", "", ' ', "08:00"},      // capped at the worked time
      {"23:00", "22:00", "02:00", "", "", ' ', "02:00"},      // 1 h + 2 h = 3 h, capped at worked
      {"20:00", "22:00", "04:00", "", "", ' ', "02:00"},      // -2 h + 4 h
      {"22:00", "22:00", "08:00", "", "", 'V', "   "},        // a leave day
      {"22:00", "22:00", "00:00", "", "", ' ', "   "},        // nothing worked
      {"06:00", "22:00", "09:00", "", "", ' ', "**:**"},      // before the night start: no time to show
      {"23:00", "22:00", "09:00", "", "", ' ', "   "},        // above nine hours
      {"22:00", "22:00", "06:00", "01:00", "02:00", ' ', "06:00"}, // a break after midnight counts
  };
  for (const auto& c : cases)
    EXPECT_EQ(datastore::FCALCULANOCT(c.m1, c.night, c.worked, c.m2, c.m3, c.estado), c.result)
        << c.m1 << " " << c.night << " " << c.worked << " " << c.estado;
}
