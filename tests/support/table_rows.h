#pragma once

#include "dbf/table.h"

#include <filesystem>
#include <string>
#include <vector>

// Rows the tests put into a working folder's personnel and schedule tables,
// written the same way wherever a fixture needs a person or a schedule.
namespace testsupport {

struct PersonRecord {
  const char* code;
  const char* dni;
  const char* name;
  const char* schedule = "01";
  const char* company = "00001";
  const char* group = "00002";
  const char* active = "S";
};

inline void appendPerson(const std::filesystem::path& work, const PersonRecord& p) {
  dbf::Table t = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
  t.append();
  t.setText("CODPERSON", p.code);
  t.setText("DNIPERSON", p.dni);
  t.setText("NOMPERSON", p.name);
  t.setText("HORARIO", p.schedule);
  t.setText("GPEMPRESA", p.company);
  t.setText("GPGRUPO", p.group);
  t.setText("ACTIVO", p.active);
}

// A schedule of the same times every day ("N").
struct ScheduleRecord {
  const char* code;
  const char* entry;
  const char* mealOut;
  const char* mealIn;
  const char* exit;
  const char* rest = "";
  const char* cutOff = "";
};

inline void appendSchedule(const std::filesystem::path& work, const ScheduleRecord& s) {
  dbf::Table t = dbf::Table::open(work / "horario.dbf", dbf::exclusive());
  t.append();
  t.setText("CODHORARIO", s.code);
  t.setText("THORARIO", "N");
  t.setText("INGRESO1", s.entry);
  t.setText("SALIDA1", s.mealOut);
  t.setText("INGRESO3", s.mealIn);
  t.setText("SALIDA3", s.exit);
  t.setText("DESCANSO", s.rest);
  t.setText("CORTEDS", s.cutOff);
}

// Every record of an open table as the file keeps it, deletion mark first,
// in record order: what a test compares to tell one state of a table from
// another.
inline std::vector<std::string> storedRecords(dbf::Table& t) {
  std::vector<std::string> out;
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    out.push_back((t.deleted() ? "*" : " ") + std::string(t.recordView()));
  }
  return out;
}

} // namespace testsupport
