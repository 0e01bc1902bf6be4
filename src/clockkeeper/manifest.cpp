/*
 * Decides whether a folder holds a whole, matching installation by comparing its files with the
 * sizes and SHA-256 hashes in a text manifest, and produces that text as well. Both directions use
 * the same name list and the same hash helper, so what make writes is what check expects. A check
 * stops at the first problem and returns it as a message; an empty optional means success. The
 * hash cache is the only state that changes between calls, and a mutex guards it.
 */
#include "clockkeeper/manifest.h"

#include "clockkeeper/clock.h"
#include "clockkeeper/protocol.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <set>
#include <tuple>

namespace clockkeeper::manifest {
namespace {

// An empty result means either no match or an ambiguous one, and check reports both as a missing
// file. With COMMS.DLL and Comms.dll present but no comms.dll, neither is picked.
QString findFile(const QDir& dir, const QString& name) {
  if (QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
  QString found;
  for (const QString& entry : dir.entryList(QDir::Files))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) {
      if (!found.isEmpty()) return {}; // two files answer to the name: no guess
      found = dir.filePath(entry);
    }
  return found;
}

// The SHA-256 of a file, remembered while its size and time stay the same.
std::optional<QByteArray> sha256(const QString& path) {
  // The lock covers the map but not the reading of the file, so a long hash does not hold up other
  // threads. Two threads may hash the same file at once; the later one just overwrites the entry.
  static QMutex mutex;
  static std::map<QString, std::tuple<qint64, QDateTime, QByteArray>> known;
  const QFileInfo info(path);
  const QString key = info.absoluteFilePath();
  {
    QMutexLocker lock(&mutex);
    const auto it = known.find(key);
    if (it != known.end() && std::get<0>(it->second) == info.size() && std::get<1>(it->second) == info.lastModified())
      return std::get<2>(it->second);
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return std::nullopt;
  const QByteArray hex = hash.result().toHex();
  QMutexLocker lock(&mutex);
  known[key] = {info.size(), info.lastModified(), hex};
  return hex;
}

} // namespace

const QStringList& partNames() {
  static const QStringList names{QStringLiteral("commpro.dll"), QStringLiteral("comms.dll"),
                                 QStringLiteral("plce.dll"),    QStringLiteral("tcpcomm.dll"),
                                 QStringLiteral("usbcomm.dll"), QStringLiteral("rscomm.dll"),
                                 QStringLiteral("rscagent.dll"), QStringLiteral("clockkeeper.dll"),
                                 QStringLiteral("clocksdk.dll")};
  return names;
}

std::optional<QString> check(const QString& folder) {
  const QDir dir(folder);
  const QString manifestPath = findFile(dir, QLatin1String(kManifestName));
  if (manifestPath.isEmpty()) return QStringLiteral("falta %1 en %2").arg(QLatin1String(kManifestName), folder);
  QFile f(manifestPath);
  if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024)
    return QStringLiteral("no se puede leer %1").arg(manifestPath);
  // Blank lines are dropped here, and only the header line is trimmed. On later lines a carriage
  // return would stay on the last word and make the comparison fail, so lines must end in a plain
  // newline.
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("clockkeeper manifest 1"))
    return QStringLiteral("%1 no es un manifiesto del componente").arg(manifestPath);

  std::set<QString> listed;
  // These start false, so an absent line counts the same as a wrong value. If a line is repeated,
  // the last one decides.
  bool progId = false, interfaceOk = false, protocolOk = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList w = lines[i].split(u' ', Qt::SkipEmptyParts);
    if (w.size() == 2 && w[0] == QLatin1String("progid")) {
      progId = w[1].compare(QLatin1String(kProgId), Qt::CaseInsensitive) == 0;
    } else if (w.size() == 2 && w[0] == QLatin1String("interface")) {
      interfaceOk = w[1] == QString::number(kInterfaceVersion);
    } else if (w.size() == 2 && w[0] == QLatin1String("protocol")) {
      protocolOk = w[1] == QString::number(clockproto::kVersion);
    } else if (w.size() == 4 && w[0] == QLatin1String("part")) {
      const QString& name = w[1];
      // The match is exact and case-sensitive, which keeps paths and foreign names out of the
      // lookup below. The manifest is in partNames() too but cannot list itself, since it would
      // have to contain its own hash.
      if (!partNames().contains(name) || name == QLatin1String(kManifestName))
        return QStringLiteral("%1 nombra un archivo ajeno: %2").arg(manifestPath, name);
      const QString path = findFile(dir, name);
      if (path.isEmpty()) return QStringLiteral("falta %1 en %2").arg(name, folder);
      bool sizeOk = false;
      const qint64 size = w[2].toLongLong(&sizeOk);
      // The size is compared first because it is cheap: a file of the wrong length is turned down
      // without being read.
      if (!sizeOk || QFileInfo(path).size() != size) return QStringLiteral("%1 no es el de esta instalacion").arg(path);
      const auto hash = sha256(path);
      if (!hash) return QStringLiteral("no se puede leer %1").arg(path);
      if (*hash != w[3].toLatin1()) return QStringLiteral("%1 no es el de esta instalacion").arg(path);
      listed.insert(name);
    } else {
      return QStringLiteral("%1: linea no valida: %2").arg(manifestPath, lines[i]);
    }
  }
  if (!progId || !interfaceOk || !protocolOk)
    return QStringLiteral("%1 es de otra version del componente").arg(manifestPath);
  // Catches a manifest whose lines are all valid but which leaves a part out. Eight names must
  // have been listed, the nine of partNames() less the manifest.
  for (const QString& name : partNames())
    if (name != QLatin1String(kManifestName) && !listed.count(name))
      return QStringLiteral("%1 no lista %2").arg(manifestPath, name);
  return std::nullopt;
}

QString make(const QString& folder) {
  const QDir dir(folder);
  QString text = QStringLiteral("clockkeeper manifest 1\nprogid %1\ninterface %2\nprotocol %3\n")
                     .arg(QLatin1String(kProgId))
                     .arg(kInterfaceVersion)
                     .arg(clockproto::kVersion);
  for (const QString& name : partNames()) {
    if (name == QLatin1String(kManifestName)) continue;
    const QString path = dir.filePath(name);
    // A file that can't be read gets an empty hash instead of an error. Its line then splits into
    // three words, not four, and check rejects it as an invalid line, so run check on the result.
    const auto hash = sha256(path);
    text += QStringLiteral("part %1 %2 %3\n")
                .arg(name)
                .arg(QFileInfo(path).size())
                .arg(hash ? QString::fromLatin1(*hash) : QString());
  }
  return text;
}

} // namespace clockkeeper::manifest
