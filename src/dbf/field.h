#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dbf {

enum class FieldType : char {
  Character = 'C',
  Numeric = 'N',
  Date = 'D',
  Logical = 'L',
  Memo = 'M',
};

// A field as a table definition writes it: the name may be longer than ten
// characters or in lower case and the type letter in either case; creation
// normalises it.
struct FieldDef {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// A field as the table file stores it.
struct Field {
  std::string name; // upper case, at most 10 characters
  FieldType type = FieldType::Character;
  int width = 0;
  int decimals = 0;
  int offset = 0; // within the record, after the deletion byte

  FieldDef def() const { return {name, static_cast<char>(type), width, decimals}; }
  friend bool operator==(const Field&, const Field&) = default;
};

inline constexpr int kMaxFieldNameLength = 10;
inline constexpr int kMaxFields = 128;      // dBase III
inline constexpr int kMaxRecordLength = 4000; // dBase III, deletion byte included

// The stored form of a definition: names upper case and cut to ten, type
// letters upper case, text decimals 0, the fixed widths of D, L and M, and
// offsets. Throws dbf::Error(InvalidArgument) for a definition no dBase III
// table can hold. Duplicate names are kept: lookups reach the first.
std::vector<Field> normalise(const std::vector<FieldDef>& defs);

// Index of the first field with that name, compared without regard to case;
// -1 when there is none.
int findField(const std::vector<Field>& fields, std::string_view name);
// The same for a field the reader cannot do without: throws
// dbf::Error(BadFile) naming the table and the field when it is missing.
int requireField(const std::vector<Field>& fields, std::string_view tableName, std::string_view name);

} // namespace dbf
