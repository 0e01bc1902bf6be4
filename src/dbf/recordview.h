#pragma once

#include "dbf/date.h"
#include "dbf/field.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A stored record read field by field (RecordView) and one made field by
// field away from any table (RecordBuffer).
//
// One offset convention holds for both: a stored record is the record as the
// table file keeps it, its deletion mark first (' ' live, '*' deleted) and
// its fields after it, so that Field::offset indexes it directly (the first
// field starts at 1). Table::scan and the block reads give records so. Where
// the engine hands or takes a record's field bytes alone (Table::recordView,
// Table::setRecord, Table::appendRecords, RecordBuffer::bytes), the mark is
// left out; RecordView::fieldBytes gives those from a view.
namespace dbf {

// The number as a field of that width and decimals shows it, rounded half
// away from zero on its shortest decimal form (so 1.005 gives 1.01, as typed);
// empty when it does not fit.
std::optional<std::string> formatNumber(double value, int width, int decimals);

// One stored record seen through its table's fields, without a copy: valid
// while the record's bytes and the fields are.
class RecordView {
public:
  RecordView() = default;
  // `stored`: the record as the file keeps it, deletion mark first.
  RecordView(const std::vector<Field>& fields, std::string_view stored) : fields_(&fields), stored_(stored) {}

  bool deleted() const { return !stored_.empty() && stored_[0] != ' '; }
  std::string_view stored() const { return stored_; }                          // mark first
  std::string_view fieldBytes() const { return stored_.substr(stored_.empty() ? 0 : 1); } // mark left out

  // The stored bytes of field `i` (numbered from 0 in stored order); nothing
  // for a negative number, so that a field a table lacks (findField's -1)
  // reads as empty.
  std::string_view field(int i) const;
  std::string text(int i) const;    // as UTF-8, padded to width
  std::string trimmed(int i) const; // stored bytes without the blanks around them
  // A D field's date: empty for blanks, none for a value that is no date.
  std::optional<Date> date(int i) const;

private:
  const std::vector<Field>* fields_ = nullptr;
  std::string_view stored_;
};

// One record's bytes made away from any table, under the same rules as a
// table's setters. Writers that fill many records at once make them this way
// on several threads and hand them to one table afterwards.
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

  // The field bytes, the deletion mark left out (as Table::setRecord and
  // Table::appendRecords take them).
  std::string_view bytes() const { return std::string_view(rec_).substr(1); }
  // The record as stored, a live record's mark first.
  RecordView view() const { return RecordView(fields_, rec_); }
  std::string_view field(int field) const { return view().field(field); }

private:
  const Field& typed(int field, FieldType type) const;
  void put(const Field& f, std::string_view value);

  std::vector<Field> fields_;
  std::string rec_; // as stored: the mark, then the fields
};

} // namespace dbf
