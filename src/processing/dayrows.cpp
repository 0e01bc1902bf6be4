/*
 * Turns one person's punches into shift-day rows and then into one row per calendar day, with
 * expected times, hours, overtime, lateness, an observation text and day flags. FIPROCASISTE runs
 * first and numbers the punches; fpreparafinal takes its result together with the same
 * PersonContext, because punch details are matched to punches by position. Within fpreparafinal a
 * day's hours are filled in before FPEVALUACION words the observation, and classifyDay comes last
 * because it reads both that text and the 100 % overtime FPEVALUACION may have set. The lookup
 * tables are held by reference in DayRowTables and are only read here.
 */
#include "processing/dayrows.h"

#include "datastore/timerules.h"
#include "dbf/codepage.h"
#include "dbf/text.h"
#include "schedules/schedule.h"

#include <algorithm>

namespace processing {

namespace {

using dbf::trimmed;

// Cuts by bytes, not characters, which suits the clock texts it is used on; the observation text
// goes through leftChars instead.
std::string left(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Reshapes a schedule into the form the shift-day numbering reads. A type other than 'V' becomes
// "N", so the numbering sees just these two kinds.
datastore::ShiftSchedule shiftScheduleOf(const schedules::Schedule& s) {
  datastore::ShiftSchedule out;
  out.thorario = s.type == 'V' ? "V" : "N";
  out.corteds = s.cutOff;
  out.ingreso1 = s.general.entry;
  out.salida1 = s.general.mealOut;
  out.ingreso3 = s.general.mealIn;
  out.salida3 = s.general.exit;
  for (std::size_t d = 0; d < 7; ++d) {
    // Sunday first here, Monday first in the schedule.
    const auto& w = s.week[(d + 6) % 7];
    // For d = 0 (Sunday) the index above is (0 + 6) % 7 = 6, the schedule's last day; for d = 1
    // (Monday) it is 0.
    out.days[d] = {w.entry, w.mealOut, w.mealIn, w.exit};
  }
  return out;
}

} // namespace

// The weekday's first three letters ("Lun" .. "Dom"), without touching the
// program-wide date settings, which the workers below may not share.
std::string dayShort(dbf::Date d) {
  // Indexed by weekday(), which counts from Sunday as 0. An empty date gives an empty text before
  // the table is indexed.
  static constexpr std::array<const char*, 7> names = {"Dom", "Lun", "Mar", "Mie", "Jue", "Vie", "Sab"};
  return d.empty() ? std::string() : names[static_cast<std::size_t>(d.weekday())];
}

// Reckons the general hours on the spot, for callers without a table of them; a null schedule
// passes empty hours, which the full form then does not use.
Expected expectedTimes(const std::optional<std::array<std::string, 3>>& roster, const schedules::Schedule* schedule,
                       dbf::Date date) {
  return expectedTimes(roster, schedule, date, schedule ? schedules::dayHours(schedule->general) : std::string());
}

// A roster row wins even when its texts are blank, so a programmed rest day does not fall back to
// the schedule's times. The given general hours matter just for a schedule that is not of type
// 'V'; a 'V' one takes the hours stored for the weekday.
Expected expectedTimes(const std::optional<std::array<std::string, 3>>& roster, const schedules::Schedule* schedule,
                       dbf::Date date, const std::string& generalHours) {
  if (roster) return {(*roster)[0], (*roster)[1], (*roster)[2]};
  if (!schedule) return {};
  if (schedule->type != 'V') return {schedule->general.entry, schedule->general.exit, generalHours};
  const auto d = static_cast<std::size_t>((date.weekday() + 6) % 7); // Monday first
  return {schedule->week[d].entry, schedule->week[d].exit, schedule->hours[d]};
}

namespace {

// The hours of one shift-day's marks (the first ten count).
std::string shiftHours(const std::vector<std::string>& marks) {
  // The views point into the caller's strings, so they hold just for the call below. Marks past
  // the tenth are ignored, as the array has ten places.
  const std::size_t n = std::min<std::size_t>(marks.size(), 10);
  std::array<std::string_view, 10> views;
  for (std::size_t i = 0; i < n; ++i) views[i] = marks[i];
  return datastore::FCALCULAHORAS(std::span<const std::string_view>(views.data(), n));
}

// Common end of both fillWorkedDay forms: the hours arrive already reckoned, since with several
// shift-days they cannot be derived from the joined marks.
void fillFromHours(DayRow& r, const std::vector<std::string>& allMarks, std::string hours, const Expected& expected) {
  const std::size_t n = std::min<std::size_t>(allMarks.size(), 10);
  for (std::size_t i = 0; i < 8; ++i) r.marca[i] = i < n ? allMarks[i] : std::string();
  r.horas = std::move(hours);
  // An expected entry of one character or none leaves entrada, salida and horalab as the row had
  // them. The expected hours still count in the overtime below.
  if (trimmed(expected.entry).size() > 1) {
    r.entrada = expected.entry;
    r.salida = expected.exit;
    r.horalab = expected.hours;
  }
  // Both sides are taken in seconds and the excess is split at two hours. With 08:00 expected and
  // 11:30 worked, extra is 12600: 7200 go to the 25 % band and 5400 to the 35 % band. Working less
  // than expected gives zero in both, not a negative time.
  const long long scheduled = static_cast<long long>(datastore::clockMinutes(expected.hours)) * 60;
  const long long worked = static_cast<long long>(datastore::clockMinutes(r.horas)) * 60;
  const long long extra = worked - scheduled;
  r.hed25 = datastore::FTIME(extra < 0 ? 0 : std::min<long long>(extra, 7200));
  r.hed35 = datastore::FTIME(extra > 7200 ? extra - 7200 : 0);
  // Reads r.entrada and the first mark, so it has to come after both are set above. Both are cut
  // to five characters to compare hours and minutes without seconds.
  r.tardanza = left(datastore::FCALCTARD(left(r.entrada, 5), left(r.marca[0], 5)), 5);
  r.demora = "00:00";
  r.antes = "00:00";
}

} // namespace

void fillWorkedDay(DayRow& r, const std::vector<std::string>& marks, const Expected& expected) {
  fillFromHours(r, marks, shiftHours(marks), expected);
}

// A single shift-day takes the simple form, which keeps its hours text exactly as reckoned instead
// of passing it through seconds and back.
void fillWorkedDay(DayRow& r, const std::vector<std::vector<std::string>>& shiftMarks, const Expected& expected) {
  if (shiftMarks.size() == 1) {
    fillWorkedDay(r, shiftMarks.front(), expected);
    return;
  }
  std::vector<std::string> all;
  long long seconds = 0;
  for (const auto& marks : shiftMarks) {
    all.insert(all.end(), marks.begin(), marks.end());
    const std::string h = shiftHours(marks);
    // A shift-day without whole hours leaves the day without them too.
    if (h.find('*') != std::string::npos) seconds = -1;
    // Once seconds is -1 this test keeps later shift-days from adding to it, so one unreckonable
    // shift marks the whole day. Otherwise 04:00 and 03:30 add up to 27000 seconds.
    if (seconds >= 0) seconds += static_cast<long long>(datastore::clockMinutes(h)) * 60;
  }
  fillFromHours(r, all, datastore::FTIME(seconds), expected);
}

// Builds the text in a fixed order: holiday or programmed rest, then punch statuses, then the
// schedule's rest day. Callers may pass row.horas itself as `hours`, because hed100 and horalab
// are the row fields written here, not horas.
std::string FPEVALUACION(dbf::Date date, const std::string& code, const std::string& schedule,
                         const std::string& hours, DayRow& row, const EvaluationData& data,
                         const DayRowOptions& options, bool* restDay) {
  std::string t;
  bool rest = false;
  const bool holiday = data.holiday && data.holiday(date);
  if (holiday) t = " Feriado";
  const std::optional<std::string_view> roster =
      data.rosterHours ? data.rosterHours(code, date) : std::optional<std::string_view>();
  const bool rostered = roster.has_value();
  // A roster row with blank hours means programmed rest, unless the date is a holiday. On such a
  // holiday the day is not a rest day at all, as the schedule is not consulted once a roster row
  // exists.
  if (rostered && dbf::trimmedView(*roster).empty() && !holiday) {
    t = options.programmedRest;
    // Hours on a programmed rest day are overtime at 100 %, as on a
    // schedule's rest day.
    row.hed100 = hours;
    if (options.restSetsExpectedHours) row.horalab = hours;
    rest = true;
  }
  if (data.punches)
    data.punches(code, date, [&](const std::string& estado, const std::string& control) {
      // Punches whose control mark is "XX" are left out of the observation, as are those without a
      // status. The rest add their texts one after another, so two punches with the same status
      // can repeat it.
      if (control != "XX" && !estado.empty()) t += datastore::FCESTADO(estado);
    });
  if (!rostered) {
    std::string restDays;
    const auto restOf = [&](const std::string& s) {
      const std::string* found = data.scheduleRest ? data.scheduleRest(s) : nullptr;
      return found ? *found : std::string();
    };
    const std::string* own = data.personSchedule ? data.personSchedule(code) : nullptr;
    // The row's own schedule code comes first and the person's is used just when that is blank. A
    // code that is filled in but matches no schedule yields no rest days; it does not fall back to
    // the person's.
    if (!trimmed(schedule).empty())
      restDays = restOf(trimmed(schedule));
    else if (own && !own->empty())
      restDays = restOf(*own);
    if (datastore::FIDESCANSO(date, restDays)) {
      t += " Descanso";
      row.hed100 = hours;
      if (options.restSetsExpectedHours) row.horalab = hours;
      rest = true;
    }
  }
  // Absence needs all three: no text, no hours and no rest. The rest test matters when a caller
  // sets an empty programmed-rest text, and hours of "00:00" are not blank, so event rows alone do
  // not make an absence.
  if (t.empty() && trimmed(hours).empty() && !rest) t = " Falta ";
  if (restDay) *restDay = rest;
  return t;
}

namespace {

// A day with time on it: on a rest day that time is paid at 100 % only,
// and as nothing was expected of the day it has no lateness either; then
// the day's extra hours.
void settleWorkedDay(DayRow& row, const std::string& o, bool restDay) {
  // The flag is needed besides the text: " Descanso Prog." contains "esca", but the analysis' "
  // Desc. Prog." does not.
  if (restDay || contains(o, "esca")) {
    row.hed25.clear();
    row.hed35.clear();
    row.tardanza = "00:00";
    row.entrada.clear();
  }
  // Uses hed100 as FPEVALUACION left it, so the observation must be built before this sum. On a
  // rest day the two cleared bands add nothing to it.
  row.horasextra = datastore::FSUMHORA(row.hed25, row.hed35, row.hed100, "  ", "  ", "  ");
}

} // namespace

// A day with hours other than "00:00" is settled as worked and returns at once, so a holiday or
// leave worked gets none of the flags below. Other days are flagged from the text alone.
void classifyDay(DayRow& row, const std::string& o, bool restDay) {
  const std::string h = trimmed(row.horas);
  if (!h.empty() && h != "00:00") {
    settleWorkedDay(row, o, restDay);
    row.remunerab = true;
    row.laborado = true;
    return;
  }
  struct Rule {
    const char* part;
    bool DayRow::*flag;
    bool DayRow::*second;
    bool paid;
  };
  // The first matching part decides, so the order is part of the rule. " Feriado Descanso" matches
  // "esca" first and sets descanso without feriado, while " Feriado" alone sets both. The search
  // is case-sensitive, and "alta" is what catches " Falta ".
  static const std::array<Rule, 14> rules = {{
      {"esca", &DayRow::descanso, nullptr, true},
      {"medico", &DayRow::descmedi, nullptr, true},
      {"/Nat", &DayRow::natalidad, nullptr, true},
      {"Vac.", &DayRow::vacacion, nullptr, true},
      {"Fer", &DayRow::feriado, &DayRow::descanso, true},
      {"alta", &DayRow::falta, nullptr, false},
      {"Susp", &DayRow::suspension, nullptr, false},
      {"S/Goce", &DayRow::persingoc, nullptr, false},
      {"C/Goce", &DayRow::permiso, nullptr, true},
      {"Huelga", &DayRow::falta, nullptr, false},
      {"Com.", &DayRow::comision, nullptr, true},
      {"Onom", &DayRow::permiso, nullptr, true},
      {"Paro", &DayRow::permiso, nullptr, true},
      {"Perm", &DayRow::permiso, nullptr, true},
  }};
  for (const auto& r : rules) {
    if (!contains(o, r.part)) continue;
    row.*(r.flag) = true;
    if (r.second) row.*(r.second) = true;
    row.remunerab = r.paid;
    return;
  }
  // A text no rule knows leaves the day unpaid and without a flag.
  row.remunerab = false;
}


// Keeps references to the five tables, which must outlive this object. The two maps are derived
// here once, with an entry for every schedule, so the schedules must not change afterwards: the
// day rows look up generalHours with at(), which throws for a missing code.
DayRowTables::DayRowTables(const Persons& persons_, const Schedules& schedules_, const Rosters& rosters_,
                           const Rosters& numberingRosters_, const datastore::HolidayCache& holidays_)
    : persons(persons_), schedules(schedules_), rosters(rosters_), numberingRosters(numberingRosters_),
      holidays(holidays_) {
  for (const auto& [code, s] : schedules) {
    shiftSchedules.emplace(code, shiftScheduleOf(s));
    generalHours.emplace(code, schedules::dayHours(s.general));
  }
}

// Taken from the first punch, as all punches of the context share one code. Without punches it is
// empty, which is why fpreparafinal accepts a code through its options.
std::string PersonContext::code() const {
  return punches.empty() ? std::string() : dbf::cp1252::toUtf8(set.code(punches.front()));
}

const Person* PersonContext::person() const {
  const auto found = tables.persons.find(code());
  return found == tables.persons.end() ? nullptr : &found->second;
}

// Walks the punches twice: first to gather the numbering's input and the details, then to turn the
// numbered marks into rows. Marks and details keep one entry per punch, in the same order, even
// for punches that give no row.
NumberedPunches FIPROCASISTE(const PersonContext& person, const DayRowOptions& options) {
  NumberedPunches out;
  if (person.punches.empty()) return out;
  const PunchSet& set = person.set;
  const PunchColumns& c = set.columns();
  const DayRowTables& tables = person.tables;
  std::vector<datastore::ShiftPunch> punches;
  punches.reserve(person.punches.size());
  out.details.reserve(person.punches.size());
  for (const Punch& p : person.punches) {
    const dbf::RecordView r = set.record(p);
    punches.push_back({p.fecha, r.trimmed(c.hora), r.trimmed(c.tipo), std::string(r.field(c.tareo)),
                       static_cast<int>(datastore::textValue(r.field(c.tordenac)))});
    out.details.push_back({r.trimmed(c.estado), r.trimmed(c.control), dbf::cp1252::toUtf8(r.trimmed(c.codsoc)),
                           r.trimmed(c.empresa), r.trimmed(c.grupo)});
  }
  const std::string code = person.code();
  const Person* who = person.person();
  // The person's roster rows are fetched once here rather than for each punch; the lookup below
  // goes back to the table just for another code.
  const Rosters::Person own = tables.numberingRosters.of(code);
  const datastore::RosterLookup roster = [&](std::string_view p, dbf::Date d) {
    return (p == code ? own : tables.numberingRosters.of(p)).row(d.days());
  };
  const datastore::ScheduleLookup schedule = [&](std::string_view s) -> std::optional<datastore::ShiftSchedule> {
    const auto found = tables.shiftSchedules.find(trimmed(s));
    if (found == tables.shiftSchedules.end()) return std::nullopt;
    return found->second;
  };
  out.marks = datastore::numberShiftDays(punches, person.first, person.last, code, who ? who->schedule : std::string(),
                                         roster, schedule, options.blankCodeCutoff);
  // Only shift-days begun within the period give rows: the punches of the
  // days around it are there for the nights that cross into or out of it.
  bool rowed = false;
  for (std::size_t k = 0; k < person.punches.size(); ++k) {
    const Punch& p = person.punches[k];
    const datastore::ShiftMark& mark = out.marks[k];
    const PunchDetail& detail = out.details[k];
    const std::string_view hora = set.hora(p);
    // Decided at a shift-day's first mark and kept for its later ones. A night begun on the last
    // day keeps its exit of the next morning, while a shift begun the day after is skipped whole;
    // otherwise its second mark would overwrite the second mark of the last row.
    if (mark.tordenac == 1)
      rowed = p.fecha >= person.first && (p.fecha <= person.last || options.rowsAfterLastDay);
    if (!rowed) continue;
    if (mark.tordenac == 1) {
      ShiftRow r;
      r.code = code;
      r.codsoc = detail.codsoc;
      r.fechain = p.fecha;
      r.horario = trimmed(mark.tipo);
      r.estado = detail.estado;
      r.opcion = who ? who->option : std::string();
      r.empresa = detail.empresa;
      r.grupo = detail.grupo;
      r.dia = dayShort(p.fecha);
      r.reporte = options.reportType;
      r.marks[0] = left(hora, 5);
      out.shiftRows.push_back(std::move(r));
    } else if (mark.tordenac >= 2 && mark.tordenac <= 10 && !out.shiftRows.empty()) {
      // Number 2 goes to marks[1], up to number 10 in marks[9]; later punches of the shift-day
      // stay in the details but get no place in the row.
      out.shiftRows.back().marks[static_cast<std::size_t>(mark.tordenac - 1)] = left(hora, 5);
    }
  }
  return out;
}

namespace {

const Person* whoIs(const DayRowTables& tables, const std::string& code) {
  const auto found = tables.persons.find(code);
  return found == tables.persons.end() ? nullptr : &found->second;
}

// Builds one person's day rows, the period's days in order.
class DayRowMaker {
public:
  // The initialisers build on one another: code_ is needed by who_ and rosters_, and all three
  // read tables_. Members are initialised in the order they are declared, so that order must be
  // kept below.
  DayRowMaker(const PersonContext& person, const NumberedPunches& numbered, const std::string& fallbackCode)
      : person_(person), numbered_(numbered), tables_(person.tables),
        code_(person.punches.empty() ? fallbackCode : person.code()), who_(whoIs(tables_, code_)),
        rosters_(tables_.rosters.of(code_)) {}

  // A row of a day without punches.
  DayRow emptyRow(dbf::Date d, const std::string& empresa, const std::string& grupo) const {
    DayRow r;
    r.codigo = trimmed(code_);
    if (who_) {
      r.dni = who_->dni;
      r.nombre = who_->name;
    }
    r.dia = dayShort(d);
    r.fecha = d;
    r.empresa = empresa;
    r.grupo = grupo;
    return r;
  }

  // The row of the shift-days that start on one date: the second's marks
  // follow the first's.
  DayRow dayRow(const std::vector<const ShiftRow*>& shifts) const {
    // Needs at least one shift-day, all of the same date. The first one supplies the company,
    // group, schedule, status and expected times for the whole row; later ones add just their
    // marks and hours.
    const ShiftRow& sh = *shifts.front();
    DayRow r = emptyRow(sh.fechain, sh.empresa, sh.grupo);
    r.ho = sh.horario;
    std::vector<std::vector<std::string>> marks;
    for (const ShiftRow* x : shifts) {
      auto& own = marks.emplace_back();
      for (const auto& m : x->marks)
        if (!m.empty()) own.push_back(m);
    }
    r.estado = sh.estado;
    const auto roster = rostersOf(sh.code).expected(sh.fechain.days());
    const auto schedule = tables_.schedules.find(sh.horario);
    if (schedule == tables_.schedules.end())
      fillWorkedDay(r, marks, expectedTimes(roster, nullptr, sh.fechain));
    else
      fillWorkedDay(r, marks,
                    expectedTimes(roster, &schedule->second, sh.fechain, tables_.generalHours.at(schedule->first)));
    return r;
  }

  // What the observation looks up: the shared tables, and this person's
  // punches of the day (a run of them, found by halving: they are in date
  // and time order).
  EvaluationData evaluation() const {
    // The look-ups capture this object, so the returned data must not outlive the maker.
    EvaluationData data;
    data.holiday = [this](dbf::Date d) { return tables_.holidays.contains(d); };
    data.rosterHours = [this](const std::string& p, dbf::Date d) { return rostersOf(p).hours(d.days()); };
    data.scheduleRest = [this](const std::string& s) -> const std::string* {
      const auto found = tables_.schedules.find(s);
      return found == tables_.schedules.end() ? nullptr : &found->second.rest;
    };
    data.personSchedule = [this](const std::string& p) -> const std::string* {
      const auto found = tables_.persons.find(p);
      return found == tables_.persons.end() ? nullptr : &found->second.schedule;
    };
    data.punches = [this](const std::string& p, dbf::Date d,
                          const std::function<void(const std::string&, const std::string&)>& each) {
      if (p != code_) return; // only this person's punches are at hand
      const auto punches = person_.punches;
      // Goes by the punch's calendar date, not its shift-day: the status of a 06:00 exit after a
      // night shift shows on the morning's date, not on the date the shift began.
      const auto from = std::lower_bound(punches.begin(), punches.end(), d,
                                         [](const Punch& x, dbf::Date key) { return x.fecha < key; });
      for (auto it = from; it != punches.end() && it->fecha == d; ++it) {
        // The punch's position in the span is also its index in the details, which holds because
        // FIPROCASISTE added one detail per punch.
        const PunchDetail& detail = numbered_.details[static_cast<std::size_t>(it - punches.begin())];
        each(detail.estado, detail.control);
      }
    };
    return data;
  }

  const std::string& code() const { return code_; }

private:
  // A person's roster rows: this person's are at hand.
  Rosters::Person rostersOf(std::string_view person) const {
    return person == code_ ? rosters_ : tables_.rosters.of(person);
  }

  const PersonContext& person_;
  const NumberedPunches& numbered_;
  const DayRowTables& tables_;
  std::string code_;
  const Person* who_;
  Rosters::Person rosters_;
};

} // namespace

std::vector<DayRow> fpreparafinal(const PersonContext& person, const NumberedPunches& numbered,
                                  const DayRowOptions& options) {
  std::vector<DayRow> rows;
  if (numbered.shiftRows.empty() && !options.rowsWithoutPunches) return rows;
  const dbf::Date first = person.first, last = person.last;
  // Both ends count, so the 1st to the 5th gives 5. A missing date or a reversed period gives 0,
  // and put then adds nothing.
  const std::size_t days =
      first.empty() || last.empty() || first > last ? 0 : static_cast<std::size_t>(last.days() - first.days() + 1);
  const DayRowMaker maker(person, numbered, options.person);

  // Step 3: the shift-day rows in date order, each day without one filled
  // in from the nearest row.
  std::vector<const ShiftRow*> ordered;
  for (const auto& r : numbered.shiftRows) ordered.push_back(&r);
  // Stable, so shift-days of one date stay in the order they were numbered and the first still
  // supplies the row's header and expected times.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ShiftRow* a, const ShiftRow* b) { return a->fechain < b->fechain; });
  rows.reserve(days);
  const auto put = [&](DayRow r) {
    if (rows.size() < days) rows.push_back(std::move(r));
  };
  // The cursor is the next day still without a row. For a period from the 1st to the 5th with
  // shift-days on the 2nd and 4th, the 1st and 3rd are filled with the company and group of the
  // shift-day that follows, and the 5th with those of the last one.
  dbf::Date cursor = first;
  for (std::size_t k = 0; k < ordered.size();) {
    std::vector<const ShiftRow*> sameDay{ordered[k]};
    std::size_t next = k + 1;
    while (next < ordered.size() && ordered[next]->fechain == ordered[k]->fechain) sameDay.push_back(ordered[next++]);
    const ShiftRow& sh = *ordered[k];
    const bool afterLastDay = sh.fechain > last;
    // The list is in date order, so the first shift-day past the end can stop the loop when such
    // rows are not wanted.
    if (afterLastDay ? !options.rowsAfterLastDay : cursor > last) break;
    for (; cursor < sh.fechain && cursor <= last; cursor = cursor.addDays(1))
      put(maker.emptyRow(cursor, sh.empresa, sh.grupo));
    // Added directly because put stops at the number of days in the period, which the fill above
    // has already reached.
    if (afterLastDay)
      rows.push_back(maker.dayRow(sameDay));
    else
      put(maker.dayRow(sameDay));
    cursor = std::max(cursor, sh.fechain.addDays(1));
    k = next;
  }
  const std::string noCompany;
  const std::string& empresa = ordered.empty() ? noCompany : ordered.back()->empresa;
  const std::string& grupo = ordered.empty() ? noCompany : ordered.back()->grupo;
  for (; cursor <= last; cursor = cursor.addDays(1)) put(maker.emptyRow(cursor, empresa, grupo));

  // Has to happen before step 4, where the bands would otherwise enter the overtime sum of a
  // worked day.
  if (!options.overtimeBands)
    for (DayRow& r : rows) {
      r.hed25.clear();
      r.hed35.clear();
    }

  // Step 4: observations and flags.
  const EvaluationData data = maker.evaluation();
  for (DayRow& r : rows) {
    bool restDay = false;
    const std::string observation = FPEVALUACION(r.fecha, maker.code(), r.ho, r.horas, r, data, options, &restDay);
    // Only the stored text is shortened; classifyDay gets the whole observation, so a status
    // beyond the width still sets its flag.
    r.observaci = leftChars(observation, options.observationWidth);
    classifyDay(r, observation, restDay);
    // Runs after classifyDay, which treats "00:00" as not worked, and leaves the flags it set. On
    // a day that is not a rest day this just fills in the overtime sum.
    if (options.zeroTimeRestAsWorked && trimmed(r.horas) == "00:00") settleWorkedDay(r, observation, restDay);
  }
  return rows;
}

} // namespace processing
