/*
 * The text functions convert to or from Windows-1252 and pass the bytes to the byte functions,
 * which alone add or drop the end-of-file byte.
 */
#include "platform/textfile.h"

#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/wholefile.h"

namespace fs = std::filesystem;

namespace platform {

void writeTextFile(const fs::path& file, const QString& text) {
  const auto bytes = dbf::cp1252::fromUtf8(text.toStdString());
  // Raised before the file is touched, so a failed conversion leaves the old text in place.
  if (!bytes) {
    const auto where = dbf::absoluteName(file).string();
    throw dbf::Error(dbf::ErrorKind::InvalidValue, where,
                     "El texto tiene caracteres que no se pueden guardar en " + where);
  }
  writeTextFileBytes(file, *bytes);
}

QString readTextFile(const fs::path& file) {
  return QString::fromStdString(dbf::cp1252::toUtf8(readTextFileBytes(file)));
}

void writeTextFileBytes(const fs::path& file, std::string_view bytes) {
  dbf::writeWholeFile(file, {bytes, std::string_view(&kEndOfFile, 1)});
}

std::string readTextFileBytes(const fs::path& file) {
  std::string bytes = dbf::readWholeFile(file);
  // Only one byte goes: a text ending in two keeps the first.
  if (!bytes.empty() && bytes.back() == kEndOfFile) bytes.pop_back();
  return bytes;
}

} // namespace platform
