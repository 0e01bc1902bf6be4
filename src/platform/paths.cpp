/*
 * Turns the program's Windows-style paths into host paths, one component at a time from a starting
 * folder, and makes folders on request. The fixed folders, the throwing lookup and the folder
 * maker all go through map, so its refusals hold for each of them. The C: root is settled once at
 * construction, while the working folder is asked for at each call.
 */
#include "platform/paths.h"

#include "dbf/error.h"
#include "dbf/paths.h"

#include <QStringList>

#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Plain ASCII letters only, so "é:" is no drive and goes on as an ordinary relative name.
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

fs::path toPath(const QString& text) { return fs::path(text.toStdString()); }

} // namespace

// Made absolute here, so a later change of the current folder does not move drive C:.
PathMap::PathMap(fs::path cRoot) : cRoot_(fs::absolute(cRoot).lexically_normal()) {}

std::optional<fs::path> PathMap::map(const QString& programPath) const {
  QString rest = programPath;
  rest.replace(u'\\', u'/');
  fs::path result;
  if (rest.size() >= 2 && rest[1] == u':' && isAsciiLetter(rest[0])) {
    // Only C: exists here; another drive would be a folder nobody chose.
    if (rest[0].toLower() != u'c') return std::nullopt;
    // The two characters "C:" go and the separators after them are skipped as empty parts, so
    // "C:\x" and "C:x" both start at the root.
    result = cRoot_;
    rest.remove(0, 2);
  } else if (rest.startsWith(u'/')) {
    result = "/";
  } else {
    result = dbf::workingFolder();
  }

  bool searching = true; // until a component is missing, nothing below it can exist
  for (const QString& part : rest.split(u'/', Qt::SkipEmptyParts)) {
    // Refused wherever it stands, even in "C:\velmora\..\x", which would stay under the root.
    if (part == QLatin1String("..")) return std::nullopt;
    if (part == QLatin1String(".")) continue;
    const fs::path name = toPath(part);
    if (searching) {
      // Takes the spelling on disk: with "velmora" present and no "Temp" in it, "C:\VELMORA\Temp"
      // becomes "velmora/Temp" under the root.
      if (auto found = dbf::findExisting(result / name)) {
        result = *found;
        continue;
      }
      searching = false;
    }
    result /= name;
  }
  return result;
}

fs::path PathMap::require(const QString& programPath) const {
  if (auto p = map(programPath)) return *p;
  throw dbf::Error(dbf::ErrorKind::InvalidArgument, programPath.toStdString(),
                   "Ruta no permitida: " + programPath.toStdString());
}

fs::path PathMap::systemFolder() const { return require(QStringLiteral("C:\\Windows\\System32")); }
fs::path PathMap::tempFolder() const { return require(QStringLiteral("c:\\velmora\\temp")); }
fs::path PathMap::exportFolder() const { return require(QStringLiteral("C:\\velmora\\export")); }

std::optional<fs::path> PathMap::ensureFolder(const QString& programPath, QString* why) const {
  auto fail = [why](const QString& reason) -> std::optional<fs::path> {
    if (why) *why = reason;
    return std::nullopt;
  };
  std::optional<fs::path> folder;
  try {
    folder = map(programPath);
  } catch (const dbf::Error& e) {
    return fail(QString::fromStdString(e.what()));
  }
  if (!folder) return fail(QStringLiteral("Ruta no permitida: ") + programPath);

  // Success is judged by the folder being there afterwards, since create_directories also returns
  // false when it already existed.
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (fs::is_directory(*folder)) return folder;
  const QString reason = ec ? QString::fromStdString(ec.message()) : QStringLiteral("ya existe un archivo con ese nombre");
  return fail(QStringLiteral("No se puede crear la carpeta ") + displayPath(*folder) + QStringLiteral(": ") + reason);
}

QString displayPath(const fs::path& path) { return QString::fromStdString(path.string()); }

std::optional<QString> safeFileName(const QString& name) {
  const auto safe = dbf::safeFileName(name.toStdString());
  if (!safe) return std::nullopt;
  return QString::fromStdString(*safe);
}

} // namespace platform
