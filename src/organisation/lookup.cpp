/*
 * Reads one lookup list out of a small fixed catalogue that ties a list name to its table file,
 * column headings and fields. lookupList finds the entry by exact name, then copies the table's
 * live records row by row; a name outside the catalogue opens no table.
 */
#include "organisation/lookup.h"

#include "dbf/table.h"

namespace fs = std::filesystem;

namespace organisation {

namespace {

// An empty text counts as blank too; a tab does not, since only spaces are passed over.
bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

struct Source {
  std::string_view name;
  std::string_view file;
  std::vector<std::string> headings;
  // Read in this order into each row, so they must line up one to one with the headings.
  std::vector<std::string_view> fields;
  // Rows whose first two texts must both hold something.
  bool needsCodeAndDescription = false;
};

const std::vector<Source>& sources() {
  static const std::vector<Source> all = {
      {"EMPRESA", "gpempres", {"Codigo", "Razon social ", "R. U. C."}, {"GPEMPRESA", "GPRAZONSOC", "GPERUC"}, false},
      {"GRUPOS", "gpgrupo", {"Codigo", "Descripcion   "}, {"GPGRUPO", "GPDESGRUP"}, true},
      {"OPCIONES", "gpopcion", {"Codigo", "Descripcion "}, {"GPOPCION", "GPDESOPC1"}, true},
      {"HORARIOS",
       "horario",
       {"Codigo", "Descanso ", "Ingreso ", "Sal. Ref. ", "Ing. Ref. ", "Salida "},
       {"CODHORARIO", "DESCANSO", "INGRESO1", "SALIDA1", "INGRESO3", "SALIDA3"},
       false},
  };
  return all;
}

} // namespace

std::optional<LookupList> lookupList(const fs::path& folder, std::string_view table) {
  for (const Source& source : sources()) {
    if (source.name != table) continue;
    LookupList list;
    list.headings = source.headings;
    dbf::Table t = dbf::Table::open(folder / (std::string(source.file) + ".dbf"), dbf::shared());
    for (t.goTop(); !t.eof(); t.skip()) {
      if (t.deleted()) continue;
      std::vector<std::string> row;
      for (const auto field : source.fields) row.push_back(t.text(field));
      // Indexing 0 and 1 needs at least two fields, which both entries with the flag set have.
      if (source.needsCodeAndDescription && (blank(row[0]) || blank(row[1]))) continue;
      list.rows.push_back(std::move(row));
    }
    t.close();
    return list;
  }
  return std::nullopt;
}

} // namespace organisation
