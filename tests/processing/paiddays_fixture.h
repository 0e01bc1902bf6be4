#pragma once

// One week of three persons' punches whose computed workday rows were worked
// out by hand: a day shift, a night shift across midnight, a worked holiday, a
// worked rest day, a pay mode with band factors and a night start, and a
// person without salary. The batch computation and the personnel window's
// computation both run on it.

#include "datastore/schema.h"
#include "dbf/table.h"
#include "schedules/schedule.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace paiddaystest {

inline dbf::Date day(int d) { return *dbf::Date::fromYmd(2026, 12, d); } // the 7th is a Monday

// The week computed: Monday the 7th to Saturday the 12th.
inline dbf::Date firstDay() { return day(7); }
inline dbf::Date lastDay() { return day(12); }

inline void schedule(const std::filesystem::path& work, const std::string& code, schedules::DayTimes general,
                     const std::string& tolerance, const std::string& cutOff, const std::string& rest) {
  schedules::Schedule s;
  s.code = code;
  s.type = 'N';
  s.general = general;
  s.tolerance = tolerance;
  s.cutOff = cutOff;
  s.rest = rest;
  s.week.fill(general);
  s.hours = schedules::weekHours(s.week, schedules::restDaysOf(rest));
  dbf::Table t = dbf::Table::open(work / "horario.dbf", dbf::exclusive());
  t.append();
  schedules::writeSchedule(t, s, true);
}

inline void person(const std::filesystem::path& work, const std::string& code, const std::string& dni,
                   const std::string& schedule, double salary, const std::string& option) {
  dbf::Table t = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
  t.append();
  t.setText("CODPERSON", code);
  t.setText("NOMPERSON", "PERSONA " + code);
  t.setText("DNIPERSON", dni);
  t.setText("HORARIO", schedule);
  t.setText("MODALIDAD", "00002");
  t.setNumber("SUELDO", salary);
  t.setText("GPEMPRESA", "00001");
  t.setText("GPOPCIONAL", option);
}

struct PunchSpec {
  std::string code, dni;
  int day;
  std::string hora, tipo;
  std::string tipomarca = " ", control = "";
  bool deleted = false;
};

inline void build(const std::filesystem::path& work) {
  datastore::registerStandardIndexes();
  datastore::createMissingTables(work);
  // D8: 08:00-12:00 and 13:00-17:00, on time until 08:10, Saturday and
  // Sunday off. NN: 22:00 to 07:00 with a break 02:00-03:00, on time until
  // 22:05, its morning punches until noon.
  schedule(work, "D8", {"08:00", "12:00", "13:00", "17:00"}, "08:10", "05:00", "SA_DO_");
  schedule(work, "NN", {"22:00", "02:00", "03:00", "07:00"}, "22:05", "12:00", "");
  person(work, "00000001", "41111111", "D8", 2400, "");      // day pay 80, hour pay 10
  person(work, "00000002", "42222222", "NN", 3000, "OPC01"); // day pay 100, hour pay 12.5
  person(work, "00000003", "43333333", "D8", 0, "");         // no salary
  {
    dbf::Table m = dbf::Table::open(work / "bpmodal.dbf", dbf::exclusive());
    m.append();
    m.setText("BPMODAL", "00002");
    m.setNumber("BPHORAEXJ1", 1.25);
    m.setNumber("BPHORAEXJ2", 1.35);
    m.setNumber("BPHORAEXJ3", 2.0);
    m.setText("BPHORANOCT", "22:00");
    m.setNumber("BPHORANEXT", 1.35);
  }
  {
    dbf::Table f = dbf::Table::open(work / "feriado.dbf", dbf::exclusive());
    f.append();
    f.setDate("FECHA", day(10));
    f.setText("TIPO", "Feriado");
  }
  std::vector<PunchSpec> punches = {
      {"00000001", "41111111", 7, "08:15:00", "D8"}, {"00000001", "41111111", 7, "12:00:00", "D8"},
      {"00000001", "41111111", 7, "13:00:00", "D8"}, {"00000001", "41111111", 7, "20:00:00", "D8"},
      {"00000001", "41111111", 8, "07:55:00", "D8"}, {"00000001", "41111111", 8, "12:00:00", "D8"},
      {"00000001", "41111111", 8, "13:00:00", "D8"}, {"00000001", "41111111", 8, "17:00:00", "D8"},
      {"00000001", "41111111", 10, "08:00:00", "D8"}, {"00000001", "41111111", 10, "12:00:00", "D8"},
      {"00000001", "41111111", 10, "13:00:00", "D8"}, {"00000001", "41111111", 10, "18:30:00", "D8"},
      // Friday: a deleted punch, an excluded one and a control punch; none counts.
      {"00000001", "41111111", 11, "08:00:00", "D8", " ", "", true},
      {"00000001", "41111111", 11, "08:30:00", "D8", " ", "XX"},
      {"00000001", "41111111", 11, "09:00:00", "D8", "M"},
      {"00000001", "41111111", 12, "09:00:00", "D8"}, {"00000001", "41111111", 12, "13:00:00", "D8"},
      // Sunday, the day after the last, before the cut-off: a shift-day of its own.
      {"00000001", "41111111", 13, "04:00:00", "D8"},
      // Monday morning closes Sunday's night, which is not in the week.
      {"00000002", "42222222", 7, "05:50:00", "NN"},
      {"00000002", "42222222", 7, "22:10:00", "NN"}, {"00000002", "42222222", 8, "02:00:00", "NN"},
      {"00000002", "42222222", 8, "03:00:00", "NN"}, {"00000002", "42222222", 8, "06:00:00", "NN"},
      {"00000002", "42222222", 8, "22:10:00", "NN"}, {"00000002", "42222222", 9, "02:00:00", "NN"},
      {"00000002", "42222222", 9, "03:00:00", "NN"}, {"00000002", "42222222", 9, "08:30:00", "NN"},
      {"00000003", "43333333", 7, "08:00:00", "D8"}, {"00000003", "43333333", 7, "12:00:00", "D8"},
      {"00000003", "43333333", 7, "13:00:00", "D8"}, {"00000003", "43333333", 7, "19:00:00", "D8"},
      {"00000003", "43333333", 8, "08:00:00", "D8"}, {"00000003", "43333333", 8, "08:00:00", "D8"},
  };
  // Wednesday: twenty-two punches ten minutes apart, 08:00 to 11:30.
  for (int k = 0; k < 22; ++k) {
    char hora[9];
    std::snprintf(hora, sizeof hora, "%02d:%02d:00", 8 + k / 6, (k % 6) * 10);
    punches.push_back({"00000001", "41111111", 9, hora, "D8"});
  }
  dbf::Table a = dbf::Table::open(work / "asiste.dbf", dbf::exclusive());
  for (const PunchSpec& p : punches) {
    a.append();
    a.setText("CODPERSONA", p.code);
    a.setText("CODSOC", p.dni);
    a.setDate("FECHA", day(p.day));
    a.setText("HORA", p.hora);
    a.setText("TIPO", p.tipo);
    a.setText("TIPOMARCA", p.tipomarca);
    a.setText("CONTROL", p.control);
    a.setText("AEMPRESA", "00001");
    a.setText("AGRUPO", "00001");
    // An earlier run's numbering, which a new one must not take for its own.
    a.setNumber("TORDENAC", 1);
    if (p.deleted) a.deleteRecord();
  }
}

// A row as worked out by hand. The pay mode's band factors are 1.25, 1.35
// and 2 on every row and its night start 22:00.
struct Expected {
  std::string code;
  int fechain, fechafin;
  std::vector<std::string> marks;
  std::string ultmarca, horario, ingreso, salida, normal, tolerance, worked;
  std::string diaextra, tardanza, ext1, ext2, ext3, nocturno;
  double nightFactor, dayPay, hourPay, value1, value2, value3;
  // What the batch computation adds, and its extra-day mark.
  bool restDay, holiday;
  std::string lateness, batchDiaextra;
};

inline std::vector<std::string> wednesdayMarks() {
  std::vector<std::string> m;
  for (int k = 0; k < 20; ++k) {
    char t[6];
    std::snprintf(t, sizeof t, "%02d:%02d", 8 + k / 6, (k % 6) * 10);
    m.push_back(t);
  }
  return m;
}

inline std::vector<Expected> expectedRows() {
  return {
      // Late (08:15 after 08:10); 10:45 worked of 8 hours: 2:00 and 0:45 over.
      // 10 x 2 x 1.25 = 25; 10 x 0.75 x 1.35 = 10.125.
      {"00000001", 7, 7, {"08:15", "12:00", "13:00", "20:00"}, "20:00", "D8", "08:00", "17:00", "08:00", "08:10",
       "10:45", "N", "S", "02:00", "00:45", "", "", 1, 80, 10, 25, 10.125, 0, false, false, "00:05", "N"},
      // Five minutes over: 10 x 5/60 x 1.25.
      {"00000001", 8, 8, {"07:55", "12:00", "13:00", "17:00"}, "17:00", "D8", "08:00", "17:00", "08:00", "08:10",
       "08:05", "N", "N", "00:05", "00:00", "", "", 1, 80, 10, 10.0 * 5 / 60 * 1.25, 0, 0, false, false, "00:00",
       "N"},
      // Twenty marks kept, ten pairs of ten minutes; the last punch 11:30.
      {"00000001", 9, 9, wednesdayMarks(), "11:30", "D8", "08:00", "17:00", "08:00", "08:10", "01:40", "N", "N",
       "00:00", "00:00", "", "", 1, 80, 10, 0, 0, 0, false, false, "00:00", "N"},
      // A worked holiday: 1:30 over, 10 x 1.5 x 1.25.
      {"00000001", 10, 10, {"08:00", "12:00", "13:00", "18:30"}, "18:30", "D8", "08:00", "17:00", "08:00", "08:10",
       "09:30", "N", "N", "01:30", "00:00", "", "", 1, 80, 10, 18.75, 0, 0, false, true, "00:00", "S"},
      // A worked Saturday: all four hours at the rest-day factor, 10 x 4 x 2;
      // late by the clock, but nobody is expected on a rest day.
      {"00000001", 12, 12, {"09:00", "13:00"}, "13:00", "D8", "08:00", "17:00", "08:00", "08:10", "04:00", "S", "N",
       "", "", "04:00", "", 1, 80, 10, 0, 0, 80, true, false, "00:00", "S"},
      // Sunday 04:00, the day after the week: an odd mark that does not pair.
      {"00000001", 13, 13, {"04:00"}, "04:00", "D8", "08:00", "17:00", "08:00", "08:10", "**:**", "S", "N", "", "",
       "**:**", "", 1, 80, 10, 0, 0, 0, true, false, "00:00", "S"},
      // The night from Monday: 3:50 + 3:00 = 6:50, short of 8 hours; its night
      // time 0:10 + 6:50 + the hour's break = 8:00, capped at the worked 6:50.
      // It starts after the night does: the night factor.
      {"00000002", 7, 8, {"22:10", "02:00", "03:00", "06:00"}, "06:00", "NN", "22:00", "07:00", "08:00", "22:05",
       "06:50", "N", "S", "00:00", "00:00", "", "06:50", 1.35, 100, 12.5, 0, 0, 0, false, false, "00:05", "N"},
      // The night from Tuesday: 3:50 + 5:30 = 9:20, 1:20 over, night time
      // above nine hours (none). 12.5 x 4/3 x 1.35 x 1.25 = 28.125.
      {"00000002", 8, 9, {"22:10", "02:00", "03:00", "08:30"}, "08:30", "NN", "22:00", "07:00", "08:00", "22:05",
       "09:20", "N", "S", "01:20", "00:00", "", "", 1.35, 100, 12.5, 28.125, 0, 0, false, false, "00:05", "N"},
      // No salary: two hours over are worth nothing.
      {"00000003", 7, 7, {"08:00", "12:00", "13:00", "19:00"}, "19:00", "D8", "08:00", "17:00", "08:00", "08:10",
       "10:00", "N", "N", "02:00", "00:00", "", "", 1, 0, 0, 0, 0, 0, false, false, "00:00", "N"},
      // Nothing worked.
      {"00000003", 8, 8, {"08:00", "08:00"}, "08:00", "D8", "08:00", "17:00", "08:00", "08:10", "00:00", "N", "N",
       "00:00", "00:00", "", "", 1, 0, 0, 0, 0, 0, false, false, "00:00", "N"},
  };
}

// With a point whatever the locale, as the program's own numbers are.
inline std::string number(double v) {
  char out[32];
  const auto end = std::to_chars(out, out + sizeof out, v, std::chars_format::fixed, 3).ptr;
  return std::string(out, end);
}

inline std::string dateText(dbf::Date d) { return d.empty() ? std::string("-") : d.dtos(); }

// A row as one line of its fields, so that a difference names the field.
inline std::string line(const Expected& e, bool batch) {
  std::string marks;
  for (std::size_t k = 0; k < 20; ++k) marks += (k < e.marks.size() ? e.marks[k] : std::string()) + ",";
  const double total = e.value1 + e.value2 + e.value3;
  return e.code + "|" + dateText(day(e.fechain)) + "|" + dateText(day(e.fechafin)) + "|" + marks + "|" + e.ultmarca +
         "|" + e.horario + "|ing " + e.ingreso + "|sal " + e.salida + "|nor " + e.normal + "|tol " + e.tolerance +
         "|trab " + e.worked + "|extra " + (batch ? e.batchDiaextra : e.diaextra) + "|tard " + e.tardanza +
         "|ext " + e.ext1 + "," + e.ext2 + "," + e.ext3 + "|fact 1.250,1.350,2.000|noct 22:00," + e.nocturno + "," +
         number(e.nightFactor) + "|pay " + number(e.dayPay) + "," + number(e.hourPay) + "|val " + number(e.value1) +
         "," + number(e.value2) + "," + number(e.value3) + "," + number(total) + "|batch " +
         (batch && e.restDay ? "T" : "F") + (batch && e.holiday ? "T" : "F") + "," + (batch ? e.lateness : "");
}

// The rows of the station's `bpasiste`, as lines.
inline std::vector<std::string> storedLines(const std::filesystem::path& temp) {
  dbf::OpenOptions o = dbf::shared();
  o.standardIndexes = false;
  dbf::Table t = dbf::Table::open(temp / "bpasiste.dbf", o);
  std::vector<std::string> out;
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    std::string marks;
    for (int k = 1; k <= 20; ++k) marks += t.trimmedText("MARCA" + std::to_string(k)) + ",";
    const auto text = [&](const char* f) { return t.trimmedText(f); };
    const auto num = [&](const char* f) { return number(t.number(f)); };
    out.push_back(text("CODPERSON") + "|" + dateText(t.date("FECHAIN")) + "|" + dateText(t.date("FECHAFIN")) + "|" +
                  marks + "|" + text("ULTMARCA") + "|" + text("HORARIO") + "|ing " + text("INGRESO") + "|sal " +
                  text("BPSALIDA") + "|nor " + text("BPHORASNOR") + "|tol " + text("TOLERANCIA") + "|trab " +
                  text("CHORASTRAB") + "|extra " + text("DIAEXTRA") + "|tard " + text("TARDANZA") + "|ext " +
                  text("BPHORAEXT1") + "," + text("BPHORAEXT2") + "," + text("BPHORAEXT3") + "|fact " +
                  num("BPHORAEXJ1") + "," + num("BPHORAEXJ2") + "," + num("BPHORAEXJ3") + "|noct " +
                  text("BPHORANOCT") + "," + text("BPNOCTURNO") + "," + num("BPHORANEXT") + "|pay " +
                  num("SUELDODIA") + "," + num("SUELDOHORA") + "|val " + num("VALHORAEX1") + "," +
                  num("VALHORAEX2") + "," + num("VALHORAEX3") + "," + num("VALTOTHORA") + "|batch " +
                  (t.logical("BPLDESCANS") ? "T" : "F") + (t.logical("BPLFERIADO") ? "T" : "F") + "," +
                  text("BPTARDANZA"));
  }
  return out;
}

// The lines the computation must leave: the batch one without the row that
// starts after the last day.
inline std::vector<std::string> expectedLines(bool batch) {
  std::vector<std::string> out;
  for (const Expected& e : expectedRows())
    if (!batch || day(e.fechain) <= lastDay()) out.push_back(line(e, batch));
  return out;
}

} // namespace paiddaystest
