/*
 * Supplies the stock material for generated data: fixed lists of companies, groups, names, streets
 * and job titles, a set of work schedules, and the holidays of a given year. The lists are built
 * on the first call and kept for the rest of the program, so the references handed out stay valid.
 * Schedules are put together by buildSchedules from two helpers, one for equal working days and
 * one for times that differ by weekday, and schedule() looks them up by code. Holidays are worked
 * out anew on each call, because two of them move with Easter.
 */
#include "catalogue.h"

#include "datastore/timerules.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace gendata::catalogue {

namespace {

using schedules::DayTimes;
using schedules::RestDays;
using schedules::Schedule;

constexpr std::string_view kNone = "00:00"; // what a time picker left alone holds

// Works in minutes since midnight and wraps around the day: "23:50" plus 30 is 1460, which leaves
// 20 and gives "00:20".
std::string plusMinutes(std::string_view hhmm, int minutes) {
  int m = (datastore::clockMinutes(hhmm) + minutes) % (24 * 60);
  // The remainder of a negative number is negative in C++, so a step back past midnight needs a
  // day added.
  if (m < 0) m += 24 * 60;
  std::string out = "00:00";
  // The digits are taken straight from the minutes. For 1050, 1050 / 600 gives 1, 17 % 10 gives 7,
  // and the 30 minutes left give 3 and 0: "17:30".
  out[0] = static_cast<char>('0' + m / 600);
  out[1] = static_cast<char>('0' + m / 60 % 10);
  out[3] = static_cast<char>('0' + m % 60 / 10);
  out[4] = static_cast<char>('0' + m % 10);
  return out;
}

// Rest days from weekday letters, Sunday first as the rest text orders them.
RestDays rest(std::string_view days) {
  RestDays r{};
  static constexpr std::string_view kLetters = "DLMXJVS"; // domingo .. sabado
  // A letter's position is its index in the result: "SD" sets 6 (Saturday) and 0 (Sunday). The
  // argument must hold only these capitals, as find gives no usable index for another character.
  for (char c : days) r[kLetters.find(c)] = true;
  return r;
}

// The schedule as the editor saves it after "Genera": the week page holds
// the general times on working days and "00:00" on rest days.
Schedule normal(std::string code, DayTimes day, std::string_view restDays, std::string cut) {
  Schedule s;
  s.code = std::move(code);
  // crossesMidnight goes by this letter: 'N' makes it read the general times, anything else the
  // week.
  s.type = 'N';
  s.general = day;
  // Both limits count from the entry: 08:00 gives 08:10 and 08:30.
  s.tolerance = plusMinutes(day.entry, 10);
  s.lateForAbsent = plusMinutes(day.entry, 30);
  s.cutOff = std::move(cut);
  const RestDays r = rest(restDays);
  s.rest = schedules::restDaysText(r);
  const DayTimes off{std::string(kNone), std::string(kNone), std::string(kNone), std::string(kNone)};
  // The rest days start on Sunday, hence the shift: d = 0 reads r[1], Monday, and d = 6 reads
  // r[0], Sunday.
  for (std::size_t d = 0; d < 7; ++d) s.week[d] = r[(d + 1) % 7] ? off : day; // week runs Monday first
  // Must come after the loop above, since the hours are computed from the finished week.
  s.hours = schedules::weekHours(s.week, r);
  return s;
}

// Its own times per weekday (Monday first); a rest day keeps "00:00".
Schedule variable(std::string code, const std::array<DayTimes, 7>& week, std::string_view restDays) {
  Schedule s;
  s.code = std::move(code);
  s.type = 'V';
  // The general times stay unset, so whoever needs the times of this type must read the week.
  s.general = {std::string(kNone), std::string(kNone), std::string(kNone), std::string(kNone)};
  // The limits follow Monday's entry alone, so Monday should be a working day. Schedule "10" gets
  // 07:10 and 07:30, although its Tuesday starts at 10:00.
  s.tolerance = plusMinutes(week[0].entry, 10);
  s.lateForAbsent = plusMinutes(week[0].entry, 30);
  s.cutOff = std::string(kNone);
  const RestDays r = rest(restDays);
  s.rest = schedules::restDaysText(r);
  // Copied as given: unlike normal(), nothing is blanked here, so the caller must pass "00:00"
  // times on the days named in restDays.
  s.week = week;
  s.hours = schedules::weekHours(s.week, r);
  return s;
}

// Codes must stay unique, because schedule() returns the first match and would hide a later one.
std::vector<Schedule> buildSchedules() {
  const std::string none(kNone);
  const DayTimes off{none, none, none, none};
  std::vector<Schedule> s;
  s.push_back(normal("01", {"08:00", "13:00", "14:00", "17:00"}, "D", none));
  s.push_back(normal("02", {"07:00", "12:00", "13:00", "16:00"}, "D", none));
  s.push_back(normal("03", {"09:00", "13:00", "14:00", "18:00"}, "D", none));
  s.push_back(normal("04", {"06:00", "10:00", "10:45", "14:45"}, "D", none));
  s.push_back(normal("05", {"14:00", "18:00", "19:00", "22:00"}, "D", none));
  s.push_back(normal("06", {"08:30", "13:00", "14:00", "18:30"}, "D", none));
  s.push_back(normal("07", {"07:30", "12:30", "13:30", "16:30"}, "D", none));
  // A day without a meal break has "00:00" in both middle times.
  s.push_back(normal("08", {"07:00", none, none, "15:00"}, "D", none));
  {
    // The array runs from Monday to Sunday: five full days, a Saturday without a meal break, and
    // an empty Sunday that agrees with the "D".
    const DayTimes week{"08:00", "13:00", "14:00", "18:00"};
    const DayTimes saturday{"08:00", none, none, "13:00"};
    s.push_back(variable("09", {week, week, week, week, week, saturday, off}, "D"));
  }
  {
    // Early on Monday, Wednesday and Friday, late on Tuesday and Thursday, so the entry expected
    // changes from day to day.
    const DayTimes early{"07:00", "12:00", "13:00", "16:00"};
    const DayTimes late{"10:00", "14:00", "15:00", "19:00"};
    const DayTimes saturday{"07:00", none, none, "12:00"};
    s.push_back(variable("10", {early, late, early, late, early, saturday, off}, "D"));
  }
  // The two night shifts, whose times run on into the next day. They alone have a cut-off other
  // than "00:00", in both cases four hours after the exit.
  s.push_back(normal("11", {"22:00", "02:00", "02:30", "06:00"}, "SD", "10:00"));
  s.push_back(normal("12", {"19:00", "23:00", "23:30", "04:00"}, "D", "08:00"));
  return s;
}

// All divisions must stay integer divisions. For 2024: a = 10, b = 20, c = 24, h = 4, l = 5 and m
// = 0; 4 + 5 + 114 = 123, and 123 / 31 = 3 with remainder 30, giving 31 March.
dbf::Date easter(int year) {
  // The Gregorian computus (anonymous algorithm).
  const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
  const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
  // The result always lies between 22 March and 25 April, so the day exists in its month and the
  // dereference depends only on the year being accepted.
  return *dbf::Date::fromYmd(year, month, day);
}

} // namespace

const std::vector<Company>& companies() {
  static const std::vector<Company> c = {
      {"INDUSTRIAS ANDINAS S.A.C.", "20512345671", "AV. LOS CÓNDORES 1450, ATE"},
      {"COMERCIAL SAN MARTÍN S.A.", "20487654329", "JR. AYACUCHO 322, CERCADO"},
      {"SERVICIOS GENERALES ÑAUPA E.I.R.L.", "20601122334", "CALLE LAS ACACIAS 87, SURQUILLO"},
      {"TRANSPORTES CÓNDOR DEL SUR S.R.L.", "20455667781", "AV. INDUSTRIAL 2210, CALLAO"},
      {"AGROEXPORT VALLE ALTO S.A.", "20398877665", "CARRETERA PANAMERICANA SUR KM 32, LURÍN"},
  };
  return c;
}

// The last text is empty for most entries, so code that prints it must cope with that.
const std::vector<Described>& groups() {
  static const std::vector<Described> g = {
      {"ADMINISTRACIÓN", "OFICINA PRINCIPAL", ""},   {"PRODUCCIÓN", "PLANTA 1", "LÍNEA A"},
      {"ALMACÉN", "ALMACÉN CENTRAL", ""},             {"MANTENIMIENTO", "PLANTA 1", ""},
      {"SEGURIDAD", "VIGILANCIA", "TURNOS ROTATIVOS"}, {"VENTAS", "OFICINA PRINCIPAL", ""},
      {"LOGÍSTICA", "DESPACHO", ""},                  {"CONTABILIDAD", "OFICINA PRINCIPAL", ""},
      {"SISTEMAS", "OFICINA PRINCIPAL", ""},          {"LIMPIEZA", "SERVICIOS", ""},
      {"RECEPCIÓN", "OFICINA PRINCIPAL", ""},         {"CONTROL DE CALIDAD", "PLANTA 1", "LABORATORIO"},
      {"COMPRAS", "OFICINA PRINCIPAL", ""},           {"DESPACHO", "ALMACÉN CENTRAL", ""},
      {"TALLER", "PLANTA 2", ""},                     {"EMBALAJE", "PLANTA 2", "LÍNEA B"},
      {"PLANTA NORTE", "PLANTA 3", ""},               {"PLANTA SUR", "PLANTA 4", ""},
      {"LABORATORIO", "PLANTA 1", ""},                {"RECURSOS HUMANOS", "OFICINA PRINCIPAL", ""},
  };
  return g;
}

const std::vector<Described>& options() {
  static const std::vector<Described> o = {
      {"PLANILLA", "PERSONAL ESTABLE", ""},      {"CONTRATADO", "PLAZO FIJO", ""},
      {"PRACTICANTE", "CONVENIO DE PRÁCTICAS", ""}, {"TERCERO", "SERVICIO INTERMEDIADO", ""},
      {"DESTACADO", "OTRA SEDE", ""},
  };
  return o;
}

// The views point at string literals, which live as long as the program, so they may be kept or
// copied freely.
const std::vector<std::string_view>& surnames() {
  static const std::vector<std::string_view> s = {
      "NÚÑEZ",    "PÉREZ",     "GONZÁLEZ",  "MUÑOZ",   "ÁLVAREZ",  "JIMÉNEZ",  "RODRÍGUEZ", "FERNÁNDEZ",
      "LÓPEZ",    "MARTÍNEZ",  "SÁNCHEZ",   "GÓMEZ",   "DÍAZ",     "HERNÁNDEZ", "RAMÍREZ", "GUTIÉRREZ",
      "CASTAÑEDA", "IBÁÑEZ",   "QUIÑONES",  "ORDÓÑEZ", "MENDOZA",  "QUISPE",   "HUAMÁN",    "FLORES",
      "CHÁVEZ",   "VÁSQUEZ",   "ROJAS",     "TORRES",  "CÁRDENAS", "PEÑA",     "ZÚÑIGA",    "VILLANUEVA",
      "MONTAÑEZ", "SALAZAR",   "ESPINOZA",  "YÁÑEZ",   "CUBA",     "ARGÜELLES", "BERMÚDEZ", "LEÓN",
  };
  return s;
}

// A given name may be two words, such as "LUIS ÁNGEL", so a full name cannot be split back at its
// blanks.
const std::vector<std::string_view>& maleNames() {
  static const std::vector<std::string_view> n = {
      "JOSÉ",   "JESÚS",  "ÁNGEL",  "RAÚL",   "RUBÉN",   "ADRIÁN", "HÉCTOR",  "ÓSCAR",  "IVÁN",
      "JOAQUÍN", "MARTÍN", "TOMÁS", "NICOLÁS", "SEBASTIÁN", "JULIO", "CÉSAR",  "VÍCTOR", "LUIS ÁNGEL",
      "MOISÉS", "ELÍAS",
  };
  return n;
}

const std::vector<std::string_view>& femaleNames() {
  static const std::vector<std::string_view> n = {
      "MARÍA",  "INÉS",   "SOFÍA",   "MÓNICA", "LUCÍA",   "BEATRIZ", "NOEMÍ", "ROCÍO",   "ELENA",
      "CARMEN", "ÁNGELA", "VERÓNICA", "RAQUEL", "MARÍA JOSÉ", "BELÉN", "PATRICIA", "NOELIA", "SUSANA",
      "ANA LUCÍA", "IRENE",
  };
  return n;
}

const std::vector<std::string_view>& streets() {
  static const std::vector<std::string_view> s = {
      "AV. LOS PRÓCERES", "JR. HUÁNUCO",   "CALLE LOS ÑANDÚES", "AV. PERÚ",       "JR. CAJAMARCA",
      "AV. TÚPAC AMARU",  "CALLE MÁLAGA",  "PSJE. SAN MARTÍN",  "AV. JOSÉ GÁLVEZ", "JR. LOS OLIVOS",
  };
  return s;
}

const std::vector<std::string_view>& jobTitles() {
  static const std::vector<std::string_view> j = {
      "OPERARIO",       "AUXILIAR",        "ASISTENTE",  "TÉCNICO",  "SUPERVISOR",
      "ANALISTA",       "VIGILANTE",       "CHOFER",     "ALMACENERO", "JEFE DE ÁREA",
      "MONTACARGUISTA", "RECEPCIONISTA",
  };
  return j;
}

const std::vector<Schedule>& schedules() {
  static const std::vector<Schedule> s = buildSchedules();
  return s;
}

// Codes are compared as text, so "1" does not find "01". An unknown code throws instead of falling
// back to some other schedule.
const Schedule& schedule(std::string_view code) {
  for (const auto& s : schedules())
    if (s.code == code) return s;
  throw std::out_of_range("no such schedule");
}

// For type 'N' the working days all share the general times, so one test is enough. Otherwise one
// crossing day makes the whole schedule count; the rest days are tested along with the others.
bool crossesMidnight(const Schedule& s) {
  if (s.type == 'N') return datastore::FPROCHOR(s.general.entry, s.general.mealOut, s.general.mealIn, s.general.exit);
  return std::any_of(s.week.begin(), s.week.end(), [](const DayTimes& d) {
    return datastore::FPROCHOR(d.entry, d.mealOut, d.mealIn, d.exit);
  });
}

std::vector<HolidayDate> holidays(int year) {
  // The dereference needs a real date; the fixed days below exist in every year, leap or not.
  const auto on = [year](int month, int day) { return *dbf::Date::fromYmd(year, month, day); };
  const dbf::Date e = easter(year);
  std::vector<HolidayDate> h = {
      {on(1, 1), "AÑO NUEVO"},
      {e.addDays(-3), "JUEVES SANTO"},
      {e.addDays(-2), "VIERNES SANTO"},
      {on(5, 1), "DÍA DEL TRABAJO"},
      {on(6, 29), "SAN PEDRO Y SAN PABLO"},
      {on(7, 28), "FIESTAS PATRIAS"},
      {on(7, 29), "FIESTAS PATRIAS"},
      {on(8, 30), "SANTA ROSA DE LIMA"},
      {on(10, 8), "COMBATE DE ANGAMOS"},
      {on(11, 1), "TODOS LOS SANTOS"},
      {on(12, 8), "INMACULADA CONCEPCIÓN"},
      {on(12, 25), "NAVIDAD"},
  };
  // The Easter days fall between 19 March and 23 April, so the list above is already in order;
  // sorting keeps the result ordered when an entry is added elsewhere in it.
  std::sort(h.begin(), h.end(), [](const HolidayDate& a, const HolidayDate& b) { return a.date < b.date; });
  return h;
}

} // namespace gendata::catalogue
