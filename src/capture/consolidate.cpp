#include "capture/consolidate.h"

#include "dbf/error.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <optional>

namespace fs = std::filesystem;

namespace capture {
namespace {

dbf::Table openHeld(const fs::path& file, const char* alias, const fs::path& index) {
  try {
    dbf::Table t = dbf::Table::open(file, dbf::exclusive(alias));
    if (!t.isOpen()) throw TableInUse(alias);
    t.setIndexes({index});
    return t;
  } catch (const dbf::Error& e) {
    if (e.kind() == dbf::ErrorKind::InUse) throw TableInUse(alias);
    throw;
  }
}

// The live record of that key; for punches, of the wanted kind only.
std::optional<std::uint32_t> findLive(dbf::Table& t, const std::string& key, std::optional<bool> control) {
  for (const auto n : t.keyPrefix(key)) {
    t.go(n);
    if (t.deleted()) continue;
    if (control && (t.text("TIPOMARCA") == "M") != *control) continue;
    return n;
  }
  return std::nullopt;
}

std::string rowKey(std::string_view code, dbf::Date d, std::string_view hora) {
  return dbf::fitted(code, 8) + d.dtos() + dbf::fitted(hora, 8);
}

} // namespace

ConsolidateResult consolidate(const fs::path& work, const std::vector<PunchRow>& punches,
                              const std::vector<NoteRow>& notes, const ConsolidateOptions& options) {
  ConsolidateResult result;
  // Both tables before the first write: a note table held elsewhere must not
  // leave punches marked with notes that never arrive.
  dbf::Table asiste = openHeld(work / "asiste.dbf", "asiste", work / "iasiscod.ntx");
  dbf::Table incidencia;
  if (options.notes) incidencia = openHeld(work / "incidencia.dbf", "incidencia", work / "iaincidencia.ntx");
  const std::string operatorCode = dbf::fitted(options.operatorCode, 8);

  for (const auto& r : punches) {
    const auto found = findLive(asiste, rowKey(r.codpersona, r.fecha, r.hora), options.controlPunches);
    if (r.acceso == "A") {
      if (found) {
        asiste.go(*found);
        asiste.deleteRecord();
        ++result.deleted;
      }
      continue;
    }
    if (found) {
      asiste.go(*found);
      ++result.overwritten;
    } else {
      asiste.append();
      ++result.appended;
    }
    asiste.setText("NOMBRE", r.nombre);
    asiste.setDate("FECHA", r.fecha);
    asiste.setText("TIPO", r.tipo);
    asiste.setText("ESTADO", r.estado);
    asiste.setText("CODPERSONA", r.codpersona);
    asiste.setText("CODSOC", r.codsoc);
    asiste.setText("AEMPRESA", r.aempresa);
    asiste.setText("AGRUPO", r.agrupo);
    asiste.setText("CONTROL", r.control);
    asiste.setText("HORA", r.hora);
    asiste.setText("ARCHIVO", r.archivo);
    asiste.setLogical("LMODIF", r.lmodif);
    asiste.setText("ACCESO", r.acceso);
    asiste.setText("INCIDENCIA", r.incidencia);
    asiste.setText("APELLIDOS", operatorCode);
    if (options.controlPunches) asiste.setText("TIPOMARCA", "M");
  }
  asiste.flush();

  if (options.notes) {
    for (const auto& n : notes) {
      if (n.tipo != "X" && n.tipo != "A") continue;
      const auto found = findLive(incidencia, rowKey(n.codpersona, n.fecha, n.hora), std::nullopt);
      if (n.tipo == "A") {
        if (found) {
          incidencia.go(*found);
          incidencia.deleteRecord();
          ++result.notesDeleted;
        }
        continue;
      }
      if (found)
        incidencia.go(*found);
      else
        incidencia.append();
      incidencia.setText("DESCRIPCIO", n.descripcio);
      incidencia.setDate("FECHA", n.fecha);
      incidencia.setText("CODPERSONA", n.codpersona);
      incidencia.setText("CODSOC", n.codsoc);
      incidencia.setText("HORA", n.hora);
      incidencia.setText("OPERADOR", operatorCode);
      ++result.notesWritten;
    }
    incidencia.flush();
  }
  return result;
}

} // namespace capture
