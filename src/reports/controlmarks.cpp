/*
 * Builds the control-mark listing by joining the shift-day table with the names in the personnel
 * table. controlMarkDays first loads the names into a map, then scans the shift-days once and
 * turns each live row of report type "M" into fifteen texts, a date and a mark count. If either
 * table does not open the result is nullopt, which callers must tell apart from an empty list:
 * that one means both tables were read and no row qualified.
 */
#include "reports/controlmarks.h"

#include "capture/markcount.h"
#include "datastore/timerules.h"
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "reports/summaries.h"

#include <unordered_map>

namespace fs = std::filesystem;

namespace reports {

namespace {

int fieldIn(const std::vector<dbf::Field>& fields, const fs::path& table, const char* name) {
  return dbf::requireField(fields, table.string(), name);
}

// Each person's name by code (trimmed, as stored); of records sharing a
// code the first stands, as a seek finds it. A deleted person only while
// deleted records are shown.
std::optional<std::unordered_map<std::string, std::string>> namesByCode(const fs::path& work) {
  const fs::path table = dbf::tableFile(work, "personal");
  dbf::Table t = dbf::Table::open(table, dbf::shared());
  if (!t.isOpen()) return std::nullopt;
  const std::vector<dbf::Field> fields = t.fields();
  const int code = fieldIn(fields, table, "CODPERSON"), name = fieldIn(fields, table, "NOMPERSON");
  const bool hide = dbf::hideDeleted();
  std::unordered_map<std::string, std::string> out;
  out.reserve(t.recCount());
  t.scan(1, t.recCount(), [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(fields, stored);
    if (hide && r.deleted()) return;
    // try_emplace leaves an existing entry alone, so the earliest record of a repeated code keeps
    // its name; a plain assignment would let the last one win.
    out.try_emplace(std::string(dbf::trimmedView(r.field(code))), r.text(name));
  });
  return out;
}

} // namespace

std::optional<std::vector<ControlMarkDay>> controlMarkDays(const fs::path& bppasist, const fs::path& work) {
  const auto names = namesByCode(work);
  if (!names) return std::nullopt;
  dbf::Table t = dbf::Table::open(bppasist, dbf::exclusive("bppasist"));
  if (!t.isOpen()) return std::nullopt;
  const std::vector<dbf::Field> fields = t.fields();
  const auto f = [&](const char* name) { return fieldIn(fields, bppasist, name); };
  const int dia = f("DIA"), fechain = f("FECHAIN"), codsoc = f("CODSOC"), codperson = f("CODPERSON"),
            ingreso = f("INGRESO"), empresa = f("EMPRESA"), grupo = f("GRUPO"), estado = f("ESTADO"),
            reporte = f("BPTREPORTE");
  std::array<int, 8> marca{};
  // Field names count from 1 and the array from 0: m = 0 looks up MARCA1, m = 7 looks up MARCA8.
  for (std::size_t m = 0; m < marca.size(); ++m) marca[m] = f(("MARCA" + std::to_string(m + 1)).c_str());

  std::vector<ControlMarkDay> days;
  t.scan(1, t.recCount(), [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(fields, stored);
    // Deleted rows are dropped here whatever the deleted-records setting says, unlike in
    // namesByCode.
    if (r.deleted() || dbf::trimmedView(r.field(reporte)) != "M") return;
    ControlMarkDay& d = days.emplace_back();
    // A row whose date field gives no value is still listed, with a default Date.
    d.fechain = r.date(fechain).value_or(dbf::Date());
    std::array<std::string_view, 8> marks;
    for (std::size_t m = 0; m < marks.size(); ++m) marks[m] = r.field(marca[m]);
    // All eight marks go into the count although only six are listed below, so the count can be
    // higher than the number of times shown.
    d.marks = capture::FNUMERA(marks);
    // The code is trimmed just as the map's keys were; a blank-padded one would not match.
    const auto name = names->find(std::string(dbf::trimmedView(r.field(codperson))));
    auto& e = d.elements;
    e[0] = r.text(dia);
    e[1] = summaryDate(d.fechain);
    e[2] = r.text(codsoc);
    e[3] = name == names->end() ? std::string() : name->second;
    e[4] = r.text(ingreso);
    // Fills e[5] to e[10], which element() numbers 6 to 11.
    for (std::size_t m = 0; m < 6; ++m) e[5 + m] = r.text(marca[m]);
    e[11] = std::to_string(d.marks);
    e[12] = r.text(empresa);
    e[13] = r.text(grupo);
    e[14] = datastore::VTIP(dbf::trimmedView(r.field(estado)));
  });
  t.close();
  return days;
}

} // namespace reports
