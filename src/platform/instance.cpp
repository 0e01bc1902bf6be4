#include "platform/instance.h"

#include <QDir>

namespace platform {

SingleInstance::SingleInstance(const QString& lockFolder, const QString& title)
    : folder_(lockFolder), path_(QDir(lockFolder).filePath(title + QStringLiteral(".lock"))), lock_(path_) {
  // The program runs for hours: only a dead holder makes the lock stale,
  // never its age.
  lock_.setStaleLockTime(0);
}

bool SingleInstance::tryAcquire() {
  problem_.clear();
  if (lock_.isLocked()) return true;
  if (!QDir().mkpath(folder_)) {
    problem_ = QStringLiteral("No se puede crear la carpeta ") + folder_;
    return false;
  }
  if (lock_.tryLock(0)) return true;
  switch (lock_.error()) {
  case QLockFile::LockFailedError: break; // another holder
  case QLockFile::PermissionError:
    problem_ = QStringLiteral("Sin permiso para crear ") + path_;
    break;
  default:
    problem_ = QStringLiteral("No se puede crear ") + path_;
    break;
  }
  return false;
}

} // namespace platform
