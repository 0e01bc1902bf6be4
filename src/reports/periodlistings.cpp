/*
 * Reads stored tables row by row and turns them into typed listing rows: late days, days whose
 * hours could not be worked out, and operators' notes. The functions share no state; they open
 * their own table, pass over deleted records and return rows in stored order. Notes are also
 * joined to the personnel map by code. A separate check looks at one live row to tell what kind of
 * punches a period was run over.
 */
#include "reports/periodlistings.h"

#include "datastore/personnel.h"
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

// Gives exactly five characters, cut or padded with blanks, so that two clock texts compare
// position by position.
std::string left5(const std::string& s) {
  std::string out = s.substr(0, std::min<std::size_t>(5, s.size()));
  out.resize(5, ' ');
  return out;
}

} // namespace

bool controlPunchPeriod(const fs::path& bppasist) {
  if (!dbf::findExisting(bppasist)) return false;
  dbf::OpenOptions o = dbf::shared("bppasist");
  o.readOnly = true;
  dbf::Table t = dbf::Table::open(bppasist, o);
  if (!t.isOpen()) return false;
  // One run types every row alike: the first live row tells.
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    if (!t.deleted()) return t.trimmedText("BPTREPORTE") == "M";
  }
  return false;
}

std::vector<LateDay> lateDays(const fs::path& preporte) {
  std::vector<LateDay> out;
  dbf::Table t = dbf::Table::open(preporte, dbf::shared("bppasist"));
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    const std::string entry = left5(t.text("ENTRADA"));
    const std::string first = left5(t.text("MARCA1"));
    // Times compare as text, which follows the clock for zero-padded values: "08:00" < "08:07"
    // goes on, "08:00" < "07:55" does not. A blank punch sorts before a digit, so a day without a
    // first punch drops out too.
    if (trimmed(entry).empty() || trimmed(first) == "xx" || !(entry < first)) continue;
    const std::string late = datastore::FCALCTARD(entry, first);
    if (late == "00:00") continue;
    out.push_back({t.trimmedText("DIA"), t.date("FECHA"), t.trimmedText("DNI"), t.trimmedText("NOMBRE"), trimmed(entry),
                   trimmed(first), late});
  }
  return out;
}

std::vector<IncompleteDay> incompleteDays(const fs::path& preporte) {
  std::vector<IncompleteDay> out;
  dbf::Table t = dbf::Table::open(preporte, dbf::shared("bppasist"));
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted() || t.trimmedText("HORAS") != "**:**") continue;
    IncompleteDay d{t.trimmedText("DIA"),
                    t.date("FECHA"),
                    t.trimmedText("DNI"),
                    t.trimmedText("NOMBRE"),
                    t.trimmedText("ENTRADA"),
                    {},
                    "**:**"};
    // Fields count from 1, the array from 0: m = 5 reads MARCA6.
    for (std::size_t m = 0; m < 6; ++m) d.marcas[m] = trimmed(left5(t.text("MARCA" + std::to_string(m + 1))));
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<Incident> incidents(const fs::path& work) {
  datastore::PersonsOnFile persons = datastore::readPersonnel(work);
  // Dropped before the join, so a note on a deleted person gets the same blank DNI and name as an
  // unknown code.
  std::erase_if(persons, [](const auto& p) { return p.second.deleted; });
  std::vector<Incident> out;
  dbf::Table t = dbf::Table::open(work / "incidencia.dbf", dbf::shared());
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    const dbf::Date d = t.date("FECHA");
    std::string dia = datastore::FDIASEM(d).substr(0, 3);
    std::transform(dia.begin(), dia.end(), dia.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string code = t.trimmedText("CODPERSONA");
    const auto person = persons.find(code);
    out.push_back({dia, d, t.trimmedText("HORA"), code, person == persons.end() ? std::string() : person->second.dni,
                   person == persons.end() ? std::string() : person->second.name, t.trimmedText("DESCRIPCIO"),
                   t.trimmedText("OPERADOR")});
  }
  return out;
}

} // namespace reports
