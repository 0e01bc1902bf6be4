/*
 * Reads and changes the code tables through one set of functions, steered by the CodeTable
 * description each caller passes in. Reading opens the table shared and changing opens it
 * exclusively, and each call works on a table object of its own. loadCodes builds the index anew,
 * while the others attach the index file by its path. The three changing functions first go
 * through locate, so they act on live records even when the record number a window remembers has
 * gone stale.
 */
#include "organisation/codes.h"

#include "datastore/schema.h"
#include "dbf/codepage.h"
#include "dbf/table.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;

namespace organisation {

namespace {

// Takes off the blanks that pad a field to its width; a field of blanks alone becomes empty.
std::string rtrim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

fs::path tablePath(const fs::path& folder, const CodeTable& table) {
  return folder / (std::string(table.file) + ".dbf");
}

fs::path indexPath(const fs::path& folder, const CodeTable& table) { return folder / std::string(table.index); }

// The index must be attached before any seek, and it is also what puts the greatest code at the
// bottom of the table.
dbf::Table openWithIndex(const fs::path& folder, const CodeTable& table, dbf::OpenOptions options) {
  dbf::Table t = dbf::Table::open(tablePath(folder, table), options);
  t.setIndexes({indexPath(folder, table)});
  return t;
}

// Positions on the live record that stands for the row: the row's own record
// while it still holds the row's code (a pack elsewhere renumbers records),
// else the first record of that code that is not marked deleted, whatever
// the program-wide switch says. False when there is none.
bool locate(dbf::Table& t, const CodeTable& table, std::string_view code, std::uint32_t recno) {
  const std::string wanted = rtrim(std::string(code));
  // Record numbers start at 1, so 0 means that no record is known and goes straight to the search
  // by code. The upper limit catches a number left over from before a pack shortened the table.
  if (recno > 0 && recno <= t.recCount()) {
    t.go(recno);
    if (!t.deleted() && rtrim(t.text(table.codeField)) == wanted) return true;
  }
  if (!t.seek(codeKey(code, table.codeWidth))) return false;
  // Equal codes lie next to each other in index order, so the walk can stop at the first different
  // one. It is needed because the seek may land on a deleted record with a live one of the same
  // code behind it.
  for (; !t.eof() && rtrim(t.text(table.codeField)) == wanted; t.skip())
    if (!t.deleted()) return true;
  return false;
}

} // namespace

double codeValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // The cast matters: isdigit is undefined for negative values, which bytes above 127 can be in
    // a plain char.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      number += c;
      digits = true;
    } else if (c == '.' && !point) {
      number += c;
      point = true;
    } else {
      break;
    }
  }
  // Covers empty text, a lone sign and a lone point, and ensures that number[0] below exists.
  if (!digits) return 0;
  // Read as the C locale reads it, whatever locale the program runs under.
  double value = 0;
  // from_chars accepts a minus sign but no plus sign, so the plus is stepped over.
  const char* first = number.data() + (number[0] == '+' ? 1 : 0);
  std::from_chars(first, number.data() + number.size(), value, std::chars_format::fixed);
  return value;
}

// "00041" gives 42 and so "00042"; "-7" gives -6, which is raised to 1 and becomes "00001".
std::string nextCode(std::string_view greatest, int width) {
  const double next = std::round(codeValue(greatest)) + 1;
  // For width 5 the limit is 100000, which "99999" reaches. The check stands before the conversion
  // to long, so an oversized number never gets that far.
  if (next >= std::pow(10.0, width)) return {};
  const long n = next < 1 ? 1 : static_cast<long>(next);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*ld", width, n);
  return buffer;
}

// Length is counted in characters, not bytes: "Ñ12" is four bytes of UTF-8 but three characters,
// so width 5 adds two blanks. Where the characters cannot be counted, the byte count is used
// instead.
std::string codeKey(std::string_view code, int width) {
  const auto chars = static_cast<std::size_t>(width);
  std::string key(code);
  // Cut by characters as the field counts them, then pad.
  while (!key.empty() && dbf::cp1252::length(key).value_or(key.size()) > chars) {
    // The last character: its continuation bytes, then its first byte.
    while (!key.empty() && (static_cast<unsigned char>(key.back()) & 0xC0) == 0x80) key.pop_back();
    if (!key.empty()) key.pop_back();
  }
  const std::size_t held = dbf::cp1252::length(key).value_or(key.size());
  if (held < chars) key.append(chars - held, ' ');
  return key;
}

const CodeTable& companies() {
  static const CodeTable t{"gpempres", "igpempre", "GPEMPRESA",
                           {"GPRAZONSOC", "GPERUC", "GPDIRECCIO", "GPDAT1", "GPDAT2", "GPDAT3"}};
  return t;
}

const CodeTable& groups() {
  static const CodeTable t{"gpgrupo", "igpgrupo", "GPGRUPO", {"GPDESGRUP", "GPDESGRUP1", "GPDESGRUP2"}};
  return t;
}

const CodeTable& options() {
  static const CodeTable t{"gpopcion", "igpopcion", "GPOPCION", {"GPDESOPC1", "GPDESOPC2", "GPDESOPC3"}};
  return t;
}

std::vector<CodeRecord> loadCodes(const fs::path& folder, const CodeTable& table) {
  dbf::Table t = dbf::Table::open(tablePath(folder, table), dbf::shared());
  const auto& def = datastore::tableDef(table.file);
  // The key expression comes from the schema, and the walk below follows the new index, which
  // gives the rows their order.
  t.createIndex(indexPath(folder, table), def.indexes.front().key);
  std::vector<CodeRecord> rows;
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    CodeRecord r;
    r.code = rtrim(t.text(table.codeField));
    for (const auto field : table.fields) r.texts.push_back(rtrim(t.text(field)));
    // Kept so that a later update or deletion can try this very record first.
    r.recno = t.recNo();
    rows.push_back(std::move(r));
  }
  t.close();
  return rows;
}

std::string suggestCode(const fs::path& folder, const CodeTable& table) {
  dbf::Table t = openWithIndex(folder, table, dbf::shared());
  t.goBottom();
  // An empty table is at its end at once; the empty code then makes nextCode begin at 1.
  const std::string greatest = t.eof() ? std::string() : t.text(table.codeField);
  t.close();
  return nextCode(greatest, table.codeWidth);
}

bool isRegistered(const fs::path& folder, const CodeTable& table, std::string_view code) {
  dbf::Table t = openWithIndex(folder, table, dbf::shared());
  const bool found = t.seek(codeKey(code, table.codeWidth));
  t.close();
  return found;
}

Outcome appendCode(const fs::path& folder, const CodeTable& table, CodeRecord& record) {
  dbf::Table t = openWithIndex(folder, table, dbf::exclusive());
  // The exclusive open lasts from this check to the append, so no other station can add the code
  // in between.
  if (locate(t, table, record.code, 0)) return Outcome::Registered;
  t.append();
  t.setText(table.codeField, record.code);
  // Stops at the shorter list: surplus texts are ignored, and fields without a text are not
  // written.
  for (std::size_t i = 0; i < table.fields.size() && i < record.texts.size(); ++i)
    t.setText(table.fields[i], record.texts[i]);
  record.recno = t.recNo();
  t.close();
  return Outcome::Done;
}

Outcome updateCode(const fs::path& folder, const CodeTable& table, CodeRecord& record) {
  dbf::Table t = openWithIndex(folder, table, dbf::exclusive());
  if (!locate(t, table, record.code, record.recno)) return Outcome::NotFound;
  for (std::size_t i = 0; i < table.fields.size() && i < record.texts.size(); ++i)
    t.setText(table.fields[i], record.texts[i]);
  // locate may have found the record under another number, so the row is given the current one.
  record.recno = t.recNo();
  t.close();
  return Outcome::Done;
}

Outcome deleteCode(const fs::path& folder, const CodeTable& table, const CodeRecord& record, bool pack) {
  dbf::Table t = openWithIndex(folder, table, dbf::exclusive());
  if (!locate(t, table, record.code, record.recno)) return Outcome::NotFound;
  t.deleteRecord();
  // Packing renumbers the records behind the removed ones, so rows loaded earlier may hold old
  // numbers; locate checks the code for that reason.
  if (pack) t.pack();
  t.close();
  return Outcome::Done;
}

} // namespace organisation
