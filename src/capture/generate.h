#pragma once

#include "dbf/date.h"

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace schedules {
struct Schedule;
}

// Punches made from schedules or given times instead of read from a clock:
// the day selection and the time rules that the adjustment window's
// "Ingreso Especial." and the generation windows for trusted staff share.
namespace capture {

class WorkCopy;
struct RowOwner;

// Where the variation of each generated punch comes from: uniform real
// numbers in [low, high). Tests give a seeded or scripted one.
class VariationSource {
public:
  virtual ~VariationSource() = default;
  virtual double uniform(double low, double high) = 0;
};

// A pseudo-random source; seeded for a repeatable run.
class RandomVariation : public VariationSource {
public:
  RandomVariation();
  explicit RandomVariation(std::uint64_t seed);
  double uniform(double low, double high) override;

private:
  std::mt19937_64 engine_;
};

// The weekday box a date falls on, Monday first (0 "Lunes" .. 6 "Domingo"),
// from the first three letters of its weekday name; -1 for the empty date.
int weekdayBox(dbf::Date date);

// The days from `first` to `last`; `first` alone when it lies after `last`.
std::vector<dbf::Date> generationDays(dbf::Date first, dbf::Date last);

// Whether a scheduled or given time makes a punch: "00:00" and a blank or
// unreadable time do not (they are the empty value of schedules and rosters).
bool makesPunch(std::string_view time);

// Where the times of one generated day go: the first on the day, each later
// one on the day too, or on the next day when `nightToNextDay` and it is
// earlier than the first (as texts "HH:MM"). Times that make no punch are
// left out; `number` is the time's position from 1.
struct PlacedTime {
  dbf::Date fecha;
  std::string time; // "HH:MM"
  int number = 0;
};
std::vector<PlacedTime> placeTimes(dbf::Date day, std::span<const std::string> times, bool nightToNextDay);

// The punch time of a scheduled "HH:MM" shifted by its own variation, drawn
// from [-60 n, +60 n) seconds and taken in whole seconds. The shift stops at
// the ends of the day, so the punch keeps its date and a real time.
std::string variedTime(std::string_view time, int n, VariationSource& source);

// What "Ingreso Especial." asks for.
struct GenerationRequest {
  dbf::Date first, last;
  std::array<bool, 7> weekdays{}; // Monday first
  bool absences = false;          // "Ausencias ": days without any row too
  bool restAndHolidays = false;   // "Feriado y Desc."
  bool bySchedule = false;        // "Proc. Marcas Por Horario"
  int variation = 1;              // "Ajustes", minutes
  int gapMinutes = 5;             // "Minutos Min. entre marcas"
  std::array<std::string, 4> times; // the four given "HH:MM"
};

// Generates the punches of one person into the work copy over the request's
// days. `schedule` is the person's schedule when it is on file (its rest days
// and, by schedule, a "V" schedule's weekday times); `scheduleCode` is what
// the punches carry. A punch on a day holding an event row, or within the gap
// of any row of the copy, is left out. Returns how many were added.
int generateIntoCopy(WorkCopy& copy, const RowOwner& owner, std::string_view scheduleCode,
                     const schedules::Schedule* schedule, const GenerationRequest& request,
                     const std::function<bool(dbf::Date)>& holiday, VariationSource& source);

// Puts an event letter on every day from `first` to `last` (`first` alone
// when it lies after `last`), whatever the weekday: a new event row, or the
// letter changed on the day's event row. A blank letter writes nothing.
// Returns the rows added.
int markEvents(WorkCopy& copy, const RowOwner& owner, dbf::Date first, dbf::Date last, std::string_view letter);

} // namespace capture
