/*
 * Turns a table definition into the list of fields with their places in the record, and finds
 * fields by name in such a list. normalise() takes the definitions in order, carrying a running
 * offset from one to the next, and throws at the first problem, so a caller gets a complete list
 * or none. requireField() relies on findField() and turns its -1 into an exception.
 */
#include "dbf/field.h"

#include "dbf/error.h"

#include <cctype>

namespace dbf {
namespace {

// The cast matters: toupper() is undefined for a negative char, which a byte above 0x7F can be.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

[[noreturn]] void refuse(const std::string& what) {
  throw Error(ErrorKind::InvalidArgument, {}, "Definición de tabla no válida: " + what);
}

} // namespace

std::vector<Field> normalise(const std::vector<FieldDef>& defs) {
  if (defs.empty()) refuse("la tabla no tiene campos");
  if (defs.size() > kMaxFields)
    refuse("más de " + std::to_string(kMaxFields) + " campos");
  std::vector<Field> out;
  out.reserve(defs.size());
  // Byte 0 is the deletion byte. Widths 10 and 5 give offsets 1 and 11 and leave 16, the record's
  // length.
  int offset = 1;
  for (const auto& d : defs) {
    Field f;
    // Cut before the checks below, so a character past the tenth is never refused.
    for (char c : d.name.substr(0, kMaxFieldNameLength)) f.name.push_back(upper(c));
    if (f.name.empty()) refuse("un campo sin nombre");
    for (char c : f.name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
        refuse("el nombre de campo '" + d.name + "' tiene caracteres no permitidos");
    const std::string where = "campo " + f.name + ": ";
    switch (upper(d.type)) {
    case 'C':
      f.type = FieldType::Character;
      if (d.width < 1 || d.width > 255) refuse(where + "el ancho de un texto va de 1 a 255");
      f.width = d.width;
      f.decimals = 0; // a text field keeps no decimals
      break;
    case 'N':
      f.type = FieldType::Numeric;
      if (d.width < 1 || d.width > 20) refuse(where + "el ancho de un número va de 1 a 20");
      // The point and one digit before it need two places: width 5 takes up to 3 decimals. Without
      // decimals, width 1 will do.
      if (d.decimals < 0 || (d.decimals > 0 && d.decimals > d.width - 2))
        refuse(where + "los decimales no caben en el ancho");
      f.width = d.width;
      f.decimals = d.decimals;
      break;
    case 'D':
      f.type = FieldType::Date;
      f.width = 8;
      break;
    case 'L':
      f.type = FieldType::Logical;
      f.width = 1;
      break;
    case 'M':
      f.type = FieldType::Memo;
      f.width = 10;
      break;
    default:
      refuse(where + "tipo '" + std::string(1, d.type) + "' desconocido");
    }
    f.offset = offset;
    offset += f.width;
    out.push_back(std::move(f));
  }
  if (offset > kMaxRecordLength)
    refuse("el registro ocupa " + std::to_string(offset) + " bytes; el máximo es " +
           std::to_string(kMaxRecordLength));
  return out;
}

int requireField(const std::vector<Field>& fields, std::string_view tableName, std::string_view name) {
  const int i = findField(fields, name);
  if (i < 0)
    throw Error(ErrorKind::BadFile, std::string(tableName),
                "La tabla " + std::string(tableName) + " no tiene el campo " + std::string(name));
  return i;
}

int findField(const std::vector<Field>& fields, std::string_view name) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& n = fields[i].name;
    if (n.size() != name.size()) continue;
    bool same = true;
    // Only the sought name is raised to upper case; the stored ones must already be so.
    for (std::size_t k = 0; k < n.size() && same; ++k) same = n[k] == upper(name[k]);
    if (same) return static_cast<int>(i);
  }
  return -1;
}

} // namespace dbf
