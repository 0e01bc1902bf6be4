#pragma once

#include "dbf/date.h"

#include <string_view>

namespace dbf {
class Table;
}

namespace datastore {

// Numbers one person's punches by shift-day, writing `TIPO`, `TAREO` and
// `TORDENAC` on them. `asiste` is the person's punch set in date and time
// order, positioned at its first punch; `tareo` is the roster with its index
// on person and date controlling, `horario` the schedules with their index on
// the code controlling. `personSchedule` is the person's own schedule code
// (for hand-typed rosters that cross midnight).
void FPROCASISTE(dbf::Date dFirst, dbf::Date dLast, std::string_view cCodPerson, dbf::Table& asiste,
                 dbf::Table& tareo, dbf::Table& horario, std::string_view personSchedule = {});

} // namespace datastore
