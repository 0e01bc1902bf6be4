/*
 * Turns clock texts into seconds or minutes, does the arithmetic and writes the result as
 * fixed-width text. Reading rests on textValue, which yields 0 for what it cannot read;
 * clockMinutes and clockSeconds build on it, and FSEG also moves a time to the day after a
 * reference. Durations are written through twoDigitField, which keeps the last two digits of the
 * hours from 100 on, or through zeroPadded, which shows asterisks there. No function keeps state
 * of its own, but FDIASEM changes the program-wide date settings.
 */
#include "datastore/timerules.h"

#include "datastore/datesettings.h"

#include <array>
#include <cctype>
#include <charconv>

namespace datastore {

namespace {

constexpr int kDay = 86400;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string_view firstTwo(std::string_view text) { return text.substr(0, 2); }
std::string_view lastTwo(std::string_view text) {
  return text.size() <= 2 ? text : text.substr(text.size() - 2);
}
std::string_view fourAndFive(std::string_view text) {
  return text.size() <= 3 ? std::string_view() : text.substr(3, 2);
}

// Stored punches written before times were normalised may lack the leading
// zero of the hour ("8:15:00", "8:15"); they mean the same as "08:15:00".
std::string padHour(std::string_view text) {
  if ((text.size() == 7 || text.size() == 4) && text[1] == ':') return "0" + std::string(text);
  return std::string(text);
}

int truncated(double value) { return static_cast<int>(value); }

// A number right-aligned in three characters; asterisks when it needs more,
// as the stored numeric fields overflow.
std::string threeWide(long long n) {
  // Outside this range the number needs more than three characters, and 3 - digits.size(), being
  // unsigned, would wrap to a huge padding.
  if (n < -99 || n > 999) return "***";
  std::string digits = std::to_string(n);
  return std::string(3 - digits.size(), ' ') + digits;
}

// The last two characters of the three-wide text of n + 100: 0-99 read as
// themselves, 100-899 keep their last two digits, 900 on overflow to "**".
std::string twoDigitField(long long n) { return threeWide(n + 100).substr(1); }

// Zero-padded to two digits, "**" when that is not enough.
std::string zeroPadded(long long n) {
  if (n < 0 || n > 99) return "**";
  return std::string(n < 10 ? "0" : "") + std::to_string(n);
}

std::string minutesAsHours(long long m) { return zeroPadded(m / 60) + ":" + zeroPadded(m % 60); }

} // namespace

double textValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  double sign = 1.0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') sign = -1.0;
    ++i;
  }
  // The digits and the point as the C locale reads them, exactly, whatever
  // locale the program runs under.
  const std::size_t start = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  double value = 0.0;
  if (i > start && !(i == start + 1 && text[start] == '.'))
    std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::fixed);
  return sign * value;
}

int clockMinutes(std::string_view text) {
  return truncated(textValue(firstTwo(text)) * 60.0 + textValue(lastTwo(text)));
}

// Needs the seconds in the text: "08:15" would read as 08:15:15, since its last two characters are
// the minutes again. FSEG completes its texts before it calls this.
int clockSeconds(std::string_view text) {
  const std::string t = padHour(trimmed(text));
  return truncated(textValue(firstTwo(t)) * 3600.0 + textValue(fourAndFive(t)) * 60.0 +
                   textValue(lastTwo(t)));
}

int FSEG(std::string_view t, std::string_view ref) {
  std::string time(trimmed(t));
  std::string against(trimmed(ref));
  // Drops the seconds of the first minute of the day, so that "00:00:40" counts as 0 and the test
  // on s below never moves it.
  if (time.starts_with("00:00")) time = "00:00:00";
  // A clock text becomes a full "HH:MM:SS"; what stays shorter held no time.
  const auto complete = [](std::string& text) {
    // "8:15" becomes "08:15:00", and a leave mark "xx" becomes "0xx:00", which reads as 0. A blank
    // becomes "0:00", still under five characters, which is what the early return tests.
    if (text.size() < 5) text = "0" + text + ":00";
    if (text.size() == 5) text += ":00";
    if (text.size() == 7 && text[1] == ':') text.insert(0, "0");
  };
  complete(time);
  complete(against);
  if (time.size() < 5) return 0;
  int s = clockSeconds(time);
  const int r = clockSeconds(against);
  // Zero is never moved, so midnight and unreadable texts stay 0. With ref 22:00, a t of 06:00
  // gives 21600 + 86400 = 108000, and subtracting the 79200 of 22:00 yields eight hours.
  if (s != 0 && r > s) s += kDay;
  return s;
}

std::string FTIME(long long s) {
  if (s < 0) return "**:**";
  return twoDigitField(s / 3600) + ":" + twoDigitField(s % 3600 / 60);
}

std::string FCMINUTO(long long m) {
  if (m < 0) return "**:**";
  return twoDigitField(m / 60) + ":" + twoDigitField(m % 60);
}

std::string FCTMINUTO(long long m) {
  if (m < 0) return "***:**";
  return threeWide(m / 60) + ":" + twoDigitField(m % 60);
}

std::string FCALCTARD(std::string_view expected, std::string_view actual) {
  const std::string_view wanted = trimmed(expected);
  if (wanted.empty() || wanted.starts_with("00:00")) return "00:00";
  const int late = clockMinutes(actual) - clockMinutes(expected);
  if (late <= 0) return "00:00";
  return twoDigitField(late / 60) + ":" + twoDigitField(late % 60);
}

std::string FCALCANTES(std::string_view t1, std::string_view t2, dbf::Date, dbf::Date,
                       std::string_view ref) {
  const int m = (FSEG(t2, ref) - FSEG(t1, ref)) / 60;
  if (m < 0) return "00:00";
  return minutesAsHours(m);
}

std::optional<int> FCALH(std::string_view t1, std::string_view t2, dbf::Date d1, dbf::Date d2) {
  const int m1 = FSEG(t1, "00:00") / 60;
  const int m2 = FSEG(t2, "00:00") / 60;
  if (d1 == d2) return m1 - m2;
  if (d2 > d1) return 1440 + m1 - m2;
  return std::nullopt;
}

std::string FSUMHORA(std::string_view a, std::string_view b, std::string_view c,
                     std::string_view d, std::string_view e, std::string_view f) {
  long long total = 0;
  for (std::string_view text : {a, b, c, d, e, f}) total += clockMinutes(text);
  if (total == 0) return "  ";
  return minutesAsHours(total);
}

long long FCALCULADIFERENCIA(dbf::Date d1, dbf::Date d2, std::string_view t1,
                             std::string_view t2) {
  // Widened before the multiplication: from 24856 days on, the seconds no longer fit a 32-bit int.
  return (static_cast<long long>(d1.days()) - d2.days()) * kDay + clockSeconds(t1) -
         clockSeconds(t2);
}

std::string FAGREGASEGUNDOS(std::string_view t, long long n) {
  // A shift past midnight either way stays a time of day.
  const long long s = ((clockSeconds(t) + n) % kDay + kDay) % kDay;
  // Adding 30 before the division rounds, and the result is at most 58, so nothing carries into
  // the minutes. The scaling applies even when n is 0: a time passed through twice goes from :59
  // to :58 to :57.
  const long long seconds = (s % 60 * 59 + 30) / 60;
  return twoDigitField(s / 3600) + ":" + twoDigitField(s % 3600 / 60) + ":" +
         twoDigitField(seconds);
}

std::string FCALCULAHORAS(std::span<const std::string_view> marks) {
  constexpr std::size_t kMarks = 20;
  std::array<std::string, kMarks> text;
  // The marks are compared as texts further down, which follows the clock only with two-digit
  // hours: unpadded, "8:15" would sort after "20:00".
  for (std::size_t k = 0; k < kMarks && k < marks.size(); ++k) text[k] = padHour(trimmed(marks[k]));

  std::array<long long, kMarks> s{};
  s[0] = FSEG(text[0], text[0]);
  for (std::size_t k = 1; k < kMarks; ++k) s[k] = FSEG(text[k], text[0]);

  // Marks 3 to 8 that come after a mark already past midnight lie on the
  // next day even when they are later than the first mark.
  for (std::size_t k = 2; k < 8; ++k) {
    const std::string& mark = text[k];
    // FSEG has already put marks earlier than the first on the next day; without the test against
    // text[0] they could be moved twice.
    if (mark.empty() || mark.starts_with("00:00") || !(text[0] < mark)) continue;
    for (std::size_t j = 1; j < k; ++j) {
      // A clock text smaller than that of a mark before it means midnight lay between: in 08:00,
      // 20:00, 09:00 the third mark becomes 32400 + 86400 = 118800. The break keeps the move to a
      // single day.
      if (text[j] > mark) {
        s[k] += kDay;
        break;
      }
    }
  }

  // A shift that ends with a punch at 00:00 ends at midnight of its day, not
  // at its start.
  std::size_t last = kMarks;
  while (last > 0 && text[last - 1].empty()) --last;
  // In 16:00, 00:00 FSEG leaves the exit at 0 and the pair would be negative; at 86400 it gives
  // 86400 - 57600 = 28800, "08:00". If the marks before it are all 0 as well, it stays 0.
  if (last > 1 && text[last - 1].starts_with("00:00")) {
    for (std::size_t j = 0; j + 1 < last; ++j) {
      if (s[j] > 0) {
        s[last - 1] = kDay;
        break;
      }
    }
  }

  long long worked = 0;
  for (std::size_t k = 0; k < kMarks; k += 2) {
    // Two blanks give 0 - 0 and add nothing. An entry at 13:00 without its exit gives 0 - 46800,
    // and one such piece makes the whole day "**:**", however good the other pairs are.
    const long long piece = s[k + 1] - s[k];
    if (piece < 0) return FTIME(-1);
    worked += piece;
  }
  return FTIME(worked);
}

std::string FDIASEM(dbf::Date date) {
  static constexpr std::array<const char*, 7> kNames = {
      "Domingo", "Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado"};
  // Set before the test for an empty date, so that a call with one leaves the same settings
  // behind.
  setDayMonthYearWithCentury();
  dateSettings().epoch = 1950;
  if (date.empty()) return "";
  return kNames[static_cast<std::size_t>(date.weekday())];
}

int FDIASUT(dbf::Date date) {
  if (date.empty()) return 0;
  return dbf::daysInMonth(date.year(), date.month());
}

bool FIDESCANSO(dbf::Date date, std::string_view rest) {
  static constexpr std::array<const char*, 7> kCodes = {"DO", "LU", "MA", "MI", "JU", "VI", "SA"};
  if (date.empty()) return false;
  const std::string_view wanted = kCodes[static_cast<std::size_t>(date.weekday())];
  const std::string_view days = trimmed(rest);
  // Only the seven token places of the field count, whatever stands between.
  for (std::size_t at = 0; at <= 18; at += 3) {
    if (at + 2 > days.size()) break;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(days[at])));
    const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(days[at + 1])));
    // The first place that matches decides. Trimming has cut trailing blanks, so a final "DO "
    // arrives as "DO" and does not count, while in "LU_DO_" the size 6 exceeds at + 2 = 5 and
    // Sunday does.
    if (first == wanted[0] && second == wanted[1]) return days.size() > at + 2;
  }
  return false;
}

bool FPROCHOR(std::string_view entry1, std::string_view exit1, std::string_view entry2,
              std::string_view exit2) {
  const int in1 = clockMinutes(entry1);
  const int out2 = clockMinutes(exit2);
  // The second exit, when there is one, ends the shift: 08:00 to 17:00 compares 480 > 1020 and
  // stays within the day, 22:00 to 06:00 compares 1320 > 360 and crosses. Equal times do not
  // cross.
  if (out2 != 0) return in1 > out2;
  // A second pair that ends at "00:00" ends at midnight: the shift runs
  // into the next day, or its midnight exit would open a day of its own.
  if (clockMinutes(entry2) != 0) return true;
  return in1 > clockMinutes(exit1);
}

std::string FCESTADO(std::string_view code) {
  // Only the first character counts, in upper case. An empty code is taken as a blank and reaches
  // the default. 'A' has a text here but none in VTIP, and 'I' the reverse.
  switch (code.empty() ? ' ' : code[0]) {
  case 'D': return " Desc. medico ";
  case 'A': return " Desc. Perm. ";
  case 'S': return " Suspension ";
  case 'N': return " Desc. Pre/Nat";
  case 'M': return " Desc. Pos/Nat";
  case 'V': return " Vac. ";
  case 'P': return " Per C/Goce haber";
  case 'G': return " Per S/Goce haber";
  case 'L': return " Lic C/Goce haber";
  case 'H': return " Lic S/Goce haber";
  case 'C': return " Com. Servicio";
  case 'O': return " Onomastico";
  case 'T': return " Per/Hor";
  case 'R': return ".. ";
  case 'B': return " Paro Sindical";
  case 'U': return " Huelga N/A ";
  case 'E': return " Permiso Esp ";
  default: return "";
  }
}

std::string VTIP(std::string_view code) {
  switch (code.empty() ? ' ' : code[0]) {
  case 'I': return "Personal Especial ";
  case 'P': return "Permiso Goce Haber ";
  case 'D': return "Descanso medico ";
  case 'G': return "Perm. S/G de Haber";
  case 'L': return "Lic. Goce Haber ";
  case 'H': return "Lic. Sin Goce Haber";
  case 'S': return "Suspendido";
  case 'N': return "Desc. Med. Pre Natal";
  case 'M': return "Desc. Med. Post Natal";
  case 'V': return "Vacaciones";
  case 'R': return "..";
  case 'O': return "Onomástico";
  case 'T': return "Per/Hor";
  case 'C': return "Comision de Servicio";
  case 'B': return "Paro Sindical";
  case 'U': return "Huelga N/A ";
  case 'E': return "Permiso Esp.";
  default: return "";
  }
}

std::string FCALCULANOCT(std::string_view m1, std::string_view night, std::string_view worked, std::string_view m2,
                         std::string_view m3, char estado) {
  const std::string start = std::string(night) + ":00";
  const long long first = FSEG(m1, m1);
  const long long nightStart = FSEG(start, start);
  const long long workedSeconds = static_cast<long long>(textValue(worked.substr(0, 2))) * 3600 +
                                  static_cast<long long>(textValue(worked.size() >= 2 ? worked.substr(worked.size() - 2) : worked)) * 60;
  // A first exit later than the night start adds no pause. With m2 and m3 both blank the
  // difference is 0 as well.
  const long long pause = m2 > night ? 0 : static_cast<long long>(FSEG(m3, m3)) - FSEG(m2, m2);
  // Entry plus worked time plus pause is the time of leaving, and the night start is taken from
  // it. Entry 14:00, pause 18:00 to 19:00, "09:00" worked and night from 22:00 give -28800 + 32400
  // + 3600 = 7200, "02:00".
  const long long v = (first - nightStart) + workedSeconds + pause;
  const std::string blank = "   ";
  std::string result = v > 32400 ? blank : FTIME(v);
  if (std::string_view("VHSMNGLD").find(estado) != std::string_view::npos || workedSeconds == 0) result = blank;
  if (textValue(std::string_view(result).substr(0, 2)) > 10) result = blank;
  // For "HH:MM" texts the text order is the time order, and a blank result sorts before digits and
  // is kept. An entry at 23:00 with night from 22:00, "08:00" worked and no pause gives 32400,
  // "09:00", cut here to "08:00".
  if (result > worked) result = std::string(worked);
  return result;
}

} // namespace datastore
