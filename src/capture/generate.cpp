/*
 * Turns a range of days and up to four times of day into punches for the work copy, or puts one
 * event letter on the days of a range. The generation goes day by day: it filters by weekday,
 * stored rows, rest days and holidays, places the times on dates, shifts each by a random amount
 * and offers it to the copy, which may refuse it. The helpers keep no state; the random engine
 * sits in the source that the caller passes in.
 */
#include "capture/generate.h"

#include "capture/workcopy.h"
#include "datastore/timerules.h"
#include "schedules/schedule.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace capture {

namespace {

// The cast is needed because isdigit is undefined for negative values, which accented bytes have
// where char is signed.
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// "HH:MM" of a time text ("8:15" reads as "08:15"); none for a blank or
// unreadable one.
std::optional<std::string> hoursAndMinutes(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string t(text.substr(0, std::min<std::size_t>(text.size(), 5)));
  // Seconds are ignored: "8:15:00" is first cut to "8:15:", and its colon at index 1 makes this
  // line rebuild it as "08:15".
  if (t.size() >= 4 && t[1] == ':') t = "0" + std::string(text.substr(0, 4));
  if (t.size() != 5 || !digit(t[0]) || !digit(t[1]) || t[2] != ':' || !digit(t[3]) || !digit(t[4])) return std::nullopt;
  if ((t[0] - '0') * 10 + (t[1] - '0') > 23 || t[3] > '5') return std::nullopt;
  return t;
}

} // namespace

RandomVariation::RandomVariation() : engine_(std::random_device{}()) {}
RandomVariation::RandomVariation(std::uint64_t seed) : engine_(seed) {}

double RandomVariation::uniform(double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(engine_);
}

int weekdayBox(dbf::Date date) {
  std::string name = datastore::FDIASEM(date).substr(0, 3);
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 7> boxes = {"LUN", "MAR", "MIE", "JUE", "VIE", "SAB", "DOM"};
  const auto at = std::find(boxes.begin(), boxes.end(), name);
  // Callers must test for -1 before they index the weekday boxes or a schedule's week with the
  // result.
  return at == boxes.end() ? -1 : static_cast<int>(at - boxes.begin());
}

std::vector<dbf::Date> generationDays(dbf::Date first, dbf::Date last) {
  std::vector<dbf::Date> days;
  if (first.empty()) return days;
  days.push_back(first);
  if (last.empty()) return days;
  for (dbf::Date d = first.addDays(1); d <= last; d = d.addDays(1)) days.push_back(d);
  return days;
}

bool makesPunch(std::string_view time) {
  const auto t = hoursAndMinutes(time);
  return t && *t != "00:00";
}

std::vector<PlacedTime> placeTimes(dbf::Date day, std::span<const std::string> times, bool nightToNextDay) {
  std::vector<PlacedTime> placed;
  if (times.empty()) return placed;
  // A first time that makes no punch still anchors the night rule as the
  // empty time, before which nothing lies.
  const std::string first = hoursAndMinutes(times[0]).value_or("00:00");
  for (std::size_t i = 0; i < times.size(); ++i) {
    const auto t = hoursAndMinutes(times[i]);
    if (!t || *t == "00:00") continue;
    // Comparing texts works because both are zero-padded. With 22:00, 02:00, 03:00 and 06:00, the
    // last three sort before 22:00 and go to the next day.
    const bool nextDay = nightToNextDay && i > 0 && *t < first;
    // The number counts skipped times too, so 1 means the entry even when other times are blank.
    placed.push_back({nextDay ? day.addDays(1) : day, *t, static_cast<int>(i) + 1});
  }
  return placed;
}

std::string variedTime(std::string_view time, int n, VariationSource& source) {
  const std::string base = hoursAndMinutes(time).value_or("00:00") + ":00";
  const double span = 60.0 * std::max(n, 0);
  // With n = 1 the draw lies in [-60, 60) and floor gives -60 to 59. With n of zero or less
  // nothing is drawn from the source.
  long long offset = span > 0 ? static_cast<long long>(std::floor(source.uniform(-span, span))) : 0;
  // Whole seconds of the draw, kept within the punch's own day.
  const long long at = secondsOfDay(base);
  // For 00:05 `at` is 300, so a shift of -400 stops at -300 and gives 00:00:00.
  offset = std::clamp(offset, -at, 86399 - at);
  return datastore::FAGREGASEGUNDOS(base, offset);
}

int generateIntoCopy(WorkCopy& copy, const RowOwner& owner, std::string_view scheduleCode,
                     const schedules::Schedule* schedule, const GenerationRequest& request,
                     const std::function<bool(dbf::Date)>& holiday, VariationSource& source) {
  const std::string rest = schedule ? schedule->rest : std::string();
  const int gap = request.gapMinutes * 60;
  int added = 0;
  for (const dbf::Date d : generationDays(request.first, request.last)) {
    const int box = weekdayBox(d);
    if (box < 0 || !request.weekdays[static_cast<std::size_t>(box)]) continue;
    std::array<std::string, 4> times = request.times;
    // Only a "V" schedule replaces the given times; with another type, or no schedule, the
    // request's four times stand.
    if (request.bySchedule && schedule && schedule->type == 'V') {
      const schedules::DayTimes& w = schedule->week[static_cast<std::size_t>(box)];
      times = {w.entry, w.mealOut, w.mealIn, w.exit};
    }
    // This and the next test look at the day the times belong to, not the next day on which a
    // night time may land.
    if (!request.absences && !copy.holdsDate(d)) continue;
    if (!request.restAndHolidays && (datastore::FIDESCANSO(d, rest) || (holiday && holiday(d)))) continue;
    for (const PlacedTime& p : placeTimes(d, times, true)) {
      const std::string hora = variedTime(p.time, request.variation, source);
      // The copy judges the shifted time on its final date, so the variation can decide whether a
      // punch fits.
      if (!copy.acceptsGenerated(p.fecha, hora, gap)) continue;
      copy.addGenerated(owner, scheduleCode, p.fecha, hora);
      ++added;
    }
  }
  return added;
}

int markEvents(WorkCopy& copy, const RowOwner& owner, dbf::Date first, dbf::Date last, std::string_view letter) {
  if (letter.empty() || letter == " ") return 0;
  int added = 0;
  for (const dbf::Date d : generationDays(first, last)) {
    bool isNew = false;
    copy.markEvent(owner, d, letter, &isNew);
    // A day whose event row only changed its letter leaves isNew false and is not counted.
    added += isNew ? 1 : 0;
  }
  return added;
}

} // namespace capture
