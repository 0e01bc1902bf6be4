/*
 * Numbers a person's punches in two passes: the first copies them into memory, the second writes
 * the computed marks back to the same records. In between, numberShiftDays works out the marks
 * from the copies, fetching rosters and schedules through two lookups that seek in the open
 * tables. The tables are left wherever the last move put them, not where the caller had them.
 */
#include "datastore/procasiste.h"

#include "datastore/shiftdays.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <array>
#include <string>
#include <vector>

namespace datastore {

void FPROCASISTE(dbf::Date dFirst, dbf::Date dLast, std::string_view cCodPerson, dbf::Table& asiste,
                 dbf::Table& tareo, dbf::Table& horario, std::string_view personSchedule) {
  // The punches from the current one on, as they stand.
  std::vector<ShiftPunch> punches;
  // Runs parallel to punches: entry i is the record punch i came from, which the write-back relies
  // on.
  std::vector<std::uint32_t> recnos;
  for (; !asiste.eof(); asiste.skip()) {
    punches.push_back({asiste.date("FECHA"), asiste.text("HORA"), asiste.text("TIPO"), asiste.text("TAREO"),
                       static_cast<int>(asiste.number("TORDENAC"))});
    recnos.push_back(asiste.recNo());
  }

  // The key is the person fitted to 8 characters, then the date, so the controlling index must be
  // built the same way. A miss gives nullopt, not an empty roster.
  const RosterLookup roster = [&](std::string_view person, dbf::Date date) -> std::optional<RosterRow> {
    if (!tareo.seek(dbf::fitted(person, 8) + date.dtos())) return std::nullopt;
    return RosterRow{tareo.text("HORARIO"), tareo.text("ING1"), tareo.text("SAL1"),
                     tareo.text("ING2"),    tareo.text("SAL2"), tareo.text("HORAS")};
  };
  const ScheduleLookup schedule = [&](std::string_view code) -> std::optional<ShiftSchedule> {
    if (!horario.seek(dbf::fitted(code, 2))) return std::nullopt;
    ShiftSchedule s;
    s.thorario = horario.text("THORARIO");
    s.corteds = horario.text("CORTEDS");
    s.ingreso1 = horario.text("INGRESO1");
    s.salida1 = horario.text("SALIDA1");
    s.ingreso3 = horario.text("INGRESO3");
    s.salida3 = horario.text("SALIDA3");
    static constexpr std::array<const char*, 7> kDays = {"DOMINGO", "LUNES",   "MARTES", "MIERCOLES",
                                                         "JUEVES",  "VIERNES", "SABADO"};
    // Day 0 is Sunday; day 1, for example, is read from LUNES, LUNES1, LUNES2 and LUNES3.
    for (std::size_t d = 0; d < kDays.size(); ++d) {
      const std::string base = kDays[d];
      s.days[d] = {horario.text(base), horario.text(base + "1"), horario.text(base + "2"), horario.text(base + "3")};
    }
    return s;
  };

  const auto marks = numberShiftDays(punches, dFirst, dLast, cCodPerson, personSchedule, roster, schedule);
  for (std::size_t i = 0; i < marks.size(); ++i) {
    asiste.go(recnos[i]);
    asiste.setText("TIPO", marks[i].tipo);
    asiste.setText("TAREO", marks[i].tareo);
    asiste.setNumber("TORDENAC", marks[i].tordenac);
  }
  asiste.flush();
}

} // namespace datastore
