#pragma once

#include "dbf/date.h"
#include "dbf/field.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

// The number as a field of that width and decimals shows it, rounded half
// away from zero on its shortest decimal form (so 1.005 gives 1.01, as typed);
// empty when it does not fit.
std::optional<std::string> formatNumber(double value, int width, int decimals);

// One record's field bytes (the deletion mark left out, as Table::setRecord
// takes them) made away from any table, under the same rules as a table's
// setters. Writers that fill many records at once make them this way on
// several threads and hand them to one table afterwards.
class RecordBuffer {
public:
  explicit RecordBuffer(std::vector<Field> fields);

  const std::vector<Field>& fields() const { return fields_; }
  int fieldIndex(std::string_view name) const { return findField(fields_, name); } // -1 when absent

  void clear();                             // every field blank
  void assign(std::string_view fieldBytes); // cut or blank-padded to the record
  void setText(int field, std::string_view utf8); // C field, cut to width
  void setRaw(int field, std::string_view bytes); // any field, cut or blank-padded
  void setNumber(int field, double value);        // does not fit: InvalidValue
  void setDate(int field, Date value);
  void setLogical(int field, bool value);

  std::string_view bytes() const { return rec_; }
  std::string_view field(int field) const;

private:
  const Field& typed(int field, FieldType type) const;
  void put(const Field& f, std::string_view value);

  std::vector<Field> fields_;
  std::string rec_;
};

} // namespace dbf
