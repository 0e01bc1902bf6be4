#include "datastore/personnel.h"

#include "dbf/codepage.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <array>

namespace datastore {

namespace {

enum Column { Code, Name, Dni, Company, Group, Option, Schedule, Active, Columns };

constexpr std::array<const char*, Columns> kFields = {"CODPERSON", "NOMPERSON",  "DNIPERSON", "GPEMPRESA",
                                                      "GPGRUPO",   "GPOPCIONAL", "HORARIO",   "ACTIVO"};

} // namespace

PersonsOnFile readPersonnel(const std::filesystem::path& workFolder) {
  PersonsOnFile out;
  dbf::Table t = dbf::Table::open(workFolder / "personal.dbf", dbf::shared());
  std::array<int, Columns> at{};
  for (std::size_t c = 0; c < at.size(); ++c) {
    at[c] = t.fieldIndex(kFields[c]);
    if (at[c] < 0) (void)t.field(kFields[c]); // the table's own error names the field
  }
  const std::vector<dbf::Field> fields = t.fields();
  // Under the lock nobody adds or changes a person while the records go by.
  // A table we may only read, or one held elsewhere for more than a moment,
  // is read without it rather than not at all.
  const bool locked = !t.readOnly() && t.lockAppend();
  // Read whole records in blocks, not field by field through the table: the
  // period processing reads thousands of persons before every run.
  t.scan(1, t.recCount(), [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(fields, stored);
    const auto text = [&](Column c) { return dbf::cp1252::toUtf8(dbf::trimmedView(r.field(at[c]))); };
    PersonOnFile p{text(Code),   text(Name),     text(Dni),           text(Company), text(Group),
                   text(Option), text(Schedule), text(Active) == "S", r.deleted()};
    const auto [found, added] = out.try_emplace(p.code);
    if (added || (found->second.deleted && !p.deleted)) found->second = std::move(p);
  });
  if (locked) t.unlockAppend();
  return out;
}

} // namespace datastore
