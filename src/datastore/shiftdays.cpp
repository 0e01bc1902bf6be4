#include "datastore/shiftdays.h"

#include "datastore/timerules.h"

#include <cstddef>

namespace datastore {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

// Hour and minute as comparable text; a time written "8:15:00" by some
// clocks must sort as 08:15, not after every two-digit hour.
std::string hourMinute(std::string_view time) {
  std::string hm(time.substr(0, 5));
  if (hm.size() >= 2 && hm[1] == ':') hm = "0" + std::string(time.substr(0, 4));
  return hm;
}

enum class AgainstCutoff { Before, At, After };

// Texts compare as stored, so a leave row ("xx") lies after any cut-off; a
// blank cut-off lies before every time.
AgainstCutoff compare(std::string_view time, std::string_view cutoff) {
  if (cutoff.empty()) return AgainstCutoff::After;
  const std::string t = hourMinute(time);
  const std::string c = hourMinute(cutoff);
  if (t < c) return AgainstCutoff::Before;
  if (t == c) return AgainstCutoff::At;
  return AgainstCutoff::After;
}

// A punch up to the cut-off belongs to the night that crosses into its date:
// one exactly at the cut-off is the night's exit, not the next shift's entry.
bool upToCutoff(std::string_view time, std::string_view cutoff) {
  return compare(time, cutoff) != AgainstCutoff::After;
}

struct ShiftDay {
  dbf::Date d1, d2;
  std::string code;
  std::string flag;
  std::string cutoff; // trimmed; empty when none
  bool crosses() const { return d2 > d1; }
};

ShiftDay startShiftDay(const ShiftPunch& p, std::string_view person,
                       std::string_view personSchedule, const RosterLookup& roster,
                       const ScheduleLookup& schedule, std::string_view blankCodeCutoff) {
  ShiftDay day;
  day.d1 = day.d2 = p.fecha;
  day.flag = " ";
  bool crosses = false;
  if (const auto row = roster(person, p.fecha)) {
    day.code = row->horario;
    day.flag = "S";
    crosses = FPROCHOR(row->ing1, row->sal1, row->ing2, row->sal2);
    if (const auto s = schedule(row->horario)) {
      day.cutoff = std::string(trimmed(s->corteds));
    } else if (crosses && trimmed(row->horario) == "**") {
      const auto own = schedule(personSchedule);
      const std::string_view ownCutoff = own ? trimmed(own->corteds) : std::string_view{};
      day.cutoff = std::string(ownCutoff.empty() ? handRosterCutoff : ownCutoff);
    }
  } else {
    day.code = p.tipo;
    const auto s = schedule(p.tipo);
    if (s) day.cutoff = std::string(trimmed(s->corteds));
    if (s && s->thorario == "N") {
      crosses = FPROCHOR(s->ingreso1, s->salida1, s->ingreso3, s->salida3);
    } else if (s && p.fecha.weekday() >= 0) {
      const auto& d = s->days[static_cast<std::size_t>(p.fecha.weekday())];
      crosses = FPROCHOR(d[0], d[1], d[2], d[3]);
    }
    // An unknown code has blank weekday times, which never cross.
  }
  if (crosses) day.d2 = day.d1.addDays(1);
  if (trimmed(day.code).empty() && !blankCodeCutoff.empty()) day.cutoff = std::string(blankCodeCutoff);
  return day;
}

} // namespace

std::vector<ShiftMark> numberShiftDays(std::span<const ShiftPunch> punches, dbf::Date dFirst,
                                       dbf::Date dLast, std::string_view person,
                                       std::string_view personSchedule,
                                       const RosterLookup& roster,
                                       const ScheduleLookup& schedule,
                                       std::string_view blankCodeCutoff) {
  std::vector<ShiftMark> marks;
  marks.reserve(punches.size());
  for (const auto& p : punches) marks.push_back({p.tipo, p.tareo, p.tordenac});

  // The walk starts on the day before the first, so that a night begun then
  // takes its morning punches of the first day. A morning punch that starts
  // a crossing shift-day of its own on the walk's first day, or on the
  // period's first day when nothing begun the day before took it, closes a
  // night the walk never saw.
  const dbf::Date walkFirst = dFirst.addDays(-1);
  const auto closesUnseenNight = [&](const ShiftPunch& q, const ShiftDay& day) {
    return (q.fecha == walkFirst || q.fecha == dFirst) && day.d1 == q.fecha && day.crosses() &&
           upToCutoff(q.hora, day.cutoff);
  };
  std::size_t i = 0;
  while (i < punches.size() && punches[i].fecha < walkFirst) ++i;
  while (i < punches.size()) {
    const ShiftDay day = startShiftDay(punches[i], person, personSchedule, roster, schedule, blankCodeCutoff);
    int n = 0;
    for (; i < punches.size(); ++i) {
      const ShiftPunch& q = punches[i];
      if (closesUnseenNight(q, day)) {
        // Order unchanged.
      } else if (q.fecha == day.d1) {
        ++n;
      } else if (day.crosses() && q.fecha == day.d2 && upToCutoff(q.hora, day.cutoff)) {
        ++n;
      } else {
        break;
      }
      marks[i] = {day.code, day.flag, n};
    }
    if (i == punches.size()) break;
    const ShiftPunch& next = punches[i];
    if (next.fecha > dLast) {
      if (next.fecha > dLast.addDays(1)) break;
      if (compare(next.hora, day.cutoff) == AgainstCutoff::After) break;
    }
  }
  return marks;
}

} // namespace datastore
