#pragma once

#include <QLockFile>
#include <QString>

// One running program per user session: a lock file named after the
// application's title. A second start finds it held and ends at once.
namespace platform {

class SingleInstance {
public:
  // The lock "<title>.lock" in `lockFolder`; nothing is taken yet.
  SingleInstance(const QString& lockFolder, const QString& title);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  // Releases the lock when held.
  ~SingleInstance() = default;

  // Takes the lock without waiting: false when another running program (or
  // another holder in this one) has it. A lock left by a program that died
  // is taken over. The lock folder is made when missing.
  bool tryAcquire();
  bool held() const { return lock_.isLocked(); }

  // After a refused tryAcquire: empty when another holder has the lock,
  // else why the lock could not be taken at all (then no other instance is
  // known to run, and the caller should say so rather than end silently).
  QString problem() const { return problem_; }

  QString lockFile() const { return path_; }

private:
  QString folder_;
  QString path_;
  QLockFile lock_;
  QString problem_;
};

} // namespace platform
