#include "reports/periodlistings.h"

#include "datastore/timerules.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace fs = std::filesystem;

namespace reports {

namespace {

using dbf::trimmed;

std::string left5(const std::string& s) {
  std::string out = s.substr(0, std::min<std::size_t>(5, s.size()));
  out.resize(5, ' ');
  return out;
}

std::string text(const dbf::Table& t, std::string_view field) { return trimmed(t.text(field)); }

} // namespace

std::vector<LateDay> lateDays(const fs::path& preporte) {
  std::vector<LateDay> out;
  dbf::Table t = dbf::Table::open(preporte, dbf::shared("bppasist"));
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    const std::string entry = left5(t.text("ENTRADA"));
    const std::string first = left5(t.text("MARCA1"));
    if (trimmed(entry).empty() || trimmed(first) == "xx" || !(entry < first)) continue;
    const std::string late = datastore::FCALCTARD(entry, first);
    if (late == "00:00") continue;
    out.push_back({text(t, "DIA"), t.date("FECHA"), text(t, "DNI"), text(t, "NOMBRE"), trimmed(entry), trimmed(first), late});
  }
  return out;
}

std::vector<IncompleteDay> incompleteDays(const fs::path& preporte) {
  std::vector<IncompleteDay> out;
  dbf::Table t = dbf::Table::open(preporte, dbf::shared("bppasist"));
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted() || text(t, "HORAS") != "**:**") continue;
    IncompleteDay d{text(t, "DIA"), t.date("FECHA"), text(t, "DNI"), text(t, "NOMBRE"), text(t, "ENTRADA"), {}, "**:**"};
    for (std::size_t m = 0; m < 6; ++m) d.marcas[m] = trimmed(left5(t.text("MARCA" + std::to_string(m + 1))));
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<Incident> incidents(const fs::path& work) {
  std::map<std::string, std::pair<std::string, std::string>> persons;
  {
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::shared());
    for (p.goTop(); !p.eof(); p.skip())
      if (!p.deleted()) persons.emplace(p.text("CODPERSON"), std::pair{text(p, "DNIPERSON"), text(p, "NOMPERSON")});
  }
  std::vector<Incident> out;
  dbf::Table t = dbf::Table::open(work / "incidencia.dbf", dbf::shared());
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    const dbf::Date d = t.date("FECHA");
    std::string dia = datastore::FDIASEM(d).substr(0, 3);
    std::transform(dia.begin(), dia.end(), dia.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto person = persons.find(t.text("CODPERSONA"));
    out.push_back({dia, d, text(t, "HORA"), text(t, "CODPERSONA"),
                   person == persons.end() ? std::string() : person->second.first,
                   person == persons.end() ? std::string() : person->second.second, text(t, "DESCRIPCIO"),
                   text(t, "OPERADOR")});
  }
  return out;
}

} // namespace reports
