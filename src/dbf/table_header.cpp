// The header of a table file: made for a new table, read and checked
// against the file when a table is opened, its count and date kept.
#include "dbf/bytes.h"
#include "dbf/paths.h"
#include "dbf/table_impl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace fs = std::filesystem;

namespace dbf {

using bytes::getU16;
using bytes::getU32;
using bytes::putU16;
using bytes::putU32;

// Last-update date of the header: years since 1900, month, day.
void putToday(char* p) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The year has a single byte: 2024 is stored as 124, and anything past 2155 stays at 255.
  p[0] = static_cast<char>(std::clamp(tm.tm_year, 0, 255));
  // tm_mon counts from 0, the header's month from 1.
  p[1] = static_cast<char>(tm.tm_mon + 1);
  p[2] = static_cast<char>(tm.tm_mday);
}

bool needsMemo(const std::vector<Field>& fields) {
  return std::any_of(fields.begin(), fields.end(),
                     [](const Field& f) { return f.type == FieldType::Memo; });
}

// Lays out 32 fixed bytes, 32 for each field and an end byte. Two fields of widths 10 and 5 give a
// header of 32 + 64 + 1 = 97 bytes and records of 1 + 15 = 16, the extra byte being the deletion
// mark.
std::string buildHeader(const std::vector<Field>& fields, std::uint32_t count) {
  const std::size_t headerLength = 32 + 32 * fields.size() + 1;
  int recordLength = 1;
  for (const auto& f : fields) recordLength += f.width;
  std::string h(headerLength, '\0');
  h[0] = static_cast<char>(needsMemo(fields) ? kVersionMemo : kVersionPlain);
  putToday(&h[1]);
  putU32(&h[4], count);
  putU16(&h[8], static_cast<std::uint16_t>(headerLength));
  putU16(&h[10], static_cast<std::uint16_t>(recordLength));
  h[29] = static_cast<char>(kLanguageCp1252);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    char* d = &h[32 + 32 * i];
    // At most 10 bytes of the name are copied, so the eleventh stays zero and ends it.
    std::memcpy(d, fields[i].name.data(), std::min<std::size_t>(fields[i].name.size(), 10));
    d[11] = static_cast<char>(fields[i].type);
    // Width and decimals get one byte each, so a width over 255 would not survive.
    d[16] = static_cast<char>(fields[i].width);
    d[17] = static_cast<char>(fields[i].decimals);
  }
  h[headerLength - 1] = kHeaderEnd;
  return h;
}

[[noreturn]] void badFile(const fs::path& path, const std::string& why) {
  const auto p = path.string();
  throw Error(ErrorKind::BadFile, p, "La tabla " + p + " no se puede leer: " + why);
}

// Returns only a header whose fields, lengths and file size agree; the first check that fails
// throws through badFile. Lengths are checked before they are used to read.
TableHeader parseHeader(const File& file) {
  const fs::path& path = file.path();
  const std::uint64_t size = file.size();
  if (size < 32) badFile(path, "le falta la cabecera");
  char fixed[32];
  file.readExactly(0, fixed, sizeof fixed);
  TableHeader h;
  h.version = static_cast<std::uint8_t>(fixed[0]);
  if (h.version != kVersionPlain && h.version != kVersionMemo) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", h.version);
    badFile(path, std::string("no es una tabla dBase III (versión ") + hex + ")");
  }
  h.recordCount = getU32(&fixed[4]);
  h.headerLength = getU16(&fixed[8]);
  h.recordLength = getU16(&fixed[10]);
  // The shortest header has one field: 32 + 32 + 1 = 65 bytes. One longer than the file could not
  // be read whole.
  if (h.headerLength < 32 + 32 + 1 || h.headerLength > size)
    badFile(path, "la longitud de su cabecera (" + std::to_string(h.headerLength) + ") no es válida");
  std::string raw(h.headerLength, '\0');
  file.readExactly(0, raw.data(), raw.size());

  // Fields start at offset 1, behind the deletion mark.
  int offset = 1;
  std::size_t pos = 32;
  bool terminated = false;
  while (pos < raw.size()) {
    // The end byte is looked for before each descriptor, and whatever the header holds after it is
    // ignored.
    if (raw[pos] == kHeaderEnd) {
      terminated = true;
      break;
    }
    if (pos + 32 > raw.size()) break;
    const char* d = &raw[pos];
    Field f;
    // A name ends at its first zero byte or after 11 bytes, and is kept in upper case.
    for (int i = 0; i < 11 && d[i] != '\0'; ++i)
      f.name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(d[i]))));
    const auto n = static_cast<int>(h.fields.size()) + 1;
    if (f.name.empty()) badFile(path, "el campo " + std::to_string(n) + " no tiene nombre");
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(d[11])));
    const int width = static_cast<unsigned char>(d[16]);
    const int decimals = static_cast<unsigned char>(d[17]);
    // badFile throws, so no case below goes on after calling this.
    const auto wrongWidth = [&] {
      badFile(path, "el campo " + f.name + " tiene un ancho (" + std::to_string(width) +
                        ") que su tipo no admite");
    };
    switch (type) {
    case 'C':
      f.type = FieldType::Character;
      if (width < 1) wrongWidth();
      break;
    case 'N':
      f.type = FieldType::Numeric;
      // Decimals must be fewer than the width, and are taken over for numeric fields only.
      if (width < 1 || width > 20 || decimals >= width) wrongWidth();
      f.decimals = decimals;
      break;
    case 'D':
      f.type = FieldType::Date;
      if (width != 8) wrongWidth();
      break;
    case 'L':
      f.type = FieldType::Logical;
      if (width != 1) wrongWidth();
      break;
    case 'M':
      f.type = FieldType::Memo;
      if (width != 10) wrongWidth();
      break;
    default:
      badFile(path, "el campo " + f.name + " es de un tipo ('" + std::string(1, d[11]) +
                        "') que una tabla dBase III no tiene");
    }
    f.width = width;
    f.offset = offset;
    offset += width;
    h.fields.push_back(std::move(f));
    pos += 32;
  }
  if (!terminated) badFile(path, "su cabecera no termina donde indica su longitud");
  if (h.fields.empty()) badFile(path, "no tiene campos");
  // By now offset is 1 plus all the widths, which is the length a record must have; otherwise
  // fields would be read from the wrong bytes.
  if (offset != h.recordLength)
    badFile(path, "la longitud de registro de la cabecera (" + std::to_string(h.recordLength) +
                      ") no coincide con la de sus campos (" + std::to_string(offset) + ")");
  // Worked out in 64 bits, as a 32-bit count times the record length can overflow 32. Extra bytes
  // after the records are accepted.
  const std::uint64_t needed =
      h.headerLength + static_cast<std::uint64_t>(h.recordCount) * h.recordLength;
  if (needed > size)
    badFile(path, "el archivo es más corto de lo que indica su cabecera (" +
                      std::to_string(h.recordCount) + " registros)");
  return h;
}

TableHeader Table::readHeader(const fs::path& name) {
  File f(requireExisting(withDefaultExtension(name)), File::Mode::ReadOnly);
  return parseHeader(f);
}

void Table::Impl::writeHeaderCount() {
  // Date and count are neighbours, bytes 1 to 3 and 4 to 7, so one write covers both and leaves
  // the version byte before them alone.
  char b[7];
  putToday(b);
  putU32(&b[3], count());
  file.writeAt(1, b, sizeof b);
}

void Table::Impl::touchDate() {
  // Rewrites just the three date bytes; the count on disk stays as it is.
  char b[3];
  putToday(b);
  file.writeAt(1, b, sizeof b);
}

} // namespace dbf
