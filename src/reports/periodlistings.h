#pragma once

#include "dbf/date.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// The rows of the listings read straight from the processed period and the
// incident table.
namespace reports {

// Whether the period last processed on this station was run over control
// punches, as its shift-day rows `bppasist` carry the control report type
// ("M"); every listing of that period then lists control visits, not
// attendance. False with no such table or no shift-day in it, where nothing
// tells.
bool controlPunchPeriod(const std::filesystem::path& bppasist);

// A day whose first punch came after the expected entry.
struct LateDay {
  std::string dia;
  dbf::Date fecha;
  std::string dni, nombre, entrada, llegada, atraso;
};
// The late days of a processed period, in stored order. A day without an
// expected entry makes nobody late, and a leave row ("xx") is no arrival.
std::vector<LateDay> lateDays(const std::filesystem::path& preporte);

// A day whose punches do not pair up.
struct IncompleteDay {
  std::string dia;
  dbf::Date fecha;
  std::string dni, nombre, entrada;
  std::array<std::string, 6> marcas;
  std::string horas;
};
std::vector<IncompleteDay> incompleteDays(const std::filesystem::path& preporte);

// An operator's note with the person's DNI and name (blank when the person
// is no longer on file).
struct Incident {
  std::string dia;
  dbf::Date fecha;
  std::string hora, codigo, dni, nombre, descripcion, operador;
};
std::vector<Incident> incidents(const std::filesystem::path& workFolder);

} // namespace reports
