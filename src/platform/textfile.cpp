#include "platform/textfile.h"

#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/file.h"
#include "dbf/paths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace platform {

void writeTextFile(const fs::path& file, const QString& text) {
  const auto bytes = dbf::cp1252::fromUtf8(text.toStdString());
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
  const fs::path target = dbf::pathForWrite(file);
  const fs::path scratch = dbf::scratchPath(target);
  try {
    dbf::File out(scratch, dbf::File::Mode::CreateNew);
    out.writeAt(0, bytes.data(), bytes.size());
    out.writeAt(bytes.size(), &kEndOfFile, 1);
    // On disk before the rename, so that a crash never leaves the name on
    // an empty file.
    out.sync();
    out.close();
    dbf::renameOver(scratch, target);
  } catch (...) {
    std::error_code ignored;
    fs::remove(scratch, ignored);
    throw;
  }
}

std::string readTextFileBytes(const fs::path& file) {
  const dbf::File in(dbf::requireExisting(file), dbf::File::Mode::ReadOnly);
  std::string bytes(in.size(), '\0');
  in.readExactly(0, bytes.data(), bytes.size());
  if (!bytes.empty() && bytes.back() == kEndOfFile) bytes.pop_back();
  return bytes;
}

} // namespace platform
