/*
 * Builds a complete data folder from a Request: code tables, schedules, holidays, persons, rosters
 * and punches, plus the clock emulator's state when a path for it is given. build checks the
 * request, settles the persons and forced events, prepares the folder and writes the tables, then
 * walks day by day from the start of the history to the end of the period. For each person and day
 * Punches yields rows, which build sorts by date and sends to the asiste table or the clock log.
 * Randomness is keyed by seed, person and purpose or day, so the order of draws within a generator
 * shapes the output.
 */
#include "gendata.h"

#include "catalogue.h"
#include "clockstate.h"
#include "random.h"

#include "datastore/schema.h"
#include "datastore/timerules.h"
#include "dbf/codepage.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "schedules/rosters.h"
#include "schedules/schedule.h"
#include "shell/operators.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace gendata {

namespace fs = std::filesystem;

namespace {

constexpr int kDay = 86400;
// Streams of randomness, one per purpose (see Random).
constexpr std::uint64_t kPersonStream = 1;
// This value and the next are mixed into the seed, because the roster and day generators already
// use Random's other two arguments for the person and the day.
constexpr std::uint64_t kRosterStream = 0x524f53544552ULL;
constexpr std::uint64_t kDayStream = 0x4441590000000000ULL;

// The operator whose code the rows typed in the adjustment window carry.
constexpr std::string_view kOperator = "ADMIN";

// Fills from the right and stops when the number or the width runs out: digits(1001, 8) gives
// "00001001", and a number too wide for the field loses its leading digits.
std::string digits(std::uint64_t n, int width) {
  std::string s(static_cast<std::size_t>(width), '0');
  for (std::size_t i = s.size(); i-- > 0 && n > 0; n /= 10) s[i] = static_cast<char>('0' + n % 10);
  return s;
}

std::string two(int n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

// Seconds of the day (0 .. 86399) as "HH:MM" and "HH:MM:SS".
std::string hhmm(int s) { return two(s / 3600) + ":" + two(s / 60 % 60); }
std::string hhmmss(int s) { return hhmm(s) + ":" + two(s % 60); }

std::string trimmed(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return std::string(t);
}

// Schedules and rosters hold "00:00" for a time nobody set.
bool emptyTime(std::string_view t) {
  const std::string s = trimmed(t);
  return s.empty() || s == "00:00";
}

// Stored bytes of a text field: Windows-1252, blank-padded or cut.
std::string raw(std::string_view utf8, std::size_t width) {
  // The conversion yields nothing when a character has no Windows-1252 form. That is treated as an
  // error in the generator's own material, so it throws instead of writing a substitute.
  std::optional<std::string> bytes = dbf::cp1252::fromUtf8(utf8);
  if (!bytes) throw std::logic_error("texto sin forma Windows-1252: " + std::string(utf8));
  // The width counts stored bytes, so padding or cutting has to follow the conversion: Ñ takes two
  // bytes in UTF-8 but one in Windows-1252.
  bytes->resize(width, ' ');
  return *bytes;
}

// The key text the adjustment window stores in ARCHIVO: the date read as
// the number yyyymmdd, times a day's seconds, plus the time's seconds,
// right-aligned in twenty characters.
std::string archivoKey(dbf::Date date, int second) {
  const long long yyyymmdd = date.year() * 10000LL + date.month() * 100LL + date.day();
  // For 2024-03-07 at 08:00:00 this is 20240307 * 86400 + 28800 = 1748762553600, thirteen digits
  // that get seven blanks in front. The product does not fit in 32 bits, hence the long long
  // above.
  std::string n = std::to_string(yyyymmdd * kDay + second);
  return std::string(20 - n.size(), ' ') + n;
}

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero:
// floorDiv(-1, 7) is -1, not 0. Weeks before 1970 therefore stay seven days long.
long floorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// ---------------------------------------------------------------------------
// What one person does on one day

struct Plan {
  // When false, the times stay empty and shiftDay decides by chance whether the rest day is worked
  // all the same.
  bool works = false;
  std::array<std::string, 4> times; // entry, meal out, meal in, exit
};

// A punch row before it is written: an attendance or control punch, a leave
// mark, or a punch an operator added in the adjustment window.
struct Row {
  // Index into Effective::persons, not the personnel code. AsisteWriter and the cards use the same
  // index.
  int person = 0;
  // The date of the punch itself, which for a night shift can be the day after the shift began.
  long day = 0;    // days since 1970-01-01
  int second = 0;  // of that day
  char kind = 'A'; // 'A' attendance, 'M' control, 'L' leave mark, 'C' added by an operator
  char status = ' ';
  std::uint8_t state = 0; // in or out, for the clock's log
};

// An event fixed for one person on one date. In shiftDay it replaces the random choice of the kind
// of day, and it also switches off the holiday check, the odd punch shapes and the control punches
// for that day.
struct Forced {
  int person = 0;
  dbf::Date date;
  bool late = false;
  int value = 0; // late: seconds after the scheduled entry; forgotten: the punch left out (from 0)
};

// The request together with the persons and forced events settled from it. Everything later refers
// to persons by their position here, so the order must not change once punches are being made.
struct Effective {
  Request request;
  std::vector<Person> persons;
  std::vector<Forced> forced;
};

// ---------------------------------------------------------------------------
// Persons

std::string pick(Random& r, const std::vector<std::string_view>& list) {
  return std::string(list[static_cast<std::size_t>(r.below(static_cast<int>(list.size())))]);
}

// Draws a code by weight; the weights add up to 100. A draw of 35 loses 20 for "01" and 12 for
// "02", and the 3 left is below the 10 of "03", so "03" is chosen.
std::string pickSchedule(Random& r) {
  static constexpr std::array<std::pair<std::string_view, int>, 12> kWeights = {{
      {"01", 20}, {"02", 12}, {"03", 10}, {"04", 6}, {"05", 8}, {"06", 8},
      {"07", 8},  {"08", 6},  {"09", 8},  {"10", 4}, {"11", 5}, {"12", 5},
  }};
  int n = r.below(100);
  for (const auto& [code, w] : kWeights) {
    if (n < w) return std::string(code);
    n -= w;
  }
  // Reached only if the weights are changed to add up to less than 100.
  return "01";
}

// Active persons come first, then the inactive ones. Each has a generator of their own keyed by
// index, so an extra draw for one person does not disturb the others.
std::vector<Person> randomPersons(const Request& s, dbf::Date historyStart) {
  std::vector<Person> out;
  const int total = s.persons + s.inactive;
  out.reserve(static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) {
    Random r(s.seed, static_cast<std::uint64_t>(i), kPersonStream);
    Person p;
    p.active = i < s.persons;
    p.code = digits(static_cast<std::uint64_t>(1001 + i), 8);
    // An odd multiplier prime to 9*10^7 walks through distinct numbers.
    const std::uint64_t step = 2654435761U, span = 90'000'000U, base = 10'000'000U;
    // The result lies between 10000000 and 99999999, so it fills eight digits without a leading
    // zero. With seed 0 the first person gets 10000000 + 2654435761 % 90000000 = 54435761.
    p.dni = digits(base + (static_cast<std::uint64_t>(i + 1) * step + s.seed) % span, 8);
    const bool male = r.below(2) == 0;
    p.name = pick(r, catalogue::surnames()) + " " + pick(r, catalogue::surnames()) + ", " +
             pick(r, male ? catalogue::maleNames() : catalogue::femaleNames());
    // Company, group and option are numbered from 1 up to the count requested, the same codes
    // writeCodes gives its rows, so each one refers to a row that exists.
    p.company = digits(static_cast<std::uint64_t>(1 + r.below(s.companies)), 5);
    p.group = digits(static_cast<std::uint64_t>(1 + r.below(s.groups)), 5);
    p.option = digits(static_cast<std::uint64_t>(1 + r.below(s.options)), 5);
    // Inactive persons are never rostered, and the test stops before drawing for them.
    // writeRosters relies on this: a rostered person has no leaving date to look out for.
    p.rostered = p.active && r.chance(s.rosterShare);
    p.schedule = p.rostered ? std::string(catalogue::kRosterBase) : pickSchedule(r);
    // About one person in ten is hired during the history, so their punches begin partway through
    // it; the others were hired at least thirty days before it. The first test also keeps below
    // from being called with zero.
    if (s.historyDays > 0 && r.chance(0.1))
      p.hired = historyStart.addDays(r.below(s.historyDays));
    else
      p.hired = historyStart.addDays(-r.between(30, 3650));
    if (!p.active) {
      // Gone before the period: their punches end with their last day.
      p.left = s.from.addDays(-1 - r.below(s.historyDays + 60));
      // Someone hired during the history could otherwise have left before they came. Moving the
      // hiring back keeps at least thirty days between the two dates.
      if (p.hired > p.left.addDays(-30)) p.hired = p.left.addDays(-30 - r.below(600));
    }
    out.push_back(std::move(p));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Rosters: rostered persons rotate weekly through the morning, afternoon and
// night shifts, and now and then have a day typed by hand half an hour
// later.

schedules::RosterDay rosterDay(std::uint64_t seed, int person, dbf::Date date) {
  // Worked out from the seed, person and date alone, with nothing remembered between calls.
  // writeRosters and planFor therefore get the same day for the same arguments, which is what
  // keeps the punches in step with the tareos table.
  schedules::RosterDay r;
  r.date = date;
  const long days = date.days();
  const int weekday = date.weekday();      // 0 Sunday
  // 1970-01-01 was a Thursday, so adding 3 makes the number step on Mondays: day 3, a Sunday,
  // gives 6 / 7 = 0 and day 4 gives 7 / 7 = 1.
  const long week = floorDiv(days + 3, 7); // weeks begin on Monday
  // Programmed rest days: every Sunday, and one weekday of their own every
  // other week.
  if (weekday == 0 || (weekday == 1 + person % 6 && (week + person) % 2 == 0)) return r;
  // 0 is the morning, 1 the afternoon and 2 the night shift. Adding the person's index puts
  // neighbours on different shifts in the same week, and the second remainder keeps the result
  // from being negative for weeks before 1970.
  const long kind = ((week + person) % 3 + 3) % 3;
  const auto& s = catalogue::schedule(kind == 0   ? catalogue::kRosterBase
                                      : kind == 1 ? catalogue::kRosterAfternoon
                                                  : catalogue::kRosterNight);
  r.entry = s.general.entry;
  r.mealOut = s.general.mealOut;
  r.mealIn = s.general.mealIn;
  r.exit = s.general.exit;
  r.schedule = s.code;
  Random rng(seed ^ kRosterStream, static_cast<std::uint64_t>(person), static_cast<std::uint64_t>(days));
  // Night shifts keep their scheduled times; of the other days about one in fifteen is moved.
  if (kind != 2 && rng.below(15) == 0) {
    // The remainder wraps a time past midnight: 23:45 becomes 1455 minutes, or 87300 seconds,
    // which leaves 900 and reads "00:15".
    const auto later = [](const std::string& t) { return hhmm((datastore::clockMinutes(t) + 30) * 60 % kDay); };
    r.entry = later(r.entry);
    r.mealOut = later(r.mealOut);
    r.mealIn = later(r.mealIn);
    r.exit = later(r.exit);
    r.schedule = "**";
  }
  // These are views into r's own strings, so they must be taken after the half-hour shift and r's
  // times must not change before the hours are worked out.
  const std::array<std::string_view, 4> marks = {r.entry, r.mealOut, r.mealIn, r.exit};
  r.hours = datastore::FCALCULAHORAS(marks);
  return r;
}

// Rostered persons follow their roster and their schedule code is not looked at; everyone else
// follows the catalogue schedule of their code. A plan with works false means a rest day.
Plan planFor(const Request& request, const Person& p, int index, dbf::Date date) {
  Plan plan;
  if (p.rostered) {
    const schedules::RosterDay r = rosterDay(request.seed, index, date);
    // rosterDay returns before filling the hours on a programmed rest day, so empty hours stand
    // for rest.
    if (r.hours.empty()) return plan;
    plan.works = true;
    plan.times = {r.entry, r.mealOut, r.mealIn, r.exit};
    return plan;
  }
  const auto& s = catalogue::schedule(p.schedule);
  if (datastore::FIDESCANSO(date, s.rest)) return plan;
  // Type 'N' has one set of times for all days. Otherwise the week's list starts on Monday while
  // weekday() starts on Sunday, so Sunday's 0 becomes 6 and Monday's 1 becomes 0.
  const schedules::DayTimes& d = s.type == 'N' ? s.general : s.week[static_cast<std::size_t>((date.weekday() + 6) % 7)];
  if (emptyTime(d.entry)) return plan;
  plan.works = true;
  plan.times = {d.entry, d.mealOut, d.mealIn, d.exit};
  return plan;
}

// ---------------------------------------------------------------------------
// The generator of punches, day by day

class Punches {
public:
  Punches(const Effective& e, std::set<long> holidays) : e_(e), holidays_(std::move(holidays)) {}

  // The shift-day starting on `day` of person `p`; rows land in `out`.
  void shiftDay(int p, long day, std::vector<Row>& out, Result& facts);

private:
  const Forced* forced(int p, dbf::Date date) const {
    for (const auto& f : e_.forced)
      if (f.person == p && f.date == date) return &f;
    return nullptr;
  }

  // Held by reference, so the Effective must outlive this object.
  const Effective& e_;
  std::set<long> holidays_;
};

// Settles in turn whether the person works, what kind of day it is, the scheduled seconds and the
// punches actually made, and last turns these into rows. Times count from the midnight that opens
// the shift-day and may pass 86400; they are split into date and second only when a row is pushed.
// All draws come from one generator, so adding, removing or moving one changes whatever is drawn
// after it that day.
void Punches::shiftDay(int p, long day, std::vector<Row>& out, Result& facts) {
  const Request& request = e_.request;
  const Rates& rates = request.rates;
  const Person& who = e_.persons[static_cast<std::size_t>(p)];
  const dbf::Date date = dbf::Date::fromDays(day);
  // The last day itself is still worked; an empty leaving date means the person has not left.
  if (date < who.hired || (!who.left.empty() && date > who.left)) return;
  // Goes by the date the shift starts. The facts in the Result are kept for the period alone,
  // while rows are made for the history as well.
  const bool inPeriod = date >= request.from && date <= request.to;
  const Forced* force = forced(p, date);

  Random rng(request.seed ^ kDayStream, static_cast<std::uint64_t>(p), static_cast<std::uint64_t>(day));
  const Plan plan = planFor(request, who, p, date);
  std::array<std::string, 4> times;
  const bool restWork = !plan.works;
  if (restWork) {
    // A rest day worked: a morning late enough to stay clear of every
    // night shift's cut-off.
    if (!rng.chance(rates.restWorked)) return;
    // Without meal times the schedule below has two punches, entry and exit.
    times = {"10:30", "00:00", "00:00", "14:30"};
  } else {
    // A forced event takes place even on a holiday. The chance is drawn only when the day is a
    // holiday and nothing is forced.
    if (holidays_.count(day) != 0 && !force && !rng.chance(rates.holidayWorked)) return;
    times = plan.times;
  }

  enum class Kind { Ordinary, Leave, Absent, Forgotten, Late } kind = Kind::Ordinary;
  // Drawn on forced and rest days too, although its value is not used there.
  const double draw = rng.unit();
  if (force) {
    kind = force->late ? Kind::Late : Kind::Forgotten;
  } else if (!restWork) {
    // The edge grows by each rate in turn, so the rates share out the range from 0 to 1. With
    // leave at 0.02 and absent at 0.03, a draw of 0.04 passes the first edge but lies below 0.05,
    // and the day is an absence. What lies beyond the last edge is an ordinary day.
    double edge = rates.leave;
    if (draw < edge) kind = Kind::Leave;
    else if (draw < (edge += rates.absent)) kind = Kind::Absent;
    else if (draw < (edge += rates.forgotten)) kind = Kind::Forgotten;
    else if (draw < (edge += rates.late)) kind = Kind::Late;
  }
  // An absence leaves no rows and no entry in the facts.
  if (kind == Kind::Absent) return;
  if (kind == Kind::Leave) {
    // Out of twenty, ten give V, five D, three P and two G.
    const int l = rng.below(20);
    const char status = l < 10 ? 'V' : l < 15 ? 'D' : l < 18 ? 'P' : 'G';
    out.push_back({p, day, 0, 'L', status, 0});
    if (inPeriod) facts.leave.push_back({who.code, date, status});
    return;
  }

  // The scheduled punches in seconds from the day's midnight; a time earlier
  // than the one before lies on the next day.
  std::vector<int> sched;
  sched.push_back(datastore::clockMinutes(times[0]) * 60);
  // Both meal times must be set; with either one missing the day has no meal break at all.
  if (!emptyTime(times[1]) && !emptyTime(times[2])) {
    sched.push_back(datastore::clockMinutes(times[1]) * 60);
    sched.push_back(datastore::clockMinutes(times[2]) * 60);
  }
  sched.push_back(datastore::clockMinutes(times[3]) * 60);
  // A night shift of 22:00, 02:00, 03:00 and 06:00 becomes 79200, 93600, 97200 and 108000. Equal
  // times also move on a day, so the list always rises.
  for (std::size_t i = 1; i < sched.size(); ++i)
    while (sched[i] <= sched[i - 1]) sched[i] += kDay;
  const bool crossing = sched.back() >= kDay;

  std::vector<int> marks(sched.size());
  // A random late entry comes at least a minute after the scheduled time, and any other entry at
  // least a minute before it, so no one is late by accident.
  if (kind == Kind::Late)
    marks[0] = sched[0] + (force ? force->value : rng.between(1, 45) * 60 + rng.below(60));
  else
    marks[0] = sched[0] - rng.between(2, 15) * 60 + rng.below(60);
  if (sched.size() == 4) {
    marks[1] = sched[1] + rng.between(-3, 5) * 60 + rng.below(60);
    // Keeps the meal at twenty minutes or more. With a meal from 13:00 to 13:30, leaving at
    // 13:05:30 and returning at 13:25:00 would be too short, so the return moves to 13:25:30 or up
    // to a minute later.
    marks[2] = std::max(sched[2] + rng.between(-5, 3) * 60 + rng.below(60), marks[1] + 20 * 60 + rng.below(60));
  }
  // The exit is drawn from the scheduled time onwards. Overtime then adds one to two hours on a
  // shift that crosses midnight and one to four on a day shift, where an exit of 23:55 or later is
  // pulled back to between 23:45 and 23:54.
  int exit = sched.back() + rng.between(0, 20) * 60 + rng.below(60);
  if (!restWork && rng.chance(rates.overtime)) exit += rng.between(60, crossing ? 120 : 240) * 60;
  // A day shift ends before midnight, or its exit would open the next day.
  if (!crossing && exit >= kDay - 5 * 60) exit = kDay - rng.between(6, 15) * 60;
  marks.back() = exit;

  if (!restWork && !force) {
    const double shape = rng.unit();
    // The first half of the rate drops the meal punches. A day of two punches has none to drop, so
    // there both halves lead to the errand.
    if (shape < rates.shortOrLong / 2 && marks.size() == 4) {
      // The list copies both values before the vector is overwritten.
      marks = {marks.front(), marks.back()}; // no meal punches
    } else if (shape < rates.shortOrLong) {
      // An errand out and back between the last two punches.
      const int from = marks[marks.size() - 2];
      const int to = marks.back();
      const int outTime = from + (to - from) / 3 + rng.below(60);
      const int back = outTime + rng.between(15, 45) * 60 + rng.below(60);
      // Inserting a pair before the exit keeps the punches alternating in and out: four become
      // six, and two become four. Between 14:00 and 17:00 the errand starts at about 15:00.
      marks.insert(marks.end() - 1, {outTime, back});
    }
  }

  // Control punches fall a third and two thirds into the first scheduled
  // stretch, well clear of every attendance punch of the day.
  std::vector<int> control;
  // Measured on the scheduled times, not the punches made. A first stretch from 08:00 to 13:00
  // spans 18000 seconds, which puts the controls near 09:40 and 11:20.
  if (!restWork && !force && rng.chance(rates.control)) {
    const int span = sched[1] - sched[0];
    control.push_back(sched[0] + span / 3 + rng.between(-2, 2) * 60 + rng.below(60));
    control.push_back(sched[0] + 2 * span / 3 + rng.between(-2, 2) * 60 + rng.below(60));
  }

  if (kind == Kind::Forgotten) {
    const auto n = static_cast<int>(marks.size());
    // A random forgotten punch is never the entry, which has position 0. A forced one may be any
    // position and is clamped to the punches there are. The count is taken after the shapes above,
    // so it can be two, four or six.
    const int drop = force ? std::clamp(force->value, 0, n - 1) : rng.between(1, n - 1);
    const int missing = marks[static_cast<std::size_t>(drop)];
    marks.erase(marks.begin() + drop);
    // In the period the gap stays open and is reported with the number of punches left. The
    // made-up row is for the history alone and has no seconds: 13:02:37 becomes 13:02:00.
    if (inPeriod) facts.forgotten.push_back({who.code, date, hhmm(missing % kDay), n - 1});
    // Before the period an operator has often made the punch up since.
    if (!inPeriod && rng.chance(rates.corrected))
      out.push_back({p, day + missing / kDay, missing % kDay / 60 * 60, 'C', ' ', 0});
  }
  if (kind == Kind::Late && inPeriod) {
    // Both times are cut to whole minutes before subtracting: 08:23:40 against 08:00 is 503 - 480
    // = 23.
    const int minutes = marks[0] / 60 - sched[0] / 60;
    facts.late.push_back({who.code, date, hhmm(sched[0] % kDay), hhmmss(marks[0] % kDay), minutes});
  }

  // A mark of 108000 seconds lands on the next day at 21600, or 06:00. The state is the parity of
  // the position, 0 for in and 1 for out, counted after a forgotten punch has been taken away.
  for (std::size_t i = 0; i < marks.size(); ++i)
    out.push_back({p, day + marks[i] / kDay, marks[i] % kDay, 'A', ' ', static_cast<std::uint8_t>(i % 2)});
  for (int c : control) out.push_back({p, day + c / kDay, c % kDay, 'M', ' ', 0});
}

// ---------------------------------------------------------------------------
// Tables

dbf::Table openToFill(const fs::path& folder, std::string_view file) {
  // A table opened here must end in finishFill, which builds the indexes left out by this open.
  const auto& def = datastore::tableDef(file);
  datastore::createTable(def, folder);
  dbf::OpenOptions o;
  o.alias = std::string(def.alias);
  o.mode = dbf::OpenMode::Exclusive;
  // Filled first, indexed once at the end: far quicker than keeping each
  // index current record by record.
  o.standardIndexes = false;
  return dbf::Table::open(folder / (std::string(file) + ".dbf"), o);
}

void finishFill(dbf::Table& t, std::string_view file) {
  t.flush();
  datastore::buildStandardIndexes(t, datastore::tableDef(file));
  t.close();
}

// The codes are the row numbers in five digits, matching those drawn in randomPersons. validate
// has already held the counts to the size of the catalogue, so the indexing stays in range.
void writeCodes(const fs::path& folder, const Request& s) {
  {
    dbf::Table t = openToFill(folder, "gpempres");
    for (int i = 0; i < s.companies; ++i) {
      const auto& c = catalogue::companies()[static_cast<std::size_t>(i)];
      t.append();
      t.setText("GPEMPRESA", digits(static_cast<std::uint64_t>(i + 1), 5));
      t.setText("GPRAZONSOC", c.name);
      t.setText("GPERUC", c.ruc);
      t.setText("GPDIRECCIO", c.address);
    }
    finishFill(t, "gpempres");
  }
  // Groups and options share one layout, a code and three lines of text, so one function writes
  // both and only the field names differ.
  const auto described = [&folder](std::string_view file, const char* code, const char* f1, const char* f2,
                                   const char* f3, const std::vector<catalogue::Described>& list, int n) {
    dbf::Table t = openToFill(folder, file);
    for (int i = 0; i < n; ++i) {
      const auto& d = list[static_cast<std::size_t>(i)];
      t.append();
      t.setText(code, digits(static_cast<std::uint64_t>(i + 1), 5));
      t.setText(f1, d.name);
      t.setText(f2, d.line1);
      t.setText(f3, d.line2);
    }
    finishFill(t, file);
  };
  described("gpgrupo", "GPGRUPO", "GPDESGRUP", "GPDESGRUP1", "GPDESGRUP2", catalogue::groups(), s.groups);
  described("gpopcion", "GPOPCION", "GPDESOPC1", "GPDESOPC2", "GPDESOPC3", catalogue::options(), s.options);
}

void writeSchedules(const fs::path& folder) {
  dbf::Table t = openToFill(folder, "horario");
  for (const auto& s : catalogue::schedules()) {
    t.append();
    schedules::writeSchedule(t, s, true);
  }
  finishFill(t, "horario");
}

// Covers whole calendar years: a history starting in December and a period ending in March write
// the holidays of both years, including those outside the dates generated. The list is returned so
// that build can tell on which days shifts are skipped.
std::vector<catalogue::HolidayDate> writeHolidays(const fs::path& folder, dbf::Date first, dbf::Date last) {
  std::vector<catalogue::HolidayDate> all;
  for (int y = first.year(); y <= last.year(); ++y)
    for (auto& h : catalogue::holidays(y)) all.push_back(std::move(h));
  dbf::Table t = openToFill(folder, "feriado");
  for (const auto& h : all) {
    t.append();
    t.setDate("FECHA", h.date);
    t.setText("TIPO", h.reason);
  }
  finishFill(t, "feriado");
  return all;
}

// One per person, in the order of the persons; 0 means no card. writePersons fills the list, and
// build uses it for the clock's users and to choose between finger and card.
struct Card {
  long long number = 0;
};

void writePersons(const fs::path& folder, const Request& request, const std::vector<Person>& persons,
                  std::vector<Card>& cards) {
  static constexpr std::array<std::string_view, 6> kCivil = {"SO", "CA", "CO", "SO", "VI", "DI"};
  dbf::Table t = openToFill(folder, "personal");
  cards.assign(persons.size(), {});
  for (std::size_t i = 0; i < persons.size(); ++i) {
    const Person& p = persons[i];
    // A stream apart from the one in randomPersons, so a draw added here leaves names, schedules
    // and dates of hire as they were.
    Random r(request.seed, i, kPersonStream + 1);
    t.append();
    t.setText("CODPERSON", p.code);
    t.setText("NOMPERSON", p.name);
    t.setText("DIRPERSON", pick(r, catalogue::streets()) + " " + std::to_string(r.between(100, 2999)));
    t.setText("DNIPERSON", p.dni);
    t.setText("TELEFONO1", "9" + digits(static_cast<std::uint64_t>(r.between(0, 99'999'999)), 8));
    t.setText("ACTIVO", p.active ? "S" : "N");
    t.setDate("FECHAING", p.hired);
    if (!p.left.empty()) t.setDate("FECHARET", p.left);
    // At least 19 * 365 = 6935 days before the hiring, which is more than eighteen years.
    t.setDate("FECHANAC", p.hired.addDays(-r.between(19 * 365, 50 * 365)));
    t.setText("MODALIDAD", "00001");
    t.setNumber("SUELDO", r.between(1025, 6500));
    t.setText("HORARIO", p.schedule);
    t.setText("GPEMPRESA", p.company);
    t.setText("GPGRUPO", p.group);
    t.setText("GPOPCIONAL", p.option);
    t.setText("FOTOCHECK", p.code);
    // The handful carries no cards, and the test stops before drawing for it. The smallest number
    // is 1000000, so a real card is never mistaken for the 0 that means none.
    if (request.scenario == Scenario::Random && r.chance(0.4)) {
      cards[i].number = r.between(1'000'000, 99'999'999);
      t.setText("RFNUMERO", digits(static_cast<std::uint64_t>(cards[i].number), 10));
    }
    t.setText("ESTADO", kCivil[static_cast<std::size_t>(r.below(static_cast<int>(kCivil.size())))]);
    t.setLogical("SEXO", r.below(2) == 0);
    const int kind = r.below(20);
    t.setText("TIPOTRAB", kind < 12 ? "O" : kind < 19 ? "E" : "D");
    t.setText("CARGPERSON", pick(r, catalogue::jobTitles()));
  }
  finishFill(t, "personal");
}

// Writes a row for each date, rest days included, whose times and hours are then blank. The index
// i must be the person's position in the full list, since rosterDay works out the rotation from it
// and the punches use the same one.
std::uint64_t writeRosters(const fs::path& folder, const Request& request, const std::vector<Person>& persons,
                           dbf::Date first, dbf::Date last) {
  dbf::Table t = openToFill(folder, "tareos");
  std::uint64_t rows = 0;
  for (std::size_t i = 0; i < persons.size(); ++i) {
    const Person& p = persons[i];
    if (!p.rostered) continue;
    for (dbf::Date d = std::max(first, p.hired); d <= last; d = d.addDays(1)) {
      const schedules::RosterDay r = rosterDay(request.seed, static_cast<int>(i), d);
      t.append();
      t.setText("CODPERSON", p.code);
      t.setDate("FECHA", d);
      t.setText("ING1", r.entry);
      t.setText("SAL1", r.mealOut);
      t.setText("ING2", r.mealIn);
      t.setText("SAL2", r.exit);
      t.setText("HORAS", r.hours);
      t.setText("HORARIO", r.schedule);
      ++rows;
    }
  }
  finishFill(t, "tareos");
  return rows;
}

void writeClockList(const fs::path& folder, const std::string& address) {
  dbf::Table t = openToFill(folder, "freloj");
  t.append();
  t.setText("FCODRELOJ", "01");
  t.setText("FDESRELOJ", "RELOJ DE ASISTENCIA - INGRESO");
  t.setText("FIPRELOJ", address);
  t.append();
  t.setText("FCODRELOJ", "02");
  t.setText("FDESRELOJ", "RELOJ DE CONTROL - RONDAS");
  finishFill(t, "freloj");
}

// Slot 1 is the attendance clock (on the network when an address is
// given), slot 2 the control clock whose punches are already in asiste.
void writeClockSettings(const fs::path& folder, const std::string& address) {
  // This has to come first, because it creates the user020.dat opened on the next line. Without an
  // address, slot 1 keeps the settings it was created with.
  shell::createShippedClockSettings(folder);
  dbf::Table t = dbf::Table::open(folder / "user020.dat", dbf::exclusive("user020"));
  if (!address.empty()) {
    t.go(1);
    t.setText("I5", "e");
    t.setText("I6", address);
  }
  t.go(2);
  t.setLogical("I16", true);
  t.close();
}

// The punch table, written a day at a time as the downloads would have
// left it: each day's attendance clock batch in code order, then the
// control clock's, then what operators added.
class AsisteWriter {
public:
  // The field positions are looked up once and each person's texts converted once, because this
  // table gets several rows per person and day. The converted texts keep the order of the persons,
  // which Row::person indexes.
  AsisteWriter(const fs::path& folder, const std::vector<Person>& persons) : t_(openToFill(folder, "asiste")) {
    const auto f = [this](const char* name) { return t_.fieldIndex(name); };
    codsoc_ = f("CODSOC"), fecha_ = f("FECHA"), nombre_ = f("NOMBRE"), apellidos_ = f("APELLIDOS");
    hora_ = f("HORA"), acceso_ = f("ACCESO"), tipo_ = f("TIPO"), estado_ = f("ESTADO"), archivo_ = f("ARCHIVO");
    codpersona_ = f("CODPERSONA"), aempresa_ = f("AEMPRESA"), agrupo_ = f("AGRUPO"), control_ = f("CONTROL");
    lmodif_ = f("LMODIF"), equipo_ = f("EQUIPO"), tipomarca_ = f("TIPOMARCA");
    people_.reserve(persons.size());
    for (const auto& p : persons)
      people_.push_back({raw(p.dni, 9), raw(p.name, 30), raw(p.code, 8), raw(p.company, 5), raw(p.group, 5),
                         raw(p.schedule, 2)});
  }

  void add(const Row& r) {
    const Raw& p = people_[static_cast<std::size_t>(r.person)];
    const dbf::Date date = dbf::Date::fromDays(r.day);
    t_.append();
    t_.setRaw(codsoc_, p.codsoc);
    t_.setRaw(fecha_, date.dtos());
    t_.setRaw(nombre_, p.nombre);
    t_.setRaw(codpersona_, p.codpersona);
    t_.setRaw(aempresa_, p.aempresa);
    t_.setRaw(agrupo_, p.agrupo);
    switch (r.kind) {
    case 'A':
    case 'M':
      t_.setRaw(hora_, hhmmss(r.second));
      t_.setRaw(acceso_, "S");
      t_.setRaw(tipo_, p.tipo);
      t_.setRaw(equipo_, r.kind == 'A' ? "1" : "2");
      if (r.kind == 'M') t_.setRaw(tipomarca_, "M");
      break;
    case 'L':
    case 'C':
      t_.setRaw(apellidos_, kOperator);
      // A leave mark has no time of its own: the hour field gets "xx", the key below uses second
      // 0, and the schedule code is left unset.
      t_.setRaw(hora_, r.kind == 'L' ? "xx" : hhmmss(r.second));
      if (r.kind == 'C') t_.setRaw(tipo_, p.tipo);
      if (r.kind == 'L') t_.setRaw(estado_, std::string(1, r.status));
      t_.setRaw(archivo_, archivoKey(date, r.kind == 'L' ? 0 : r.second));
      t_.setRaw(control_, "OK");
      t_.setLogical(lmodif_, true);
      break;
    default:
      throw std::logic_error("tipo de fila desconocido");
    }
  }

  // To be called once, after the last add, since the indexes are built here and nowhere else for
  // this table.
  void finish() { finishFill(t_, "asiste"); }

private:
  // One person's texts as stored bytes. The constructor fills it by position, so the order of the
  // members must match; codsoc receives the DNI and tipo the schedule code.
  struct Raw {
    std::string codsoc, nombre, codpersona, aempresa, agrupo, tipo;
  };
  dbf::Table t_;
  std::vector<Raw> people_;
  int codsoc_, fecha_, nombre_, apellidos_, hora_, acceso_, tipo_, estado_, archivo_, codpersona_, aempresa_,
      agrupo_, control_, lmodif_, equipo_, tipomarca_;
};

// ---------------------------------------------------------------------------
// The folder

bool ours(const fs::path& file) {
  // Extension and name are compared in lower case, so PERSONAL.DBF is recognised as well. The
  // unsigned char matters because tolower is undefined for negative values.
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string name = file.filename().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".dbf" || ext == ".dbt" || ext == ".ntx" || name == "user020.dat";
}

// The refusals come before the removal loop at the end, so a request turned down here leaves the
// files already in the folder untouched.
void prepareFolder(const Request& s) {
  if (!s.clockState.empty() && fs::exists(s.clockState) && !s.overwrite)
    throw std::invalid_argument("El archivo de estado " + s.clockState.string() + " ya existe (use --force)");
  std::error_code ec;
  if (!s.clockState.empty() && s.clockState.has_parent_path()) fs::create_directories(s.clockState.parent_path(), ec);
  fs::create_directories(s.folder, ec);
  if (ec || !fs::is_directory(s.folder))
    throw std::invalid_argument("No se puede crear la carpeta " + s.folder.string());
  // A default-constructed iterator is the end of any listing, so equality means that the folder
  // has no entries.
  const bool empty = fs::directory_iterator(s.folder) == fs::directory_iterator();
  if (!empty && !s.overwrite)
    throw std::invalid_argument("La carpeta " + s.folder.string() + " no está vacía (use --force para reemplazar sus tablas)");
  // Even when replacing, only regular files that ours recognises are removed; subfolders and other
  // files stay.
  if (!empty)
    for (const auto& entry : fs::directory_iterator(s.folder))
      if (entry.is_regular_file() && ours(entry.path())) fs::remove(entry.path());
}

void validate(const Request& s) {
  // refuse throws, so a check can rely on those before it: the two dates are known to be set by
  // the time they are compared.
  const auto refuse = [](const std::string& text) { throw std::invalid_argument(text); };
  if (s.folder.empty()) refuse("Falta la carpeta de trabajo");
  if (s.from.empty() || s.to.empty()) refuse("Falta el periodo");
  if (s.from > s.to) refuse("La fecha inicial es posterior a la final");
  if (s.persons < 1 || s.persons > 90'000) refuse("El número de personas activas debe estar entre 1 y 90000");
  if (s.inactive < 0 || s.inactive > 9'000) refuse("El número de personas inactivas debe estar entre 0 y 9000");
  // The limits for companies, groups and options follow the catalogue, but the numbers in the
  // messages are typed in, so a longer list needs its message changed too.
  if (s.companies < 1 || s.companies > static_cast<int>(catalogue::companies().size()))
    refuse("El número de empresas debe estar entre 1 y 5");
  if (s.groups < 1 || s.groups > static_cast<int>(catalogue::groups().size()))
    refuse("El número de grupos debe estar entre 1 y 20");
  if (s.options < 1 || s.options > static_cast<int>(catalogue::options().size()))
    refuse("El número de opciones debe estar entre 1 y 5");
  if (s.historyDays < 0 || s.historyDays > 3660) refuse("Los días de historia deben estar entre 0 y 3660");
  if (s.to.days() - s.from.days() > 3660) refuse("El periodo no puede pasar de diez años");
  if (s.rosterShare < 0 || s.rosterShare > 1) refuse("La parte de personal con tareo debe estar entre 0 y 1");
  if (s.clockAddress.size() > 15) refuse("La dirección del reloj tiene más de 15 caracteres");
}

Effective effective(const Request& request) {
  Effective e{request, {}, {}};
  if (request.scenario == Scenario::Random) {
    e.persons = randomPersons(request, request.from.addDays(-request.historyDays));
    return e;
  }
  // The handful: fixed persons, no random events, two of them forced.
  const dbf::Date hired = *dbf::Date::fromYmd(2019, 4, 1);
  const auto person = [&](int n, std::string dni, std::string name, std::string group, std::string schedule) {
    Person p;
    p.code = digits(static_cast<std::uint64_t>(1000 + n), 8);
    p.dni = std::move(dni);
    p.name = std::move(name);
    p.company = "00001";
    p.group = std::move(group);
    p.option = "00001";
    p.schedule = std::move(schedule);
    p.hired = hired;
    return p;
  };
  // The forced events below name persons by position in this list: 3 is the fourth person and 4
  // the fifth. Their dates have to lie in the week that handfulRequest sets, or they never come
  // up.
  e.persons = {
      person(1, "40112233", "PÉREZ NÚÑEZ, JOSÉ", "00001", "01"),
      person(2, "41223344", "MUÑOZ IBÁÑEZ, MARÍA", "00002", "02"),
      person(3, "42334455", "CASTAÑEDA ÁLVAREZ, RAÚL", "00002", "11"),
      person(4, "43445566", "GONZÁLEZ QUIÑONES, INÉS", "00001", "01"),
      person(5, "44556677", "ORDÓÑEZ DÍAZ, ÁNGEL", "00002", "01"),
  };
  // Wednesday: 08:23:40 against 08:00. Thursday: the punch leaving for the
  // meal (the second one) is never made.
  e.forced = {{3, *dbf::Date::fromYmd(2024, 3, 6), true, 23 * 60 + 40},
              {4, *dbf::Date::fromYmd(2024, 3, 7), false, 1}};
  return e;
}

} // namespace

// "00001001" gives "1001"; a code that is empty or all zeros gives "0".
std::string Person::clockUser() const {
  const std::size_t first = code.find_first_not_of('0');
  return first == std::string::npos ? "0" : code.substr(first);
}

Request handfulRequest(fs::path folder) {
  Request s;
  s.folder = std::move(folder);
  s.scenario = Scenario::Handful;
  s.persons = 5;
  s.inactive = 0;
  s.companies = 1;
  s.groups = 2;
  s.options = 1;
  s.from = *dbf::Date::fromYmd(2024, 3, 4); // a Monday
  s.to = *dbf::Date::fromYmd(2024, 3, 10);
  s.historyDays = 7;
  s.rosterShare = 0;
  // With all rates at zero no day is changed by chance, which leaves the forced events as the only
  // exceptions. The minutes and seconds of ordinary punches still vary with the seed.
  s.rates = Rates{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return s;
}

Result build(const Request& request) {
  validate(request);
  // The checks and the choice of persons come before prepareFolder, so a request refused by
  // validate has not touched the disk.
  const Effective e = effective(request);
  prepareFolder(request);
  const fs::path& folder = request.folder;
  const dbf::Date first = request.from.addDays(-request.historyDays);

  Result result;
  result.persons = e.persons;
  Summary& sum = result.summary;
  for (const auto& p : e.persons) (p.active ? sum.activePersons : sum.inactivePersons)++;

  shell::createShippedOperators(folder, request.cipherKey, request.adminPassword);
  writeClockSettings(folder, request.clockAddress);
  datastore::createMissingTables(folder);
  writeCodes(folder, request);
  writeSchedules(folder);
  sum.schedules = static_cast<int>(catalogue::schedules().size());
  std::set<long> holidayDays;
  // Holidays have to be written before the punches, since Punches takes its own copy of these day
  // numbers.
  for (const auto& h : writeHolidays(folder, first, request.to)) {
    result.holidays.push_back(h.date);
    holidayDays.insert(h.date.days());
  }
  sum.holidays = static_cast<int>(result.holidays.size());
  std::vector<Card> cards;
  // Also fills cards, which the punches below need to tell a card from a finger.
  writePersons(folder, request, e.persons, cards);
  sum.rosterRows = writeRosters(folder, request, e.persons, first, request.to);
  writeClockList(folder, request.clockAddress);

  // Punches: the shift-days starting on one date give rows of that date and
  // of the next; a date's rows are complete once its own shift-days are.
  const bool toClock = !request.clockState.empty();
  std::vector<ClockPunch> clockLog;
  std::vector<std::pair<long, std::size_t>> clockOrder; // (day * kDay + second, index) for the log's order
  AsisteWriter asiste(folder, e.persons);
  Punches gen(e, holidayDays);
  std::vector<Row> generated, today, tomorrow;
  const long periodStart = request.from.days();
  // Writes out one date's rows, first attendance, then control, then operators' rows, each in
  // order of person and time. Codes rise with a person's index, so sorting by index is sorting by
  // code.
  const auto emit = [&](std::vector<Row>& rows) {
    const auto rank = [](char kind) { return kind == 'A' ? 0 : kind == 'M' ? 1 : 2; };
    std::sort(rows.begin(), rows.end(), [&rank](const Row& a, const Row& b) {
      if (rank(a.kind) != rank(b.kind)) return rank(a.kind) < rank(b.kind);
      if (a.person != b.person) return a.person < b.person;
      return a.second < b.second;
    });
    for (const Row& r : rows) {
      // Judged by the punch's own date: when a night shift begins on the eve of the period, its
      // exit the next morning already counts as the period's.
      const bool period = r.day >= periodStart;
      if (r.kind == 'M') ++sum.controlPunches;
      if (r.kind == 'L') ++sum.leaveMarks;
      // With a state file, the period's attendance punches go to the clock's log instead of
      // asiste, and the continue below skips the table and its row counts. History, control
      // punches, leave marks and made-up punches still go to the table.
      if (period && toClock && r.kind == 'A') {
        const Person& p = e.persons[static_cast<std::size_t>(r.person)];
        const dbf::Date d = dbf::Date::fromDays(r.day);
        const std::string ymd = d.dtos();
        clockOrder.emplace_back(r.day * kDay + r.second, clockLog.size());
        clockLog.push_back({p.clockUser(), r.state, cards[static_cast<std::size_t>(r.person)].number != 0 ? 2 : 1,
                            ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2) + " " +
                                hhmmss(r.second)});
        ++sum.clockPunches;
        continue;
      }
      asiste.add(r);
      ++(period ? sum.periodRows : sum.historyRows);
    }
    // The swap in the day loop relies on this: the emptied vector becomes the next tomorrow.
    rows.clear();
  };
  for (long day = first.days(); day <= request.to.days(); ++day) {
    for (int p = 0; p < static_cast<int>(e.persons.size()); ++p) {
      generated.clear();
      gen.shiftDay(p, day, generated, result);
      // Every row not dated this day is taken to belong to the next one, such as the morning exit
      // of a night shift.
      for (const Row& r : generated) (r.day == day ? today : tomorrow).push_back(r);
    }
    emit(today);
    std::swap(today, tomorrow);
  }
  emit(today); // the morning after the period's last night shifts
  asiste.finish();

  // The log was collected date by date in order of person, so it is sorted again by time alone.
  // The stable sort leaves punches of the same second in the order they were collected.
  if (toClock) {
    // A clock logs punches as they happen, everyone's mixed.
    std::stable_sort(clockOrder.begin(), clockOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ClockPunch> ordered;
    ordered.reserve(clockLog.size());
    // Each index occurs once in the order list, so every punch is moved exactly once.
    for (const auto& [when, index] : clockOrder) ordered.push_back(std::move(clockLog[index]));
    std::vector<ClockUser> users;
    for (std::size_t i = 0; i < e.persons.size(); ++i)
      if (e.persons[i].active) users.push_back({e.persons[i].clockUser(), e.persons[i].dni, cards[i].number});
    sum.clockUsers = static_cast<int>(users.size());
    writeClockState(request.clockState, users, ordered);
  }
  return result;
}

// Changes the address of the first clock in a folder that already exists. It is kept in two
// places, record 1 of user020.dat and the row "01" of freloj, and both must be changed together.
void pointClock(const fs::path& folder, const std::string& address) {
  if (address.empty() || address.size() > 15)
    throw std::invalid_argument("La dirección del reloj debe tener de 1 a 15 caracteres");
  {
    dbf::Table t = dbf::Table::open(folder / "user020.dat", dbf::exclusive("user020"));
    t.go(1);
    // Being at the end after going to record 1 means that the table has no such record; throwing
    // here leaves freloj unchanged as well.
    if (t.eof()) throw std::invalid_argument("user020.dat no tiene el registro del reloj 1");
    t.setText("I5", "e");
    t.setText("I6", address);
    t.close();
  }
  dbf::OpenOptions o;
  o.alias = "freloj";
  o.mode = dbf::OpenMode::Exclusive;
  dbf::Table t = dbf::Table::open(folder / "freloj.dbf", o);
  for (t.goTop(); !t.eof(); t.skip())
    if (t.text("FCODRELOJ") == "01") t.setText("FIPRELOJ", address);
  t.close();
}

} // namespace gendata
