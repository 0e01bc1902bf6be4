#pragma once

#include "dbf/date.h"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Punches are grouped by shift-day, not by calendar date: a shift that crosses
// midnight takes the next morning's punches up to its schedule's cut-off, so
// that the day rows built from the numbering pair a night's entry with its
// exit. The walk is kept free of tables so that every caller (daily view,
// per-person analysis, period processing) shares it and it can be tested
// without files.
namespace datastore {

// One punch as the walk reads it, in the person's date-then-time order.
struct ShiftPunch {
  dbf::Date fecha;
  std::string hora;     // "HH:MM:SS", or "xx" for a leave row
  std::string tipo;     // schedule code stamped at capture
  std::string tareo;    // current values, kept for punches the walk passes over
  int tordenac = 0;
};

// What the walk writes back to a punch.
struct ShiftMark {
  std::string tipo;
  std::string tareo;   // "S" when the shift-day's schedule came from the roster, else " "
  int tordenac = 0;    // 0 only for a punch closing the night before the first day

  friend bool operator==(const ShiftMark&, const ShiftMark&) = default;
};

// A roster row for one person and date.
struct RosterRow {
  std::string horario;
  std::string ing1, sal1, ing2, sal2;
  std::string horas;
};

// Entry, leave for the meal, back from the meal and exit of one weekday.
using ScheduleDay = std::array<std::string, 4>;

// A schedule as the walk needs it.
struct ShiftSchedule {
  std::string thorario;   // "N": the same times every day; otherwise per weekday
  std::string corteds;    // cut-off "HH:MM"
  std::string ingreso1, salida1, ingreso3, salida3;
  std::array<ScheduleDay, 7> days{}; // Sunday .. Saturday
};

using RosterLookup =
    std::function<std::optional<RosterRow>(std::string_view person, dbf::Date date)>;
using ScheduleLookup = std::function<std::optional<ShiftSchedule>(std::string_view code)>;

// The cut-off a hand-typed roster ("**") uses when it crosses midnight and the
// person's own schedule has none: such rosters name no schedule to take it from,
// and without one the night's exit would never pair with its entry.
inline constexpr std::string_view handRosterCutoff = "12:00";

// Numbers one person's punches by shift-day from the day before dFirst to
// dLast and returns, one per punch, the schedule code, roster flag and order
// the punch gets: a night begun the day before dFirst takes its morning
// punches of dFirst, and one begun on dLast those of the day after. Punches
// the walk passes over (before the day before dFirst, or after the walk
// stops past dLast) keep their current values. personSchedule is the person's own
// schedule code, read only for hand-typed crossing rosters. A shift-day
// whose schedule code is blank takes `blankCodeCutoff` as its cut-off when
// one is given.
std::vector<ShiftMark> numberShiftDays(std::span<const ShiftPunch> punches, dbf::Date dFirst,
                                       dbf::Date dLast, std::string_view person,
                                       std::string_view personSchedule,
                                       const RosterLookup& roster,
                                       const ScheduleLookup& schedule,
                                       std::string_view blankCodeCutoff = {});

} // namespace datastore
