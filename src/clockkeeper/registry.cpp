/*
 * Keeps ProgID and library pairs in a text file that is parsed afresh on each call. Lookups read
 * it without the lock; record and remove both go through change(), which holds a lock file while
 * it reads the entries, drops the ProgID's old one, appends the new one if a path was given and
 * swaps in the rewritten file.
 */
#include "clockkeeper/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStringList>

#include <utility>
#include <vector>

namespace clockkeeper::registry {
namespace {

using Entries = std::vector<std::pair<QString, QString>>;

// A missing file gives an empty list, an unreadable one nullopt. change() relies on the
// difference: the first may be created, the second must not be overwritten.
std::optional<Entries> read(const QString& file, QString* why) {
  Entries out;
  QFile f(file);
  if (!f.exists()) return out;
  if (!f.open(QIODevice::ReadOnly)) {
    if (why) *why = QStringLiteral("no se puede leer %1: %2").arg(file, f.errorString());
    return std::nullopt;
  }
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  for (QString line : lines) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    // Only the first '=' splits, so a path may hold more of them: "A.B=/x=1.so" gives "A.B" and
    // "/x=1.so".
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    out.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
  }
  return out;
}

bool change(const QString& file, const QString& progId, const std::optional<QString>& path, QString* why) {
  // An '=' in the ProgID would move the split when the line is read back, and a line break in
  // either part would start another entry.
  if (progId.isEmpty() || progId.contains(u'=') || progId.contains(u'\n') ||
      (path && (path->isEmpty() || path->contains(u'\n')))) {
    if (why) *why = QStringLiteral("entrada de registro no valida");
    return false;
  }
  const QFileInfo info(file);
  // The lock file lives in the same folder, so the folder has to exist before the lock is tried.
  if (!QDir().mkpath(info.absolutePath())) {
    if (why) *why = QStringLiteral("no se puede crear la carpeta %1").arg(info.absolutePath());
    return false;
  }
  QLockFile lock(file + QStringLiteral(".lock"));
  if (!lock.tryLock(10000)) {
    if (why) *why = QStringLiteral("el registro %1 esta bloqueado").arg(file);
    return false;
  }
  // Read only once the lock is held; an earlier read could miss an entry another process is just
  // adding, and the rewrite would drop it.
  auto entries = read(file, why);
  if (!entries) return false;
  Entries kept;
  for (auto& e : *entries)
    if (e.first.compare(progId, Qt::CaseInsensitive) != 0) kept.push_back(std::move(e));
  if (path) kept.emplace_back(progId, *path);

  QByteArray text = "# Componentes registrados: ProgID=biblioteca\n";
  for (const auto& [id, lib] : kept) text += (id + u'=' + lib + u'\n').toUtf8();
  // The text goes to a temporary file that takes the old one's place at commit(), so a failure
  // before that leaves the old registry whole.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
    if (why) *why = QStringLiteral("no se puede escribir %1: %2").arg(file, out.errorString());
    return false;
  }
  return true;
}

} // namespace

std::optional<QString> lookup(const QString& registryFile, const QString& progId) {
  const auto entries = read(registryFile, nullptr);
  if (!entries) return std::nullopt;
  // The last entry wins, should a hand-edited file name a ProgID twice.
  std::optional<QString> found;
  // An entry with an empty path is passed over: "X=" after "X=/a.so" still answers "/a.so".
  for (const auto& [id, lib] : *entries)
    if (id.compare(progId, Qt::CaseInsensitive) == 0 && !lib.isEmpty()) found = lib;
  return found;
}

bool record(const QString& registryFile, const QString& progId, const QString& libraryPath, QString* why) {
  return change(registryFile, progId, libraryPath, why);
}

bool remove(const QString& registryFile, const QString& progId, QString* why) {
  return change(registryFile, progId, std::nullopt, why);
}

} // namespace clockkeeper::registry
