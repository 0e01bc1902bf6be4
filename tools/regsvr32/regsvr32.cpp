/*
 * Resolves a library name to one file, loads it and calls its register or unregister entry point
 * with the registry file's path. Reading the options, searching and loading are separate steps,
 * each handing back a reason on failure, which registerLibrary wraps into one message for the
 * user.
 */
#include "regsvr32.h"

#include "clockkeeper/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace regsvr32 {
namespace {

// Nothing comes back both for no match and for several; only the second sets `why`, and locate
// relies on that to tell them apart.
std::optional<QString> inFolder(const QString& folder, const QString& name, QString* why) {
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) return std::nullopt;
  QStringList found;
  for (const QString& entry : dir.entryList(QDir::Files))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) found << dir.absoluteFilePath(entry);
  if (found.size() > 1) {
    if (why) *why = QStringLiteral("%1 responde a varios archivos: %2").arg(name, found.join(QStringLiteral(", ")));
    return std::nullopt;
  }
  if (found.isEmpty()) return std::nullopt;
  return found.first();
}

} // namespace

// Flags may stand before or after the name, but a second name or an unknown flag makes the whole
// line invalid.
std::optional<Options> parse(const QStringList& arguments, QString* why) {
  Options o;
  bool bad = false;
  for (const QString& a : arguments) {
    const QString flag = a.toLower();
    if (flag == QLatin1String("/s") || flag == QLatin1String("-s"))
      o.silent = true;
    else if (flag == QLatin1String("/u") || flag == QLatin1String("-u"))
      o.unregister = true;
    else if (!a.startsWith(u'/') && !a.startsWith(u'-') && o.name.isEmpty())
      o.name = a;
    else
      bad = true;
  }
  if (bad || o.name.isEmpty()) {
    if (why) *why = QStringLiteral("Uso: regsvr32 [/s] [/u] biblioteca");
    return std::nullopt;
  }
  return o;
}

std::optional<QString> locate(const QString& name, const QString& systemFolder, const QString& currentFolder,
                              QString* why) {
  // A relative path is resolved against the current folder, an absolute one is taken as it is, and
  // case matters here.
  if (name.contains(u'/')) {
    const QFileInfo given(QDir(currentFolder), name);
    if (given.isFile()) return given.absoluteFilePath();
    if (why) *why = QStringLiteral("no existe %1").arg(given.absoluteFilePath());
    return std::nullopt;
  }
  QString ambiguous;
  if (auto found = inFolder(systemFolder, name, &ambiguous)) return found;
  // Two matches in the system folder end the search, so a file in the current folder cannot hide
  // the conflict.
  if (!ambiguous.isEmpty()) {
    if (why) *why = ambiguous;
    return std::nullopt;
  }
  if (auto found = inFolder(currentFolder, name, &ambiguous)) return found;
  if (why)
    *why = !ambiguous.isEmpty() ? ambiguous
                                : QStringLiteral("no se encuentra %1 en %2 ni en %3").arg(name, systemFolder, currentFolder);
  return std::nullopt;
}

Outcome registerLibrary(const Options& options, const QString& systemFolder, const QString& registryFile) {
  const QString verb = options.unregister ? QStringLiteral("eliminar del registro") : QStringLiteral("registrar");
  auto failed = [&](const QString& why) {
    return Outcome{false, QStringLiteral("No se pudo %1 %2.\n%3").arg(verb, options.name, why)};
  };
  QString why;
  const auto path = locate(options.name, systemFolder, QDir::currentPath(), &why);
  if (!path) return failed(why);
  // RTLD_NOW resolves the library's functions at once, so a missing one fails here with a message
  // and not in the middle of registering.
  void* handle = dlopen(QFile::encodeName(*path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    return failed(QStringLiteral("No se puede cargar %1: %2").arg(*path, QString::fromLocal8Bit(error ? error : "?")));
  }
  const char* entryName = options.unregister ? clockkeeper::kUnregisterSymbol : clockkeeper::kRegisterSymbol;
  void* entry = dlsym(handle, entryName);
  if (!entry) return failed(QStringLiteral("%1 no tiene el punto de entrada %2").arg(*path, QLatin1String(entryName)));
  // Zeroed so that it reads as an empty text if the library fails without giving a reason.
  char reason[1024] = {};
  const int result = reinterpret_cast<ClockkeeperRegister>(entry)(registryFile.toUtf8().constData(), reason, sizeof reason);
  // The library stays loaded until the tool ends: nothing is gained by
  // unloading it earlier.
  if (result != 0) return failed(QString::fromUtf8(reason));
  return Outcome{true, options.unregister
                           ? QStringLiteral("%1 se elimino del registro de componentes.").arg(*path)
                           : QStringLiteral("%1 quedo registrado en %2.").arg(*path, registryFile)};
}

} // namespace regsvr32
