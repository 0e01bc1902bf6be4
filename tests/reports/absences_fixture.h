#pragma once

// A small working folder for the quick absence summary: three persons on
// file and one deleted, one of them inactive, over the first eleven days of
// December 2026 (the 1st is a Tuesday), with rosters, a holiday and punches
// that are voided, control punches, deleted or out of the range.

#include "datastore/schema.h"
#include "dbf/table.h"
#include "schedules/schedule.h"

#include <filesystem>
#include <string>

namespace absencetest {

inline dbf::Date day(int d) { return dbf::Date::fromYmd(2026, 12, 1)->addDays(d - 1); }

inline void person(const std::filesystem::path& work, const std::string& code, const std::string& name,
                   const std::string& dni, const std::string& active, bool deleted = false) {
  dbf::Table t = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
  t.append();
  t.setText("CODPERSON", code);
  t.setText("NOMPERSON", name);
  t.setText("DNIPERSON", dni);
  t.setText("ACTIVO", active);
  t.setText("HORARIO", "D1");
  if (deleted) t.deleteRecord();
}

struct PunchSpec {
  std::string code;
  int day;
  std::string hora;
  std::string estado = "", control = "", tipomarca = " ";
  bool deleted = false;
};

inline void punch(const std::filesystem::path& work, const PunchSpec& p) {
  dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::exclusive());
  t.append();
  t.setText("CODPERSONA", p.code);
  t.setText("CODSOC", p.code);
  t.setDate("FECHA", day(p.day));
  t.setText("HORA", p.hora);
  t.setText("ESTADO", p.estado);
  t.setText("CONTROL", p.control);
  t.setText("TIPOMARCA", p.tipomarca);
  if (p.deleted) t.deleteRecord();
}

inline void roster(const std::filesystem::path& work, const std::string& code, int d, const std::string& horas) {
  dbf::Table t = dbf::Table::open(work / "tareos.dbf", dbf::exclusive());
  t.append();
  t.setText("CODPERSON", code);
  t.setDate("FECHA", day(d));
  t.setText("HORARIO", "D1");
  if (!horas.empty()) {
    t.setText("ING1", "08:00");
    t.setText("SAL2", "17:00");
  }
  t.setText("HORAS", horas);
}

// 00000001 (DNI 40000003): the days of every kind, day by day:
//   1 Tue  no roster, no punch                 " Falta"
//   2 Wed  rostered working day, no punch      " Falta "
//   3 Thu  programmed rest (roster, no hours)  detail " Descanso Prog."
//   4 Fri  its only punch voided               " Falta"
//   5 Sat, 6 Sun  rest days of the schedule    detail " Descanso "
//   7 Mon  its only punch a control punch      " Falta"
//   8 Tue  a holiday, no roster                detail " Feriado"
//   9 Wed  a punch on vacation ("V")           detail " Vac. "; present 08:05:00
//  10 Thu  present, first at 07:58:12 (stored after a later punch)
//  11 Fri  its only punch deleted              " Falta"
// 00000002 (DNI 40000001) is inactive; 00000003 (DNI 40000002) punches every
// working day and is rostered on the holiday, without a punch: " Falta ".
// 00000004 (DNI 40000000) is deleted.
inline void build(const std::filesystem::path& work) {
  datastore::registerStandardIndexes();
  datastore::createMissingTables(work);
  schedules::Schedule s;
  s.code = "D1";
  s.type = 'N';
  s.general = {"08:00", "13:00", "14:00", "17:00"};
  s.rest = "SA_DO_";
  s.cutOff = "05:00";
  s.week.fill(s.general);
  s.hours = schedules::weekHours(s.week, schedules::restDaysOf(s.rest));
  {
    dbf::Table t = dbf::Table::open(work / "horario.dbf", dbf::exclusive());
    t.append();
    schedules::writeSchedule(t, s, true);
  }
  person(work, "00000001", "PEÑA & <HIJOS>", "40000003", "S");
  person(work, "00000002", "INACTIVA", "40000001", "N");
  person(work, "00000003", "ROJAS ANA", "40000002", "S");
  person(work, "00000004", "BORRADA", "40000000", "S", true);
  {
    dbf::Table t = dbf::Table::open(work / "feriado.dbf", dbf::exclusive());
    t.append();
    t.setDate("FECHA", day(8));
    t.setText("TIPO", "Feriado");
  }
  roster(work, "00000001", 2, "08:00");
  roster(work, "00000001", 3, "");
  roster(work, "00000003", 8, "08:00");
  for (const PunchSpec& p : {PunchSpec{"00000001", 0, "08:00:00"}, // the 30th of November
                             PunchSpec{"00000001", 4, "08:00:00", "", "XX"},
                             PunchSpec{"00000001", 7, "08:00:00", "", "", "M"},
                             PunchSpec{"00000001", 9, "08:05:00", "V"},
                             PunchSpec{"00000001", 9, "17:00:00"},
                             PunchSpec{"00000001", 10, "17:00:00"},
                             PunchSpec{"00000001", 10, "07:58:12"},
                             PunchSpec{"00000001", 11, "08:00:00", "", "", " ", true},
                             PunchSpec{"00000001", 12, "08:00:00"}})
    punch(work, p);
  for (const int d : {1, 2, 3, 4, 7, 9, 10, 11}) punch(work, {"00000003", d, "08:00:00"});
}

} // namespace absencetest
