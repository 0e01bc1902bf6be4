#pragma once

#include "platform/workfolder.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

#include <QString>

#include <filesystem>

namespace testsupport {

// A test's own place to work, found the way the program finds its own: a
// settings file and a folder standing for drive C: of the test's own, so
// that nothing a window writes (exports, the period's work tables) lands in
// the person's folders, and a working folder taken as the login takes it
// (the current folder goes there). The environment and the current folder
// are put back when the test ends; more settings go through env().
class WorkFolder {
public:
  explicit WorkFolder(const char* name = "work") : work_(root_ / name) {
    env_.set("VELMORA_CONFIG", QByteArray::fromStdString((root_ / "velmoralite.ini").string()))
        .set("VELMORA_C_ROOT", QByteArray::fromStdString(cRoot().string()));
    std::filesystem::create_directories(work_);
    platform::takeWorkingFolder(QString::fromStdString(work_.string()));
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // The working folder.
  const std::filesystem::path& path() const { return work_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return work_ / name; }
  // The test's folder, holding the working folder, the C: folder and the
  // settings file.
  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path cRoot() const { return root_ / "c"; }
  ScopedEnv& env() { return env_; }

private:
  TempDir root_;
  ScopedEnv env_;
  ScopedCurrentFolder keep_;
  std::filesystem::path work_;
};

} // namespace testsupport
